// The cloud operations of the client: sign-in and sign-out, the device-list chain, battery
// wake-ups, preview refreshes, and the alarm survey, day list, calendar, removal and clip
// download. Every operation completes later, on the main queue; none ever throws at its caller.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "desktop/core/AlarmRecords.h"
#include "desktop/core/DeviceInfo.h"
#include "desktop/core/DeviceListRecords.h"
#include "desktop/core/DioManager.h"
#include "desktop/core/StartUpRecords.h"

namespace nimbrel {

class Api {
  public:
    // The failure's text, fit to show: the server's own message (absent when it gave none, cut
    // when longer than a sentence), "param info error", or kRequestFailed when the client itself
    // failed (no reply, a reply it cannot read, a record it cannot use), whose description goes
    // to the debug log only.
    static constexpr const char* kRequestFailed = "Request failed";
    using OnError = std::function<void(const std::optional<std::string>& error)>;
    using OnComplete = std::function<void()>;
    using DeviceInfoList = std::vector<std::shared_ptr<DeviceInfo>>;

    // Start-up data, account node, challenge, sealed password, sign-in. Exactly one of the
    // two callbacks runs, once.
    static void signIn(const std::string& userName, const std::string& password,
                       const std::string& crCode, const std::string& ctCode, OnError onError,
                       std::function<void(const SignInBean&)> onSuccess);
    // Tells the account node; `done` runs once whatever the outcome. Clearing the session
    // state is the caller's next step.
    static void signout(std::function<void()> done);
    // "email" when the whole user name is an e-mail address, else "phone".
    static std::string accountType(const std::string& userName);

    // Fills the four device lists, calls `onSuccess` with the information list, starts the
    // connections and calls `onComplete`; on failure `onError`, then `onComplete`.
    // The connections are the device connection manager's: what starts them is installed by
    // the program's entry point (`device_utils::install`); until then a list starts none.
    static void setConnectDevices(std::function<void()> connectDevices);
    static void getDeviceList(OnComplete onComplete, OnError onError,
                              std::function<void(const DeviceInfoList&)> onSuccess);
    static void requestDeviceConfig(const std::string& url, const std::vector<std::string>& ids,
                                    const std::vector<DevGenerals>& generals,
                                    DioManager::PostDone done);
    static void requestDeviceInfo(const std::string& url, const std::vector<ConDevices>& devices,
                                  DioManager::PostDone done);
    // Ten wake-up posts at 0, 3, 9, ... 135 seconds; replies are not examined.
    static void wakeUp(const std::string& appKeepAliveUrl, const std::string& deviceId,
                       const std::string& deviceMode, const std::string& vendorCode);
    // After a camera connects: empty command, preview request, two refreshes of its picture.
    static void requestPreview(const std::string& deviceId);

    static void getAlarmSurvey(
        std::shared_ptr<CancelToken> cancelToken, OnComplete onComplete, OnError onError,
        std::function<void(const std::optional<std::vector<Alarms>>&)> onSuccess);
    // `cdate` is the day as "YYYYMMDD".
    static void getAlarmList(
        const std::string& deviceId, const std::string& cdate, OnComplete onComplete,
        OnError onError, std::function<void(const std::optional<std::vector<Alarms>>&)> onSuccess);
    // `onError`, when given, hears of every failure (the days then stay as they were).
    static void getAlarmCalendar(const std::string& deviceId,
                                 std::function<void(const std::vector<std::string>&)> onSuccess,
                                 OnError onError = {});
    static void deleteAlarms(const std::string& deviceId, const std::string& cdate,
                             const std::vector<std::string>& ctss);
    // The same, telling the outcome: `done` runs once, with nothing when the service removed
    // the alarms and with the failure's text otherwise.
    static void deleteAlarms(const std::string& deviceId, const std::string& cdate,
                             const std::vector<std::string>& ctss,
                             std::function<void(const std::optional<std::string>& error)> done);
    // `done` runs only when the whole clip is in `path`.
    static void download(const std::string& url, const std::string& path,
                         std::function<void()> done);
    // The same, telling a failure too: exactly one of the two runs, once; no partial file is
    // left at `path`.
    static void download(const std::string& url, const std::string& path,
                         std::function<void(const std::string& error)> onError,
                         std::function<void()> done);

    // The address of a device's alarm operation with path P (Url::alarmsList, ...), or
    // nothing when the device's records are missing.
    static std::optional<std::string> alarmUrl(const std::string& deviceId,
                                               const std::string& path);
};

}  // namespace nimbrel
