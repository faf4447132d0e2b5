// The about dialog: the edition's name and version over a background picture, and the links
// to the terms of use and the privacy policy.
#pragma once

#include "desktop/ui/DialogPage.h"

namespace nimbrel {

class AboutNimbrelController;

class AboutNimbrelDialog : public DialogPage {
    Q_OBJECT
  public:
    AboutNimbrelDialog();
    ~AboutNimbrelDialog() override;
    AboutNimbrelController* controller() const { return controller_; }

    // The panel's background picture.
    static constexpr const char* kBackground = "ostrevanlive/bg_about";

  protected:
    void relayout() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    AboutNimbrelController* controller_ = nullptr;
};

}  // namespace nimbrel
