/*
 * Answers with the installed provider's value, or else derives the identifier from the bundle
 * identifier. The mutex guards only the copy and the replacement of the provider, so a slow
 * provider does not hold up other callers.
 */
#include "macos/net/MacUUIDLink.h"

#include <mutex>

#include "macos/support/AppConstants.h"
#include "platform/foundation/MachineId.h"

namespace {
std::mutex& providerMutex() {
    static std::mutex mutex;
    return mutex;
}
MacUUIDLink::Provider& provider() {
    static MacUUIDLink::Provider p;
    return p;
}
}  // namespace

std::string MacUUIDLink::uuidForDevice() {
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

void MacUUIDLink::setProvider(Provider p) {
    std::lock_guard guard(providerMutex());
    provider() = std::move(p);
}
