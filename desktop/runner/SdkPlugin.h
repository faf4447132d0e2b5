// The runner's native P2P plugin, built on the device SDK: it speaks the channel contract of
// desktop/core/NimbrelP2p.h through the plain-C plugin table of nimbrel_desk.h.
//
// Connections live on the SDK's APP_ layer; play, audio, quality, pan-tilt, lens and wake
// commands go to the camera as device messages; pictures are decoded by sdk/media into one
// texture per player ("preparePlay" answers its id, `copy_texture` hands out RGBA rows), and
// sound, while it is on, is decoded and played on the default audio device (SoundOut.h);
// recordings, snapshots and TS-to-MP4 conversion are written by sdk/media.
//
// Calls arrive on the client's main thread and are carried out, in order, on the plugin's
// worker thread, which answers through the host. Device messages and audio/video frames arrive
// on the SDK's receive threads (one for every connection) and become events of
// "nimbrel_msg_callback" and "nimbrel_av_callback"; a video frame is only queued there, and
// decoded and converted, at the size its views show (`show_texture_size`), on a worker of its
// player's own (PictureWorker.h). Each device has a lock of its own: no camera's frames wait
// for another's. The SDK's state is process-wide: one plugin at a time.
//
// Events beyond the client's contract: "nimbrel_av_callback" with "avType" 2 when a player that
// showed pictures has shown none for `kNoPictureBound` (video stopped or cannot be decoded while
// the session goes on); the next picture sends type 1 again.
//
// Methods beyond the client's contract: "wakeUp" ("deviceId", optional "gatewayId" and
// "accessKey"): the wake record (message 144), through the gateway when one is named.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

#include "desktop/runner/SerialWorker.h"
#include "desktop/ui/nimbrel_desk.h"

namespace nimbrel::runner {

class PictureWorker;

class SdkPlugin {
  public:
    // What a player has seen since its video started (for tests and the log).
    struct PlayerStats {
        int64_t videoFrames = 0;       // frames of H.264/H.265 that arrived
        int64_t pictures = 0;          // pictures decoded from them
        int64_t droppedFrames = 0;     // frames the decoding dropped, having fallen behind
        int64_t audioFrames = 0;       // audio frames that arrived
        int64_t pcmBytes = 0;          // 16-bit PCM decoded from them while sound is on
        int64_t noPictureReports = 0;  // av events 2 sent
        int width = 0, height = 0;
        // When the first video frame arrived and when its first picture was handed to the host
        // (the clock's zero: not yet).
        std::chrono::steady_clock::time_point firstFrame{}, firstPicture{};
    };

    // Once a player has shown a picture, this long without another makes the plugin send av
    // event 2 ("no picture") for its device; the next picture sends event 1 again.
    static constexpr std::chrono::milliseconds kNoPictureBound{5000};
    static constexpr std::chrono::milliseconds kNoPictureTick{250};

    SdkPlugin();
    ~SdkPlugin();
    SdkPlugin(const SdkPlugin&) = delete;
    SdkPlugin& operator=(const SdkPlugin&) = delete;

    // The table to hand to the library.
    const NimbrelDeskPlugin* table() const { return &table_; }
    PlayerStats stats(const std::string& deviceId) const;

    struct Device;

  private:
    // A device held still: its own lock is held (the map's only for the lookup).
    struct Held {
        std::shared_ptr<Device> device;
        std::unique_lock<std::mutex> lock;
        explicit operator bool() const { return device != nullptr; }
        Device* operator->() const { return device.get(); }
        Device& operator*() const { return *device; }
    };
    Held hold(const std::string& did) const;
    // The devices as they are now (their locks not held).
    std::vector<std::pair<std::string, std::shared_ptr<Device>>> all() const;
    // The device, or none, without taking its own lock.
    std::shared_ptr<Device> find(const std::string& did) const;
    // The device of `did`, made when there is none.
    std::shared_ptr<Device> deviceOf(const std::string& did);
    // The pictures of the player whose texture is `textureId`, or none.
    std::shared_ptr<PictureWorker> picturesOf(int64_t textureId) const;

    static void attach(void* self, const NimbrelDeskChannelHost* host);
    static void detach(void* self);
    static void invoke(void* self, const char* channel, const char* method, const char* arguments,
                       uint64_t token);
    static void listen(void* self, const char* channel);
    static void cancel(void* self, const char* channel);
    static int copyTexture(void* self, int64_t textureId, uint8_t* rgba, int64_t capacity,
                           int32_t* width, int32_t* height);
    static void showTextureSize(void* self, int64_t textureId, int32_t width, int32_t height);
    void applyShownSize(int64_t textureId, int32_t width, int32_t height);
    static int onMessage(const char* did, uint32_t type, const char* payload, uint32_t size,
                         const char* subDid, uint8_t channel, void* user);
    static int onFrame(const char* did, const char* frame, uint32_t size, void* user,
                       uint8_t channel);

    nlohmann::json handle(const std::string& method, const nlohmann::json& args);
    nlohmann::json init(const nlohmann::json& args);
    nlohmann::json connect(const nlohmann::json& args);
    nlohmann::json startVideo(const std::string& did, const nlohmann::json& args);
    nlohmann::json stopVideo(const std::string& did);
    nlohmann::json destroyPlay(const std::string& did);
    nlohmann::json startRecord(const std::string& did, const std::string& folder);
    nlohmann::json stopRecord(const std::string& did);
    nlohmann::json snapshot(const std::string& did, const std::string& folder);
    nlohmann::json wakeUp(const std::string& did, const nlohmann::json& args);
    nlohmann::json send(const std::string& did, int type, const uint8_t* data, int length,
                        const std::string& what, const char* subDid = nullptr);
    void uninit();
    // Ends a recording that cannot get its first picture (see the .cpp).
    static void giveUpUnlessRecording(Device& d, bool key, int64_t at);
    void video(Device& d, const std::string& did, int codec, const uint8_t* data, int length,
               uint32_t timestamp, bool key);
    void audio(Device& d, int codec, int rate, int channels, const uint8_t* data, int length,
               uint32_t timestamp);

    void emitEvent(const char* channel, const nlohmann::json& event);
    // Hands a player's newest picture to the host (on the player's worker).
    void showPicture(PictureWorker& worker, const std::string& did, int64_t textureId, bool first);
    // The picture timer's thread: looks at every player each tick.
    void watchPictures();

    NimbrelDeskPlugin table_{};

    // Shared by every reply, event and picture (the host is safe from any thread); held alone
    // only while the host is attached or detached.
    std::shared_mutex hostMutex_;
    const NimbrelDeskChannelHost* host_ = nullptr;  // under hostMutex_

    // The map of players and connections (the devices' own state is under their own locks);
    // held only to find a device or change the map, never while hostMutex_ is held.
    mutable std::mutex devicesMutex_;
    std::map<std::string, std::shared_ptr<Device>> devices_;
    int64_t nextTexture_ = 1;  // worker thread only

    // Worker thread only.
    bool initialised_ = false;
    bool encryptMessages_ = false;
    bool encryptAv_ = false;

    std::mutex watchMutex_;
    std::condition_variable watchWake_;
    bool watchStop_ = false;  // under watchMutex_
    std::thread watch_;       // ended first by the destructor

    // Last: it ends (running what is queued) before the members above go.
    SerialWorker worker_;
};

}  // namespace nimbrel::runner
