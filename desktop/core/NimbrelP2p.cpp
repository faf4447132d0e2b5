/*
 * Sends commands to the plugin as method calls with a JSON map and turns the answers into
 * completions, through invokeInt where the answer must be an integer and invokeIgnored where
 * success is enough. Events come the other way: once APP_init has succeeded, p2pInit subscribes to
 * both event channels, and sinkFor ties each stream to deliverMessage or deliverAv, which check
 * the map and call the registered listeners. The listener lists and the connection manager's link
 * are process-wide and have no lock; they rely on everything running on one queue.
 */
#include "desktop/core/NimbrelP2p.h"

#include <algorithm>
#include <stdexcept>

#include "desktop/core/Log.h"

namespace nimbrel {

namespace {

const MethodChannel& channel() {
    static const MethodChannel methodChannel(NimbrelP2p::kMethodChannel);
    return methodChannel;
}

// Listeners are called in the order they were registered. The two lists have separate versions, so
// a change to the audio/video list does not disturb a message delivery under way.
struct Listeners {
    std::vector<NimbrelP2p::MsgListener> msg;
    std::vector<NimbrelP2p::AvListener> av;
    // Bumped on every change, so a delivery notices a list changed under it.
    uint64_t msgVersion = 0;
    uint64_t avVersion = 0;
};

Listeners& listeners() {
    static Listeners lists;
    return lists;
}

// Starts as an empty link, so callers test its members before using them.
NimbrelP2p::ConnectionManagerLink& connectionManager() {
    static NimbrelP2p::ConnectionManagerLink link;
    return link;
}

void clearConnectionRecords() {
    if (connectionManager().clearConnectionRecords) {
        connectionManager().clearConnectionRecords();
    }
}

// The completion gets exactly one of value and error. The lambda copies `method` because the
// string built from the caller's literal does not outlive the call, while the name is still needed
// for error texts.
void invokeInt(const std::string& method, Json arguments, NimbrelP2p::IntDone done) {
    channel().invokeMethod(method, arguments, [method, done](const MethodResult& result) {
        std::optional<std::string> error;
        std::optional<int64_t> value;
        if (result.kind != MethodResult::Kind::Success) {
            // A success without an integer, such as a null answer, becomes an error here. The text
            // names the type of the answer, not its content.
            error = result.description();
        } else if (!result.value.is_number_integer()) {
            error = "type error: \"" + method + "\" answered " + jsonTypeName(result.value) +
                    ", not an integer";
        } else {
            value = result.value.get<int64_t>();
        }
        if (done) {
            done(value, error);
        } else if (error) {
            reportUnhandledError(method + ": " + *error);
        }
    });
}

// Unlike invokeInt, this accepts a successful answer of any type and drops its value, so a command
// whose integer matters must not go through here.
void invokeIgnored(const std::string& method, Json arguments, NimbrelP2p::Done done) {
    channel().invokeMethod(method, arguments, [method, done](const MethodResult& result) {
        std::optional<std::string> error;
        if (result.kind != MethodResult::Kind::Success) {
            error = result.description();
        }
        if (done) {
            done(error);
        } else if (error) {
            reportUnhandledError(method + ": " + *error);
        }
    });
}

// Builds a map with one member: "cam1" gives {"deviceId": "cam1"}. An empty id is still sent as an
// empty string, not left out; stopVideo and destroyPlay use that form for "all".
Json deviceArgs(const std::string& deviceId) {
    return Json{{"deviceId", deviceId}};
}

// Reads an optional member of an event map; present with another type is an error.
std::optional<std::string> eventText(const Json& event, const char* key) {
    // A missing member and a null one both read as no value. The callers check first that the
    // event is a map, since `find` on another JSON type would just make the members look absent.
    auto it = event.find(key);
    if (it == event.end() || it->is_null()) {
        return std::nullopt;
    }
    if (!it->is_string()) {
        throw std::runtime_error(std::string("type '") + jsonTypeName(*it) + "' of \"" + key +
                                 "\" is not a subtype of type 'String?'");
    }
    return it->get<std::string>();
}

std::optional<int64_t> eventInt(const Json& event, const char* key) {
    auto it = event.find(key);
    if (it == event.end() || it->is_null()) {
        return std::nullopt;
    }
    // A number with a fraction part is stored as a float, so 2.0 is refused as well, not rounded.
    if (!it->is_number_integer()) {
        throw std::runtime_error(std::string("type '") + jsonTypeName(*it) + "' of \"" + key +
                                 "\" is not a subtype of type 'int?'");
    }
    return it->get<int64_t>();
}

// Writes the line to the debug log and to the plugin's native log. nimbrelLog ignores the answer
// to its call, so a failure there cannot lead back here and loop.
void logEventError(const std::string& prefix, const std::string& description) {
    const std::string line = prefix + description;
    debugLog(line);
    NimbrelP2p::nimbrelLog(line);
}

// Failures, including a standard exception thrown by a listener, end in the log and do not reach
// the channel. The listeners after the one that threw miss this event.
void deliverMessage(const Json& event) {
    const std::string prefix = "msgEventChannel: ";
    try {
        // Logged before the type check, so a malformed event can still be seen in the log.
        debugLog(jsonTextForm(event));
        if (!event.is_object()) {
            throw std::runtime_error("event is " + jsonTypeName(event) + ", not a map");
        }
        // The four members are read before the first listener runs: a wrong type in the last one,
        // nConnMode, means that no listener gets the event, not that some do.
        const auto pSN = eventText(event, "pSN");
        const auto nMsgType = eventInt(event, "nMsgType");
        const auto pMsg = eventText(event, "pMsg");
        const auto nConnMode = eventText(event, "nConnMode");
        // With pSN "A1", nMsgType 2 and the other two absent, the line reads "A1  2  null null".
        debugLog(pSN.value_or("null") + "  " +
                 (nMsgType ? std::to_string(*nMsgType) : std::string("null")) + "  " +
                 pMsg.value_or("null") + " " + nConnMode.value_or("null"));
        Listeners& lists = listeners();
        const uint64_t version = lists.msgVersion;
        // The copy keeps the loop valid when a listener changes the list, and its shared pointers
        // keep a listener alive that unregisters itself while it runs.
        const auto snapshot = lists.msg;
        for (const auto& listener : snapshot) {
            (*listener)(pSN, nMsgType, pMsg, nConnMode);
            // A changed list ends this delivery. With three listeners, if the second registers a
            // fourth, the version differs after its call, so the third and fourth miss this event;
            // the next one reaches all four. A change made by the last listener skips nobody but
            // is still logged as an error.
            if (lists.msgVersion != version) {
                throw std::runtime_error("Concurrent modification during iteration");
            }
        }
    } catch (const std::exception& e) {
        logEventError(prefix, e.what());
    }
}

// Follows the same rules as deliverMessage, with its own list and version, but does not log the
// events themselves.
void deliverAv(const Json& event) {
    const std::string prefix = "avEventChannel: ";
    try {
        if (!event.is_object()) {
            throw std::runtime_error("event is " + jsonTypeName(event) + ", not a map");
        }
        const auto pSN = eventText(event, "pSN");
        const auto avType = eventInt(event, "avType");
        Listeners& lists = listeners();
        const uint64_t version = lists.avVersion;
        const auto snapshot = lists.av;
        for (const auto& listener : snapshot) {
            (*listener)(pSN, avType);
            if (lists.avVersion != version) {
                throw std::runtime_error("Concurrent modification during iteration");
            }
        }
    } catch (const std::exception& e) {
        logEventError(prefix, e.what());
    }
}

// `deliver` gets the events and `prefix` marks the channel's own errors, so the log shows which of
// the two streams failed.
EventSink sinkFor(const std::string& prefix, std::function<void(const Json&)> deliver) {
    EventSink sink;
    sink.onEvent = std::move(deliver);
    sink.onError = [prefix](const std::string& code, const std::string& message,
                            const Json& details) {
        // The channel's own failure; the subscription stays.
        std::string error = "PlatformException(" + code + ", " + message + ")";
        // With code "E1", message "lost" and null details, the text after the prefix is
        // "PlatformException(E1, lost), ", with the details left empty.
        logEventError(prefix, error + ", " + (details.is_null() ? "" : jsonTextForm(details)));
    };
    return sink;
}

}  // namespace

void NimbrelP2p::p2pInit(IntDone done) {
    // A new plugin run knows nothing of earlier connections.
    clearConnectionRecords();
    const Json args = {
        {"bAutoReconnect", true}, {"nEncryMethodOfMsg", true}, {"nEncryMethodOfAV", true}};
    // This wrapper is never empty, so invokeInt hands it every failure and does not report one
    // itself; the wrapper must do so when the caller gave no `done`.
    invokeInt("APP_init", args,
              [done](std::optional<int64_t> value, std::optional<std::string> error) {
                  // Any integer answer counts as success here, whatever its value. Both streams
                  // are subscribed before `done` runs, so the caller's next steps can already
                  // count on events being listened for.
                  if (!error) {
                      EventChannel(kMsgChannel)
                          .receiveBroadcastStream(sinkFor("msgEventChannel: ", deliverMessage));
                      EventChannel(kAvChannel)
                          .receiveBroadcastStream(sinkFor("avEventChannel: ", deliverAv));
                  }
                  if (done) {
                      done(value, error);
                  } else if (error) {
                      reportUnhandledError("APP_init: " + *error);
                  }
              });
}

// Listeners stay registered across this call; whoever added them has to remove them.
void NimbrelP2p::p2pUnInit(Done done) {
    // Sign-out: the states and modes of this account's cameras are no longer anyone's.
    clearConnectionRecords();
    invokeIgnored("APP_uninit", Json::object(), std::move(done));
}

void NimbrelP2p::p2pConnect(const std::string& deviceId, const std::string& stunServers,
                            const std::string& accessKey, IntDone done) {
    const Json args = {{"deviceId", deviceId},
                       {"stunServers", stunServers},
                       {"accessKey", accessKey},
                       {"localIp", ""}};
    invokeInt("APP_connect", args, std::move(done));
}

void NimbrelP2p::p2pDisConnect(const std::string& deviceId, IntDone done) {
    invokeInt("APP_disconnect", deviceArgs(deviceId), std::move(done));
}

void NimbrelP2p::preparePlay(const std::string& deviceId, IntDone done) {
    invokeInt("preparePlay", deviceArgs(deviceId), std::move(done));
}

void NimbrelP2p::startVideo(const std::string& deviceId, int64_t quality, bool isMute, Done done) {
    // isMute travels as the integer 1 or 0, unlike the flags of APP_init and ptzControl, which are
    // JSON booleans.
    const Json args = {{"deviceId", deviceId}, {"quality", quality}, {"isMute", isMute ? 1 : 0}};
    invokeIgnored("startVideo", args, std::move(done));
}

void NimbrelP2p::stopVideo(const std::string& deviceId, IntDone done) {
    invokeInt("stopVideo", deviceArgs(deviceId), std::move(done));
}

void NimbrelP2p::destroyPlay(const std::string& deviceId, IntDone done) {
    invokeInt("destroyPlay", deviceArgs(deviceId), std::move(done));
}

void NimbrelP2p::startAudio(const std::string& deviceId, IntDone done) {
    invokeInt("startAudio", deviceArgs(deviceId), std::move(done));
}

void NimbrelP2p::stopAudio(const std::string& deviceId, IntDone done) {
    invokeInt("stopAudio", deviceArgs(deviceId), std::move(done));
}

void NimbrelP2p::startRecord(const std::string& deviceId, const std::string& path, Done done) {
    invokeIgnored("startRecord", Json{{"deviceId", deviceId}, {"path", path}}, std::move(done));
}

void NimbrelP2p::stopRecord(const std::string& deviceId, Done done) {
    invokeIgnored("stopRecord", deviceArgs(deviceId), std::move(done));
}

void NimbrelP2p::snapshot(const std::string& deviceId, const std::string& path, Done done) {
    invokeIgnored("snapshot", Json{{"deviceId", deviceId}, {"path", path}}, std::move(done));
}

void NimbrelP2p::changeQuality(const std::string& deviceId, int64_t quality, IntDone done) {
    invokeInt("changeQuality", Json{{"deviceId", deviceId}, {"quality", quality}}, std::move(done));
}

void NimbrelP2p::ptzControl(const std::string& deviceId, int64_t cmd, IntDone done) {
    invokeInt("ptzControl", Json{{"deviceId", deviceId}, {"cmd", cmd}, {"bOneStep", false}},
              std::move(done));
}

void NimbrelP2p::getFocus(const std::string& deviceId, IntDone done) {
    invokeInt("getFocus", deviceArgs(deviceId), std::move(done));
}

void NimbrelP2p::changeFocus(const std::string& deviceId, int64_t focus, IntDone done) {
    invokeInt("changeFocus", Json{{"deviceId", deviceId}, {"focus", focus}}, std::move(done));
}

void NimbrelP2p::sendEmptyCommand(const std::string& deviceId, IntDone done) {
    invokeInt("sendEmptyCommand", Json{{"deviceId", deviceId}, {"msgType", 518}}, std::move(done));
}

void NimbrelP2p::ts2Mp4(const std::string& inFile, const std::string& outFile, IntDone done) {
    invokeInt("ts2Mp4", Json{{"inFile", inFile}, {"outFile", outFile}}, std::move(done));
}

void NimbrelP2p::nimbrelLog(const std::string& msg) {
    // Its own failure has nowhere better to go than the debug log.
    channel().invokeMethod("nimbrelLog",
                           Json{{"level", 3}, {"tag", "NIMBREL_LOG_TAG"}, {"msg", msg}},
                           [](const MethodResult&) {});
}

// A null or already registered listener leaves the version alone, so registering again from inside
// a delivery does not cut it short. Pointers are compared, not functions: two pointers to equal
// callbacks are both kept and both called.
void NimbrelP2p::registerMsgCallback(MsgListener listener) {
    auto& list = listeners().msg;
    if (!listener || std::find(list.begin(), list.end(), listener) != list.end()) {
        return;
    }
    list.push_back(std::move(listener));
    ++listeners().msgVersion;
}

void NimbrelP2p::registerAvCallback(AvListener listener) {
    auto& list = listeners().av;
    if (!listener || std::find(list.begin(), list.end(), listener) != list.end()) {
        return;
    }
    list.push_back(std::move(listener));
    ++listeners().avVersion;
}

// Needs the same pointer that was registered. An unknown one changes nothing, so removing twice is
// harmless.
void NimbrelP2p::unRegisterAvCallback(const AvListener& listener) {
    auto& list = listeners().av;
    auto it = std::find(list.begin(), list.end(), listener);
    if (it != list.end()) {
        list.erase(it);
        ++listeners().avVersion;
    }
}

// Replaces the link but leaves the listener list as it is. Call unRegisterMsgCallback before
// installing another link, because afterwards the old listener can no longer be found through it
// and keeps getting messages.
void NimbrelP2p::setConnectionManager(ConnectionManagerLink link) {
    connectionManager() = std::move(link);
}

void NimbrelP2p::unRegisterMsgCallback() {
    const MsgListener& managers = connectionManager().msgCallback;
    if (!managers) {
        return;
    }
    auto& list = listeners().msg;
    auto it = std::find(list.begin(), list.end(), managers);
    if (it != list.end()) {
        list.erase(it);
        ++listeners().msgVersion;
    }
}

// Refers to the live list, so a later registration or removal can invalidate iterators into it;
// copy it before running code that may change it.
const std::vector<NimbrelP2p::MsgListener>& NimbrelP2p::msgCallbacks() {
    return listeners().msg;
}

const std::vector<NimbrelP2p::AvListener>& NimbrelP2p::avCallbacks() {
    return listeners().av;
}

}  // namespace nimbrel
