#pragma once
// The program's repeating timer: a chain of delayed blocks on the main queue that calls an
// operation of a target every `ti` seconds. Pausing (`stop`) and resuming (`reStart`) only decide
// whether a tick calls the target; the rhythm of the ticks, set when the timer was created, runs
// on. The target is held weakly: once it is gone, ticks go on and call nothing.
//
// Each tick schedules the next one `ti` seconds after it ran, so small delays add up; the call to
// the target is queued to the main queue and runs after the tick has returned. Main thread only,
// except `userInfo`, which may be read and written from any thread.

#include <any>
#include <functional>
#include <memory>
#include <mutex>

class XTimer : public std::enable_shared_from_this<XTimer> {
  public:
    // The operation of the target: it receives the target (alive for the call) and `userInfo`.
    using Selector = std::function<void(const std::shared_ptr<void>& target, const std::any& info)>;

    static std::shared_ptr<XTimer> scheduledTimerWithTimeInterval(double ti,
                                                                  std::weak_ptr<void> target,
                                                                  Selector selector,
                                                                  std::any userInfo, bool repeats);
    // The same for a member function of a target kept by a shared pointer.
    template <class T>
    static std::shared_ptr<XTimer> scheduledTimerWithTimeInterval(
        double ti, const std::shared_ptr<T>& target, void (T::*method)(const std::any&),
        std::any userInfo, bool repeats) {
        return scheduledTimerWithTimeInterval(
            ti, std::weak_ptr<void>(target),
            [method](const std::shared_ptr<void>& t, const std::any& info) {
                (static_cast<T*>(t.get())->*method)(info);
            },
            std::move(userInfo), repeats);
    }

    XTimer() = default;

    void reStart() { yesOrNo_ = true; }
    void stop() { yesOrNo_ = false; }
    void invalidate() { isValid_ = false; }
    // Schedules the next tick of the loop, `ti` seconds from now.
    void repeatSelector();

    double ti() const { return ti_; }
    void setTi(double ti) { ti_ = ti; }
    std::shared_ptr<void> atarget() const { return atarget_.lock(); }
    void setAtarget(std::weak_ptr<void> target) { atarget_ = std::move(target); }
    const Selector& aSelector() const { return aSelector_; }
    void setASelector(Selector selector) { aSelector_ = std::move(selector); }
    std::any userInfo() const;
    void setUserInfo(std::any info);

    bool yesOrNo() const { return yesOrNo_; }
    bool isValid() const { return isValid_; }

  private:
    void tick();
    // Queues the target's call to the main queue, if the target still exists.
    void callTarget();

    double ti_ = 0;
    std::weak_ptr<void> atarget_;
    Selector aSelector_;
    mutable std::mutex userInfoMutex_;
    std::any userInfo_;
    bool yesOrNo_ = true;
    bool isValid_ = true;
};
