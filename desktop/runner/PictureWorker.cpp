/*
 * Decodes encoded video frames on its own thread and keeps the newest picture both as decoded
 * planes and as scaled RGBA. push() queues frames, run() takes them one by one, and decode()
 * publishes the result and then calls shown_. queueMutex_ guards the queue and its flags,
 * pictureMutex_ the pictures and their counts. Where both are held, as in restart(), queueMutex_
 * is taken first; keep that order, or two threads can deadlock.
 */
#include "desktop/runner/PictureWorker.h"

#include <cstring>
#include <utility>

#include "JX_MP4.h"

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

namespace nimbrel::runner {

// The thread can enter run() before the constructor ends, so members it uses must be declared
// before thread_.
PictureWorker::PictureWorker(Shown shown) : shown_(std::move(shown)), thread_([this] { run(); }) {}

PictureWorker::~PictureWorker() {
    {
        std::lock_guard<std::mutex> lock(queueMutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    // The join has to come before the cleanup, because decode() uses the decoder, scaler and
    // picture without a lock. Frames still queued are not decoded.
    thread_.join();
    if (decoder_ != nullptr)
        JXVideo_Destroy(&decoder_);
    sws_freeContext(sws_);
    JXVideo_ReleasePicture(&decoded_);
}

// The bytes are copied, so the caller may reuse its buffer at once. A non-key frame meeting a full
// queue adds kMaxQueued + 1 to dropped_: the waiting frames and itself.
void PictureWorker::push(int codec, const uint8_t* data, int length, bool key) {
    if (data == nullptr || length <= 0)
        return;
    {
        std::lock_guard<std::mutex> lock(queueMutex_);
        if (queue_.size() >= kMaxQueued) {
            // Behind by seconds: what waits is stale; the next key frame starts afresh.
            dropped_ += static_cast<int64_t>(queue_.size());
            queue_.clear();
            waitKey_ = true;
        }
        // Later frames build on earlier ones, so after a gap decoding can resume only at a key
        // frame.
        if (waitKey_ && !key) {
            ++dropped_;
            return;
        }
        waitKey_ = false;
        Frame frame;
        frame.codec = codec;
        frame.key = key;
        frame.data.assign(data, data + length);
        queue_.push_back(std::move(frame));
    }
    wake_.notify_one();
}

void PictureWorker::setShownSize(int width, int height) {
    // One bad side clears both, which makes decode() fall back to the picture's own size.
    shownWidth_ = width > 0 && height > 0 ? width : 0;
    shownHeight_ = width > 0 && height > 0 ? height : 0;
}

// Frames cleared here are not counted as dropped, and the last picture stays readable until a new
// one replaces it.
void PictureWorker::restart() {
    std::lock_guard<std::mutex> lock(queueMutex_);
    queue_.clear();
    waitKey_ = true;
    reportFirst_ = true;
    std::lock_guard<std::mutex> pictureLock(pictureMutex_);
    firstShown_ = {};
}

PictureWorker::Counts PictureWorker::counts() const {
    Counts c;
    {
        std::lock_guard<std::mutex> lock(queueMutex_);
        c.dropped = dropped_;
    }
    std::lock_guard<std::mutex> lock(pictureMutex_);
    c.pictures = pictures_;
    // The size of the decoded video, which can differ from the scaled size given to withPicture().
    c.width = decoded_.width;
    c.height = decoded_.height;
    c.firstShown = firstShown_;
    return c;
}

bool PictureWorker::withPicture(const std::function<void(int, int, const uint8_t*)>& use) const {
    std::lock_guard<std::mutex> lock(pictureMutex_);
    if (rgba_.empty())
        return false;
    // Runs under pictureMutex_: the pointer is valid only during the call, and use must not call
    // back into methods that take this lock.
    use(rgbaWidth_, rgbaHeight_, rgba_.data());
    return true;
}

bool PictureWorker::copyI420(std::vector<uint8_t>& out, int& width, int& height) const {
    std::lock_guard<std::mutex> lock(pictureMutex_);
    if (decoded_.data[0] == nullptr)
        return false;
    // The encoder takes sizes in multiples of 8: the picture is cut to them.
    width = decoded_.width & ~7;
    height = decoded_.height & ~7;
    if (width == 0 || height == 0)
        return false;
    // A 100x50 picture is cut to 96x48: 4608 bytes of Y and 1152 each of U and V, 6912 in all.
    // Rows are copied singly to leave out the padding in linesize.
    out.resize(static_cast<size_t>(width) * height * 3 / 2);
    uint8_t* at = out.data();
    for (int plane = 0; plane < 3; ++plane) {
        const int w = plane == 0 ? width : width / 2;
        const int h = plane == 0 ? height : height / 2;
        for (int r = 0; r < h; ++r, at += w) {
            std::memcpy(at,
                        decoded_.data[plane] + static_cast<size_t>(r) * decoded_.linesize[plane],
                        static_cast<size_t>(w));
        }
    }
    return true;
}

void PictureWorker::run() {
    for (;;) {
        Frame frame;
        {
            std::unique_lock<std::mutex> lock(queueMutex_);
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (stopping_)
                return;
            frame = std::move(queue_.front());
            queue_.pop_front();
        }
        // Decoding happens after the lock is released, so push() is not held up by it.
        decode(frame);
    }
}

void PictureWorker::decode(Frame& frame) {
    if (decoder_ == nullptr || codec_ != frame.codec) {
        if (decoder_ != nullptr)
            JXVideo_Destroy(&decoder_);
        decoder_ = nullptr;
        // Cleared first, so a failed creation leaves no decoder and the next frame tries again.
        codec_ = 0;
        if (JXVideo_Create(frame.codec == JX_CODEC_H265 ? JX_VIDEO_H265 : JX_VIDEO_H264,
                           &decoder_) != 1) {
            decoder_ = nullptr;
            return;
        }
        codec_ = frame.codec;
    }
    JXVideoPicture next{};
    const int r = JXVideo_Decode2Picture(decoder_, frame.data.data(), 0,
                                         static_cast<int>(frame.data.size()), &next);
    if (r < 1 || next.width <= 0 || next.height <= 0) {
        JXVideo_ReleasePicture(&next);
        return;
    }
    int width = shownWidth_, height = shownHeight_;
    if (width <= 0 || height <= 0) {
        width = next.width;
        height = next.height;
    }
    SwsContext* const previous = sws_;
    sws_ = sws_getCachedContext(sws_, next.width, next.height, AV_PIX_FMT_YUV420P, width, height,
                                AV_PIX_FMT_RGBA, SWS_AREA, nullptr, nullptr, nullptr);
    if (sws_ == nullptr) {
        JXVideo_ReleasePicture(&next);
        return;
    }
    if (sws_ != previous) {
        const int* bt601 = sws_getCoefficients(SWS_CS_ITU601);
        // Video range in, full range out, brightness, contrast and saturation untouched.
        sws_setColorspaceDetails(sws_, bt601, 0, bt601, 1, 0, 1 << 16, 1 << 16);
    }
    std::vector<uint8_t> rgba;
    {
        // The buffer of the picture before last is reused.
        std::lock_guard<std::mutex> lock(pictureMutex_);
        rgba.swap(spare_);
    }
    rgba.resize(static_cast<size_t>(width) * height * 4);
    uint8_t* target[4] = {rgba.data(), nullptr, nullptr, nullptr};
    const int targetStride[4] = {width * 4, 0, 0, 0};
    // Scaling works on a private buffer outside the lock; on failure the picture on show stays as
    // it was.
    if (sws_scale(sws_, next.data, next.linesize, 0, next.height, target, targetStride) != height) {
        JXVideo_ReleasePicture(&next);
        return;
    }
    bool first = false;
    {
        std::lock_guard<std::mutex> lock(queueMutex_);
        // Taken only after scaling succeeded, so a frame that failed does not use up the
        // first-picture report.
        first = reportFirst_;
        reportFirst_ = false;
    }
    {
        std::lock_guard<std::mutex> lock(pictureMutex_);
        std::swap(decoded_, next);
        // spare_ was emptied above, so the two swaps put the old picture in spare_ and the new one
        // in rgba_ without copying pixels.
        spare_.swap(rgba_);
        rgba_.swap(rgba);
        rgbaWidth_ = width;
        rgbaHeight_ = height;
        ++pictures_;
        if (first)
            firstShown_ = std::chrono::steady_clock::now();
    }
    JXVideo_ReleasePicture(&next);  // the picture before
    // Called with no lock held, so the callback may use withPicture() or copyI420().
    shown_(*this, first);
}

}  // namespace nimbrel::runner
