// The OpenAL player through openal-soft's wave-file backend: the file it writes, decoded by
// ffmpeg, holds the tone that was played. The backend is chosen by a configuration file in a
// temporary folder before the library first starts.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "ToolSupport.h"
#include "macos/live/OpenALPlayer.h"
#include "macos/live/TQHandleAVData.h"

using namespace livetest;

namespace {

std::filesystem::path g_dir;

class WaveBackend : public ::testing::Environment {
  public:
    void SetUp() override {
        g_dir = makeTempDir("live-openal");
        if (std::getenv("ZQ_AUDIO_WITHOUT_DEVICE"))
            return;  // the child of the case below: openal-soft as a user's machine has it
        writeFile(g_dir / "alsoft.conf",
                  "[general]\ndrivers=wave\nfrequency=8000\nchannels=mono\n"
                  "[wave]\nfile=" +
                      (g_dir / "out.wav").string() + "\n");
        ::setenv("ALSOFT_CONF", (g_dir / "alsoft.conf").c_str(), 1);
        ::setenv("ALSOFT_DRIVERS", "wave", 1);
        // No user configuration of openal-soft takes part.
        ::setenv("HOME", g_dir.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (g_dir / ".config").c_str(), 1);
    }
    void TearDown() override { std::filesystem::remove_all(g_dir); }
};

const auto* g_env = ::testing::AddGlobalTestEnvironment(new WaveBackend);

TEST(OpenALPlayer, WithoutADeviceNothingIsQueued) {
    OpenALPlayer player;
    const std::string pcm(1280, '\0');
    EXPECT_EQ(player.playAudioWithBuffer(reinterpret_cast<const uint8_t*>(pcm.data()), 1280), 0);
    EXPECT_EQ(player.updateQueueBuffer(), -1);
}

// On a machine with no sound card and no sound server, sound that starts twice (two players)
// says once that there is no device, and ALSA's search for a card never reaches the terminal.
TEST(OpenALPlayer, AMissingSoundDeviceIsSaidOnce) {
    if (std::getenv("ZQ_AUDIO_WITHOUT_DEVICE")) {
        for (int i = 0; i < 2; ++i) {
            OpenALPlayer player;
            player.initOpenALWithParams(OpenALPlayer::kFormatMono16, 8000);
            EXPECT_EQ(player.m_alDevice(), nullptr);
        }
        return;
    }
    std::ifstream cards("/proc/asound/cards");
    std::string first;
    if (cards && std::getline(cards, first) && first.find("no soundcards") == std::string::npos)
        GTEST_SKIP() << "this machine has a sound card";
    const std::filesystem::path home = g_dir / "no-device-home";
    std::filesystem::create_directories(home);
    int status = 0;
    // Wrapped in a shell of its own: its standard error is what is read.
    const std::string said =
        runTool("sh -c \"exec 2>&1; env -u ALSOFT_CONF -u ALSOFT_DRIVERS -u PULSE_SERVER HOME='" +
                    home.string() + "' XDG_RUNTIME_DIR='" + home.string() +
                    "' ZQ_AUDIO_WITHOUT_DEVICE=1 /proc/" + std::to_string(::getpid()) +
                    "/exe --gtest_filter=OpenALPlayer.AMissingSoundDeviceIsSaidOnce\"",
                &status);
    EXPECT_EQ(status, 0) << said;
    size_t lines = 0;
    for (size_t at = said.find("no sound device"); at != std::string::npos;
         at = said.find("no sound device", at + 1))
        ++lines;
    EXPECT_EQ(lines, 1u) << said;
    EXPECT_EQ(said.find("ALSA lib"), std::string::npos) << said;
    EXPECT_EQ(said.find("AL lib"), std::string::npos) << said;
}

TEST(OpenALPlayer, ToneReachesTheWaveFileAndAtMostEightTenthsOfASecondWait) {
    OpenALPlayer player;
    player.initOpenALWithParams(OpenALPlayer::kFormatMono16, 8000);
    ASSERT_NE(player.m_alDevice(), nullptr) << "openal-soft's wave backend did not open";
    ALCdevice* device = player.m_alDevice();
    // A second set-up changes only the format and rate of later buffers.
    player.initOpenALWithParams(OpenALPlayer::kFormatMono16, 8000);
    EXPECT_EQ(player.m_alDevice(), device);

    // At most what the player holds back (800 ms) and one buffer more: eleven of 80 ms.
    int32_t most = 0;
    for (int i = 0; i < 25; ++i) {  // 2 s in 80 ms buffers
        const std::string pcm = sinePcm(440, 8000, 640, static_cast<size_t>(i) * 640);
        const int32_t queued =
            player.playAudioWithBuffer(reinterpret_cast<const uint8_t*>(pcm.data()), 1280);
        most = std::max(most, queued);
        EXPECT_LE(player.queuedCount(), 11);
    }
    EXPECT_LE(most, 11);
    EXPECT_GE(most, 3) << "no sound was held ahead of the device";
    // Let it play out, then close: the backend finishes the file.
    for (int i = 0; i < 200 && player.updateQueueBuffer() != -1; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    player.cleanOpenAL();
    EXPECT_EQ(player.m_alDevice(), nullptr);

    const std::string decoded =
        runTool(std::string(ZQ_FFMPEG) + " -hide_banner -loglevel error -i '" +
                (g_dir / "out.wav").string() + "' -f s16le -ac 1 -ar 8000 -");
    ASSERT_GT(decoded.size(), 8000u) << "the wave file holds less than half a second";
    // The middle second, away from the silent start and end.
    const std::string middle = decoded.substr(decoded.size() / 2 - 4000, 8000);
    EXPECT_NEAR(dominantFrequency(middle, 8000), 440.0, 2.0);
}

// The sound road on a virtual clock: a camera sends 40 ms of A-law every 40 ms, and once a
// second (its key frame: larger, longer to send and to decode) the sound and the pictures behind
// it reach the pipeline `holdUpMs` late, all at once; the pictures are then shown at once (the
// video loop catches up with the clock), so the picture's position is that of the newest frame.
// The audio loop takes each frame that has arrived, asks the pipeline's gate (`sync`) whether to
// play it, hands it to the player unless the player's queue policy makes it wait (in 10 ms
// steps, as the player does); the device plays each buffer in real time and falls silent when
// nothing is queued. Returns the silences after the first sound, in milliseconds.
std::vector<int64_t> silencesOnAVirtualClock(TQSoundQueue::Policy policy, int64_t holdUpMs,
                                             TQAudioSync (*sync)(uint64_t, uint64_t)) {
    constexpr int64_t kFrameMs = 40, kRunMs = 20000, kPollMs = 10;
    TQSoundQueue queue(policy);
    std::vector<int64_t> arrivals;  // when each frame (sent at 40 ms * its index) arrives
    for (int64_t sent = 0; sent < kRunMs; sent += kFrameMs) {
        const int64_t second = sent / 1000 * 1000 + 500;  // the hold-up, once a second
        arrivals.push_back(sent >= second && sent < second + holdUpMs ? second + holdUpMs : sent);
    }
    size_t next = 0;
    bool playing = false, started = false;
    int64_t headLeft = 0;  // ms of the device's current buffer still to play
    int64_t silentSince = -1, nextPoll = 0;
    std::vector<int64_t> silences;
    for (int64_t now = 0; now < kRunMs + 1000; ++now) {
        size_t arrived = next;
        while (arrived < arrivals.size() && arrivals[arrived] <= now)
            ++arrived;
        const uint64_t picture = arrived > 0 ? (arrived - 1) * kFrameMs : 0;
        while (next < arrived && now >= nextPoll) {
            const TQAudioSync verdict = sync(picture, next * kFrameMs);
            if (verdict == TQAudioSync::Wait)
                break;
            ++next;
            if (verdict == TQAudioSync::Drop)
                continue;
            queue.queued(kFrameMs * 1000);
            if (queue.shouldStart(playing)) {
                playing = started = true;
                headLeft = kFrameMs;
            }
            if (queue.mustWait())
                nextPoll = now + kPollMs;
        }
        if (nextPoll <= now && queue.mustWait())
            nextPoll = now + kPollMs;
        // One millisecond of the device.
        if (playing) {
            if (silentSince >= 0 && now > silentSince)
                silences.push_back(now - silentSince);
            silentSince = -1;
            if (--headLeft == 0) {
                queue.processed(1);
                if (queue.buffers() == 0) {
                    playing = false;  // ran dry: the source stops
                    if (next < arrivals.size())
                        silentSince = now + 1;
                } else {
                    headLeft = kFrameMs;
                }
            }
        } else if (started && silentSince < 0 && next < arrivals.size()) {
            silentSince = now;
        }
    }
    return silences;
}

// The gate as the pipeline had it: sound more than 100 ms behind the picture is dropped.
TQAudioSync formerSync(uint64_t videoPosition, uint64_t audioTimestamp) {
    const int64_t d = static_cast<int64_t>(videoPosition - audioTimestamp) + 100;
    return d < -500 ? TQAudioSync::Wait : d > 200 ? TQAudioSync::Drop : TQAudioSync::Play;
}

TEST(SoundRoad, HoldUpsOfTheStreamLeaveNoSilenceOnAVirtualClock) {
    // The road as it was (the source started with the first buffer, the loop held with more
    // than three 40 ms buffers queued, sound more than 100 ms behind the picture dropped) falls
    // silent at every hold-up: 100 to 200 ms about once a second, as heard from the demo's
    // cameras.
    for (int64_t holdUp : {250, 300}) {
        SCOPED_TRACE(holdUp);
        const std::vector<int64_t> former =
            silencesOnAVirtualClock({1, 3 * 40000}, holdUp, formerSync);
        EXPECT_GE(former.size(), 18u);
        for (int64_t ms : former) {
            EXPECT_GE(ms, 100);
            EXPECT_LE(ms, holdUp);
        }
    }
    // The player's own policy rides over hold-ups of that size.
    for (int64_t holdUp : {0, 100, 200, 300}) {
        SCOPED_TRACE(holdUp);
        const std::vector<int64_t> now =
            silencesOnAVirtualClock(TQSoundQueue::kLive, holdUp, tqAudioSyncFor);
        for (int64_t ms : now)
            EXPECT_LE(ms, 20);
        EXPECT_TRUE(now.empty());
    }
}

TEST(SoundRoad, QueueCountsTheSoundItHolds) {
    TQSoundQueue queue({100000, 200000});
    EXPECT_EQ(TQSoundQueue::durationUs(640, OpenALPlayer::kFormatMono16, 8000), 40000);
    EXPECT_EQ(TQSoundQueue::durationUs(320, OpenALPlayer::kFormatMono8, 8000), 40000);
    EXPECT_EQ(TQSoundQueue::durationUs(640, OpenALPlayer::kFormatMono16, 0), 0);
    for (int i = 0; i < 2; ++i)
        queue.queued(40000);
    EXPECT_FALSE(queue.shouldStart(false));
    queue.queued(40000);
    EXPECT_TRUE(queue.shouldStart(false));
    EXPECT_FALSE(queue.shouldStart(true));
    EXPECT_FALSE(queue.mustWait());
    for (int i = 0; i < 3; ++i)
        queue.queued(40000);
    EXPECT_TRUE(queue.mustWait());
    queue.processed(2);
    EXPECT_EQ(queue.queuedUs(), 160000);
    EXPECT_EQ(queue.buffers(), 4u);
    queue.processed(10);
    EXPECT_EQ(queue.queuedUs(), 0);
    queue.queued(1);
    queue.clear();
    EXPECT_EQ(queue.buffers(), 0u);
}

}  // namespace
