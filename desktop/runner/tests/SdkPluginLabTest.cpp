// The runner's plugin built on the device SDK, driven through its C table as the client drives
// it, against the test rendezvous servers (testbed/p2p) and the simulated camera
// (testbed/camera), each case in its own private network (testbed/netns/netns-run; elsewhere
// the cases skip). What the camera received is read from its own log; what the plugin wrote is
// checked with ffprobe and djpeg.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "MediaTestSupport.h"
#include "desktop/runner/SdkPlugin.h"
#include "desktop/runner/tests/LabHost.h"
#include "desktop/runner/tests/LabPeer.h"
#include "testbed/Patience.h"

namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;
using mediatest::run;

using nimbrel::runner::testing::Host;
using nimbrel::runner::testing::LabPeer;
using nimbrel::runner::testing::loginsRecorded;
using nimbrel::runner::testing::state;

namespace {

const std::string kDid = "CAM-A";
const std::string kKey = "ak-CAM-A";
const std::string kServers = "127.0.0.1,127.0.0.2,127.0.0.3";

std::function<bool(const json&)> message(int type) {
    return [type](const json& e) {
        return e.value("channel", "") == "nimbrel_msg_callback" && e.value("nMsgType", 0) == type;
    };
}

// The eight bars of ffmpeg's pal100bars, left to right.
const std::vector<std::array<int, 3>> kBars = {{255, 255, 255}, {255, 255, 0}, {0, 255, 255},
                                               {0, 255, 0},     {255, 0, 255}, {255, 0, 0},
                                               {0, 0, 255},     {0, 0, 0}};

// The colour in the middle of each bar of a picture of `channels` bytes a pixel.
std::string barsMismatch(const uint8_t* pixels, int width, int height, int channels) {
    std::ostringstream out;
    for (size_t bar = 0; bar < kBars.size(); ++bar) {
        const int x = static_cast<int>((bar * 2 + 1) * width / 16);
        const uint8_t* p = pixels + (static_cast<size_t>(height / 2) * width + x) * channels;
        for (int c = 0; c < 3; ++c) {
            if (std::abs(p[c] - kBars[bar][c]) > 40) {
                out << "bar " << bar << " at x " << x << " is " << int(p[0]) << "," << int(p[1])
                    << "," << int(p[2]) << "; ";
                break;
            }
        }
    }
    return out.str();
}

class SdkPluginLab : public ::testing::Test {
  protected:
    void SetUp() override {
        if (std::getenv("ZQ_NETNS_NODES") == nullptr) {
            GTEST_SKIP() << "runs only inside testbed/netns/netns-run";
        }
        // Sound goes to openal-soft's silent output unless a case names another: never to a sound
        // server of the machine (whose client library is not built for the sanitizers either).
        ::setenv("ALSOFT_DRIVERS", "null", 1);
        // Cases in private networks may share process ids: a folder of its own each.
        std::string pattern = (fs::temp_directory_path() / "sdk-plugin-lab-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        fs::create_directories(dir_ / "records");
        const std::string ff = std::string(ZQ_FFMPEG) + " -v error -y -nostdin ";
        // Quality 1: colour bars at 320x240; quality 2: the same at 160x120; sound: A-law.
        const std::vector<std::string> media = {
            "-f lavfi -i pal100bars=size=320x240:rate=25 -t 2 -pix_fmt yuv420p -c:v libx264 "
            "-crf 18 -g 25 -x264-params aud=1 -f h264 '" +
                (dir_ / "q1.h264").string() + "'",
            "-f lavfi -i pal100bars=size=160x120:rate=25 -t 2 -pix_fmt yuv420p -c:v libx264 "
            "-crf 18 -g 25 -x264-params aud=1 -f h264 '" +
                (dir_ / "q2.h264").string() + "'",
            "-f lavfi -i sine=frequency=300:sample_rate=8000 -t 2 -ac 1 -c:a pcm_alaw -f alaw '" +
                (dir_ / "audio.alaw").string() + "'"};
        for (const auto& args : media) {
            int status = 0;
            run(ff + args + " 2>&1", &status);
            ASSERT_EQ(status, 0) << args;
        }
        servers_ = std::make_unique<LabPeer>(std::vector<std::string>{
            ZQ_PYTHON3, std::string(ZQ_SOURCE_DIR) + "/testbed/p2p/rendezvous.py", "--config", "{}",
            "--record", (dir_ / "record.jsonl").string()});
        ASSERT_TRUE(servers_->waitLine("READY", 10s)) << "the test servers did not start";
        plugin_ = std::make_unique<nimbrel::runner::SdkPlugin>();
        plugin_->table()->attach(plugin_->table()->self, host_.table());
    }

    void TearDown() override {
        if (plugin_) {
            plugin_->table()->detach(plugin_->table()->self);
            plugin_.reset();
        }
        camera_.reset();
        servers_.reset();
        if (!dir_.empty())
            fs::remove_all(dir_);
    }

    void startCamera(const std::string& key = kKey) {
        startCameraWith(key, dir_ / "q1.h264", dir_ / "q2.h264");
    }

    void startCameraWith(const std::string& key, const fs::path& q1, const fs::path& q2,
                         const std::vector<std::string>& more = {}) {
        std::vector<std::string> args{
            ZQ_PYTHON3,     std::string(ZQ_SOURCE_DIR) + "/testbed/camera/sim_camera.py",
            "--did",        kDid,
            "--key",        key,
            "--idle",       "20",
            "--clip",       "1=" + q1.string(),
            "--clip",       "2=" + q2.string(),
            "--audio",      (dir_ / "audio.alaw").string(),
            "--audio-rate", "8000"};
        args.insert(args.end(), more.begin(), more.end());
        camera_ = std::make_unique<LabPeer>(args);
        ASSERT_TRUE(camera_->waitLine("PORT", 10s));
        // Logged in to the servers before the plugin asks for it: each of the three recorded
        // the camera's login.
        ASSERT_TRUE(waitFor(
            [&] { return loginsRecorded((dir_ / "record.jsonl").string(), kDid) >= 3; }, 30s))
            << "the camera did not log in";
    }

    // Until `frames` more frames came from the camera. A recording starts at the first key frame
    // (one a second in these clips): to hold N pictures it needs 25 + N frames, however slowly a
    // loaded machine passes them on.
    void waitForFrames(int64_t frames) {
        const int64_t from = plugin_->stats(kDid).videoFrames;
        EXPECT_TRUE(waitFor([&] { return plugin_->stats(kDid).videoFrames >= from + frames; }, 60s))
            << "the camera sent fewer than " << frames << " frames in a minute";
    }

    // Until `bytes` more sound was decoded (16 000 bytes a second of the camera's 8 kHz sound).
    void waitForSound(int64_t bytes) {
        const int64_t from = plugin_->stats(kDid).pcmBytes;
        EXPECT_TRUE(waitFor([&] { return plugin_->stats(kDid).pcmBytes >= from + bytes; }, 60s))
            << "fewer than " << bytes << " bytes of sound were decoded in a minute";
    }

    json call(const std::string& method, const json& args = json::object(),
              std::chrono::milliseconds timeout = 20s) {
        const uint64_t token = ++token_;
        plugin_->table()->invoke(plugin_->table()->self, "nimbrel_p2p", method.c_str(),
                                 args.dump().c_str(), token);
        return host_.waitReply(token, timeout);
    }

    void init(bool encrypt) {
        const json reply = call("APP_init", {{"bAutoReconnect", true},
                                             {"nEncryMethodOfMsg", encrypt},
                                             {"nEncryMethodOfAV", encrypt}});
        ASSERT_TRUE(reply.contains("success")) << reply.dump();
    }

    // Connected, with a player showing quality 1 (of the camera started here unless one runs).
    void connectAndPlay(bool encrypt) {
        init(encrypt);
        if (!camera_)
            startCamera();
        const json connect = call(
            "APP_connect",
            {{"deviceId", kDid}, {"stunServers", kServers}, {"accessKey", kKey}, {"localIp", ""}});
        ASSERT_TRUE(connect.contains("success")) << connect.dump();
        ASSERT_FALSE(host_.waitEvent(state(kDid, "10"), 30s).is_null()) << "not connected";
        const json prepared = call("preparePlay", {{"deviceId", kDid}});
        ASSERT_TRUE(prepared["success"].is_number_integer()) << prepared.dump();
        texture_ = prepared["success"].get<int64_t>();
        ASSERT_GT(texture_, 0);
        ASSERT_TRUE(call("startVideo", {{"deviceId", kDid}, {"quality", 1}, {"isMute", 1}})
                        .contains("success"));
        ASSERT_FALSE(host_
                         .waitEvent(
                             [](const json& e) {
                                 return e.value("channel", "") == "nimbrel_av_callback" &&
                                        e.value("pSN", "") == kDid && e.value("avType", 0) == 1;
                             },
                             15s)
                         .is_null())
            << "no first picture";
    }

    // The texture's picture, or an empty vector.
    std::vector<uint8_t> texture(int& width, int& height) {
        const auto* t = plugin_->table();
        int32_t w = 0, h = 0;
        if (t->copy_texture(t->self, texture_, nullptr, 0, &w, &h) != -1)
            return {};
        std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4);
        if (t->copy_texture(t->self, texture_, rgba.data(), static_cast<int64_t>(rgba.size()), &w,
                            &h) != 1) {
            return {};
        }
        width = w;
        height = h;
        return rgba;
    }

    // Waits for `done`; the bound grows in the sanitizer trees.
    bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
        const auto end = std::chrono::steady_clock::now() + testbed::patience(timeout);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            std::this_thread::sleep_for(20ms);
        }
        return true;
    }

    fs::path dir_;
    std::unique_ptr<LabPeer> servers_, camera_;
    Host host_;
    std::unique_ptr<nimbrel::runner::SdkPlugin> plugin_;
    uint64_t token_ = 0;
    int64_t texture_ = 0;
};

TEST_F(SdkPluginLab, LivePictureAsTextureAndCommandsAtTheCameraWithRc4On) {
    connectAndPlay(true);
    ASSERT_TRUE(camera_->waitLine("CRYPT", 1s));
    EXPECT_EQ(camera_->lines("CRYPT")[0], "CRYPT msg=1 av=1");
    EXPECT_EQ(camera_->lines("AUTH ")[0], "AUTH OK");
    // The play command as the camera read it (decrypted): 256 with the quality.
    EXPECT_EQ(camera_->lines("MSG 256")[0], "MSG 256 - 01000000");

    int width = 0, height = 0;
    std::vector<uint8_t> picture = texture(width, height);
    ASSERT_FALSE(picture.empty());
    EXPECT_EQ(width, 320);
    EXPECT_EQ(height, 240);
    EXPECT_EQ(barsMismatch(picture.data(), width, height, 4), "");
    EXPECT_GT(host_.framesOf(texture_), 0) << "no new-picture notice";

    // Quality: the camera switches clips and the texture follows.
    ASSERT_TRUE(call("changeQuality", {{"deviceId", kDid}, {"quality", 2}}).contains("success"));
    ASSERT_TRUE(camera_->waitLine("MSG 270", 5s));
    EXPECT_EQ(camera_->lines("MSG 270")[0], "MSG 270 - 02000000");
    ASSERT_TRUE(waitFor([&] { return plugin_->stats(kDid).width == 160; }, 10s));
    picture = texture(width, height);
    ASSERT_EQ(width, 160);
    EXPECT_EQ(barsMismatch(picture.data(), width, height, 4), "");

    // The size a view shows the texture at: the pictures come converted to it, and at their
    // own size again once no view says one.
    const auto* table = plugin_->table();
    ASSERT_NE(table->show_texture_size, nullptr);
    for (auto [w, h] : {std::pair{400, 150}, std::pair{0, 0}}) {
        table->show_texture_size(table->self, texture_, w, h);
        const int expected = w != 0 ? w : 160;
        ASSERT_TRUE(waitFor(
            [&] {
                picture = texture(width, height);
                return width == expected;
            },
            10s))
            << "pictures at " << w << "x" << h << " never came";
        EXPECT_EQ(height, w != 0 ? h : 120);
        EXPECT_EQ(barsMismatch(picture.data(), width, height, 4), "");
    }

    // Pan-tilt: a press moves until the release sends the stop.
    for (int cmd : {1, 2, 3, 4, 0}) {
        ASSERT_TRUE(call("ptzControl", {{"deviceId", kDid}, {"cmd", cmd}, {"bOneStep", false}})
                        .contains("success"));
    }
    ASSERT_TRUE(camera_->waitLine("MSG 272", 5s, 5));
    const auto ptz = camera_->lines("MSG 272");
    const std::string zeros(28, '0');
    EXPECT_EQ(ptz[0], "MSG 272 - 0101" + zeros);
    EXPECT_EQ(ptz[2], "MSG 272 - 0301" + zeros);
    EXPECT_EQ(ptz[4], "MSG 272 - 0001" + zeros);
    EXPECT_EQ(camera_->lines("PTZ ").back(), "PTZ 0 1");
    EXPECT_TRUE(call("ptzControl", {{"deviceId", kDid}, {"cmd", 9}}).contains("error"));

    // Sound: decoded while on and played; openal-soft's file writer stands for the speaker, and
    // the device closes (the file complete) when the sound goes off.
    const fs::path wav = dir_ / "speaker.wav";
    {
        std::ofstream conf(dir_ / "alsoft.conf");
        conf << "[wave]\nfile = " << wav.string() << "\n";
    }
    ::setenv("ALSOFT_DRIVERS", "wave", 1);
    ::setenv("ALSOFT_CONF", (dir_ / "alsoft.conf").c_str(), 1);
    ASSERT_TRUE(call("startAudio", {{"deviceId", kDid}}).contains("success"));
    ASSERT_TRUE(waitFor([&] { return plugin_->stats(kDid).pcmBytes > 16000; }, 60s))
        << "no sound decoded";
    waitForSound(8000);
    ASSERT_TRUE(call("stopAudio", {{"deviceId", kDid}}).contains("success"));
    ASSERT_TRUE(camera_->waitLine("MSG 262", 5s));
    EXPECT_EQ(camera_->lines("MSG 260").size(), 1u);
    int status = 0;
    const std::string levels = run(std::string(ZQ_FFMPEG) + " -nostdin -v info -i '" +
                                       wav.string() + "' -af volumedetect -f null - 2>&1",
                                   &status);
    ASSERT_EQ(status, 0) << levels;
    const size_t mean = levels.find("mean_volume: ");
    ASSERT_NE(mean, std::string::npos) << levels;
    // The camera's tone (ffmpeg's sine, about -21 dB), not silence.
    EXPECT_GT(std::stod(levels.substr(mean + 13)), -35.0) << levels;

    // Lens: the answer arrives as message 279 (decrypted by the plugin's side).
    size_t from = host_.eventCount();
    ASSERT_TRUE(call("changeFocus", {{"deviceId", kDid}, {"focus", 1}}).contains("success"));
    ASSERT_TRUE(call("getFocus", {{"deviceId", kDid}}).contains("success"));
    json lens = host_.waitEvent(message(279), 5s, from);
    ASSERT_FALSE(lens.is_null());
    EXPECT_EQ(lens["pMsg"], "1");

    // Wake: the record the camera checks (MD5 over the times and the key), answered by 145.
    from = host_.eventCount();
    ASSERT_TRUE(call("wakeUp", {{"deviceId", kDid}}).contains("success"));
    ASSERT_TRUE(camera_->waitLine("MSG 144", 5s));
    const std::string wake = camera_->lines("MSG 144")[0].substr(std::string("MSG 144 - ").size());
    ASSERT_EQ(wake.size(), 64u);
    // A little-endian 32-bit field of the record, as decimal text.
    auto le32 = [&](size_t byte) {
        std::string bigEndian;
        for (int k = 3; k >= 0; --k)
            bigEndian += wake.substr((byte + k) * 2, 2);
        return std::to_string(std::stoul(bigEndian, nullptr, 16));
    };
    const std::string signed_ = le32(16) + ":" + le32(20) + ":" + kKey;
    EXPECT_EQ(wake.substr(0, 32),
              mediatest::md5Hex(reinterpret_cast<const uint8_t*>(signed_.data()), signed_.size()));
    EXPECT_EQ(wake.substr(48), std::string(16, '0')) << "bytes 24-31 are zero";
    EXPECT_FALSE(host_.waitEvent(message(145), 5s, from).is_null());

    // The preview request after a connect.
    ASSERT_TRUE(
        call("sendEmptyCommand", {{"deviceId", kDid}, {"msgType", 518}}).contains("success"));
    ASSERT_TRUE(camera_->waitLine("MSG 518", 5s));

    // Stop, release, disconnect.
    ASSERT_TRUE(call("stopVideo", {{"deviceId", kDid}}).contains("success"));
    ASSERT_TRUE(camera_->waitLine("MSG 258", 5s));
    ASSERT_TRUE(call("destroyPlay", {{"deviceId", kDid}}).contains("success"));
    EXPECT_TRUE(texture(width, height).empty()) << "the texture outlived its player";
    ASSERT_TRUE(call("APP_disconnect", {{"deviceId", kDid}}).contains("success"));
    EXPECT_TRUE(call("ptzControl", {{"deviceId", kDid}, {"cmd", 1}}).contains("error"))
        << "a command after the disconnect reported success";
}

TEST_F(SdkPluginLab, RecordingAndSnapshotWithRc4OffPassFfprobeAndDjpeg) {
    connectAndPlay(false);
    ASSERT_TRUE(camera_->waitLine("CRYPT", 1s));
    EXPECT_EQ(camera_->lines("CRYPT")[0], "CRYPT msg=0 av=0");

    const fs::path folder = dir_ / "records";
    const json started = call("startRecord", {{"deviceId", kDid}, {"path", folder.string()}});
    ASSERT_TRUE(started["success"].is_string()) << started.dump();
    waitForFrames(25 + 12);
    const json stopped = call("stopRecord", {{"deviceId", kDid}});
    ASSERT_TRUE(stopped["success"].is_string()) << stopped.dump();
    const std::string mp4 = stopped["success"];
    EXPECT_EQ(fs::path(mp4).parent_path(), folder);
    EXPECT_EQ(fs::path(mp4).extension(), ".mp4");
    int status = 0;
    const std::string probe =
        run(std::string(ZQ_FFPROBE) +
                " -v error -select_streams v:0 -count_frames -show_entries "
                "stream=codec_name,width,height,nb_read_frames -of csv=p=0 '" +
                mp4 + "' 2>&1",
            &status);
    ASSERT_EQ(status, 0) << probe;
    std::istringstream fields(probe);
    std::string codec, w, h, frames;
    std::getline(fields, codec, ',');
    std::getline(fields, w, ',');
    std::getline(fields, h, ',');
    std::getline(fields, frames);
    EXPECT_EQ(codec, "h264");
    EXPECT_EQ(w, "320");
    EXPECT_EQ(h, "240");
    // 37 frames, less what came before the first key frame (one in 25).
    EXPECT_GE(std::stoi(frames), 10) << "37 frames at one key frame in 25";
    // A second stop has nothing to end.
    EXPECT_TRUE(call("stopRecord", {{"deviceId", kDid}}).contains("error"));

    const json shot = call("snapshot", {{"deviceId", kDid}, {"path", folder.string()}});
    ASSERT_TRUE(shot["success"].is_string()) << shot.dump();
    const std::string jpeg = shot["success"];
    EXPECT_EQ(fs::path(jpeg).extension(), ".jpg");
    const fs::path ppm = dir_ / "shot.ppm";
    run("djpeg -pnm -outfile '" + ppm.string() + "' '" + jpeg + "' 2>&1", &status);
    ASSERT_EQ(status, 0);
    std::ifstream in(ppm, std::ios::binary);
    std::string magic;
    int pw = 0, ph = 0, maxval = 0;
    in >> magic >> pw >> ph >> maxval;
    in.get();
    ASSERT_EQ(magic, "P6");
    ASSERT_EQ(pw, 320);
    ASSERT_EQ(ph, 240);
    std::vector<uint8_t> rgb(static_cast<size_t>(pw) * ph * 3);
    in.read(reinterpret_cast<char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
    EXPECT_EQ(barsMismatch(rgb.data(), pw, ph, 3), "");

    // The video's end ends a recording under way.
    ASSERT_TRUE(
        call("startRecord", {{"deviceId", kDid}, {"path", folder.string()}}).contains("success"));
    waitForFrames(25 + 5);
    ASSERT_TRUE(call("stopVideo", {{"deviceId", kDid}}).contains("success"));
    EXPECT_TRUE(call("stopRecord", {{"deviceId", kDid}}).contains("error"));
    size_t mp4s = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        mp4s += entry.path().extension() == ".mp4";
    }
    EXPECT_EQ(mp4s, 2u);

    // TS to MP4 through sdk/media: a clip with B-frames and 48 kHz AAC keeps every picture and
    // its sound at its own rate.
    const fs::path ts = dir_ / "clip.ts", out = dir_ / "clip.mp4";
    run(std::string(ZQ_FFMPEG) +
            " -v error -y -nostdin -f lavfi -i testsrc=size=160x120:rate=25 -f lavfi -i "
            "sine=f=440:r=48000 -t 1 -pix_fmt yuv420p -c:v libx264 -bf 2 -c:a aac -ar 48000 "
            "-f mpegts '" +
            ts.string() + "' 2>&1",
        &status);
    ASSERT_EQ(status, 0);
    const json converted = call("ts2Mp4", {{"inFile", ts.string()}, {"outFile", out.string()}});
    ASSERT_EQ(converted, json({{"success", 0}})) << converted.dump();
    const std::string streams = run(
        std::string(ZQ_FFPROBE) +
            " -v error -count_frames -show_entries stream=codec_type,nb_read_frames,sample_rate "
            "-of compact=p=0:nk=1 '" +
            out.string() + "' 2>&1",
        &status);
    EXPECT_EQ(status, 0);
    EXPECT_NE(streams.find("video|25\n"), std::string::npos) << streams;
    EXPECT_NE(streams.find("audio|48000|"), std::string::npos) << streams;
}

namespace {

struct Probed {
    std::string videoCodec;
    int pictures = 0;
    double container = 0, video = 0, sound = 0;
    // Where each stream starts and ends (start_time + duration), and where its decoded sound is
    // first heard: the AAC encoder's silent priming may lead the sound track.
    double videoStart = -1, videoEnd = -1, soundStart = -1, soundEnd = -1, heardFrom = -1;
};

// What ffprobe reads in a recording: its pictures counted by decoding, and the durations the
// container and each stream give.
Probed probeRecording(const std::string& file) {
    int status = 0;
    const std::string text =
        run(std::string(ZQ_FFPROBE) +
                " -v error -count_frames -show_entries "
                "format=duration:stream=codec_type,codec_name,nb_read_frames,start_time,duration "
                "-of json '" +
                file + "' 2>&1",
            &status);
    Probed p;
    EXPECT_EQ(status, 0) << text;
    const json j = json::parse(text, nullptr, false);
    if (!j.is_object())
        return p;
    p.container = std::stod(j["format"]["duration"].get<std::string>());
    for (const json& s : j["streams"]) {
        const double start = std::stod(s.value("start_time", "-1"));
        if (s["codec_type"] == "video") {
            p.videoCodec = s["codec_name"];
            p.pictures = std::stoi(s["nb_read_frames"].get<std::string>());
            p.video = std::stod(s["duration"].get<std::string>());
            p.videoStart = start;
            p.videoEnd = start + p.video;
        } else if (s["codec_type"] == "audio") {
            p.sound = std::stod(s["duration"].get<std::string>());
            p.soundStart = start;
            p.soundEnd = start + p.sound;
        }
    }
    if (p.soundStart < 0)
        return p;
    const std::string pcm = run(std::string(ZQ_FFMPEG) + " -v error -nostdin -i '" + file +
                                    "' -map 0:a -f s16le -ac 1 -ar 8000 -",
                                &status);
    for (size_t at = 0; at + 2 <= pcm.size(); at += 2) {
        int16_t v;
        std::memcpy(&v, pcm.data() + at, 2);
        if (std::abs(static_cast<int>(v)) > 1000) {
            p.heardFrom = p.soundStart + static_cast<double>(at / 2) / 8000;
            break;
        }
    }
    return p;
}

}  // namespace

// H.265 as x265 writes it: quality 1 with IDR_N_LP key frames (x265's default), quality 2 with
// an open GOP whose later key frames are CRA pictures. Each recording holds pictures, and its
// container lasts as long as its media, also when the camera's sound clock runs ahead of its
// picture clock (the picture restarted by a quality change while the sound went on).
TEST_F(SdkPluginLab, H265RecordingsStartAtEveryKeyFrameKindAndLastAsLongAsTheirMedia) {
    const fs::path idr = dir_ / "idr.hevc", cra = dir_ / "cra.hevc";
    for (const auto& [file, params] :
         {std::pair{idr, std::string("keyint=25:min-keyint=25:scenecut=0")},
          std::pair{cra, std::string("keyint=25:min-keyint=25:scenecut=0:open-gop=1")}}) {
        int status = 0;
        run(std::string(ZQ_FFMPEG) +
                " -v error -y -nostdin -f lavfi -i pal100bars=size=320x240:rate=25 -t 3 "
                "-pix_fmt yuv420p -c:v libx265 -preset ultrafast -x265-params "
                "info=0:log-level=error:aud=1:bframes=0:" +
                params + " -f hevc '" + file.string() + "' 2>&1",
            &status);
        ASSERT_EQ(status, 0);
    }
    startCameraWith(kKey, idr, cra);
    connectAndPlay(false);
    const fs::path folder = dir_ / "records";
    auto record = [&](int64_t frames) {
        const json started = call("startRecord", {{"deviceId", kDid}, {"path", folder.string()}});
        EXPECT_TRUE(started["success"].is_string()) << started.dump();
        waitForFrames(frames);
        const json stopped = call("stopRecord", {{"deviceId", kDid}});
        EXPECT_TRUE(stopped["success"].is_string()) << stopped.dump();
        return stopped.value("success", std::string());
    };

    const std::string first = record(25 + 12);
    ASSERT_FALSE(first.empty());
    const Probed a = probeRecording(first);
    EXPECT_EQ(a.videoCodec, "hevc");
    EXPECT_GE(a.pictures, 10);
    EXPECT_NEAR(a.container, a.video, 0.04);

    // Sound on, then the picture restarts while the sound's clock runs on.
    ASSERT_TRUE(call("startAudio", {{"deviceId", kDid}}).contains("success"));
    ASSERT_TRUE(waitFor([&] { return plugin_->stats(kDid).pcmBytes > 8000; }, 60s))
        << "no sound decoded";
    // The sound's clock 1.5 s on.
    waitForSound(24000);
    ASSERT_TRUE(call("changeQuality", {{"deviceId", kDid}, {"quality", 2}}).contains("success"));
    ASSERT_TRUE(camera_->waitLine("MSG 270", 5s));
    // Past the clip's first key frame (an IDR, its frame 0) and the next (a CRA, frame 25): the
    // recording starts at the CRA picture of frame 50.
    waitForFrames(30);
    const std::string second = record(25 + 28);
    ASSERT_FALSE(second.empty());
    const Probed b = probeRecording(second);
    EXPECT_EQ(b.videoCodec, "hevc");
    EXPECT_GE(b.pictures, 25);
    EXPECT_GT(b.sound, 1.0) << "the sound was not recorded";
    // The container says what its media last: within one picture of the longer stream.
    EXPECT_NEAR(b.container, std::max(b.video, b.sound), 0.04);
    // The tracks start and end together: the sound is heard from the first picture on, and
    // the AAC encoder hands over all it holds at the close.
    std::printf("%s: video %.3f-%.3f s, sound %.3f-%.3f s (heard from %.3f s), file %.3f s\n",
                second.c_str(), b.videoStart, b.videoEnd, b.soundStart, b.soundEnd, b.heardFrom,
                b.container);
    EXPECT_NEAR(b.soundStart, b.videoStart, 0.1);
    EXPECT_NEAR(b.heardFrom, b.videoStart, 0.1);
    EXPECT_NEAR(b.soundEnd, b.videoEnd, 0.1);
    int status = 0;
    const std::string decode = run(
        std::string(ZQ_FFMPEG) + " -v error -nostdin -i '" + second + "' -f null - 2>&1", &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(decode, "");

    // What follows SIGTERM in the runner: its event loop ends and the plugin goes, with a
    // recording under way; the file is whole.
    const json started = call("startRecord", {{"deviceId", kDid}, {"path", folder.string()}});
    ASSERT_TRUE(started["success"].is_string()) << started.dump();
    waitForFrames(25 + 12);
    plugin_->table()->detach(plugin_->table()->self);
    plugin_.reset();
    const Probed c = probeRecording(started["success"].get<std::string>());
    EXPECT_EQ(c.videoCodec, "hevc");
    EXPECT_GE(c.pictures, 10);
}

// A camera whose key frames come 13 s apart: a recording started just after one waits for the
// next and keeps it.
TEST_F(SdkPluginLab, RecordingsWaitForTheNextKeyFrameOfALongInterval) {
    const fs::path clip = dir_ / "long.h264";
    int status = 0;
    run(std::string(ZQ_FFMPEG) +
            " -v error -y -nostdin -f lavfi -i pal100bars=size=320x240:rate=25 -t 14 "
            "-pix_fmt yuv420p -c:v libx264 -preset ultrafast -g 325 -keyint_min 325 "
            "-x264-params aud=1:scenecut=0 -f h264 '" +
            clip.string() + "' 2>&1",
        &status);
    ASSERT_EQ(status, 0);
    startCameraWith(kKey, clip, clip);
    connectAndPlay(false);
    const fs::path folder = dir_ / "records";
    const json started = call("startRecord", {{"deviceId", kDid}, {"path", folder.string()}});
    ASSERT_TRUE(started["success"].is_string()) << started.dump();
    // Past the next key frame (frame 325) and a second of pictures after it.
    waitForFrames(325 + 25);
    const json stopped = call("stopRecord", {{"deviceId", kDid}});
    ASSERT_TRUE(stopped["success"].is_string()) << stopped.dump();
    const std::string probe = run(std::string(ZQ_FFPROBE) +
                                      " -v error -select_streams v:0 -count_frames -show_entries "
                                      "stream=nb_read_frames -of csv=p=0 '" +
                                      stopped["success"].get<std::string>() + "' 2>&1",
                                  &status);
    ASSERT_EQ(status, 0) << probe;
    EXPECT_GE(std::stoi(probe), 20) << "a second of pictures after the key frame";
}

// A runner killed with SIGKILL in the middle of a recording (sound on) leaves a file without
// its index; the next recording started in that folder finishes it first, and ffprobe then
// reads all but its last seconds. The recording runs in a process of its own, forked before it
// connects, so that the kill is a real one.
TEST_F(SdkPluginLab, RecordingCutOffBySigkillIsRepairedByTheNextRecording) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "ThreadSanitizer does not follow a process forked with threads running";
#endif
    startCamera();
    const fs::path folder = dir_ / "records";
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(ready[0]);
        // The plugin inherited from the parent has no worker here: a fresh one records.
        (void)plugin_.release();
        plugin_ = std::make_unique<nimbrel::runner::SdkPlugin>();
        plugin_->table()->attach(plugin_->table()->self, host_.table());
        connectAndPlay(false);
        bool ok = !::testing::Test::HasFailure() &&
                  call("startAudio", {{"deviceId", kDid}}).contains("success") &&
                  waitFor([&] { return plugin_->stats(kDid).pcmBytes > 8000; }, 30s);
        const json started =
            ok ? call("startRecord", {{"deviceId", kDid}, {"path", folder.string()}}) : json();
        ok = ok && started["success"].is_string();
        // Six seconds of pictures past the first key frame.
        if (ok)
            waitForFrames(25 + 150);
        const char answer = ok && !::testing::Test::HasFailure() ? '1' : '0';
        (void)!::write(ready[1], &answer, 1);
        for (;;)
            ::pause();
    }
    ::close(ready[1]);
    pollfd p{ready[0], POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 240000), 1) << "the recording process never got far";
    char answer = '0';
    EXPECT_EQ(::read(ready[0], &answer, 1), 1);
    ::close(ready[0]);
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_EQ(answer, '1') << "the recording process could not record";

    std::vector<fs::path> cut;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().extension() == ".mp4")
            cut.push_back(entry.path());
    ASSERT_EQ(cut.size(), 1u);
    const fs::path journal = folder / ("." + cut[0].filename().string() + ".journal");
    ASSERT_TRUE(fs::exists(journal));
    run(std::string(ZQ_FFPROBE) + " -v error '" + cut[0].string() + "' 2>&1", &status);
    EXPECT_NE(status, 0) << "the cut-off file was readable before its repair";

    // This process has no camera playing: the recording itself is refused, the repair runs.
    init(false);
    EXPECT_TRUE(
        call("startRecord", {{"deviceId", kDid}, {"path", folder.string()}}).contains("error"));
    EXPECT_FALSE(fs::exists(journal));
    const Probed repaired = probeRecording(cut[0].string());
    EXPECT_EQ(repaired.videoCodec, "h264");
    // Of the six seconds and more recorded, at most the last two or three are lost.
    EXPECT_GE(repaired.video, 3.0);
    EXPECT_GE(repaired.pictures, 75);
    EXPECT_GE(repaired.sound, 2.5) << "the sound was not kept";
    // Every picture and sound frame decodes.
    run(std::string(ZQ_FFMPEG) + " -v error -nostdin -xerror -i '" + cut[0].string() +
            "' -f null - 2>&1",
        &status);
    EXPECT_EQ(status, 0);
}

// The camera's video stops by itself while its session and sound go on: the texture keeps its
// last picture, and the plugin's picture timer tells the client (av event 2) that no picture
// comes, once; a new start of the video (the client's retry) brings the pictures back with
// event 1.
TEST_F(SdkPluginLab, VideoThatStopsWhileTheSoundGoesOnIsReportedAndARetryBringsItBack) {
    startCameraWith(kKey, dir_ / "q1.h264", dir_ / "q2.h264", {"--video-stall-after", "3"});
    connectAndPlay(false);
    ASSERT_TRUE(call("startAudio", {{"deviceId", kDid}}).contains("success"));
    ASSERT_TRUE(camera_->waitLine("VIDEO STALLED", 30s));
    const auto isType = [](int type) {
        return [type](const json& e) {
            return e.value("channel", "") == "nimbrel_av_callback" && e.value("pSN", "") == kDid &&
                   e.value("avType", 0) == type;
        };
    };
    const json report = host_.waitEvent(isType(2), 60s);
    ASSERT_FALSE(report.is_null()) << "the stopped video was never reported";
    const auto atReport = plugin_->stats(kDid);
    EXPECT_EQ(atReport.noPictureReports, 1);
    EXPECT_GT(atReport.pictures, 0);
    // The sound goes on, the pictures do not, and nothing more is reported meanwhile.
    ASSERT_TRUE(
        waitFor([&] { return plugin_->stats(kDid).pcmBytes > atReport.pcmBytes + 16000; }, 30s))
        << "the sound stopped with the video";
    EXPECT_EQ(plugin_->stats(kDid).pictures, atReport.pictures);
    EXPECT_EQ(plugin_->stats(kDid).noPictureReports, 1);

    const size_t from = host_.eventCount();
    ASSERT_TRUE(call("stopVideo", {{"deviceId", kDid}}).contains("success"));
    ASSERT_TRUE(call("startVideo", {{"deviceId", kDid}, {"quality", 1}, {"isMute", 1}})
                    .contains("success"));
    EXPECT_FALSE(host_.waitEvent(isType(1), 30s, from).is_null()) << "no picture after the retry";
    EXPECT_TRUE(waitFor([&] { return plugin_->stats(kDid).pictures >= 10; }, 30s));
}

TEST_F(SdkPluginLab, FailuresAreReportedAsFailures) {
    init(true);
    // Before any camera: nothing to play, snap or record.
    EXPECT_TRUE(
        call("startVideo", {{"deviceId", kDid}, {"quality", 1}, {"isMute", 1}}).contains("error"));
    EXPECT_TRUE(call("snapshot", {{"deviceId", kDid}, {"path", dir_.string()}}).contains("error"));
    EXPECT_TRUE(call("startRecord", {{"deviceId", kDid}, {"path", (dir_ / "none").string()}})
                    .contains("error"));
    EXPECT_TRUE(call("changeQuality", {{"deviceId", kDid}, {"quality", 1}}).contains("error"));
    EXPECT_TRUE(call("APP_connect", {{"deviceId", kDid}, {"stunServers", ""}, {"accessKey", kKey}})
                    .contains("error"));
    EXPECT_TRUE(call("ts2Mp4", {{"inFile", (dir_ / "missing.ts").string()},
                                {"outFile", (dir_ / "x.mp4").string()}})
                    .contains("error"));
    EXPECT_EQ(call("noSuchMethod"), json({{"notImplemented", true}}));

    // The wrong key: the camera refuses it, the plugin reports state 2.
    startCamera("another-key");
    ASSERT_TRUE(
        call("APP_connect",
             {{"deviceId", kDid}, {"stunServers", kServers}, {"accessKey", kKey}, {"localIp", ""}})
            .contains("success"));
    EXPECT_FALSE(host_.waitEvent(state(kDid, "2"), 30s).is_null()) << "no wrong-key state";
    ASSERT_TRUE(camera_->waitLine("AUTH BAD", 1s));
    EXPECT_TRUE(host_.waitEvent(state(kDid, "10"), 0ms).is_null());
    ASSERT_TRUE(call("APP_disconnect", {{"deviceId", kDid}}).contains("success"));
    camera_.reset();

    // The camera gone in the middle of the video: a lost connection, then failed commands.
    startCamera();
    ASSERT_TRUE(
        call("APP_connect",
             {{"deviceId", kDid}, {"stunServers", kServers}, {"accessKey", kKey}, {"localIp", ""}})
            .contains("success"));
    ASSERT_FALSE(host_.waitEvent(state(kDid, "10"), 30s).is_null());
    const size_t from = host_.eventCount();
    camera_->stop();
    const json lost = host_.waitEvent(
        [](const json& e) {
            return e.value("nMsgType", 0) == 153 && e.value("pSN", "") == kDid &&
                   (e.value("pMsg", "") == "4" || e.value("pMsg", "") == "5" ||
                    e.value("pMsg", "") == "6");
        },
        60s, from);
    ASSERT_FALSE(lost.is_null()) << "the lost camera was never reported";
    EXPECT_TRUE(call("ptzControl", {{"deviceId", kDid}, {"cmd", 1}}).contains("error"));
}

}  // namespace
