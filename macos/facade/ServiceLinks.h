/*
 * Declares two abstract request interfaces, the records that travel through them, and the
 * functions that look up or replace the current implementation of each. A caller looks up a link,
 * starts a request and gets the outcome through the completion it passed, since the request
 * methods return nothing. The alarm records have conversions from JSON because they arrive in
 * replies, while feeding times have one to JSON because they are sent.
 */
#pragma once
// What the facade needs of the services it passes requests to and that sit beside it in the
// layer stack: the device settings service (live-stream tokens, wake-up, per-camera commands)
// and the device event service with its portal (alarm surveys, calendars, lists, deletions).
// The program installs the real clients here; until one is installed a stand-in answers every
// request with -1 "camera info error" on the main queue and sends nothing.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "macos/device/AccessConfigs.h"
#include "macos/device/SettingsRecords.h"
#include "macos/device/StreamConfig.h"
#include "macos/store/SuccessResultModel.h"
#include "macos/support/ErrorModel.h"
#include "platform/json/Json.h"

// One feeding time of a pet feeder; passed through untouched.
struct timingsModel {
    // All text, the quantity and timestamp included, so no number formatting happens here. An
    // unset field differs from an empty string.
    std::optional<std::string> no, enable, type, startTime, repeatWeeks, onceTimestamp,
        feedQuantity, feedUnit;
};

// One media entry of an alert.
struct AlarmSummaryModel {
    std::optional<std::string> tags;
    std::optional<std::string> url;
};

struct AlarmModel {
    // May be unset. The facade keeps such an alarm, but drops one that names a camera it does not
    // have.
    std::optional<std::string> did;
    // Key the facade sorts alarms by, compared as text in descending order: "9" comes before "5",
    // and "5" before "10".
    std::optional<std::string> cts;
    std::optional<std::string> ctime;
    std::optional<std::string> cdate;
    std::optional<std::vector<AlarmSummaryModel>> images;
};

struct AlarmsModel {
    std::optional<std::vector<AlarmModel>> alarms;
};

struct AlarmsCalendarModel {
    std::optional<std::vector<std::string>> cdates;
};

// The cts and ctime here belong to the reply as a whole, beside those of each alarm. This ctime is
// text while fetchAlarmList takes an integer, so passing it on needs a conversion.
struct AlarmListModel {
    std::optional<std::vector<AlarmModel>> alarms;
    std::optional<std::string> cts;
    std::optional<std::string> ctime;
};

// The JSON library finds these conversions by argument-dependent lookup, so they must stay in the
// namespace of the record types.
void from_json(const platform::Json& j, AlarmSummaryModel& r);
void from_json(const platform::Json& j, AlarmModel& r);
void from_json(const platform::Json& j, AlarmsModel& r);
void from_json(const platform::Json& j, AlarmsCalendarModel& r);
void from_json(const platform::Json& j, AlarmListModel& r);
void to_json(platform::Json& j, const timingsModel& r);

template <class R>
using ServiceDone = std::function<void(std::optional<R>, std::optional<ErrorModel>)>;
using ServiceErrorDone = std::function<void(std::optional<ErrorModel>)>;

// String and vector arguments are references that are only sure to live until the call returns, so
// an implementation that finishes later must copy what it still needs.
class DeviceServiceLink {
  public:
    virtual ~DeviceServiceLink() = default;
    virtual void getSecToken(const std::string& deviceId, const std::string& reqType,
                             const std::string& quality, ServiceDone<LiveSecToken> complete) = 0;
    virtual void BatterySingleWakeUp(const std::string& deviceId, const std::string& deviceMode,
                                     const std::string& vendorCode,
                                     ServiceDone<SuccessResultModel> complete) = 0;
    // Unset areas and an empty list are different inputs, and an implementation has to treat them
    // as such.
    virtual void privateRegionConfig(const std::string& deviceId, const std::string& enable,
                                     const std::optional<std::vector<std::string>>& areas,
                                     ServiceDone<SuccessResultModel> complete) = 0;
    // With no result to look at, an unset error is the only sign of success. The view angle
    // commands work the same way.
    virtual void ptzControl(const std::string& deviceId, const std::string& action,
                            ServiceErrorDone complete) = 0;
    virtual void viewAngleConfig(const std::string& deviceId, const std::string& viewAngle,
                                 const std::string& name, ServiceErrorDone complete) = 0;
    virtual void viewAngleRemove(const std::string& deviceId,
                                 const std::vector<std::string>& viewAngles,
                                 ServiceErrorDone complete) = 0;
    virtual void viewAngleTurn(const std::string& deviceId, const std::string& viewAngle,
                               ServiceErrorDone complete) = 0;
    virtual void whiteLightConfig(const std::string& deviceId, std::int64_t lightMode,
                                  ServiceDone<SuccessResultModel> complete) = 0;
    // Takes a bool, whereas sirenAutoControl takes its isOn as text. Mixing them up in this
    // direction still compiles: a string literal such as "0" converts to true, because it is a
    // non-null pointer.
    virtual void sirenControl(const std::string& deviceId, bool isOn,
                              ServiceDone<SuccessResultModel> complete) = 0;
    virtual void sirenAutoControl(const std::string& deviceId, const std::string& isOn,
                                  ServiceDone<SuccessResultModel> complete) = 0;
    virtual void FeedTimingConfig(const std::string& deviceId,
                                  const std::vector<timingsModel>& timings,
                                  ServiceDone<SuccessResultModel> complete) = 0;
    virtual void FeedManuallyCtrl(const std::string& deviceId, const std::string& feedQuantity,
                                  ServiceDone<SuccessResultModel> complete) = 0;
    virtual void floodlightControl(const std::string& deviceId, bool isOn,
                                   const std::string& brightness,
                                   ServiceDone<SuccessResultModel> complete) = 0;
    virtual void autoHibernateConfig(const std::string& deviceId, const std::string& enable,
                                     const std::optional<std::vector<Policy>>& timePolices,
                                     ServiceDone<SuccessResultModel> complete) = 0;
};

// The facade surveys a device's service when its cameras share a single event address, and the
// portal when there is none or more than one.
class EventServiceLink {
  public:
    virtual ~EventServiceLink() = default;
    // At the device's own event service.
    virtual void fetchAlarmsSurvey(const std::string& deviceId, const platform::Json& body,
                                   ServiceDone<AlarmsModel> complete) = 0;
    // At the event portal.
    virtual void fetchPortalAlarmsSurvey(const platform::Json& body,
                                         ServiceDone<AlarmsModel> complete) = 0;
    // Here tzValue comes before accessKey, while fetchAlarmList takes them the other way round.
    // Both are strings, so a swap compiles without a warning.
    virtual void fetchAlarmsCalendar(const std::string& deviceId, const std::string& tzValue,
                                     const std::string& accessKey,
                                     ServiceDone<AlarmsCalendarModel> complete) = 0;
    // The three integers in a row, today, todayFirst and ctime, can also be swapped without the
    // compiler noticing.
    virtual void fetchAlarmList(const std::string& deviceId, const std::string& accessKey,
                                const std::string& tzValue, std::int64_t today,
                                std::int64_t todayFirst, std::int64_t ctime,
                                const std::string& cdate, std::int64_t limit,
                                ServiceDone<AlarmListModel> complete) = 0;
    // One cdate applies to the whole list of cts keys.
    virtual void deleteAlarmsMessage(const std::string& deviceId, const std::string& accessKey,
                                     const std::string& cdate,
                                     const std::vector<std::string>& ctss,
                                     const std::string& devTzName,
                                     ServiceDone<SuccessResultModel> complete) = 0;
};

// The installed services (the stand-ins until the program installs others); nullptr puts the
// stand-in back.
std::shared_ptr<DeviceServiceLink> deviceServiceLink();
// Affects later lookups only: a caller that kept an earlier pointer goes on using the old link.
void installDeviceServiceLink(std::shared_ptr<DeviceServiceLink> link);
std::shared_ptr<EventServiceLink> eventServiceLink();
void installEventServiceLink(std::shared_ptr<EventServiceLink> link);
