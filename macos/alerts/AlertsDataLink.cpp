#include "macos/alerts/AlertsDataLink.h"

#include <algorithm>
#include <mutex>
#include <set>

#include "macos/alerts/EMCNetManager.h"
#include "macos/alerts/EmcPortalNetManager.h"
#include "macos/registry/DevicesManager.h"
#include "platform/dispatch/Dispatch.h"

namespace {

std::mutex linkMutex;
std::shared_ptr<AlertsDataLink> installed;

// A completion's failure as the screens get it: the message, or none for a failure without one.
std::optional<std::string> failureText(const std::optional<ErrorModel>& error) {
    if (!error || !error->eMessage || error->eMessage->empty()) {
        return std::nullopt;
    }
    return error->eMessage;
}

// The camera's record when its last refresh loaded it; none otherwise.
std::shared_ptr<const CameraModel> loadedCamera(const std::string& deviceId) {
    auto registry = DevicesManager::sharedInstance();
    if (registry->cameraInfomation(deviceId)->state() != DeviceState::Loaded) {
        return nullptr;
    }
    auto camera = registry->cameraInfo(deviceId);
    return camera ? camera : std::make_shared<const CameraModel>();
}

std::string accessKeyOf(const CameraModel& camera) {
    return camera.base && camera.base->accessKey ? *camera.base->accessKey : std::string();
}

template <class Done>
void refuse(Done complete) {
    platform::dispatch::mainQueue().async(
        [complete = std::move(complete)] { complete(std::nullopt, "camera info error"); });
}

}  // namespace

std::shared_ptr<AlertsDataLink> alertsDataLink() {
    std::lock_guard lock(linkMutex);
    if (!installed) {
        installed = std::make_shared<RegistryAlertsData>();
    }
    return installed;
}

void installAlertsDataLink(std::shared_ptr<AlertsDataLink> link) {
    std::lock_guard lock(linkMutex);
    installed = std::move(link);
}

std::string RegistryAlertsData::getCameraName(const std::string& deviceId) {
    return DevicesManager::sharedInstance()->cameraInfomation(deviceId)->devAliasName().value_or("");
}

std::string RegistryAlertsData::getCameraTzvalue(const std::string& deviceId) {
    auto camera = DevicesManager::sharedInstance()->cameraInfo(deviceId);
    return timeZoneValue(camera ? camera->timeConfig : nullptr);
}

std::string RegistryAlertsData::cameraType(const std::string& deviceId) {
    auto kind = DevicesManager::sharedInstance()->deviceType(deviceId);
    return std::to_string(static_cast<int>(kind.value_or(DeviceModeType::ipc)));
}

bool RegistryAlertsData::CameraPlanIsVaild(const std::string& deviceId) {
    auto camera = DevicesManager::sharedInstance()->cameraInfo(deviceId);
    return camera && camera->protectionPlan && camera->protectionPlan->serviceIsVaild();
}

void RegistryAlertsData::getAlarmsCalendar(const std::string& deviceId, CalendarDone complete) {
    auto camera = loadedCamera(deviceId);
    if (!camera) {
        refuse(std::move(complete));
        return;
    }
    EMCNetManager::shared().fetchAlarmsCalendar(
        deviceId, getCameraTzvalue(deviceId), accessKeyOf(*camera),
        [complete](std::optional<AlarmsCalendarModel> reply, std::optional<ErrorModel> error) {
            if (error) {
                complete(std::nullopt, failureText(error));
                return;
            }
            complete(reply ? reply->cdates : std::nullopt, std::nullopt);
        });
}

void RegistryAlertsData::getAlarmList(const std::string& deviceId, const std::string& cdate,
                                      std::int64_t limit, std::int64_t isToday,
                                      std::int64_t isTodayFirst, std::int64_t ctime,
                                      AlarmListDone complete) {
    auto camera = loadedCamera(deviceId);
    if (!camera) {
        refuse(std::move(complete));
        return;
    }
    EMCNetManager::shared().fetchAlarmList(
        deviceId, accessKeyOf(*camera), getCameraTzvalue(deviceId), isToday, isTodayFirst, ctime,
        cdate, limit,
        [complete](std::optional<AlarmListModel> reply, std::optional<ErrorModel> error) {
            if (error) {
                complete(std::nullopt, failureText(error));
                return;
            }
            complete(std::move(reply), std::nullopt);
        });
}

void RegistryAlertsData::loadAlerts(AlertsDone complete) {
    auto registry = DevicesManager::sharedInstance();
    const std::vector<std::string> cameras = registry->camerasArray();
    std::vector<std::string> devEmcUrls;
    std::vector<std::pair<std::string, std::string>> emcUrls;  // address, first camera
    platform::Json aclids = platform::Json::array();
    for (const std::string& id : cameras) {
        if (auto summary = registry->cameraSummary(id)) {
            if (summary->devEmcUrl && !summary->devEmcUrl->empty() &&
                std::find(devEmcUrls.begin(), devEmcUrls.end(), *summary->devEmcUrl) ==
                    devEmcUrls.end()) {
                devEmcUrls.push_back(*summary->devEmcUrl);
            }
            if (summary->emcUrl && !summary->emcUrl->empty() &&
                std::none_of(emcUrls.begin(), emcUrls.end(),
                             [&](const auto& e) { return e.first == *summary->emcUrl; })) {
                emcUrls.emplace_back(*summary->emcUrl, id);
            }
        }
        auto camera = registry->cameraInfo(id);
        const std::string aclid =
            camera && camera->base && camera->base->aclid ? *camera->base->aclid : "";
        aclids.push_back({{"deviceId", id}, {"aclid", aclid}});
    }
    const std::set<std::string> known(cameras.begin(), cameras.end());
    auto done = [complete, known](std::optional<AlarmsModel> reply,
                                  std::optional<ErrorModel> error) {
        if (error) {
            complete(std::nullopt, failureText(error));
            return;
        }
        std::vector<AlarmModel> alarms;
        if (reply && reply->alarms) {
            for (AlarmModel& alarm : *reply->alarms) {
                if (alarm.did && known.count(*alarm.did)) {
                    alarms.push_back(std::move(alarm));
                }
            }
        }
        std::stable_sort(alarms.begin(), alarms.end(), [](const AlarmModel& a, const AlarmModel& b) {
            return a.cts.value_or("") > b.cts.value_or("");
        });
        complete(std::move(alarms), std::nullopt);
    };
    if (emcUrls.size() == 1) {
        const std::string& id = emcUrls.front().second;
        auto camera = registry->cameraInfo(id);
        const std::string aclid =
            camera && camera->base && camera->base->aclid ? *camera->base->aclid : "";
        platform::Json params = {{"devEmcUrls", platform::Json::array()},
                                 {"aclids", platform::Json::array({{{"deviceId", id},
                                                                    {"aclid", aclid}}})}};
        EMCNetManager::shared().fetchAlarmsSurvey(id, std::move(params), done);
        return;
    }
    platform::Json params = {{"devEmcUrls", devEmcUrls}, {"aclids", std::move(aclids)}};
    EmcPortalNetManager::shared().fetchAlarmsSurvey(std::move(params), done);
}

void RegistryAlertsData::fetchOrderList_ex(bool, const std::string&, std::int64_t,
                                           std::vector<std::string>, OrdersDone complete) {
    platform::dispatch::mainQueue().async(
        [complete = std::move(complete)] { complete(nullptr, std::nullopt); });
}
