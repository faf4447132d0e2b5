/*
 * Holds one route host and one quit handler for the whole process and forwards navigation and exit
 * requests to them. The host is not owned, so it must be removed before it is destroyed.
 */
#include "desktop/ui/AppPages.h"

#include <utility>

#include "desktop/core/Log.h"
#include "platform/dispatch/Dispatch.h"

namespace nimbrel {

namespace {

AppPages::Host*& hostSlot() {
    static AppPages::Host* host = nullptr;
    return host;
}

std::function<void(int)>& quitSlot() {
    static std::function<void(int)> quit;
    return quit;
}

}  // namespace

void AppPages::setHost(Host* host) {
    hostSlot() = host;
}

void AppPages::removeHost(const Host* host) {
    if (hostSlot() == host) {
        hostSlot() = nullptr;
    }
}

void AppPages::offAllNamed(const std::string& route) {
    // The host is looked up when the block runs, so one removed meanwhile is not called; the route
    // is copied to outlive the caller's string.
    platform::dispatch::mainQueue().async([route] {
        if (Host* host = hostSlot()) {
            host->replaceRoutes(route);
        }
    });
}

std::string AppPages::current() {
    const Host* host = hostSlot();
    return host != nullptr ? host->route() : std::string();
}

void AppPages::setQuitHandler(std::function<void(int)> quit) {
    quitSlot() = std::move(quit);
}

void AppPages::quit(int code) {
    if (quitSlot()) {
        quitSlot()(code);
    } else {
        debugLog("quit(" + std::to_string(code) + "): nothing is installed to end the program");
    }
}

}  // namespace nimbrel
