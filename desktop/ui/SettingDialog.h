// The settings dialog: the download folder with "Change", and the account's local photo and
// video folders.
#pragma once

#include "desktop/ui/DialogPage.h"

class QLabel;

namespace nimbrel {

class SettingController;

class SettingDialog : public DialogPage {
    Q_OBJECT
  public:
    SettingDialog();
    ~SettingDialog() override;
    SettingController* controller() const { return controller_; }

  private:
    SettingController* controller_;
    QLabel* folder_;
};

}  // namespace nimbrel
