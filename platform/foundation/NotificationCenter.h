#pragma once

// Named notifications delivered to observers, synchronously, on the thread
// that posts them.
//
// Observers are registered for one name and identified by the token that
// addObserver returns. Every method may be called from any thread and from
// inside a handler: a handler may post, add observers, or remove itself or any
// other observer while a notification is being delivered.
//
// Removal guarantees: once removeObserver returns, the handler is not started
// again, and no call of it is still running on another thread (a call on the
// remover's own thread, i.e. a handler removing itself, finishes normally).
// Owners may therefore release what the handler uses right after removing it.
// Because removal waits for calls running elsewhere, do not remove an observer
// while holding a lock that its handler takes, and do not let two handlers
// running at once on different threads remove each other.

#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform {

struct Notification {
    std::string name;
    std::any object;                           // the sender's payload; empty when none
    std::map<std::string, std::any> userInfo;  // extra values by key
};

// Identifies one registration. A default-constructed token is invalid and
// removing it does nothing.
class ObserverToken {
  public:
    ObserverToken() = default;
    bool isValid() const { return id_ != 0; }
    std::uint64_t id() const { return id_; }
    friend bool operator==(const ObserverToken&, const ObserverToken&) = default;
    friend auto operator<=>(const ObserverToken&, const ObserverToken&) = default;

  private:
    friend class NotificationCenter;
    explicit ObserverToken(std::uint64_t id) : id_(id) {}
    std::uint64_t id_ = 0;
};

class NotificationCenter {
  public:
    using Handler = std::function<void(const Notification&)>;

    NotificationCenter();
    ~NotificationCenter();
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    // The process-wide centre; lives until the process ends.
    static NotificationCenter& defaultCenter();

    // Registers `handler` for notifications named `name`. Handlers of one name
    // are called in the order they were added.
    ObserverToken addObserver(std::string name, Handler handler);

    // Unregisters; see the removal guarantees above. Unknown or already removed
    // tokens are ignored.
    void removeObserver(ObserverToken token);

    // Calls every handler registered for `name` at the moment of the post, in
    // order, on the calling thread, before returning. An observer added during
    // the post is not called for it; one removed during the post is not called
    // if its turn has not come yet.
    void post(std::string name, std::any object = {},
              std::map<std::string, std::any> userInfo = {});

  private:
    struct Entry;
    std::mutex mutex_;
    std::uint64_t nextId_ = 1;
    std::map<std::string, std::vector<std::shared_ptr<Entry>>> byName_;
    std::map<std::uint64_t, std::shared_ptr<Entry>> byId_;
};

}  // namespace platform
