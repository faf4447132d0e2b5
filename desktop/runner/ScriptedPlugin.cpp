/*
 * Answers the library's calls from a JSON script. The table's functions run on the caller's
 * thread, where they write the call log and, for a call, work out the answer; the delivery is
 * posted to the worker. There the reply goes out first, then the scripted events, then the colour
 * bars, all under the lock that attaching and detaching take to change the host pointer. The log
 * has a separate lock, so logging does not wait for a delivery.
 */
#include "desktop/runner/ScriptedPlugin.h"

#include "JX_MP4.h"

namespace nimbrel::runner {

using nlohmann::json;

namespace {

// "ts2Mp4": the transport stream "inFile" into the MP4 "outFile"; the SDK's result (0 when
// written, negative on failure).
int convertClip(const json& args) {
    // The presence of a key is tested before it is read, because reading a missing key of a const
    // json is undefined. A malformed call gets -1, which the client sees as a failed conversion.
    if (!args.is_object() || !args.contains("inFile") || !args["inFile"].is_string() ||
        !args.contains("outFile") || !args["outFile"].is_string()) {
        return -1;
    }
    const std::string in = args["inFile"].get<std::string>();
    const std::string out = args["outFile"].get<std::string>();
    // The SDK takes a comma-separated list of inputs: one path with a comma is refused.
    if (in.find(',') != std::string::npos) {
        return -1;
    }
    return TS2MP4(in.c_str(), 0, 0, 8000, 1, out.c_str(), 0);
}

}  // namespace

// A script that is not an object becomes an empty one, since the lookups with defaults in invoke
// throw on other kinds of value. The constructing thread is remembered as the main thread that
// record compares with.
ScriptedPlugin::ScriptedPlugin(json script, std::string callLog)
    : script_(script.is_object() ? std::move(script) : json::object()),
      ownerThread_(std::this_thread::get_id()) {
    if (!callLog.empty()) {
        logFile_.open(callLog, std::ios::out | std::ios::trunc);
    }
    table_.self = this;
    table_.attach = &ScriptedPlugin::attach;
    table_.detach = &ScriptedPlugin::detach;
    table_.invoke = &ScriptedPlugin::invoke;
    table_.listen = &ScriptedPlugin::listen;
    table_.cancel = &ScriptedPlugin::cancel;
}

ScriptedPlugin::~ScriptedPlugin() = default;

std::vector<json> ScriptedPlugin::log() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return log_;
}

// One lock covers the file and the vector, so both hold the entries in the same order.
void ScriptedPlugin::record(json entry) {
    entry["mainThread"] = std::this_thread::get_id() == ownerThread_;
    std::lock_guard<std::mutex> lock(mutex_);
    if (logFile_.is_open()) {
        logFile_ << entry.dump() << '\n';
        logFile_.flush();  // a test reads it while the program runs
    }
    log_.push_back(std::move(entry));
}

void ScriptedPlugin::attach(void* self, const NimbrelDeskChannelHost* host) {
    auto* plugin = static_cast<ScriptedPlugin*>(self);
    {
        std::lock_guard<std::mutex> lock(plugin->hostMutex_);
        plugin->host_ = host;
    }
    plugin->record({{"kind", "attach"}});
}

// Once this returns, no queued delivery reaches the old host: each one looks at the pointer under
// the same lock and gives up on null.
void ScriptedPlugin::detach(void* self) {
    auto* plugin = static_cast<ScriptedPlugin*>(self);
    {
        std::lock_guard<std::mutex> lock(plugin->hostMutex_);
        plugin->host_ = nullptr;
    }
    plugin->record({{"kind", "detach"}});
}

void ScriptedPlugin::invoke(void* self, const char* channel, const char* method,
                            const char* arguments, uint64_t token) {
    auto* plugin = static_cast<ScriptedPlugin*>(self);
    const std::string name = method ? method : "";
    // Parsing runs with exceptions off: arguments that are not JSON are logged as a discarded
    // value instead of throwing into the caller.
    plugin->record({{"kind", "call"},
                    {"channel", channel ? channel : ""},
                    {"method", name},
                    {"arguments", json::parse(arguments ? arguments : "null", nullptr, false)}});
    json reply = {{"success", 0}};
    const json& answers = plugin->script_.value("answers", json::object());
    if (answers.is_object() && answers.contains(name)) {
        reply = answers[name];
    }
    // A held call leaves its token unanswered, and its scripted events and picture are skipped
    // too.
    if (reply == "hold") {
        return;
    }
    json events = json::array();
    const json& after = plugin->script_.value("emitAfter", json::object());
    if (after.is_object() && after.contains(name) && after[name].is_array()) {
        events = after[name];
    }
    // An unscripted clip conversion is done for real, by the device SDK.
    const bool convert = name == "ts2Mp4" && !answers.contains(name);
    const json args = json::parse(arguments ? arguments : "null", nullptr, false);
    json texture = nullptr;
    const json& textures = plugin->script_.value("texturesAfter", json::object());
    // The integer answered is the texture's id: an answer of 7 sends the bars to texture 7.
    if (textures.is_object() && textures.contains(name) && reply.contains("success") &&
        reply["success"].is_number_integer()) {
        texture = textures[name];
        texture["id"] = reply["success"];
    }
    // Everything is captured by copy, as the caller's strings need not outlive this call.
    plugin->worker_.post([plugin, token, reply, events, convert, args, texture]() mutable {
        // The conversion runs before the lock is taken, so a long one does not hold up detaching.
        if (convert) {
            reply = {{"success", convertClip(args)}};
        }
        // Held while the host is used: detaching waits for a reply under way.
        std::lock_guard<std::mutex> lock(plugin->hostMutex_);
        const NimbrelDeskChannelHost* host = plugin->host_;
        if (host == nullptr) {
            return;
        }
        host->reply(host->context, token, reply.dump().c_str());
        for (const json& event : events) {
            host->emit_event(host->context, event.value("channel", "").c_str(),
                             event.value("event", json()).dump().c_str());
        }
        if (texture.is_object() && host->push_texture != nullptr) {
            static const uint32_t bars[8] = {0xFFFFFF, 0xFFFF00, 0x00FFFF, 0x00FF00,
                                             0xFF00FF, 0xFF0000, 0x0000FF, 0x000000};
            const int width = texture.value("width", 320), height = texture.value("height", 180);
            std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4);
            for (int y = 0; y < height; ++y) {
                for (int x = 0; x < width; ++x) {
                    // Integer division picks the bar: at width 320, x 0 to 39 gives bar 0, 40
                    // gives bar 1 and 319 gives bar 7.
                    const uint32_t rgb = bars[x * 8 / width];
                    uint8_t* px = &rgba[(static_cast<size_t>(y) * width + x) * 4];
                    px[0] = rgb >> 16 & 0xFF;
                    px[1] = rgb >> 8 & 0xFF;
                    px[2] = rgb & 0xFF;
                    px[3] = 0xFF;
                }
            }
            host->push_texture(host->context, texture["id"].get<int64_t>(), width, height,
                               width * 4, rgba.data());
        }
    });
}

void ScriptedPlugin::listen(void* self, const char* channel) {
    static_cast<ScriptedPlugin*>(self)->record(
        {{"kind", "listen"}, {"channel", channel ? channel : ""}});
}

void ScriptedPlugin::cancel(void* self, const char* channel) {
    static_cast<ScriptedPlugin*>(self)->record(
        {{"kind", "cancel"}, {"channel", channel ? channel : ""}});
}

}  // namespace nimbrel::runner
