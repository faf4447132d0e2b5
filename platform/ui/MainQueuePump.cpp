#include "platform/ui/MainQueuePump.h"

#include <QCoreApplication>
#include <QEvent>
#include <atomic>
#include <chrono>
#include <limits>
#include <mutex>

#include "platform/dispatch/Dispatch.h"

namespace platform::ui {

namespace {

const QEvent::Type kDrainEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

}  // namespace

// Shared with the waker, which other threads may be calling while the pump goes away.
struct MainQueuePump::Shared {
    std::mutex mutex;
    MainQueuePump* pump = nullptr;
    std::atomic<bool> pending{false};

    void wake() {
        // One drain event in flight is enough, however many posts arrive meanwhile.
        if (pending.exchange(true)) {
            return;
        }
        std::lock_guard lock(mutex);
        if (pump) {
            QCoreApplication::postEvent(pump, new QEvent(kDrainEvent));
        }
    }
};

MainQueuePump::MainQueuePump(QObject* parent)
    : QObject(parent), shared_(std::make_shared<Shared>()) {
    shared_->pump = this;
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, [this] { drain(); });
    dispatch::setMainQueueWaker([shared = shared_] { shared->wake(); });
    shared_->wake();  // whatever was queued before the pump existed
}

MainQueuePump::~MainQueuePump() {
    dispatch::setMainQueueWaker({});
    std::lock_guard lock(shared_->mutex);
    shared_->pump = nullptr;
}

bool MainQueuePump::event(QEvent* event) {
    if (event->type() == kDrainEvent) {
        drain();
        return true;
    }
    return QObject::event(event);
}

void MainQueuePump::drain() {
    shared_->pending = false;
    dispatch::drainMainQueue();
    if (dispatch::mainQueueHasReadyTasks()) {
        shared_->wake();  // behind the Qt events that arrived meanwhile
    }
    if (auto next = dispatch::mainQueueNextTimerIn()) {
        using namespace std::chrono;
        // Round up so the timer never wakes just before the deadline and spins.
        auto ms = duration_cast<milliseconds>(*next + milliseconds(1) - nanoseconds(1)).count();
        ms = std::min<long long>(ms, std::numeric_limits<int>::max());
        timer_.start(static_cast<int>(ms));
    } else {
        timer_.stop();
    }
}

}  // namespace platform::ui
