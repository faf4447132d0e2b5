/*
 * Answers questions about alert kinds by walking one ordered table, either by filter code or by
 * testing an alarm against each row. A code without a row counts as no filter.
 */
#include "desktop/ui/AlertKinds.h"

#include <array>

#include "desktop/texts/l10n.h"

namespace nimbrel {
namespace {

// The text is kept as a function, not a string, so that each call asks S::current() afresh.
const std::array<AlertKind, 5> kKinds{{
    {alarm_type::visitorCall, [] { return S::current().alert_visitor_call(); },
     &Alarms::isVisitorCall, true},
    {alarm_type::antiRemoval, [] { return S::current().alert_tamper(); }, &Alarms::isAntiRemoval,
     true},
    {alarm_type::sound, [] { return S::current().alert_sound_alert(); }, &Alarms::isSound, true},
    {alarm_type::motion, [] { return S::current().alert_motion_event(); }, &Alarms::isMotion, true},
    {alarm_type::humanoid, [] { return S::current().cloud_ai_type_human(); }, &Alarms::isHuman,
     false},
}};

}  // namespace

const AlertKind* findAlertKind(std::string_view code) {
    for (const AlertKind& kind : kKinds) {
        if (kind.code == code) {
            return &kind;
        }
    }
    return nullptr;
}

std::string alertKindText(std::string_view code) {
    const AlertKind* kind = findAlertKind(code);
    return kind ? kind->text() : S::current().alert_all_active();
}

bool alertKindKeeps(std::string_view code, const Alarms& alarm) {
    const AlertKind* kind = findAlertKind(code);
    // keeps is a pointer to a member function of Alarms, hence the call through .* on the alarm.
    return !kind || (alarm.*(kind->keeps))();
}

std::string alarmKindText(const Alarms& alarm) {
    for (const AlertKind& kind : kKinds) {
        // The first match wins, so an alarm that is both a visitor call and motion is named as a
        // visitor call.
        if (kind.namesAnAlarm && (alarm.*(kind.keeps))()) {
            return kind.text();
        }
    }
    return S::current().alert_motion_event();
}

}  // namespace nimbrel
