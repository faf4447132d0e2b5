// TS demuxer and TS-to-MP4 conversion against ffmpeg's muxer and ffprobe.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>

#include "JX_MP4.h"
#include "MediaTestSupport.h"
#include "ParamSets.h"
#include "mpeg_ts.h"

using namespace mediatest;

namespace {

// One delivery from the demuxer. Both clocks count 90 kHz ticks, so one picture at 25 fps is 3600.
struct Unit {
    int codecid;
    int64_t pts, dts;
    Bytes data;
};

// Everything a demuxer run hands out, keyed by PID and kept in order of arrival. The callbacks
// reach it through their param pointer, so it must outlive the demuxer that was given its address.
struct Collected {
    std::map<int, std::vector<Unit>> byPid;
    struct StreamInfo {
        int codecid;
        Bytes extra;
    };
    std::map<int, StreamInfo> notified;
};

// Copies the bytes, so the units stay usable after the demuxer is destroyed. An entry in byPid
// comes into being only together with its first unit, which lets tests read element 0 once they
// know the PID is present.
int collect(void* param, int, int pid, int codecid, int, int64_t pts, int64_t dts, const void* data,
            size_t bytes) {
    auto* c = static_cast<Collected*>(param);
    const uint8_t* d = static_cast<const uint8_t*>(data);
    c->byPid[pid].push_back({codecid, pts, dts, Bytes(d, d + bytes)});
    return 0;
}

// A later notification for the same PID replaces the earlier one. Null extra data becomes an empty
// vector.
void onStream(void* param, int, int pid, int codecid, const void* extra, int bytes, int) {
    auto* c = static_cast<Collected*>(param);
    const uint8_t* e = static_cast<const uint8_t*>(extra);
    c->notified[pid] = {codecid, e ? Bytes(e, e + bytes) : Bytes()};
}

// Runs a whole stream through a fresh demuxer. A caller that passes service must pass provider as
// well, because both are written together; they stay untouched when program 1 has no service
// entry.
Collected demux(const Bytes& ts, std::string* service = nullptr, std::string* provider = nullptr) {
    Collected c;
    ts_demuxer_t* d = ts_demuxer_create(collect, &c);
    ts_demuxer_set_notify(d, onStream, &c);
    // Only whole packets go in: a tail shorter than 188 bytes is left out.
    for (size_t at = 0; at + 188 <= ts.size(); at += 188)
        EXPECT_EQ(ts_demuxer_input(d, ts.data() + at, 188), 0);
    // A PES without a stated length ends only where the next one begins, so without the flush the
    // last picture would be missing from the result.
    ts_demuxer_flush(d);
    char p[64] = {}, n[64] = {};
    if (service && ts_demuxer_getservice(d, 1, p, sizeof p, n, sizeof n) == 0) {
        *service = n;
        *provider = p;
    }
    // The demuxer holds the address of c, so it goes before c is returned.
    ts_demuxer_destroy(d);
    return c;
}

// Drops access unit delimiters, NAL type 35 in H.265 and 9 in H.264. ffprobe's packets can contain
// them while the demuxer's units must not, so the expected side is filtered before the two are
// compared.
std::vector<Bytes> withoutAud(const std::vector<Bytes>& units, bool hevc) {
    std::vector<Bytes> out;
    for (const Bytes& u : units)
        if ((hevc ? h265Type(u) : h264Type(u)) != (hevc ? 35 : 9))
            out.push_back(u);
    return out;
}

// Splits a PES of the TS Opus mapping into its packets (each behind a
// control header), as ffmpeg's demuxer hands them out.
std::vector<Unit> opusPackets(const std::vector<Unit>& pes) {
    std::vector<Unit> out;
    for (const Unit& u : pes) {
        const Bytes& b = u.data;
        size_t at = 0;
        bool first = true;
        // A control header starts with eleven fixed bits, 0x7F and then the top three bits of the
        // next byte; the low five bits are flags. The first pair of bytes that does not match ends
        // the PES.
        while (at + 2 <= b.size() && b[at] == 0x7F && (b[at + 1] & 0xE0) == 0xE0) {
            uint8_t flags = b[at + 1];
            at += 2;
            size_t size = 0;
            // The size is the sum of all bytes up to and including the first one that is not 0xFF:
            // FF 2D means 255 + 45 = 300, and a lone 50 means 80.
            while (at < b.size()) {
                size += b[at];
                if (b[at++] != 0xFF)
                    break;
            }
            // The two flags announce a start trim and an end trim of two bytes each. They sit
            // between the size and the packet and are not counted in the size, so they must be
            // stepped over here.
            if (flags & 0x10)
                at += 2;
            if (flags & 0x08)
                at += 2;
            // A stated size that runs past the PES is cut to the bytes that are there.
            size_t end = std::min(b.size(), at + size);
            // The PES time belongs to its first packet only. The others get PTS_NO_VALUE, which
            // tells the comparison to skip their time.
            out.push_back({u.codecid, first ? u.pts : PTS_NO_VALUE, u.dts,
                           Bytes(b.begin() + at, b.begin() + end)});
            first = false;
            at = end;
        }
    }
    return out;
}

// The name serves twice, as the test's suffix and as the base name of the TS file, so it must stay
// within letters, digits and underscores.
struct TsCase {
    const char* name;
    const char* video;  // "h264" or "h265"
    const char* audioArgs;
    // The id the demuxer must report, which need not name the codec: A-law is expected as private
    // data.
    int audioCodecid;
};

class DemuxAgainstFfprobe : public ::testing::TestWithParam<TsCase> {};

// Encodes a test pattern, cuts it into access units and writes them back without the first skip
// ones. Any skip that is not a multiple of the key frame distance gives a stream that opens with
// pictures that cannot be decoded yet.
std::string makeVideo(const TempDir& dir, bool hevc, int frames, int skip = 0) {
    std::string raw = dir.file(hevc ? "raw.hevc" : "raw.h264");
    // Without B-frames the pictures are stored in display order, so dropping from the front drops
    // the earliest ones. The key frame distance of 20 is what the late-start test below calculates
    // with.
    std::string enc = hevc ? "-c:v libx265 -preset ultrafast -x265-params "
                             "info=0:log-level=error:open-gop=0:keyint=20:bframes=0"
                           : "-c:v libx264 -preset veryfast -bf 0 -g 20";
    EXPECT_TRUE(ffmpegRun("-f lavfi -i testsrc2=size=320x240:rate=25 -frames:v " +
                          std::to_string(frames) + " " + enc + " -pix_fmt yuv420p " + raw));
    Bytes stream = readFile(raw);
    if (hevc)
        stream = cameraStyleHevc(stream);
    auto aus = splitAccessUnits(stream, hevc);
    Bytes kept;
    for (size_t i = size_t(skip); i < aus.size(); ++i)
        kept.insert(kept.end(), aus[i].begin(), aus[i].end());
    std::string path = dir.file(hevc ? "video.hevc" : "video.h264");
    writeFile(path, kept);
    return path;
}

// Muxes the video with an optional sine tone. Empty audioArgs leave out both the second input and
// its mapping, giving a stream with video only.
std::string makeTs(const TempDir& dir, const std::string& name, bool hevc,
                   const std::string& audioArgs, int frames = 40, int skip = 0) {
    std::string video = makeVideo(dir, hevc, frames, skip);
    std::string ts = dir.file(name + ".ts");
    std::string audio = audioArgs.empty() ? "" : "-f lavfi -i sine=f=440:r=48000:d=2 ";
    std::string map = audioArgs.empty() ? "-map 0:v " : "-map 0:v -map 1:a ";
    // The raw video carries no times, so -r 25 supplies them. The tone lasts 2 s and -shortest
    // ends it with the video, at 1.6 s for 40 pictures. A PES payload size of 0 keeps ffmpeg from
    // gathering several audio frames in one PES, which would upset the unit-by-unit comparison.
    // The service names are checked by the demuxer test.
    EXPECT_TRUE(
        ffmpegRun("-r 25 -f " + std::string(hevc ? "hevc" : "h264") + " -i " + video + " " + audio +
                  map + "-c:v copy " + audioArgs +
                  " -shortest -pes_payload_size 0 "
                  "-metadata service_name=CamOne -metadata service_provider=Corvel -f mpegts " +
                  ts));
    return ts;
}

}  // namespace

// Takes ffprobe's reading of the same file as the truth: for each PID the number of units, their
// times and their bytes must agree.
TEST_P(DemuxAgainstFfprobe, AccessUnitsEqualWhatFfprobeReports) {
    const TsCase& c = GetParam();
    TempDir dir;
    bool hevc = std::string(c.video) == "h265";
    std::string ts = makeTs(dir, c.name, hevc, c.audioArgs);
    std::string service, provider;
    Collected got = demux(readFile(ts), &service, &provider);
    EXPECT_EQ(service, "CamOne");
    EXPECT_EQ(provider, "Corvel");

    auto probe = ffprobeJson("-show_streams -show_packets -show_data " + ts);
    ASSERT_TRUE(probe.contains("streams"));
    std::map<int, int> pidOfIndex;
    // ffprobe gives the PID as a hexadecimal string, so "0x100" becomes 256. Its packets name only
    // a stream index, hence this table from index to PID.
    for (auto& s : probe["streams"])
        pidOfIndex[s["index"]] = std::stoi(std::string(s["id"]), nullptr, 16);
    std::map<int, std::vector<nlohmann::json>> probed;
    for (auto& p : probe["packets"])
        probed[pidOfIndex[p["stream_index"]]].push_back(p);
    // One video and one audio stream. Without this check a stream that ffprobe did not see would
    // drop out of the loop below unnoticed.
    ASSERT_EQ(probed.size(), 2u);

    for (auto& [pid, packets] : probed) {
        ASSERT_TRUE(got.byPid.count(pid)) << "pid " << pid;
        // An Opus PES still has its control headers when the demuxer hands it out, while ffprobe
        // lists bare packets, so these units are split before they are counted.
        bool opus = got.byPid[pid][0].codecid == PSI_STREAM_AUDIO_OPUS;
        const auto units = opus ? opusPackets(got.byPid[pid]) : got.byPid[pid];
        ASSERT_EQ(units.size(), packets.size()) << "pid " << pid;
        bool video = std::string(packets[0]["codec_type"]) == "video";
        for (size_t i = 0; i < units.size(); ++i) {
            Bytes theirs = parseProbeData(packets[i]["data"]);
            if (units[i].pts != PTS_NO_VALUE) {
                EXPECT_EQ(units[i].pts, packets[i]["pts"].get<int64_t>())
                    << "pid " << pid << " unit " << i;
            }
            if (video) {
                EXPECT_EQ(units[i].codecid, hevc ? PSI_STREAM_H265 : PSI_STREAM_H264);
                auto ours = nalPayloads(units[i].data);
                ASSERT_FALSE(ours.empty());
                EXPECT_NE(hevc ? h265Type(ours[0]) : h264Type(ours[0]),
                          hevc ? 35 : 9);  // leading AUD cut
                // Only ffprobe's side is filtered. A delimiter left anywhere in our unit, not just
                // at its front, therefore makes this fail.
                EXPECT_EQ(ours, withoutAud(nalPayloads(theirs), hevc)) << "unit " << i;
            } else {
                EXPECT_EQ(units[i].codecid, c.audioCodecid);
                EXPECT_EQ(units[i].data, theirs) << "audio unit " << i;
            }
        }
    }
    // Opus needs a description that is not in its packets, so the demuxer must build one and
    // announce it. 19 bytes is the smallest OpusHead: 8 of magic, version, channel count, 2 of
    // pre-skip, 4 of rate, 2 of gain and the mapping family.
    if (c.audioCodecid == PSI_STREAM_AUDIO_OPUS) {
        bool found = false;
        for (auto& [pid, info] : got.notified) {
            if (info.codecid != PSI_STREAM_AUDIO_OPUS)
                continue;
            found = true;
            ASSERT_GE(info.extra.size(), 19u);
            EXPECT_EQ(std::string(info.extra.begin(), info.extra.begin() + 8), "OpusHead");
            EXPECT_EQ(info.extra[9], 2);  // channels
        }
        EXPECT_TRUE(found);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Streams, DemuxAgainstFfprobe,
    ::testing::Values(
        TsCase{"h264_aac", "h264", "-c:a aac -b:a 16k -ar 8000 -ac 1", PSI_STREAM_AAC},
        TsCase{"h265_alaw", "h265", "-c:a pcm_alaw -ar 8000 -ac 1", PSI_STREAM_PRIVATE_DATA},
        TsCase{"h264_opus", "h264", "-c:a libopus -ac 2 -b:a 32k", PSI_STREAM_AUDIO_OPUS}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TsPsi, SectionsCheckTheirCrcAndOurWriterMatchesFfmpegs) {
    TempDir dir;
    std::string ts = makeTs(dir, "psi", false, "", 5);
    Bytes data = readFile(ts);
    // Rebuild ffmpeg's PAT with pat_write.
    size_t patAt = 0;
    // The PID is 13 bits, the low five of byte 1 and all of byte 2. The PAT is on PID 0 and need
    // not be in the first packet.
    while (patAt + 188 <= data.size() && (((data[patAt + 1] & 0x1F) << 8) | data[patAt + 2]) != 0)
        patAt += 188;
    ASSERT_LT(patAt, data.size());
    ASSERT_EQ(data[patAt], 0x47);
    // Skips the 4-byte packet header, the pointer field and as many bytes as the pointer says.
    // This holds for a packet without an adaptation field.
    const uint8_t* section = data.data() + patAt + 5 + data[patAt + 4];
    // The 12-bit length counts what follows the first three bytes. A PAT with one program has 5 +
    // 4 + 4 = 13 of those, so the section is 16 bytes long.
    size_t len = 3 + (((section[1] & 0x0F) << 8) | section[2]);
    // A CRC taken over a section together with its own stored CRC comes out as 0, so no separate
    // comparison is needed.
    EXPECT_EQ(mpeg_crc32(0xFFFFFFFFu, section, len), 0u);
    uint16_t program = 1, pmtPid = uint16_t(((section[10] & 0x1F) << 8) | section[11]);
    uint8_t out[64];
    // The stream id is taken from ffmpeg's section because the result is compared byte for byte,
    // CRC included.
    size_t n = pat_write(uint16_t((section[3] << 8) | section[4]), 0, &program, &pmtPid, 1, out,
                         sizeof out);
    ASSERT_EQ(n, len);
    EXPECT_TRUE(std::equal(out, out + n, section));

    // A PAT whose CRC does not check is refused: nothing comes out.
    Bytes broken = data;
    // The PAT repeats through the stream, so each copy has to be damaged: a single good one would
    // be enough to find the PMT. The flipped bit is in the last byte of the CRC, and the entries
    // themselves stay correct.
    for (size_t at = 0; at < broken.size(); at += 188) {
        if ((((broken[at + 1] & 0x1F) << 8) | broken[at + 2]) == 0)
            broken[at + 5 + broken[at + 4] + len - 1] ^= 0x01;
    }
    Collected none = demux(broken);
    EXPECT_TRUE(none.byPid.empty());

    // Our PMT writer's sections read back through the demuxer's own reader.
    ts_stream_desc streams[2] = {{0x100, PSI_STREAM_H264, 0}, {0x101, PSI_STREAM_AUDIO_OPUS, 2}};
    uint8_t pmt[128];
    size_t pn = pmt_write(1, 0, 0x100, streams, 2, pmt, sizeof pmt);
    ASSERT_GT(pn, 0u);
    EXPECT_EQ(mpeg_crc32(0xFFFFFFFFu, pmt, pn), 0u);
    // A 12-byte head, two stream entries of at least 5 bytes and a 4-byte CRC make 26 bytes or
    // more. With room for 20 the writer reports 0 instead of a shortened section.
    EXPECT_EQ(pmt_write(1, 0, 0x100, streams, 2, pmt, 20), 0u);
}

TEST(TsPsi, PesHeaderRoundTripAndMalformedPacketsIgnored) {
    uint8_t h[32];
    // 9 fixed bytes plus 5 for each time make 19. The times differ, by 3600 ticks or 40 ms, so a
    // reader that mixed up PTS and DTS would be caught.
    size_t n = pes_write_header(0xE0, 900000, 896400, true, h, sizeof h);
    ASSERT_EQ(n, 19u);
    pes_header_t pes;
    ASSERT_EQ(pes_read_header(&pes, h, n), n);
    EXPECT_EQ(pes.pts, 900000);
    EXPECT_EQ(pes.dts, 896400);
    EXPECT_EQ(pes_read_header(&pes, h, 10), 0u);  // shorter than its header
    // The top two bits of this byte must be 10 in an MPEG-2 PES header; 0x40 makes them 01.
    h[6] = 0x40;                                  // marker bits wrong
    EXPECT_EQ(pes_read_header(&pes, h, n), 0u);

    // An MPEG-1 header has no flag bytes: after the length come two stuffing bytes of 0xFF, then a
    // 5-byte PTS whose 0x21 and two 0x01 bytes hold only the prefix and marker bits, so the time
    // is 0. All 13 bytes are header.
    const uint8_t mpeg1[] = {0, 0, 1, 0xC0, 0, 20, 0xFF, 0xFF, 0x21, 0x00, 0x01, 0x00, 0x01};
    ASSERT_EQ(pes_read_mpeg1_header(&pes, mpeg1, sizeof mpeg1), sizeof mpeg1);
    EXPECT_EQ(pes.pts, 0);

    Collected c;
    ts_demuxer_t* d = ts_demuxer_create(collect, &c);
    // The first byte is not the sync byte 0x47. Such a packet, and one of 187 bytes, are passed
    // over with 0 and not reported as errors.
    uint8_t junk[188] = {0x48};
    EXPECT_EQ(ts_demuxer_input(d, junk, 188), 0);
    EXPECT_EQ(ts_demuxer_input(d, junk, 187), 0);
    EXPECT_EQ(ts_demuxer_getservice(d, 1, nullptr, 0, nullptr, 0), -1);
    ts_demuxer_destroy(d);
    EXPECT_TRUE(c.byPid.empty());
    char buf[32];
    EXPECT_STREQ(ftimestamp(PTS_NO_VALUE, buf), "(null)");
    // 3723456 ms is 3600000 + 120000 + 3456, and times 90 gives the clock ticks the function
    // takes.
    EXPECT_STREQ(ftimestamp(int64_t(3723456) * 90, buf), "1:02:03.456");
}

namespace {

// Gives an empty array when ffprobe reports no packets, so a caller's size check fails with a
// count of 0.
nlohmann::json probePackets(const std::string& path, const std::string& sel) {
    auto j = ffprobeJson("-select_streams " + sel + " -show_packets " + path);
    return j.contains("packets") ? j["packets"] : nlohmann::json::array();
}

}  // namespace

namespace {

// One 188-byte packet of pid carrying payload, padded with adaptation-field stuffing.
Bytes tsPacket(uint16_t pid, bool unitStart, uint8_t counter, const Bytes& payload) {
    // The payload must not exceed 184 bytes, since the room left is unsigned. For 19 bytes the
    // room is 165: a length byte of 164, a zero flags byte and 163 bytes of 0xFF, which with the
    // 4-byte header add up to 188.
    Bytes p = {0x47, uint8_t((unitStart ? 0x40 : 0) | (pid >> 8)), uint8_t(pid & 0xFF)};
    const size_t room = 184 - payload.size();
    if (room == 0) {
        p.push_back(uint8_t(0x10 | (counter & 0x0F)));
    } else {
        p.push_back(uint8_t(0x30 | (counter & 0x0F)));
        p.push_back(uint8_t(room - 1));
        // With one byte of room the length byte, 0, is the whole adaptation field, and there is no
        // flags byte.
        if (room > 1) {
            p.push_back(0x00);
            p.insert(p.end(), room - 2, 0xFF);
        }
    }
    p.insert(p.end(), payload.begin(), payload.end());
    return p;
}

}  // namespace

// A video PES whose header fills the whole packet comes first, before the stream has any
// buffer: it adds nothing, and the next PES comes out whole.
TEST(TsDemuxer, PesHeaderWithoutPayloadBeforeAnyData) {
    uint16_t program = 1, pmtPid = 0x1000;
    uint8_t section[64];
    // The leading zero is the pointer field: the section starts right behind it.
    Bytes pat = {0};
    pat.insert(pat.end(), section,
               section + pat_write(1, 0, &program, &pmtPid, 1, section, sizeof section));
    ts_stream_desc video = {0x100, PSI_STREAM_H264, 0};
    Bytes pmt = {0};
    pmt.insert(pmt.end(), section,
               section + pmt_write(1, 0, 0x100, &video, 1, section, sizeof section));
    uint8_t head[32];
    const size_t headSize = pes_write_header(0xE0, 900000, 900000, true, head, sizeof head);
    const Bytes headOnly(head, head + headSize);
    // A delimiter (type 9) followed by a key frame slice (type 5). The slice with its start code
    // is the last nine bytes, the part compared at the end.
    const Bytes unit = {0, 0, 0, 1, 0x09, 0xF0, 0, 0, 0, 1, 0x65, 0x88, 0x84, 0x00, 0x33};
    Bytes withUnit = headOnly;
    withUnit.insert(withUnit.end(), unit.begin(), unit.end());

    Collected c;
    ts_demuxer_t* d = ts_demuxer_create(collect, &c);
    // The order matters: the PAT leads to the PMT, and the PMT to the video PID. The counters on
    // that PID run 0, 1, so the demuxer sees no lost packet between the two PES.
    for (const Bytes& packet :
         {tsPacket(0, true, 0, pat), tsPacket(pmtPid, true, 0, pmt),
          tsPacket(0x100, true, 0, headOnly), tsPacket(0x100, true, 1, withUnit)}) {
        ASSERT_EQ(packet.size(), 188u);
        EXPECT_EQ(ts_demuxer_input(d, packet.data(), packet.size()), 0);
    }
    ts_demuxer_flush(d);
    ts_demuxer_destroy(d);
    // Exactly one unit: the PES without payload must not come out as an empty one.
    ASSERT_EQ(c.byPid[0x100].size(), 1u);
    const Bytes& out = c.byPid[0x100][0].data;
    // The access unit delimiter may be dropped; the slice arrives whole.
    ASSERT_GE(out.size(), 9u);
    EXPECT_TRUE(std::equal(unit.end() - 9, unit.end(), out.end() - 9));
}

// No data at all (a null pointer, as an empty vector gives) and tails shorter than a start
// code: the scanners find nothing and compute no pointer outside the buffer.
TEST(TsScanners, EmptyAndShortInputs) {
    int sc = 0, vcl = 0;
    EXPECT_EQ(mpeg_h264_find_nalu(nullptr, nullptr, &sc), nullptr);
    EXPECT_EQ(mpeg_h264_find_new_access_unit(nullptr, 0, &vcl), -1);
    // The scanner receives this by pointer, so it is reset to give the H.265 call the same start
    // as the H.264 one.
    vcl = 0;
    EXPECT_EQ(mpeg_h265_find_new_access_unit(nullptr, 0, &vcl), -1);
    EXPECT_EQ(mpeg_h264_find_keyframe(nullptr, 0), 0);
    EXPECT_EQ(ff_avc_find_startcode(nullptr, nullptr), nullptr);
    const std::vector<uint8_t> tails[] = {{0}, {0, 0}, {0, 0, 1}, {0, 0, 0, 1}};
    for (const auto& t : tails) {
        const std::vector<uint8_t> exact(t);  // no slack after the last byte
        const uint8_t* end = exact.data() + exact.size();
        const uint8_t* found = mpeg_h264_find_nalu(exact.data(), end, &sc);
        EXPECT_EQ(found, end) << t.size();
        // The two scanners differ on purpose here. A start code with no byte behind it is no NAL
        // unit for the first, while this one reports the start code itself, at the extra leading
        // zero where there are four bytes.
        EXPECT_EQ(ff_avc_find_startcode(exact.data(), end), t.size() >= 3 ? exact.data() : end);
    }
}

TEST(Ts2Mp4, ConvertsAndStartsAtTheFirstKeyFrame) {
    TempDir dir;
    // The stream starts five pictures after a key frame.
    std::string ts = makeTs(dir, "late", false, "-c:a aac -b:a 16k -ar 8000 -ac 1", 45, 5);
    std::string out = dir.file("late.mp4");
    EXPECT_EQ(TS2MP4_detectVEnc(ts.c_str()), 2);
    ASSERT_EQ(TS2MP4(ts.c_str(), 0, 0, 8000, 1, out.c_str(), 0), 0);
    EXPECT_TRUE(ffmpegRun("-xerror -i " + out + " -f null -"));
    auto vp = probePackets(out, "v:0");
    // Key frames are at pictures 0, 20 and 40, and the first five pictures are gone. Pictures 5 to
    // 19 refer back to the missing key frame, so the file may start only at 20.
    ASSERT_EQ(vp.size(), 25u);  // pictures 20..44 of the 45
    EXPECT_EQ(std::string(vp[0]["flags"])[0], 'K');
    EXPECT_EQ(vp[0]["pts"], 90);
    auto probe = ffprobeJson("-show_streams -show_format " + out);
    EXPECT_EQ(probe["format"]["tags"]["major_brand"], "isom");
    for (auto& s : probe["streams"]) {
        if (s["codec_type"] == "video") {
            EXPECT_EQ(s["time_base"], "1/90000");
            EXPECT_EQ(s["width"], 320);
        } else {
            EXPECT_EQ(s["codec_name"], "aac");
        }
    }
    // The kept second of video spans about eight AAC frames, each 1024 samples or 128 ms at 8 kHz.
    EXPECT_GT(probePackets(out, "a:0").size(), 5u);
}

TEST(Ts2Mp4, JoinsFilesWithContinuousTimestamps) {
    TempDir dir;
    std::string a = makeTs(dir, "a", false, "", 30);
    std::string b = makeTs(dir, "b", false, "", 30);  // starts again at the same clock
    std::string out = dir.file("joined.mp4");
    std::string list = a + "," + b;
    // Inputs are joined by commas in one string.
    ASSERT_EQ(TS2MP4(list.c_str(), 2, -1, 8000, 1, out.c_str(), 0), 0);
    EXPECT_TRUE(ffmpegRun("-xerror -i " + out + " -f null -"));
    auto vp = probePackets(out, "v:0");
    ASSERT_EQ(vp.size(), 60u);
    for (size_t i = 1; i < vp.size(); ++i) {
        // The second file's clock starts over, so its times must be moved behind the first's. A
        // step of 0 or less would mean they were not, and more than 3600 ticks, one picture at 25
        // fps, would be a gap at the seam.
        int64_t step = vp[i]["pts"].get<int64_t>() - vp[i - 1]["pts"].get<int64_t>();
        EXPECT_GT(step, 0) << i;
        EXPECT_LE(step, 40 * 90) << i;
    }
}

TEST(Ts2Mp4, G711AudioBecomesAacInAQuickTimeFile) {
    TempDir dir;
    std::string ts = makeTs(dir, "alaw", true, "-c:a pcm_alaw -ar 8000 -ac 1", 40);
    std::string out = dir.file("alaw.mov");
    ASSERT_EQ(TS2MP4(ts.c_str(), 0, 0, 8000, 1, out.c_str(), 0), 0);
    EXPECT_TRUE(ffmpegRun("-xerror -i " + out + " -f null -"));
    auto probe = ffprobeJson("-show_streams -show_format " + out);
    // Brands are four characters, hence the two blanks. The .mp4 output of the earlier test has
    // isom here.
    EXPECT_EQ(probe["format"]["tags"]["major_brand"], "qt  ");
    int audio = 0;
    for (auto& s : probe["streams"]) {
        if (s["codec_type"] == "audio") {
            EXPECT_EQ(s["codec_name"], "aac");
            ++audio;
        } else {
            EXPECT_EQ(s["codec_name"], "hevc");
        }
    }
    EXPECT_EQ(audio, 1);
    // 1.6 s of A-law at 8 kHz: one AAC frame per 1024 bytes, one held back by the encoder.
    size_t frames = probePackets(out, "a:0").size();
    // 12800 bytes of A-law are 12.5 AAC frames, so the bounds leave some room for the encoder's
    // delay and for its flush.
    EXPECT_GE(frames, 10u);
    EXPECT_LE(frames, 13u);
    EXPECT_EQ(probePackets(out, "v:0").size(), 40u);

    // Each kind of refusal has its own code: -1 for an empty input list or no output path, -6 for
    // an input that does not exist, -3 for an output in a folder that does not exist.
    EXPECT_EQ(TS2MP4("", 2, 0, 8000, 1, out.c_str(), 0), -1);
    EXPECT_EQ(TS2MP4(ts.c_str(), 2, 0, 8000, 1, nullptr, 0), -1);
    std::string missing = dir.file("missing.ts");
    EXPECT_EQ(TS2MP4(missing.c_str(), 0, 0, 8000, 1, out.c_str(), 0), -6);
    std::string badOut = dir.file("no/such/folder/x.mp4");
    EXPECT_EQ(TS2MP4(ts.c_str(), 3, 300, 8000, 1, badOut.c_str(), 0), -3);
}

namespace {

// Pictures of the first video stream as ffprobe decodes them.
int countedPictures(const std::string& file) {
    // Counting frames makes ffprobe decode the stream, so a picture that is stored but cannot be
    // decoded is not counted, as it would be in a packet count.
    auto j = ffprobeJson("-select_streams v:0 -count_frames -show_entries stream=nb_read_frames " +
                         file);
    return std::stoi(j["streams"][0]["nb_read_frames"].get<std::string>());
}

struct ClipCase {
    const char* name;
    std::string make;  // ffmpeg arguments after the inputs, before the output
    bool sound;
    int rate;  // of the sound, as the file must say
};

}  // namespace

// Clips as cameras record them and as ffmpeg writes them: the MP4 holds every picture and the
// sound at its own rate, as ffmpeg's own remux keeps them, whatever the caller passes for the
// sound.
TEST(Ts2Mp4, ConvertsEveryPictureAndTheSoundAtItsOwnRate) {
    // B-frames make decoding order differ from display order, which shows whether the converter
    // keeps both times apart.
    const ClipCase cases[] = {
        {"AAC at 8 kHz", "-c:v libx264 -bf 0 -g 25 -c:a aac -ar 8000 -ac 1", true, 8000},
        {"AAC at 48 kHz", "-c:v libx264 -bf 0 -g 25 -c:a aac -ar 48000 -ac 1", true, 48000},
        {"H.264 with B-frames", "-c:v libx264 -bf 2 -g 30", false, 0},
        {"H.264 with B-frames and AAC", "-c:v libx264 -bf 3 -g 30 -c:a aac -ar 16000 -ac 1", true,
         16000},
        {"H.265 with B-frames", "-c:v libx265 -x265-params log-level=error:bframes=3:keyint=30",
         false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string ts = dir.file("clip.ts"), out = dir.file("clip.mp4");
        ASSERT_TRUE(
            ffmpegRun("-f lavfi -i testsrc2=size=320x240:rate=30 -f lavfi -i "
                      "sine=f=440:r=48000 -t 3 -pix_fmt yuv420p " +
                      std::string(c.sound ? "" : "-an ") + c.make + " -f mpegts " + ts));
        for (int sampleRate : {0, 8000}) {
            SCOPED_TRACE(sampleRate);
            // Removes the previous round's file, so that it cannot pass for the result of this
            // one.
            std::remove(out.c_str());
            // The desktop client passes no sound description (0), other callers 8000 whatever
            // the clip holds.
            ASSERT_EQ(TS2MP4(ts.c_str(), 0, 0, sampleRate, 0, out.c_str(), 0), 0);
            EXPECT_TRUE(ffmpegRun("-xerror -i " + out + " -f null -"));
            // 3 s at 30 fps. The comparison with the TS then tells a picture lost in conversion
            // from one missing in the source.
            EXPECT_EQ(countedPictures(out), 90);
            EXPECT_EQ(countedPictures(out), countedPictures(ts));
            auto probe = ffprobeJson("-show_streams " + out);
            bool sawSound = false;
            for (auto& s : probe["streams"])
                if (s["codec_type"] == "audio") {
                    sawSound = true;
                    EXPECT_EQ(s["sample_rate"], std::to_string(c.rate));
                    EXPECT_GT(std::stod(s["duration"].get<std::string>()), 2.5);
                }
            EXPECT_EQ(sawSound, c.sound);
        }
    }
}

// A conversion that writes no picture is refused and leaves no file behind.
TEST(Ts2Mp4, AClipWithoutAPictureIsRefusedAndLeavesNoFile) {
    TempDir dir;
    const std::string soundOnly = dir.file("sound.ts"), out = dir.file("clip.mp4");
    ASSERT_TRUE(ffmpegRun("-f lavfi -i sine=f=440:r=8000 -t 1 -c:a aac -f mpegts " + soundOnly));
    // Video type 2 is stated by the caller here, so the refusal must come from the lack of
    // pictures and not from failed detection.
    EXPECT_EQ(TS2MP4(soundOnly.c_str(), 2, 0, 0, 0, out.c_str(), 0), -7);
    EXPECT_FALSE(std::filesystem::exists(out));
}
