#include "macos/net/EmailCheckModel.h"

#define ZQ_READ(field) platform::read(j, #field, r.field)
#define ZQ_WRITE(field) platform::write(j, #field, r.field)

void from_json(const platform::Json& j, EmailStatusModel& r) {
    ZQ_READ(isAccount);
    ZQ_READ(hasDevice);
}
void to_json(platform::Json& j, const EmailStatusModel& r) {
    ZQ_WRITE(isAccount);
    ZQ_WRITE(hasDevice);
}
void from_json(const platform::Json& j, EmailCheckModel& r) {
    ZQ_READ(curAccount);
    ZQ_READ(emailAccount);
}
void to_json(platform::Json& j, const EmailCheckModel& r) {
    ZQ_WRITE(curAccount);
    ZQ_WRITE(emailAccount);
}
void from_json(const platform::Json& j, BindInviteCameraModel& r) {
    ZQ_READ(deviceId);
}
void to_json(platform::Json& j, const BindInviteCameraModel& r) {
    ZQ_WRITE(deviceId);
}
