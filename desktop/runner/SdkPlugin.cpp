/*
 * Connects, plays, records and controls cameras through the device SDK. Host calls enter at invoke
 * and are handled on the plugin's worker, which sends the reply. Frames and messages come the
 * other way, on the SDK's threads: onFrame locks the camera's state and feeds its recorder, its
 * picture worker and its sound output, and the picture worker calls back into showPicture. A
 * watching thread reports streams whose pictures stop. The map's lock covers lookups, each
 * device's lock its state, and the shared host lock keeps the host attached while it is used. Most
 * methods need APP_init first.
 */
#include "desktop/runner/SdkPlugin.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <set>

#include "JX_AudioCodec.h"
#include "JX_MP4.h"
#include "JX_VideoCodec.h"
#include "desktop/runner/PictureWorker.h"
#include "desktop/runner/SoundOut.h"
#include "platform/json/Json.h"
#include "sdk_channel.h"
#include "sdk_records.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace nimbrel::runner {

namespace {

// Device messages (the camera's own numbers).
constexpr int kMsgWake = 144;
constexpr int kMsgVideoStart = 256;
constexpr int kMsgVideoStop = 258;
constexpr int kMsgAudioStart = 260;
constexpr int kMsgAudioStop = 262;
constexpr int kMsgQuality = 270;
constexpr int kMsgPtz = 272;
constexpr int kMsgLens = 276;
constexpr int kMsgLensQuery = 278;
constexpr int kMsgLensAnswer = 279;

// LAN, P2P and relay.
constexpr int32_t kConnectFlags = 7;
// Bytes offered to the audio decoder for the output of one frame.
constexpr int kPcmCapacity = 16384;

// The default null is the answer of methods that have nothing to return.
json success(json value = nullptr) {
    return json{{"success", std::move(value)}};
}

json failure(const std::string& code, const std::string& message) {
    return json{{"error", {{"code", code}, {"message", message}, {"details", nullptr}}}};
}

// A missing key and a value of another type both give the empty string, so callers need to test
// only for that.
std::string text(const json& args, const char* key) {
    auto it = args.find(key);
    return it != args.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// An integer argument, or `fallback` when it is missing or not an integer (booleans count as
// 0 and 1).
int64_t number(const json& args, const char* key, int64_t fallback) {
    auto it = args.find(key);
    if (it == args.end())
        return fallback;
    // Without this branch a boolean would give the fallback, as JSON booleans are not integers
    // here: "isMute": false must read as 0, not as its default 1.
    if (it->is_boolean())
        return it->get<bool>() ? 1 : 0;
    if (it->is_number_integer())
        return it->get<int64_t>();
    return fallback;
}

std::string sdkError(int code) {
    switch (code) {
        case ERR_APP_NOT_INITIALIZED:
            return "the device SDK is not initialised (-201)";
        case ERR_APP_INVALID_ARG:
            return "invalid argument (-202)";
        case ERR_APP_NO_CONNECTION:
            return "the camera is not connected (-204)";
        default:
            return "device SDK error " + std::to_string(code);
    }
}

// A device id as a part of a file name: letters, digits, '-' and '_' kept, the rest '_'.
std::string fileStem(const std::string& did) {
    // "AB:12/x" becomes "AB_12_x". Replacing separators keeps the id from naming another folder.
    // Two ids can end up with the same stem; the counter in newFileIn then keeps their files
    // apart.
    std::string out;
    for (char c : did) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '-' || c == '_';
        out += plain ? c : '_';
    }
    return out.empty() ? "camera" : out;
}

// "<folder>/<id>_<local date>_<time><ext>", with a counter when that name is taken.
std::string newFileIn(const std::string& folder, const std::string& did, const char* ext) {
    const std::time_t now = std::time(nullptr);
    // The reentrant call fills a local buffer, so other threads asking for the time cannot change
    // it.
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d_%H%M%S", &local);
    const std::string base = (fs::path(folder) / (fileStem(did) + "_" + stamp)).string();
    std::string path = base + ext;
    // The counter starts at 2: the names tried are base.mp4, base_2.mp4, base_3.mp4 and so on.
    // Nothing is created here, so the name is free only at the moment of the test.
    for (int n = 2; fs::exists(path); ++n) {
        path = base + "_" + std::to_string(n) + ext;
    }
    return path;
}

std::string hex(const char* data, uint32_t size) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (uint32_t i = 0; i < size; ++i) {
        // Where char is signed, a byte from 0x80 up would be negative and index before the digits.
        // Through uint8_t, 0xA7 gives "a7".
        const auto b = static_cast<uint8_t>(data[i]);
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// Bytes to skip so a frame starts with its first unit after an access unit delimiter (the MP4
// writer looks for the parameter sets of a key frame at its start); 0 without one.
int delimiterLength(const uint8_t* data, int length, int codec) {
    // Both forms of start code are accepted, of four and of three bytes. For H.264, the bytes 00
    // 00 00 01 09 F0 00 00 00 01 67 give start 4, type 9 and a result of 6, so the frame then
    // begins with the start code before 67.
    int start = 0;
    if (length >= 4 && data[0] == 0 && data[1] == 0 && data[2] == 0 && data[3] == 1) {
        start = 4;
    } else if (length >= 3 && data[0] == 0 && data[1] == 0 && data[2] == 1) {
        start = 3;
    } else {
        return 0;
    }
    // A start code with nothing behind it has no header byte to read.
    if (start >= length)
        return 0;
    // H.265 keeps the unit type in the six bits above the lowest one of its first header byte,
    // H.264 in the low five. Access unit delimiters are type 35 and type 9.
    const int type = codec == JX_CODEC_H265 ? (data[start] >> 1) & 0x3F : data[start] & 0x1F;
    if (type != (codec == JX_CODEC_H265 ? 35 : 9))
        return 0;
    for (int i = start + 1; i + 2 < length; ++i) {
        if (data[i] == 0 && data[i + 1] == 0 &&
            (data[i + 2] == 1 || (data[i + 2] == 0 && i + 3 < length && data[i + 3] == 1))) {
            // The index is that of the next start code's first byte, so the code itself stays in
            // the frame.
            return i;
        }
    }
    // The delimiter is the only unit: the frame is left whole rather than cut to nothing.
    return 0;
}

// Device time as a recording writes it, for one stream: the camera's milliseconds, kept on one
// line. A camera restarts a stream's clock when that stream restarts (a new quality, sound turned
// on later than the picture), so a step back or a leap ahead continues the line one step after
// its last time instead; sound is first placed beside the picture of the moment unless the two
// clocks already agree within a second.
class RecordClock {
  public:
    // Milliseconds. A step of exactly this length is still taken as real time; a longer one counts
    // as a leap.
    static constexpr int64_t kLeap = 2000;
    static constexpr int64_t kAgree = 1000;
    void reset() { *this = RecordClock(); }
    bool started() const { return started_; }
    int64_t last() const { return last_; }
    // The first time of this stream, placed beside `besideTime` of another stream (none: < 0).
    int64_t first(int64_t time, int64_t besideTime) {
        started_ = true;
        // With sound at 5000 and the picture at 90000, the clocks differ by 85000, so the shift is
        // 85000 and the sound starts at 90000. With sound at 89500 the shift is 0 and the half
        // second between them is kept.
        shift_ = besideTime >= 0 && std::llabs(time - besideTime) > kAgree ? besideTime - time : 0;
        last_ = time + shift_;
        return last_;
    }
    int64_t map(int64_t time) {
        if (!started_)
            return first(time, -1);
        int64_t out = time + shift_;
        // Equal times count as a step back too, so the line rises strictly. With the last time
        // 10000, a step of 40 and no shift, a clock restarted at 200 gives a shift of 9840 and the
        // time 10040; the camera's 240 then becomes 10080. A wrap of the 32-bit camera time is
        // handled the same way.
        if (out <= last_ || out > last_ + kLeap) {
            shift_ = last_ + step_ - time;
            out = last_ + step_;
        } else {
            // The step is learnt from ordinary gaps alone, so a jump does not become the distance
            // used at the next jump.
            step_ = out - last_;
        }
        last_ = out;
        return out;
    }

  private:
    bool started_ = false;
    int64_t shift_ = 0;
    int64_t last_ = 0;
    // Until two ordinary times have been seen, a gap of 40 ms stands in, which is 25 pictures a
    // second.
    int64_t step_ = 40;
};

}  // namespace

// One device's state. Its own lock guards it (the map's lock only the lookup), so one camera's
// frames never wait for another's.
struct SdkPlugin::Device {
    // Taken after the map's lock has been let go. The picture worker's callback must not take it,
    // because releasePlayer can wait for that worker while holding it.
    std::mutex mutex;
    std::string accessKey;
    int64_t texture = 0;  // 0: no player
    // Raised before the camera is asked for video and lowered before it is asked to stop. Frames
    // that arrive while it is down are not shown.
    bool videoOn = false;
    bool soundOn = false;
    // The picture timer: when the last picture was handed to the host (steady clock, ns), and
    // whether the stream's pictures (av event 1) or their absence (event 2) were reported. Set by
    // the player's worker without the device's lock, which the worker must never wait for.
    std::atomic<int64_t> lastPictureAt{0};
    std::atomic<bool> pictureReported{false};
    std::atomic<bool> noPictureReported{false};
    PlayerStats stats;
    int64_t picturesBefore = 0;  // pictures of the worker before the video started

    int videoCodec = 0;  // of the last video frame
    // The player's decoding and its pictures (while it has a texture), and the size its views
    // show it at.
    std::shared_ptr<PictureWorker> pictures;
    int shownWidth = 0, shownHeight = 0;

    // The format of the last audio frame, for which the decoder and the sound output were made. A
    // recording started later takes its sound track's format from here.
    int audioCodec = 0, audioRate = 0, audioChannels = 0;
    AudioManagerTool* audioDecoder = nullptr;
    std::vector<uint8_t> pcm;
    std::unique_ptr<SoundOut> sound;  // while sound is on

    // Null while nothing is recorded. The device owns the writer: whoever ends a recording closes
    // it, destroys it and sets this back to null under the lock.
    MP4* recorder = nullptr;
    std::string recordPath;
    int64_t recordedFrames = 0;
    // Key frames offered to the current recording before it counted its first picture; the third
    // one ends it.
    int recordKeysWithoutPicture = 0;
    int64_t recordFirstAt = -1;  // record-clock time of the first picture offered, -1 none yet
    int64_t lastKeyAt = -1, keyInterval = 0;  // the camera's key-frame interval, 0 unknown
    RecordClock recordVideoClock, recordAudioClock;

    // Runs when the last holder lets go, so a recording still open when its camera is disconnected
    // or the SDK stops is closed here.
    ~Device() {
        dropAudioDecoder();
        if (recorder != nullptr) {
            JXMP4_CloseMp4File(recorder);
            JXMP4_Destroy(&recorder);
        }
    }
    void dropAudioDecoder() {
        if (audioDecoder != nullptr)
            JXAudio_Destroy(&audioDecoder);
        audioDecoder = nullptr;
        // The output was opened for the old decoder's rate and channels, so it goes with the
        // decoder and audio opens a new one when sound is next decoded.
        sound.reset();
    }
    // Ends the player: the picture, the decoders and the counters go (the worker ends with
    // its last holder).
    void releasePlayer() {
        texture = 0;
        // If this is the last holder, the worker's destructor waits here for the frame being
        // decoded, with the device's lock held by the caller. This works because showPicture gets
        // by without that lock.
        pictures.reset();
        videoCodec = 0;
        dropAudioDecoder();
    }
    // Width and height of the last picture decoded (0 without one).
    std::pair<int, int> pictureSize() const {
        if (!pictures)
            return {0, 0};
        const PictureWorker::Counts c = pictures->counts();
        return {c.width, c.height};
    }
};

// The lookup and the wait for the device are two steps: the map's lock is gone before the device's
// is requested, so a busy camera does not block lookups of the others. The shared pointer in the
// result keeps the device alive even if it is taken out of the map meanwhile. An unknown id gives
// an empty result, which callers must test.
SdkPlugin::Held SdkPlugin::hold(const std::string& did) const {
    Held held;
    {
        std::lock_guard<std::mutex> lock(devicesMutex_);
        auto it = devices_.find(did);
        if (it == devices_.end())
            return held;
        held.device = it->second;
    }
    held.lock = std::unique_lock<std::mutex>(held.device->mutex);
    return held;
}

// Unlike hold, this leaves the device unlocked, so a caller may touch only the atomic members.
std::shared_ptr<SdkPlugin::Device> SdkPlugin::find(const std::string& did) const {
    std::lock_guard<std::mutex> lock(devicesMutex_);
    auto it = devices_.find(did);
    return it == devices_.end() ? nullptr : it->second;
}

// A copy of the map's entries: callers can lock the devices one by one without holding the map,
// and an entry removed meanwhile stays valid until the copy goes.
std::vector<std::pair<std::string, std::shared_ptr<SdkPlugin::Device>>> SdkPlugin::all() const {
    std::lock_guard<std::mutex> lock(devicesMutex_);
    return {devices_.begin(), devices_.end()};
}

std::shared_ptr<SdkPlugin::Device> SdkPlugin::deviceOf(const std::string& did) {
    std::lock_guard<std::mutex> lock(devicesMutex_);
    // Indexing inserts an empty pointer for a new id; it is filled under the same lock, so no
    // other lookup meets it empty.
    auto& d = devices_[did];
    if (!d)
        d = std::make_shared<Device>();
    return d;
}

SdkPlugin::SdkPlugin() : watch_([this] { watchPictures(); }) {
    // The host passes this pointer back with each call, and the static functions cast it to find
    // the plugin.
    table_.self = this;
    table_.attach = &SdkPlugin::attach;
    table_.detach = &SdkPlugin::detach;
    table_.invoke = &SdkPlugin::invoke;
    table_.listen = &SdkPlugin::listen;
    table_.cancel = &SdkPlugin::cancel;
    table_.copy_texture = &SdkPlugin::copyTexture;
    table_.show_texture_size = &SdkPlugin::showTextureSize;
}

SdkPlugin::~SdkPlugin() {
    {
        std::lock_guard<std::mutex> lock(watchMutex_);
        // Set under the lock the watcher sleeps with, so the wake-up cannot fall between its test
        // of the flag and its going to sleep.
        watchStop_ = true;
    }
    watchWake_.notify_all();
    // The watcher walks the devices and calls the host, so it has to end before the final shutdown
    // is queued.
    watch_.join();
    // After the calls still queued, the SDK stops, and with it its threads.
    worker_.post([this] { uninit(); });
}

void SdkPlugin::watchPictures() {
    std::unique_lock<std::mutex> lock(watchMutex_);
    while (!watchStop_) {
        // The lock is released while waiting. Waking early does no harm, since the age of a
        // picture is measured with the clock and not by counting ticks.
        watchWake_.wait_for(lock, kNoPictureTick);
        if (watchStop_)
            break;
        // A camera whose video stopped while its session and sound go on leaves its last
        // picture in the texture: the client is told that no picture comes.
        std::vector<json> events;
        // Raw steady clock counts are compared with a bound in nanoseconds and with the count
        // stored by showPicture, so all three must use the same unit.
        const int64_t now = std::chrono::steady_clock::now().time_since_epoch().count();
        const int64_t bound = std::chrono::nanoseconds(kNoPictureBound).count();
        for (const auto& [id, d] : all()) {
            std::lock_guard<std::mutex> device(d->mutex);
            // A stream that has not shown a picture yet is not reported. Setting one flag and
            // clearing the other gives one report for each gap, and lets the next picture be
            // reported as a return.
            if (d->videoOn && d->texture != 0 && d->pictureReported && !d->noPictureReported &&
                now - d->lastPictureAt >= bound) {
                d->noPictureReported = true;
                d->pictureReported = false;
                d->stats.noPictureReports += 1;
                events.push_back({{"pSN", id}, {"avType", 2}});
            }
        }
        // Events go out with neither the watch lock nor a device's lock held, so a slow host
        // delays neither the destructor's stop flag nor the frames of a camera.
        lock.unlock();
        for (const json& event : events) {
            std::fprintf(stderr, "live: no picture from %s for %lld ms\n",
                         event["pSN"].get<std::string>().c_str(),
                         static_cast<long long>(kNoPictureBound.count()));
            emitEvent("nimbrel_av_callback", event);
        }
        lock.lock();
    }
}

SdkPlugin::PlayerStats SdkPlugin::stats(const std::string& deviceId) const {
    Held held = hold(deviceId);
    if (!held)
        return PlayerStats{};
    PlayerStats out = held->stats;
    if (held->pictures) {
        const PictureWorker::Counts c = held->pictures->counts();
        // The worker counts pictures over its whole life, across restarts: with 500 before the
        // video started and 530 now, this stream has 30.
        out.pictures = c.pictures - held->picturesBefore;
        out.droppedFrames = c.dropped;
        out.width = c.width;
        out.height = c.height;
        out.firstPicture = c.firstShown;
    }
    return out;
}

void SdkPlugin::attach(void* self, const NimbrelDeskChannelHost* host) {
    auto* plugin = static_cast<SdkPlugin*>(self);
    // The exclusive lock waits for the replies, events and pictures under way, which hold it
    // shared.
    std::unique_lock<std::shared_mutex> lock(plugin->hostMutex_);
    plugin->host_ = host;
}

void SdkPlugin::detach(void* self) {
    auto* plugin = static_cast<SdkPlugin*>(self);
    // Once this returns, no thread of the plugin is still inside a call to the old host, and later
    // replies, events and pictures find null and are dropped.
    std::unique_lock<std::shared_mutex> lock(plugin->hostMutex_);
    plugin->host_ = nullptr;
}

// The host delivers events to the channel's current subscription; nothing to keep here.
void SdkPlugin::listen(void*, const char*) {}
void SdkPlugin::cancel(void*, const char*) {}

void SdkPlugin::invoke(void* self, const char* channel, const char* method, const char* arguments,
                       uint64_t token) {
    auto* plugin = static_cast<SdkPlugin*>(self);
    const std::string name = method != nullptr ? method : "";
    const std::string target = channel != nullptr ? channel : "";
    // Text from the host: read through the guarded parser; what it refuses is no map.
    const auto parsed = platform::parse(arguments != nullptr ? arguments : "null");
    // Refused text becomes a discarded value, which is neither an object nor null and so is
    // answered with "bad-arguments" below. Absent arguments parse as null and count as an empty
    // map.
    json args = parsed ? json(*parsed) : json(json::value_t::discarded);
    // The strings are copied into the task because the caller's pointers need not outlive this
    // call. What handle does, such as waiting for a device or converting a clip, then does not
    // block the host's thread.
    plugin->worker_.post([plugin, name, target, args, token] {
        json reply;
        if (target != "nimbrel_p2p") {
            reply = json{{"notImplemented", true}};
        } else if (!args.is_object() && !args.is_null()) {
            reply = failure("bad-arguments", name + ": the arguments are not a map");
        } else {
            // An exception, for instance from a file system call, becomes an error reply;
            // otherwise it would leave the task and the token would get no answer.
            try {
                reply = plugin->handle(name, args.is_object() ? args : json::object());
            } catch (const std::exception& e) {
                reply = failure("plugin", name + ": " + e.what());
            }
        }
        // Taken only after the work is done, so detaching does not wait for a long call. If the
        // host has gone meanwhile, the reply is dropped.
        std::shared_lock<std::shared_mutex> lock(plugin->hostMutex_);
        if (plugin->host_ != nullptr) {
            plugin->host_->reply(plugin->host_->context, token, reply.dump().c_str());
        }
    });
}

// The tests go from the least to the most demanding: methods that work without the SDK, then the
// check for initialisation, then the two that accept an empty id, then unknown names, then the id.
// A method that needs a device must also be added to the set below, or it is answered as not
// implemented.
json SdkPlugin::handle(const std::string& method, const json& args) {
    const std::string did = text(args, "deviceId");
    if (method == "APP_init")
        return init(args);
    if (method == "APP_uninit") {
        uninit();
        return success();
    }
    if (method == "nimbrelLog") {
        std::fprintf(stderr, "[%s] %s\n", text(args, "tag").c_str(), text(args, "msg").c_str());
        return success();
    }
    if (method == "ts2Mp4") {
        const std::string in = text(args, "inFile"), out = text(args, "outFile");
        // The converter reads a comma-separated list of inputs: one path must not become two.
        if (in.empty() || out.empty() || in.find(',') != std::string::npos) {
            return failure("bad-arguments", "ts2Mp4: needs one input and one output path");
        }
        if (!fs::is_regular_file(in)) {
            return failure("no-file", "ts2Mp4: " + in + " does not exist");
        }
        const int r = TS2MP4(in.c_str(), 0, 0, 0, 0, out.c_str(), 0);
        if (r != 0) {
            // The overload with an error code does not throw, so a failed removal cannot replace
            // the conversion's own error.
            std::error_code ignored;
            fs::remove(out, ignored);
            return failure("ts2mp4", "ts2Mp4: conversion failed (" + std::to_string(r) + ")");
        }
        return success(0);
    }
    if (!initialised_) {
        return failure("not-initialised", method + ": APP_init has not run");
    }
    // Without a device id these two act on every device.
    if (method == "stopVideo")
        return stopVideo(did);
    if (method == "destroyPlay")
        return destroyPlay(did);
    static const std::set<std::string> kDeviceMethods = {
        "APP_connect", "APP_disconnect", "preparePlay", "startVideo",       "startAudio",
        "stopAudio",   "startRecord",    "stopRecord",  "snapshot",         "changeQuality",
        "ptzControl",  "getFocus",       "changeFocus", "sendEmptyCommand", "wakeUp"};
    // Tested before the id, so an unknown method called without one is reported as not implemented
    // rather than as lacking a device.
    if (kDeviceMethods.count(method) == 0) {
        return json{{"notImplemented", true}};
    }
    if (did.empty()) {
        return failure("bad-arguments", method + ": no device id");
    }
    if (method == "APP_connect")
        return connect(args);
    if (method == "APP_disconnect") {
        {
            // The device leaves the map before the SDK is asked to disconnect, so frames that
            // still arrive find no device and are ignored. Its player and any recording end with
            // the last holder.
            std::lock_guard<std::mutex> lock(devicesMutex_);
            devices_.erase(did);
        }
        const int r = APP_disconnect(did.c_str());
        // A camera that was not connected is already in the wanted state, so that error counts as
        // success, with the code as its value.
        return r < 0 && r != ERR_APP_NO_CONNECTION ? failure("sdk", sdkError(r)) : success(r);
    }
    if (method == "preparePlay") {
        auto d = deviceOf(did);
        std::lock_guard<std::mutex> lock(d->mutex);
        // A repeated call returns the id already given. Zero stands for no player, which is why a
        // new id is drawn only then.
        if (d->texture == 0)
            d->texture = nextTexture_++;
        return success(d->texture);
    }
    if (method == "startVideo")
        return startVideo(did, args);
    if (method == "startAudio" || method == "stopAudio") {
        const bool on = method == "startAudio";
        // The request goes out without the device's lock, and the flag follows only when it was
        // sent, so a failed request leaves the sound as it was.
        json reply = send(did, on ? kMsgAudioStart : kMsgAudioStop, nullptr, 0, method);
        if (!reply.contains("error")) {
            if (Held held = hold(did)) {
                held->soundOn = on;
                // Only the output is closed; the decoder stays for the next start. Sound for a
                // running recording does not depend on this flag.
                if (!on)
                    held->sound.reset();
            }
        }
        return reply;
    }
    if (method == "startRecord")
        return startRecord(did, text(args, "path"));
    if (method == "stopRecord")
        return stopRecord(did);
    if (method == "snapshot")
        return snapshot(did, text(args, "path"));
    if (method == "changeQuality") {
        const int64_t quality = number(args, "quality", -1);
        // The value travels in a single byte, so anything wider would be cut to another quality.
        // The default -1 makes a missing argument fail here as well.
        if (quality < 0 || quality > 255) {
            return failure("bad-arguments", "changeQuality: quality must be 0 to 255");
        }
        const uint8_t payload[4] = {static_cast<uint8_t>(quality), 0, 0, 0};
        return send(did, kMsgQuality, payload, 4, method);
    }
    if (method == "ptzControl") {
        const int64_t cmd = number(args, "cmd", -1);
        if (cmd < 0 || cmd > 4) {
            return failure("bad-arguments", "ptzControl: cmd must be 0 to 4");
        }
        // One step, or moving until the stop (command 0).
        const bool oneStep = number(args, "bOneStep", 0) != 0;
        uint8_t payload[16] = {};
        // Command 3 without "bOneStep" is sent as 3, 1 and fourteen zero bytes: the second byte is
        // 1 for moving on and 0 for a single step.
        payload[0] = static_cast<uint8_t>(cmd);
        payload[1] = oneStep ? 0 : 1;
        return send(did, kMsgPtz, payload, 16, method);
    }
    if (method == "getFocus") {
        const uint8_t payload[4] = {};
        return send(did, kMsgLensQuery, payload, 4, method);
    }
    if (method == "changeFocus") {
        const int64_t focus = number(args, "focus", -1);
        if (focus != 0 && focus != 1) {
            return failure("bad-arguments", "changeFocus: focus must be 0 or 1");
        }
        uint8_t payload[8] = {static_cast<uint8_t>(focus)};
        return send(did, kMsgLens, payload, 8, method);
    }
    if (method == "sendEmptyCommand") {
        const int64_t type = number(args, "msgType", -1);
        // The type comes straight from the client, unlike the fixed message numbers used
        // elsewhere, so it is held to 16 bits.
        if (type < 0 || type > 0xFFFF) {
            return failure("bad-arguments", "sendEmptyCommand: no message type");
        }
        const uint8_t payload[4] = {};
        return send(did, static_cast<int>(type), payload, 4, method);
    }
    if (method == "wakeUp")
        return wakeUp(did, args);
    return json{{"notImplemented", true}};
}

json SdkPlugin::init(const json& args) {
    const bool encMsg = number(args, "nEncryMethodOfMsg", 0) != 0;
    const bool encAv = number(args, "nEncryMethodOfAV", 0) != 0;
    // Repeating the call with the same encryption settings leaves the running layer and its
    // devices untouched. A change of "bAutoReconnect" alone does not restart it either.
    if (initialised_ && encMsg == encryptMessages_ && encAv == encryptAv_) {
        return success(0);
    }
    // The layer keeps the settings of its first initialisation: other settings start it anew.
    uninit();
    // Zeroed first, so fields not set here have a defined value. The two user pointers bring this
    // plugin back to the static callbacks.
    tagAPP_ENV env{};
    env.bAutoReconnect = number(args, "bAutoReconnect", 1) != 0 ? 1 : 0;
    env.nEncryMethodOfMsg = encMsg ? 1 : 0;
    env.nEncryMethodOfAV = encAv ? 1 : 0;
    env.pCbMsg = &SdkPlugin::onMessage;
    env.pMsgUserData = this;
    env.pCbAv = &SdkPlugin::onFrame;
    env.pAvUserData = this;
    const int r = APP_init(env);
    if (r < 0) {
        return failure("sdk", "APP_init: " + sdkError(r));
    }
    // The settings are stored only after success; after a failure the next call does not take the
    // early way out above and tries again.
    initialised_ = true;
    encryptMessages_ = encMsg;
    encryptAv_ = encAv;
    return success(r);
}

void SdkPlugin::uninit() {
    if (!initialised_) {
        return;
    }
    // The SDK's threads end here, so no callback runs once the devices are gone.
    APP_uninit();
    initialised_ = false;
    // The SDK is quiet now, but texture lookups and the watcher may still be reading the map on
    // threads of their own.
    std::lock_guard<std::mutex> lock(devicesMutex_);
    devices_.clear();
}

json SdkPlugin::connect(const json& args) {
    const std::string did = text(args, "deviceId");
    const std::string servers = text(args, "stunServers");
    const std::string key = text(args, "accessKey");
    const std::string lan = text(args, "localIp");
    if (servers.empty() || key.empty()) {
        return failure("bad-arguments", "APP_connect: " + did + " has no servers or no key");
    }
    // The servers are set before the connection is opened, and a failure here ends the call before
    // any device entry is made.
    int r = APP_setServInfo(did.c_str(), servers.c_str(), nullptr);
    if (r < 0) {
        return failure("sdk", "APP_setServInfo " + did + ": " + sdkError(r));
    }
    const auto now = static_cast<uint32_t>(std::time(nullptr));
    uint8_t auth[APP_AUTH_SIZE];
    APP_makeAuthRecord(key.c_str(), now, now, 1, encryptAv_ ? 1 : 0, auth);
    {
        auto d = deviceOf(did);
        std::lock_guard<std::mutex> lock(d->mutex);
        // Kept before connecting, so wakeUp can use the key even when this connection attempt
        // fails. The lock ends with this block and is not held during the SDK's call.
        d->accessKey = key;
    }
    r = APP_connect(did.c_str(), reinterpret_cast<const uint8_t*>(key.data()),
                    static_cast<int>(key.size()), auth, kConnectFlags,
                    lan.empty() ? nullptr : lan.c_str());
    // Connecting twice is no failure: the existing session serves, and the SDK's code is passed on
    // as the value.
    if (r < 0 && r != ERR_APP_ALREADY_CONNECTED) {
        return failure("sdk", "APP_connect " + did + ": " + sdkError(r));
    }
    return success(r);
}

// A camera behind another device is addressed through `subDid`, with the carrying device in `did`.
// The callers have released the device's lock by now, so a slow send does not block the receive
// thread on it.
json SdkPlugin::send(const std::string& did, int type, const uint8_t* data, int length,
                     const std::string& what, const char* subDid) {
    const int r = APP_send(did.c_str(), subDid, type, reinterpret_cast<const char*>(data), length,
                           APP_CHANNEL_FRAMED);
    if (r < 0) {
        return failure("sdk", what + " " + did + ": " + sdkError(r));
    }
    return success(r);
}

json SdkPlugin::startVideo(const std::string& did, const json& args) {
    const int64_t quality = number(args, "quality", 0);
    const bool mute = number(args, "isMute", 1) != 0;
    {
        Held held = hold(did);
        if (!held || held->texture == 0) {
            return failure("no-player", "startVideo: " + did + " has no player (preparePlay)");
        }
        Device& d = *held;
        // The state is prepared before the camera is asked, because frames may arrive before the
        // send returns and video shows none while this flag is down.
        d.videoOn = true;
        d.pictureReported = false;
        d.noPictureReported = false;
        d.stats = PlayerStats{};
        if (d.pictures) {
            // The next picture is the stream's first again.
            d.pictures->restart();
            // The worker outlives a restart with its counter running, so the present count becomes
            // the new stream's zero point.
            d.picturesBefore = d.pictures->counts().pictures;
        }
        d.soundOn = !mute;
        if (mute)
            d.sound.reset();
    }
    // Values beyond 32 bits are clamped, as a plain cast could turn them into another quality. The
    // four bytes go out in the machine's own order.
    const int32_t q = static_cast<int32_t>(std::clamp<int64_t>(quality, INT32_MIN, INT32_MAX));
    uint8_t payload[4];
    std::memcpy(payload, &q, 4);
    json reply = send(did, kMsgVideoStart, payload, 4, "startVideo");
    // Sound is requested only once the video request was sent. If this second request fails, its
    // error becomes the reply and both flags are taken back below.
    if (!reply.contains("error") && !mute) {
        reply = send(did, kMsgAudioStart, nullptr, 0, "startVideo (sound)");
    }
    if (reply.contains("error")) {
        if (Held held = hold(did)) {
            held->videoOn = false;
            held->soundOn = false;
        }
    }
    return reply;
}

json SdkPlugin::stopVideo(const std::string& did) {
    std::vector<std::string> targets;
    // First pass: flags go down and sound closes under each device's lock. Sending waits for the
    // second pass, since stopRecord takes the same lock again and would block on itself. Without
    // an id only streaming cameras are chosen; with one, that camera is chosen whatever its state.
    for (auto& [id, d] : all()) {
        std::lock_guard<std::mutex> lock(d->mutex);
        if ((did.empty() && d->videoOn) || id == did) {
            targets.push_back(id);
            d->videoOn = false;
            d->soundOn = false;
            d->sound.reset();
        }
    }
    // A camera unknown to the map still gets the stop message, so the caller receives the SDK's
    // answer for it.
    if (!did.empty() && targets.empty()) {
        targets.push_back(did);
    }
    json reply = success(0);
    for (const auto& id : targets) {
        stopRecord(id);  // a recording ends with its video
        const uint8_t payload[4] = {};
        json r = send(id, kMsgVideoStop, payload, 4, "stopVideo");
        // When all cameras are stopped, one that cannot be reached does not fail the call; the
        // error is returned only for a camera asked for by id.
        if (r.contains("error") && !did.empty())
            reply = r;
    }
    return reply;
}

json SdkPlugin::destroyPlay(const std::string& did) {
    std::vector<std::string> streaming;
    // Three steps: remember who is streaming and lower the flags, stop those cameras without
    // holding locks, then release the players. With the flags down first, video creates no new
    // picture worker in between.
    for (auto& [id, d] : all()) {
        if (!did.empty() && id != did)
            continue;
        std::lock_guard<std::mutex> lock(d->mutex);
        if (d->videoOn)
            streaming.push_back(id);
        d->videoOn = false;
        d->soundOn = false;
    }
    // Nothing shows a stream without its player: the camera stops sending.
    for (const auto& id : streaming) {
        stopRecord(id);
        const uint8_t payload[4] = {};
        send(id, kMsgVideoStop, payload, 4, "destroyPlay");
    }
    for (auto& [id, d] : all()) {
        if (did.empty() || id == did) {
            std::lock_guard<std::mutex> lock(d->mutex);
            // The texture becomes 0 here, so lookups by its id find nothing and a later
            // preparePlay gives out a new one.
            d->releasePlayer();
        }
    }
    return success(0);
}

json SdkPlugin::startRecord(const std::string& did, const std::string& folder) {
    if (folder.empty() || !fs::is_directory(folder)) {
        return failure("no-folder", "startRecord: the folder " + folder + " does not exist");
    }
    // Recordings of this folder that a crash or a kill cut off before their end are finished
    // first (the recording in progress, if any, keeps its journal locked and is left alone).
    JXMP4_RepairFolder(
        folder.c_str(),
        [](const char* path, int result, void*) {
            std::fprintf(stderr, "startRecord: recording cut off before its end %s: %s\n",
                         result == 1    ? "repaired"
                         : result == -1 ? "held no picture, removed"
                                        : "could not be repaired",
                         path);
        },
        nullptr);
    // Taken only after the repair: onFrame needs this lock for the camera's frames, and a long
    // repair under it would stall the SDK's receive thread.
    Held held = hold(did);
    if (!held || !held->videoOn) {
        return failure("no-video", "startRecord: " + did + " is not playing");
    }
    Device& d = *held;
    // A second start during a recording returns the path of the file being written and opens
    // nothing new.
    if (d.recorder != nullptr) {
        return success(d.recordPath);
    }
    const std::string path = newFileIn(folder, did, ".mp4");
    MP4* writer = nullptr;
    if (JXMP4_Create(&writer) != 0 || writer == nullptr) {
        return failure("mp4", "startRecord: no MP4 writer");
    }
    // Sound is recorded when it plays and its codec is known; G.711 becomes AAC.
    const bool withSound =
        d.soundOn && (d.audioCodec == JX_CODEC_G711A || d.audioCodec == JX_CODEC_AAC);
    // Both are 0 until a picture has been decoded.
    const auto [width, height] = d.pictureSize();
    // Before the first video frame the codec is unknown and H.264 is assumed. Without sound, the
    // rate, channels and codec are all passed as 0.
    const int r = JXMP4_OpenMp4File(writer, path.c_str(), width, height,
                                    d.videoCodec != 0 ? d.videoCodec : JX_CODEC_H264,
                                    withSound ? d.audioRate : 0, withSound ? d.audioChannels : 0,
                                    withSound ? d.audioCodec : 0, 0);
    if (r != 0) {
        // The writer is not yet stored in the device, so it has to be destroyed here.
        JXMP4_Destroy(&writer);
        return failure("mp4", "startRecord: cannot open " + path + " (" + std::to_string(r) + ")");
    }
    d.recorder = writer;
    d.recordPath = path;
    d.recordedFrames = 0;
    d.recordKeysWithoutPicture = 0;
    d.recordFirstAt = -1;
    // Both clocks begin anew, so times of an earlier recording do not shift this one.
    d.recordVideoClock.reset();
    d.recordAudioClock.reset();
    return success(path);
}

json SdkPlugin::stopRecord(const std::string& did) {
    std::string path;
    int64_t frames = 0;
    int closed = 0;
    {
        Held held = hold(did);
        if (!held || held->recorder == nullptr) {
            return failure("not-recording", "stopRecord: " + did + " is not recording");
        }
        Device& d = *held;
        // Closed under the device's lock, which onFrame holds while it adds frames, so no frame
        // can reach a writer that is being closed.
        closed = JXMP4_CloseMp4File(d.recorder);
        JXMP4_Destroy(&d.recorder);
        d.recorder = nullptr;
        path = d.recordPath;
        frames = d.recordedFrames;
        d.recordPath.clear();
    }
    // Without a counted picture the file holds nothing to play, so it is removed and the call
    // fails, as it does when closing failed.
    if (frames == 0 || closed < 0) {
        std::error_code ignored;
        fs::remove(path, ignored);
        return failure("mp4", "stopRecord: nothing was recorded for " + did);
    }
    return success(path);
}

json SdkPlugin::snapshot(const std::string& did, const std::string& folder) {
    if (folder.empty() || !fs::is_directory(folder)) {
        return failure("no-folder", "snapshot: the folder " + folder + " does not exist");
    }
    std::vector<uint8_t> picture;
    int width = 0, height = 0;
    std::shared_ptr<PictureWorker> pictures;
    // The shared pointer is taken and the device's lock released at once. Copying, encoding and
    // writing then do not hold up the camera's frames, and the worker stays alive if the player is
    // destroyed meanwhile.
    if (Held held = hold(did))
        pictures = held->pictures;
    if (!pictures || pictures->counts().pictures == 0) {
        return failure("no-picture", "snapshot: " + did + " has no picture yet");
    }
    if (!pictures->copyI420(picture, width, height)) {
        return failure("no-picture", "snapshot: the picture is too small");
    }
    // Twice the size of the I420 picture plus some room for headers: 640 x 480 gives 921600 + 4096
    // = 925696 bytes. `size` goes in as this capacity and comes back as the length of the JPEG.
    std::vector<uint8_t> jpeg(static_cast<size_t>(width) * height * 3 + 4096);
    int size = static_cast<int>(jpeg.size());
    const int r = JXVideo_YUV420toJPG(picture.data(), 0, jpeg.data(), &size, width, height);
    if (r != 0 || size <= 0) {
        return failure("jpeg",
                       "snapshot: the picture could not be encoded (" + std::to_string(r) + ")");
    }
    const std::string path = newFileIn(folder, did, ".jpg");
    // Written under another name and renamed when complete, so the final path does not show a
    // half-written picture.
    const std::string partial = path + ".part";
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(jpeg.data()), size);
        // Small writes may stay in the stream's buffer, so an error such as a full disk may show
        // only at the flush.
        if (!out.flush()) {
            std::error_code ignored;
            fs::remove(partial, ignored);
            return failure("write", "snapshot: cannot write " + path);
        }
    }
    std::error_code error;
    fs::rename(partial, path, error);
    if (error) {
        fs::remove(partial, error);
        return failure("write", "snapshot: cannot write " + path);
    }
    return success(path);
}

json SdkPlugin::wakeUp(const std::string& did, const json& args) {
    std::string key = text(args, "accessKey");
    // A key passed with the call wins; otherwise the one stored by connect is used, which exists
    // as long as the device is in the map.
    if (key.empty()) {
        if (Held held = hold(did))
            key = held->accessKey;
    }
    if (key.empty()) {
        return failure("bad-arguments", "wakeUp: no access key for " + did);
    }
    const auto now = static_cast<uint32_t>(std::time(nullptr));
    uint8_t record[APP_AUTH_SIZE];
    APP_makeAuthRecord(key.c_str(), now, now, 0, 0, record);
    const std::string gateway = text(args, "gatewayId");
    if (gateway.empty()) {
        return send(did, kMsgWake, record, APP_AUTH_SIZE, "wakeUp");
    }
    // The gateway receives the message and `did` names the camera behind it. The record is still
    // made with the camera's own key.
    return send(gateway, kMsgWake, record, APP_AUTH_SIZE, "wakeUp", did.c_str());
}

int SdkPlugin::onMessage(const char* did, uint32_t type, const char* payload, uint32_t size,
                         const char* subDid, uint8_t, void* user) {
    auto* plugin = static_cast<SdkPlugin*>(user);
    // A message about a camera behind another device is reported under that camera's id; otherwise
    // the id of the connection is used.
    const std::string id = subDid != nullptr && subDid[0] != '\0' ? subDid : (did ? did : "");
    json event = {{"pSN", id}, {"nMsgType", type}, {"nConnMode", "0"}};
    // The status takes four bytes of state and one of mode. On a little-endian machine 02 00 00 00
    // 01 gives "2" and "1". The state is copied out because the payload need not be aligned; a
    // shorter message falls through to the hex form.
    if (type == MSG_CONN_STATUS && size >= 5) {
        int32_t state = 0;
        std::memcpy(&state, payload, 4);
        event["pMsg"] = std::to_string(state);
        event["nConnMode"] = std::to_string(static_cast<uint8_t>(payload[4]));
    } else if (type == kMsgLensAnswer) {
        event["pMsg"] = size >= 1 && payload[0] == 1 ? "1" : "0";
    } else {
        // A null payload is given the size 0, so its text is empty whatever size was reported.
        event["pMsg"] = hex(payload, payload != nullptr ? size : 0);
    }
    plugin->emitEvent("nimbrel_msg_callback", event);
    return 0;
}

int SdkPlugin::onFrame(const char* did, const char* frame, uint32_t size, void* user, uint8_t) {
    auto* plugin = static_cast<SdkPlugin*>(user);
    // The size is tested first, so the comparison and the copy of the head stay inside the buffer.
    if (did == nullptr || frame == nullptr || size < APP_HEAD_SIZE ||
        std::memcmp(frame, "HH02", 4) != 0) {
        return 0;  // only framed audio/video carries its codec
    }
    tagAVHead head;
    std::memcpy(&head, frame, sizeof head);
    // A negative length is refused before the cast, which would turn it into a huge number. The
    // subtraction cannot wrap, since the size is at least that of the head.
    if (head.nDataSize < 0 || static_cast<uint32_t>(head.nDataSize) > size - APP_HEAD_SIZE) {
        return 0;
    }
    const auto* data = reinterpret_cast<const uint8_t*>(frame) + APP_HEAD_SIZE;
    // Every camera's frames arrive on one receive thread of the SDK: only this camera's lock
    // is taken, and the picture work goes to its own worker.
    Held held = plugin->hold(did);
    if (!held) {
        return 0;
    }
    // The lock in `held` lasts until the return, so video and audio run with the device locked and
    // must not call hold for it again.
    Device& d = *held;
    const auto ts = static_cast<uint32_t>(head.nTimeStamp);
    if (head.nCodecID == JX_CODEC_H264 || head.nCodecID == JX_CODEC_H265) {
        plugin->video(d, did, head.nCodecID, data, head.nDataSize, ts, head.nFrameType == 0);
    } else if (head.nCodecID == JX_CODEC_G711A || head.nCodecID == JX_CODEC_AAC) {
        plugin->audio(d, head.nCodecID, head.param.audio.nSampleRate, head.param.audio.nChannels,
                      data, head.nDataSize, ts);
    }
    return 0;
}

void SdkPlugin::video(Device& d, const std::string& did, int codec, const uint8_t* data, int length,
                      uint32_t timestamp, bool key) {
    if (d.stats.videoFrames++ == 0)
        d.stats.firstFrame = std::chrono::steady_clock::now();
    if (key) {
        // Key frames at 10000 and 12000 give 2000. A clock that stepped back leaves the known
        // interval as it is and only moves the starting point.
        if (d.lastKeyAt >= 0 && timestamp > d.lastKeyAt)
            d.keyInterval = timestamp - d.lastKeyAt;
        d.lastKeyAt = timestamp;
    }
    // Recording comes before the test for a player, so a picture that cannot be shown can still be
    // recorded.
    if (d.recorder != nullptr && length > 0) {
        const int skip = delimiterLength(data, length, codec);
        // The clock is advanced for each frame offered, also for those the writer refuses, so the
        // time line keeps to the camera's pace.
        const auto at = static_cast<uint32_t>(d.recordVideoClock.map(timestamp));
        const int added =
            JXMP4_AddVideoFrame(d.recorder, data, skip, length - skip, at, key ? 1 : 0);
        // Counting starts with a key frame the writer accepted; from then on each accepted frame
        // counts. As soon as one is counted, the recording is no longer given up, even if later
        // frames are refused.
        if (added >= 0 && (key || d.recordedFrames > 0)) {
            ++d.recordedFrames;
        } else if (d.recordedFrames == 0) {
            giveUpUnlessRecording(d, key, at);
        }
    }
    // Kept even when nothing is shown, because startRecord reads it.
    d.videoCodec = codec;
    if (!d.videoOn || d.texture == 0 || length <= 0) {
        return;
    }
    if (!d.pictures) {
        // The id is copied into the callback, which runs on the worker's thread without the
        // device's lock and so must not read it from the device.
        const int64_t texture = d.texture;
        d.pictures = std::make_shared<PictureWorker>(
            [this, did, texture](PictureWorker& worker, bool first) {
                showPicture(worker, did, texture, first);
            });
        // The views may have given their size before the first frame created this worker.
        d.pictures->setShownSize(d.shownWidth, d.shownHeight);
        d.picturesBefore = 0;
    }
    d.pictures->push(codec, data, length, key);
}

void SdkPlugin::giveUpUnlessRecording(Device& d, bool key, int64_t at) {
    // A recording that has taken no picture by the third key frame since its start, or while
    // the camera's video ran on without a key frame for the longer of a minute and three of its
    // key-frame intervals (in the camera's time: frugal encoders send one every 10 to 20 s),
    // never will: it ends, and its (empty) file with it.
    if (key)
        ++d.recordKeysWithoutPicture;
    if (d.recordFirstAt < 0)
        d.recordFirstAt = at;
    // An interval of 10 s, or an unknown one, gives 60000 ms; one of 30 s gives 90000 ms.
    const int64_t bound = std::max<int64_t>(60000, 3 * d.keyInterval);
    // `at` is the recording's time line, on which jumps of the camera's clock are already
    // smoothed, so a leap ahead cannot use up the bound at once.
    if (d.recordKeysWithoutPicture < 3 && at - d.recordFirstAt < bound) {
        return;
    }
    std::fprintf(stderr, "startRecord: no picture could be recorded into %s\n",
                 d.recordPath.c_str());
    JXMP4_CloseMp4File(d.recorder);
    JXMP4_Destroy(&d.recorder);
    d.recorder = nullptr;
    std::error_code ignored;
    fs::remove(d.recordPath, ignored);
    // The recording is over without a call from the client: a later stopRecord answers
    // "not-recording", and startRecord can begin a new file.
    d.recordPath.clear();
}

void SdkPlugin::audio(Device& d, int codec, int rate, int channels, const uint8_t* data, int length,
                      uint32_t timestamp) {
    ++d.stats.audioFrames;
    // A decoder works for one format, so a change of codec, rate or channels discards it together
    // with the sound output. The next frame to be played makes new ones.
    if (d.audioCodec != codec || d.audioRate != rate || d.audioChannels != channels) {
        d.dropAudioDecoder();
        d.audioCodec = codec;
        d.audioRate = rate;
        d.audioChannels = channels;
    }
    // Sound waits for the first counted picture, so a recording does not begin with sound alone
    // and the picture's clock has a time to place it beside.
    if (d.recorder != nullptr && d.recordedFrames > 0 && length > 0) {
        const auto at = static_cast<uint32_t>(
            d.recordAudioClock.started()
                ? d.recordAudioClock.map(timestamp)
                : d.recordAudioClock.first(timestamp, d.recordVideoClock.last()));
        JXMP4_AddAudioFrame(d.recorder, data, 0, length, at);
    }
    if (!d.soundOn || length <= 0) {
        return;
    }
    if (d.audioDecoder == nullptr &&
        JXAudio_Create(codec == JX_CODEC_AAC ? JX_AUDIO_AAC : JX_AUDIO_G711A, rate,
                       static_cast<uint8_t>(channels), &d.audioDecoder) != 1) {
        // Creation reports success with 1. After a failure the pointer is set to null, so the next
        // frame tries again.
        d.audioDecoder = nullptr;
        return;
    }
    d.pcm.resize(kPcmCapacity);
    // Goes in as the buffer's capacity and comes back as the number of bytes decoded.
    int out = kPcmCapacity;
    const int r = JXAudio_Decode(d.audioDecoder, data, length, d.pcm.data(), &out);
    if (r > 0 && out > 0) {
        d.stats.pcmBytes += out;
        // Opened with the first sound actually decoded, and again after a stop has closed it.
        if (!d.sound)
            d.sound = std::make_unique<SoundOut>(rate, channels);
        d.sound->play(d.pcm.data(), static_cast<size_t>(out));
    }
}

std::shared_ptr<PictureWorker> SdkPlugin::picturesOf(int64_t textureId) const {
    // Zero marks a device without a player, so a search for it would match the wrong device.
    if (textureId == 0)
        return nullptr;
    for (auto& [id, d] : all()) {
        std::lock_guard<std::mutex> lock(d->mutex);
        if (d->texture == textureId)
            return d->pictures;
    }
    return nullptr;
}

int SdkPlugin::copyTexture(void* self, int64_t textureId, uint8_t* rgba, int64_t capacity,
                           int32_t* width, int32_t* height) {
    auto* plugin = static_cast<SdkPlugin*>(self);
    // The worker is held by its own shared pointer and the device's lock is already released, so a
    // long copy does not hold up frames.
    const std::shared_ptr<PictureWorker> pictures = plugin->picturesOf(textureId);
    int result = 0;
    if (pictures) {
        pictures->withPicture([&](int w, int h, const uint8_t* picture) {
            if (width != nullptr)
                *width = w;
            if (height != nullptr)
                *height = h;
            const int64_t bytes = static_cast<int64_t>(w) * h * 4;
            // The size was set above even in this case, so the caller can allocate and ask again:
            // 640 x 360 needs 921600 bytes. The results are 1 for copied, 0 for no picture and -1
            // for too little room.
            if (rgba == nullptr || capacity < bytes) {
                result = -1;
                return;
            }
            std::memcpy(rgba, picture, static_cast<size_t>(bytes));
            result = 1;
        });
    }
    return result;
}

void SdkPlugin::showTextureSize(void* self, int64_t textureId, int32_t width, int32_t height) {
    auto* plugin = static_cast<SdkPlugin*>(self);
    if (textureId == 0)
        return;
    // Called on the client's main thread: the devices' locks are taken on the plugin's worker.
    plugin->worker_.post(
        [plugin, textureId, width, height] { plugin->applyShownSize(textureId, width, height); });
}

void SdkPlugin::applyShownSize(int64_t textureId, int32_t width, int32_t height) {
    for (auto& [id, d] : all()) {
        std::lock_guard<std::mutex> lock(d->mutex);
        if (d->texture != textureId)
            continue;
        // Sizes that are not positive or above 8192 on a side become 0 x 0, which means the
        // decoded size.
        const bool valid = width > 0 && height > 0 && width <= 8192 && height <= 8192;
        // Stored with the device as well, for a picture worker that is created only later.
        d->shownWidth = valid ? width : 0;
        d->shownHeight = valid ? height : 0;
        if (d->pictures)
            d->pictures->setShownSize(d->shownWidth, d->shownHeight);
    }
}

// Called from the watcher, the SDK's threads and the picture workers. The shared lock lets them
// deliver at the same time while detaching waits for them; without a host the event is dropped.
void SdkPlugin::emitEvent(const char* channel, const json& event) {
    const std::string body = event.dump();
    std::shared_lock<std::shared_mutex> lock(hostMutex_);
    if (host_ != nullptr) {
        host_->emit_event(host_->context, channel, body.c_str());
    }
}

void SdkPlugin::showPicture(PictureWorker& worker, const std::string& did, int64_t textureId,
                            bool first) {
    // A picture: the picture timer starts again, and the first since the video started, or since
    // the timer said none came, is reported. Without the device's lock: the worker never waits
    // for it (the lock's holders may wait for the worker).
    bool report = first;
    // A device taken out of the map is not found while its worker finishes a last picture; the
    // worker's own `first` then decides about the report.
    if (const std::shared_ptr<Device> d = find(did)) {
        d->lastPictureAt = std::chrono::steady_clock::now().time_since_epoch().count();
        d->noPictureReported = false;
        // The exchange sets the flag and returns its old value in one step. Only the picture that
        // finds it down is reported; startVideo and the watcher put it down again.
        report = !d->pictureReported.exchange(true);
    }
    if (report) {
        emitEvent("nimbrel_av_callback", {{"pSN", did}, {"avType", 1}});
    }
    // The host copies the pixels before the call returns; the worker changes its picture only
    // after that.
    std::shared_lock<std::shared_mutex> lock(hostMutex_);
    if (host_ == nullptr || host_->push_texture == nullptr) {
        return;
    }
    // The host lock is already held when the picture is locked, so the host cannot be detached
    // during the copy. The stride is width times 4, as the rows have no padding.
    worker.withPicture([&](int width, int height, const uint8_t* rgba) {
        host_->push_texture(host_->context, textureId, width, height, width * 4, rgba);
    });
}

}  // namespace nimbrel::runner
