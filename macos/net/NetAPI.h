#pragma once
// The one table of base addresses to which the program sends its cloud requests, with the web
// pages it shows and the flag that says whether the start-up data has arrived. Every entry
// starts from a built-in default (deployment settings); the start-up reply and the account node
// replace some of them. Request descriptors read their host here each time, so a replaced
// address holds for every request whose host is read afterwards.
//
// Writers run on the main thread and request threads read, so every entry is read and written
// whole under one lock. A service host is only ever replaced by an https address, and an empty,
// "null" or missing address from the service never replaces a working one.

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "macos/session/EndpointTableLink.h"
#include "macos/session/ServerUrlsModel.h"
#include "macos/support/LockedFields.h"

// The default addresses, one type each.
struct NetSDCURL {
    static std::string apiUrl();
};
struct NetAgreementURL {
    static std::string apiUrl();
};
struct NetPrivacyURL {
    static std::string apiUrl();
};
struct NetCloudStorAgreementURL {
    static std::string apiUrl();
};
struct NetHelpGuideURL {
    static std::string apiUrl();  // computed from the vendor code when read
    static constexpr std::string_view FromSign = "?from=h_sign";
    static constexpr std::string_view FromComplete = "?from=h_complete";
};
struct NetAppstoreInfoURL {
    static std::string apiUrl();
};
struct NetOldQuorvaneAppstoreAddressURL {
    static std::string apiUrl();
};
struct NetFAQURL {
    static std::string apiUrl();
};
struct NetUACURL {
    static std::string apiUrl();
};
struct NetCapURL {
    static std::string apiUrl();
};
struct NetEmcPortalURL {
    static std::string apiUrl();
};
struct NetStorePortalURL {
    static std::string apiUrl();
};
struct NetWanIP {
    static std::string apiUrl();
};
struct NetB2OriginalAPI {
    static std::string apiUrl();
};
struct NetB2DelegateAPI {
    static std::string apiUrl();
};
struct NetUACPortalAPI {
    static std::string apiUrl();
};
struct NetSDCPortalAPI {
    static std::string apiUrl();
};

class NetAPI : public EndpointTableLink, private LockedFields {
  public:
    static NetAPI& shared();

    bool haveLoadAppStartUpRequestSuccess() const;
    void setHaveLoadAppStartUpRequestSuccess(bool value);
    bool haveFirstRefreshedToken() const;
    void setHaveFirstRefreshedToken(bool value);

    // Service hosts: a write that is not an https address is refused with a log line.
    std::string sdcUrl() const;
    void setSdcUrl(std::string value);
    std::string agreementUrl() const;
    void setAgreementUrl(std::string value);
    std::string privacyUrl() const;
    void setPrivacyUrl(std::string value);
    std::string cloudStorAgreementUrl() const;
    void setCloudStorAgreementUrl(std::string value);
    std::string helpGuideUrl() const;
    void setHelpGuideUrl(std::string value);
    std::string appstoreInfoUrl() const;
    void setAppstoreInfoUrl(std::string value);
    std::string oldQuorvaneAppstoreAddressUrl() const;
    void setOldQuorvaneAppstoreAddressUrl(std::string value);
    std::string faqUrl() const;
    void setFaqUrl(std::string value);
    std::string uacUrl() const;
    void setUacUrl(std::string value);
    std::string capUrl() const;
    void setCapUrl(std::string value);
    std::string emcPortalUrl() const;
    void setEmcPortalUrl(std::string value);
    std::string storePortalUrl() const;
    void setStorePortalUrl(std::string value);
    std::string wanIP() const;
    void setWanIP(std::string value);
    std::optional<std::string> sptMallUrl() const;
    void setSptMallUrl(std::optional<std::string> value) override;
    std::optional<std::string> cloudBaseUrl() const;
    void setCloudBaseUrl(std::optional<std::string> value);
    std::string uacPortalUrl() const;
    void setUacPortalUrl(std::string value);
    std::string sdcPortalUrl() const;
    void setSdcPortalUrl(std::string value);
    std::string b2OriginalAPI() const;
    std::string b2DelegateAPI() const;

    // Pages of the store's web portal.
    std::string ipcCloudTrailUrl() const { return webCloudUrl("/info/IPC"); }
    std::string cloudPlanDetailExplainUrl() const { return webCloudUrl("/info/planDetails"); }
    std::string ipcCloudExpireUrl() const { return webCloudUrl("/info/expired"); }
    std::string ipcCloudPlanUrl() const { return webCloudUrl("/buy/planList"); }
    std::string ipcCloudTrailLittleUrl() const { return webCloudUrl("/info/IPC_little"); }
    std::string ipcCloudExpireLittleUrl() const { return webCloudUrl("/info/expired_little"); }
    std::string ipcCloudIntroductionUrl() const { return webCloudUrl("/info/introduction"); }
    std::string ipcCloudActivityUrl() const { return webCloudUrl("/activity/IPC"); }
    std::string ipcCloudActivityTitleUrl() const { return webCloudUrl("/activity/IPC_little"); }

    // Per-account flags in the user defaults. Writing false does nothing; writing true posts
    // the notification of the same name first, then stores the flag.
    bool haveNewMallUrl() const;
    void setHaveNewMallUrl(bool value);
    bool haveNewCloudUrl() const;
    void setHaveNewCloudUrl(bool value);

    // cloudBaseUrl (or nothing) + "/#" + path.
    std::string webCloudUrl(std::string_view path) const;
    // Takes over the addresses of a start-up reply and marks the start-up data as loaded.
    void setNetInfo(const std::optional<ServerUrlsModel>& urls);
    // Registers the default values of a settings file ({"PreferenceSpecifiers": [{"Key": ...,
    // "DefaultValue": ...}, ...]}) unless "sd_certificate_enabled" already has a value.
    void registRootSetting(const std::filesystem::path& settingsFile);
    std::optional<std::string> initRootSetting() const { return std::nullopt; }

  private:
    friend struct NetAPITestAccess;
    NetAPI();

    void putHost(std::string& field, std::string value, std::string_view name);

    bool haveLoadAppStartUpRequestSuccess_ = false;
    bool haveFirstRefreshedToken_ = false;
    std::string sdcUrl_;
    std::string agreementUrl_;
    std::string privacyUrl_;
    std::string cloudStorAgreementUrl_;
    std::string helpGuideUrl_;
    std::string appstoreInfoUrl_;
    std::string oldQuorvaneAppstoreAddressUrl_;
    std::string faqUrl_;
    std::string uacUrl_;
    std::string capUrl_;
    std::string emcPortalUrl_;
    std::string storePortalUrl_;
    std::string wanIP_;
    std::optional<std::string> sptMallUrl_;
    std::optional<std::string> cloudBaseUrl_;
    std::string uacPortalUrl_;
    std::string sdcPortalUrl_;
    const std::string b2OriginalAPI_;
    const std::string b2DelegateAPI_;
};
