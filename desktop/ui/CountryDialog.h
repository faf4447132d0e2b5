// The country and region picker over the login screen. It keeps nothing of its own: the list,
// the search text and the chosen region live in the login controller, so a search is still
// there when the picker opens again.
#pragma once

#include "desktop/core/QuadRecords.h"
#include "desktop/ui/DialogPage.h"

class QLineEdit;
class QListWidget;

namespace nimbrel {

class LoginController;

class CountryDialog : public DialogPage {
    Q_OBJECT
  public:
    explicit CountryDialog(LoginController* controller);
    // The text an entry shows: English name, "   +", calling code.
    static QString entryText(const Region& region);

  private:
    void fill();
    LoginController* controller_;
    QListWidget* list_;
};

}  // namespace nimbrel
