// The sink through openal-soft's wave-file writer (chosen by a configuration file in a folder of
// the process's own before the library first starts, never the machine's sound server): the file
// it writes, decoded by ffmpeg, holds what the speaker would have played.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "MediaTestSupport.h"
#include "desktop/runner/SoundOut.h"
#include "desktop/runner/tests/ToneGaps.h"

using nimbrel::runner::SoundOut;
using nimbrel::runner::testing::ToneGaps;
using nimbrel::runner::testing::toneGaps;
using namespace std::chrono_literals;

namespace {

namespace fs = std::filesystem;

constexpr int kRate = 8000;
std::optional<mediatest::TempDir> g_dir;

std::string wavePath() {
    return g_dir->file("speaker.wav");
}

class WaveWriter : public ::testing::Environment {
  public:
    void SetUp() override {
        g_dir.emplace();
        std::ofstream(g_dir->file("alsoft.conf"))
            << "[general]\ndrivers=wave\nfrequency=" << kRate
            << "\nchannels=mono\nsample-type=int16\n[wave]\nfile=" << wavePath() << "\n";
        ::setenv("ALSOFT_CONF", g_dir->file("alsoft.conf").c_str(), 1);
        ::setenv("ALSOFT_DRIVERS", "wave", 1);
        // No user configuration of openal-soft takes part.
        ::setenv("HOME", g_dir->path().c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", g_dir->file(".config").c_str(), 1);
    }
    void TearDown() override { g_dir.reset(); }
};

const auto* g_env = ::testing::AddGlobalTestEnvironment(new WaveWriter);

// Frame `index` of a 440 Hz tone cut in frames of `frameMs`, as 16-bit samples.
std::vector<uint8_t> toneFrame(int64_t index, int64_t frameMs) {
    const int64_t samples = kRate * frameMs / 1000;
    std::vector<uint8_t> pcm(static_cast<size_t>(samples) * 2);
    for (int64_t i = 0; i < samples; ++i) {
        const double t = static_cast<double>(index * samples + i) / kRate;
        const auto v = static_cast<int16_t>(std::lround(8000 * std::sin(2 * M_PI * 440 * t)));
        pcm[2 * i] = static_cast<uint8_t>(v & 0xFF);
        pcm[2 * i + 1] = static_cast<uint8_t>((v >> 8) & 0xFF);
    }
    return pcm;
}

// Waits (30 s at most) until the writer has written `seconds` of sound since the device opened.
void waitUntilWritten(double seconds) {
    const auto limit = std::chrono::steady_clock::now() + 30s;
    const auto bytes = static_cast<uintmax_t>(seconds * kRate * 2) + 200;  // and a header
    std::error_code ec;
    while (std::chrono::steady_clock::now() < limit &&
           (!fs::exists(wavePath(), ec) || fs::file_size(wavePath(), ec) < bytes))
        std::this_thread::sleep_for(50ms);
}

// The speaker's file, read by ffmpeg.
ToneGaps heardTone() {
    const std::optional<ToneGaps> tone = toneGaps(wavePath(), kRate, g_dir->file("speaker.s16"));
    EXPECT_TRUE(tone) << "ffmpeg could not read " << wavePath();
    return tone.value_or(ToneGaps{});
}

TEST(SoundOut, ToneWithHoldUpsIsHeardWithoutSilence) {
    // Four seconds of 40 ms frames as a camera sends them; once a second 250 ms of them come
    // late, all at once.
    constexpr int64_t kFrameMs = 40, kFrames = 100, kHoldUpMs = 250;
    auto sink = std::make_unique<SoundOut>(kRate, 1);
    ASSERT_TRUE(sink->ready()) << "openal-soft's wave writer did not open";
    const auto start = std::chrono::steady_clock::now();
    for (int64_t k = 0; k < kFrames; ++k) {
        const int64_t sent = k * kFrameMs;
        const int64_t held = sent / 1000 * 1000 + 500;
        const int64_t comes = sent >= held && sent < held + kHoldUpMs ? held + kHoldUpMs : sent;
        std::this_thread::sleep_until(start + std::chrono::milliseconds(comes));
        const std::vector<uint8_t> pcm = toneFrame(k, kFrameMs);
        EXPECT_TRUE(sink->play(pcm.data(), pcm.size())) << "frame " << k << " dropped";
    }
    const double fed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    waitUntilWritten(fed + 1.5);
    sink.reset();  // the device closes: the file is complete

    const ToneGaps tone = heardTone();
    EXPECT_EQ(tone.silences, std::vector<double>{});
    EXPECT_NEAR(tone.seconds, kFrames * kFrameMs / 1000.0, 0.02)
        << "the tone lasts not as long as what was fed";
}

TEST(SoundOut, AtMostASecondWaitsAndAShortStreamIsHeardWhole) {
    struct Case {
        int64_t frameMs, frames;
    };
    // Three seconds at once, then nothing: a second of it (at most one frame less) waits, and
    // all of that is heard; 200 ms, less than the source waits for, is heard too.
    for (const Case c : {Case{40, 75}, Case{130, 23}, Case{40, 5}}) {
        SCOPED_TRACE(testing::Message() << c.frames << " frames of " << c.frameMs << " ms");
        auto sink = std::make_unique<SoundOut>(kRate, 1);
        ASSERT_TRUE(sink->ready());
        const auto start = std::chrono::steady_clock::now();
        int64_t takenMs = 0;
        for (int64_t k = 0; k < c.frames; ++k) {
            const std::vector<uint8_t> pcm = toneFrame(k, c.frameMs);
            if (sink->play(pcm.data(), pcm.size()))
                takenMs += c.frameMs;
        }
        const auto fedMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::steady_clock::now() - start)
                               .count();
        const int64_t wanted = std::min<int64_t>(c.frames * c.frameMs, 1000);
        EXPECT_GE(takenMs, wanted - c.frameMs + 1);
        // What the device played meanwhile made room.
        EXPECT_LE(takenMs, wanted + fedMs + c.frameMs);
        waitUntilWritten(static_cast<double>(fedMs + takenMs) / 1000 + 1.0);
        sink.reset();
        EXPECT_NEAR(heardTone().seconds, static_cast<double>(takenMs) / 1000, 0.02);
    }
}

}  // namespace

TEST(SoundOut, AfterRunningDryItTakesASecondAgainAndPlaysItWhole) {
    auto sink = std::make_unique<SoundOut>(kRate, 1);
    ASSERT_TRUE(sink->ready());
    const auto opened = std::chrono::steady_clock::now();
    int64_t frame = 0;
    // 200 ms, heard once it has waited, then nothing until it has run dry.
    for (; frame < 5; ++frame) {
        const std::vector<uint8_t> pcm = toneFrame(frame, 40);
        ASSERT_TRUE(sink->play(pcm.data(), pcm.size()));
    }
    waitUntilWritten(1.5);
    // What it played is no longer counted: a whole second fits again.
    for (; frame < 30; ++frame) {
        const std::vector<uint8_t> pcm = toneFrame(frame, 40);
        EXPECT_TRUE(sink->play(pcm.data(), pcm.size())) << "frame " << frame << " dropped";
    }
    waitUntilWritten(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - opened).count() + 2.0);
    sink.reset();

    const ToneGaps tone = heardTone();
    ASSERT_EQ(tone.silences.size(), 1u) << "not one pause between the two parts";
    EXPECT_NEAR(tone.seconds - tone.silences[0] / 1000, 1.2, 0.03) << "not all of it was heard";
}
