/*
 * Delivers notifications through shared entries indexed twice, by name for posting and by id for
 * removal, both under mutex_. A post copies the entries of its name, releases mutex_, and runs
 * each handler unlocked while its thread is listed in the entry. Removal takes the entry out of
 * both indexes, marks it dead and waits for other threads to leave it. mutex_ and an entry's mutex
 * are never held together.
 */
#include "platform/foundation/NotificationCenter.h"

#include <algorithm>
#include <condition_variable>
#include <thread>

namespace platform {

struct NotificationCenter::Entry {
    Entry(std::string n, Handler h) : name(std::move(n)), handler(std::move(h)) {}

    const std::string name;
    const Handler handler;

    // Guards `alive` and `running`; never held while the handler runs.
    std::mutex mutex;
    std::condition_variable idle;
    bool alive = true;
    // A thread appears more than once when a handler posts its own name again.
    std::vector<std::thread::id> running;  // one element per call in progress
};

NotificationCenter::NotificationCenter() = default;
NotificationCenter::~NotificationCenter() = default;

NotificationCenter& NotificationCenter::defaultCenter() {
    // Never destroyed: observers may still be removed from static destructors.
    static NotificationCenter* center = new NotificationCenter;
    return *center;
}

ObserverToken NotificationCenter::addObserver(std::string name, Handler handler) {
    std::lock_guard lock(mutex_);
    const std::uint64_t id = nextId_++;
    // The name is copied here because the next line moves it into the map key.
    auto entry = std::make_shared<Entry>(name, std::move(handler));
    byName_[std::move(name)].push_back(entry);
    byId_.emplace(id, std::move(entry));
    return ObserverToken(id);
}

void NotificationCenter::removeObserver(ObserverToken token) {
    if (!token.isValid()) {
        return;
    }
    std::shared_ptr<Entry> entry;
    {
        std::lock_guard lock(mutex_);
        auto it = byId_.find(token.id());
        if (it == byId_.end()) {
            return;
        }
        // This reference keeps the entry alive for the wait below, after both maps have dropped
        // it.
        entry = std::move(it->second);
        byId_.erase(it);
        auto named = byName_.find(entry->name);
        if (named != byName_.end()) {
            auto& list = named->second;
            list.erase(std::remove(list.begin(), list.end(), entry), list.end());
            if (list.empty()) {
                byName_.erase(named);
            }
        }
    }
    // Stop new calls, then wait for calls in progress on other threads. Calls on
    // this thread are further up our own stack and cannot be waited for.
    const auto self = std::this_thread::get_id();
    std::unique_lock lock(entry->mutex);
    entry->alive = false;
    // With running = {A, A, B}, a removal on thread A waits for B only; with {A, A} it returns at
    // once.
    entry->idle.wait(lock, [&] {
        return std::all_of(entry->running.begin(), entry->running.end(),
                           [&](std::thread::id id) { return id == self; });
    });
}

void NotificationCenter::post(std::string name, std::any object,
                              std::map<std::string, std::any> userInfo) {
    std::vector<std::shared_ptr<Entry>> targets;
    {
        std::lock_guard lock(mutex_);
        auto it = byName_.find(name);
        if (it == byName_.end()) {
            return;
        }
        // A copy, so handlers can add or remove observers without disturbing the loop below.
        targets = it->second;
    }
    const Notification note{std::move(name), std::move(object), std::move(userInfo)};
    const auto self = std::this_thread::get_id();
    for (const auto& entry : targets) {
        {
            // Testing alive and joining running under one lock leaves removal two cases: it sees
            // this call and waits, or it came first and the call is skipped.
            std::lock_guard lock(entry->mutex);
            if (!entry->alive) {
                continue;
            }
            entry->running.push_back(self);
        }
        // A destructor does the unlisting so that it also happens when the handler throws;
        // otherwise a remover on another thread would wait forever. It erases one element only,
        // leaving those of nested calls.
        struct Done {
            Entry& entry;
            std::thread::id self;
            ~Done() {
                std::lock_guard lock(entry.mutex);
                auto it = std::find(entry.running.begin(), entry.running.end(), self);
                if (it != entry.running.end()) {
                    entry.running.erase(it);
                }
                entry.idle.notify_all();
            }
        } done{*entry, self};
        entry->handler(note);
    }
}

}  // namespace platform
