/*
 * Maps the e-mail check and invitation replies to and from JSON, one macro line per member; a new
 * member needs a line in both the reader and the writer, or it is lost in one direction.
 */
#include "macos/net/EmailCheckModel.h"

void from_json(const platform::Json& j, EmailStatusModel& r) {
    ZQ_RECORD_READ(isAccount)
    ZQ_RECORD_READ(hasDevice)
}
void to_json(platform::Json& j, const EmailStatusModel& r) {
    ZQ_RECORD_WRITE(isAccount)
    ZQ_RECORD_WRITE(hasDevice)
}
void from_json(const platform::Json& j, EmailCheckModel& r) {
    ZQ_RECORD_READ(curAccount)
    ZQ_RECORD_READ(emailAccount)
}
void to_json(platform::Json& j, const EmailCheckModel& r) {
    ZQ_RECORD_WRITE(curAccount)
    ZQ_RECORD_WRITE(emailAccount)
}
void from_json(const platform::Json& j, BindInviteCameraModel& r) {
    ZQ_RECORD_READ(deviceId)
}
void to_json(platform::Json& j, const BindInviteCameraModel& r) {
    ZQ_RECORD_WRITE(deviceId)
}
