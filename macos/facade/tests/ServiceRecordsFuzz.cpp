// Any bytes as a cloud reply, for every reply record of the settings, alerts and store clients
// (device settings, alarms and system messages, cloud recordings, payments, transactions): the
// envelope reader and each record's decoder give one outcome at most and never crash, and the
// records' derived values read what was decoded without a crash.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "macos/alerts/AlarmModel.h"
#include "macos/alerts/SystemMsgModel.h"
#include "macos/settings/SettingsReplies.h"
#include "macos/store/PaymentRecords.h"
#include "macos/store/RecordingRecords.h"
#include "macos/store/TransactionRecords.h"
#include "macos/support/ResultModel.h"
#include "macos/support/tests/RecordsFuzz.h"
#include "platform/json/Json.h"

namespace {

using Every =
    FuzzedRecords<LightingFreqModel, ActionDetectModel, WlanOnlineResultModel, RscUploadTokenModel,
                  OBSUploadToken, OssUploadToken, SnapshotUrlReauthModel, FwVersionUpgradeModel,
                  TimeZoneDataModel, TimeConfigModel, AlarmSummaryModel, cognitivesModel,
                  AlarmModel, AlarmsModel, AlarmListModel, AlarmsCalendarModel,
                  SystemMsgStatusModel, SystemImageModel, SystemMsgModel, SystemMsgListModel,
                  SysMsgGoModel, CloudStorageModel, CloudStorageGroupModel, GroupCalendarModel,
                  PaypalModel, AlipayModel, PayModel, AmountDesModel, TransactionDesModel,
                  TransactionModel, TransactionsModel>;

void derived(const platform::Json& reply) {
    AlarmListModel alarms;
    from_json(reply, alarms);
    for (const AlarmModel& alarm : alarms.alarms.value_or(std::vector<AlarmModel>{})) {
        (void)alarm.alarmHaveRead();
        (void)alarm.coverImage();
        (void)alarm.videoUrl();
        (void)coverImageUrl(alarm.images);
    }
    TransactionsModel transactions;
    from_json(reply, transactions);
    for (const auto& t : transactions.transactions.value_or(std::vector<TransactionModel>{})) {
        (void)t.transactionStartTime();
    }
    WlanOnlineResultModel wlan;
    from_json(reply, wlan);
    (void)wlan.onlineSetResult();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto json = platform::parse(std::string_view(reinterpret_cast<const char*>(data), size));
    if (json) {
        Every::decode(*json);
        derived(*json);
        if (json->is_object() && json->contains("result")) {
            derived((*json)["result"]);
        }
    }
    return 0;
}
