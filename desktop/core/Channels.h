// Named method and event channels between the client and the native P2P plugin that the
// desktop runner hosts. Values travel as JSON values limited to what the standard method codec
// carries (maps with text keys, integers, booleans, texts). The messenger, installed by the
// runner (or a test), carries the calls to the plugin; it delivers every reply and every event
// on the main queue, in the order the plugin sent them.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "desktop/core/RecordIo.h"

namespace nimbrel {

// The plugin's answer to one method call.
struct MethodResult {
    enum class Kind { Success, Error, NotImplemented };
    Kind kind = Kind::Success;
    Json value;                // the result, for Success
    std::string errorCode;     // for Error
    std::string errorMessage;  // for Error
    Json errorDetails;         // for Error

    static MethodResult success(Json value) {
        return {Kind::Success, std::move(value), {}, {}, {}};
    }
    static MethodResult error(std::string code, std::string message, Json details = {}) {
        return {Kind::Error, {}, std::move(code), std::move(message), std::move(details)};
    }
    static MethodResult notImplemented() { return {Kind::NotImplemented, {}, {}, {}, {}}; }
    // A text that says what went wrong, for Error and NotImplemented.
    std::string description() const;
};

using MethodReply = std::function<void(const MethodResult&)>;

// What a subscription to an event channel receives.
struct EventSink {
    std::function<void(const Json& event)> onEvent;
    std::function<void(const std::string& code, const std::string& message, const Json& details)>
        onError;
};

class ChannelMessenger {
  public:
    virtual ~ChannelMessenger() = default;
    // Sends one call; `reply` runs later on the main queue, exactly once.
    virtual void invokeMethod(const std::string& channel, const std::string& method,
                              const Json& arguments, MethodReply reply) = 0;
    // Subscribes to an event channel. A channel has at most one subscription: the newest
    // replaces any earlier one, which receives nothing more.
    virtual void listen(const std::string& channel, EventSink sink) = 0;
    virtual void cancel(const std::string& channel) = 0;

    // The messenger in use. Without one installed, every call is answered with an error.
    static ChannelMessenger& current();
    static void setCurrent(std::shared_ptr<ChannelMessenger> messenger);
};

class MethodChannel {
  public:
    explicit MethodChannel(std::string name) : name_(std::move(name)) {}
    void invokeMethod(const std::string& method, const Json& arguments, MethodReply reply) const;
    const std::string& name() const { return name_; }

  private:
    std::string name_;
};

class EventChannel {
  public:
    explicit EventChannel(std::string name) : name_(std::move(name)) {}
    void receiveBroadcastStream(EventSink sink) const;
    void cancel() const;
    const std::string& name() const { return name_; }

  private:
    std::string name_;
};

}  // namespace nimbrel
