// The about dialog's state: the edition's name and version, and its two links.
#pragma once

#include <string>

#include "desktop/core/Observable.h"
#include "desktop/ui/Controllers.h"

namespace nimbrel {

class AboutNimbrelController : public Controller {
  public:
    Observable<std::string> appName;
    Observable<std::string> version;

    void onInit() override { loadPackageInfo(); }
    void loadPackageInfo();
    // Hands the terms / privacy address of the current sign-in to the browser (http and https
    // only; anything else is refused).
    void launchAgreement();
    void launchPrivacy();
};

}  // namespace nimbrel
