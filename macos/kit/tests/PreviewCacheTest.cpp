// The preview cache in a signed-in account's folders.
#include <gtest/gtest.h>

#include <QImage>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "KitTestEnv.h"
#include "macos/kit/NMBCameraPreviewManager.h"
#include "macos/kit/UserProfileManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"

namespace fs = std::filesystem;

namespace {

// Signs an account in, finds its preview folder and counts the update notifications, so that each
// test can compare files on disk with posts.
class PreviewCacheTest : public TempHomeTest {
  protected:
    void SetUp() override {
        TempHomeTest::SetUp();
        // The user name is set before the folder is asked for, because the preview path belongs to
        // the signed-in account.
        platform::UserDefaults::standard().set("login_username", "ann@example.com");
        folder_ = UserProfileManager::shareInstance()->cameraPreviewPath();
        token_ = platform::NotificationCenter::defaultCenter().addObserver(
            kCameraPreviewNeedUpdate, [this](const platform::Notification& n) {
                ++posts_;
                objectEmpty_ = !n.object.has_value();
            });
    }
    void TearDown() override {
        // The observer holds a bare pointer to this fixture, so it has to go before the fixture is
        // destroyed.
        platform::NotificationCenter::defaultCenter().removeObserver(token_);
        TempHomeTest::TearDown();
    }
    static QImage picture(int w, int h, QColor color) {
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(color);
        return image;
    }

    NMBCameraPreviewManager& cache = NMBCameraPreviewManager::sharedManager();
    fs::path folder_;
    platform::ObserverToken token_;
    // Atomic because the background test stores pictures from a second thread, and the observer
    // may then count there.
    std::atomic<int> posts_{0};
    bool objectEmpty_ = false;
};

TEST_F(PreviewCacheTest, StoreWritesJpegEmptiesScratchAndPosts) {
    // A loose file and a subfolder are put into temp: a successful store deletes the file and
    // leaves the folder.
    std::ofstream(folder_ / "temp" / "scratch.jpg") << "x";
    fs::create_directories(folder_ / "temp" / "keep");
    cache.updatePreviewWithDeviceId("D1", picture(64, 36, Qt::red));
    const fs::path file = folder_ / "D1.jpg";
    ASSERT_TRUE(fs::exists(file));
    // A separate decoder has to accept the file, so the check does not rest on Qt reading back its
    // own output.
    EXPECT_EQ(run("djpeg -outfile /dev/null '" + file.string() + "'"), 0);
    EXPECT_FALSE(fs::exists(folder_ / "temp" / "scratch.jpg"));
    EXPECT_TRUE(fs::exists(folder_ / "temp" / "keep"));
    EXPECT_EQ(posts_.load(), 1);
    EXPECT_TRUE(objectEmpty_);

    const auto read = cache.previewImageWithCameraId("D1");
    ASSERT_TRUE(read);
    EXPECT_EQ(read->size(), QSize(64, 36));
    // JPEG is lossy, so pure red need not come back as exactly 255.
    EXPECT_GT(read->pixelColor(30, 18).red(), 220);

    // A second store under the same id replaces the picture, here 64x36 by 32x32, and posts again.
    cache.updatePreviewWithDeviceId("D1", picture(32, 32, Qt::blue));
    EXPECT_EQ(cache.previewImageWithCameraId("D1")->size(), QSize(32, 32));
    EXPECT_EQ(posts_.load(), 2);
}

TEST_F(PreviewCacheTest, MissingOrDamagedPreviewReadsAsNone) {
    EXPECT_EQ(cache.previewImageWithCameraId("NOPE"), std::nullopt);
    // A file that exists but cannot be decoded reads the same as one that is absent.
    std::ofstream(folder_ / "BAD.jpg") << "not a jpeg";
    EXPECT_EQ(cache.previewImageWithCameraId("BAD"), std::nullopt);
}

TEST_F(PreviewCacheTest, FailedWriteLeavesScratchAndPostsNothing) {
    std::ofstream(folder_ / "temp" / "scratch.jpg") << "x";
    // A null image cannot be written as JPEG. Emptying temp and posting both depend on a
    // successful write, so neither happens.
    cache.updatePreviewWithDeviceId("D2", QImage());
    EXPECT_FALSE(fs::exists(folder_ / "D2.jpg"));
    EXPECT_TRUE(fs::exists(folder_ / "temp" / "scratch.jpg"));
    EXPECT_EQ(posts_.load(), 0);
}

// The id is escaped into a single file name: each slash becomes %2F and the leading dots become
// %2E. The later dots stay plain, since without a slash they no longer form a path step. Reading
// applies the same mapping, so the raw id finds the file again.
TEST_F(PreviewCacheTest, DeviceIdsNeverLeaveThePreviewFolder) {
    cache.updatePreviewWithDeviceId("../../evil", picture(8, 8, Qt::red));
    EXPECT_FALSE(fs::exists(folder_.parent_path().parent_path() / "evil.jpg"));
    EXPECT_TRUE(fs::exists(folder_ / "%2E%2E%2F..%2Fevil.jpg"));
    EXPECT_TRUE(cache.previewImageWithCameraId("../../evil"));
}

TEST_F(PreviewCacheTest, ReaderSeesWholePicturesWhileStoresRunInTheBackground) {
    const QImage a = picture(320, 180, Qt::red), b = picture(320, 180, Qt::blue);
    // One picture is stored before the thread starts, so the reader has no excuse for finding
    // none.
    cache.updatePreviewWithDeviceId("D3", a);
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        for (int i = 0; i < 30; ++i) {
            // Both pictures are 320x180, so any other size, or no picture at all, means that the
            // reader met a half-written file.
            cache.updatePreviewWithDeviceId("D3", i % 2 ? a : b);
        }
        stop = true;
    });
    int reads = 0, broken = 0;
    while (!stop) {
        const auto image = cache.previewImageWithCameraId("D3");
        ++reads;
        if (!image || image->size() != QSize(320, 180)) {
            ++broken;
        }
    }
    // The join comes before the final count, which is 31: the first store plus the 30 of the loop.
    writer.join();
    EXPECT_GT(reads, 0);
    EXPECT_EQ(broken, 0);
    EXPECT_EQ(posts_.load(), 31);
}

// The crop is the largest centred part of the input with the target's proportions, in whole
// pixels. For 1920x1080 into 213x86 the full width stays, the height is 1920 * 86 / 213 = 775, and
// the top is (1080 - 775) / 2 = 152. The wide 1000x200 keeps its height instead: 200 * 213 / 86 =
// 495 wide, starting at 252.
TEST_F(PreviewCacheTest, CropToFillRule) {
    struct Case {
        QSize input, target;
        QRect source;
    } cases[] = {
        {{1920, 1080}, {213, 86}, {0, 152, 1920, 775}},
        {{1000, 200}, {213, 86}, {252, 0, 495, 200}},
        {{1080, 1920}, {213, 86}, {0, 742, 1080, 436}},
        {{640, 360}, {640, 360}, {0, 0, 640, 360}},
        {{100, 100}, {200, 100}, {0, 25, 100, 50}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NMBCameraPreviewManager::cropRect(c.input, c.target), c.source)
            << c.input.width() << "x" << c.input.height();
    }
    const QImage fitted = cache.resizeImage(picture(1920, 1080, Qt::green), QSize(213, 86));
    EXPECT_EQ(fitted.size(), QSize(213, 86));
    EXPECT_EQ(fitted.pixelColor(100, 40).rgb(), QColor(Qt::green).rgb());
}

TEST_F(PreviewCacheTest, WithoutAccountNothingIsStored) {
    // The profile manager was already used for the account in SetUp, so it is reset as well as the
    // user name being removed.
    UserProfileManager::resetInstance();
    platform::UserDefaults::standard().removeObject("login_username");
    cache.updatePreviewWithDeviceId("D4", picture(8, 8, Qt::red));
    EXPECT_EQ(posts_.load(), 0);
    EXPECT_EQ(cache.previewImageWithCameraId("D4"), std::nullopt);
}

}  // namespace
