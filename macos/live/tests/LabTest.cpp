// The live session end to end: the real device SDK, the test rendezvous servers of
// testbed/p2p and the simulated camera of testbed/camera, inside a private network made by
// testbed/netns/netns-run (the cases skip elsewhere). The camera facts come from the table
// facade; the microphone is an injected 440 Hz tone.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <thread>

#include "LabSupport.h"
#include "LiveTestSupport.h"
#include "RecordingChecks.h"
#include "TestSupport.h"
#include "ToolSupport.h"
#include "macos/live/OpenALPlayer.h"
#include "macos/live/TQHandleAVData.h"
#include "macos/live/TalkAudio.h"
#include "macos/live/ZQConnectionManager.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/json/Json.h"

using namespace livetest;
using namespace std::chrono_literals;

namespace {

// The facade hands this list out in SetUp and the RC4 case passes it straight to APP_setServInfo,
// so both ways of connecting look for the camera on the same loopback servers.
const char* kServers = "127.0.0.1,127.0.0.2,127.0.0.3";

// The microphone: a 440 Hz tone in 1280-byte buffers, one every 80 ms.
class ToneCapture : public PcmCaptureSource {
  public:
    // A std::thread that is still joinable when destroyed ends the program, and the loop uses this
    // object's fields, so the thread has to be joined before they go.
    ~ToneCapture() override { stop(); }
    // Returns at once; the buffers arrive through `deliver` on the thread made here. running_ is
    // set before the thread exists, since the loop would otherwise see false and end straight
    // away. A second start needs a stop() first, because assigning over a joinable std::thread
    // terminates the program.
    bool start(int32_t rate, uint32_t bufferBytes, Deliver deliver) override {
        running_ = true;
        thread_ = std::thread([this, rate, bufferBytes, deliver = std::move(deliver)] {
            size_t sample = 0;
            auto next = std::chrono::steady_clock::now();
            while (running_) {
                // The running sample count keeps the sine in phase from one buffer to the next;
                // starting each at 0 would put clicks at the joins and blur the measured
                // frequency. Samples are 16-bit, so 1280 bytes are 640 samples, which is 80 ms at
                // 8000 Hz.
                const std::string pcm = sinePcm(440, rate, bufferBytes / 2, sample);
                sample += bufferBytes / 2;
                deliver(reinterpret_cast<const uint8_t*>(pcm.data()), bufferBytes);
                // The wake-up time advances from the previous target, not from now, so the time
                // spent in `deliver` does not add up as drift. After a late delivery, sleep_until
                // returns at once until the schedule is caught up.
                next += 80ms;
                std::this_thread::sleep_until(next);
            }
        });
        return true;
    }
    // Once this returns, no further buffer is delivered. The join can last for the rest of an 80
    // ms sleep, and it must not be called from inside `deliver`, where the thread would be joining
    // itself. A repeated call finds nothing to join and does nothing.
    void stop() override {
        running_ = false;
        if (thread_.joinable())
            thread_.join();
    }

  private:
    std::atomic<bool> running_{false};
    std::thread thread_;
};

// Builds a small world for each case: freshly encoded clips in a temporary directory, the
// rendezvous servers as a child process, a fake facade for the camera facts, and a connection
// manager on the real SDK. A case first calls startCamera, then describes the camera to facade_
// under the same id and key, loads the cameras and connects. The children are observed through the
// lines they print and the files they write in dir_, while the manager is observed through its
// status and its observers.
class LiveLab : public ::testing::Test {
  protected:
    void SetUp() override {
        // The skip leaves SetUp and the case's body does not run, but gtest still calls TearDown,
        // which is why started_ exists.
        if (std::getenv("ZQ_NETNS_NODES") == nullptr) {
            GTEST_SKIP() << "runs only inside testbed/netns/netns-run";
        }
        dir_ = makeTempDir("live-lab");
        const std::string ff = std::string(ZQ_FFMPEG) + " -v error -y -nostdin ";
        // Quality 1 and 2: H.264 in two sizes; quality 5: H.265; audio: A-law at 8000 Hz.
        const std::vector<std::string> media = {
            "-f lavfi -i testsrc=size=160x120:rate=25 -t 2 -pix_fmt yuv420p -c:v libx264 -g 25 "
            "-x264-params aud=1 -f h264 '" +
                (dir_ / "q1.h264").string() + "'",
            "-f lavfi -i testsrc=size=320x240:rate=25 -t 2 -pix_fmt yuv420p -c:v libx264 -g 25 "
            "-x264-params aud=1 -f h264 '" +
                (dir_ / "q2.h264").string() + "'",
            "-f lavfi -i testsrc=size=320x240:rate=25 -t 2 -pix_fmt yuv420p -c:v libx265 "
            "-x265-params aud=1:log-level=error:bframes=0:keyint=25 -f hevc '" +
                (dir_ / "q5.h265").string() + "'",
            "-f lavfi -i sine=frequency=300:sample_rate=8000 -t 2 -ac 1 -c:a pcm_alaw -f alaw '" +
                (dir_ / "audio.alaw").string() + "'"};
        for (const auto& args : media) {
            // A failed ASSERT leaves SetUp with started_ still false, so TearDown does not touch a
            // manager that was never made.
            int status = 0;
            runTool(ff + args, &status);
            ASSERT_EQ(status, 0) << args;
        }
        // record.jsonl is the servers' log of what they receive; countLogins reads it to learn
        // when a camera has registered.
        servers_ = std::make_unique<Logged>(std::vector<std::string>{
            ZQ_PYTHON3, std::string(ZQ_SOURCE_DIR) + "/testbed/p2p/rendezvous.py", "--config", "{}",
            "--record", (dir_ / "record.jsonl").string()});
        ASSERT_TRUE(servers_->waitLine("READY", 10s)) << "the test servers did not start";

        // The facade and the capture factory are installed outside the fixture and would outlast
        // it, so TearDown sets both back to null.
        facade_ = std::make_shared<FakeFacade>();
        facade_->setServers(kServers);
        installCameraFacade(facade_);
        setPcmCaptureSourceFactory([] { return std::make_unique<ToneCapture>(); });
        manager_ = ZQConnectionManager::make(makeDeviceSdk(), center_);
        started_ = true;
    }
    void TearDown() override {
        if (!started_)
            return;
        // The order matters: the manager lets go of its sessions, the SDK is shut down, and only
        // then is the manager destroyed. The child processes follow, and the directory they write
        // to is removed last.
        manager_->Clean();
        // The SDK's threads end before the session object they call goes.
        APP_uninit();
        manager_.reset();
        camera_.reset();
        servers_.reset();
        setPcmCaptureSourceFactory(nullptr);
        installCameraFacade(nullptr);
        std::filesystem::remove_all(dir_);
    }

    // Clips are keyed by the quality number a client asks for: 1, 2 or 5. To restart a camera,
    // reset camera_ first: the assignment below launches the new process before it destroys the
    // old one. The ASSERTs here leave only this helper, not the calling case.
    void startCamera(const std::string& did, const std::string& key) {
        camera_ = std::make_unique<Logged>(std::vector<std::string>{
            ZQ_PYTHON3,     std::string(ZQ_SOURCE_DIR) + "/testbed/camera/sim_camera.py",
            "--did",        did,
            "--key",        key,
            "--idle",       "20",
            "--sessions",   "100",
            "--clip",       "1=" + (dir_ / "q1.h264").string(),
            "--clip",       "2=" + (dir_ / "q2.h264").string(),
            "--clip",       "5=" + (dir_ / "q5.h265").string(),
            "--audio",      (dir_ / "audio.alaw").string(),
            "--audio-rate", "8000",
            "--heard",      (dir_ / "heard.pcm").string()});
        ASSERT_TRUE(camera_->waitLine("PORT", 10s));
        // Logged in to the servers.
        ASSERT_TRUE(
            platform::dispatch::runUntil([&] { return countLogins(did) > loginsSeen_; }, 10s));
        // The record keeps the logins of earlier runs, so a restart has to be told apart from
        // them. The first start waits for a count above 0 and stores, say, 1; a second start with
        // the same id then waits for 2.
        loginsSeen_ = countLogins(did);
    }
    // Reads the whole record again on each call, as the servers go on appending to it. A line
    // caught half written fails to parse without throwing, is not an object and is passed over;
    // the next poll sees it complete.
    size_t countLogins(const std::string& did) {
        std::ifstream in(dir_ / "record.jsonl");
        std::string line;
        size_t n = 0;
        while (std::getline(in, line)) {
            auto r = platform::Json::parse(line, nullptr, false);
            if (r.is_object() && r.value("type", "") == "dev_lgn_crc" && r.value("did", "") == did)
                ++n;
        }
        return n;
    }
    bool waitStatus(const std::string& did, int status, std::chrono::milliseconds timeout) {
        return platform::dispatch::runUntil(
            [&] { return manager_->statusForCamera(did) == status; }, timeout);
    }
    // The predicate is never true, so this lasts the full duration while runUntil does its work.
    // Cases use it to show that something does not happen.
    void pump(std::chrono::milliseconds d) {
        platform::dispatch::runUntil([] { return false; }, d);
    }

    std::filesystem::path dir_;
    bool started_ = false;
    size_t loginsSeen_ = 0;
    // Declared before manager_, so it is destroyed after it.
    platform::NotificationCenter center_;
    std::shared_ptr<FakeFacade> facade_;
    std::shared_ptr<ZQConnectionManager> manager_;
    std::unique_ptr<Logged> servers_;
    std::unique_ptr<Logged> camera_;
};

// Drives one connected station through its whole life: play, a run of commands, a change of codec,
// stop, and talk-back. Each step is confirmed from the camera's side by the line it prints, and
// where there is an answer, from the client's side by the observers.
TEST_F(LiveLab, CommandsStreamsAndTalkBack) {
    const std::string did = "CAM-000021-LIVEA";
    startCamera(did, "lab-key");
    Cam gateway;
    gateway.type = "8";  // it also answers for a camera behind it
    gateway.key = std::string("lab-key");
    gateway.subs = {"BAT-1"};
    gateway.qualities = std::vector<QualityModel>{{"SD", "1"}, {"HD", "2"}};
    facade_->set(did, gateway);
    Cam battery;
    battery.type = "3";
    // This link routes the battery camera through the station's session: its commands show up at
    // the same simulated camera with BAT-1 in the third field, where the station's own have a
    // dash.
    battery.parent = did;
    battery.key = std::string("bat-key");
    facade_->set("BAT-1", battery);
    facade_->setDevices({did, "BAT-1"});

    struct Msg {
        std::string did, sub;
        uint32_t type;
        std::string payload;
    };
    // Guards msgs, frames and recent, which the observers fill while the predicates below read
    // them.
    std::mutex m;
    std::vector<Msg> msgs;
    std::map<uint16_t, int> frames;
    std::vector<std::pair<uint16_t, std::string>> recent;  // the last frames, codec and payload
    // The number is never read; the shared pointer is the key under which both callbacks are
    // registered.
    auto observer = std::make_shared<int>(0);
    manager_->addMsgObserver(observer, [&](const char* d, uint32_t type, const char* p, uint32_t n,
                                           const char* sub, int32_t) {
        std::lock_guard g(m);
        // A null `sub` is stored as an empty string, which is what got() looks for by default: a
        // message from the station itself.
        msgs.push_back({d, sub != nullptr ? sub : "", type, std::string(p, n)});
    });
    manager_->addAVObserver(observer, [&](const char*, const char* data, uint32_t n) {
        // A frame is a 48-byte head followed by the payload, with the codec in bytes 6 and 7. In
        // this case 2 is H.264, 3 is H.265 and 258 is A-law. Anything shorter than a head is
        // ignored, which also keeps n - 48 below from wrapping.
        if (n < 48)
            return;
        uint16_t codec;
        std::memcpy(&codec, data + 6, 2);
        std::lock_guard g(m);
        ++frames[codec];
        recent.emplace_back(codec, std::string(data + 48, n - 48));
        // Keeping only the last 50 frames means that a match soon comes from the current stream,
        // not from one played long before.
        if (recent.size() > 50)
            recent.erase(recent.begin());
    });
    // Waits for a frame of `codec` whose payload is found in `file` (and of no other clip).
    auto frameFrom = [&](uint16_t codec, const std::string& file, const std::string& not_) {
        const std::string clip = readFile(dir_ / file);
        const std::string other = not_.empty() ? std::string() : readFile(dir_ / not_);
        return platform::dispatch::runUntil(
            [&] {
                std::lock_guard g(m);
                for (const auto& [c, payload] : recent) {
                    // A payload has to appear byte for byte in the clip. Very short ones could
                    // match by chance, so 64 bytes or fewer do not count, and one that `not_` also
                    // contains proves nothing about which clip is playing.
                    if (c == codec && payload.size() > 64 &&
                        clip.find(payload) != std::string::npos &&
                        (other.empty() || other.find(payload) == std::string::npos)) {
                        return true;
                    }
                }
                return false;
            },
            10s);
    };
    auto got = [&](uint32_t type, const std::string& sub = "") {
        std::lock_guard g(m);
        return std::any_of(msgs.begin(), msgs.end(),
                           [&](const Msg& x) { return x.type == type && x.sub == sub; });
    };
    std::vector<std::string> lenses;
    auto token =
        center_.addObserver(kduolensCamGetCurrentLensKey, [&](const platform::Notification& n) {
            lenses.push_back(std::any_cast<std::string>(n.object));
        });

    manager_->loadCameras();
    manager_->connectWithCameraID(did);
    ASSERT_TRUE(waitStatus(did, 2, 40s));
    EXPECT_EQ(manager_->statusForCamera("BAT-1"), 2);  // behind the connected base station

    // Video at the last listed quality; the answers reach the record and the observers.
    manager_->playPrivateStreamWithCameraID(did, "");
    // The payload is printed as hex with the low byte first, so 02000000 is quality 2, the last
    // entry of gateway.qualities; the empty string passed above names none.
    ASSERT_TRUE(camera_->waitLine("MSG 256 - 02000000", 10s));
    ASSERT_TRUE(platform::dispatch::runUntil([&] { return got(257) && got(149); }, 10s));
    EXPECT_TRUE(manager_->modelFoeCameraID(did)->isPlaying);
    ASSERT_TRUE(platform::dispatch::runUntil(
        [&] {
            std::lock_guard g(m);
            return frames[2] >= 10;
        },
        10s));

    const std::vector<std::pair<std::function<void()>, std::string>> commands = {
        {[&] { manager_->changeResolution(did, "1"); }, "MSG 270 - 01000000"},
        {[&] { manager_->ZoomInStartDeviceId(did); }, "MSG 272 - 6001" + std::string(28, '0')},
        {[&] { manager_->cameraPtzControlEnd(did); }, "MSG 272 - 0001" + std::string(28, '0')},
        {[&] { manager_->SwitchToLFocus(did); }, "MSG 276 - 0100000000000000"},
        {[&] { manager_->getCurrentLensWiththDeviceID(did); }, "MSG 278 - 00000000"},
        {[&] { manager_->startAudio(did); }, "MSG 260 - "},
        {[&] { manager_->playPrivateStreamWithCameraID("BAT-1", "1"); }, "MSG 256 BAT-1 01000000"},
        {[&] { manager_->BcamSleep("BAT-1"); }, "MSG 146 BAT-1 0000000000000000"},
        {[&] { manager_->batterySingleSnapshot(did); }, "MSG 518 - 00000000"},
        {[&] { manager_->remoteTFCardToggleWithCameraID("BAT-1"); },
         "MSG 294 BAT-1 0000000000000000"},
    };
    for (const auto& [send, line] : commands) {
        send();
        EXPECT_TRUE(camera_->waitLine(line, 10s)) << line;
    }
    manager_->wakeUpBCam("BAT-1");
    ASSERT_TRUE(camera_->waitLine("MSG 144 BAT-1 ", 10s));
    // Only the length of the wake-up payload is checked: 64 hex digits, so 32 bytes.
    EXPECT_EQ(camera_->lines("MSG 144 BAT-1 ")[0].size(),
              std::string("MSG 144 BAT-1 ").size() + 64);
    // Each answer carries its request's number plus one: 279 for 278, 261 for 260, 257 for 256 and
    // 145 for 144. The last two must name BAT-1.
    ASSERT_TRUE(platform::dispatch::runUntil(
        [&] { return got(279) && got(261) && got(257, "BAT-1") && got(145, "BAT-1"); }, 10s));
    EXPECT_TRUE(manager_->modelFoeCameraID("BAT-1")->isPlaying);
    // Comparing the whole list also checks that the lens was announced exactly once.
    EXPECT_EQ(lenses, (std::vector<std::string>{did + ":L"}));
    EXPECT_TRUE(camera_->waitLine("PTZ 96 1", 1s));
    // The quality change switched the stream to the small clip; audio came as A-law.
    EXPECT_TRUE(frameFrom(2, "q1.h264", "q2.h264"));
    EXPECT_TRUE(frameFrom(258, "audio.alaw", ""));
    // An H.265 quality.
    manager_->playPrivateStreamWithCameraID(did, "5");
    ASSERT_TRUE(camera_->waitLine("MSG 256 - 05000000", 10s));
    EXPECT_TRUE(frameFrom(3, "q5.h265", ""));
    manager_->stopAudio(did);
    ASSERT_TRUE(camera_->waitLine("MSG 262 - ", 10s));

    // Stop: the video ends.
    manager_->stopPlayPrivateStreamWithCameraID(did);
    ASSERT_TRUE(camera_->waitLine("MSG 258 - 00000000", 10s));
    // Frames already on their way may still arrive after the camera has confirmed the stop. Half a
    // second lets them drain; from then on the count must stand still for a full second.
    pump(500ms);
    int before;
    {
        std::lock_guard g(m);
        before = frames[2] + frames[3] + frames[258];
    }
    pump(1000ms);
    {
        std::lock_guard g(m);
        EXPECT_EQ(frames[2] + frames[3] + frames[258], before);
    }

    // Talk-back: the tone reaches the camera as A-law frames every 80 ms.
    manager_->startTalk(did);
    ASSERT_TRUE(camera_->waitLine("MSG 264 - ", 10s));
    // Twenty-five frames of 80 ms are two seconds of speech, enough for the gap and pitch checks
    // below.
    ASSERT_TRUE(camera_->waitLine("TALK ", 15s, 25));
    manager_->stopTalk(did);
    ASSERT_TRUE(camera_->waitLine("TALK STOPPED", 10s));
    auto talk = camera_->lines("TALK ");
    std::vector<long long> stamps;
    for (const auto& line : talk) {
        unsigned n = 0, bytes = 0;
        long long ts = 0;
        // "TALK STOPPED" shares the prefix but fails to scan, so it adds no stamp. A-law takes one
        // byte a sample: the 1280-byte buffer holds 640 samples and becomes 640 bytes.
        if (std::sscanf(line.c_str(), "TALK %u %u %lld", &n, &bytes, &ts) == 3) {
            EXPECT_EQ(bytes, 640u);
            stamps.push_back(ts);
        }
    }
    ASSERT_GE(stamps.size(), 25u);
    std::vector<long long> gaps;
    for (size_t i = 1; i < stamps.size(); ++i)
        gaps.push_back(stamps[i] - stamps[i - 1]);
    std::sort(gaps.begin(), gaps.end());
    // The median ignores a few late or bunched frames that would pull an average away. At least 25
    // stamps were required above, so there are 24 gaps or more and the index is valid.
    EXPECT_NEAR(static_cast<double>(gaps[gaps.size() / 2]), 80.0, 10.0);
    const std::string heard = readFile(dir_ / "heard.pcm");
    ASSERT_GE(heard.size(), 25u * 1280u);
    // The first 16000 bytes are one second of 16-bit sound at 8000 Hz. Finding 440 Hz there shows
    // that the tone survived encoding, transport and decoding at the right speed.
    EXPECT_NEAR(dominantFrequency(heard.substr(0, 16000), 8000), 440.0, 2.0);
    center_.removeObserver(token);
}

// Counts the pictures a pipeline shows.
struct PictureCount : TQHandleAVDataOutput {
    // Atomic because the pipeline raises it while the test is polling it.
    std::atomic<int> shown{0};
    void TQVideoDataOutputWithData(const uint8_t*, uint64_t, int32_t, int32_t, uint64_t) override {}
    void TQVideoPlanesOutput(const TQVideoPlanes&, uint64_t) override { ++shown; }
};

// The camera starts its picture's clock again at 0 on a quality change (and at the start of a
// stream) and keeps counting its sound's: the sound goes on through the change, and recordings
// across it and just after it hold both tracks side by side. H.264 from HD to SD, then H.265
// asked for again, with the sound then counting since the first case.
TEST_F(LiveLab, SoundAndRecordingsStayTogetherAcrossAQualityChange) {
    // Makes OpenAL write what it plays to a wave file in place of a sound card, in the stream's
    // own rate and channel count. The settings have to be in the environment before the first
    // pipeline opens the device.
    writeFile(dir_ / "alsoft.conf",
              "[general]\ndrivers=wave\nfrequency=8000\nchannels=mono\n"
              "[wave]\nfile=" +
                  (dir_ / "out.wav").string() + "\n");
    ::setenv("ALSOFT_CONF", (dir_ / "alsoft.conf").c_str(), 1);
    ::setenv("ALSOFT_DRIVERS", "wave", 1);
    const std::string did = "CAM-000023-LIVEC";
    startCamera(did, "lab-key");
    Cam cam;
    cam.key = std::string("lab-key");
    cam.qualities = std::vector<QualityModel>{{"SD", "1"}, {"HD", "2"}};
    facade_->set(did, cam);
    facade_->setDevices({did});

    // Guards only the pointer. The observer copies it under the lock and decodes outside it, so
    // the test can swap pipelines without waiting for a decode, and the copy keeps the old one
    // alive until that call returns.
    std::mutex pipeLock;
    std::shared_ptr<TQHandleAVData> current;
    std::atomic<int> video{0}, sound{0};
    auto observer = std::make_shared<int>(0);
    manager_->addAVObserver(observer, [&](const char* d, const char* data, uint32_t n) {
        if (n < 48)
            return;
        uint16_t codec;
        std::memcpy(&codec, data + 6, 2);
        // Whatever is not A-law counts as video, so one counter serves both the H.264 and the
        // H.265 case.
        ++(codec == 258 ? sound : video);
        std::shared_ptr<TQHandleAVData> pipe;
        {
            std::lock_guard g(pipeLock);
            pipe = current;
        }
        if (pipe)
            pipe->handleAVDataWithSNCode(d, reinterpret_cast<const uint8_t*>(data), n);
    });
    // The goal is set from the count at the time of the call, so earlier frames do not help to
    // reach it.
    auto framesMore = [&](std::atomic<int>& count, int more) {
        const int goal = count + more;
        return platform::dispatch::runUntil([&] { return count >= goal; }, 30s);
    };
    manager_->loadCameras();
    manager_->connectWithCameraID(did);
    ASSERT_TRUE(waitStatus(did, 2, 40s));

    const struct {
        const char* what;
        const char* quality;
        const char* changeTo;
        const char* changeLine;
    } cases[] = {
        {"H.264, HD to SD", "2", "1", "MSG 270 - 01000000"},
        {"H.265, asked for again", "5", "5", "MSG 270 - 05000000"},
    };
    bool soundStarted = false;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto pipeline = std::make_shared<TQHandleAVData>(did);
        tagMSG_DEV_PARAM_SET params{};
        // 320x240 is the size of clips 2 and 5, the ones the two cases start with.
        params.v_nWidth[0] = 320;
        params.v_nHeight[0] = 240;
        params.a_nSampleRate = 8000;
        params.a_nChn = 1;
        pipeline->setupDeviceParamInfo(&params);
        pipeline->setupAudioPlayerWithBitRate(OpenALPlayer::kFormatMono16, 8000);
        auto pictures = std::make_shared<PictureCount>();
        pipeline->setDelegate(pictures);
        pipeline->startPlayVideo();
        pipeline->startPlayAudio();
        {
            // Published only once the pipeline is set up and playing, and before the stream is
            // asked for, so the first frame already finds it ready.
            std::lock_guard g(pipeLock);
            current = pipeline;
        }
        manager_->playPrivateStreamWithCameraID(did, c.quality);
        ASSERT_TRUE(camera_->waitLine("MSG 256 - 0" + std::string(c.quality) + "000000", 10s));
        // Sound is asked for once and left running, so the second case begins with the sound's
        // clock already well ahead.
        if (!soundStarted) {
            manager_->startAudio(did);
            ASSERT_TRUE(camera_->waitLine("MSG 260 - ", 10s));
            soundStarted = true;
        }
        // Six seconds of sound: after the change its clock is that far ahead of the picture's.
        ASSERT_TRUE(framesMore(sound, 150));

        std::vector<std::string> files;
        // The change falls in the middle of this file: 50 video frames before it and 50 after,
        // about two seconds on each side at 25 a second.
        ASSERT_EQ(pipeline->startLocalRecord((dir_ / "across.mp4").string()), 0);
        ASSERT_TRUE(framesMore(video, 50));
        manager_->changeResolution(did, c.changeTo);
        ASSERT_TRUE(camera_->waitLine(c.changeLine, 10s));
        ASSERT_TRUE(framesMore(video, 50));
        EXPECT_EQ(pipeline->stopLocalRecord(), 0);
        files.push_back(pipeline->recordedFiles().empty() ? "" : pipeline->recordedFiles()[0]);
        ASSERT_EQ(pipeline->startLocalRecord((dir_ / "after.mp4").string()), 0);
        // With the sound on, every picture is shown, not only the key frames.
        const int shownBefore = pictures->shown;
        ASSERT_TRUE(framesMore(video, 75));
        // The clips have a key frame about every 25 frames, so a pipeline showing key frames alone
        // would reach about 3 of 75. Asking for 60 tells the two apart and still allows for
        // pictures waiting to be decoded.
        EXPECT_TRUE(
            platform::dispatch::runUntil([&] { return pictures->shown >= shownBefore + 60; }, 20s))
            << pictures->shown - shownBefore << " pictures shown of 75";
        EXPECT_EQ(pipeline->stopLocalRecord(), 0);
        files.push_back(pipeline->recordedFiles().empty() ? "" : pipeline->recordedFiles()[0]);
        {
            // Taken out of the observer's reach first, so that no new frame is handed to the
            // pipeline while it is being closed.
            std::lock_guard g(pipeLock);
            current.reset();
        }
        pipeline.reset();  // closes the sound device: the wave file is whole

        for (const std::string& path : files) {
            const TrackTimes t = probeTracks(ZQ_FFPROBE, path, ZQ_FFMPEG);
            std::printf(
                "%s: video %.3f-%.3f s, sound %.3f-%.3f s (heard from %.3f s), file %.3f s\n",
                path.c_str(), t.videoStart, t.videoEnd, t.audioStart, t.audioEnd, t.heardFrom,
                t.container);
            // A negative start stands for a missing track. These two checks stop the case there,
            // since the differences below would mean nothing.
            ASSERT_GE(t.videoStart, 0) << path;
            ASSERT_GE(t.audioStart, 0) << path << ": no sound track";
            EXPECT_NEAR(t.audioStart, t.videoStart, 0.1) << path;
            EXPECT_NEAR(t.heardFrom, t.videoStart, 0.1) << path;
            // The writer's AAC encoder hands over all it holds at the close: the tracks end
            // together too.
            EXPECT_NEAR(t.audioEnd, t.videoEnd, 0.1) << path;
            EXPECT_NEAR(t.container, std::max(t.audioEnd, t.videoEnd), 0.1) << path;
            // The shorter recording covers at least 75 frames, or 3 s at 25 a second, so 1.5 s is
            // a loose floor that still catches a nearly empty file whose tracks happen to agree.
            EXPECT_GT(t.videoEnd - t.videoStart, 1.5) << path;
            // The next case records under the same names and must not be measured against this
            // one's files.
            std::filesystem::remove(path);
        }
        const std::string pcm =
            runTool(std::string(ZQ_FFMPEG) + " -hide_banner -loglevel error -i '" +
                    (dir_ / "out.wav").string() + "' -f s16le -ac 1 -ar 8000 -");
        // At 8000 mono samples of two bytes, a second is 16000 bytes, so the limit is 96000 bytes.
        ASSERT_GT(pcm.size(), 16000u * 6) << "less than six seconds were heard";
        int64_t silenceEnd = 0;
        const int64_t silence = longestSilenceMs(pcm, &silenceEnd);
        std::printf("%s: heard %.1f s, longest silence %lld ms, ending at %.2f s\n", c.what,
                    pcm.size() / 16000.0, static_cast<long long>(silence), silenceEnd / 1000.0);
        // The wave file spans the quality change, so a player that paused there to wait for the
        // picture's restarted clock would show up as a long gap.
        EXPECT_LE(silence, 300);
    }
    // The callback refers to locals of this case, while the manager lives on until TearDown.
    manager_->removeAVObserver(observer);
}

TEST_F(LiveLab, KilledCameraIsReconnectedWhenItComesBack) {
    const std::string did = "CAM-000022-LIVEB";
    startCamera(did, "k2");
    Cam cam;
    cam.key = std::string("k2");
    facade_->set(did, cam);
    facade_->setDevices({did});
    manager_->loadCameras();
    manager_->connectWithCameraID(did);
    ASSERT_TRUE(waitStatus(did, 2, 40s));

    // Logged's destructor sends SIGKILL, so the camera cannot say goodbye and the loss has to be
    // noticed from its silence. That is why the next wait is so long.
    camera_.reset();  // killed
    ASSERT_TRUE(waitStatus(did, 6, 60s)) << "status " << manager_->statusForCamera(did);
    startCamera(did, "k2");
    // The test does not call connect again: returning to status 2 has to come from the manager's
    // own retry.
    ASSERT_TRUE(waitStatus(did, 2, 90s)) << "status " << manager_->statusForCamera(did);
}

TEST_F(LiveLab, WrongKeyStopsWithoutAReconnectStorm) {
    const std::string did = "CAM-000023-LIVEC";
    startCamera(did, "device-key");
    Cam cam;
    cam.key = std::string("old-key");
    facade_->set(did, cam);
    facade_->setDevices({did});
    manager_->loadCameras();
    std::mutex m;
    std::vector<int32_t> states;
    auto observer = std::make_shared<int>(0);
    manager_->addMsgObserver(
        observer, [&](const char*, uint32_t type, const char* p, uint32_t n, const char*, int32_t) {
            if (type == MSG_CONN_STATUS && n >= 4) {
                int32_t state;
                // The state is the first four bytes of the payload, copied out because the pointer
                // need not be aligned for an int32_t.
                std::memcpy(&state, p, 4);
                std::lock_guard g(m);
                states.push_back(state);
            }
        });
    manager_->connectWithCameraID(did);
    ASSERT_TRUE(camera_->waitLine("AUTH BAD", 30s));
    ASSERT_TRUE(waitStatus(did, 3, 20s));
    // Eight seconds give an unwanted retry time to happen. After them the camera must still have
    // seen a single AUTHFRAME, and the status must not have moved.
    pump(8000ms);
    EXPECT_EQ(camera_->lines("AUTHFRAME").size(), 1u);
    EXPECT_EQ(manager_->statusForCamera(did), 3);
    std::lock_guard g(m);
    // These are the states carried by the messages, not the manager's status, which is 3 by now.
    // An exact match also rules out a second round of connecting.
    EXPECT_EQ(states, (std::vector<int32_t>{1, 2}));
}

}  // namespace

namespace {

// A connect that asks for RC4 of audio/video payloads (as the desktop client's does): the
// camera accepts it, and the frames the SDK decrypts are the clip's own bytes.
TEST_F(LiveLab, CameraAcceptsRc4WhenTheConnectAsksForIt) {
    const std::string did = "CAM-000024-LIVED";
    startCamera(did, "rc4-key");
    Cam cam;
    cam.key = std::string("rc4-key");
    facade_->set(did, cam);
    facade_->setDevices({did});
    manager_->loadCameras();
    std::mutex m;
    std::vector<std::string> video;
    auto observer = std::make_shared<int>(0);
    manager_->addAVObserver(observer, [&](const char*, const char* data, uint32_t n) {
        uint16_t codec;
        std::memcpy(&codec, data + 6, 2);
        if (codec == 2) {
            std::lock_guard g(m);
            video.emplace_back(data + 48, n - 48);
        }
    });
    // The SDK is called directly here, not through connectWithCameraID, so that the auth record
    // can be altered before it is sent. The manager still follows the session, as the wait for
    // status 2 shows.
    ASSERT_EQ(APP_setServInfo(did.c_str(), kServers, nullptr), 0);
    auto auth = buildAuthRecordNow("rc4-key", 1);
    // This byte carries the request for RC4. The first 7 in the call below is the length of
    // "rc4-key" and has to change along with the key.
    auth[25] = 1;
    ASSERT_EQ(APP_connect(did.c_str(), reinterpret_cast<const uint8_t*>("rc4-key"), 7, auth.data(),
                          7, nullptr),
              0);
    // The space after AUTH matters: it keeps the AUTHFRAME lines out, so the first match is the
    // verdict.
    ASSERT_TRUE(camera_->waitLine("AUTH ", 20s));
    EXPECT_EQ(camera_->lines("AUTH ")[0], "AUTH OK");
    ASSERT_TRUE(waitStatus(did, 2, 30s));
    manager_->playPrivateStreamWithCameraID(did, "2");
    ASSERT_TRUE(platform::dispatch::runUntil(
        [&] {
            std::lock_guard g(m);
            return video.size() >= 3;
        },
        10s));
    const std::string clip = readFile(dir_ / "q2.h264");
    std::lock_guard g(m);
    for (size_t i = 0; i < 3; ++i) {
        // A payload left encrypted, or decrypted with the wrong key, would not be found in the
        // clip.
        EXPECT_NE(clip.find(video[i]), std::string::npos) << "frame " << i << " is not the clip's";
    }
}

}  // namespace
