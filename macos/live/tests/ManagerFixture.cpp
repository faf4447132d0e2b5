/*
 * Stands up a connection manager on fake collaborators and a virtual clock for a test, and takes
 * it down in an order that lets running work finish. Main-queue work is run by drain, which
 * advance and waitConnects call as they go; connects run on background queues and are waited for
 * in real time. Observers registered in SetUp append to the event list under the mutex that events
 * and clearEvents also take.
 */
#include "ManagerFixture.h"

namespace livetest {

void ManagerFixture::SetUp() {
    scoped_ = std::make_unique<platform::ScopedClock>(clock_);
    facade_ = std::make_shared<FakeFacade>();
    installCameraFacade(facade_);
    sdk_ = std::make_shared<RecordingSdk>();
    manager_ = ZQConnectionManager::make(sdk_, center_);
    for (const char* name : {kReconnectionKey, kDisconnectionKey, kShouldUpdateOnlineStatusKey,
                             kduolensCamGetCurrentLensKey}) {
        tokens_.push_back(center_.addObserver(name, [this](const platform::Notification& n) {
            // The pointer form of any_cast gives null instead of throwing, so a notification whose
            // object is no string is logged as "name:?".
            const auto* object = std::any_cast<std::string>(&n.object);
            std::lock_guard guard(mutex_);
            events_.push_back(n.name + ":" + (object != nullptr ? *object : "?"));
        }));
    }
}

void ManagerFixture::TearDown() {
    // Connects still running on the global queues finish before the program may end (a task
    // left running while the process exits meets libraries already cleaned up).
    size_t seen = 0;
    // The predicate stays false, so a round lasts its full 200 ms; the loop ends once a round adds
    // no SDK call.
    do {
        seen = sdk_->calls().size();
        platform::dispatch::runUntil(
            [this] {
                drain();
                return false;
            },
            std::chrono::milliseconds(200));
    } while (sdk_->calls().size() != seen);
    for (const auto& token : tokens_) {
        center_.removeObserver(token);
    }
    manager_.reset();
    drain();
    installCameraFacade(nullptr);
    scoped_.reset();
}

void ManagerFixture::advance(std::chrono::milliseconds by) {
    // Step in 10 ms so timers set by timers also come due in order.
    for (auto done = std::chrono::milliseconds(0); done < by;
         done += std::chrono::milliseconds(10)) {
        // Whole steps round up: advance(25ms) moves the clock 30 ms.
        clock_.advance(std::chrono::milliseconds(10));
        drain();
    }
}

void ManagerFixture::drain() {
    while (platform::dispatch::drainMainQueue() > 0) {
    }
}

std::vector<std::string> ManagerFixture::events() {
    std::lock_guard guard(mutex_);
    return events_;
}

void ManagerFixture::clearEvents() {
    std::lock_guard guard(mutex_);
    events_.clear();
}

std::vector<std::string> ManagerFixture::targets(const std::string& kind) {
    std::vector<std::string> out;
    for (const auto& c : sdk_->callsOf(kind)) {
        out.push_back(c.sub ? c.did + "/" + *c.sub : c.did);
    }
    return out;
}

bool ManagerFixture::waitConnects(size_t n) {
    return platform::dispatch::runUntil(
        [&] {
            drain();
            // Counts calls recorded so far, not new ones: after one connect, waiting for the next
            // means n = 2.
            return sdk_->callsOf("connect").size() >= n;
        },
        std::chrono::milliseconds(5000));
}

}  // namespace livetest
