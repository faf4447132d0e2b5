// The login screen's state and logic: the remembered account, the region list with the
// system's region preselected, the sign-in button rule, the phone-number rule and the
// sign-in itself. The region picker works on this same controller.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "desktop/core/Observable.h"
#include "desktop/core/QuadRecords.h"
#include "desktop/ui/Controllers.h"

namespace nimbrel {

class LoginController : public Controller {
  public:
    Observable<bool> loading{false};
    Observable<bool> canLogin{false};
    Observable<bool> remember{false};
    Observable<std::string> regionCode;
    Observable<std::string> regionName;
    Observable<std::string> regionLocale;
    Observable<std::string> regionContinent;
    std::vector<Region> regionsList;
    // The regions the picker shows; `showRegionsRevision` moves on at every replacement.
    std::vector<Region> showRegionsList;
    Observable<uint64_t> showRegionsRevision{0};
    void setShowRegions(std::vector<Region> regions);
    // The texts of the user name, password, search and region fields.
    Observable<std::string> userNameController;
    Observable<std::string> passwordController;
    Observable<std::string> searchController;
    Observable<std::string> regionController;

    void onInit() override;
    void onReady() override;
    void onClose() override;

    void initPlatformState();
    void initLoginView();
    void initRegionsList();
    void login();
    void doAfterLogin(const std::string& userName, const std::string& password);
    // A click on a region of the picker.
    void selectRegion(const Region& region);

    // 9 to 16 characters matching the phone pattern, as typed.
    static bool isPhoneNumber(const std::string& userName);
    // The user name a phone account signs in with: the calling code padded to four digits.
    static std::string phoneUserName(const std::string& regionCode, const std::string& userName);
    // The system's country code, as the region asset's "locale" values write it.
    static std::string systemCountry();

  private:
    void loadRegions();
    void updateButton();
    void search(const std::string& text);
    std::shared_ptr<bool> closed_ = std::make_shared<bool>(false);
};

}  // namespace nimbrel
