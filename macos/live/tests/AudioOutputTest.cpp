// The OpenAL player through openal-soft's wave-file backend: the file it writes, decoded by
// ffmpeg, holds the tone that was played. The backend is chosen by a configuration file in a
// temporary folder before the library first starts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "ToolSupport.h"
#include "macos/live/OpenALPlayer.h"

using namespace livetest;

namespace {

std::filesystem::path g_dir;

class WaveBackend : public ::testing::Environment {
  public:
    void SetUp() override {
        g_dir = makeTempDir("live-openal");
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

TEST(OpenALPlayer, ToneReachesTheWaveFileAndAtMostFourBuffersWait) {
    OpenALPlayer player;
    player.initOpenALWithParams(OpenALPlayer::kFormatMono16, 8000);
    ASSERT_NE(player.m_alDevice(), nullptr) << "openal-soft's wave backend did not open";
    ALCdevice* device = player.m_alDevice();
    // A second set-up changes only the format and rate of later buffers.
    player.initOpenALWithParams(OpenALPlayer::kFormatMono16, 8000);
    EXPECT_EQ(player.m_alDevice(), device);

    int32_t most = 0;
    for (int i = 0; i < 25; ++i) {  // 2 s in 80 ms buffers
        const std::string pcm = sinePcm(440, 8000, 640, static_cast<size_t>(i) * 640);
        const int32_t queued =
            player.playAudioWithBuffer(reinterpret_cast<const uint8_t*>(pcm.data()), 1280);
        most = std::max(most, queued);
        EXPECT_LE(player.queuedCount(), 4);
    }
    EXPECT_LE(most, 4);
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

}  // namespace
