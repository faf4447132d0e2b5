#pragma once
// The update policy: from the start-up data the cloud hands out, whether a newer release of this
// program exists and whether it must be installed. Keeps the last start-up record, the two flags,
// the newer release's download address and this machine's public address as the service saw it,
// and announces every decision with "kNeedUpdateNotificationName". Main thread only.

#include <optional>
#include <string>
#include <string_view>

#include "macos/session/StartUpModel.h"

inline constexpr const char* kNeedUpdateNotificationName = "kNeedUpdateNotificationName";

class StartupManager {
  public:
    static StartupManager& shareInstance();

    void setModel(const std::optional<StartUpModel>& model);
    // The first release entry for "macos", in list order.
    std::optional<AppModel> currentOsModel() const;
    // Seconds since 1970 of local midnight of a "yyyyMMdd" text; 0 for text that is no such date.
    static double timeIntervalWithDateString(const std::optional<std::string>& text);

    const std::optional<StartUpModel>& model() const { return model_; }
    const std::string& updateUrl() const { return updateUrl_; }
    void setUpdateUrl(std::string url) { updateUrl_ = std::move(url); }
    bool isNeedUpdate() const { return isNeedUpdate_; }
    void setIsNeedUpdate(bool value) { isNeedUpdate_ = value; }
    bool isForceUpdate() const { return isForceUpdate_; }
    void setIsForceUpdate(bool value) { isForceUpdate_ = value; }
    const std::string& updateDesc() const { return updateDesc_; }
    void setUpdateDesc(std::string desc) { updateDesc_ = std::move(desc); }
    const std::optional<std::string>& latestWanIp() const { return latestWanIp_; }
    void setLatestWanIp(std::optional<std::string> ip) { latestWanIp_ = std::move(ip); }

    // The program's version text ("major.minor.yyMMdd"); tests give their own, none restores the
    // build's.
    std::string appVersion() const;
    void setAppVersionForTesting(std::optional<std::string> version) {
        versionOverride_ = std::move(version);
    }

  private:
    StartupManager() = default;

    bool isNeedUpdate_ = false;
    bool isForceUpdate_ = false;
    std::optional<StartUpModel> model_;
    std::string updateUrl_;
    std::string updateDesc_;
    std::optional<std::string> latestWanIp_;
    std::optional<std::string> versionOverride_;
};
