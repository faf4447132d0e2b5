/*
 * Answers what kind of alarm a record holds: isHuman looks through the recognition results, where
 * a missing list counts as no person, and the others compare the type text, so an unknown type
 * answers false to each.
 */
#include "desktop/core/AlarmRecords.h"

namespace nimbrel {

bool Alarms::isHuman() const {
    if (!cognitives) {
        return false;
    }
    for (const Cognitive& cognitive : *cognitives) {
        if (cognitive.type == alarm_type::humanoid) {
            return true;
        }
    }
    return false;
}

bool Alarms::isMotion() const {
    return type == alarm_type::motion || type == alarm_type::motionAndSound;
}

bool Alarms::isSound() const {
    return type == alarm_type::sound || type == alarm_type::motionAndSound;
}

bool Alarms::isAntiRemoval() const {
    return type == alarm_type::antiRemoval;
}

bool Alarms::isVisitorCall() const {
    return type == alarm_type::visitorCall;
}

}  // namespace nimbrel
