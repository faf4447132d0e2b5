// Loading the latest alerts of all the account's cameras with one survey request.
#include <algorithm>
#include <utility>

#include "macos/facade/PlayViewDataManager.h"
#include "macos/support/CameraUtils.h"

// Finds the latest alerts of the account's cameras and filters the reply. loadAlertsWithComplete
// gathers the cameras' event addresses here, going through fetchCameraSummary when the camera list
// is empty or a devEmcUrl is missing. decideSurvey then sends one request, to a device's event
// service or to the portal, and processAlarms filters and sorts what returns. getAlarmSummaryList
// is a separate path that refreshes list and summaries on each call and asks the portal alone.
// Callbacks capture self, so the manager outlives its pending requests.
struct PlayViewDataManager::Gathered {
    bool summaryMissing = false;
    std::vector<std::string> deviceUrls;   // distinct devEmcUrl values
    std::vector<std::string> serviceUrls;  // distinct non-empty emcUrl values
    std::string chosenId;
    platform::Json aclids = platform::Json::array();

    void addDeviceUrl(const std::string& url) {
        if (std::find(deviceUrls.begin(), deviceUrls.end(), url) == deviceUrls.end()) {
            deviceUrls.push_back(url);
        }
    }
    // An address already seen leaves chosenId alone. decideSurvey uses chosenId only when there is
    // exactly one address, and it is then the first camera that brought that address.
    void addServiceUrl(const std::optional<std::string>& url, const std::string& id) {
        if (CameraUtils::isEmptyStr(url) ||
            std::find(serviceUrls.begin(), serviceUrls.end(), *url) != serviceUrls.end()) {
            return;
        }
        chosenId = id;
        serviceUrls.push_back(*url);
    }
};

namespace {

// An error without a message becomes an empty but present text, because success is reported with
// no text at all.
std::string failureText(const ErrorModel& error) {
    return error.eMessage.value_or("");
}

platform::Json aclidEntry(const std::string& id, const std::string& aclid) {
    return platform::Json{{"deviceId", id}, {"aclid", aclid}};
}

}  // namespace

// A camera whose type is unknown is requested as ipc. The result is keyed by id, so a repeated id
// gives one entry.
DevicesManager::DeviceTypesDic PlayViewDataManager::typesOf(const std::vector<std::string>& ids) {
    DevicesManager::DeviceTypesDic types;
    for (const auto& id : ids) {
        types[id] = registry()->cameraInfomation(id)->deviceType().value_or(DeviceModeType::ipc);
    }
    return types;
}

void PlayViewDataManager::loadAlertsWithComplete(AlertsComplete complete) {
    auto self = shared_from_this();
    const auto cameras = registry()->camerasArray();
    if (cameras.empty()) {
        // The callback ignores the ids it is handed and reads the registry again, so the registry
        // must be up to date by the time it runs.
        registry()->fetchDevicesList(
            [self, complete = std::move(complete)](std::vector<std::string>,
                                                   std::optional<ErrorModel> error) {
                if (error) {
                    complete(std::nullopt, failureText(*error));
                    return;
                }
                const auto again = self->registry()->camerasArray();
                // Still having no cameras is a success with an empty list, not a failure.
                if (again.empty()) {
                    complete(std::vector<AlarmModel>{}, std::nullopt);
                    return;
                }
                self->fetchCameraSummary(again, complete);
            });
        return;
    }
    Gathered gathered;
    for (const auto& id : cameras) {
        auto summary = registry()->cameraSummary(id);
        const auto devEmcUrl = summary ? summary->devEmcUrl : std::nullopt;
        // One camera without a devEmcUrl is enough to discard everything gathered and request all
        // summaries again. A missing emcUrl does not cause this; it is merely not counted.
        if (CameraUtils::isEmptyStr(devEmcUrl)) {
            gathered.summaryMissing = true;
        } else {
            gathered.addDeviceUrl(*devEmcUrl);
        }
        gathered.addServiceUrl(summary ? summary->emcUrl : std::nullopt, id);
        auto b = base(id);
        gathered.aclids.push_back(aclidEntry(id, b && b->aclid ? *b->aclid : ""));
    }
    if (gathered.summaryMissing) {
        fetchCameraSummary(cameras, std::move(complete));
        return;
    }
    decideSurvey(gathered, std::move(complete));
}

void PlayViewDataManager::decideSurvey(const Gathered& gathered, AlertsComplete complete) {
    // Counts distinct addresses, not cameras: three cameras with X, X and an empty emcUrl make one
    // and go to the device's service. With no address at all, or with two or more, the portal is
    // asked.
    if (gathered.serviceUrls.size() == 1) {
        fetchAlarmsSurveyFromDeviceEmcUrl(gathered.chosenId, std::move(complete));
        return;
    }
    fetchAlarmsSurvey(
        platform::Json{{"devEmcUrls", gathered.deviceUrls}, {"aclids", gathered.aclids}},
        std::move(complete));
}

void PlayViewDataManager::fetchCameraSummary(const std::vector<std::string>& ids,
                                             AlertsComplete complete) {
    auto self = shared_from_this();
    registry()->fetchDeviceSummaryInfo(
        ids, typesOf(ids),
        [self, complete = std::move(complete)](std::optional<CamerasSummaryModel> reply,
                                               std::optional<ErrorModel> error) {
            if (error) {
                complete(std::nullopt, failureText(*error));
                return;
            }
            // Built from the reply alone. If the reply has no devices, both lists stay empty and
            // the portal is still asked.
            Gathered gathered;
            if (reply && reply->devices) {
                for (const auto& summary : *reply->devices) {
                    // A devEmcUrl still missing after the fetch is skipped without setting
                    // summaryMissing, so the path moves on to the survey and cannot loop back into
                    // another fetch.
                    if (!CameraUtils::isEmptyStr(summary.devEmcUrl)) {
                        gathered.addDeviceUrl(*summary.devEmcUrl);
                    }
                    gathered.addServiceUrl(summary.emcUrl, summary.deviceId.value_or(""));
                    if (summary.deviceId) {
                        auto b = self->base(*summary.deviceId);
                        gathered.aclids.push_back(
                            aclidEntry(*summary.deviceId, b && b->aclid ? *b->aclid : ""));
                    }
                }
            }
            self->decideSurvey(gathered, complete);
        });
}

void PlayViewDataManager::fetchAlarmsSurveyFromDeviceEmcUrl(const std::string& deviceId,
                                                            AlertsComplete complete) {
    auto b = base(deviceId);
    // Has the same two keys as the portal body, but the address list is empty and aclids holds
    // only the chosen camera, with an empty text if it has no aclid.
    const platform::Json body{
        {"devEmcUrls", platform::Json::array()},
        {"aclids", platform::Json::array({aclidEntry(deviceId, b && b->aclid ? *b->aclid : "")})}};
    auto self = shared_from_this();
    eventServiceLink()->fetchAlarmsSurvey(
        deviceId, body,
        [self, complete = std::move(complete)](std::optional<AlarmsModel> reply,
                                               std::optional<ErrorModel> error) {
            if (error) {
                complete(std::nullopt, failureText(*error));
            } else {
                complete(self->processAlarms(reply), std::nullopt);
            }
        });
}

void PlayViewDataManager::fetchAlarmsSurvey(const platform::Json& body, AlertsComplete complete) {
    auto self = shared_from_this();
    eventServiceLink()->fetchPortalAlarmsSurvey(
        body, [self, complete = std::move(complete)](std::optional<AlarmsModel> reply,
                                                     std::optional<ErrorModel> error) {
            if (error) {
                complete(std::nullopt, failureText(*error));
            } else {
                complete(self->processAlarms(reply), std::nullopt);
            }
        });
}

std::vector<AlarmModel> PlayViewDataManager::processAlarms(
    const std::optional<AlarmsModel>& reply) {
    std::vector<AlarmModel> kept;
    // A reply without alarms counts as an empty result; the callers report it as success.
    if (!reply || !reply->alarms) {
        return kept;
    }
    const auto cameras = registry()->camerasArray();
    for (const auto& alarm : *reply->alarms) {
        // Without a did the alert cannot be tied to a camera, so none of the camera checks apply
        // and it is kept.
        if (!alarm.did) {
            kept.push_back(alarm);
            continue;
        }
        const auto& did = *alarm.did;
        auto cap = capability(did);
        auto b = base(did);
        // Drops the alert only when both records are known and agree. A camera without capability
        // or base data passes on to the next checks.
        if (cap && cap->supportSims() && b && b->isUnauthorizedSim()) {
            continue;
        }
        auto link = registry()->conDeviceInfo(did);
        // Only a shared device whose share no longer holds is dropped; a camera without a link
        // record passes.
        if (link && link->isShareDevice() && !link->isShareVaild()) {
            continue;
        }
        // The list was read when the reply arrived, not when the request was sent, so a camera
        // that has left it in between contributes no alerts.
        if (std::find(cameras.begin(), cameras.end(), did) != cameras.end()) {
            kept.push_back(alarm);
        }
    }
    // Puts the larger cts first, comparing as text, so 9 sorts ahead of 10. A missing cts counts
    // as empty and ends up last, and the stable sort keeps equal ones in reply order.
    std::stable_sort(kept.begin(), kept.end(), [](const AlarmModel& a, const AlarmModel& b) {
        return a.cts.value_or("") > b.cts.value_or("");
    });
    return kept;
}

// The list is fetched anew even when cameras are already known. Failures pass on the ErrorModel
// itself, where loadAlertsWithComplete gives only its text.
void PlayViewDataManager::getAlarmSummaryList(const std::string& /*unused*/,
                                              SummaryListComplete complete) {
    auto self = shared_from_this();
    registry()->fetchDevicesList([self, complete = std::move(complete)](
                                     std::vector<std::string>, std::optional<ErrorModel> error) {
        if (error) {
            complete({}, std::move(error));
            return;
        }
        const auto cameras = self->registry()->camerasArray();
        // Ends with an empty success before any summary or survey request is made.
        if (cameras.empty()) {
            complete({}, std::nullopt);
            return;
        }
        self->registry()->fetchDeviceSummaryInfo(
            cameras, self->typesOf(cameras),
            [self, complete](std::optional<CamerasSummaryModel> reply,
                             std::optional<ErrorModel> error) {
                if (error) {
                    complete({}, std::move(error));
                    return;
                }
                std::vector<std::string> urls;
                if (reply && reply->devices) {
                    for (const auto& summary : *reply->devices) {
                        if (summary.devEmcUrl &&
                            std::find(urls.begin(), urls.end(), *summary.devEmcUrl) == urls.end()) {
                            urls.push_back(*summary.devEmcUrl);
                        }
                    }
                }
                eventServiceLink()->fetchPortalAlarmsSurvey(
                    platform::Json{{"devEmcUrls", urls}},
                    [self, complete](std::optional<AlarmsModel> survey,
                                     std::optional<ErrorModel> error) {
                        if (error) {
                            complete({}, std::move(error));
                            return;
                        }
                        std::vector<AlarmModel> kept;
                        // Read again at this point because two requests have completed since the
                        // list was last taken.
                        const auto cameras = self->registry()->camerasArray();
                        // The two branches differ in value category, so the conditional yields a
                        // temporary vector, a copy when alarms are present. The loop keeps that
                        // temporary alive until it ends.
                        for (const auto& alarm : survey && survey->alarms
                                                     ? *survey->alarms
                                                     : std::vector<AlarmModel>{}) {
                            if (!alarm.did) {
                                kept.push_back(alarm);
                                continue;
                            }
                            auto link = self->registry()->conDeviceInfo(*alarm.did);
                            if (link && link->isShareDevice() && !link->isShareVaild()) {
                                continue;
                            }
                            if (std::find(cameras.begin(), cameras.end(), *alarm.did) !=
                                cameras.end()) {
                                kept.push_back(alarm);
                            }
                        }
                        // The alerts keep the order of the reply; unlike processAlarms, nothing is
                        // sorted here.
                        complete(std::move(kept), std::nullopt);
                    });
            });
    });
}
