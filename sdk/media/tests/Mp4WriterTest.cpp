// MP4/QuickTime writer, checked with ffmpeg and ffprobe.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

#include "JX_MP4.h"
#include "MediaTestSupport.h"

using namespace mediatest;

namespace {

constexpr uint32_t kT0 = 5000000;  // device time of the first frame, in ms

struct Writer {
    MP4* w = nullptr;
    Writer() { JXMP4_Create(&w); }
    ~Writer() {
        JXMP4_CloseMp4File(w);
        JXMP4_Destroy(&w);
    }
};

struct Inputs {
    std::vector<Bytes> video;  // access units
    std::vector<bool> key;     // begins with its parameter sets
    std::vector<Bytes> aac;    // ADTS frames
    Bytes alaw;                // A-law bytes
};

bool startsWithParams(const Bytes& au, bool hevc) {
    auto p = nalPayloads(au);
    if (p.empty())
        return false;
    return hevc ? h265Type(p[0]) == 32 : h264Type(p[0]) == 7;
}

Inputs makeInputs(const TempDir& dir, bool hevc, int frames = 50) {
    Inputs in;
    std::string raw = dir.file(hevc ? "v.hevc" : "v.h264");
    std::string enc =
        hevc ? "-c:v libx265 -preset ultrafast -x265-params "
               "info=0:log-level=error:open-gop=0:keyint=20:min-keyint=20:bframes=0:scenecut=0"
             : "-c:v libx264 -preset veryfast -bf 0 -g 20 -sc_threshold 0";
    EXPECT_TRUE(ffmpegRun("-f lavfi -i testsrc2=size=320x240:rate=25 -frames:v " +
                          std::to_string(frames) + " " + enc + " -pix_fmt yuv420p " + raw));
    Bytes stream = readFile(raw);
    if (hevc)
        stream = cameraStyleHevc(stream);
    in.video = splitAccessUnits(stream, hevc);
    for (const Bytes& au : in.video)
        in.key.push_back(startsWithParams(au, hevc));
    std::string aac = dir.file("a.aac");
    EXPECT_TRUE(
        ffmpegRun("-f lavfi -i sine=f=440:r=8000:d=2 -c:a aac -b:a 16k -ac 1 -f adts " + aac));
    Bytes a = readFile(aac);
    for (size_t at = 0; at + 7 <= a.size();) {
        size_t len = ((a[at + 3] & 3) << 11) | (a[at + 4] << 3) | (a[at + 5] >> 5);
        if (len < 7 || at + len > a.size())
            break;
        in.aac.emplace_back(a.begin() + at, a.begin() + at + len);
        at += len;
    }
    std::string al = dir.file("a.al");
    EXPECT_TRUE(ffmpegRun("-f lavfi -i sine=f=440:r=8000:d=2 -f alaw -ar 8000 -ac 1 " + al));
    in.alaw = readFile(al);
    return in;
}

// Feeds video every 40 ms and audio in timestamp order.
void feed(MP4* w, const Inputs& in, int audioCodec, size_t frames) {
    size_t ai = 0, gi = 0;
    for (size_t i = 0; i < frames; ++i) {
        uint32_t ts = kT0 + uint32_t(i) * 40;
        ASSERT_EQ(JXMP4_AddVideoFrame(w, in.video[i].data(), 0, int(in.video[i].size()), ts,
                                      in.key[i] ? 1 : 0),
                  0)
            << "frame " << i;
        if (audioCodec == 259) {
            while (ai < in.aac.size() && kT0 + ai * 128 <= ts) {
                ASSERT_EQ(JXMP4_AddAudioFrame(w, in.aac[ai].data(), 0, int(in.aac[ai].size()),
                                              kT0 + uint32_t(ai) * 128),
                          0);
                ++ai;
            }
        } else if (audioCodec == 258) {
            while ((gi + 1) * 320 <= in.alaw.size() && kT0 + gi * 40 <= ts) {
                // 40 ms chunks of 320 A-law bytes, as cameras send them.
                ASSERT_EQ(JXMP4_AddAudioFrame(w, in.alaw.data() + gi * 320, 0, 320,
                                              kT0 + uint32_t(gi) * 40),
                          0);
                ++gi;
            }
        }
    }
}

nlohmann::json packets(const std::string& path, const std::string& stream, bool data) {
    auto j = ffprobeJson("-select_streams " + stream + " -show_packets" +
                         std::string(data ? " -show_data " : " ") + path);
    return j.contains("packets") ? j["packets"] : nlohmann::json::array();
}

// The NAL units the writer should have stored for an access unit.
std::vector<Bytes> expectedSample(const Bytes& au, bool key, bool hevc) {
    auto units = nalPayloads(au);
    if (key) {
        size_t k = 0;
        while (k < units.size() && (hevc ? (h265Type(units[k]) >= 32 && h265Type(units[k]) <= 34)
                                         : (h264Type(units[k]) == 7 || h264Type(units[k]) == 8)))
            ++k;
        units.erase(units.begin(), units.begin() + k);
    }
    return units;
}

struct FileCase {
    const char* name;
    bool hevc;
    int audioCodec;
    const char* brand;
    const char* ext;
};

class WrittenFile : public ::testing::TestWithParam<FileCase> {};

}  // namespace

TEST_P(WrittenFile, PassesFfmpegAndHoldsTheInputStream) {
    const FileCase& c = GetParam();
    TempDir dir;
    Inputs in = makeInputs(dir, c.hevc);
    ASSERT_EQ(in.video.size(), 50u);
    ASSERT_TRUE(in.key[0]);
    std::string path = dir.file(std::string("out.") + c.ext);
    Writer w;
    ASSERT_EQ(
        JXMP4_OpenMp4File(w.w, path.c_str(), 320, 240, c.hevc ? 3 : 2, 8000, 1, c.audioCodec, 0),
        0);
    feed(w.w, in, c.audioCodec, in.video.size());
    ASSERT_EQ(JXMP4_CloseMp4File(w.w), 0);

    EXPECT_TRUE(ffmpegRun("-xerror -i " + path + " -f null -"));
    auto probe = ffprobeJson("-show_format -show_streams " + path);
    ASSERT_TRUE(probe.contains("streams"));
    EXPECT_EQ(probe["format"]["tags"]["major_brand"], c.brand);
    nlohmann::json video, audio;
    for (auto& s : probe["streams"])
        (s["codec_type"] == "video" ? video : audio) = s;
    EXPECT_EQ(video["codec_name"], c.hevc ? "hevc" : "h264");
    EXPECT_EQ(video["time_base"], "1/90000");
    EXPECT_EQ(video["width"], 320);
    EXPECT_EQ(video["height"], 240);
    EXPECT_EQ(audio["codec_name"], "aac");
    EXPECT_EQ(audio["sample_rate"], "8000");
    EXPECT_EQ(audio["channels"], 1);

    auto vp = packets(path, "v:0", true);
    ASSERT_EQ(vp.size(), in.video.size());
    EXPECT_EQ(vp[0]["pts"], 90);
    for (size_t i = 0; i < vp.size(); ++i) {
        std::string flags = vp[i]["flags"];
        EXPECT_EQ(flags[0] == 'K', bool(in.key[i])) << "packet " << i;
        EXPECT_EQ(vp[i]["pts"], 90 + int(i) * 40 * 90 - (i == 0 ? 0 : 90)) << "packet " << i;
        Bytes sample = parseProbeData(vp[i]["data"]);
        EXPECT_EQ(lengthPrefixedPayloads(sample), expectedSample(in.video[i], in.key[i], c.hevc))
            << "packet " << i;
    }

    auto ap = packets(path, "a:0", c.audioCodec == 259);
    if (c.audioCodec == 259) {
        ASSERT_GE(ap.size(), 10u);
        for (size_t i = 0; i < ap.size(); ++i) {
            Bytes payload(in.aac[i].begin() + 7, in.aac[i].end());
            EXPECT_EQ(parseProbeData(ap[i]["data"]), payload) << "audio packet " << i;
        }
    } else {
        // One AAC frame for every 1024 A-law bytes, the last one shorter, and the encoder's
        // priming frame before them: the close hands over what the encoder still held.
        size_t chunks = 0;
        while ((chunks + 1) * 320 <= in.alaw.size() && kT0 + chunks * 40 <= kT0 + 49 * 40)
            ++chunks;
        EXPECT_EQ(ap.size(), (chunks * 320 + 1023) / 1024 + 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Files, WrittenFile,
                         ::testing::Values(FileCase{"h264_aac", false, 259, "isom", "mp4"},
                                           FileCase{"h265_aac", true, 259, "qt  ", "mov"},
                                           FileCase{"h264_g711", false, 258, "isom", "mp4"}),
                         [](const auto& info) { return std::string(info.param.name); });

namespace {

// A recording of pictures every 40 ms and A-law sound in 40 ms chunks of 320 bytes, as a
// camera sends them: the sound from `soundFromMs` after the first picture, for `soundMs`.
struct TrackCase {
    const char* name;
    int pictures;
    uint32_t soundFromMs;
    uint32_t soundMs;
};

struct TrackTimes {
    double start = -1, end = -1;
};

// Each track's start and end (start_time + duration) as ffprobe reads them, and the length of
// the whole file.
void probeTracks(const std::string& path, TrackTimes& video, TrackTimes& audio, double& file) {
    auto j = ffprobeJson(
        "-show_entries stream=codec_type,start_time,duration "
        "-show_entries format=duration " +
        path);
    for (auto& s : j["streams"]) {
        TrackTimes& t = s["codec_type"] == "video" ? video : audio;
        t.start = std::stod(s.value("start_time", "-1"));
        t.end = t.start + std::stod(s.value("duration", "0"));
    }
    file = std::stod(j["format"].value("duration", "-1"));
}

class TrackEnds : public ::testing::TestWithParam<TrackCase> {};

}  // namespace

// G.711 sound is encoded to AAC by the writer: its track starts and ends where the sound fed to
// it did, not one encoder frame late (the encoder's priming) nor short of the frames the
// encoder still held at the close, and its first sound is heard where it was fed.
TEST_P(TrackEnds, SoundTrackStartsAndEndsWhereItsSoundWasFed) {
    const TrackCase& c = GetParam();
    TempDir dir;
    Inputs in = makeInputs(dir, false, c.pictures);
    ASSERT_EQ(in.video.size(), size_t(c.pictures));
    const std::string al = dir.file("tone.al");
    ASSERT_TRUE(ffmpegRun("-f lavfi -i sine=f=440:r=8000:d=" + std::to_string(c.soundMs / 1000.0) +
                          " -f alaw -ar 8000 -ac 1 " + al));
    const Bytes alaw = readFile(al);
    ASSERT_EQ(alaw.size(), c.soundMs * 8);
    const std::string path = dir.file("rec.mp4");
    {
        Writer w;
        ASSERT_EQ(JXMP4_OpenMp4File(w.w, path.c_str(), 320, 240, 2, 8000, 1, 258, 0), 0);
        size_t chunk = 0;
        const size_t chunks = alaw.size() / 320;
        for (uint32_t at = 0; int(at / 40) < c.pictures || chunk < chunks; at += 40) {
            if (int(at / 40) < c.pictures) {
                const size_t i = at / 40;
                ASSERT_EQ(JXMP4_AddVideoFrame(w.w, in.video[i].data(), 0, int(in.video[i].size()),
                                              kT0 + at, in.key[i] ? 1 : 0),
                          0);
            }
            for (; chunk < chunks && c.soundFromMs + chunk * 40 <= at; ++chunk)
                ASSERT_EQ(JXMP4_AddAudioFrame(w.w, alaw.data() + chunk * 320, 0, 320,
                                              kT0 + c.soundFromMs + uint32_t(chunk) * 40),
                          0);
        }
        ASSERT_EQ(JXMP4_CloseMp4File(w.w), 0);
    }
    EXPECT_TRUE(ffmpegRun("-xerror -i " + path + " -f null -"));
    TrackTimes video, audio;
    double file = -1;
    probeTracks(path, video, audio, file);
    std::printf("%s: video %.3f-%.3f s, sound %.3f-%.3f s, file %.3f s\n", c.name, video.start,
                video.end, audio.start, audio.end, file);
    EXPECT_NEAR(video.start, 0.0, 0.01);
    EXPECT_NEAR(video.end, c.pictures * 0.04, 0.01);
    // The track may begin with the encoder's priming (128 ms), silent, before its first sound.
    EXPECT_LE(audio.start, c.soundFromMs / 1000.0 + 0.01);
    EXPECT_GE(audio.start, c.soundFromMs / 1000.0 - 0.128 - 0.01);
    EXPECT_NEAR(audio.end, (c.soundFromMs + c.soundMs) / 1000.0, 0.05);
    EXPECT_NEAR(file, std::max(video.end, audio.end), 0.1);

    // The tone as ffmpeg decodes the track (its edit list applied): it begins where the first
    // chunk was fed.
    const std::string decoded =
        run(ffmpeg() + " -nostdin -v error -i " + path + " -map 0:a -f s16le -ac 1 -ar 8000 -");
    const std::vector<int16_t> pcm = toSamples(Bytes(decoded.begin(), decoded.end()));
    size_t onset = 0;
    while (onset < pcm.size() && std::abs(int(pcm[onset])) < 1000)
        ++onset;
    ASSERT_LT(onset, pcm.size()) << "no sound decoded";
    EXPECT_NEAR(audio.start + onset / 8000.0, c.soundFromMs / 1000.0, 0.02);
}

INSTANTIATE_TEST_SUITE_P(Files, TrackEnds,
                         ::testing::Values(TrackCase{"together", 100, 0, 4000},
                                           TrackCase{"sound_later_and_shorter", 100, 200, 3000},
                                           TrackCase{"sound_outlasts_picture", 75, 0, 4000},
                                           TrackCase{"under_a_second", 20, 0, 800}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Mp4Writer, FirstFrameWithoutParameterSetsCreatesNoFile) {
    TempDir dir;
    Inputs in = makeInputs(dir, false, 3);
    std::string path = dir.file("late.mp4");
    Writer w;
    ASSERT_EQ(JXMP4_OpenMp4File(w.w, path.c_str(), 0, 0, 2, 8000, 1, 259, 0), 0);
    EXPECT_EQ(JXMP4_AddAudioFrame(w.w, in.aac[0].data(), 0, int(in.aac[0].size()), kT0), -4);
    EXPECT_EQ(JXMP4_AddVideoFrame(w.w, in.video[1].data(), 0, int(in.video[1].size()), kT0, 0), -1);
    EXPECT_FALSE(std::filesystem::exists(path));
    ASSERT_EQ(JXMP4_AddVideoFrame(w.w, in.video[0].data(), 0, int(in.video[0].size()), kT0 + 40, 1),
              0);
    EXPECT_TRUE(std::filesystem::exists(path));
    // Before the base: dropped.
    EXPECT_EQ(JXMP4_AddAudioFrame(w.w, in.aac[0].data(), 0, int(in.aac[0].size()), kT0), -3);
    EXPECT_EQ(JXMP4_AddAudioFrame(w.w, in.aac[1].data(), 0, int(in.aac[1].size()), kT0 + 40), 0);
    // A repeated timestamp lands one millisecond after the last audio frame.
    EXPECT_EQ(JXMP4_AddAudioFrame(w.w, in.aac[2].data(), 0, int(in.aac[2].size()), kT0 + 40), 0);
    ASSERT_EQ(JXMP4_AddVideoFrame(w.w, in.video[1].data(), 0, int(in.video[1].size()), kT0 + 80, 0),
              0);
    ASSERT_EQ(JXMP4_CloseMp4File(w.w), 0);
    EXPECT_EQ(JXMP4_CloseMp4File(w.w), 0);

    auto probe = ffprobeJson("-show_streams " + path);
    for (auto& s : probe["streams"]) {
        if (s["codec_type"] == "video") {
            EXPECT_EQ(s["width"], 320);  // learned from the key frame
            EXPECT_EQ(s["height"], 240);
        }
    }
    auto vp = packets(path, "v:0", false);
    ASSERT_EQ(vp.size(), 2u);
    EXPECT_EQ(vp[0]["pts"], 90);  // same as the base: one millisecond
    EXPECT_EQ(vp[1]["pts"], 40 * 90);
    auto ap = packets(path, "a:0", false);
    ASSERT_EQ(ap.size(), 2u);
    // The first is stamped max(1, 0 * 8) = 1 tick, the repeat one millisecond
    // (8 ticks at 8 kHz) after the base.
    EXPECT_EQ(ap[1]["pts"].get<int>() - ap[0]["pts"].get<int>(), 8 - 1);
}

TEST(Mp4Writer, RemovesOnlyFilesItCreated) {
    TempDir dir;
    Inputs in = makeInputs(dir, false, 2);
    std::string path = dir.file("existing.mp4");
    writeFile(path, Bytes{'k', 'e', 'e', 'p'});
    Writer w;
    // Unknown audio number: refused, and the file at the path is left alone.
    EXPECT_EQ(JXMP4_OpenMp4File(w.w, path.c_str(), 320, 240, 2, 8000, 1, 300, 0), -3);
    EXPECT_EQ(readFile(path), (Bytes{'k', 'e', 'e', 'p'}));
    // A recording that never got a key frame does not touch it either.
    ASSERT_EQ(JXMP4_OpenMp4File(w.w, path.c_str(), 320, 240, 2, 8000, 1, 259, 0), 0);
    EXPECT_EQ(JXMP4_AddVideoFrame(w.w, in.video[1].data(), 0, int(in.video[1].size()), kT0, 0), -1);
    EXPECT_EQ(JXMP4_CloseMp4File(w.w), 0);
    EXPECT_EQ(readFile(path), (Bytes{'k', 'e', 'e', 'p'}));

    EXPECT_EQ(JXMP4_OpenMp4File(w.w, nullptr, 320, 240, 2, 8000, 1, 259, 0), -1);
    EXPECT_EQ(JXMP4_OpenMp4File(w.w, path.c_str(), -1, 240, 2, 8000, 1, 259, 0), -1);
    EXPECT_EQ(JXMP4_OpenMp4File(w.w, path.c_str(), 320, 240, 260, 8000, 1, 259, 0), -2);
    EXPECT_EQ(JXMP4_OpenMp4File(nullptr, path.c_str(), 320, 240, 2, 8000, 1, 259, 0), -1);
    EXPECT_EQ(JXMP4_AddVideoFrame(nullptr, in.video[0].data(), 0, 10, kT0, 1), -1);
    EXPECT_EQ(JXMP4_AddVideoFrame(w.w, in.video[0].data(), 0, int(in.video[0].size()), kT0, 1), -6);
}

TEST(Mp4Writer, ReopeningFinishesTheFileInProgress) {
    TempDir dir;
    Inputs in = makeInputs(dir, false, 20);
    std::string first = dir.file("first.mp4"), second = dir.file("second.mp4");
    Writer w;
    ASSERT_EQ(JXMP4_OpenMp4File(w.w, first.c_str(), 320, 240, 2, 8000, 1, 259, 0), 0);
    feed(w.w, in, 0, 10);
    ASSERT_EQ(JXMP4_OpenMp4File(w.w, second.c_str(), 320, 240, 2, 8000, 1, 259, 0), 0);
    ASSERT_EQ(JXMP4_AddVideoFrame(w.w, in.video[0].data(), 0, int(in.video[0].size()), kT0, 1), 0);
    ASSERT_EQ(JXMP4_CloseMp4File(w.w), 0);
    EXPECT_TRUE(ffmpegRun("-xerror -i " + first + " -f null -"));
    EXPECT_EQ(packets(first, "v:0", false).size(), 10u);
    EXPECT_EQ(packets(second, "v:0", false).size(), 1u);
}

TEST(Mp4Writer, EachKeyFrameLosesItsOwnParameterSetsOnly) {
    TempDir dir;
    Inputs in = makeInputs(dir, false, 3);
    auto units = nalPayloads(in.video[0]);
    ASSERT_GE(units.size(), 3u);
    // A later key frame that repeats its SPS and PPS: all four go, the
    // picture stays.
    Bytes doubled;
    for (int rep = 0; rep < 2; ++rep)
        for (int k = 0; k < 2; ++k) {
            doubled.insert(doubled.end(), {0, 0, 0, 1});
            doubled.insert(doubled.end(), units[k].begin(), units[k].end());
        }
    for (size_t k = 2; k < units.size(); ++k) {
        doubled.insert(doubled.end(), {0, 0, 0, 1});
        doubled.insert(doubled.end(), units[k].begin(), units[k].end());
    }
    std::string path = dir.file("keys.mp4");
    Writer w;
    ASSERT_EQ(JXMP4_OpenMp4File(w.w, path.c_str(), 320, 240, 2, 8000, 1, 0, 0), 0);
    ASSERT_EQ(JXMP4_AddVideoFrame(w.w, in.video[0].data(), 0, int(in.video[0].size()), kT0, 1), 0);
    ASSERT_EQ(JXMP4_AddVideoFrame(w.w, doubled.data(), 0, int(doubled.size()), kT0 + 40, 1), 0);
    // Flag 2: marked as key, stored whole.
    ASSERT_EQ(JXMP4_AddVideoFrame(w.w, in.video[0].data(), 0, int(in.video[0].size()), kT0 + 80, 2),
              0);
    ASSERT_EQ(JXMP4_CloseMp4File(w.w), 0);
    auto vp = packets(path, "v:0", true);
    ASSERT_EQ(vp.size(), 3u);
    std::vector<Bytes> picture(units.begin() + 2, units.end());
    EXPECT_EQ(lengthPrefixedPayloads(parseProbeData(vp[0]["data"])), picture);
    EXPECT_EQ(lengthPrefixedPayloads(parseProbeData(vp[1]["data"])), picture);
    EXPECT_EQ(lengthPrefixedPayloads(parseProbeData(vp[2]["data"])), units);
    EXPECT_EQ(std::string(vp[2]["flags"])[0], 'K');
    EXPECT_TRUE(ffmpegRun("-xerror -i " + path + " -f null -"));
}

TEST(Mp4Writer, AdtsHeadAndVersion) {
    Writer w;
    uint8_t src[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, out[32];
    EXPECT_EQ(JXMP4_AppendAACHead(w.w, out, 16000, src, 2, 8), 15);
    const uint8_t head[7] = {0xFF, 0xF9, 0x60, 0x40, 0x01, 0xFF, 0xFC};
    EXPECT_TRUE(std::equal(head, head + 7, out));
    EXPECT_EQ(out[7], 3);
    char ver[256];
    EXPECT_EQ(JXMP4_GetSdkVer(ver, sizeof ver), 0x02001000);
    EXPECT_EQ(std::string(ver).rfind("Mp4 lib.ver:2.0.16.0;bulid:2023-12-17;fingerprint:", 0), 0u);
    EXPECT_EQ(std::string(ver).size(),
              std::string("Mp4 lib.ver:2.0.16.0;bulid:2023-12-17;fingerprint:").size() + 44);
}

TEST(Mp4Writer, RotationAndOtherAudioCodecsReachTheFile) {
    TempDir dir;
    Inputs in = makeInputs(dir, false, 3);
    struct Case {
        int audio;
        const char* ext;
        const char* codec;
    };
    for (Case c :
         {Case{0, "mp4", ""}, Case{256, "mov", "adpcm_ima_qt"}, Case{257, "mov", "adpcm_g726"}}) {
        std::string path = dir.file(std::string("rot") + std::to_string(c.audio) + "." + c.ext);
        Writer w;
        ASSERT_EQ(JXMP4_OpenMp4File(w.w, path.c_str(), 320, 240, 2, 8000, 1, c.audio, 90), 0);
        ASSERT_EQ(JXMP4_AddVideoFrame(w.w, in.video[0].data(), 0, int(in.video[0].size()), kT0, 1),
                  0)
            << c.audio;
        if (c.audio) {
            Bytes block(34, 0x11);  // one IMA block or a chunk of G.726 codes, written as given
            EXPECT_EQ(JXMP4_AddAudioFrame(w.w, block.data(), 0, int(block.size()), kT0 + 10), 0);
        }
        ASSERT_EQ(JXMP4_CloseMp4File(w.w), 0);
        std::string out = run(ffprobe() + " -v error -show_streams " + path);
        // As ffmpeg itself writes a "rotate" tag of 90 into an MP4 file.
        EXPECT_NE(out.find("rotation=90"), std::string::npos) << out;
        if (*c.codec) {
            EXPECT_NE(out.find(std::string("codec_name=") + c.codec), std::string::npos) << out;
        }
    }
}

namespace {

// One call into a writer: a picture or an audio frame, at a timestamp.
struct Event {
    bool video;
    size_t index;
    uint32_t ts;
};

// Pictures every 40 ms; audio frames every 128 ms (AAC) or 40 ms (G.726
// chunks), each after the picture it does not come before.
std::vector<Event> schedule(size_t pictures, size_t audioFrames, uint32_t audioStep) {
    std::vector<Event> ev;
    size_t a = 0;
    for (size_t i = 0; i < pictures; ++i) {
        uint32_t ts = kT0 + uint32_t(i) * 40;
        ev.push_back({true, i, ts});
        while (a < audioFrames && kT0 + a * audioStep <= ts) {
            ev.push_back({false, a, kT0 + uint32_t(a) * audioStep});
            ++a;
        }
    }
    return ev;
}

// A-law chunks turned into AAC as a libavcodec user does it: decoded by libavcodec's A-law
// decoder, encoded in frames of 1024 samples stamped with their first sample's time, the
// last frame shorter, and the encoder drained at the end; its packets keep the encoder's times
// (the first one its priming before the sound).
class AacReference {
  public:
    AacReference() {
        const AVCodec* dc = avcodec_find_decoder(AV_CODEC_ID_PCM_ALAW);
        m_dec = avcodec_alloc_context3(dc);
        m_dec->sample_rate = 8000;
        av_channel_layout_default(&m_dec->ch_layout, 1);
        const AVCodec* ec = avcodec_find_encoder(AV_CODEC_ID_AAC);
        m_enc = avcodec_alloc_context3(ec);
        m_enc->bit_rate = 16000;
        m_enc->sample_rate = 8000;
        av_channel_layout_default(&m_enc->ch_layout, 1);
        m_enc->sample_fmt = AV_SAMPLE_FMT_FLTP;
        m_enc->profile = FF_PROFILE_AAC_LOW;
        m_enc->time_base = AVRational{1, 8000};
        m_ok = avcodec_open2(m_dec, dc, nullptr) >= 0 && avcodec_open2(m_enc, ec, nullptr) >= 0;
        m_frame = av_frame_alloc();
        m_pkt = av_packet_alloc();
    }
    ~AacReference() {
        avcodec_free_context(&m_dec);
        avcodec_free_context(&m_enc);
        av_frame_free(&m_frame);
        av_packet_free(&m_pkt);
    }
    bool ok() const { return m_ok; }
    // A chunk whose first sample lies `at` samples after the file's start.
    void add(const Bytes& chunk, int64_t at, const std::function<void(AVPacket*)>& write) {
        if (m_pcm.empty())
            m_start = at;
        av_new_packet(m_pkt, int(chunk.size()));
        std::memcpy(m_pkt->data, chunk.data(), chunk.size());
        avcodec_send_packet(m_dec, m_pkt);
        av_packet_unref(m_pkt);
        while (avcodec_receive_frame(m_dec, m_frame) == 0) {
            const auto* s = reinterpret_cast<const int16_t*>(m_frame->data[0]);
            for (int i = 0; i < m_frame->nb_samples; ++i)
                m_pcm.push_back(s[i] / 32768.0f);
            av_frame_unref(m_frame);
        }
        while (m_pcm.size() >= 1024)
            encode(1024, write);
    }
    void finish(const std::function<void(AVPacket*)>& write) {
        if (!m_pcm.empty())
            encode(int(m_pcm.size()), write);
        avcodec_send_frame(m_enc, nullptr);
        drain(write);
    }

  private:
    void encode(int n, const std::function<void(AVPacket*)>& write) {
        m_frame->nb_samples = n;
        m_frame->format = AV_SAMPLE_FMT_FLTP;
        av_channel_layout_default(&m_frame->ch_layout, 1);
        av_frame_get_buffer(m_frame, 0);
        std::memcpy(m_frame->data[0], m_pcm.data(), size_t(n) * sizeof(float));
        m_pcm.erase(m_pcm.begin(), m_pcm.begin() + n);
        m_frame->pts = m_start;
        m_start += n;
        avcodec_send_frame(m_enc, m_frame);
        av_frame_unref(m_frame);
        drain(write);
    }
    void drain(const std::function<void(AVPacket*)>& write) {
        while (avcodec_receive_packet(m_enc, m_pkt) == 0) {
            write(m_pkt);
            av_packet_unref(m_pkt);
        }
    }

    AVCodecContext* m_dec = nullptr;
    AVCodecContext* m_enc = nullptr;
    AVFrame* m_frame = nullptr;
    AVPacket* m_pkt = nullptr;
    std::vector<float> m_pcm;
    int64_t m_start = 0;
    bool m_ok = false;
};

// What libavformat writes when handed the Annex B pictures themselves, with
// the parameter sets of the first as the track's configuration: the streams,
// timestamps and calls the writer makes (audio 0, 259, 257 or 258 turned into AAC by
// libavcodec, rotation 0).
void libavformatFile(const std::string& path, const std::vector<Bytes>& video,
                     const std::vector<bool>& key, const std::vector<Bytes>& audio, int audioCodec,
                     const std::vector<Event>& events) {
    AVFormatContext* oc = nullptr;
    ASSERT_GE(avformat_alloc_output_context2(&oc, nullptr, audioCodec == 257 ? "mov" : "mp4",
                                             path.c_str()),
              0);
    AVStream* vs = avformat_new_stream(oc, nullptr);
    vs->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
    vs->codecpar->codec_id = AV_CODEC_ID_H264;
    vs->codecpar->width = 320;
    vs->codecpar->height = 240;
    vs->time_base = AVRational{1, 90000};
    // The leading SPS and PPS of the first picture, start codes included.
    std::vector<Nal> nals = splitNals(video[0]);
    size_t paramLen = video[0].size();
    for (const Nal& n : nals) {
        int t = video[0][n.payload] & 0x1F;
        if (t != 7 && t != 8) {
            paramLen = n.start;
            break;
        }
    }
    vs->codecpar->extradata =
        static_cast<uint8_t*>(av_mallocz(paramLen + AV_INPUT_BUFFER_PADDING_SIZE));
    std::memcpy(vs->codecpar->extradata, video[0].data(), paramLen);
    vs->codecpar->extradata_size = int(paramLen);
    AVStream* as = nullptr;
    if (audioCodec) {
        as = avformat_new_stream(oc, nullptr);
        as->codecpar->codec_type = AVMEDIA_TYPE_AUDIO;
        as->codecpar->codec_id = audioCodec == 257 ? AV_CODEC_ID_ADPCM_G726 : AV_CODEC_ID_AAC;
        as->codecpar->sample_rate = 8000;
        av_channel_layout_default(&as->codecpar->ch_layout, 1);
        as->codecpar->frame_size = 1024;
        as->time_base = AVRational{1, 8000};
        if (audioCodec != 257) {
            as->codecpar->extradata =
                static_cast<uint8_t*>(av_mallocz(2 + AV_INPUT_BUFFER_PADDING_SIZE));
            as->codecpar->extradata[0] = 0x15;  // AAC LC, 8000 Hz, mono
            as->codecpar->extradata[1] = 0x88;
            as->codecpar->extradata_size = 2;
        } else {
            as->codecpar->bits_per_coded_sample = 2;
        }
    }
    ASSERT_GE(avio_open(&oc->pb, path.c_str(), AVIO_FLAG_WRITE), 0);
    ASSERT_GE(avformat_write_header(oc, nullptr), 0);
    vs->start_time = 0;
    AVPacket* pkt = av_packet_alloc();
    int64_t lastPts = -1, lastDuration = 3600;
    uint32_t lastAudioTs = 0;
    AacReference aac;
    ASSERT_TRUE(aac.ok());
    auto writeAac = [&](AVPacket* p) {
        p->stream_index = as->index;
        av_packet_rescale_ts(p, AVRational{1, 8000}, as->time_base);
        ASSERT_EQ(av_interleaved_write_frame(oc, p), 0);
    };
    for (const Event& e : events) {
        if (e.video) {
            const Bytes& f = video[e.index];
            size_t cut = key[e.index] ? paramLen : 0;
            pkt->data = const_cast<uint8_t*>(f.data() + cut);
            pkt->size = int(f.size() - cut);
            pkt->pts = pkt->dts = int64_t(e.ts == kT0 ? 1 : e.ts - kT0) * 90;
            if (lastPts >= 0 && pkt->pts > lastPts)
                lastDuration = pkt->pts - lastPts;
            pkt->duration = lastDuration;
            lastPts = pkt->pts;
            pkt->stream_index = vs->index;
            pkt->flags = key[e.index] ? AV_PKT_FLAG_KEY : 0;
            av_packet_rescale_ts(pkt, AVRational{1, 90000}, vs->time_base);
            ASSERT_EQ(as ? av_interleaved_write_frame(oc, pkt) : av_write_frame(oc, pkt), 0);
        } else if (audioCodec == 258) {
            aac.add(audio[e.index], int64_t(e.ts - kT0) * 8, writeAac);
        } else {
            const Bytes& f = audio[e.index];
            size_t skip = audioCodec == 259 ? 7 : 0;
            uint32_t d = lastAudioTs >= e.ts ? lastAudioTs - kT0 + 1 : e.ts - kT0;
            pkt->data = const_cast<uint8_t*>(f.data() + skip);
            pkt->size = int(f.size() - skip);
            pkt->pts = pkt->dts = std::max<int64_t>(1, int64_t(d) * 8);
            pkt->duration = audioCodec == 259 ? 1024 : 0;
            pkt->stream_index = as->index;
            pkt->flags = AV_PKT_FLAG_KEY;
            av_packet_rescale_ts(pkt, AVRational{1, 8000}, as->time_base);
            ASSERT_EQ(av_interleaved_write_frame(oc, pkt), 0);
            lastAudioTs = e.ts;
        }
        av_packet_unref(pkt);
    }
    if (audioCodec == 258)
        aac.finish(writeAac);
    av_packet_free(&pkt);
    av_write_trailer(oc);
    avio_closep(&oc->pb);
    avformat_free_context(oc);
}

}  // namespace

// The writer stores H.264 pictures its own way (length-prefixed, under an
// avcC record it makes); the file must be, byte for byte, the one libavformat
// writes from the Annex B stream itself: for each profile a camera sends,
// pictures alone, with AAC, with G.726 in QuickTime, and with A-law sound that
// libavcodec turns into AAC (every sample fed, the encoder's priming before it).
TEST(Mp4Writer, FileIsByteForByteWhatLibavformatWritesFromAnnexB) {
    TempDir dir;
    Inputs in = makeInputs(dir, false, 40);
    Bytes g726(40 * 80);  // 40 ms chunks of 16 kbit/s codes
    for (size_t i = 0; i < g726.size(); ++i)
        g726[i] = uint8_t(i * 37 + 11);
    std::vector<Bytes> g726Chunks;
    for (size_t at = 0; at < g726.size(); at += 80)
        g726Chunks.emplace_back(g726.begin() + long(at), g726.begin() + long(at + 80));
    std::vector<Bytes> alawChunks;  // 40 ms each
    for (size_t at = 0; at + 320 <= in.alaw.size(); at += 320)
        alawChunks.emplace_back(in.alaw.begin() + long(at), in.alaw.begin() + long(at + 320));
    for (const char* profile : {"high", "main", "baseline"}) {
        std::string raw = dir.file(std::string(profile) + ".h264");
        ASSERT_TRUE(
            ffmpegRun("-f lavfi -i testsrc2=size=320x240:rate=25 -frames:v 40 -c:v libx264 "
                      "-preset veryfast -bf 0 -g 15 -sc_threshold 0 -profile:v " +
                      std::string(profile) + " -pix_fmt yuv420p " + raw));
        std::vector<Bytes> video = splitAccessUnits(readFile(raw), false);
        ASSERT_EQ(video.size(), 40u);
        std::vector<bool> key;
        for (const Bytes& au : video)
            key.push_back(startsWithParams(au, false));
        for (int audio : {0, 259, 257, 258}) {
            const std::vector<Bytes>& frames = audio == 257   ? g726Chunks
                                               : audio == 258 ? alawChunks
                                                              : in.aac;
            std::vector<Event> events =
                schedule(video.size(), audio ? frames.size() : 0, audio == 259 ? 128 : 40);
            std::string ext = audio == 257 ? ".mov" : ".mp4";
            std::string ours = dir.file(std::string(profile) + std::to_string(audio) + ext);
            std::string ref = dir.file(std::string(profile) + std::to_string(audio) + "_ref" + ext);
            {
                Writer w;
                ASSERT_EQ(JXMP4_OpenMp4File(w.w, ours.c_str(), 320, 240, 2, 8000, 1, audio, 0), 0);
                for (const Event& e : events) {
                    if (e.video) {
                        const Bytes& f = video[e.index];
                        ASSERT_EQ(JXMP4_AddVideoFrame(w.w, f.data(), 0, int(f.size()), e.ts,
                                                      key[e.index] ? 1 : 0),
                                  0);
                    } else {
                        const Bytes& f = frames[e.index];
                        ASSERT_EQ(JXMP4_AddAudioFrame(w.w, f.data(), 0, int(f.size()), e.ts), 0);
                    }
                }
                ASSERT_EQ(JXMP4_CloseMp4File(w.w), 0);
            }
            libavformatFile(ref, video, key, frames, audio, events);
            Bytes a = readFile(ours), b = readFile(ref);
            EXPECT_GT(a.size(), 10000u);
            EXPECT_TRUE(a == b) << profile << " audio " << audio << ": " << a.size() << " and "
                                << b.size() << " bytes";
        }
    }
}

// The writer orders the two tracks itself before the muxer sees them; the file must still be
// libavformat's own, also when one track runs ahead of the other: sound that comes in late
// bursts, sound that goes on for 12 s after the pictures stopped, and pictures that come
// 12 s behind their sound (past the muxer's interleaving delay, which then lets the sound
// go first).
TEST(Mp4Writer, InterleavingIsLibavformatsWhenOneTrackRunsAhead) {
    TempDir dir;
    Inputs in = makeInputs(dir, false, 40);
    std::vector<bool> key = in.key;
    std::vector<Bytes> aac;  // 14 s of sound: the 2 s made, repeated
    while (aac.size() < 110)
        aac.push_back(in.aac[aac.size() % in.aac.size()]);
    std::vector<Event> normal = schedule(in.video.size(), 16, 128);
    std::vector<Event> late;
    {
        size_t a = 0;
        std::vector<Event> audioEvents;
        for (const Event& e : normal)
            if (!e.video)
                audioEvents.push_back(e);
        for (size_t i = 0; i < in.video.size(); ++i) {
            late.push_back({true, i, kT0 + uint32_t(i) * 40});
            // Each sound frame six pictures after its time.
            for (; a < audioEvents.size() && i >= 6 && audioEvents[a].ts <= kT0 + (i - 6) * 40; ++a)
                late.push_back(audioEvents[a]);
        }
        late.insert(late.end(), audioEvents.begin() + long(a), audioEvents.end());
    }
    std::vector<Event> stopped = schedule(20, 7, 128);
    for (size_t a = 7; a < aac.size(); ++a)
        stopped.push_back({false, a, kT0 + uint32_t(a) * 128});
    std::vector<Event> behind{{true, 0, kT0}};
    for (size_t a = 0; a < aac.size(); ++a)
        behind.push_back({false, a, kT0 + uint32_t(a) * 128});
    for (size_t i = 1; i < in.video.size(); ++i)
        behind.push_back({true, i, kT0 + uint32_t(i) * 40});
    const std::vector<std::pair<const char*, std::vector<Event>>> orders{
        {"late", late}, {"stopped", stopped}, {"behind", behind}};
    for (const auto& [name, events] : orders) {
        SCOPED_TRACE(name);
        std::string ours = dir.file(std::string(name) + ".mp4");
        std::string ref = dir.file(std::string(name) + "_ref.mp4");
        {
            Writer w;
            ASSERT_EQ(JXMP4_OpenMp4File(w.w, ours.c_str(), 320, 240, 2, 8000, 1, 259, 0), 0);
            for (const Event& e : events) {
                const Bytes& f = e.video ? in.video[e.index] : aac[e.index];
                ASSERT_EQ(e.video ? JXMP4_AddVideoFrame(w.w, f.data(), 0, int(f.size()), e.ts,
                                                        key[e.index] ? 1 : 0)
                                  : JXMP4_AddAudioFrame(w.w, f.data(), 0, int(f.size()), e.ts),
                          0);
            }
            ASSERT_EQ(JXMP4_CloseMp4File(w.w), 0);
        }
        libavformatFile(ref, in.video, key, aac, 259, events);
        Bytes a = readFile(ours), b = readFile(ref);
        EXPECT_GT(a.size(), 10000u);
        EXPECT_TRUE(a == b) << a.size() << " and " << b.size() << " bytes";
    }
}

// Pictures in unusual Annex B shapes: each is stored as libavformat's own
// conversion stores it (same units, same lengths, bytes before the first start
// code dropped, zeros before a start code kept with the unit before it).
TEST(Mp4Writer, UnusualAnnexBShapesAreStoredAsLibavformatStoresThem) {
    TempDir dir;
    Inputs in = makeInputs(dir, false, 2);
    ASSERT_TRUE(in.key[0]);
    ASSERT_FALSE(in.key[1]);
    const Bytes& key = in.video[0];
    std::vector<Nal> nals = splitNals(in.video[1]);
    ASSERT_FALSE(nals.empty());
    Bytes slice(in.video[1].begin() + long(nals.back().payload), in.video[1].end());
    auto join = [](std::initializer_list<Bytes> parts) {
        Bytes out;
        for (const Bytes& p : parts)
            out.insert(out.end(), p.begin(), p.end());
        return out;
    };
    const Bytes sc3 = {0, 0, 1}, sc4 = {0, 0, 0, 1};
    std::vector<Bytes> video = {
        key,
        join({sc4, slice}),
        join({sc3, slice}),                // three-byte start code
        join({{0xAA, 0xBB}, sc4, slice}),  // bytes before the first start code
        join({sc4, slice, {0, 0}}),        // trailing zeros
        join({sc4, {0x06, 0x05, 0x01, 0x80}, {0, 0, 0, 0}, sc3, slice}),  // zeros between units
        join({sc4, slice, sc3}),          // a start code as the last bytes
        join({sc4, slice, sc3, {0x0C}}),  // a one-byte unit at the end
        join({sc3, sc3, slice}),          // an empty unit
        join({sc4, slice, sc4, slice}),   // two slices
    };
    std::vector<bool> keys(video.size(), false);
    keys[0] = true;
    std::vector<Event> events = schedule(video.size(), 0, 128);
    std::string ours = dir.file("shapes.mp4"), ref = dir.file("shapes_ref.mp4");
    {
        Writer w;
        ASSERT_EQ(JXMP4_OpenMp4File(w.w, ours.c_str(), 320, 240, 2, 8000, 1, 0, 0), 0);
        for (const Event& e : events)
            ASSERT_EQ(JXMP4_AddVideoFrame(w.w, video[e.index].data(), 0, int(video[e.index].size()),
                                          e.ts, keys[e.index] ? 1 : 0),
                      0)
                << "picture " << e.index;
        ASSERT_EQ(JXMP4_CloseMp4File(w.w), 0);
    }
    libavformatFile(ref, video, keys, {}, 0, events);
    Bytes a = readFile(ours), b = readFile(ref);
    EXPECT_TRUE(a == b) << a.size() << " and " << b.size() << " bytes";
}

// A picture without a single start code holds no unit: nothing is stored for
// it (libavformat fed Annex B would store an empty sample), and the pictures
// around it keep their times.
TEST(Mp4Writer, PictureWithoutUnitsStoresNothing) {
    TempDir dir;
    Inputs in = makeInputs(dir, false, 3);
    std::string path = dir.file("nounits.mp4");
    Writer w;
    ASSERT_EQ(JXMP4_OpenMp4File(w.w, path.c_str(), 320, 240, 2, 8000, 1, 0, 0), 0);
    ASSERT_EQ(JXMP4_AddVideoFrame(w.w, in.video[0].data(), 0, int(in.video[0].size()), kT0, 1), 0);
    Bytes garbage = {0x41, 0x9A, 0x00, 0x01, 0x02, 0x03};
    EXPECT_EQ(JXMP4_AddVideoFrame(w.w, garbage.data(), 0, int(garbage.size()), kT0 + 40, 0), 0);
    ASSERT_EQ(JXMP4_AddVideoFrame(w.w, in.video[2].data(), 0, int(in.video[2].size()), kT0 + 80, 0),
              0);
    ASSERT_EQ(JXMP4_CloseMp4File(w.w), 0);
    auto vp = packets(path, "v:0", false);
    ASSERT_EQ(vp.size(), 2u);
    EXPECT_EQ(vp[0]["pts"], 90);
    EXPECT_EQ(vp[1]["pts"], 80 * 90);
    EXPECT_TRUE(ffmpegRun("-xerror -i " + path + " -f null -"));
}

namespace {

struct HevcStartCase {
    const char* name;
    const char* x265;  // x265's parameters beyond the common ones
    int firstType;     // the NAL type of the picture the file starts at
};

}  // namespace

// H.265 as x265 writes it (slices behind 3-byte start codes): a file starts at an IDR_N_LP key
// frame (x265's default) and at a CRA key frame (open GOPs) as at an IDR_W_RADL one, and holds
// every picture from there on.
TEST(Mp4Writer, H265FilesStartAtEveryKindOfRandomAccessPicture) {
    const HevcStartCase cases[] = {
        {"IDR_N_LP", "keyint=10:min-keyint=10:scenecut=0", 20},
        {"CRA", "keyint=10:min-keyint=10:scenecut=0:open-gop=1", 21},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string raw = dir.file("v.hevc");
        ASSERT_TRUE(
            ffmpegRun("-f lavfi -i testsrc2=size=320x240:rate=25 -frames:v 40 -c:v libx265 -preset "
                      "ultrafast -x265-params info=0:log-level=error:bframes=0:" +
                      std::string(c.x265) + " -pix_fmt yuv420p " + raw));
        const std::vector<Bytes> units = splitAccessUnits(readFile(raw), true);
        ASSERT_EQ(units.size(), 40u);
        // The first key frame of the stream whose picture is of the case's kind.
        size_t first = units.size();
        for (size_t i = 0; i < units.size() && first == units.size(); ++i)
            for (const Bytes& nal : nalPayloads(units[i]))
                if (h265Type(nal) == c.firstType)
                    first = i;
        ASSERT_LT(first, units.size()) << "x265 wrote no such picture";
        const std::string out = dir.file("rec.mov");
        MP4* w = nullptr;
        ASSERT_EQ(JXMP4_Create(&w), 0);
        ASSERT_EQ(JXMP4_OpenMp4File(w, out.c_str(), 0, 0, 3, 8000, 1, 259, 0), 0);
        for (size_t i = first; i < units.size(); ++i)
            EXPECT_EQ(JXMP4_AddVideoFrame(w, units[i].data(), 0, int(units[i].size()),
                                          kT0 + uint32_t(i) * 40, i % 10 == 0 ? 1 : 0),
                      0)
                << "picture " << i;
        EXPECT_EQ(JXMP4_CloseMp4File(w), 0);
        JXMP4_Destroy(&w);
        ASSERT_TRUE(std::filesystem::exists(out));
        EXPECT_TRUE(ffmpegRun("-xerror -i " + out + " -f null -"));
        auto j = ffprobeJson(
            "-select_streams v:0 -count_frames -show_entries "
            "stream=codec_name,width,nb_read_frames " +
            out);
        EXPECT_EQ(j["streams"][0]["codec_name"], "hevc");
        EXPECT_EQ(j["streams"][0]["width"], 320);
        EXPECT_EQ(j["streams"][0]["nb_read_frames"], std::to_string(units.size() - first));
    }
}

// Pictures that lead the CRA picture a file starts at (RASL, types 8 and 9) refer to pictures
// the file does not hold: they are left out, and only those; leading pictures of a later CRA
// picture, whose references the file holds, are kept.
TEST(Mp4Writer, SkippedLeadingPicturesOfTheFirstCraPictureAreLeftOut) {
    TempDir dir;
    const std::string raw = dir.file("v.hevc");
    ASSERT_TRUE(
        ffmpegRun("-f lavfi -i testsrc2=size=320x240:rate=25 -frames:v 30 -c:v libx265 "
                  "-preset ultrafast -x265-params "
                  "info=0:log-level=error:bframes=0:keyint=10:min-keyint=10:scenecut=0:"
                  "open-gop=1 -pix_fmt yuv420p " +
                  raw));
    const std::vector<Bytes> units = splitAccessUnits(readFile(raw), true);
    ASSERT_EQ(units.size(), 30u);
    // A copy of a trailing picture relabelled as a RASL picture: the shape of an open GOP's
    // leading picture, placed behind each CRA picture.
    auto asRasl = [](Bytes au, int type) {
        for (const Nal& n : splitNals(au))
            if (h265Type(Bytes(au.begin() + n.payload, au.begin() + n.end)) < 32)
                au[n.payload] = uint8_t((au[n.payload] & 0x81) | (type << 1));
        return au;
    };
    std::vector<std::pair<Bytes, bool>> stream;  // from the CRA picture at 10
    for (size_t i = 10; i < units.size(); ++i) {
        stream.emplace_back(units[i], i % 10 == 0);
        if (i % 10 == 0)
            stream.emplace_back(asRasl(units[i + 1], i == 10 ? 8 : 9), false);
    }
    const std::string out = dir.file("rec.mov");
    MP4* w = nullptr;
    ASSERT_EQ(JXMP4_Create(&w), 0);
    ASSERT_EQ(JXMP4_OpenMp4File(w, out.c_str(), 0, 0, 3, 8000, 1, 0, 0), 0);
    uint32_t ts = kT0;
    for (const auto& [au, key] : stream) {
        EXPECT_EQ(JXMP4_AddVideoFrame(w, au.data(), 0, int(au.size()), ts, key ? 1 : 0), 0);
        ts += 40;
    }
    EXPECT_EQ(JXMP4_CloseMp4File(w), 0);
    JXMP4_Destroy(&w);
    // Twenty pictures and the leading one of the CRA picture at 20; not that of the first.
    auto j = ffprobeJson(
        "-select_streams v:0 -count_packets -show_entries stream=nb_read_packets " + out);
    EXPECT_EQ(j["streams"][0]["nb_read_packets"], "21");
}

namespace {

// 10 s of pictures (25 a second) with the sound of the case, the 2 s of sound repeated.
constexpr size_t kCutFrames = 250;

void feedLong(MP4* w, const Inputs& in, int audioCodec) {
    size_t ai = 0, gi = 0;
    const size_t chunks = in.alaw.size() / 320;
    for (size_t i = 0; i < kCutFrames; ++i) {
        const uint32_t ts = kT0 + uint32_t(i) * 40;
        const size_t v = i % in.video.size();
        if (JXMP4_AddVideoFrame(w, in.video[v].data(), 0, int(in.video[v].size()), ts,
                                in.key[v] ? 1 : 0) != 0)
            return;
        for (; audioCodec == 259 && kT0 + ai * 128 <= ts; ++ai) {
            const Bytes& a = in.aac[ai % in.aac.size()];
            JXMP4_AddAudioFrame(w, a.data(), 0, int(a.size()), kT0 + uint32_t(ai) * 128);
        }
        for (; audioCodec == 258 && kT0 + gi * 40 <= ts; ++gi)
            JXMP4_AddAudioFrame(w, in.alaw.data() + (gi % chunks) * 320, 0, 320,
                                kT0 + uint32_t(gi) * 40);
    }
}

// A real process records the frames, says so on a pipe and waits; it is then killed with
// SIGKILL in the middle of its recording, which it never closes.
void recordAndKill(const std::string& path, const Inputs& in, bool hevc, int audioCodec) {
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(ready[0]);
        MP4* w = nullptr;
        JXMP4_Create(&w);
        if (JXMP4_OpenMp4File(w, path.c_str(), 320, 240, hevc ? 3 : 2, 8000, 1, audioCodec, 0) == 0)
            feedLong(w, in, audioCodec);
        const char done = 1;
        (void)!write(ready[1], &done, 1);
        for (;;)
            pause();
    }
    close(ready[1]);
    pollfd p{ready[0], POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 120000), 1) << "the recording process never got through its frames";
    char done = 0;
    EXPECT_EQ(read(ready[0], &done, 1), 1);
    close(ready[0]);
    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
}

// Hashes of a track's packets, in order.
std::vector<std::string> packetHashes(const std::string& path, const std::string& stream) {
    auto j =
        ffprobeJson("-select_streams " + stream + " -show_packets -show_data_hash MD5 " + path);
    std::vector<std::string> out;
    if (j.contains("packets"))
        for (auto& p : j["packets"])
            out.push_back(p.value("data_hash", "") + "@" + std::to_string(p.value("pts", -1L)));
    return out;
}

double streamSeconds(const std::string& path, const char* type) {
    auto j = ffprobeJson("-show_streams " + path);
    if (j.contains("streams"))
        for (auto& s : j["streams"])
            if (s["codec_type"] == type && s.contains("duration"))
                return std::stod(s["duration"].get<std::string>());
    return 0;
}

class CutRecording : public ::testing::TestWithParam<FileCase> {};

}  // namespace

// A recording killed in its tenth second keeps everything but its last seconds: the
// repair makes the cut-off file one that ffprobe and ffmpeg read whole, and every sample of
// it is the sample an orderly recording of the same frames holds at that place.
TEST_P(CutRecording, KillLeavesAFileTheRepairMakesPlayable) {
    const FileCase& c = GetParam();
    TempDir dir;
    Inputs in = makeInputs(dir, c.hevc, 60);
    ASSERT_TRUE(in.key[0]);
    const std::string cut = dir.file(std::string("cut.") + c.ext);
    recordAndKill(cut, in, c.hevc, c.audioCodec);
    const std::string journal = dir.file(std::string(".cut.") + c.ext + ".journal");
    ASSERT_TRUE(std::filesystem::exists(journal));
    // As the kill left it, the file has no index.
    EXPECT_FALSE(ffmpegRun("-v quiet -i " + cut + " -f null -"));

    ASSERT_EQ(JXMP4_RepairFile(cut.c_str()), 1);
    EXPECT_FALSE(std::filesystem::exists(journal));
    EXPECT_TRUE(ffmpegRun("-xerror -i " + cut + " -f null -"));
    const double seconds = streamSeconds(cut, "video");
    EXPECT_GE(seconds, 8.0) << "of the 10 s recorded";
    EXPECT_LE(seconds, 10.1);
    if (c.audioCodec)
        EXPECT_GE(streamSeconds(cut, "audio"), 7.0);

    // The same frames, recorded and stopped in order.
    const std::string whole = dir.file(std::string("whole.") + c.ext);
    {
        Writer w;
        ASSERT_EQ(JXMP4_OpenMp4File(w.w, whole.c_str(), 320, 240, c.hevc ? 3 : 2, 8000, 1,
                                    c.audioCodec, 0),
                  0);
        feedLong(w.w, in, c.audioCodec);
        ASSERT_EQ(JXMP4_CloseMp4File(w.w), 0);
    }
    EXPECT_FALSE(std::filesystem::exists(dir.file(std::string(".whole.") + c.ext + ".journal")));
    for (const char* stream : {"v:0", "a:0"}) {
        if (!c.audioCodec && stream[0] == 'a')
            continue;
        std::vector<std::string> kept = packetHashes(cut, stream);
        std::vector<std::string> all = packetHashes(whole, stream);
        ASSERT_FALSE(kept.empty()) << stream;
        ASSERT_LE(kept.size(), all.size()) << stream;
        EXPECT_TRUE(std::equal(kept.begin(), kept.end(), all.begin())) << stream;
    }
}

INSTANTIATE_TEST_SUITE_P(Files, CutRecording,
                         ::testing::Values(FileCase{"h264", false, 0, "isom", "mp4"},
                                           FileCase{"h264_aac", false, 259, "isom", "mp4"},
                                           FileCase{"h265_aac", true, 259, "qt  ", "mov"},
                                           FileCase{"h264_g711", false, 258, "isom", "mp4"}),
                         [](const auto& info) { return std::string(info.param.name); });

// What a crash can leave besides a whole journal: each is repaired as far as it can be
// trusted, and a journal that keeps nothing of the recording takes the empty file with it.
TEST(Mp4Repair, DamagedJournalsAndFilesAreTakenAsFarAsTheyHold) {
    TempDir dir;
    Inputs in = makeInputs(dir, false, 60);
    const std::string source = dir.file("source.mp4");
    recordAndKill(source, in, false, 259);
    const Bytes media = readFile(source);
    const Bytes journal = readFile(dir.file(".source.mp4.journal"));
    ASSERT_GT(journal.size(), 200u);
    // The head: 8 bytes of magic, the set-up's length, the set-up, its checksum; then samples
    // of 48 bytes each.
    uint32_t setupSize = 0;
    std::memcpy(&setupSize, journal.data() + 8, 4);
    const size_t head = 12 + setupSize + 4;
    ASSERT_EQ((journal.size() - head) % 48, 0u);
    struct Case {
        const char* name;
        Bytes media, journal;
        int result;
        double minSeconds, maxSeconds;  // of the repaired file's video
    };
    Bytes torn = journal;
    torn.resize(torn.size() - 20);  // the last entry half written
    Bytes damaged = journal;
    damaged[head + 48 * 100 + 10] ^= 0xFF;  // the 101st entry: what follows is not trusted
    Bytes shortMedia(media.begin(), media.begin() + long(media.size() / 2));
    Bytes headOnly(journal.begin(), journal.begin() + long(head));
    Bytes garbage(300, 0x5A);
    const std::vector<Case> cases{
        {"torn last entry", media, torn, 1, 8.0, 10.1},
        {"damaged entry", media, damaged, 1, 0.5, 4.0},
        {"file shorter than its journal", shortMedia, journal, 1, 2.0, 7.0},
        {"no sample journaled", media, headOnly, -1, 0, 0},
        {"not a journal", media, garbage, -2, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file("case.mp4");
        const std::string jpath = dir.file(".case.mp4.journal");
        writeFile(path, c.media);
        writeFile(jpath, c.journal);
        EXPECT_EQ(JXMP4_RepairFile(path.c_str()), c.result);
        EXPECT_FALSE(std::filesystem::exists(jpath));
        EXPECT_FALSE(std::filesystem::exists(dir.file(".case.mp4.repair")));
        if (c.result == 1) {
            EXPECT_TRUE(ffmpegRun("-xerror -i " + path + " -f null -"));
            const double seconds = streamSeconds(path, "video");
            EXPECT_GE(seconds, c.minSeconds);
            EXPECT_LE(seconds, c.maxSeconds);
        } else if (c.result == -1) {
            EXPECT_FALSE(std::filesystem::exists(path));
        } else {
            EXPECT_EQ(readFile(path), c.media);
        }
    }
    EXPECT_EQ(JXMP4_RepairFile(dir.file("nothing-to-do.mp4").c_str()), 0);
}

// A folder's cut-off recordings are found by their journals and each is told of; files
// finished in order, and a recording still being written, are left as they are.
TEST(Mp4Repair, FolderRepairFindsEveryCutOffRecording) {
    TempDir dir;
    Inputs in = makeInputs(dir, false, 60);
    std::filesystem::create_directory(dir.file("rec"));
    recordAndKill(dir.file("rec/one.mp4"), in, false, 0);
    recordAndKill(dir.file("rec/two.mp4"), in, false, 259);
    const std::string done = dir.file("rec/done.mp4");
    {
        Writer w;
        ASSERT_EQ(JXMP4_OpenMp4File(w.w, done.c_str(), 320, 240, 2, 8000, 1, 0, 0), 0);
        feed(w.w, in, 0, 30);
        ASSERT_EQ(JXMP4_CloseMp4File(w.w), 0);
    }
    const Bytes doneBytes = readFile(done);
    Writer live;
    const std::string livePath = dir.file("rec/live.mp4");
    ASSERT_EQ(JXMP4_OpenMp4File(live.w, livePath.c_str(), 320, 240, 2, 8000, 1, 0, 0), 0);
    feedLong(live.w, in, 0);
    ASSERT_TRUE(std::filesystem::exists(dir.file("rec/.live.mp4.journal")));
    std::vector<std::pair<std::string, int>> told;
    auto note = [](const char* path, int result, void* user) {
        static_cast<decltype(told)*>(user)->emplace_back(path, result);
    };
    EXPECT_EQ(JXMP4_RepairFolder(dir.file("rec").c_str(), note, &told), 2);
    std::sort(told.begin(), told.end());
    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(std::filesystem::path(told[0].first).filename(), "one.mp4");
    EXPECT_EQ(std::filesystem::path(told[1].first).filename(), "two.mp4");
    EXPECT_EQ(told[0].second, 1);
    EXPECT_EQ(told[1].second, 1);
    EXPECT_EQ(readFile(done), doneBytes);
    ASSERT_EQ(JXMP4_CloseMp4File(live.w), 0);
    EXPECT_TRUE(ffmpegRun("-xerror -i " + livePath + " -f null -"));
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.file("rec")))
        names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"done.mp4", "live.mp4", "one.mp4", "two.mp4"}));
    EXPECT_EQ(JXMP4_RepairFolder(dir.file("rec").c_str(), nullptr, nullptr), 0);
}
