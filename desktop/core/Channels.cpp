/*
 * Routes named method calls and event subscriptions to the messenger in use, with a substitute
 * that fails every call until one is installed. A channel object holds only its name and fetches
 * the messenger at each call, so a messenger installed later also serves channels created earlier.
 * One mutex guards the shared pointer. Installing another messenger does not carry existing event
 * subscriptions over to it.
 */
#include "desktop/core/Channels.h"

#include <mutex>

#include "platform/dispatch/Dispatch.h"

namespace nimbrel {

namespace {

// Stands in while no plugin is there: every call fails, no event ever arrives.
class AbsentMessenger final : public ChannelMessenger {
  public:
    void invokeMethod(const std::string& channel, const std::string& method, const Json&,
                      MethodReply reply) override {
        if (!reply) {
            return;
        }
        // Queued and not called directly, so the reply comes on the main queue as the interface
        // promises; the texts are captured by value to last until then.
        platform::dispatch::mainQueue().async([reply, channel, method] {
            reply(MethodResult::error("channel-error", "no plugin answers \"" + method +
                                                           "\" on channel \"" + channel + "\""));
        });
    }
    void listen(const std::string&, EventSink) override {}
    void cancel(const std::string&) override {}
};

std::mutex& messengerMutex() {
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<ChannelMessenger>& installed() {
    static std::shared_ptr<ChannelMessenger> messenger = std::make_shared<AbsentMessenger>();
    return messenger;
}

// Hands out a copy of the pointer, so the messenger outlives the call even if another is installed
// meanwhile, and the lock is not held while it runs.
std::shared_ptr<ChannelMessenger> messenger() {
    std::lock_guard<std::mutex> lock(messengerMutex());
    return installed();
}

}  // namespace

std::string MethodResult::description() const {
    switch (kind) {
        case Kind::Success:
            return "";
        case Kind::NotImplemented:
            return "method not implemented by the plugin";
        case Kind::Error:
            break;
    }
    // Code "busy" with message "try later" gives "PlatformException(busy, try later)"; details,
    // when not null, follow as a third part.
    std::string text = "PlatformException(" + errorCode + ", " + errorMessage;
    if (!errorDetails.is_null()) {
        text += ", " + jsonTextForm(errorDetails);
    }
    return text + ")";
}

ChannelMessenger& ChannelMessenger::current() {
    // The messenger lives as long as the process keeps it installed; callers use it at once.
    std::lock_guard<std::mutex> lock(messengerMutex());
    return *installed();
}

void ChannelMessenger::setCurrent(std::shared_ptr<ChannelMessenger> next) {
    std::lock_guard<std::mutex> lock(messengerMutex());
    // A null pointer puts the substitute back, so the installed pointer is not left empty.
    installed() = next ? std::move(next) : std::make_shared<AbsentMessenger>();
}

void MethodChannel::invokeMethod(const std::string& method, const Json& arguments,
                                 MethodReply reply) const {
    messenger()->invokeMethod(name_, method, arguments, std::move(reply));
}

void EventChannel::receiveBroadcastStream(EventSink sink) const {
    messenger()->listen(name_, std::move(sink));
}

void EventChannel::cancel() const {
    messenger()->cancel(name_);
}

}  // namespace nimbrel
