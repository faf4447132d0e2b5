/*
 * Keeps one process-wide link behind a mutex, builds the registry-backed default on first demand,
 * and answers that default's questions from DevicesManager. Callers hold a shared pointer, so a
 * link replaced by install lives on until its last user lets go.
 */
#include "macos/store/LocalRecordingLink.h"

#include <mutex>
#include <utility>

#include "macos/registry/DevicesManager.h"

namespace {

std::mutex linkLock;
std::shared_ptr<LocalRecordingLink> installedLink;

}  // namespace

std::shared_ptr<LocalRecordingLink> LocalRecordingLink::current() {
    std::lock_guard guard(linkLock);
    if (!installedLink) {
        installedLink = std::make_shared<RegistryLocalRecording>();
    }
    return installedLink;
}

void LocalRecordingLink::install(std::shared_ptr<LocalRecordingLink> link) {
    std::lock_guard guard(linkLock);
    // Installing null makes the next current() build a new default. The replaced link may be
    // destroyed here with the lock held, so its destructor must not call current() or install().
    installedLink = std::move(link);
}

bool RegistryLocalRecording::DeviceIsBatteryCam(const std::string& deviceId) {
    const auto kind = DevicesManager::sharedInstance()->deviceType(deviceId);
    return kind == DeviceModeType::stationBattery || kind == DeviceModeType::stationDoorbell;
}

std::string RegistryLocalRecording::getBatteryParentDId(const std::string& deviceId) {
    const auto registry = DevicesManager::sharedInstance();
    const auto link = registry->conDeviceInfo(deviceId);
    if (!link) {
        return "";
    }
    if (link->isShareDevice()) {
        const auto general = registry->devGeneralInfo(deviceId);
        return general && general->master ? *general->master : "";
    }
    return registry->batteryGetParrentDId(deviceId).value_or("");
}
