#include "desktop/core/AlarmRecords.h"

namespace nimbrel {

bool Alarms::isHuman() const {
    if (!cognitives) {
        return false;
    }
    for (const Cognitive& cognitive : *cognitives) {
        if (cognitive.type == "humanoid") {
            return true;
        }
    }
    return false;
}

bool Alarms::isMotion() const {
    return type == "5010" || type == "5013";
}

bool Alarms::isSound() const {
    return type == "5012" || type == "5013";
}

bool Alarms::isAntiRemoval() const {
    return type == "4030";
}

bool Alarms::isVisitorCall() const {
    return type == "6010";
}

}  // namespace nimbrel
