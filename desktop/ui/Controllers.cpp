/*
 * Keeps the live controllers in one process-wide list, in order of registration, each stored with
 * the route that was current when it was inserted. Lookup scans the list by key; removal takes the
 * matching entries out first and then runs their onClose from newest to oldest. The list has no
 * lock and the delayed onReady reads it from the main queue, so calls belong on the main thread.
 */
#include "desktop/ui/Controllers.h"

#include <algorithm>
#include <memory>

#include "platform/dispatch/Dispatch.h"

namespace nimbrel {

namespace {

struct Entry {
    std::pair<std::type_index, std::string> key;
    std::string route;
    std::shared_ptr<Controller> controller;
};

struct Registry {
    std::vector<Entry> entries;  // in order of registration
    std::string currentRoute;
};

Registry& registry() {
    static Registry r;
    return r;
}

// Takes the entries by value, so every controller removed together stays alive until the last
// onClose has returned.
void close(std::vector<Entry> removed) {
    for (auto it = removed.rbegin(); it != removed.rend(); ++it) {
        it->controller->onClose();
    }
}

}  // namespace

void Controllers::setCurrentRoute(const std::string& route) {
    registry().currentRoute = route;
}

Controller* Controllers::lookup(const Key& key) {
    for (const Entry& entry : registry().entries) {
        if (entry.key == key) {
            return entry.controller.get();
        }
    }
    return nullptr;
}

Controller* Controllers::insert(const Key& key, std::unique_ptr<Controller> made) {
    std::shared_ptr<Controller> controller(std::move(made));
    // Listed before onInit runs, so a controller that onInit registers stands later in the list
    // and closes earlier when both go together.
    registry().entries.push_back({key, registry().currentRoute, controller});
    controller->onInit();
    // onReady one turn later, unless the controller was removed meanwhile.
    std::weak_ptr<Controller> weak = controller;
    platform::dispatch::mainQueue().async([weak] {
        // The locked pointer keeps the controller alive through onReady, even if onReady removes
        // it.
        if (auto alive = weak.lock()) {
            for (const Entry& entry : registry().entries) {
                if (entry.controller == alive) {
                    alive->onReady();
                    return;
                }
            }
        }
    });
    return controller.get();
}

// Closes and drops the entries that `match` picks, newest first.
template <class Match>
void removeWhere(Match match) {
    // The walk ends before any onClose runs, so an onClose may add or remove controllers without
    // upsetting the iterators.
    auto& entries = registry().entries;
    std::vector<Entry> removed;
    for (auto it = entries.begin(); it != entries.end();) {
        if (match(*it)) {
            removed.push_back(std::move(*it));
            it = entries.erase(it);
        } else {
            ++it;
        }
    }
    close(std::move(removed));
}

void Controllers::removeKey(const Key& key) {
    removeWhere([&key](const Entry& entry) { return entry.key == key; });
}

void Controllers::removeRoute(const std::string& route) {
    removeWhere([&route](const Entry& entry) { return entry.route == route; });
}

void Controllers::removeAll() {
    std::vector<Entry> removed = std::move(registry().entries);
    registry().entries.clear();
    close(std::move(removed));
}

}  // namespace nimbrel
