/*
 * Each method call is recorded first and then matched by method name against the scripts, which
 * decide whether a reply is queued on the main queue or parked until `release`. Events go the
 * other way: the emit methods look up the channel's sink and queue a delivery to it. Nothing is
 * delivered inside the call that caused it, so a test has to run the main queue before it can see
 * a reply or an event. `install` has to come before the code under test talks to the messenger,
 * and scripts have to be set before the calls they are meant for.
 */
#include "desktop/core/testing/FakePlugin.h"

#include <algorithm>

#include "platform/dispatch/Dispatch.h"

namespace nimbrel::testing {

std::shared_ptr<FakePlugin> FakePlugin::install() {
    auto plugin = std::make_shared<FakePlugin>();
    ChannelMessenger::setCurrent(plugin);
    return plugin;
}

void FakePlugin::uninstall() {
    ChannelMessenger::setCurrent(nullptr);
}

// The script is replaced as a whole and stays in force until `answer`, `fail` or `hold` names the
// method again. Calls that are already held are not answered by it; they still need `release`.
void FakePlugin::answer(const std::string& method, Json value) {
    scripts_[method] = Script{Script::Kind::Value, std::move(value), {}, {}};
}

void FakePlugin::fail(const std::string& method, std::string code, std::string message) {
    scripts_[method] = Script{Script::Kind::Error, {}, std::move(code), std::move(message)};
}

void FakePlugin::hold(const std::string& method) {
    scripts_[method] = Script{Script::Kind::Hold, {}, {}, {}};
}

bool FakePlugin::release(const std::string& method, Json value) {
    auto it = held_.find(method);
    if (it == held_.end() || it->second.empty()) {
        return false;
    }
    // The reply leaves the queue before it runs, so a reply that makes the same call again lands
    // at the back instead of being released twice.
    MethodReply reply = std::move(it->second.front());
    it->second.pop_front();
    platform::dispatch::mainQueue().async([reply, value] { reply(MethodResult::success(value)); });
    return true;
}

size_t FakePlugin::heldCount(const std::string& method) const {
    auto it = held_.find(method);
    return it == held_.end() ? 0 : it->second.size();
}

void FakePlugin::emit(const std::string& channel, Json event) {
    auto it = sinks_.find(channel);
    if (it == sinks_.end()) {
        return;
    }
    // `sinks_` keeps the sink alive and a queued event does not, so `cancel` or a new `listen`
    // before delivery silently drops the event.
    std::weak_ptr<EventSink> sink = it->second;
    platform::dispatch::mainQueue().async([sink, event] {
        // A subscription replaced in the meantime receives nothing.
        if (auto live = sink.lock(); live && live->onEvent) {
            live->onEvent(event);
        }
    });
}

void FakePlugin::emitMessage(const std::string& pSN, int64_t nMsgType, const std::string& pMsg,
                             const std::string& nConnMode) {
    emit("nimbrel_msg_callback",
         Json{{"pSN", pSN}, {"nMsgType", nMsgType}, {"pMsg", pMsg}, {"nConnMode", nConnMode}});
}

void FakePlugin::emitAv(const std::string& pSN, int64_t avType) {
    emit("nimbrel_av_callback", Json{{"pSN", pSN}, {"avType", avType}});
}

const uint32_t FakePlugin::kBarColours[8] = {0xFFFFFF, 0xFFFF00, 0x00FFFF, 0x00FF00,
                                             0xFF00FF, 0xFF0000, 0x0000FF, 0x000000};

void FakePlugin::emitFrame(int64_t textureId, TextureFrame frame) {
    // The frame is moved into shared storage, so copying the queued closure does not copy the
    // pixels.
    auto shared = std::make_shared<const TextureFrame>(std::move(frame));
    platform::dispatch::mainQueue().async(
        [textureId, shared] { Textures::publish(textureId, shared); });
}

TextureFrame FakePlugin::colourBars(int width, int height) {
    TextureFrame frame;
    frame.width = width;
    frame.height = height;
    frame.rgba.resize(static_cast<size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Integer division picks the bar: at width 16, x = 5 gives 40 / 16 = 2, the cyan one.
            // Widths that are not a multiple of 8 get bars of uneven width.
            const uint32_t rgb = kBarColours[std::min(7, x * 8 / width)];
            uint8_t* px = &frame.rgba[(static_cast<size_t>(y) * width + x) * 4];
            // The bytes are stored in the order red, green, blue, alpha, so yellow 0xFFFF00
            // becomes FF FF 00 FF.
            px[0] = (rgb >> 16) & 0xFF;
            px[1] = (rgb >> 8) & 0xFF;
            px[2] = rgb & 0xFF;
            px[3] = 0xFF;
        }
    }
    return frame;
}

void FakePlugin::emitError(const std::string& channel, std::string code, std::string message) {
    auto it = sinks_.find(channel);
    if (it == sinks_.end()) {
        return;
    }
    std::weak_ptr<EventSink> sink = it->second;
    platform::dispatch::mainQueue().async([sink, code, message] {
        if (auto live = sink.lock(); live && live->onError) {
            live->onError(code, message, Json());
        }
    });
}

std::vector<FakePlugin::Call> FakePlugin::callsOf(const std::string& method) const {
    std::vector<Call> out;
    for (const Call& call : calls_) {
        if (call.method == method) {
            out.push_back(call);
        }
    }
    return out;
}

std::vector<std::string> FakePlugin::methods() const {
    std::vector<std::string> out;
    for (const Call& call : calls_) {
        if (call.method != "nimbrelLog") {
            out.push_back(call.method);
        }
    }
    return out;
}

int FakePlugin::subscriptions(const std::string& channel) const {
    auto it = subscriptionCounts_.find(channel);
    return it == subscriptionCounts_.end() ? 0 : it->second;
}

bool FakePlugin::subscribed(const std::string& channel) const {
    return sinks_.count(channel) != 0;
}

void FakePlugin::invokeMethod(const std::string& channel, const std::string& method,
                              const Json& arguments, MethodReply reply) {
    // Recording comes before the script is looked at, so held and failing calls are counted too.
    calls_.push_back({channel, method, arguments});
    Script script;
    if (auto it = scripts_.find(method); it != scripts_.end()) {
        // The script is copied, so changing it later does not alter a reply that is already
        // queued.
        script = it->second;
    } else {
        script.value = 0;
    }
    if (script.kind == Script::Kind::Hold) {
        held_[method].push_back(std::move(reply));
        return;
    }
    platform::dispatch::mainQueue().async([reply, script] {
        if (!reply) {
            return;
        }
        if (script.kind == Script::Kind::Error) {
            reply(MethodResult::error(script.code, script.message));
        } else {
            reply(MethodResult::success(script.value));
        }
    });
}

void FakePlugin::listen(const std::string& channel, EventSink sink) {
    // Overwriting the entry releases the previous sink, and events still queued for it expire. The
    // count below is not lowered by `cancel`, so it shows repeated subscriptions.
    sinks_[channel] = std::make_shared<EventSink>(std::move(sink));
    ++subscriptionCounts_[channel];
}

void FakePlugin::cancel(const std::string& channel) {
    sinks_.erase(channel);
}

}  // namespace nimbrel::testing
