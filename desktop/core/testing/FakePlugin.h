// A scriptable stand-in for the native P2P plugin, for tests: it records every method call,
// answers from a script (by default the integer 0), can hold calls to answer them later, and
// emits message and audio/video events to the current subscription of each event channel.
// Replies and events arrive on the main queue, as the real messenger delivers them.
//
//   auto plugin = nimbrel::testing::FakePlugin::install();
//   plugin->answer("preparePlay", 7);
//   plugin->emitMessage("CAM-A", 153, "10", "1");
//   platform::dispatch::runUntil(...);
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "desktop/core/Channels.h"
#include "desktop/core/Textures.h"

namespace nimbrel::testing {

class FakePlugin : public ChannelMessenger {
  public:
    struct Call {
        std::string channel;
        std::string method;
        Json arguments;
    };

    // Makes a plugin and installs it as the current messenger.
    static std::shared_ptr<FakePlugin> install();
    // Puts the absent messenger back.
    static void uninstall();

    // Every later call of `method` is answered with `value` / with an error / not at once.
    void answer(const std::string& method, Json value);
    void fail(const std::string& method, std::string code, std::string message);
    void hold(const std::string& method);
    // Answers the oldest held call of `method`; false when none is held.
    bool release(const std::string& method, Json value);
    size_t heldCount(const std::string& method) const;

    // Events to the channel's current subscription (nothing when none).
    void emit(const std::string& channel, Json event);
    void emitMessage(const std::string& pSN, int64_t nMsgType, const std::string& pMsg,
                     const std::string& nConnMode = "0");
    void emitAv(const std::string& pSN, int64_t avType);
    void emitError(const std::string& channel, std::string code, std::string message);
    // A decoded picture into texture `textureId`, as the plugin's renderer hands it over.
    void emitFrame(int64_t textureId, TextureFrame frame);
    // Colour bars: `width` / 8 wide each, left to right white, yellow, cyan, green, magenta,
    // red, blue, black.
    static TextureFrame colourBars(int width, int height);
    static const uint32_t kBarColours[8];

    const std::vector<Call>& calls() const { return calls_; }
    std::vector<Call> callsOf(const std::string& method) const;
    // The method names of the calls, in order (the "nimbrelLog" lines left out).
    std::vector<std::string> methods() const;
    void clearCalls() { calls_.clear(); }
    // How many subscriptions each channel has had, and whether one is live.
    int subscriptions(const std::string& channel) const;
    bool subscribed(const std::string& channel) const;

    // ChannelMessenger
    void invokeMethod(const std::string& channel, const std::string& method, const Json& arguments,
                      MethodReply reply) override;
    void listen(const std::string& channel, EventSink sink) override;
    void cancel(const std::string& channel) override;

  private:
    struct Script {
        enum class Kind { Value, Error, Hold } kind = Kind::Value;
        Json value;
        std::string code, message;
    };

    std::vector<Call> calls_;
    std::map<std::string, Script> scripts_;
    std::map<std::string, std::deque<MethodReply>> held_;
    // The live subscription of each channel; a new one replaces the old.
    std::map<std::string, std::shared_ptr<EventSink>> sinks_;
    std::map<std::string, int> subscriptionCounts_;
};

}  // namespace nimbrel::testing
