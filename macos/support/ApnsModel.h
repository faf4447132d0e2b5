#pragma once
// The payload of a push message of the cloud service ({"aps": {"alert": {"title", "body"}},
// "type", ...}) and the kinds of push alert. This program has no push transport: the records
// exist so the app-wide state can hold a payload.

#include <optional>
#include <string>
#include <string_view>

#include "macos/support/ResultModel.h"

struct ApnsAlertModel : ResultModel {
    std::optional<std::string> body;
    std::optional<std::string> title;
};

struct ApsModel : ResultModel {
    std::optional<ApnsAlertModel> alert;
};

// Push alert kinds by their numeric code text.
enum class EMCAction {
    EMC_WARN_CHARGE_FULL,  // "4020"
    EMC_WARN_POWER_LOW,    // "4025"
    EMC_WARN_TAMPER,       // "4030"
    EMC_ALERT,             // "5010"
    EMC_CAM_ROM,           // "1010"
    EMC_SYSTEM_MSG,        // "9010"
    EMC_KICK_OUT,          // "9020"
    EMC_CALL_OUT,          // "6010"
    EMC_NONE,              // "404"
};

// The case whose text equals `text` exactly; none for any other text.
std::optional<EMCAction> EMCActionFromRawValue(std::string_view text);
std::string_view rawValue(EMCAction action);

struct ApnsModel : ResultModel {
    std::optional<ApsModel> aps;
    std::optional<std::string> type;
    std::optional<std::string> msgid;
    std::optional<std::string> releaseNoteUrl;
    std::optional<std::string> priority;
    std::optional<std::string> downwloadUrl;  // the service spells the key this way
    std::optional<std::string> did;
    std::optional<std::string> version;
    std::optional<std::string> cdate;

    // The kind named by `type`; EMC_NONE when it is absent or names no kind.
    EMCAction alertType() const;
};

void from_json(const platform::Json& j, ApnsAlertModel& r);
void to_json(platform::Json& j, const ApnsAlertModel& r);
void from_json(const platform::Json& j, ApsModel& r);
void to_json(platform::Json& j, const ApsModel& r);
void from_json(const platform::Json& j, ApnsModel& r);
void to_json(platform::Json& j, const ApnsModel& r);
