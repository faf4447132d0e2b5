/*
 * Converts push payloads between JSON and three nested records, and alert codes between text and
 * EMCAction. ApnsModel holds ApsModel, which holds ApnsAlertModel, and each level has its own
 * reading and writing function. The code stays plain text in the record; alertType resolves it on
 * demand through the table that also serves rawValue.
 */
#include "macos/support/ApnsModel.h"

#include <array>
#include <utility>

namespace {
// Both lookups scan this one table, so a new kind needs a row here and a larger count. A count
// above the number of rows would add a blank row that matches empty text.
constexpr std::array<std::pair<EMCAction, std::string_view>, 9> kActions = {{
    {EMCAction::EMC_WARN_CHARGE_FULL, "4020"},
    {EMCAction::EMC_WARN_POWER_LOW, "4025"},
    {EMCAction::EMC_WARN_TAMPER, "4030"},
    {EMCAction::EMC_ALERT, "5010"},
    {EMCAction::EMC_CAM_ROM, "1010"},
    {EMCAction::EMC_SYSTEM_MSG, "9010"},
    {EMCAction::EMC_KICK_OUT, "9020"},
    {EMCAction::EMC_CALL_OUT, "6010"},
    {EMCAction::EMC_NONE, "404"},
}};
}  // namespace

// The text "404" is a row like the others and yields EMC_NONE, while an unlisted text such as
// "04020" yields no value.
std::optional<EMCAction> EMCActionFromRawValue(std::string_view text) {
    for (const auto& [action, raw] : kActions) {
        if (raw == text) {
            return action;
        }
    }
    return std::nullopt;
}

std::string_view rawValue(EMCAction action) {
    for (const auto& [a, raw] : kActions) {
        if (a == action) {
            return raw;
        }
    }
    // Reached only for a value without a row; the text equals that of EMC_NONE.
    return "404";
}

// Absent, unlisted and "404" types give the same result, so a caller that must tell them apart has
// to look at the type field.
EMCAction ApnsModel::alertType() const {
    if (!type) {
        return EMCAction::EMC_NONE;
    }
    return EMCActionFromRawValue(*type).value_or(EMCAction::EMC_NONE);
}

void from_json(const platform::Json& j, ApnsAlertModel& r) {
    platform::read(j, "body", r.body);
    platform::read(j, "title", r.title);
}

void to_json(platform::Json& j, const ApnsAlertModel& r) {
    platform::write(j, "body", r.body);
    platform::write(j, "title", r.title);
}

void from_json(const platform::Json& j, ApsModel& r) {
    platform::read(j, "alert", r.alert);
}

void to_json(platform::Json& j, const ApsModel& r) {
    platform::write(j, "alert", r.alert);
}

// These keys must match those in to_json, or a payload loses fields on a round trip.
void from_json(const platform::Json& j, ApnsModel& r) {
    platform::read(j, "aps", r.aps);
    platform::read(j, "type", r.type);
    platform::read(j, "msgid", r.msgid);
    platform::read(j, "releaseNoteUrl", r.releaseNoteUrl);
    platform::read(j, "priority", r.priority);
    platform::read(j, "downwloadUrl", r.downwloadUrl);
    platform::read(j, "did", r.did);
    platform::read(j, "version", r.version);
    platform::read(j, "cdate", r.cdate);
}

void to_json(platform::Json& j, const ApnsModel& r) {
    platform::write(j, "aps", r.aps);
    platform::write(j, "type", r.type);
    platform::write(j, "msgid", r.msgid);
    platform::write(j, "releaseNoteUrl", r.releaseNoteUrl);
    platform::write(j, "priority", r.priority);
    platform::write(j, "downwloadUrl", r.downwloadUrl);
    platform::write(j, "did", r.did);
    platform::write(j, "version", r.version);
    platform::write(j, "cdate", r.cdate);
}
