// MP4 reader against files that ffmpeg writes.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "JX_MP4.h"
#include "MediaTestSupport.h"

using namespace mediatest;

namespace {

// Owns one reader handle for a test. Declared after the TempDir, it is destroyed first, so the
// file is released before its folder is removed.
struct Reader {
    MP4Read* r = nullptr;
    Reader() { JXMP4Read_Create(&r); }
    ~Reader() { JXMP4Read_Destroy(&r); }
};

// One result of a read, copied out of the shared buffer so that it survives the next read.
struct Frame {
    MediaFrameHead head;
    Bytes payload;
};

// 2 s of H.264 (a key frame every 10 pictures) with stereo 44.1 kHz AAC.
std::string makeFile(const TempDir& dir, std::vector<Bytes>* aus) {
    // The pictures are encoded to a bare stream first, so that *aus holds the exact units the MP4
    // should give back. Without B-frames, stored order equals display order, and picture i belongs
    // at i * 40 ms.
    std::string h264 = dir.file("v.h264");
    EXPECT_TRUE(ffmpegRun(
        "-f lavfi -i testsrc2=size=320x240:rate=25 -frames:v 50 -c:v libx264 -preset veryfast "
        "-bf 0 -g 10 -sc_threshold 0 -pix_fmt yuv420p " +
        h264));
    *aus = splitAccessUnits(readFile(h264), false);
    std::string mp4 = dir.file("in.mp4");
    // Video is copied, not encoded again; otherwise its units could not be compared with *aus.
    EXPECT_TRUE(ffmpegRun("-r 25 -f h264 -i " + h264 +
                          " -f lavfi -i sine=f=440:r=44100:d=2 -map 0:v -map 1:a "
                          "-c:v copy -c:a aac -ac 2 -shortest " +
                          mp4));
    return mp4;
}

// Reads until the first non-zero result, which goes to *endResult, so the caller can tell the end
// of the file (-3) from an error.
std::vector<Frame> readAll(MP4Read* r, int* endResult) {
    std::vector<Frame> frames;
    std::vector<uint8_t> buf(kMediaFrameCapacity);
    while (true) {
        int res = JXMP4Read_ReadOneFrame(r, buf.data(), int(buf.size()));
        if (res != 0) {
            *endResult = res;
            break;
        }
        Frame f;
        std::memcpy(&f.head, buf.data(), sizeof f.head);
        if (f.head.length == 0)
            continue;  // another stream's packet
        // The payload follows the head, 24 bytes into the buffer; this offset has to change along
        // with the head's layout.
        f.payload.assign(buf.begin() + 24, buf.begin() + 24 + f.head.length);
        frames.push_back(f);
    }
    return frames;
}

}  // namespace

TEST(Mp4Reader, HandsOutAnnexBVideoAndAdtsAudioOfTheRealFormat) {
    TempDir dir;
    std::vector<Bytes> aus;
    std::string path = makeFile(dir, &aus);
    ASSERT_EQ(aus.size(), 50u);
    Reader r;
    Mp4FileInfo info{};
    ASSERT_EQ(JXMP4Read_OpenMp4File(r.r, path.c_str(), &info), 0);
    // Codec number 2 is H.264 and 259 is AAC, in the video and audio fields here and in each
    // frame's head.
    EXPECT_EQ(info.videoCodec, 2);
    EXPECT_EQ(info.width, 320);
    EXPECT_EQ(info.height, 240);
    EXPECT_EQ(info.audioCodec, 259);
    EXPECT_EQ(info.sampleRate, 44100);
    EXPECT_EQ(info.channels, 2);
    EXPECT_EQ(info.bitsPerSample, 16);
    // The duration is in whole seconds: 50 pictures at 25 a second make 2.
    EXPECT_EQ(info.duration, 2);
    EXPECT_EQ(info.fileSize, int64_t(std::filesystem::file_size(path)));

    int end = 0;
    std::vector<Frame> frames = readAll(r.r, &end);
    EXPECT_EQ(end, -3);
    std::vector<Frame> video, audio;
    for (auto& f : frames)
        (f.head.codec == 2 ? video : audio).push_back(f);
    ASSERT_EQ(video.size(), aus.size());
    for (size_t i = 0; i < video.size(); ++i) {
        const Frame& f = video[i];
        // Kind 0 is a key frame and 1 any other picture; with -g 10, pictures 0, 10, 20, 30 and 40
        // are key frames.
        EXPECT_EQ(f.head.kind, i % 10 == 0 ? 0 : 1) << i;
        EXPECT_NEAR(f.head.timestamp, int(i * 40), 1) << i;
        ASSERT_GE(f.payload.size(), 5u);
        EXPECT_EQ(Bytes(f.payload.begin(), f.payload.begin() + 4), (Bytes{0, 0, 0, 1}));
        auto units = nalPayloads(f.payload);
        if (f.head.kind == 0) {
            // SPS and PPS of the track first, then every unit of the sample.
            ASSERT_GE(units.size(), 3u);
            EXPECT_EQ(h264Type(units[0]), 7);
            EXPECT_EQ(h264Type(units[1]), 8);
            // Once the two leading parameter sets are removed, the rest must equal the encoder's
            // whole access unit, including any sets it carries itself.
            units.erase(units.begin(), units.begin() + 2);
        }
        EXPECT_EQ(units, nalPayloads(aus[i])) << "frame " << i;
    }

    // ffprobe's packet count shows that no audio packet was lost or split on the way through the
    // reader.
    auto probe = ffprobeJson("-select_streams a:0 -show_packets " + path);
    ASSERT_EQ(audio.size(), probe["packets"].size());
    Bytes adts;
    for (const Frame& f : audio) {
        EXPECT_EQ(f.head.codec, 259);
        EXPECT_EQ(f.head.kind, 14);
        // The 13-bit ADTS frame length spans bytes 3 to 5 and includes the header. For 205 bytes,
        // byte 4 is 25 and the top three bits of byte 5 are 5: 25 * 8 + 5 = 205.
        EXPECT_EQ(((f.payload[3] & 3) << 11) | (f.payload[4] << 3) | (f.payload[5] >> 5),
                  int(f.payload.size()));
        adts.insert(adts.end(), f.payload.begin(), f.payload.end());
    }
    // ADTS frames need no container, so joined end to end they form a file that ffmpeg can decode;
    // -xerror below makes a decoding error fail the run.
    writeFile(dir.file("a.aac"), adts);
    auto a = ffprobeJson("-show_streams " + dir.file("a.aac"));
    EXPECT_EQ(a["streams"][0]["sample_rate"], "44100");
    EXPECT_EQ(a["streams"][0]["channels"], 2);
    EXPECT_TRUE(ffmpegRun("-xerror -i " + dir.file("a.aac") + " -f null -"));
}

TEST(Mp4Reader, StartsAgainFromAPositionAfterTheEnd) {
    TempDir dir;
    std::vector<Bytes> aus;
    std::string path = makeFile(dir, &aus);
    Reader r;
    ASSERT_EQ(JXMP4Read_OpenMp4File(r.r, path.c_str(), nullptr), 0);
    int end = 0;
    readAll(r.r, &end);
    ASSERT_EQ(end, -3);
    // The position is in seconds, and it is set after the end was reached, so the reader has to
    // leave its end state.
    EXPECT_EQ(JXMP4Read_SetBeginPos(r.r, 1), 0);
    std::vector<uint8_t> buf(kMediaFrameCapacity);
    int firstVideo = -1;
    // Audio frames may come before the first picture, so up to 20 reads are allowed to find it.
    for (int i = 0; i < 20 && firstVideo < 0; ++i) {
        ASSERT_EQ(JXMP4Read_ReadOneFrame(r.r, buf.data(), int(buf.size())), 0);
        MediaFrameHead h;
        std::memcpy(&h, buf.data(), sizeof h);
        if (h.codec == 2) {
            EXPECT_EQ(h.kind, 0);  // the key frame at or before 1 s
            firstVideo = h.timestamp;
        }
    }
    // Key frames lie 400 ms apart, at 0, 400, 800 and 1200 ms. The one at or before 1 s is at 800
    // ms, and these bounds exclude both neighbours.
    EXPECT_GE(firstVideo, 600);
    EXPECT_LE(firstVideo, 1000);
}

TEST(Mp4Reader, RefusesWhatItCannotRead) {
    TempDir dir;
    Reader r;
    std::vector<uint8_t> buf(kMediaFrameCapacity);
    // Reading with no file open gives -2, while a null handle or path gives -1.
    EXPECT_EQ(JXMP4Read_ReadOneFrame(r.r, buf.data(), int(buf.size())), -2);
    EXPECT_EQ(JXMP4Read_OpenMp4File(r.r, nullptr, nullptr), -1);
    EXPECT_EQ(JXMP4Read_OpenMp4File(r.r, dir.file("none.mp4").c_str(), nullptr), -2);
    writeFile(dir.file("junk.mp4"), Bytes(1000, 0x42));
    EXPECT_EQ(JXMP4Read_OpenMp4File(r.r, dir.file("junk.mp4").c_str(), nullptr), -2);
    std::vector<Bytes> aus;
    std::string path = makeFile(dir, &aus);
    // The same reader is used again here, so the failed opens above must leave it able to open a
    // good file.
    ASSERT_EQ(JXMP4Read_OpenMp4File(r.r, path.c_str(), nullptr), 0);
    // The call is refused on the stated capacity alone, one byte under the required size, although
    // buf itself is large enough.
    EXPECT_EQ(JXMP4Read_ReadOneFrame(r.r, buf.data(), kMediaFrameCapacity - 1), -1);
    EXPECT_EQ(JXMP4Read_CloseMp4File(r.r), 0);
    // After the close, the reader answers as it did before any file was opened.
    EXPECT_EQ(JXMP4Read_ReadOneFrame(r.r, buf.data(), int(buf.size())), -2);
    EXPECT_EQ(JXMP4Read_SetBeginPos(nullptr, 1), -1);
    EXPECT_EQ(JXMP4Read_ReadOneFrame(nullptr, buf.data(), int(buf.size())), -1);
}
