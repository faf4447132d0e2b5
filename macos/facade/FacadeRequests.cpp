// The facade's operations that send a request: live-stream tokens and wake-up, per-camera
// commands, recording and alarm pass-throughs, plan and order lists.
#include <utility>

#include "macos/facade/PlayViewDataManager.h"
#include "macos/store/CloudStorPortalNetManager.h"
#include "macos/store/CloudStorageManager.h"
#include "macos/support/AppVariable.h"
#include "macos/support/CameraUtils.h"

namespace {

using Text = PlayViewDataManager::Text;

// A failure always carries a text; the empty text when its record had none.
std::string failureText(const ErrorModel& error) {
    // An absent eMessage becomes "" so that the optional text built from it stays set; nullopt
    // there would read as success.
    return error.eMessage.value_or("");
}

// Turns a caller's text callback into the service's error callback: no error gives nullopt, an
// error gives its text. An error without a message arrives as a set but empty text, so callers
// must test whether the text is present, not whether it has characters. An empty complete is
// accepted, and the outcome is then dropped.
ServiceErrorDone textDone(PlayViewDataManager::TextComplete complete) {
    return [complete = std::move(complete)](std::optional<ErrorModel> error) {
        if (complete) {
            complete(error ? Text(failureText(*error)) : std::nullopt);
        }
    };
}

// Adapter for requests that answer with both a reply and an error. The error alone decides the
// outcome: the reply is dropped unread, so its own value has no influence on the text. R can't be
// deduced from the argument, so callers have to name it.
template <class R>
ServiceDone<R> textDoneIgnoringReply(PlayViewDataManager::TextComplete complete) {
    // Building on textDone keeps its check for an empty callback in force here too.
    return [done = textDone(std::move(complete))](std::optional<R>, std::optional<ErrorModel> e) {
        done(std::move(e));
    };
}

// Used by the alarm queries below when they refuse to send a request. They pass on just the text,
// so the code -1 doesn't reach their callers.
ErrorModel cameraInfoError() {
    return ErrorModel(-1, std::string("camera info error"));
}

}  // namespace

// ---- live-stream access and wake-up

void PlayViewDataManager::token(const std::string& deviceId, const std::string& kind,
                                const std::string& quality,
                                std::function<void(std::optional<LiveSecToken>, Text)> done) {
    // The three live-stream calls below share this step, which reduces the outcome to two forms:
    // nullopt with a text on failure, or the reply with no text. A reply that comes along with an
    // error is dropped. The reply can be nullopt without an error, so callers have to check it
    // before reading. done is called without a test and must not be empty.
    deviceServiceLink()->getSecToken(deviceId, kind, quality,
                                     [done = std::move(done)](std::optional<LiveSecToken> reply,
                                                              std::optional<ErrorModel> error) {
                                         if (error) {
                                             done(std::nullopt, failureText(*error));
                                         } else {
                                             done(std::move(reply), std::nullopt);
                                         }
                                     });
}

namespace {
// Picks one address out of the reply through a pointer to member, so the callers share the same
// null checks. A missing token, a missing stream and an unset field all come out as nullopt.
Text streamField(const std::optional<LiveSecToken>& token,
                 std::optional<std::string> Stream::*field) {
    return token && token->stream ? (*token->stream).*field : std::nullopt;
}
}  // namespace

// Kind "1" goes with the stream's localUrl. When the request succeeds but the reply has no
// address, complete gets nullopt for both arguments, so a missing error text alone doesn't prove
// that there is something to play.
void PlayViewDataManager::getLocalPlayUrl(const std::string& deviceId, const std::string& quality,
                                          AddressComplete complete) {
    token(deviceId, "1", quality,
          [complete = std::move(complete)](std::optional<LiveSecToken> reply, Text error) {
              complete(error ? std::nullopt : streamField(reply, &Stream::localUrl), error);
          });
}

// Same path as getLocalPlayUrl, but kind "2" is paired with wanUrl.
void PlayViewDataManager::getUPNPPlayUrl(const std::string& deviceId, const std::string& quality,
                                         AddressComplete complete) {
    token(deviceId, "2", quality,
          [complete = std::move(complete)](std::optional<LiveSecToken> reply, Text error) {
              complete(error ? std::nullopt : streamField(reply, &Stream::wanUrl), error);
          });
}

// Kind "3" delivers two values from different levels of the reply: reqServer sits on the token
// itself, the address on its stream. Either can be missing while the other is set.
void PlayViewDataManager::getP2PserverStart(const std::string& deviceId, const std::string& quality,
                                            ServerComplete complete) {
    token(deviceId, "3", quality,
          [complete = std::move(complete)](std::optional<LiveSecToken> reply, Text error) {
              if (error) {
                  complete(std::nullopt, std::nullopt, error);
                  // Leaving here keeps complete from running a second time with the success form.
                  return;
              }
              complete(reply ? reply->reqServer : std::nullopt,
                       streamField(reply, &Stream::localUrl), std::nullopt);
          });
}

// Answers with the words "yes" or "no" and no error text, so a failed request and a refused
// wake-up look the same to the caller.
void PlayViewDataManager::batterySingleWakeUp(const std::string& deviceId, YesNoComplete complete) {
    auto record = registry()->cameraInfo(deviceId);
    // A plain pointer into the record; it stays valid because the local record is held until the
    // function ends.
    const auto* b = record && record->base ? record->base.get() : nullptr;
    // An unknown camera or an unset field sends empty strings; the request still goes out.
    const std::string mode = b && b->deviceMode ? *b->deviceMode : "";
    const std::string vendor = b && b->vendorCode ? *b->vendorCode : "";
    deviceServiceLink()->BatterySingleWakeUp(
        deviceId, mode, vendor,
        [complete = std::move(complete)](std::optional<SuccessResultModel> reply,
                                         std::optional<ErrorModel> error) {
            // "yes" needs all three: no error, a reply, and a reply value that tests true. A reply
            // with a false value and no error gives "no".
            complete(!error && reply && reply->value ? "yes" : "no");
        });
}

// ---- privacy switch

void PlayViewDataManager::cameraPrivateAeraSetOn(const std::string& deviceId, bool isOn,
                                                 TextComplete complete) {
    auto record = registry()->cameraInfo(deviceId);
    // The selected areas go along for switching off as well as on. A camera with no stored region
    // configuration gets a list holding just the default area, so the request doesn't depend on
    // the configuration having been loaded.
    const std::vector<std::string> areas =
        record && record->privateRegionConfig
            ? record->privateRegionConfig->selectAreas()
            : std::vector<std::string>{PrivateRegionConfig::defaultArea};
    // The service takes the switch as text: true is sent as "1", false as "0". The local record
    // isn't changed here.
    deviceServiceLink()->privateRegionConfig(
        deviceId, isOn ? "1" : "0", areas,
        textDoneIgnoringReply<SuccessResultModel>(std::move(complete)));
}

// ---- per-camera commands

void PlayViewDataManager::cameraPtzControl(const std::string& deviceId,
                                           const std::string& direction) {
    // The empty lambda discards the outcome, so a failed move isn't reported to anyone; this
    // method has no callback to report it through.
    deviceServiceLink()->ptzControl(deviceId, direction, [](std::optional<ErrorModel>) {});
}

void PlayViewDataManager::cameraViewAngleConfig(const std::string& deviceId,
                                                const std::string& viewAngle,
                                                const std::string& name, TextComplete complete) {
    // This command answers with an error and no reply, hence textDone and not the variant that
    // ignores a reply.
    deviceServiceLink()->viewAngleConfig(deviceId, viewAngle, name, textDone(std::move(complete)));
}

void PlayViewDataManager::cameraViewAngleDele(const std::string& deviceId,
                                              const std::vector<std::string>& viewAngles,
                                              TextComplete complete) {
    deviceServiceLink()->viewAngleRemove(deviceId, viewAngles, textDone(std::move(complete)));
}

void PlayViewDataManager::cameraViewAngleTurn(const std::string& deviceId,
                                              const std::string& viewAngle) {
    // As with cameraPtzControl, the result is dropped and the caller can't learn whether the
    // camera turned.
    deviceServiceLink()->viewAngleTurn(deviceId, viewAngle, [](std::optional<ErrorModel>) {});
}

void PlayViewDataManager::whiteLightConfig(const std::string& deviceId, std::int64_t lightMode,
                                           TextComplete complete) {
    // The commands from here to sirenAutoCtrl follow one pattern: forward the arguments, then
    // report the error text or nullopt. None of them writes the new setting into the camera
    // record, so the stored values stay as they were after a success.
    deviceServiceLink()->whiteLightConfig(
        deviceId, lightMode, textDoneIgnoringReply<SuccessResultModel>(std::move(complete)));
}

void PlayViewDataManager::cameraFloodlightCtrl(const std::string& deviceId, bool isOn,
                                               const std::string& brightness,
                                               TextComplete complete) {
    deviceServiceLink()->floodlightControl(
        deviceId, isOn, brightness, textDoneIgnoringReply<SuccessResultModel>(std::move(complete)));
}

void PlayViewDataManager::FeedManuallyCtntrol(const std::string& deviceId,
                                              const std::string& feedQuantity,
                                              TextComplete complete) {
    deviceServiceLink()->FeedManuallyCtrl(
        deviceId, feedQuantity, textDoneIgnoringReply<SuccessResultModel>(std::move(complete)));
}

void PlayViewDataManager::FeedTimingConfig(const std::string& deviceId,
                                           const std::vector<timingsModel>& timings,
                                           TextComplete complete) {
    deviceServiceLink()->FeedTimingConfig(
        deviceId, timings, textDoneIgnoringReply<SuccessResultModel>(std::move(complete)));
}

void PlayViewDataManager::sirenCtrl(const std::string& deviceId, bool isOn, TextComplete complete) {
    deviceServiceLink()->sirenControl(
        deviceId, isOn, textDoneIgnoringReply<SuccessResultModel>(std::move(complete)));
}

void PlayViewDataManager::sirenAutoCtrl(const std::string& deviceId, const std::string& isOn,
                                        TextComplete complete) {
    // isOn is passed through as text, unlike the bool of sirenCtrl, so the caller has to supply
    // the form the service expects.
    deviceServiceLink()->sirenAutoControl(
        deviceId, isOn, textDoneIgnoringReply<SuccessResultModel>(std::move(complete)));
}

// Rebuilds the camera's three hibernation policies, forces the first one on for all seven days,
// and sends the set. The local record is brought in line after the service has accepted it, so a
// failure leaves the record untouched.
void PlayViewDataManager::fastHibernate(const std::string& deviceId, const std::string& /*isOn*/,
                                        TextComplete complete) {
    // Slots with no stored policy keep these default-constructed values, so three policies are
    // sent even for a camera with no configuration.
    Policy p1, p2, p3;
    auto record = camera(deviceId);
    if (record && record->autoHibernateConfig && record->autoHibernateConfig->timePolicies) {
        // Policies are placed by their number, not by their position. Stored numbers "2", "1", "3"
        // fill p2, p1 and p3 in that order. An entry with no number, or with one other than "1" or
        // "2", lands in p3, and a later entry for the same slot replaces the earlier one.
        for (const auto& entry : *record->autoHibernateConfig->timePolicies) {
            if (entry.no && *entry.no == "1") {
                p1 = entry.copy();
            } else if (entry.no && *entry.no == "2") {
                p2 = entry.copy();
            } else {
                p3 = entry.copy();
            }
        }
    }
    // Applied after the loop, since a stored policy "1" would otherwise overwrite these two
    // values. Its other fields stay as stored, and p2 and p3 are sent unchanged.
    p1.enable = true;
    p1.weekDays = std::vector<std::string>{"1", "2", "3", "4", "5", "6", "7"};
    std::vector<Policy> policies{p1, p2, p3};
    // Keeps the manager alive until the reply arrives, because the callback updates its records.
    // shared_from_this requires that the manager is already owned by a shared_ptr.
    auto self = shared_from_this();
    // policies is captured by copy, so the list written to the record below is exactly the one
    // that was sent.
    deviceServiceLink()->autoHibernateConfig(
        deviceId, "1", policies,
        [self, deviceId, policies, complete = std::move(complete)](
            std::optional<SuccessResultModel>, std::optional<ErrorModel> error) {
            if (error) {
                complete(failureText(*error));
                return;
            }
            // The record is updated before complete is called, so the callback comes after the
            // local change has been requested.
            self->updateCamera(deviceId, [&](CameraModel& camera) {
                if (camera.base) {
                    // The settings are copied, changed and swapped in, not edited in place,
                    // because other holders of the old shared pointer may still be reading it.
                    auto base = std::make_shared<BaseSetting>(*camera.base);
                    base->onlineStatus = 8;
                    camera.base = std::move(base);
                }
                // A camera without a hibernation configuration doesn't gain one here; the values
                // are stored just where one exists.
                if (camera.autoHibernateConfig) {
                    auto config =
                        std::make_shared<AutoHibernateConfig>(*camera.autoHibernateConfig);
                    config->enable = true;
                    config->timePolicies = policies;
                    camera.autoHibernateConfig = std::move(config);
                }
                return true;
            });
            complete(std::nullopt);
        });
}

void PlayViewDataManager::updateCameraInfo(const std::string& deviceId, TextComplete complete) {
    const auto kind = registry()->cameraInfomation(deviceId)->deviceType();
    // The summary fetch takes a type for each id, here a map with one entry. A camera with no
    // known type is asked for as ipc.
    DevicesManager::DeviceTypesDic types{{deviceId, kind.value_or(DeviceModeType::ipc)}};
    registry()->fetchCamerasSummaryInfo(
        {deviceId}, types,
        [complete = std::move(complete)](const std::string&, std::optional<ErrorModel> error) {
            complete(error ? Text(failureText(*error)) : std::nullopt);
        });
}

// ---- recording and alarm pass-through

namespace {

// Turns a list callback into a service callback. The field pointer says which member of the reply
// holds the list, so one adapter serves recordings (groups) and calendars (cdates). An error gives
// nullopt and a text. A success passes the field as it is, so an unset list arrives as nullopt
// without a text, which is different from an empty list.
template <class R, class T>
ServiceDone<R> listDone(PlayViewDataManager::ListComplete<T> complete,
                        std::optional<std::vector<T>> R::*field) {
    return [complete = std::move(complete), field](std::optional<R> reply,
                                                   std::optional<ErrorModel> error) {
        if (error) {
            complete(std::nullopt, failureText(*error));
        } else {
            complete(reply ? (*reply).*field : std::nullopt, std::nullopt);
        }
    };
}

}  // namespace

void PlayViewDataManager::getCloudVideoList(const std::string& deviceId, double dayStartTs,
                                            double dayEndTs,
                                            ListComplete<CloudStorageModel> complete) {
    // The access key is passed on as an optional, so a camera without a key still leads to a
    // request; the callee gets to see that it is absent.
    CloudStorPortalNetManager::shared().getVideoList(
        deviceId, getCameraAccessKey(deviceId), dayStartTs, dayEndTs,
        listDone(std::move(complete), &CloudStorageGroupModel::groups));
}

void PlayViewDataManager::getCloudVideoList_ex(const std::string& masterUid,
                                               const std::string& deviceId, double dayStartTs,
                                               double dayEndTs,
                                               ListComplete<CloudStorageModel> complete) {
    // Differs from getCloudVideoList in the leading masterUid; the key is still looked up by
    // deviceId.
    CloudStorPortalNetManager::shared().getVideoList_ex(
        masterUid, deviceId, getCameraAccessKey(deviceId), dayStartTs, dayEndTs,
        listDone(std::move(complete), &CloudStorageGroupModel::groups));
}

void PlayViewDataManager::getGroupVideoCalendar(const std::string& deviceId,
                                                ListComplete<std::string> complete) {
    CloudStorPortalNetManager::shared().getGroupVideoCalendar(
        deviceId, getCameraAccessKey(deviceId),
        listDone(std::move(complete), &GroupCalendarModel::cdates));
}

void PlayViewDataManager::getGroupVideoCalendar_ex(const std::string& masterUid,
                                                   const std::string& deviceId,
                                                   ListComplete<std::string> complete) {
    CloudStorPortalNetManager::shared().getGroupVideoCalendar_ex(
        masterUid, deviceId, getCameraAccessKey(deviceId),
        listDone(std::move(complete), &GroupCalendarModel::cdates));
}

void PlayViewDataManager::deleteCloudVideoList(const std::string& deviceId,
                                               const CloudStorageDeleModel& start,
                                               const CloudStorageDeleModel& end,
                                               const CloudStorageDeleRealDayModel& relDays,
                                               TextComplete complete) {
    // A delete has no list to hand back, so the outcome shrinks to an error text or nullopt.
    CloudStorPortalNetManager::shared().deleteVideoList(
        deviceId, getCameraAccessKey(deviceId), start, end, relDays, textDone(std::move(complete)));
}

void PlayViewDataManager::getLocalVideoList(const std::string& deviceId, double dayStartTs,
                                            double dayEndTs, const std::string& localAddress,
                                            ListComplete<CloudStorageModel> complete) {
    // The local variants use the same models and adapters as the cloud ones, so callers can treat
    // both kinds of recordings alike. This one also needs the address to read from.
    CloudStorPortalNetManager::shared().getLocalVideoList(
        deviceId, getCameraAccessKey(deviceId), dayStartTs, dayEndTs, localAddress,
        listDone(std::move(complete), &CloudStorageGroupModel::groups));
}

void PlayViewDataManager::getLocalGroupVideoCalendar(const std::string& deviceId,
                                                     ListComplete<std::string> complete) {
    CloudStorPortalNetManager::shared().getLocalGroupVideoCalendar(
        deviceId, getCameraAccessKey(deviceId),
        listDone(std::move(complete), &GroupCalendarModel::cdates));
}

void PlayViewDataManager::deleteLocalVideoList(const std::string& deviceId,
                                               const CloudStorageDeleModel& start,
                                               const CloudStorageDeleModel& end,
                                               const CloudStorageDeleRealDayModel& relDays,
                                               TextComplete complete) {
    CloudStorPortalNetManager::shared().deleteLocalVideoList(
        deviceId, getCameraAccessKey(deviceId), start, end, relDays, textDone(std::move(complete)));
}

void PlayViewDataManager::deleteBatteryCamLocalVideoList(
    const std::string& deviceId, const std::vector<BatteryCamDeleModel>& deleteList,
    TextComplete complete) {
    CloudStorPortalNetManager::shared().deleteBatteryCamLocalVideoList(
        deviceId, getCameraAccessKey(deviceId), deleteList, textDone(std::move(complete)));
}

void PlayViewDataManager::deleteAlarm(const std::string& deviceId, const std::string& cdate,
                                      const std::vector<std::string>& ctss, TextComplete complete) {
    auto record = camera(deviceId);
    // Unlike the recording calls, a missing key is sent as an empty string, and so is a missing
    // time zone name.
    const std::string key = getCameraAccessKey(deviceId).value_or("");
    const std::string tzName =
        record && record->timeConfig ? record->timeConfig->tzName.value_or("") : "";
    eventServiceLink()->deleteAlarmsMessage(
        deviceId, key, cdate, ctss, tzName,
        [complete = std::move(complete)](std::optional<SuccessResultModel> reply,
                                         std::optional<ErrorModel> error) {
            // Three outcomes: a service error gives its own text, a confirmed delete gives
            // nullopt, and anything else counts as a failure. A reply with a false value and no
            // error therefore ends as "Delete Fail" in the user's language, where
            // textDoneIgnoringReply would have reported success.
            if (error) {
                complete(failureText(*error));
            } else if (reply && reply->value) {
                complete(std::nullopt);
            } else {
                complete(CameraLocalizedString("Delete Fail"));
            }
        });
}

void PlayViewDataManager::getAlarmsCalendar(const std::string& deviceId,
                                            ListComplete<std::string> complete) {
    // A camera in a bad state gets its failure without a request. The answer goes through
    // onMainQueue and not straight from this call.
    if (cameraStatusIsBad(deviceId)) {
        onMainQueue([complete = std::move(complete)] {
            complete(std::nullopt, failureText(cameraInfoError()));
        });
        return;
    }
    // A missing access key doesn't stop this query; it is sent as an empty string. getAlarmList is
    // stricter.
    eventServiceLink()->fetchAlarmsCalendar(
        deviceId, getCameraTzvalue(deviceId), getCameraAccessKey(deviceId).value_or(""),
        listDone(std::move(complete), &AlarmsCalendarModel::cdates));
}

void PlayViewDataManager::getAlarmList(const std::string& deviceId, const std::string& cdate,
                                       std::int64_t limit, std::int64_t isToday,
                                       std::int64_t isTodayFirst, std::int64_t ctime,
                                       AlarmListComplete complete) {
    const auto key = getCameraAccessKey(deviceId);
    // The key is required here, which also makes the *key below valid. A key that is present but
    // empty passes this test.
    if (cameraStatusIsBad(deviceId) || !key) {
        onMainQueue([complete = std::move(complete)] {
            complete(std::nullopt, failureText(cameraInfoError()));
        });
        return;
    }
    // The argument order differs from this method's own: isToday, isTodayFirst and ctime come
    // before cdate, and limit is last. Four of them are integers, so the compiler won't notice if
    // two are swapped.
    eventServiceLink()->fetchAlarmList(
        deviceId, *key, getCameraTzvalue(deviceId), isToday, isTodayFirst, ctime, cdate, limit,
        [complete = std::move(complete)](std::optional<AlarmListModel> reply,
                                         std::optional<ErrorModel> error) {
            if (error) {
                complete(std::nullopt, failureText(*error));
            } else {
                complete(std::move(reply), std::nullopt);
            }
        });
}

// ---- plan and order lists

void PlayViewDataManager::fetchCloudPlanListWithRefresh(bool refresh, std::int64_t supportDevType,
                                                        std::int64_t saleRegion,
                                                        PlansComplete complete) {
    // Without refresh, plans kept from an earlier fetch are the answer and no request is sent.
    // With refresh, or with nothing kept, the service is asked.
    if (!refresh) {
        if (auto kept = AppVariable::sharedInstance().cloudPlansModel()) {
            // The lambda holds its own reference, so these plans survive even if a fetch replaces
            // the kept ones before it runs.
            onMainQueue([complete = std::move(complete), kept] { complete(kept, std::nullopt); });
            return;
        }
    }
    CloudStorageManager::sharedInstance().fetchCloudPlanList(
        supportDevType, saleRegion,
        [complete = std::move(complete)](std::optional<CloudPlansModel> reply,
                                         std::optional<ErrorModel> error) {
            std::shared_ptr<const CloudPlansModel> plans;
            // The kept plans are replaced just when a reply came. After a failure they stay, while
            // complete gets a null pointer and the error.
            if (reply) {
                plans = std::make_shared<const CloudPlansModel>(std::move(*reply));
                AppVariable::sharedInstance().setCloudPlansModel(plans);
            }
            complete(plans, std::move(error));
        });
}

void PlayViewDataManager::fetchOrderList_exWithRefresh(bool refresh, const Text& masterUid,
                                                       std::int64_t supportDevType,
                                                       const std::vector<std::string>& status,
                                                       OrdersComplete complete) {
    // An empty masterUid means the account's own orders. This choice decides both where a kept
    // list is looked for and whether the reply is stored.
    const bool own = CameraUtils::isEmptyStr(masterUid);
    if (!refresh) {
        std::shared_ptr<const OrdersModel> kept;
        if (own) {
            kept = AppVariable::sharedInstance().cloudOrdersModel();
        } else if (const auto current = AppVariable::sharedInstance().currentCameraId()) {
            auto orders = registry()->cameraInfomation(*current)->orderModel();
            auto b = base(*current);
            if (orders && b && b->masterUid && *b->masterUid == *masterUid) {
                kept = std::move(orders);
            }
        }
        if (kept) {
            onMainQueue([complete = std::move(complete), kept] { complete(kept, std::nullopt); });
            return;
        }
    }
    CloudStorageManager::sharedInstance().fetchOrderList_ex(
        masterUid, supportDevType, status,
        [own, complete = std::move(complete)](std::optional<OrdersModel> reply,
                                              std::optional<ErrorModel> error) {
            std::shared_ptr<const OrdersModel> orders;
            if (reply) {
                orders = std::make_shared<const OrdersModel>(std::move(*reply));
                // Another account's list goes to the caller but isn't stored here. Storing it
                // would replace the own orders, which FacadeOrdersGateway reads for its gateway
                // lookup.
                if (own) {
                    AppVariable::sharedInstance().setCloudOrdersModel(orders);
                }
            }
            // orders is null when no reply came, so callers have to check it before use.
            complete(orders, std::move(error));
        });
}
