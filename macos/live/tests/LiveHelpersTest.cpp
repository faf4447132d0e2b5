// The live layer's small helpers: the camera folder in Documents and its recording names, the
// text preferences, a stream's continuous device time, RGB565 to RGB24, and the JPEG encoder on
// pictures of any size (decoded back by ffmpeg and compared with the source).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <vector>

#include "Jpeg.h"
#include "macos/live/APICommon.h"
#include "macos/live/TQCommonTool.h"
#include "macos/live/TQStreamClock.h"
#include "platform/foundation/UserDefaults.h"
#include "sdk/media/tests/MediaTestSupport.h"

using namespace mediatest;
namespace fs = std::filesystem;

namespace {

// A private home for the case: Documents lands inside it, and the user's own stays untouched.
class PrivateHome : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("HOME", home.path().c_str(), 1);
        setenv("XDG_CONFIG_HOME", home.file(".config").c_str(), 1);
    }
    TempDir home;
};

TEST_F(PrivateHome, CameraFolderIsMadeInDocumentsAndStaysInside) {
    const fs::path docs = fs::path(home.path()) / "Documents";
    struct Case {
        const char* did;
        const char* folder;  // expected name inside Documents
    } cases[] = {
        {"ZQ-123456-ABCDE", "ZQ-123456-ABCDE"},
        {"../escape", "%2E%2E%2Fescape"},
        {"a/b", "a%2Fb"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.did);
        const fs::path got = TQCommonTool::getCameraFolder(c.did);  // Documents made too
        EXPECT_EQ(got, docs / c.folder);
        EXPECT_TRUE(fs::is_directory(got));
        EXPECT_EQ(TQCommonTool::getCameraFolder(c.did), got);  // an existing folder is kept
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(docs), fs::directory_iterator()), 3);
    // A file of that name is the user's: it stays, and there is no folder.
    { std::ofstream(docs / "CAMFILE") << "keep"; }
    EXPECT_TRUE(TQCommonTool::getCameraFolder("CAMFILE").empty());
    EXPECT_TRUE(fs::is_regular_file(docs / "CAMFILE"));
}

TEST_F(PrivateHome, RecordNamesCarryTheIdAndTheLocalTime) {
    setenv("TZ", "UTC", 1);
    tzset();
    const std::string name = TQCommonTool::GetRecordFileNameWithSnCode("CAM-9");
    EXPECT_TRUE(
        std::regex_match(name, std::regex(R"(CAM-9_\d{4}-\d{2}-\d{2}_\d{2}-\d{2}-\d{2}\.mp4)")))
        << name;
    const fs::path path = TQCommonTool::GetRecordPathWithSNCode("CAM-9", name);
    EXPECT_EQ(path, fs::path(home.path()) / "Documents" / "CAM-9" / name);
    EXPECT_TRUE(fs::is_directory(path.parent_path()));
}

TEST_F(PrivateHome, TextPreferencesGoThroughTheUserDefaultsStore) {
    const std::string file = home.file("defaults.json");
    platform::UserDefaults::setStandard(std::make_shared<platform::UserDefaults>(file));
    EXPECT_EQ(TQCommonTool::getNSStringValueWithKey("lastCamera"), std::nullopt);
    TQCommonTool::saveNSStringToUserDefaultsWithKey("lastCamera", "CAM-1");
    EXPECT_EQ(TQCommonTool::getNSStringValueWithKey("lastCamera"), "CAM-1");
    // Written through to the file: a fresh store reads it back.
    platform::UserDefaults fresh(file);
    EXPECT_EQ(fresh.stringForKey("lastCamera"), "CAM-1");
    platform::UserDefaults::setStandard(nullptr);
}

// Each row feeds one stream's frames (device time, program time) and names the line's times.
TEST(LiveStreamClock, RestartsAndLeapsContinueTheLineAndRealGapsStay) {
    struct Frame {
        uint64_t device, now;
        std::optional<uint64_t> beside = std::nullopt;
    };
    struct Case {
        const char* what;
        std::vector<Frame> frames;
        std::vector<uint64_t> expected;
    } cases[] = {
        {"a steady stream keeps its own times",
         {{1000, 50}, {1040, 90}, {1080, 130}},
         {1000, 1040, 1080}},
        {"a restart at 0 after a 300 ms pause goes on 300 ms later, then keeps its pace",
         {{5000, 0}, {5040, 40}, {0, 340}, {40, 380}, {80, 420}},
         {5000, 5040, 5340, 5380, 5420}},
        {"a restart within a burst goes on one step later",
         {{5000, 0}, {5040, 0}, {0, 0}, {40, 0}},
         {5000, 5040, 5080, 5120}},
        {"a leap of an hour ahead goes on by the time that passed",
         {{2000, 0}, {2040, 40}, {3602040, 80}, {3602080, 120}},
         {2000, 2040, 2080, 2120}},
        {"a stream that paused 3 s and says so is no leap",
         {{2000, 0}, {5000, 3000}, {5040, 3040}},
         {2000, 5000, 5040}},
        {"a late arrival within 2 s of what passed is kept", {{2000, 0}, {3900, 10}}, {2000, 3900}},
        {"the same time twice stays the same",
         {{2000, 0}, {2000, 0}, {2040, 40}},
         {2000, 2000, 2040}},
        {"a first time far from the other stream's is placed beside it",
         {{51000, 0, 2000}, {51040, 40}},
         {2000, 2040}},
        {"a first time within a second of the other stream's is kept",
         {{2500, 0, 2000}, {2540, 40}},
         {2500, 2540}},
    };
    for (const Case& c : cases) {
        TQStreamClock clock;
        std::vector<uint64_t> got;
        for (const Frame& f : c.frames)
            got.push_back(clock.map(f.device, f.now, f.beside));
        EXPECT_EQ(got, c.expected) << c.what;
        EXPECT_EQ(clock.last(), c.expected.back()) << c.what;
    }
}

TEST(LiveRgb, Rgb565TableAndPictures) {
    struct Case {
        uint16_t pixel;
        uint8_t r, g, b;
    } cases[] = {
        {0x0000, 0, 0, 0},   {0xFFFF, 248, 252, 248}, {0xF800, 248, 0, 0}, {0x07E0, 0, 252, 0},
        {0x001F, 0, 0, 248}, {0x8410, 128, 128, 128}, {0x0821, 8, 4, 8},
    };
    for (const Case& c : cases) {
        uint8_t out[3];
        rgb565_2_rgb24(out, c.pixel);
        EXPECT_EQ(out[0], c.r) << std::hex << c.pixel;
        EXPECT_EQ(out[1], c.g) << std::hex << c.pixel;
        EXPECT_EQ(out[2], c.b) << std::hex << c.pixel;
    }
    // A 3 x 2 picture: rows of 6 source bytes become rows of 9, pixel by pixel.
    std::vector<uint16_t> src = {0xF800, 0x07E0, 0x001F, 0xFFFF, 0x0000, 0x8410};
    std::vector<uint8_t> dst(3 * 2 * 3 + 1, 0xA5);
    RGB565toRGB888(reinterpret_cast<const uint8_t*>(src.data()), dst.data(), 3, 2);
    const std::vector<uint8_t> want = {248, 0,   0,   0, 252, 0, 0,   0,   248,
                                       248, 252, 248, 0, 0,   0, 128, 128, 128};
    EXPECT_EQ(std::vector<uint8_t>(dst.begin(), dst.end() - 1), want);
    EXPECT_EQ(dst.back(), 0xA5);
    const TQRGBImage image = APICommon::RGB888toImage(dst.data(), 3, 2);
    EXPECT_EQ(image.width, 3);
    EXPECT_EQ(image.height, 2);
    EXPECT_EQ(image.rgb, want);
    EXPECT_TRUE(APICommon::RGB888toImage(nullptr, 3, 2).empty());
}

// Pictures whose sides are no multiple of the 8 x 8 block: the file says the true size and
// decodes to the source within JPEG's loss.
TEST(LiveJpeg, AnySizeEncodesAndDecodesToTheSource) {
    TempDir dir;
    for (auto [w, h] : {std::pair{642, 362}, {17, 9}, {1, 1}, {9, 17}, {2, 3}}) {
        SCOPED_TRACE(testing::Message() << w << "x" << h);
        const int cw = (w + 1) / 2, ch = (h + 1) / 2;
        // Smooth gradients, as pictures are, so that the loss stays small.
        std::vector<uint8_t> y(static_cast<size_t>(w) * h), u(static_cast<size_t>(cw) * ch),
            v(u.size());
        for (int r = 0; r < h; ++r)
            for (int c = 0; c < w; ++c)
                y[static_cast<size_t>(r) * w + c] =
                    static_cast<uint8_t>(40 + (c * 150) / w + (r * 50) / h);
        for (int r = 0; r < ch; ++r)
            for (int c = 0; c < cw; ++c) {
                u[static_cast<size_t>(r) * cw + c] = static_cast<uint8_t>(90 + (c * 60) / cw);
                v[static_cast<size_t>(r) * cw + c] = static_cast<uint8_t>(170 - (r * 60) / ch);
            }
        std::vector<uint8_t> jpeg(static_cast<size_t>(w) * h * 3 + 4096);
        long length = 0;
        ASSERT_EQ(YUV2Jpg(y.data(), u.data(), v.data(), w, h, 90, w, jpeg.data(),
                          static_cast<long>(jpeg.size()), &length),
                  0);
        jpeg.resize(static_cast<size_t>(length));
        const std::string file = dir.file(std::to_string(w) + "x" + std::to_string(h) + ".jpg");
        writeFile(file, jpeg);
        auto probe = ffprobeJson("-show_streams " + file);
        EXPECT_EQ(probe["streams"][0]["width"], w);
        EXPECT_EQ(probe["streams"][0]["height"], h);
        // The file's own YCbCr (4:4:4), no colour conversion on the way back.
        const std::string raw = file + ".yuv";
        ASSERT_TRUE(ffmpegRun("-i " + file + " -pix_fmt yuvj444p -f rawvideo " + raw));
        const Bytes back = readFile(raw);
        const size_t n = static_cast<size_t>(w) * h;
        ASSERT_EQ(back.size(), 3 * n);
        std::vector<uint8_t> wantU(n), wantV(n);
        for (int r = 0; r < h; ++r)
            for (int c = 0; c < w; ++c) {
                wantU[static_cast<size_t>(r) * w + c] = u[static_cast<size_t>(r / 2) * cw + c / 2];
                wantV[static_cast<size_t>(r) * w + c] = v[static_cast<size_t>(r / 2) * cw + c / 2];
            }
        EXPECT_GE(psnr8(y.data(), back.data(), n), 35.0);
        EXPECT_GE(psnr8(wantU.data(), back.data() + n, n), 35.0);
        EXPECT_GE(psnr8(wantV.data(), back.data() + 2 * n, n), 35.0);
    }
    long length = 0;
    uint8_t out[1024];
    uint8_t one = 0;
    EXPECT_EQ(YUV2Jpg(&one, &one, &one, 0, 8, 90, 8, out, sizeof out, &length), -5);
    EXPECT_EQ(YUV2Jpg(&one, &one, &one, 8, -1, 90, 8, out, sizeof out, &length), -5);
}

}  // namespace
