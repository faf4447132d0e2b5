#pragma once
// The reply of an operation that returns no data of its own: one Boolean `value`, false until
// the reply sets it. The settings, event and store clients all answer with it.

#include "macos/support/ResultModel.h"
#include "platform/json/Json.h"

struct SuccessResultModel : ResultModel {
    bool value = false;
};

inline void from_json(const platform::Json& j, SuccessResultModel& r) {
    platform::read(j, "value", r.value);
}

inline void to_json(platform::Json& j, const SuccessResultModel& r) {
    platform::write(j, "value", r.value);
}
