/*
 * Keeps one replaceable provider behind a mutex and asks it on each request, falling back to a
 * single shared do-nothing object when there is no provider or it returns null.
 */
#include "macos/support/ConnectionManagerLink.h"

#include <mutex>

namespace {

class ConnectionManagerStandIn : public ConnectionManagerLink {
  public:
    void Clean() override {}
};

std::mutex g_mutex;
std::function<std::shared_ptr<ConnectionManagerLink>()> g_provider;

}  // namespace

std::shared_ptr<ConnectionManagerLink> connectionManagerShareInstance() {
    // Copied under the lock but called after its release, so a provider may re-enter these
    // functions without deadlock.
    std::function<std::shared_ptr<ConnectionManagerLink>()> provider;
    {
        std::lock_guard guard(g_mutex);
        provider = g_provider;
    }
    if (provider) {
        if (auto manager = provider()) {
            return manager;
        }
    }
    static const auto standIn = std::make_shared<ConnectionManagerStandIn>();
    return standIn;
}

void installConnectionManagerProvider(
    std::function<std::shared_ptr<ConnectionManagerLink>()> provider) {
    std::lock_guard guard(g_mutex);
    g_provider = std::move(provider);
}
