/*
 * Converts the capability records to and from JSON, each from a single field list, and answers the
 * ONVIF question by scanning the entries in order.
 */
#include "macos/session/ModeCapabilityModel.h"

// clang-format off
#define ZQ_MODE_CAPABILITY_FIELDS(X) \
    X(diagnose) X(networkConfig) X(onvif) X(ptz)
// clang-format on
// clang-format off
#define ZQ_MODE_CAPABILITY_MODEL_FIELDS(X) \
    X(deviceMode) X(capability)
// clang-format on

ZQ_RECORD_IO(ModeCapability, ZQ_MODE_CAPABILITY_FIELDS)
ZQ_RECORD_IO(ModeCapabilityModel, ZQ_MODE_CAPABILITY_MODEL_FIELDS)

bool supportOnvif(const std::optional<std::vector<ModeCapabilityModel>>& modeCapabilities,
                  const std::optional<std::string>& deviceMode) {
    if (!modeCapabilities) {
        return false;
    }
    for (const ModeCapabilityModel& entry : *modeCapabilities) {
        if (entry.deviceMode == deviceMode) {
            // The first match ends the search: an entry without a capability answers false even if
            // a later one has the same model.
            return entry.capability && entry.capability->onvif;
        }
    }
    return false;
}
