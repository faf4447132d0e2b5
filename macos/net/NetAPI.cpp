/*
 * Fills one process-wide table of base addresses with built-in defaults, then lets setters and the
 * start-up reply overwrite most of them while the program runs. The constructor copies the
 * defaults from the apiUrl functions, shared() hands the finished table to installEndpointTable,
 * and setNetInfo later takes over the addresses a reply names. Service hosts pass through putHost,
 * which keeps the old entry when the new value is not https; page addresses are stored as given.
 * The two "have new" flags live in the user defaults and not in the table, so they follow other
 * rules than the entries beside them.
 */
#include "macos/net/NetAPI.h"

#include <cctype>
#include <fstream>
#include <sstream>

#include "macos/net/NetConfig.h"
#include "macos/session/AppUtils.h"
#include "macos/session/StartUpModel.h"
#include "macos/support/AppConstants.h"
#include "macos/support/AppVariable.h"
#include "macos/support/CameraUtils.h"
#include "macos/support/DLog.h"
#include "macos/support/UrlExtensions.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"

std::string NetSDCURL::apiUrl() {
    return ZQ_SDC_URL;
}
std::string NetAgreementURL::apiUrl() {
    return std::string(ZQ_DOCS_URL) + "/docs/zqc/en/agreement.html";
}
std::string NetPrivacyURL::apiUrl() {
    return ZQ_PRIVACY_URL;
}
std::string NetCloudStorAgreementURL::apiUrl() {
    return std::string(ZQ_DOCS_URL) + "/docs/zqc/en/cloudstor-agreement.html";
}
// The vendor code goes into the path in lower case, so a code "ABC" gives a path ending in
// "/mail-account-guide/abc/". The table calls this once, in its constructor, and holds that result
// until setHelpGuideUrl replaces it.
std::string NetHelpGuideURL::apiUrl() {
    std::string vendor(AppUtils::appVendorCode);
    for (char& c : vendor) {
        // std::tolower is undefined for negative values other than EOF, and a plain char may be
        // negative, hence the step through unsigned char.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return std::string(ZQ_DOCS_URL) + "/mail-account-guide/" + vendor + "/";
}
std::string NetAppstoreInfoURL::apiUrl() {
    return ZQ_APPSTORE_INFO_URL;
}
std::string NetOldQuorvaneAppstoreAddressURL::apiUrl() {
    return ZQ_OLD_APPSTORE_URL;
}
std::string NetFAQURL::apiUrl() {
    return ZQ_FAQ_URL;
}
std::string NetUACURL::apiUrl() {
    return ZQ_UAC_URL;
}
// Shares the default of NetSDCURL, but only the default: the table holds two separate strings, so
// a later setSdcUrl leaves capUrl unchanged.
std::string NetCapURL::apiUrl() {
    return NetSDCURL::apiUrl();
}
std::string NetEmcPortalURL::apiUrl() {
    return ZQ_EMC_PORTAL_URL;
}
std::string NetStorePortalURL::apiUrl() {
    return ZQ_STORE_PORTAL_URL;
}
// There is no built-in public address. The entry stays empty until setNetInfo or setWanIP fills
// it.
std::string NetWanIP::apiUrl() {
    return "";
}
std::string NetB2OriginalAPI::apiUrl() {
    return ZQ_B2_ORIGINAL_DOMAIN;
}
std::string NetB2DelegateAPI::apiUrl() {
    return ZQ_B2_DELEGATE_DOMAIN;
}
std::string NetUACPortalAPI::apiUrl() {
    return ZQ_UAC_PORTAL_URL;
}
std::string NetSDCPortalAPI::apiUrl() {
    return ZQ_SDC_PORTAL_URL;
}

// The language runs the initialiser of a local static once, even when several threads arrive
// together, so the table is installed exactly once and before a caller gets the reference. Code
// that runs inside this initialiser, the NetAPI constructor and installEndpointTable included,
// must not call shared(), because re-entering the initialisation of a static is undefined.
NetAPI& NetAPI::shared() {
    static NetAPI* const table = [] {
        static NetAPI instance;
        // Sign-out clears the mall address through the session store from now on.
        installEndpointTable(&instance);
        return &instance;
    }();
    return *table;
}

// Members are initialised in the order the class declares them, not in the order of this list;
// that is harmless as long as no default is computed from another member. sptMallUrl_ has no
// default and starts without a value.
NetAPI::NetAPI()
    : sdcUrl_(NetSDCURL::apiUrl()),
      agreementUrl_(NetAgreementURL::apiUrl()),
      privacyUrl_(NetPrivacyURL::apiUrl()),
      cloudStorAgreementUrl_(NetCloudStorAgreementURL::apiUrl()),
      helpGuideUrl_(NetHelpGuideURL::apiUrl()),
      appstoreInfoUrl_(NetAppstoreInfoURL::apiUrl()),
      oldQuorvaneAppstoreAddressUrl_(NetOldQuorvaneAppstoreAddressURL::apiUrl()),
      faqUrl_(NetFAQURL::apiUrl()),
      uacUrl_(NetUACURL::apiUrl()),
      capUrl_(NetCapURL::apiUrl()),
      emcPortalUrl_(NetEmcPortalURL::apiUrl()),
      storePortalUrl_(NetStorePortalURL::apiUrl()),
      wanIP_(NetWanIP::apiUrl()),
      uacPortalUrl_(NetUACPortalAPI::apiUrl()),
      sdcPortalUrl_(NetSDCPortalAPI::apiUrl()),
      b2OriginalAPI_(NetB2OriginalAPI::apiUrl()),
      b2DelegateAPI_(NetB2DelegateAPI::apiUrl()) {
    // When a start-up model is already held as the table is built, its web portal address is used
    // straight away; otherwise cloudBaseUrl_ has no value until a reply or a setter supplies one.
    // The plain assignment needs no lock, since no other thread can reach the object yet.
    if (const auto startUp = AppVariable::sharedInstance().startUpModel();
        startUp && startUp->appConfig) {
        cloudBaseUrl_ = startUp->appConfig->storePortalWebUrl;
    }
}

// The caller is not told of a refusal: the field simply keeps its former value. The name serves
// only the log line, so a new host entry should pass its own.
void NetAPI::putHost(std::string& field, std::string value, std::string_view name) {
    if (!isHttpsUrl(value)) {
        // Only the length: a refused value may be anything.
        DLog("refused a " + std::string(name) + " that is not an https address (" +
             std::to_string(value.size()) + " characters)");
        return;
    }
    put(field, std::move(value));
}

bool NetAPI::haveLoadAppStartUpRequestSuccess() const {
    return get(haveLoadAppStartUpRequestSuccess_);
}
void NetAPI::setHaveLoadAppStartUpRequestSuccess(bool value) {
    put(haveLoadAppStartUpRequestSuccess_, value);
}
bool NetAPI::haveFirstRefreshedToken() const {
    return get(haveFirstRefreshedToken_);
}
void NetAPI::setHaveFirstRefreshedToken(bool value) {
    put(haveFirstRefreshedToken_, value);
}
std::string NetAPI::sdcUrl() const {
    return get(sdcUrl_);
}
void NetAPI::setSdcUrl(std::string value) {
    putHost(sdcUrl_, std::move(value), "sdcUrl");
}
std::string NetAPI::agreementUrl() const {
    return get(agreementUrl_);
}
// Unlike the host setters this one stores what it is given. Empty values in a start-up reply are
// filtered out earlier, in setNetInfo.
void NetAPI::setAgreementUrl(std::string value) {
    put(agreementUrl_, std::move(value));
}
std::string NetAPI::privacyUrl() const {
    return get(privacyUrl_);
}
void NetAPI::setPrivacyUrl(std::string value) {
    put(privacyUrl_, std::move(value));
}
std::string NetAPI::cloudStorAgreementUrl() const {
    return get(cloudStorAgreementUrl_);
}
void NetAPI::setCloudStorAgreementUrl(std::string value) {
    put(cloudStorAgreementUrl_, std::move(value));
}
std::string NetAPI::helpGuideUrl() const {
    return get(helpGuideUrl_);
}
void NetAPI::setHelpGuideUrl(std::string value) {
    put(helpGuideUrl_, std::move(value));
}
std::string NetAPI::appstoreInfoUrl() const {
    return get(appstoreInfoUrl_);
}
void NetAPI::setAppstoreInfoUrl(std::string value) {
    put(appstoreInfoUrl_, std::move(value));
}
std::string NetAPI::oldQuorvaneAppstoreAddressUrl() const {
    return get(oldQuorvaneAppstoreAddressUrl_);
}
void NetAPI::setOldQuorvaneAppstoreAddressUrl(std::string value) {
    put(oldQuorvaneAppstoreAddressUrl_, std::move(value));
}
std::string NetAPI::faqUrl() const {
    return get(faqUrl_);
}
void NetAPI::setFaqUrl(std::string value) {
    put(faqUrl_, std::move(value));
}
std::string NetAPI::uacUrl() const {
    return get(uacUrl_);
}
void NetAPI::setUacUrl(std::string value) {
    putHost(uacUrl_, std::move(value), "uacUrl");
}
std::string NetAPI::capUrl() const {
    return get(capUrl_);
}
void NetAPI::setCapUrl(std::string value) {
    putHost(capUrl_, std::move(value), "capUrl");
}
std::string NetAPI::emcPortalUrl() const {
    return get(emcPortalUrl_);
}
void NetAPI::setEmcPortalUrl(std::string value) {
    putHost(emcPortalUrl_, std::move(value), "emcPortalUrl");
}
std::string NetAPI::storePortalUrl() const {
    return get(storePortalUrl_);
}
void NetAPI::setStorePortalUrl(std::string value) {
    putHost(storePortalUrl_, std::move(value), "storePortalUrl");
}
std::string NetAPI::wanIP() const {
    return get(wanIP_);
}
void NetAPI::setWanIP(std::string value) {
    put(wanIP_, std::move(value));
}
std::optional<std::string> NetAPI::sptMallUrl() const {
    return get(sptMallUrl_);
}
// Overrides the EndpointTableLink method, which lets the session code reach this entry without
// knowing NetAPI. Passing no value clears the address.
void NetAPI::setSptMallUrl(std::optional<std::string> value) {
    put(sptMallUrl_, std::move(value));
}
std::optional<std::string> NetAPI::cloudBaseUrl() const {
    return get(cloudBaseUrl_);
}
void NetAPI::setCloudBaseUrl(std::optional<std::string> value) {
    put(cloudBaseUrl_, std::move(value));
}
std::string NetAPI::uacPortalUrl() const {
    return get(uacPortalUrl_);
}
void NetAPI::setUacPortalUrl(std::string value) {
    putHost(uacPortalUrl_, std::move(value), "uacPortalUrl");
}
std::string NetAPI::sdcPortalUrl() const {
    return get(sdcPortalUrl_);
}
void NetAPI::setSdcPortalUrl(std::string value) {
    putHost(sdcPortalUrl_, std::move(value), "sdcPortalUrl");
}
// Needs no lock: the two B2 addresses are const members, fixed at construction.
std::string NetAPI::b2OriginalAPI() const {
    return b2OriginalAPI_;
}
std::string NetAPI::b2DelegateAPI() const {
    return b2DelegateAPI_;
}

bool NetAPI::haveNewMallUrl() const {
    return platform::UserDefaults::standard().boolForKey(
        AppUtils::isHaveNewMallURLUserDefaultsKey());
}

// A one-way switch: false returns before anything is touched, so this setter cannot take the flag
// back. Writing true again posts the notification again.
void NetAPI::setHaveNewMallUrl(bool value) {
    if (!value) {
        return;
    }
    // Posting comes before storing, so an observer that runs during the post does not yet find the
    // value stored below.
    platform::NotificationCenter::defaultCenter().post(std::string(HaveNewMallURL));
    auto& defaults = platform::UserDefaults::standard();
    defaults.set(AppUtils::isHaveNewMallURLUserDefaultsKey(), true);
    defaults.synchronize();
}

bool NetAPI::haveNewCloudUrl() const {
    return platform::UserDefaults::standard().boolForKey(
        AppUtils::isHaveNewCloudURLUserDefaultsKey());
}

// Follows the same order as setHaveNewMallUrl, with a key and a notification of its own, so the
// two flags change independently.
void NetAPI::setHaveNewCloudUrl(bool value) {
    if (!value) {
        return;
    }
    platform::NotificationCenter::defaultCenter().post(std::string(HaveNewCloudURL));
    auto& defaults = platform::UserDefaults::standard();
    defaults.set(AppUtils::isHaveNewCloudURLUserDefaultsKey(), true);
    defaults.synchronize();
}

// The path must bring its own leading slash: "/info/IPC" gives the base followed by "/#/info/IPC".
// Without a base address the result is just "/#/info/IPC". The base is read on each call, so a
// replaced one shows in the next page address.
std::string NetAPI::webCloudUrl(std::string_view path) const {
    return cloudBaseUrl().value_or("") + "/#" + std::string(path);
}

void NetAPI::setNetInfo(const std::optional<ServerUrlsModel>& urls) {
    // Set ahead of the null check, so a reply without addresses counts as loaded too and the
    // current entries stay in use.
    setHaveLoadAppStartUpRequestSuccess(true);
    if (!urls) {
        return;
    }
    // Web pages and the public address: taken when the reply names one.
    const auto page = [this](const std::optional<std::string>& value, std::string& field) {
        if (!CameraUtils::isEmptyStr(value)) {
            put(field, *value);
        }
    };
    // Service hosts: taken when the reply names an https address.
    const auto host = [this](const std::optional<std::string>& value, std::string& field,
                             std::string_view name) {
        // Testing for an empty value first keeps a host the reply leaves out from being logged as
        // refused. A missing capUrl is passed over silently, while one that starts with "http:"
        // reaches putHost and is logged; both leave the old entry.
        if (!CameraUtils::isEmptyStr(value)) {
            putHost(field, *value, name);
        }
    };
    page(urls->agreementUrl, agreementUrl_);
    page(urls->privacyUrl, privacyUrl_);
    page(urls->cloudStorAgreementUrl, cloudStorAgreementUrl_);
    host(urls->capUrl, capUrl_, "capUrl");
    host(urls->emcPortalUrl, emcPortalUrl_, "emcPortalUrl");
    host(urls->storePortalUrl, storePortalUrl_, "storePortalUrl");
    page(urls->wanIp, wanIP_);
    page(urls->faqv2Url, faqUrl_);
    // cloudBaseUrl_ is an optional string, which the page helper cannot take by reference, so the
    // same test is written out here.
    if (!CameraUtils::isEmptyStr(urls->storePortalWebUrl)) {
        setCloudBaseUrl(urls->storePortalWebUrl);
    }
}

// A missing file, unreadable JSON, a root that is not an object and a missing list are not errors:
// specifiers then stays an empty array and an empty set is registered.
void NetAPI::registRootSetting(const std::filesystem::path& settingsFile) {
    auto& defaults = platform::UserDefaults::standard();
    if (defaults.object("sd_certificate_enabled")) {
        return;
    }
    platform::Json specifiers = platform::Json::array();
    std::ifstream in(settingsFile, std::ios::binary);
    if (in) {
        std::ostringstream text;
        text << in.rdbuf();
        const auto root = platform::parse(text.str());
        if (root && root->is_object()) {
            const auto it = root->find("PreferenceSpecifiers");
            if (it != root->end() && it->is_array()) {
                specifiers = *it;
            }
        }
    }
    platform::Json registered = platform::Json::object();
    // Elements that do not fit are skipped one by one without giving up the rest. For example,
    // [{"Key": "a", "DefaultValue": 1}, {"Key": "b"}] registers only "a" with 1. If a key occurs
    // twice, the later element wins.
    for (const auto& element : specifiers) {
        if (!element.is_object()) {
            continue;
        }
        const auto key = element.find("Key");
        const auto value = element.find("DefaultValue");
        // An element without a default value has nothing to register.
        if (key == element.end() || !key->is_string() || value == element.end()) {
            continue;
        }
        registered[key->get<std::string>()] = *value;
    }
    defaults.registerDefaults(registered);
    defaults.synchronize();
}
