// The client's session state: process-wide values held in memory only, never written to disk.
// A session is present exactly while `signInBean` is set; the tokens of the sign-in reply serve
// until sign-out. Everything here is touched on the main queue only.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "desktop/core/DeviceInfo.h"
#include "desktop/core/DeviceListRecords.h"
#include "desktop/core/StartUpRecords.h"

namespace nimbrel {

struct AppSession {
    static inline std::string agentName;
    static inline std::string agentToken;
    static inline std::string userName;
    static inline std::optional<std::vector<MultiSdc>> regions;
    static inline std::optional<std::string> emcPortalUrl;
    static inline std::optional<std::string> agreementUrl;
    static inline std::optional<std::string> privacyUrl;
    static inline std::optional<std::string> uacNodeUrl;
    static inline std::optional<SignInBean> signInBean;
    static inline std::optional<std::vector<ConDevices>> conDevices;
    static inline std::optional<std::vector<DevGenerals>> devGenerals;
    static inline std::optional<std::vector<DeviceConfig>> deviceConfigs;
    // Shared, so a screen watching a record's picture address keeps a live record while the
    // preview refresh updates it.
    static inline std::optional<std::vector<std::shared_ptr<DeviceInfo>>> deviceInfos;

    // First record with that device id in each list, or none.
    static const ConDevices* findConDevice(const std::string& deviceId);
    static const DevGenerals* findDevGeneral(const std::string& deviceId);
    static const DeviceConfig* findDeviceConfig(const std::string& deviceId);
    static std::shared_ptr<DeviceInfo> findDeviceInfo(const std::string& deviceId);

    // What sign-out clears: the account's members (user name, regions, sign-in record and the
    // four device lists); the agent values and the service addresses stay.
    static void clearAccount();
    // Every member back to its start value (tests).
    static void resetAll();
};

}  // namespace nimbrel
