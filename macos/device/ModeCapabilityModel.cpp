/*
 * Reads capabilities per device mode and looks up ONVIF support in such a list.
 */
#include "macos/device/ModeCapabilityModel.h"

#include "macos/device/RecordIO.h"

#define ZQ_MODE_CAPABILITY_FIELDS(X) X(diagnose) X(networkConfig) X(onvif) X(ptz)
#define ZQ_MODE_CAPABILITY_MODEL_FIELDS(X) X(deviceMode) X(capability)

ZQ_DEVICE_RECORD_IO(ModeCapability, ZQ_MODE_CAPABILITY_FIELDS)
ZQ_DEVICE_RECORD_IO(ModeCapabilityModel, ZQ_MODE_CAPABILITY_MODEL_FIELDS)

bool supportOnvif(const std::optional<std::vector<ModeCapabilityModel>>& modeCapabilities,
                  const std::optional<std::string>& deviceMode) {
    if (!modeCapabilities) {
        return false;
    }
    for (const ModeCapabilityModel& entry : *modeCapabilities) {
        // The first entry with an equal mode decides, even when it has no capability, and later
        // duplicates are ignored. No match gives false.
        if (entry.deviceMode == deviceMode) {
            return entry.capability && entry.capability->onvif;
        }
    }
    return false;
}
