/*
 * Reads and writes the whole device-list reply by handing one field list per record to both the
 * read and the write macro, leaving nested records to their own converters.
 */
#include "macos/account/DevicesModel.h"

#define REGION_FIELDS(X) \
    X(homeId)            \
    X(homeName)          \
    X(rooms)             \
    X(roomId)            \
    X(roomName)          \
    X(deviceIds)

// A field added to DevicesModel must also be listed here, or it is neither read nor written.
#define DEVICES_FIELDS(X) \
    X(conDevices)         \
    X(devGenerals)        \
    X(regions)            \
    X(invites)            \
    X(devGroups)          \
    X(devPinners)

void from_json(const platform::Json& j, RegionModel& r) {
    REGION_FIELDS(ZQ_RECORD_READ)
}
void to_json(platform::Json& j, const RegionModel& r) {
    REGION_FIELDS(ZQ_RECORD_WRITE)
}
void from_json(const platform::Json& j, DevicesModel& r) {
    DEVICES_FIELDS(ZQ_RECORD_READ)
}
void to_json(platform::Json& j, const DevicesModel& r) {
    DEVICES_FIELDS(ZQ_RECORD_WRITE)
}
