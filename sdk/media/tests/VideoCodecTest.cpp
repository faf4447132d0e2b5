// Video decoding and colour conversion against ffmpeg's own output.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

#include "JX_VideoCodec.h"
#include "Jpeg.h"
#include "MediaTestSupport.h"

using namespace mediatest;

namespace {

// The picture size is what the decoder must report, and it also sets the size of the output
// buffer.
struct DecodeCase {
    const char* name;
    bool hevc;
    int width, height;
};

class DecodeAgainstFfmpeg : public ::testing::TestWithParam<DecodeCase> {};

// Owns one decoder for the length of a scope, type 1 for H.264 and 2 for H.265. The pointer stays
// null if creation fails, so tests check it or the first result. Do not copy one: both copies
// would destroy the same decoder.
struct VideoHandle {
    VideoManagerTool* h = nullptr;
    explicit VideoHandle(int type) { JXVideo_Create(type, &h); }
    ~VideoHandle() { JXVideo_Destroy(&h); }
};

// Makes a short camera-style stream (no B-frames, a key frame every 10).
Bytes makeStream(const TempDir& dir, bool hevc, int w, int h, int frames, std::string* path) {
    // Returns the stream and sets path to a file with the same bytes, so ffmpeg's reference and
    // our decoder work on identical input. If ffmpeg fails, the result is empty and path is left
    // as it was.
    std::string raw = dir.file(hevc ? "raw.hevc" : "raw.h264");
    std::string size = std::to_string(w) + "x" + std::to_string(h);
    std::string enc = hevc ? "-c:v libx265 -preset ultrafast -x265-params "
                             "info=0:log-level=error:open-gop=0:keyint=10:bframes=0"
                           : "-c:v libx264 -preset veryfast -bf 0 -g 10";
    if (!ffmpegRun("-f lavfi -i testsrc2=size=" + size + ":rate=25 -frames:v " +
                   std::to_string(frames) + " " + enc + " -pix_fmt yuv420p " + raw))
        return {};
    Bytes stream = readFile(raw);
    if (hevc) {
        stream = cameraStyleHevc(stream);
        *path = dir.file("camera.hevc");
        // The HEVC stream was changed after encoding, so it gets a file of its own; raw.hevc no
        // longer matches what is returned.
        writeFile(*path, stream);
    } else {
        *path = raw;
    }
    return stream;
}

}  // namespace

// Feeds one access unit per call and compares the MD5 of each picture with ffmpeg's for the same
// position, so a skipped, repeated or late picture fails as surely as a wrong sample.
TEST_P(DecodeAgainstFfmpeg, EveryPictureEqualsFfmpegsFrameByFrame) {
    const DecodeCase& c = GetParam();
    TempDir dir;
    std::string path;
    Bytes stream = makeStream(dir, c.hevc, c.width, c.height, 12, &path);
    ASSERT_FALSE(stream.empty());
    std::vector<Bytes> aus = splitAccessUnits(stream, c.hevc);
    std::vector<std::string> expected = frameMd5s(path);
    ASSERT_EQ(aus.size(), 12u);
    ASSERT_EQ(expected.size(), aus.size());

    VideoHandle v(c.hevc ? 2 : 1);
    ASSERT_NE(v.h, nullptr);
    // 4:2:0 takes a full luma plane and two quarter planes, 1.5 bytes per pixel: 115200 for
    // 320x240.
    size_t picture = size_t(c.width) * c.height * 3 / 2;
    std::vector<uint8_t> out(picture + 16, 0xEE);
    for (size_t i = 0; i < aus.size(); ++i) {
        // The size goes in as the capacity and comes back as the bytes written, so it is set anew
        // for each picture.
        int size = int(picture), w = 0, h = 0;
        // Input and output at offsets, as the pipeline hands them in.
        Bytes in(aus[i].size() + 3, 0xAB);
        // The three bytes in front are filler that is not part of the stream; a decoder that
        // ignored the offset would read them.
        std::copy(aus[i].begin(), aus[i].end(), in.begin() + 3);
        // Each call must return its own picture at once. That is possible because the streams have
        // no B-frames to wait for.
        ASSERT_EQ(JXVideo_Decode2YUV(v.h, in.data(), 3, int(aus[i].size()), out.data(), 16, &size,
                                     &w, &h),
                  1)
            << "frame " << i;
        EXPECT_EQ(w, c.width);
        EXPECT_EQ(h, c.height);
        EXPECT_EQ(size_t(size), picture);
        EXPECT_EQ(md5Hex(out.data() + 16, picture), expected[i]) << "frame " << i;
        // The 16 bytes before the output offset belong to the caller, and the filler there must
        // survive.
        EXPECT_EQ(out[0], 0xEE);
    }
}

// 1000 and 562 are not multiples of 16, so these pictures are coded larger than they are shown.
// They fail if the cropping is ignored or if padding at the end of the decoder's rows is copied
// along.
INSTANTIATE_TEST_SUITE_P(Streams, DecodeAgainstFfmpeg,
                         ::testing::Values(DecodeCase{"h264_320x240", false, 320, 240},
                                           DecodeCase{"h264_1000x562", false, 1000, 562},
                                           DecodeCase{"h265_320x240", true, 320, 240},
                                           DecodeCase{"h265_1000x562", true, 1000, 562}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(VideoDecode, FullHdKeyFrameGivesAWholePicture) {
    TempDir dir;
    std::string path;
    Bytes stream = makeStream(dir, false, 1920, 1080, 1, &path);
    std::vector<Bytes> aus = splitAccessUnits(stream, false);
    ASSERT_EQ(aus.size(), 1u);
    VideoHandle v(1);
    // Exactly 1920 x 1080 x 1.5 bytes. H.264 codes this height as 1088 rows, which would need
    // 3133440 bytes, so the call succeeds only if the extra rows are cut off before the size is
    // checked.
    std::vector<uint8_t> out(3110400);
    int size = int(out.size()), w = 0, h = 0;
    EXPECT_EQ(
        JXVideo_Decode2YUV(v.h, aus[0].data(), 0, int(aus[0].size()), out.data(), 0, &size, &w, &h),
        1);
    EXPECT_EQ(size, 3110400);
    EXPECT_EQ(w, 1920);
    EXPECT_EQ(h, 1080);
}

TEST(VideoDecode, RefusesWhatItCannotDecodeOrHold) {
    TempDir dir;
    std::string path;
    Bytes stream = makeStream(dir, false, 320, 240, 3, &path);
    std::vector<Bytes> aus = splitAccessUnits(stream, false);
    ASSERT_EQ(aus.size(), 3u);
    std::vector<uint8_t> out(320 * 240 * 3 / 2, 0x5A);
    int size = int(out.size());

    {  // A P-frame on a fresh decoder: no picture, nothing written.
        VideoHandle v(1);
        // With a key frame only every 10 pictures, the second access unit refers to the first,
        // which this decoder has never seen.
        EXPECT_EQ(JXVideo_Decode2YUV(v.h, aus[1].data(), 0, int(aus[1].size()), out.data(), 0,
                                     &size, nullptr, nullptr),
                  -3);
        EXPECT_EQ(out[0], 0x5A);
    }
    {  // An output too small for the picture the stream announces.
        VideoHandle v(1);
        // One byte short of the picture. The check has to come before any copying, as the
        // untouched filler shows.
        int small = int(out.size()) - 1;
        EXPECT_EQ(JXVideo_Decode2YUV(v.h, aus[0].data(), 0, int(aus[0].size()), out.data(), 0,
                                     &small, nullptr, nullptr),
                  -1);
        EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](uint8_t b) { return b == 0x5A; }));
    }
    {
        VideoHandle v(1);
        // A missing handle or size pointer gives 0, distinct from the negative codes for a stream
        // or buffer that does not work out.
        EXPECT_EQ(JXVideo_Decode2YUV(nullptr, aus[0].data(), 0, 10, out.data(), 0, &size, nullptr,
                                     nullptr),
                  0);
        EXPECT_EQ(
            JXVideo_Decode2YUV(v.h, aus[0].data(), 0, 10, out.data(), 0, nullptr, nullptr, nullptr),
            0);
    }
    VideoManagerTool* none = nullptr;
    EXPECT_EQ(JXVideo_Create(3, &none), 0);
    EXPECT_EQ(none, nullptr);
    // 0x101 has the low byte 1, so it creates an H.264 decoder.
    EXPECT_EQ(JXVideo_Create(0x101, &none), 1);  // only the low byte counts
    JXVideo_Destroy(&none);
    EXPECT_EQ(none, nullptr);
    char ver[256];
    // One byte for each part of the version: 01 00 06 00 is 1.0.6.0.
    EXPECT_EQ(JXVideo_GetSdkVer(ver, sizeof ver), 0x01000600);
    EXPECT_EQ(
        std::string(ver).rfind("Video codec lib.ver:1.0.6.0;bulid:2019-09-07;fingerprint:", 0), 0u);
}

TEST(VideoRgb, Rgb24IsWithinTwoOfFfmpegs) {
    TempDir dir;
    std::string path;
    Bytes stream = makeStream(dir, false, 320, 240, 1, &path);
    const int w = 320, h = 240;
    std::string rgb = dir.file("ref.rgb");
    ASSERT_TRUE(ffmpegRun("-i " + path + " -frames:v 1 -pix_fmt rgb24 -f rawvideo " + rgb));
    Bytes ref = readFile(rgb);
    ASSERT_EQ(ref.size(), size_t(w * h * 3));

    VideoHandle v(1);
    std::vector<uint8_t> yuv(w * h * 3 / 2);
    int size = int(yuv.size());
    // The stream is a single picture, so it can go in whole without being split.
    ASSERT_EQ(JXVideo_Decode2YUV(v.h, stream.data(), 0, int(stream.size()), yuv.data(), 0, &size,
                                 nullptr, nullptr),
              1);
    std::vector<uint8_t> out(w * h * 3);
    int outSize = int(out.size());
    ASSERT_EQ(JXVideo_YUV420toRGB24(yuv.data(), int(yuv.size()), out.data(), &outSize, w, h), 1);
    EXPECT_EQ(outSize, w * h * 3);
    // Keeps the largest difference over all samples. Rounding may cost up to two steps, while
    // swapped red and blue would go far beyond that on this coloured pattern.
    int worst = 0;
    for (size_t i = 0; i < out.size(); ++i)
        worst = std::max(worst, std::abs(int(out[i]) - int(ref[i])));
    EXPECT_LE(worst, 2);
}

// Uses grey pictures, whose result can be worked out by hand, and then the answers to buffers that
// are too small.
TEST(VideoRgb, KnownValuesAndCapacity) {
    struct Case {
        uint8_t y;
        uint8_t rgb;
        uint16_t rgb565;
    };
    // Limited-range luma in RGB24; full-range tables in RGB565.
    const Case cases[] = {{16, 0, 0x1082},
                          {235, 254, 0xEF7D},
                          {236, 255, 0xEF7D},
                          {255, 255, 0xFFFF},
                          {0, 0, 0x0000}};
    VideoHandle v(1);
    for (const Case& c : cases) {
        std::vector<uint8_t> yuv(4 * 4 * 3 / 2, 128);
        // The first 16 bytes are the luma of the 4x4 picture; the 8 chroma bytes stay at 128,
        // which means no colour, so red, green and blue must come out equal.
        std::fill(yuv.begin(), yuv.begin() + 16, c.y);
        std::vector<uint8_t> rgb(4 * 4 * 3);
        int size = int(rgb.size());
        ASSERT_EQ(JXVideo_YUV420toRGB24(yuv.data(), int(yuv.size()), rgb.data(), &size, 4, 4), 1);
        for (uint8_t b : rgb)
            EXPECT_EQ(b, c.rgb) << "Y=" << int(c.y);
        std::vector<uint8_t> r565(4 * 4 * 2);
        size = int(r565.size());
        ASSERT_EQ(JXVideo_YUV420toRGB565(v.h, yuv.data(), r565.data(), &size, 4, 4), 1);
        EXPECT_EQ(size, 32);
        // Pixels are stored low byte first, whatever the byte order of the machine that runs the
        // test.
        uint16_t px = uint16_t(r565[0] | (r565[1] << 8));
        if (c.y == 255 || c.y == 0) {
            EXPECT_EQ(px, c.rgb565) << "Y=" << int(c.y);
        }
    }
    std::vector<uint8_t> yuv(4 * 4 * 3 / 2, 128), rgb(4 * 4 * 3);
    int size = int(rgb.size()) - 1;
    // 47 bytes of room for 48: refused with -1, and the size is set to 0 so the caller sees that
    // nothing was written.
    EXPECT_EQ(JXVideo_YUV420toRGB24(yuv.data(), int(yuv.size()), rgb.data(), &size, 4, 4), -1);
    EXPECT_EQ(size, 0);
    size = int(rgb.size());
    // A 4x4 picture needs 24 input bytes, so lengths of 0 and 10 are both refused.
    EXPECT_EQ(JXVideo_YUV420toRGB24(yuv.data(), 0, rgb.data(), &size, 4, 4), 0);
    EXPECT_EQ(JXVideo_YUV420toRGB24(yuv.data(), 10, rgb.data(), &size, 4, 4),
              0);  // input too short
    size = 31;
    // 32 bytes are needed. This conversion answers a short output with 0, where the RGB24 one
    // gives -1.
    EXPECT_EQ(JXVideo_YUV420toRGB565(v.h, yuv.data(), rgb.data(), &size, 4, 4), 0);
}

TEST(VideoRgb, Decode2Rgb565MatchesTheStandaloneConversion) {
    TempDir dir;
    std::string path;
    Bytes stream = makeStream(dir, false, 320, 240, 1, &path);
    VideoHandle a(1), b(1);
    std::vector<uint8_t> direct(320 * 240 * 2), viaYuv(320 * 240 * 2), yuv(320 * 240 * 3 / 2);
    // One byte too few for the first call, which must refuse it.
    int size = int(direct.size()) - 1, w = 0, h = 0;
    EXPECT_EQ(
        JXVideo_Decode2RGB565(a.h, stream.data(), int(stream.size()), direct.data(), &size, &w, &h),
        -1);
    // The second try gets a fresh decoder, so its result does not depend on what the refused call
    // left behind in a.
    VideoHandle c(1);
    size = int(direct.size());
    ASSERT_EQ(
        JXVideo_Decode2RGB565(c.h, stream.data(), int(stream.size()), direct.data(), &size, &w, &h),
        1);
    EXPECT_EQ(size, 320 * 240 * 2);
    EXPECT_EQ(w, 320);
    int ysize = int(yuv.size());
    ASSERT_EQ(JXVideo_Decode2YUV(b.h, stream.data(), 0, int(stream.size()), yuv.data(), 0, &ysize,
                                 nullptr, nullptr),
              1);
    int rsize = int(viaYuv.size());
    ASSERT_EQ(JXVideo_YUV420toRGB565(b.h, yuv.data(), viaYuv.data(), &rsize, 320, 240), 1);
    // Decoding straight to RGB565 and going by way of YUV must agree in every byte.
    EXPECT_EQ(direct, viaYuv);
}

TEST(Jpeg, DecodesWithDjpegAs444AboveThirtyDb) {
    TempDir dir;
    const int w = 320, h = 240;
    std::string yuvPath = dir.file("in.yuv");
    ASSERT_TRUE(ffmpegRun(
        "-f lavfi -i testsrc2=size=320x240 -frames:v 1 -pix_fmt yuv420p -f rawvideo " + yuvPath));
    Bytes yuv = readFile(yuvPath);
    ASSERT_EQ(yuv.size(), size_t(w * h * 3 / 2));
    std::vector<uint8_t> jpg(yuv.size());
    int size = int(jpg.size());
    // Success is 0 here, unlike the 1 of the decoding and RGB calls.
    ASSERT_EQ(JXVideo_YUV420toJPG(yuv.data(), 0, jpg.data(), &size, w, h), 0);
    // Cuts the buffer to the length of the file, so no unused bytes follow the JPEG on disk.
    jpg.resize(size);
    std::string jpgPath = dir.file("out.jpg");
    writeFile(jpgPath, jpg);

    int st = 0;
    // Error output is joined to the picture, so a warning printed ahead of it breaks the header
    // check below even if djpeg exits with 0.
    std::string ppm = run("djpeg -pnm " + jpgPath + " 2>&1", &st);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(ppm.rfind("P6\n320 240\n255\n", 0), 0u);

    auto probe = ffprobeJson("-show_streams " + jpgPath);
    ASSERT_TRUE(probe.contains("streams"));
    EXPECT_EQ(probe["streams"][0]["pix_fmt"], "yuvj444p");

    // Compare in the JPEG's own colour space (full-range 4:4:4): the
    // encoder codes the samples it is given.
    std::string back = dir.file("back.yuv");
    ASSERT_TRUE(ffmpegRun("-i " + jpgPath + " -pix_fmt yuvj444p -f rawvideo " + back));
    Bytes dec = readFile(back);
    ASSERT_EQ(dec.size(), size_t(w * h * 3));
    EXPECT_GT(psnr8(yuv.data(), dec.data(), w * h), 30.0);
    // The source has one chroma sample for every 2x2 pixels and the JPEG one for each pixel.
    // Repeating the samples gives a plane to compare with: row 3, column 5 takes the sample at row
    // 1, column 2.
    std::vector<uint8_t> up(w * h);
    for (int p = 0; p < 2; ++p) {
        // The chroma planes follow the luma, here at 76800 and 96000. In the decoded 4:4:4 picture
        // each plane is full size, so they start at 76800 and 153600.
        const uint8_t* plane = yuv.data() + w * h + p * (w * h / 4);
        for (int r = 0; r < h; ++r)
            for (int c = 0; c < w; ++c)
                up[r * w + c] = plane[(r / 2) * (w / 2) + c / 2];
        EXPECT_GT(psnr8(up.data(), dec.data() + (p + 1) * w * h, w * h), 30.0);
    }
}

// A sample of 128 becomes 0 after the JPEG level shift, so every coefficient is zero and the scan
// can be written out by hand.
TEST(Jpeg, GreyPictureCodesEveryBlockAsZeroDifferenceAndEob) {
    std::vector<uint8_t> yuv(16 * 16 * 3 / 2, 128);
    std::vector<uint8_t> jpg(1024);
    int size = int(jpg.size());
    ASSERT_EQ(JXVideo_YUV420toJPG(yuv.data(), 0, jpg.data(), &size, 16, 16), 0);
    // Scan data: per MCU, Y "00" + EOB "1010", U "00" + "00", V "00" + "00";
    // four MCUs, then the last byte completed with ones, then EOI.
    std::string bits;
    // At 4:4:4 an MCU covers 8x8 pixels, so 16x16 has four. Each takes 14 bits, 56 in all, which
    // is exactly seven bytes, so the padding loop adds nothing at this size.
    for (int m = 0; m < 4; ++m)
        bits += "00101000000000";
    while (bits.size() % 8)
        bits += '1';
    std::vector<uint8_t> scan;
    for (size_t i = 0; i < bits.size(); i += 8)
        scan.push_back(uint8_t(std::stoi(bits.substr(i, 8), nullptr, 2)));
    scan.push_back(0xFF);
    scan.push_back(0xD9);
    ASSERT_GE(size, int(scan.size()));
    // Only the end is compared, which leaves the headers and their tables free to change.
    std::vector<uint8_t> tail(jpg.begin() + size - scan.size(), jpg.begin() + size);
    EXPECT_EQ(tail, scan);
    EXPECT_EQ(jpg[0], 0xFF);
    EXPECT_EQ(jpg[1], 0xD8);
    // The JFIF name follows the start marker, the APP0 marker and the segment length, two bytes
    // each.
    EXPECT_EQ(std::string(jpg.begin() + 6, jpg.begin() + 10), "JFIF");
}

TEST(Jpeg, RefusesBadArgumentsAndSmallOutputs) {
    std::vector<uint8_t> yuv(16 * 16 * 3 / 2, 128), jpg(1024);
    int size = int(jpg.size());
    EXPECT_EQ(JXVideo_YUV420toJPG(nullptr, 0, jpg.data(), &size, 16, 16), -3);
    EXPECT_EQ(JXVideo_YUV420toJPG(yuv.data(), 0, nullptr, &size, 16, 16), -3);
    size = 383;  // below 16 * 16 * 1.5
    EXPECT_EQ(JXVideo_YUV420toJPG(yuv.data(), 0, jpg.data(), &size, 16, 16), -4);
    // A file longer than the output is refused, not written past its end.
    std::vector<uint8_t> noise(64 * 64 * 3 / 2);
    // A fixed seed gives the same noise on every run. Noise compresses badly, so the file is sure
    // to outgrow the 500 bytes allowed.
    uint32_t x = 12345;
    for (auto& b : noise)
        b = uint8_t((x = x * 1103515245u + 12345u) >> 24);
    std::vector<uint8_t> out(600, 0);
    long len = 0;
    // The planes start at 64 x 64 = 4096 and, a quarter plane later, at 5120. The function is told
    // of 500 bytes although the buffer has 600, and the last 100 show whether it wrote past its
    // limit.
    EXPECT_EQ(YUV2Jpg(noise.data(), noise.data() + 4096, noise.data() + 5120, 64, 64, 75, 64,
                      out.data(), 500, &len),
              -4);
    EXPECT_TRUE(std::all_of(out.begin() + 500, out.end(), [](uint8_t b) { return b == 0; }));
    size = 1024;
    // The buffers are large enough for 12x16, so the -5 is about the width itself.
    EXPECT_EQ(JXVideo_YUV420toJPG(yuv.data(), 0, jpg.data(), &size, 12, 16), -5);
}
