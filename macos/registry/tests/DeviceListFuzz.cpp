// Any bytes as a device-list or configuration reply: decoding and storing never crash, and the
// registry's lists keep their invariants (each id once; the camera, own and shared lists drawn
// from the device list).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string_view>

#include "macos/registry/DevicesManager.h"

namespace {
void check(bool ok) {
    if (!ok) {
        __builtin_trap();
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto json = platform::parse(text);
    if (!json) {
        return 0;
    }
    static const auto registry = DevicesManager::make();
    registry->clearAccountCameras();

    DevicesModel devices;
    from_json(*json, devices);
    registry->loadLocalData(devices);
    CamerasSummaryModel summaries;
    from_json(*json, summaries);
    if (summaries.devices) {
        registry->loadLocalSummaryInfo(*summaries.devices);
    }
    if (devices.devGenerals) {
        for (const auto& general : *devices.devGenerals) {
            (void)general.sdcName();
            check(DevicesManager::sdcUrl(general).has_value());
        }
    }

    const auto listed = registry->devicesArray();
    const std::set<std::string> unique(listed.begin(), listed.end());
    check(unique.size() == listed.size());
    for (const auto& list : {registry->camerasArray(), registry->hostCamerasArray(),
                             registry->sharedCamerasArray(), registry->homeListArray()}) {
        for (const auto& id : list) {
            check(unique.count(id) == 1);
        }
    }
    check(registry->homeListArray().size() == listed.size());
    for (const auto& id : listed) {
        (void)registry->batteryGetParrentDId(id);
        (void)registry->userInvite(id);
    }
    return 0;
}
