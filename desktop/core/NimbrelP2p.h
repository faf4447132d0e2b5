// The client's whole binding to the native P2P plugin: one method channel, "nimbrel_p2p", for
// commands, and two event channels, "nimbrel_msg_callback" for device messages and
// "nimbrel_av_callback" for audio/video events. Every command is one channel call with an
// argument map; every event goes to the listeners registered in two process-wide lists.
// Everything runs on the main queue.
//
// Integer-result commands complete with the integer or an error (the plugin's error, or an
// answer that is not an integer). A command whose caller gives no completion reports its
// failure to the unhandled-error handler.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "desktop/core/Channels.h"

namespace nimbrel {

class NimbrelP2p {
  public:
    static constexpr const char* kMethodChannel = "nimbrel_p2p";
    static constexpr const char* kMsgChannel = "nimbrel_msg_callback";
    static constexpr const char* kAvChannel = "nimbrel_av_callback";

    // A listener is identified by its pointer: registering the same pointer twice keeps one.
    using MsgCallback = std::function<void(
        const std::optional<std::string>& pSN, std::optional<int64_t> nMsgType,
        const std::optional<std::string>& pMsg, const std::optional<std::string>& nConnMode)>;
    using AvCallback =
        std::function<void(const std::optional<std::string>& pSN, std::optional<int64_t> avType)>;
    using MsgListener = std::shared_ptr<const MsgCallback>;
    using AvListener = std::shared_ptr<const AvCallback>;

    // Completions: the integer answer or the failure's description.
    using IntDone =
        std::function<void(std::optional<int64_t> value, std::optional<std::string> error)>;
    // Completions of commands whose answer is ignored: nothing, or the failure's description.
    using Done = std::function<void(std::optional<std::string> error)>;

    static void p2pInit(IntDone done = {});
    static void p2pUnInit(Done done = {});
    static void p2pConnect(const std::string& deviceId, const std::string& stunServers,
                           const std::string& accessKey, IntDone done = {});
    static void p2pDisConnect(const std::string& deviceId, IntDone done = {});
    static void preparePlay(const std::string& deviceId, IntDone done = {});
    static void startVideo(const std::string& deviceId, int64_t quality, bool isMute,
                           Done done = {});
    // Without a device id: every device.
    static void stopVideo(const std::string& deviceId = "", IntDone done = {});
    // Without a device id: every player.
    static void destroyPlay(const std::string& deviceId = "", IntDone done = {});
    static void startAudio(const std::string& deviceId, IntDone done = {});
    static void stopAudio(const std::string& deviceId, IntDone done = {});
    static void startRecord(const std::string& deviceId, const std::string& path, Done done = {});
    static void stopRecord(const std::string& deviceId, Done done = {});
    static void snapshot(const std::string& deviceId, const std::string& path, Done done = {});
    static void changeQuality(const std::string& deviceId, int64_t quality, IntDone done = {});
    // cmd: 0 stop, 1 up, 2 down, 3 left, 4 right.
    static void ptzControl(const std::string& deviceId, int64_t cmd, IntDone done = {});
    static void getFocus(const std::string& deviceId, IntDone done = {});
    // focus: 1 the second lens, 0 the first.
    static void changeFocus(const std::string& deviceId, int64_t focus, IntDone done = {});
    static void sendEmptyCommand(const std::string& deviceId, IntDone done = {});
    static void ts2Mp4(const std::string& inFile, const std::string& outFile, IntDone done = {});
    // Writes a line to the plugin's native log.
    static void nimbrelLog(const std::string& msg);

    // The device connection manager as the binding reaches it, without knowing it: the
    // message listener that unRegisterMsgCallback removes, and what empties its records of
    // connection states and modes when a plugin run starts or ends. The program's entry point
    // installs it (`device_utils::install`); until then there is no listener to remove and no
    // record to empty.
    struct ConnectionManagerLink {
        MsgListener msgCallback;
        std::function<void()> clearConnectionRecords;
    };
    static void setConnectionManager(ConnectionManagerLink link);

    static void registerMsgCallback(MsgListener listener);
    static void registerAvCallback(AvListener listener);
    static void unRegisterAvCallback(const AvListener& listener);
    // Removes the connection manager's message listener; other message listeners stay.
    static void unRegisterMsgCallback();

    static const std::vector<MsgListener>& msgCallbacks();
    static const std::vector<AvListener>& avCallbacks();
};

}  // namespace nimbrel
