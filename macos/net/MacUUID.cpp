/*
 * Returns the machine identifier from an installed provider, or derives it for this application's
 * bundle identifier. The provider is copied under the mutex and called after its release, so it
 * may itself call setProvider without deadlock.
 */
#include "macos/net/MacUUID.h"

#include <mutex>

#include "macos/support/AppConstants.h"
#include "platform/foundation/MachineId.h"

namespace {
std::mutex& providerMutex() {
    static std::mutex mutex;
    return mutex;
}
MacUUID::Provider& provider() {
    static MacUUID::Provider p;
    return p;
}
}  // namespace

std::string MacUUID::uuidForDevice() {
    Provider p;
    {
        std::lock_guard guard(providerMutex());
        p = provider();
    }
    if (p) {
        return p();
    }
    return platform::machineIdentifier(kAppBundleIdentifier);
}

void MacUUID::setProvider(Provider p) {
    std::lock_guard guard(providerMutex());
    provider() = std::move(p);
}
