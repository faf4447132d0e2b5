// The live pipeline fed at its intake with streams ffmpeg makes at test time: decoded pictures
// against ffmpeg's own framemd5, the key-frame, sequence and size rules, the pacing and sync
// tables, and the files it writes (recordings checked by ffmpeg/ffprobe, snapshots by PSNR).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <random>
#include <sstream>
#include <thread>

#include "JX_AudioCodec.h"
#include "JX_VideoCodec.h"
#include "macos/live/ColorConvert.h"
#include "macos/live/TQHandleAVData.h"
#include "platform/dispatch/Clock.h"
#include "sdk/media/tests/MediaTestSupport.h"

using namespace mediatest;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

struct Clip {
    std::string path;  // the Annex B stream ffmpeg decodes
    std::vector<Bytes> units;
    std::vector<bool> key;
    std::vector<std::string> md5;
};

bool isKeyUnit(const Bytes& au, bool hevc) {
    for (const Bytes& nal : nalPayloads(au)) {
        int t = hevc ? h265Type(nal) : h264Type(nal);
        if (hevc ? (t >= 16 && t <= 21) : t == 5)
            return true;
    }
    return false;
}

// A camera-style stream: no B-frames, a key frame every 10 pictures.
Clip makeClip(const TempDir& dir, const std::string& name, bool hevc, const std::string& size,
              int frames) {
    std::string raw = dir.file(name + (hevc ? ".hevc" : ".h264"));
    std::string enc = hevc ? "-c:v libx265 -preset ultrafast -x265-params "
                             "info=0:log-level=error:open-gop=0:keyint=10:bframes=0"
                           : "-c:v libx264 -preset veryfast -bf 0 -g 10";
    EXPECT_TRUE(ffmpegRun("-f lavfi -i testsrc2=size=" + size + ":rate=25 -frames:v " +
                          std::to_string(frames) + " " + enc + " -pix_fmt yuv420p " + raw));
    Bytes stream = readFile(raw);
    Clip c;
    c.path = raw;
    if (hevc) {
        stream = cameraStyleHevc(stream);
        c.path = dir.file(name + ".camera.hevc");
        writeFile(c.path, stream);
    }
    c.units = splitAccessUnits(stream, hevc);
    for (const Bytes& u : c.units)
        c.key.push_back(isKeyUnit(u, hevc));
    c.md5 = frameMd5s(c.path);
    EXPECT_EQ(c.units.size(), c.md5.size());
    return c;
}

Bytes packet(uint16_t codec, uint64_t ts, uint8_t frameType, uint8_t fps, uint32_t seq,
             const Bytes& payload) {
    Bytes p(TQAVHead::kSize, 0);
    p[6] = codec & 0xff;
    p[7] = codec >> 8;
    for (int i = 0; i < 8; ++i)
        p[16 + i] = static_cast<uint8_t>(ts >> (8 * i));
    p[24] = frameType;
    p[25] = fps;
    for (int i = 0; i < 4; ++i)
        p[44 + i] = static_cast<uint8_t>(seq >> (8 * i));
    p.insert(p.end(), payload.begin(), payload.end());
    return p;
}

struct Picture {
    std::string md5;
    int width, height;
    uint64_t generation;
    Bytes data;
};

class Collector : public TQHandleAVDataOutput {
  public:
    void TQVideoDataOutputWithData(const uint8_t* data, uint64_t size, int32_t w, int32_t h,
                                   uint64_t generation) override {
        std::lock_guard lock(m);
        pictures.push_back({md5Hex(data, size), w, h, generation, Bytes(data, data + size)});
    }
    std::vector<Picture> take() {
        std::lock_guard lock(m);
        return pictures;
    }
    size_t count() {
        std::lock_guard lock(m);
        return pictures.size();
    }
    void TQVideoUndecodable(uint64_t) override { ++undecodable; }
    std::mutex m;
    std::vector<Picture> pictures;
    std::atomic<int> undecodable{0};
};

class FakeAudio : public TQAudioOutput {
  public:
    void setup(int32_t, int32_t rate) override { this->rate = rate; }
    void play(const uint8_t* data, uint32_t length) override {
        std::lock_guard lock(m);
        played.insert(played.end(), data, data + length);
        ++buffers;
    }
    void stop() override {}
    size_t playedBuffers() {
        std::lock_guard lock(m);
        return buffers;
    }
    std::mutex m;
    Bytes played;
    size_t buffers = 0;
    int rate = 0;
};

// Feeds packets as a camera would, never letting the intake list overflow.
void feed(TQHandleAVData& p, const Bytes& pkt) {
    while (p.rawAVDataCount() >= 40)
        std::this_thread::sleep_for(1ms);
    p.handleAVDataWithSNCode("CAM-1", pkt.data(), static_cast<uint32_t>(pkt.size()));
}

template <typename Pred>
bool waitFor(Pred pred, std::chrono::milliseconds limit = 10s) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// Waits for a report that is due on the test's clock. The pipeline's picture watch looks at that
// clock on a timer of the same clock, re-armed a tick after each look: a look under way while the
// test moved the clock on is due again only once the clock moves further. So the clock moves on a
// tick at a time (at most `slack` in all) while the report is waited for.
template <typename Pred>
bool reportedOnItsClock(platform::ManualClock& clock, Pred reported,
                        std::chrono::milliseconds slack = 1s) {
    for (auto moved = 0ms; !waitFor(reported, 2s); moved += TQHandleAVData::kNoPictureTick) {
        if (moved >= slack)
            return waitFor(reported, 30s);
        clock.advance(TQHandleAVData::kNoPictureTick);
    }
    return true;
}

struct Rig {
    std::shared_ptr<Collector> out = std::make_shared<Collector>();
    FakeAudio* audio = nullptr;
    TQHandleAVData pipe{"CAM-1"};
    Rig() {
        auto a = std::make_unique<FakeAudio>();
        audio = a.get();
        pipe.setAudioOutput(std::move(a));
        pipe.setDelegate(out);
    }
};

// A pipeline on a clock of the test's own.
struct ClockedRig {
    platform::ManualClock clock;
    platform::ScopedClock scoped{clock};
    Rig rig;
};

// Sends units [from, to) of a clip with timestamps 40 ms apart; `skip` are left out (a gap in
// the sequence numbers), `notKey` are sent marked as predicted frames; `seqStep` numbers the
// units that many apart (a camera counting other frames between them).
struct Send {
    size_t from = 0;
    size_t to = SIZE_MAX;
    std::vector<size_t> skip{};
    bool zeroSequence = false;
    std::vector<size_t> notKey{};
    uint64_t baseTs = 1000;
    uint32_t baseSeq = 0;
    uint32_t seqStep = 1;
};

size_t sendClip(TQHandleAVData& p, const Clip& c, bool hevc, const Send& s) {
    size_t sent = 0;
    for (size_t i = s.from; i < std::min(s.to, c.units.size()); ++i) {
        if (std::find(s.skip.begin(), s.skip.end(), i) != s.skip.end())
            continue;
        bool key = c.key[i] && std::find(s.notKey.begin(), s.notKey.end(), i) == s.notKey.end();
        uint32_t seq = s.zeroSequence ? 0 : s.baseSeq + s.seqStep * static_cast<uint32_t>(i);
        feed(p, packet(hevc ? kTQCodecH265 : kTQCodecH264, s.baseTs + 40 * i, key ? 0 : 1, 25, seq,
                       c.units[i]));
        ++sent;
    }
    return sent;
}

std::vector<std::string> md5sOf(const std::vector<Picture>& pics) {
    std::vector<std::string> r;
    for (const auto& p : pics)
        r.push_back(p.md5);
    return r;
}

std::vector<std::string> pick(const Clip& c, std::vector<std::pair<size_t, size_t>> ranges) {
    std::vector<std::string> r;
    for (auto [a, b] : ranges)
        for (size_t i = a; i < b && i < c.md5.size(); ++i)
            r.push_back(c.md5[i]);
    return r;
}

class PipelineClips : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        dir = new TempDir;
        h264 = new Clip(makeClip(*dir, "a", false, "320x240", 30));
        h265 = new Clip(makeClip(*dir, "b", true, "320x240", 30));
    }
    static void TearDownTestSuite() {
        delete h264;
        delete h265;
        delete dir;
    }
    static TempDir* dir;
    static Clip* h264;
    static Clip* h265;
};
TempDir* PipelineClips::dir = nullptr;
Clip* PipelineClips::h264 = nullptr;
Clip* PipelineClips::h265 = nullptr;

struct StreamCase {
    const char* name;
    bool hevc;
    Send send;
    std::vector<std::pair<size_t, size_t>> expected;  // ranges of the clip's pictures
};

TEST_F(PipelineClips, DecodedPicturesMatchFfmpegUnderTheKeyFrameAndSequenceRules) {
    const StreamCase cases[] = {
        {"whole H.264 stream", false, {}, {{0, 30}}},
        {"whole H.265 stream", true, {}, {{0, 30}}},
        {"starts with predicted frames: nothing before the first key frame",
         false,
         {.from = 3},
         {{10, 30}}},
        {"H.265 starting with predicted frames", true, {.from = 5}, {{10, 30}}},
        {"sequence gap at a predicted frame: resumes at the next key frame",
         false,
         {.skip = {13}},
         {{0, 13}, {20, 30}}},
        {"sequence numbers all 0 are accepted", false, {.zeroSequence = true}, {{0, 30}}},
        {"a gap before every picture: the key frames are still shown",
         false,
         {.seqStep = 2},
         {{0, 1}, {10, 11}, {20, 21}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Clip& clip = c.hevc ? *h265 : *h264;
        Rig rig;
        rig.pipe.startPlayVideo();
        sendClip(rig.pipe, clip, c.hevc, c.send);
        auto want = pick(clip, c.expected);
        EXPECT_TRUE(waitFor([&] { return rig.out->count() >= want.size(); }));
        std::this_thread::sleep_for(100ms);  // nothing more may come
        rig.pipe.stopPlayVideo();
        auto pics = rig.out->take();
        EXPECT_EQ(md5sOf(pics), want);
        for (const auto& p : pics) {
            EXPECT_EQ(p.width, 320);
            EXPECT_EQ(p.height, 240);
            EXPECT_EQ(p.generation, rig.pipe.generation() - 1);
        }
    }
}

TEST_F(PipelineClips, SizeChangeTakesEffectAtTheFirstKeyFrameOfTheNewSize) {
    Clip small = makeClip(*dir, "small", false, "176x144", 20);
    Rig rig;
    rig.pipe.startPlayVideo();
    sendClip(rig.pipe, *h264, false, {.to = 10});
    // The new size's first picture arrives marked as predicted: it and the predicted pictures
    // after it are dropped; its next key frame switches the size.
    sendClip(rig.pipe, small, false, {.notKey = {0}, .baseTs = 1400, .baseSeq = 10});
    auto want = pick(*h264, {{0, 10}});
    auto tail = pick(small, {{10, 20}});
    want.insert(want.end(), tail.begin(), tail.end());
    EXPECT_TRUE(waitFor([&] { return rig.out->count() >= want.size(); }));
    std::this_thread::sleep_for(100ms);
    rig.pipe.stopPlayVideo();
    auto pics = rig.out->take();
    EXPECT_EQ(md5sOf(pics), want);
    ASSERT_EQ(pics.size(), 20u);
    EXPECT_EQ(pics[9].width, 320);
    EXPECT_EQ(pics[10].width, 176);
    EXPECT_EQ(pics[10].height, 144);
}

TEST_F(PipelineClips, LateFramesOfAStoppedStreamAreNeverShown) {
    Rig rig;
    rig.pipe.startPlayVideo();
    sendClip(rig.pipe, *h264, false, {.to = 10});
    rig.pipe.stopPlayVideo();
    size_t before = rig.out->count();
    // Packets of the old stream that arrive between stop and start are dropped with it.
    sendClip(rig.pipe, *h264, false, {.from = 10, .to = 20});
    rig.pipe.startPlayVideo();
    sendClip(rig.pipe, *h264, false, {.from = 20});
    EXPECT_TRUE(waitFor([&] { return rig.out->count() >= before + 10; }));
    std::this_thread::sleep_for(100ms);
    rig.pipe.stopPlayVideo();
    auto pics = rig.out->take();
    std::vector<Picture> second(pics.begin() + before, pics.end());
    EXPECT_EQ(md5sOf(second), pick(*h264, {{20, 30}}));
    for (const auto& p : second)
        EXPECT_EQ(p.generation, rig.pipe.generation() - 1);
}

TEST(PipelineIntake, AFullListIsEmptiedByTheNextArrival) {
    TQHandleAVData pipe("CAM-1");
    Bytes p = packet(kTQCodecH264, 0, 0, 25, 0, Bytes(16, 0));
    for (int i = 0; i < 50; ++i)
        pipe.handleAVDataWithSNCode("CAM-2", p.data(), static_cast<uint32_t>(p.size()));
    EXPECT_EQ(pipe.rawAVDataCount(), 50u);
    pipe.handleAVDataWithSNCode("CAM-2", p.data(), static_cast<uint32_t>(p.size()));
    EXPECT_EQ(pipe.rawAVDataCount(), 0u);
    pipe.handleAVDataWithSNCode("CAM-2", p.data(), static_cast<uint32_t>(p.size()));
    EXPECT_EQ(pipe.rawAVDataCount(), 1u);
    // Shorter than its head: not a packet.
    pipe.handleAVDataWithSNCode("CAM-2", p.data(), 47);
    EXPECT_EQ(pipe.rawAVDataCount(), 1u);
    EXPECT_EQ(pipe.snCode(), "CAM-2");
}

TEST(PipelineSync, AudioAgainstThePictureTable) {
    struct Row {
        int64_t audioMinusVideo;
        TQAudioSync want;
    } rows[] = {
        // Sound behind the picture is played while the player can still hold it (the sound of
        // a hold-up arrives late, beside pictures shown at once); past a second it goes.
        {-1500, TQAudioSync::Drop}, {-1001, TQAudioSync::Drop}, {-1000, TQAudioSync::Play},
        {-300, TQAudioSync::Play},  {-101, TQAudioSync::Play},  {0, TQAudioSync::Play},
        {500, TQAudioSync::Play},   {600, TQAudioSync::Play},   {601, TQAudioSync::Wait},
        {700, TQAudioSync::Wait},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.audioMinusVideo);
        EXPECT_EQ(tqAudioSyncFor(100000, static_cast<uint64_t>(100000 + r.audioMinusVideo)),
                  r.want);
    }
}

TEST(PipelineSync, PacingDelayTable) {
    struct Row {
        int32_t fps;
        int64_t correction;
        uint64_t queued;
        int64_t want;
    } rows[] = {
        {0, 0, 0, 66000},   {25, 0, 0, 40000},  {25, 15, 5, 55000}, {25, 0, 10, 35000},
        {25, 0, 19, 35000}, {25, 0, 20, 40000}, {25, 0, 29, 40000}, {25, 0, 30, -1},
        {25, -200, 0, 10},  {30, 0, 0, 33000},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::to_string(r.fps) + "/" + std::to_string(r.correction) + "/" +
                     std::to_string(r.queued));
        EXPECT_EQ(tqPacingDelayMicros(r.fps, r.correction, r.queued), r.want);
    }
}

TEST(PipelineSync, ClockCorrectionFollowsTheStreamAndReanchorsWhenItRunsAway) {
    TQTickCorrection t;
    EXPECT_EQ(t.correct(10000, 500), 0);     // anchors
    EXPECT_EQ(t.correct(10040, 550), 10);    // stream 10 ms ahead
    EXPECT_EQ(t.correct(10100, 400), -200);  // at the limit
    EXPECT_EQ(t.correct(10100, 900), 0);     // 300 ms ahead: anchor dropped
    EXPECT_EQ(t.correct(20000, 5000), 0);    // re-anchored here
    EXPECT_EQ(t.correct(20040, 5040), 0);
}

// A-law of a 440 Hz tone in 40 ms frames (320 bytes each), made by ffmpeg.
std::vector<Bytes> alawFrames(const TempDir& dir, double seconds) {
    std::string f = dir.file("tone.alaw");
    EXPECT_TRUE(ffmpegRun("-f lavfi -i sine=frequency=440:sample_rate=8000 -t " +
                          std::to_string(seconds) + " -ac 1 -f alaw " + f));
    Bytes all = readFile(f);
    std::vector<Bytes> frames;
    for (size_t i = 0; i + 320 <= all.size(); i += 320)
        frames.emplace_back(all.begin() + i, all.begin() + i + 320);
    return frames;
}

// Raw AAC frames (ADTS heads removed) of a tone at 8000 Hz mono, made by ffmpeg.
std::vector<Bytes> aacFrames(const TempDir& dir, double seconds) {
    std::string f = dir.file("tone.aac");
    EXPECT_TRUE(ffmpegRun("-f lavfi -i sine=frequency=440:sample_rate=8000 -t " +
                          std::to_string(seconds) + " -ac 1 -c:a aac -b:a 24k -f adts " + f));
    Bytes all = readFile(f);
    std::vector<Bytes> frames;
    size_t i = 0;
    while (i + 7 <= all.size()) {
        size_t len = ((all[i + 3] & 3) << 11) | (all[i + 4] << 3) | (all[i + 5] >> 5);
        if (len < 7 || i + len > all.size())
            break;
        frames.emplace_back(all.begin() + i + 7, all.begin() + i + len);
        i += len;
    }
    return frames;
}

TEST_F(PipelineClips, SoundBeforeTheFirstPictureIsNotPlayedAndSoundAfterItIs) {
    auto alaw = alawFrames(*dir, 1.2);
    Rig rig;
    rig.pipe.startPlayVideo();
    rig.pipe.startPlayAudio();
    // Sound first, with no picture decoded yet (the stream starts with predicted frames).
    for (size_t i = 0; i < 5; ++i)
        feed(rig.pipe, packet(kTQCodecG711A, 1000 + 40 * i, 0, 0, 0, alaw[i]));
    sendClip(rig.pipe, *h264, false, {.from = 3, .to = 10});
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(rig.audio->playedBuffers(), 0u);
    // Pictures from the key frame on, sound alongside them.
    for (size_t i = 10; i < 30; ++i) {
        feed(rig.pipe, packet(kTQCodecH264, 1000 + 40 * i,
                              rig.pipe.isPlayingVideo() && (*h264).key[i] ? 0 : 1, 25,
                              static_cast<uint32_t>(i), h264->units[i]));
        feed(rig.pipe, packet(kTQCodecG711A, 1000 + 40 * i, 0, 0, 0, alaw[i]));
    }
    EXPECT_TRUE(waitFor([&] { return rig.audio->playedBuffers() >= 15; }));
    rig.pipe.stopPlayVideo();
    EXPECT_FALSE(rig.pipe.isPlayingAudio());
    // What was played is the tone (A-law decodes to 320 samples a frame).
    std::lock_guard lock(rig.audio->m);
    EXPECT_EQ(rig.audio->played.size() % 640, 0u);
}

// Sound more than 600 ms ahead of the picture waits, asleep, and plays once the shown pictures
// come near it: the shown picture wakes the audio loop, whose wait polls nothing.
TEST_F(PipelineClips, SoundAheadOfThePictureWaitsUntilThePictureComesNear) {
    auto alaw = alawFrames(*dir, 0.2);
    Rig rig;
    rig.pipe.startPlayVideo();
    rig.pipe.startPlayAudio();
    sendClip(rig.pipe, *h264, false, {.from = 0, .to = 10});                  // shown up to 1360 ms
    feed(rig.pipe, packet(kTQCodecG711A, 1000 + 40 * 29, 0, 0, 0, alaw[0]));  // at 2160 ms
    std::this_thread::sleep_for(700ms);
    EXPECT_EQ(rig.audio->playedBuffers(), 0u);
    sendClip(rig.pipe, *h264, false, {.from = 10, .to = 30});  // due from picture 14 (1560 ms)
    EXPECT_TRUE(waitFor([&] { return rig.audio->playedBuffers() == 1; }, 3s));
    rig.pipe.stopPlayVideo();
}

// Length of the picture track in seconds.
double probeDuration(const std::string& file) {
    auto j = ffprobeJson("-select_streams v -show_streams " + file);
    return std::stod(j["streams"][0]["duration"].get<std::string>());
}

std::vector<std::string> codecsOf(const std::string& file) {
    auto j = ffprobeJson("-show_streams " + file);
    std::vector<std::string> r;
    for (const auto& s : j["streams"])
        r.push_back(s["codec_name"].get<std::string>());
    return r;
}

struct RecordCase {
    const char* name;
    bool hevc;
    uint16_t audioCodec;
    const char* extension;
    std::vector<std::string> codecs;
    bool delimited = false;  // every frame led by an access-unit delimiter
};

TEST_F(PipelineClips, RecordingsAreValidFilesOfTheRightKindAndLength) {
    auto alaw = alawFrames(*dir, 1.5);
    auto aac = aacFrames(*dir, 1.5);
    const RecordCase cases[] = {
        {"H.264 with AAC", false, kTQCodecAAC, ".mp4", {"h264", "aac"}},
        {"H.264 with A-law sound gets an AAC track", false, kTQCodecG711A, ".mp4", {"h264", "aac"}},
        {"H.265", true, kTQCodecAAC, ".mov", {"hevc", "aac"}},
        {"H.264 led by delimiters", false, kTQCodecAAC, ".mp4", {"h264", "aac"}, true},
        {"H.265 led by delimiters", true, kTQCodecAAC, ".mov", {"hevc", "aac"}, true},
        // Sound of a codec a recording cannot hold leaves the sound out, said in the log.
        {"H.264 with G.726 sound has no sound track", false, JX_CODEC_G726, ".mp4", {"h264"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir out;
        const Clip& clip = c.hevc ? *h265 : *h264;
        Rig rig;
        rig.pipe.startPlayVideo();
        rig.pipe.startPlayAudio();
        std::string path = out.file("rec.mp4");
        // Started before the first picture: the codec is learnt from the first key frame.
        ASSERT_EQ(rig.pipe.startLocalRecord(path), 0);
        EXPECT_EQ(rig.pipe.startLocalRecord(out.file("other.mp4")), 1);
        // The log names the file the recording goes to (its kind learnt from the first picture).
        testing::internal::CaptureStdout();
        uint64_t audioTs = 1000;
        size_t ai = 0;
        for (size_t i = 0; i < clip.units.size(); ++i) {
            uint64_t ts = 1000 + 40 * i;
            Bytes unit = clip.units[i];
            if (c.delimited) {
                const Bytes aud =
                    c.hevc ? Bytes{0, 0, 0, 1, 0x46, 0x01, 0x50} : Bytes{0, 0, 0, 1, 0x09, 0xF0};
                unit.insert(unit.begin(), aud.begin(), aud.end());
            }
            feed(rig.pipe, packet(c.hevc ? kTQCodecH265 : kTQCodecH264, ts, clip.key[i] ? 0 : 1, 25,
                                  static_cast<uint32_t>(i), unit));
            while (i > 0 && audioTs <= ts) {
                if (c.audioCodec == kTQCodecG711A && ai < alaw.size()) {
                    feed(rig.pipe, packet(kTQCodecG711A, audioTs, 0, 0, 0, alaw[ai++]));
                    audioTs += 40;
                } else if (c.audioCodec == kTQCodecAAC && ai < aac.size()) {
                    feed(rig.pipe, packet(kTQCodecAAC, audioTs, 0, 0, 0, aac[ai++]));
                    audioTs += 128;
                } else if (c.audioCodec == JX_CODEC_G726 && ai++ < 40) {
                    feed(rig.pipe, packet(JX_CODEC_G726, audioTs, 0, 0, 0, Bytes(80, 0x5A)));
                    audioTs += 40;
                } else {
                    break;
                }
            }
        }
        EXPECT_TRUE(waitFor([&] { return rig.out->count() >= clip.units.size(); }));
        rig.pipe.stopPlayVideo();
        const std::string log = testing::internal::GetCapturedStdout();
        EXPECT_FALSE(rig.pipe.isRecording());
        std::string file = out.file(std::string("rec") + c.extension);
        if (std::string(c.extension) != ".mp4") {
            EXPECT_NE(log.find("recordPath=" + file), std::string::npos) << log;
        }
        if (c.audioCodec == JX_CODEC_G726) {
            EXPECT_NE(log.find("sound (codec 257) cannot be recorded"), std::string::npos) << log;
        }
        ASSERT_TRUE(fs::exists(file));
        EXPECT_EQ(fs::exists(out.file("rec.mp4")), std::string(c.extension) == ".mp4");
        EXPECT_EQ(run(ffmpeg() + " -nostdin -v error -i " + file + " -f null - 2>&1"), "");
        EXPECT_EQ(codecsOf(file), c.codecs);
        auto j = ffprobeJson("-select_streams v -show_streams " + file);
        EXPECT_EQ(j["streams"][0]["width"].get<int>(), 320);
        EXPECT_NEAR(probeDuration(file), clip.units.size() * 0.04, 0.041);
    }
}

TEST_F(PipelineClips, RecordingRollsOverIntoASecondFileAndKeepsBoth) {
    TempDir out;
    Rig rig;
    rig.pipe.setRecordSpanForTesting(700);
    rig.pipe.startPlayVideo();
    ASSERT_EQ(rig.pipe.startLocalRecord(out.file("roll.mp4")), 0);
    sendClip(rig.pipe, *h264, false, {});
    EXPECT_TRUE(waitFor([&] { return rig.out->count() >= 30; }));
    auto files = rig.pipe.recordedFiles();
    EXPECT_EQ(rig.pipe.stopLocalRecord(), 0);
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0], out.file("roll.mp4"));
    EXPECT_EQ(files[1], out.file("roll-1.mp4"));
    double total = 0;
    for (const auto& f : files) {
        SCOPED_TRACE(f);
        EXPECT_EQ(run(ffmpeg() + " -nostdin -v error -i " + f + " -f null - 2>&1"), "");
        total += probeDuration(f);
    }
    // The next file starts at the first key frame past the span (picture 20, 800 ms in): the
    // two files together hold every picture.
    EXPECT_NEAR(probeDuration(files[0]), 20 * 0.04, 0.041);
    EXPECT_NEAR(total, 30 * 0.04, 0.081);
}

// A process killed with SIGKILL in the tenth second of a recording (pictures and AAC sound)
// leaves a file without its index; the repair the home window runs at the next start finishes
// it, and ffprobe reads all but its last seconds.
TEST_F(PipelineClips, RecordingCutOffBySigkillIsRepairedWithAllButItsLastSeconds) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "ThreadSanitizer does not follow a process forked with threads running";
#endif
    auto aac = aacFrames(*dir, 1.5);
    TempDir out;
    const std::string path = out.file("rec.mp4");
    constexpr size_t kPictures = 250;  // 10 s
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(ready[0]);
        Rig rig;
        rig.pipe.startPlayVideo();
        rig.pipe.startPlayAudio();
        bool ok = rig.pipe.startLocalRecord(path) == 0;
        uint64_t audioTs = 1000;
        size_t ai = 0;
        for (size_t i = 0; ok && i < kPictures; ++i) {
            const size_t u = i % h264->units.size();
            const uint64_t ts = 1000 + 40 * i;
            feed(rig.pipe, packet(kTQCodecH264, ts, h264->key[u] ? 0 : 1, 25,
                                  static_cast<uint32_t>(i), h264->units[u]));
            for (; i > 0 && audioTs <= ts; audioTs += 128)
                feed(rig.pipe, packet(kTQCodecAAC, audioTs, 0, 0, 0, aac[ai++ % aac.size()]));
        }
        // Every frame taken from the intake, which hands it to the recording.
        ok = ok && waitFor([&] { return rig.pipe.rawAVDataCount() == 0; }, 120s);
        const char answer = ok ? '1' : '0';
        (void)!::write(ready[1], &answer, 1);
        for (;;)
            ::pause();
    }
    ::close(ready[1]);
    char answer = '0';
    EXPECT_EQ(::read(ready[0], &answer, 1), 1);
    ::close(ready[0]);
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_EQ(answer, '1') << "the recording process could not record";
    EXPECT_NE(run(ffprobe() + " -v error " + path + " 2>&1"), "") << "readable before its repair";

    EXPECT_EQ(TQHandleAVData::repairCutOffRecordings(out.path()), 1);
    EXPECT_FALSE(fs::exists(out.file(".rec.mp4.journal")));
    EXPECT_EQ(run(ffmpeg() + " -nostdin -v error -i " + path + " -f null - 2>&1"), "");
    EXPECT_EQ(codecsOf(path), (std::vector<std::string>{"h264", "aac"}));
    EXPECT_GE(probeDuration(path), 8.0) << "of the 10 s recorded";
    EXPECT_LE(probeDuration(path), 10.1);
}

TEST(PipelineRecording, ARecordingThatCannotStartIsReported) {
    TQHandleAVData pipe("CAM-1");
    EXPECT_LT(pipe.startLocalRecord("/nonexistent-folder/rec.mp4"), 0);
    EXPECT_FALSE(pipe.isRecording());
    EXPECT_LT(pipe.startLocalRecord(""), 0);
    TempDir out;
    // An existing file is never overwritten.
    writeFile(out.file("taken.mp4"), Bytes{1, 2, 3});
    EXPECT_LT(pipe.startLocalRecord(out.file("taken.mp4")), 0);
    EXPECT_EQ(readFile(out.file("taken.mp4")), (Bytes{1, 2, 3}));
    // Stopped before any picture: no empty file is left behind, and the stop says nothing was
    // kept; a second stop has nothing to stop.
    EXPECT_EQ(pipe.startLocalRecord(out.file("empty.mp4")), 0);
    EXPECT_EQ(pipe.stopLocalRecord(), -1);
    EXPECT_FALSE(fs::exists(out.file("empty.mp4")));
    EXPECT_EQ(pipe.stopLocalRecord(), 0);
}

TEST(PipelineSnapshot, NamesCarryTheLocalTimeAndASuffixWithinOneSecond) {
    setenv("TZ", "UTC", 1);
    tzset();
    std::time_t when = 1797508862;  // 2026-12-17 12:01:02 UTC
    EXPECT_EQ(TQHandleAVData::snapshotName("/f", when, 0), "/f/2026-12-17_120102.jpg");
    EXPECT_EQ(TQHandleAVData::snapshotName("/f", when, 1), "/f/2026-12-17_120102-1.jpg");
    EXPECT_EQ(TQHandleAVData::snapshotName("/f", when, 2), "/f/2026-12-17_120102-2.jpg");
}

TEST_F(PipelineClips, SnapshotsAndPreviewMatchTheDecodedPicture) {
    TempDir out;
    Rig rig;
    std::mutex m;
    std::vector<std::string> snaps;
    std::vector<std::pair<int, int>> previews;
    Bytes previewRgb;
    rig.pipe.setPreviewSink(
        [&](const std::string& did, const std::vector<uint8_t>& rgb, int w, int h) {
            std::lock_guard lock(m);
            EXPECT_EQ(did, "CAM-1");
            previews.emplace_back(w, h);
            previewRgb = rgb;
        });
    rig.pipe.startPlayVideo();
    // Two snapshots (in the same second, most likely) and one preview.
    auto snap = [&](const std::string& path) {
        std::lock_guard lock(m);
        snaps.push_back(path);
    };
    rig.pipe.capturePicture(out.path(), snap);
    rig.pipe.saveLivePreView();
    sendClip(rig.pipe, *h264, false, {.to = 5});
    EXPECT_TRUE(waitFor([&] {
        std::lock_guard l(m);
        return snaps.size() == 1;
    }));
    rig.pipe.capturePicture(out.path(), snap);
    sendClip(rig.pipe, *h264, false, {.from = 5, .to = 10});
    EXPECT_TRUE(waitFor([&] {
        std::lock_guard l(m);
        return snaps.size() == 2 && previews.size() == 1;
    }));
    // An empty folder writes nothing.
    rig.pipe.capturePicture("", snap);
    sendClip(rig.pipe, *h264, false, {.from = 10, .to = 12});
    EXPECT_TRUE(waitFor([&] { return rig.out->count() >= 12; }));
    rig.pipe.stopPlayVideo();
    auto pics = rig.out->take();

    std::lock_guard lock(m);
    ASSERT_EQ(snaps.size(), 2u);
    EXPECT_NE(snaps[0], snaps[1]);
    EXPECT_EQ(std::distance(fs::directory_iterator(out.path()), fs::directory_iterator()), 2);
    // The first snapshot is the first picture: decoded by ffmpeg, both against ffmpeg's RGB of
    // that picture.
    std::string ref = out.file("ref.rgb"), got = out.file("got.rgb");
    ASSERT_TRUE(ffmpegRun("-i " + h264->path + " -frames:v 1 -pix_fmt rgb24 -f rawvideo " + ref));
    ASSERT_TRUE(ffmpegRun("-i " + snaps[0] + " -pix_fmt rgb24 -f rawvideo " + got));
    Bytes a = readFile(ref), b = readFile(got);
    ASSERT_EQ(a.size(), 320u * 240 * 3);
    ASSERT_EQ(b.size(), a.size());
    EXPECT_GE(psnr8(a.data(), b.data(), a.size()), 35.0);
    // The preview is the one conversion of the views applied to the picture it was taken from.
    ASSERT_EQ(previews.size(), 1u);
    EXPECT_EQ(previews[0], std::make_pair(320, 240));
    ASSERT_EQ(previewRgb.size(), a.size());
    EXPECT_GE(psnr8(a.data(), previewRgb.data(), a.size()), 35.0);
    // Byte for byte the SDK's fixed-point conversion (truncating, never rounding) of the
    // picture the preview was taken from, the first one shown.
    ASSERT_FALSE(pics.empty());
    Bytes sdk(a.size());
    int sdkSize = static_cast<int>(sdk.size());
    ASSERT_EQ(JXVideo_YUV420toRGB24(pics[0].data.data(), static_cast<int>(pics[0].data.size()),
                                    sdk.data(), &sdkSize, 320, 240),
              1);
    size_t differ = 0;
    for (size_t i = 0; i < sdk.size(); ++i)
        differ += sdk[i] != previewRgb[i];
    EXPECT_EQ(differ, 0u) << "bytes unlike the SDK's conversion";
}

TEST(PipelineColour, ConversionAgreesWithFfmpegOnColourBars) {
    TempDir dir;
    std::string yuv = dir.file("bars.yuv"), rgb = dir.file("bars.rgb");
    ASSERT_TRUE(
        ffmpegRun("-f lavfi -i smptebars=size=320x240 -frames:v 1 -pix_fmt yuv420p "
                  "-f rawvideo " +
                  yuv));
    ASSERT_TRUE(ffmpegRun(
        "-f rawvideo -pix_fmt yuv420p -s 320x240 -i " + yuv +
        " -sws_flags neighbor+accurate_rnd+full_chroma_int -pix_fmt rgb24 -f rawvideo " + rgb));
    Bytes in = readFile(yuv), want = readFile(rgb);
    Bytes got(320 * 240 * 3);
    ASSERT_TRUE(zqlive::i420ToRgb24(in.data(), in.size(), 320, 240, got.data(), got.size()));
    // Each chroma sample shared by its 2x2 block, rounded exactly: the same bytes as ffmpeg's.
    EXPECT_EQ(got, want);
    // A short input or a small output is refused.
    EXPECT_FALSE(zqlive::i420ToRgb24(in.data(), in.size() - 1, 320, 240, got.data(), got.size()));
    EXPECT_FALSE(zqlive::i420ToRgb24(in.data(), in.size(), 320, 240, got.data(), got.size() - 1));
    EXPECT_FALSE(zqlive::i420ToRgb24(in.data(), in.size(), 0, 240, got.data(), got.size()));
}

// The conversion's rows run 16 pixels at a time with a per-pixel tail: on noise, on the extreme
// samples and on widths around the block size, every byte is the one the formula gives.
TEST(PipelineColour, EveryPixelFollowsTheFormulaWhateverTheWidth) {
    auto expected = [](int y, int u, int v) {
        auto c = [](int x) { return static_cast<uint8_t>(std::clamp(x, 0, 255)); };
        int l = (y - 16) * 76309 + (1 << 15);
        return std::array<uint8_t, 3>{c((l + 104597 * (v - 128)) >> 16),
                                      c((l - 25675 * (u - 128) - 53279 * (v - 128)) >> 16),
                                      c((l + 132201 * (u - 128)) >> 16)};
    };
    std::srand(7);
    for (int width : {1, 2, 15, 16, 17, 31, 32, 33, 47, 255, 1920}) {
        for (int height : {1, 3, 4}) {
            SCOPED_TRACE(testing::Message() << width << "x" << height);
            Bytes in(zqlive::i420Size(width, height));
            for (size_t i = 0; i < in.size(); ++i)
                in[i] = static_cast<uint8_t>(i % 7 == 0 ? (i % 2 ? 255 : 0) : std::rand());
            Bytes got(static_cast<size_t>(width) * height * 3 + 1, 0xA5);
            ASSERT_TRUE(zqlive::i420ToRgb24(in.data(), in.size(), width, height, got.data(),
                                            got.size() - 1));
            const size_t cw = (width + 1) / 2, ch = (height + 1) / 2;
            const uint8_t* up = in.data() + static_cast<size_t>(width) * height;
            const uint8_t* vp = up + cw * ch;
            size_t wrong = 0;
            for (int r = 0; r < height; ++r)
                for (int c = 0; c < width; ++c) {
                    size_t at = static_cast<size_t>(r) * width + c;
                    size_t ci = (r / 2) * cw + c / 2;
                    auto want = expected(in[at], up[ci], vp[ci]);
                    for (int k = 0; k < 3; ++k)
                        wrong += got[at * 3 + k] != want[k];
                }
            EXPECT_EQ(wrong, 0u);
            EXPECT_EQ(got.back(), 0xA5) << "written past the picture";
        }
    }
}

// The chroma interleave runs 16 pairs at a time (streamed past the cache where the row is
// aligned) with a per-pair tail: whatever the width and the row's alignment, every pair is the
// planes' and nothing past a row is written.
TEST(PipelineColour, ChromaInterleaveKeepsEveryPairWhateverTheWidthAndAlignment) {
    std::srand(11);
    for (int cw : {1, 15, 16, 17, 20, 33, 960}) {
        for (int misalign : {0, 1, 8}) {
            SCOPED_TRACE(testing::Message() << cw << " pairs, row start +" << misalign);
            const int ch = 3, strideU = cw + 5, strideV = cw + 3, outStride = 2 * cw + 6;
            Bytes u(static_cast<size_t>(strideU) * ch), v(static_cast<size_t>(strideV) * ch);
            for (auto& b : u)
                b = static_cast<uint8_t>(std::rand());
            for (auto& b : v)
                b = static_cast<uint8_t>(std::rand());
            // 16-byte aligned storage, the output starting `misalign` bytes into it.
            struct alignas(16) Block {
                uint8_t bytes[16];
            };
            std::vector<Block> store((static_cast<size_t>(outStride) * ch + misalign) / 16 + 2);
            uint8_t* base = store.front().bytes;
            std::fill(base, base + store.size() * 16, 0xA5);
            uint8_t* out = base + misalign;
            zqlive::interleaveChroma(u.data(), strideU, v.data(), strideV, cw, ch, out, outStride);
            size_t wrong = 0;
            for (int r = 0; r < ch; ++r) {
                for (int k = 0; k < cw; ++k) {
                    wrong += out[r * outStride + 2 * k] != u[r * strideU + k];
                    wrong += out[r * outStride + 2 * k + 1] != v[r * strideV + k];
                }
                for (int k = 2 * cw; k < outStride; ++k)
                    wrong += out[r * outStride + k] != 0xA5;
            }
            EXPECT_EQ(wrong, 0u);
        }
    }
}

// The decoder lends its pictures: each one held stays the picture it was, however many
// pictures are decoded after it, until it is given back.
TEST_F(PipelineClips, LentPicturesStayIntactAcrossLaterDecodes) {
    for (bool hevc : {false, true}) {
        SCOPED_TRACE(hevc ? "H.265" : "H.264");
        const Clip& clip = hevc ? *h265 : *h264;
        VideoManagerTool* dec = nullptr;
        ASSERT_EQ(JXVideo_Create(hevc ? 2 : 1, &dec), 1);
        std::vector<JXVideoPicture> held;
        for (const Bytes& unit : clip.units) {
            JXVideoPicture pic{};
            ASSERT_GE(
                JXVideo_Decode2Picture(dec, unit.data(), 0, static_cast<int>(unit.size()), &pic),
                1);
            held.push_back(pic);
        }
        JXVideo_Destroy(&dec);  // the pictures outlive their decoder too
        ASSERT_EQ(held.size(), clip.md5.size());
        for (size_t i = 0; i < held.size(); ++i) {
            TQVideoPlanes p;
            p.y = held[i].data[0];
            p.u = held[i].data[1];
            p.v = held[i].data[2];
            p.strideY = held[i].linesize[0];
            p.strideU = held[i].linesize[1];
            p.strideV = held[i].linesize[2];
            p.width = held[i].width;
            p.high = held[i].height;
            Bytes packed(p.packedSize());
            p.pack(packed.data());
            EXPECT_EQ(md5Hex(packed.data(), packed.size()), clip.md5[i]) << "picture " << i;
            JXVideo_ReleasePicture(&held[i]);
            JXVideo_ReleasePicture(&held[i]);  // a second release does nothing
            EXPECT_EQ(held[i].opaque, nullptr);
        }
    }
}

// Sides that are no multiple of the JPEG block still give a snapshot of the true size.
TEST_F(PipelineClips, SnapshotOfAPictureWhoseSidesAreNoMultipleOfEight) {
    Clip odd = makeClip(*dir, "odd", false, "642x362", 3);
    TempDir out;
    Rig rig;
    std::mutex m;
    std::string snap;
    rig.pipe.startPlayVideo();
    rig.pipe.capturePicture(out.path(), [&](const std::string& path) {
        std::lock_guard lock(m);
        snap = path;
    });
    sendClip(rig.pipe, odd, false, {});
    EXPECT_TRUE(waitFor([&] {
        std::lock_guard l(m);
        return !snap.empty();
    }));
    rig.pipe.stopPlayVideo();
    std::lock_guard lock(m);
    ASSERT_FALSE(snap.empty());
    auto probe = ffprobeJson("-show_streams " + snap);
    EXPECT_EQ(probe["streams"][0]["width"], 642);
    EXPECT_EQ(probe["streams"][0]["height"], 362);
    std::string ref = out.file("ref.rgb"), got = out.file("got.rgb");
    ASSERT_TRUE(ffmpegRun("-i " + odd.path + " -frames:v 1 -pix_fmt rgb24 -f rawvideo " + ref));
    ASSERT_TRUE(ffmpegRun("-i " + snap + " -pix_fmt rgb24 -f rawvideo " + got));
    Bytes a = readFile(ref), b = readFile(got);
    ASSERT_EQ(a.size(), 642u * 362 * 3);
    ASSERT_EQ(b.size(), a.size());
    EXPECT_GE(psnr8(a.data(), b.data(), a.size()), 35.0);
}

// releaseMemery frees what a running pipeline holds (decoders, buffers, a recording, the sound
// output); the pipeline then refuses to start again, takes packets without harm, and its
// destruction frees nothing twice (the address sanitizer build runs this too).
TEST_F(PipelineClips, ReleaseThenDestructionFreesEverythingOnce) {
    TempDir out;
    auto rig = std::make_unique<Rig>();
    rig->pipe.startPlayVideo();
    rig->pipe.startPlayAudio();
    ASSERT_EQ(rig->pipe.startLocalRecord(out.file("rec.mp4")), 0);
    sendClip(rig->pipe, *h264, false, {.to = 12});
    EXPECT_TRUE(waitFor([&] { return rig->out->count() >= 5; }));
    rig->pipe.releaseMemery();
    EXPECT_FALSE(rig->pipe.isPlayingVideo());
    EXPECT_FALSE(rig->pipe.isPlayingAudio());
    EXPECT_FALSE(rig->pipe.isRecording());
    // The recording was finished: a valid file.
    EXPECT_EQ(run(ffmpeg() + " -v error -i " + out.file("rec.mp4") + " -f null - 2>&1"), "");
    rig->pipe.startPlayVideo();
    rig->pipe.startPlayAudio();
    EXPECT_FALSE(rig->pipe.isPlayingVideo());
    EXPECT_FALSE(rig->pipe.isPlayingAudio());
    sendClip(rig->pipe, *h264, false, {.from = 12, .to = 14});
    rig->pipe.releaseMemery();  // twice: nothing left to free
    rig.reset();
}

// H.265 as x265 writes it, untouched: key frames of kind IDR_N_LP (x265's default) and CRA
// (open GOPs), slices behind 3-byte start codes.
struct HevcRecordCase {
    const char* name;
    const char* x265;
    size_t startAt;  // the recording starts just before this picture
};

TEST(PipelineRecording, H265RecordingsStartAtIdrNLpAndCraKeyFrames) {
    const HevcRecordCase cases[] = {
        {"IDR_N_LP from the stream's start", "", 0},
        {"CRA in the middle of the stream", ":open-gop=1", 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string raw = dir.file("x265.hevc");
        ASSERT_TRUE(
            ffmpegRun("-f lavfi -i testsrc2=size=320x240:rate=25 -frames:v 30 -c:v libx265 "
                      "-preset ultrafast -x265-params "
                      "info=0:log-level=error:bframes=0:keyint=10:min-keyint=10:scenecut=0" +
                      std::string(c.x265) + " -pix_fmt yuv420p " + raw));
        Clip clip;
        clip.units = splitAccessUnits(readFile(raw), true);
        ASSERT_EQ(clip.units.size(), 30u);
        for (size_t i = 0; i < clip.units.size(); ++i)
            clip.key.push_back(i % 10 == 0);
        Rig rig;
        rig.pipe.startPlayVideo();
        sendClip(rig.pipe, clip, true, {.to = c.startAt});
        ASSERT_TRUE(waitFor([&] { return rig.out->count() >= c.startAt; }));
        ASSERT_EQ(rig.pipe.startLocalRecord(dir.file("rec.mp4")), 0);
        sendClip(rig.pipe, clip, true, {.from = c.startAt});
        ASSERT_TRUE(waitFor([&] { return rig.out->count() >= clip.units.size(); }));
        EXPECT_TRUE(rig.pipe.isRecording());
        EXPECT_EQ(rig.pipe.stopLocalRecord(), 0);
        const std::string file = dir.file("rec.mov");
        ASSERT_TRUE(fs::exists(file));
        EXPECT_EQ(run(ffmpeg() + " -nostdin -v error -i " + file + " -f null - 2>&1"), "");
        auto j = ffprobeJson(
            "-select_streams v:0 -count_frames -show_entries "
            "stream=codec_name,nb_read_frames " +
            file);
        EXPECT_EQ(j["streams"][0]["codec_name"], "hevc");
        EXPECT_EQ(j["streams"][0]["nb_read_frames"], std::to_string(30 - c.startAt));
    }
}

// Pictures marked as key frames that carry no parameter sets never start a file: by the third
// of them the recording is given up, reported, and no file is left, neither the one claimed
// at the start nor anything else; a recording stopped before any picture leaves none either.
TEST_F(PipelineClips, ARecordingThatGetsNoPictureIsGivenUpAndLeavesNoFile) {
    TempDir dir;
    Rig rig;
    std::atomic<int> failures{0};
    rig.pipe.setRecordFailedHandler([&] { ++failures; });
    rig.pipe.startPlayVideo();
    sendClip(rig.pipe, *h265, true, {.to = 10});
    ASSERT_TRUE(waitFor([&] { return rig.out->count() >= 10; }));
    ASSERT_EQ(rig.pipe.startLocalRecord(dir.file("rec.mp4")), 0);
    // Predicted pictures flagged as key frames: the decoder takes them, the writer cannot.
    for (size_t i = 11; i < 20; ++i) {
        feed(rig.pipe,
             packet(kTQCodecH265, 1000 + 40 * i, 0, 25, static_cast<uint32_t>(i), h265->units[i]));
    }
    EXPECT_TRUE(waitFor([&] { return failures.load() == 1; }));
    EXPECT_FALSE(rig.pipe.isRecording());
    EXPECT_TRUE(fs::is_empty(dir.path()));
    rig.pipe.stopPlayVideo();
    EXPECT_EQ(failures.load(), 1);

    // Started, then stopped while the camera sends nothing: nothing kept, and the stop says so.
    Rig idle;
    idle.pipe.startPlayVideo();
    ASSERT_EQ(idle.pipe.startLocalRecord(dir.file("idle.mp4")), 0);
    EXPECT_EQ(idle.pipe.stopLocalRecord(), -1);
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

// Cameras with frugal encoders send a key frame every 10 to 20 s: a recording started between
// two waits for the next one however long the program's clock runs meanwhile, and is given up
// only when the camera's own video has gone on without one for a minute.
TEST_F(PipelineClips, ARecordingWaitsForALateKeyFrameAndGivesUpOnlyWhenNoneComes) {
    struct Case {
        const char* what;
        uint64_t keyAfterMs;  // camera time from the start to the next key frame
        bool kept;
    } cases[] = {
        {"key frame 11 s after the start", 11000, true},
        {"key frame 25 s after the start", 25000, true},
        {"no key frame for a minute", 61000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        platform::ManualClock clock;
        platform::ScopedClock scoped(clock);
        TempDir dir;
        Rig rig;
        std::atomic<int> failures{0};
        rig.pipe.setRecordFailedHandler([&] { ++failures; });
        rig.pipe.startPlayVideo();
        sendClip(rig.pipe, *h264, false, {.to = 5});
        ASSERT_TRUE(waitFor([&] { return rig.out->count() >= 5; }));
        ASSERT_EQ(rig.pipe.startLocalRecord(dir.file("rec.mp4")), 0);
        uint64_t ts = 1000 + 40 * 5;
        uint32_t seq = 5;
        for (uint64_t t = 0; t < c.keyAfterMs; t += 40, ts += 40, ++seq) {
            feed(rig.pipe, packet(kTQCodecH264, ts, 1, 25, seq, h264->units[1 + seq % 9]));
            if (t % 1000 == 0)
                clock.advance(1s);  // the program's clock runs with the camera's
        }
        if (!c.kept) {
            EXPECT_TRUE(waitFor([&] { return failures.load() == 1; }));
            EXPECT_FALSE(rig.pipe.isRecording());
            EXPECT_TRUE(fs::is_empty(dir.path()));
            continue;
        }
        // The camera's next key frame and the pictures after it.
        sendClip(rig.pipe, *h264, false, {.to = 10, .baseTs = ts, .baseSeq = seq});
        ASSERT_TRUE(waitFor([&] {
            const auto pics = rig.out->take();
            return !pics.empty() && pics.back().md5 == h264->md5[9];
        }));
        EXPECT_TRUE(waitFor([&] { return rig.pipe.rawAVDataCount() == 0; }));
        EXPECT_EQ(failures.load(), 0);
        EXPECT_TRUE(rig.pipe.isRecording());
        EXPECT_EQ(rig.pipe.stopLocalRecord(), 0);
        const std::string file = dir.file("rec.mp4");
        ASSERT_TRUE(fs::exists(file));
        auto j = ffprobeJson(
            "-select_streams v:0 -count_frames -show_entries "
            "stream=nb_read_frames " +
            file);
        EXPECT_GE(std::stoi(j["streams"][0]["nb_read_frames"].get<std::string>()), 9);
    }
}

// The pipeline opens no AAC encoder it does not use: libavcodec's complaint about an encoder
// closed without a frame ("Qavg: nan") never appears when a pipeline that played A-law and
// AAC sound ends.
TEST_F(PipelineClips, AnEndingPipelineLeavesNoUnusedAacEncoderBehind) {
    TempDir out;
    const std::string log = out.file("stderr.txt");
    fflush(stderr);
    const int saved = dup(2);
    const int file = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(file, 0);
    dup2(file, 2);
    {
        Rig rig;
        rig.pipe.startPlayVideo();
        rig.pipe.startPlayAudio();
        auto aac = aacFrames(*dir, 0.5);
        sendClip(rig.pipe, *h264, false, {.to = 5});
        for (size_t i = 0; i < aac.size(); ++i)
            feed(rig.pipe, packet(kTQCodecAAC, 1000 + 128 * i, 0, 0, 0, aac[i]));
        EXPECT_TRUE(waitFor([&] { return rig.audio->playedBuffers() > 0; }));
        rig.pipe.stopPlayVideo();
    }
    fflush(stderr);
    dup2(saved, 2);
    ::close(saved);
    ::close(file);
    const Bytes text = readFile(log);
    EXPECT_EQ(std::string(text.begin(), text.end()).find("Qavg"), std::string::npos);
}

// A camera that goes on sending video no picture can come from: random payloads, its own
// frames with 1 % of the bytes flipped, or pictures of 7680 x 4320 (past the picture buffer).
// Once video has come for the bound without a picture, the output hears it once; the next
// good key frame brings the pictures back, decoded as ffmpeg decodes them.
TEST_F(PipelineClips, UndecodableVideoIsReportedOnceAndTheNextKeyFrameRecovers) {
    const Clip huge = makeClip(*dir, "huge", false, "7680x4320", 3);
    std::mt19937 random(43);
    auto noise = [&](std::size_t n) {
        Bytes b(n);
        for (auto& x : b)
            x = static_cast<uint8_t>(random());
        return b;
    };
    auto flipped = [&](Bytes unit) {
        // 1 % of the bytes past the start code, each turned into another value.
        for (std::size_t k = 0; k < unit.size() / 100; ++k)
            unit[4 + random() % (unit.size() - 4)] ^= static_cast<uint8_t>(1 + random() % 255);
        return unit;
    };
    struct Kind {
        const char* name;
        std::function<Bytes(std::size_t)> unit;  // the i-th hostile unit
        bool pictureless = true;                 // no picture can come of it
    } kinds[] = {
        {"random payloads", [&](std::size_t) { return noise(2000); }},
        // Predicted frames only: the parameter sets of the key frames stay whole, as the next
        // good key frame needs them.
        {"1 % of the bytes flipped", [&](std::size_t i) { return flipped(h264->units[1 + i % 9]); },
         false},
        {"7680 x 4320 pictures", [&](std::size_t i) { return huge.units[i % huge.units.size()]; }},
    };
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        platform::ManualClock clock;
        platform::ScopedClock scoped(clock);
        Rig rig;
        rig.pipe.startPlayVideo();
        sendClip(rig.pipe, *h264, false, {.to = 10});
        ASSERT_TRUE(waitFor([&] { return rig.out->count() >= 10; }));
        auto consumed = [&] { return waitFor([&] { return rig.pipe.rawAVDataCount() == 0; }); };
        // Hostile video, 40 ms of device time apart, over 6 s of the program's clock.
        uint32_t seq = 10;
        uint64_t ts = 1000 + 40 * 10;
        for (int second = 0; second < 6; ++second) {
            for (int k = 0; k < 5; ++k, ++seq, ts += 40)
                feed(rig.pipe, packet(kTQCodecH264, ts, k == 0 ? 0 : 1, 25, seq, kind.unit(seq)));
            ASSERT_TRUE(consumed());
            // Damaged frames the decoder still makes a picture of (concealing the damage) count
            // as pictures: that kind is only held to the recovery below.
            if (kind.pictureless)
                EXPECT_EQ(rig.out->undecodable, second >= 5 ? 1 : 0) << "after " << second << " s";
            clock.advance(1s);
        }
        const std::size_t before = rig.out->count();
        // Back to the camera's own stream at a key frame.
        sendClip(rig.pipe, *h264, false, {.from = 10, .baseTs = ts, .baseSeq = seq - 10});
        ASSERT_TRUE(waitFor([&] {
            const auto pics = rig.out->take();
            return !pics.empty() && pics.back().md5 == h264->md5[29];
        }));
        // Within the bound of the last picture: nothing more to report (past it, a stream that
        // stopped would be reported, which the timer's own test covers).
        clock.advance(3s);
        ASSERT_TRUE(consumed());
        rig.pipe.stopPlayVideo();
        if (kind.pictureless) {
            EXPECT_EQ(rig.out->undecodable, 1);  // pictures again: nothing more to report
            EXPECT_EQ(before, 10u);              // nothing of the hostile video was shown
        }
        auto pics = rig.out->take();
        const auto md5s = md5sOf(pics);
        ASSERT_GE(md5s.size(), 20u);
        const std::vector<std::string> recovered(md5s.end() - 20, md5s.end());
        EXPECT_EQ(recovered, pick(*h264, {{10, 30}}));
    }
}

// The picture is timed from the last one that came, not only when a packet arrives: a camera
// whose video stops while its sound goes on (or that sends nothing more at all) is reported
// once the bound has passed without a picture, and not before.
TEST_F(PipelineClips, VideoThatStopsIsReportedByTheTimerWhileTheSoundGoesOn) {
    auto aac = aacFrames(*dir, 1.5);
    for (const bool sound : {true, false}) {
        SCOPED_TRACE(sound ? "sound goes on" : "nothing comes");
        platform::ManualClock clock;
        platform::ScopedClock scoped(clock);
        Rig rig;
        rig.pipe.startPlayVideo();
        rig.pipe.startPlayAudio();
        sendClip(rig.pipe, *h264, false, {.to = 10});
        ASSERT_TRUE(waitFor([&] { return rig.out->count() >= 10; }));
        uint64_t audioTs = 1000 + 400;
        size_t ai = 0;
        for (int second = 1; second <= 6; ++second) {
            for (int k = 0; sound && k < 8; ++k, audioTs += 128)
                feed(rig.pipe, packet(kTQCodecAAC, audioTs, 0, 0, 0, aac[ai++ % aac.size()]));
            clock.advance(1s);
            if (second < 5) {
                EXPECT_EQ(rig.out->undecodable, 0) << "after " << second << " s";
            } else {
                EXPECT_TRUE(reportedOnItsClock(clock, [&] { return rig.out->undecodable == 1; }))
                    << "no report after " << second << " s without a picture";
            }
        }
        EXPECT_EQ(rig.out->undecodable, 1);
        // The video back: pictures again, and nothing more to report.
        sendClip(rig.pipe, *h264, false, {.from = 10, .baseTs = 1000 + 40 * 10 + 6000});
        EXPECT_TRUE(waitFor([&] { return rig.out->count() >= 30; }));
        clock.advance(3s);
        EXPECT_EQ(rig.out->undecodable, 1);
        rig.pipe.stopPlayVideo();
    }
}

// A decoder that falls behind (its intake overflows) drops pictures until the next key frame:
// that is not a camera without pictures, however long the wait for the key frame lasts.
TEST_F(PipelineClips, ADecoderThatFallsBehindDropsPicturesWithoutReportingNone) {
    platform::ManualClock clock;
    platform::ScopedClock scoped(clock);
    Rig rig;
    rig.pipe.startPlayVideo();
    sendClip(rig.pipe, *h264, false, {.to = 10});
    ASSERT_TRUE(waitFor([&] { return rig.out->count() >= 10; }));
    // Predicted frames, all at once and far more than the intake holds, then for 6 s more of
    // them at the camera's pace: no key frame comes in that time.
    uint32_t seq = 10;
    uint64_t ts = 1000 + 40 * 10;
    auto predicted = [&] {
        const size_t u = 1 + seq % 9;  // the clip's key frames are 0, 10 and 20
        return packet(kTQCodecH264, ts, 1, 25, seq, h264->units[u]);
    };
    // Two such bursts, the second after the decoder took up the first: still behind.
    for (int burst = 0; burst < 2; ++burst) {
        for (int k = 0; k < 400; ++k, ++seq, ts += 40) {
            const Bytes p = predicted();
            rig.pipe.handleAVDataWithSNCode("CAM-1", p.data(), static_cast<uint32_t>(p.size()));
        }
        ASSERT_TRUE(waitFor([&] { return rig.pipe.rawAVDataCount() == 0; }));
    }
    ASSERT_LT(rig.out->count(), 10u + 800u) << "the intake never overflowed";
    for (int second = 0; second < 6; ++second) {
        for (int k = 0; k < 25; ++k, ++seq, ts += 40)
            feed(rig.pipe, predicted());
        clock.advance(1s);
    }
    ASSERT_TRUE(waitFor([&] { return rig.pipe.rawAVDataCount() == 0; }));
    // The next key frame brings the pictures back.
    const size_t before = rig.out->count();
    sendClip(rig.pipe, *h264, false, {.from = 20, .baseTs = ts, .baseSeq = seq - 20});
    EXPECT_TRUE(waitFor([&] { return rig.out->count() >= before + 10; }));
    EXPECT_EQ(rig.out->undecodable, 0);
    rig.pipe.stopPlayVideo();
}

// A stream whose start went out is timed from that start, whether or not its video ever comes:
// nothing at all, or nothing that can be shown, is reported once the bound has passed. Predicted
// frames ahead of a late first key frame (a long key-frame interval) are waited for longer, and
// the picture then comes without a report.
TEST_F(PipelineClips, AStreamThatBringsNoPictureFromItsStartIsReportedAndALateKeyFrameIsNot) {
    std::mt19937 random(47);
    struct Camera {
        uint32_t seq = 0;
        uint64_t ts = 1000;
        void send(TQHandleAVData& pipe, bool key, const Bytes& unit) {
            feed(pipe, packet(kTQCodecH264, ts, key ? 0 : 1, 25, seq, unit));
            ++seq;
            ts += 40;
        }
    };
    auto noise = [&] {
        Bytes b(2000);
        for (auto& x : b)
            x = static_cast<uint8_t>(random());
        return b;
    };
    // What the camera sends in each second of the program's clock, from the start on.
    using Second = std::function<void(TQHandleAVData&, Camera&, int second)>;
    const Second nothing = [](TQHandleAVData&, Camera&, int) {};
    const Second undecodable = [&](TQHandleAVData& pipe, Camera& cam, int) {
        for (int k = 0; k < 5; ++k)
            cam.send(pipe, k == 0, noise());
    };
    const Second predicted = [&](TQHandleAVData& pipe, Camera& cam, int) {
        for (int k = 0; k < 5; ++k)
            cam.send(pipe, false, h264->units[1 + cam.seq % 9]);  // key frames are 0, 10, 20
    };
    struct Case {
        const char* name;
        bool startSent;
        Second send;
        int seconds;         // how long the camera is watched
        int reportedAfter;   // seconds since the start when the report comes; 0: none comes
        int keyFrameAt = 0;  // the second in which the camera's own stream begins; 0: never
    } cases[] = {
        {"no frame ever", true, nothing, 7, 5},
        {"only undecodable frames", true, undecodable, 7, 5},
        {"predicted frames, then nothing", true,
         [&](TQHandleAVData& pipe, Camera& cam, int s) {
             if (s < 3)
                 predicted(pipe, cam, s);
         },
         9, 7},
        // The key frames are lost on the way (too large for the channel), the others come.
        {"predicted frames only", true, predicted, 32, 30},
        // Watched until just short of the bound after the clip's last picture: the camera sends
        // nothing more, which past the bound is a stream that stopped.
        {"first key frame 20 s after the start", true, predicted, 24, 0, 20},
        // The camera was not connected when the stream was started: its host says so.
        {"start not sent, nothing comes", false, nothing, 8, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClockedRig timed;
        platform::ManualClock& clock = timed.clock;
        Rig& rig = timed.rig;
        rig.pipe.startPlayVideo();
        if (c.startSent)
            rig.pipe.streamStartSent();
        Camera cam;
        for (int second = 0; second < c.seconds; ++second) {
            if (c.keyFrameAt != 0 && second >= c.keyFrameAt) {
                if (second == c.keyFrameAt) {
                    sendClip(rig.pipe, *h264, false, {.baseTs = cam.ts, .baseSeq = cam.seq});
                    ASSERT_TRUE(waitFor([&] { return rig.out->count() >= h264->units.size(); }));
                    EXPECT_EQ(md5sOf(rig.out->take()), h264->md5);
                }
            } else {
                c.send(rig.pipe, cam, second);
            }
            ASSERT_TRUE(waitFor([&] { return rig.pipe.rawAVDataCount() == 0; }));
            clock.advance(1s);
            const int elapsed = second + 1;
            if (c.reportedAfter != 0 && elapsed >= c.reportedAfter) {
                EXPECT_TRUE(reportedOnItsClock(clock, [&] { return rig.out->undecodable == 1; }))
                    << "no report " << elapsed << " s after the start";
            } else {
                EXPECT_EQ(rig.out->undecodable, 0) << elapsed << " s after the start";
            }
        }
        if (c.keyFrameAt == 0) {
            EXPECT_EQ(rig.out->count(), 0u);
        }
        // Its retry sends the start again while the stream plays: timed again from there.
        if (c.reportedAfter != 0) {
            rig.pipe.streamStartSent();
            clock.advance(4s);
            EXPECT_EQ(rig.out->undecodable, 1);
            clock.advance(1s);
            EXPECT_TRUE(reportedOnItsClock(clock, [&] { return rig.out->undecodable == 2; }))
                << "the retried start was not timed";
        }
        rig.pipe.stopPlayVideo();
    }
}

}  // namespace
