// A player's picture worker on real H.264 made by ffmpeg: the pictures come out in order,
// converted once to the size shown and matching ffmpeg's own decoding and scaling; a worker that
// falls behind drops what waits and starts again at the next key frame, while the thread that
// hands it frames never waits.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "MediaTestSupport.h"
#include "desktop/runner/PictureWorker.h"

using nimbrel::runner::PictureWorker;
using namespace std::chrono_literals;

namespace {

struct Clip {
    std::vector<mediatest::Bytes> frames;  // access units
    std::vector<bool> key;
};

// `count` pictures of ffmpeg's testsrc at `size`, a key frame every `gop`.
Clip makeClip(const mediatest::TempDir& dir, const std::string& size, int count, int gop) {
    const std::string path = dir.file("clip.h264");
    EXPECT_TRUE(mediatest::ffmpegRun("-f lavfi -i testsrc=size=" + size + ":rate=25 -frames:v " +
                                     std::to_string(count) + " -pix_fmt yuv420p -c:v libx264 -g " +
                                     std::to_string(gop) + " -bf 0 -x264-params aud=1 -f h264 '" +
                                     path + "'"));
    Clip clip;
    clip.frames = mediatest::splitAccessUnits(mediatest::readFile(path), false);
    for (const auto& unit : clip.frames) {
        bool idr = false;
        for (const auto& nal : mediatest::nalPayloads(unit))
            idr = idr || mediatest::h264Type(nal) == 5;
        clip.key.push_back(idr);
    }
    return clip;
}

// The clip's picture `index` as ffmpeg decodes it and scales it to `w` x `h` RGBA (area
// filter, full-range RGB).
mediatest::Bytes ffmpegPicture(const mediatest::TempDir& dir, int index, int w, int h) {
    const std::string out = dir.file("picture.rgba");
    EXPECT_TRUE(mediatest::ffmpegRun("-i '" + dir.file("clip.h264") + "' -vf 'select=eq(n\\," +
                                     std::to_string(index) + "),scale=" + std::to_string(w) + ":" +
                                     std::to_string(h) +
                                     ":flags=area:out_range=full' -frames:v 1 -pix_fmt rgba -f "
                                     "rawvideo '" +
                                     out + "'"));
    return mediatest::readFile(out);
}

// What the worker's `Shown` saw.
struct Seen {
    std::mutex mutex;
    std::condition_variable changed;
    int pictures = 0;
    int firsts = 0;
    bool hold = false;  // the first picture's callback waits while set
    bool held = false;  // it is waiting
    bool waitFor(const std::function<bool()>& done, std::chrono::seconds limit = 60s) {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, limit, done);
    }
};

PictureWorker::Shown record(Seen& seen) {
    return [&seen](PictureWorker&, bool first) {
        std::unique_lock<std::mutex> lock(seen.mutex);
        ++seen.pictures;
        seen.firsts += first ? 1 : 0;
        if (seen.hold) {
            seen.held = true;
            seen.changed.notify_all();
            seen.changed.wait(lock, [&] { return !seen.hold; });
        }
        seen.changed.notify_all();
    };
}

TEST(PictureWorker, PicturesComeOutInOrderConvertedOnceToTheSizeShown) {
    mediatest::TempDir dir;
    const Clip clip = makeClip(dir, "320x240", 12, 6);
    ASSERT_EQ(clip.frames.size(), 12u);
    struct Case {
        int shownWidth, shownHeight;  // 0 x 0: none said
        int width, height;            // of the picture handed on
    };
    for (const Case& c :
         {Case{0, 0, 320, 240}, Case{160, 120, 160, 120}, Case{480, 200, 480, 200}}) {
        SCOPED_TRACE(std::to_string(c.shownWidth) + "x" + std::to_string(c.shownHeight));
        Seen seen;
        PictureWorker worker(record(seen));
        worker.setShownSize(c.shownWidth, c.shownHeight);
        for (size_t i = 0; i < clip.frames.size(); ++i)
            worker.push(1, clip.frames[i].data(), static_cast<int>(clip.frames[i].size()),
                        clip.key[i]);
        ASSERT_TRUE(seen.waitFor([&] { return seen.pictures == 12; }));
        EXPECT_EQ(seen.firsts, 1);
        const PictureWorker::Counts counts = worker.counts();
        EXPECT_EQ(counts.pictures, 12);
        EXPECT_EQ(counts.dropped, 0);
        EXPECT_EQ(counts.width, 320);
        EXPECT_EQ(counts.height, 240);
        // The last picture, as ffmpeg decodes and scales it.
        const mediatest::Bytes expected = ffmpegPicture(dir, 11, c.width, c.height);
        mediatest::Bytes got;
        ASSERT_TRUE(worker.withPicture([&](int w, int h, const uint8_t* rgba) {
            EXPECT_EQ(w, c.width);
            EXPECT_EQ(h, c.height);
            got.assign(rgba, rgba + static_cast<size_t>(w) * h * 4);
        }));
        ASSERT_EQ(got.size(), expected.size());
        EXPECT_GT(mediatest::psnr8(got.data(), expected.data(), got.size()), 30.0);

        // A snapshot's picture: the decoded planes at their own size, as ffmpeg decodes them.
        std::vector<uint8_t> i420;
        int w = 0, h = 0;
        ASSERT_TRUE(worker.copyI420(i420, w, h));
        EXPECT_EQ(w, 320);
        EXPECT_EQ(h, 240);
        const std::string yuv = dir.file("picture.yuv");
        ASSERT_TRUE(mediatest::ffmpegRun("-i '" + dir.file("clip.h264") +
                                         "' -vf 'select=eq(n\\,11)' -frames:v 1 -pix_fmt yuv420p "
                                         "-f rawvideo '" +
                                         yuv + "'"));
        EXPECT_EQ(i420, mediatest::readFile(yuv));

        // A new stream: its first picture counts as the first again.
        worker.restart();
        for (size_t i = 0; i < 6; ++i)
            worker.push(1, clip.frames[i].data(), static_cast<int>(clip.frames[i].size()),
                        clip.key[i]);
        ASSERT_TRUE(seen.waitFor([&] { return seen.pictures == 18; }));
        EXPECT_EQ(seen.firsts, 2);
    }
}

TEST(PictureWorker, FallingBehindDropsWhatWaitsUpToTheNextKeyFrameWithoutBlockingTheSender) {
    mediatest::TempDir dir;
    constexpr int kCount = 80, kGop = 20;
    const Clip clip = makeClip(dir, "64x48", kCount, kGop);
    ASSERT_EQ(clip.frames.size(), static_cast<size_t>(kCount));
    Seen seen;
    seen.hold = true;
    PictureWorker worker(record(seen));
    auto push = [&](int i) {
        worker.push(1, clip.frames[i].data(), static_cast<int>(clip.frames[i].size()), clip.key[i]);
    };
    push(0);
    ASSERT_TRUE(seen.waitFor([&] { return seen.held; }));
    // The worker is stuck in its first picture; every later frame is handed in all the same
    // (this thread would hang here if handing in waited for the decoding).
    for (int i = 1; i < kCount; ++i)
        push(i);
    {
        std::lock_guard<std::mutex> lock(seen.mutex);
        seen.hold = false;
    }
    seen.changed.notify_all();
    // Frames 1 to 50 filled the queue; frame 51 found it full: they went, with the frames up
    // to the next key frame (60), from which the stream is decoded to its end.
    const int expected = 1 + (kCount - 3 * kGop);
    ASSERT_TRUE(seen.waitFor([&] { return seen.pictures == expected; }));
    const PictureWorker::Counts counts = worker.counts();
    EXPECT_EQ(counts.pictures, expected);
    EXPECT_EQ(counts.dropped, kCount - expected);
    // Decoding went on cleanly from the key frame: the last picture is the stream's own.
    const mediatest::Bytes reference = ffmpegPicture(dir, kCount - 1, 64, 48);
    mediatest::Bytes got;
    ASSERT_TRUE(worker.withPicture([&](int w, int h, const uint8_t* rgba) {
        got.assign(rgba, rgba + static_cast<size_t>(w) * h * 4);
    }));
    ASSERT_EQ(got.size(), reference.size());
    EXPECT_GT(mediatest::psnr8(got.data(), reference.data(), got.size()), 30.0);
}

TEST(PictureWorker, FramesBeforeTheFirstKeyFrameAreNotDecoded) {
    mediatest::TempDir dir;
    const Clip clip = makeClip(dir, "64x48", 10, 5);
    Seen seen;
    PictureWorker worker(record(seen));
    // Joined mid-stream: frames 1 to 4 depend on a key frame the worker never had.
    for (int i = 1; i < 10; ++i)
        worker.push(1, clip.frames[i].data(), static_cast<int>(clip.frames[i].size()), clip.key[i]);
    ASSERT_TRUE(seen.waitFor([&] { return seen.pictures == 5; }));
    EXPECT_EQ(worker.counts().dropped, 4);
}

}  // namespace
