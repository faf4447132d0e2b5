// The settings dialog's state: the download folder it shows, and the operations of its buttons.
#pragma once

#include <string>

#include "desktop/core/Observable.h"
#include "desktop/ui/Controllers.h"

namespace nimbrel {

class SettingController : public Controller {
  public:
    Observable<std::string> cacheDir;

    SettingController();
    void onInit() override;
    // Lets the user pick the download folder and stores the shown one (also after a cancel).
    void chooseCacheDir();
    // Creates and opens the account's picture / video folder.
    void checkLocalPhoto();
    void checkLocalVideo();
};

}  // namespace nimbrel
