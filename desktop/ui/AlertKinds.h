#pragma once
// The kinds of alert the alerts tab names and filters by, in one table: the filter's code, its
// text and which alarms it keeps. The order is the one in which an alarm of several kinds is
// named (a visitor call before a removal, before a sound, before motion); a person seen is
// named beside the kind, not instead of it.

#include <string>
#include <string_view>

#include "desktop/core/AlarmRecords.h"

namespace nimbrel {

struct AlertKind {
    std::string_view code;          // the filter's code: an alarm type, or "humanoid"
    std::string (*text)();          // its name in the current language
    bool (Alarms::*keeps)() const;  // whether an alarm is of this kind
    bool namesAnAlarm;              // whether an alarm's own kind can be this one
};

// The kind of a filter code, or nullptr (the empty code, "all", and any code unknown here).
const AlertKind* findAlertKind(std::string_view code);
// The name of a filter code: the kind's text, else "all activities".
std::string alertKindText(std::string_view code);
// Whether the filter `code` keeps `alarm` (every alarm for "all" or an unknown code).
bool alertKindKeeps(std::string_view code, const Alarms& alarm);
// The name of an alarm's own kind (motion when it is none of the others).
std::string alarmKindText(const Alarms& alarm);

}  // namespace nimbrel
