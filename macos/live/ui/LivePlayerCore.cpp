// Before Qt, whose "emit" keyword would empty the log's own emit().
#include "macos/support/DLog.h"

#include "macos/live/ui/LivePlayerCore.h"

#include <QImage>
#include <algorithm>
#include <cstring>

#include "macos/kit/NMBCameraPreviewManager.h"
#include "macos/live/ColorConvert.h"
#include "platform/dispatch/Dispatch.h"

// Finds the three planes inside one contiguous buffer and passes them to i420PlanesToNv12(). Gives
// false for odd sizes and when no planes could be laid over the bytes.
bool packedI420ToNv12(const std::uint8_t* bytes, std::uint64_t size, int width, int height,
                      NV12Frame& out) {
    if (width % 2 != 0 || height % 2 != 0)
        return false;
    const TQVideoPlanes planes = TQVideoPlanes::ofPacked(bytes, size, width, height);
    return planes.y != nullptr && i420PlanesToNv12(planes, out);
}

// Chroma is always interleaved into the frame's own buffer, while luma is either borrowed or
// copied, depending on whether the planes come with an owner. The frame's generation is left as it
// was.
bool i420PlanesToNv12(const TQVideoPlanes& in, NV12Frame& out) {
    const int width = in.width, height = in.high;
    // All checks come before the first write, so a refused picture leaves the frame unchanged. The
    // strides must cover a full luma row and half-width chroma rows.
    if (in.y == nullptr || in.u == nullptr || in.v == nullptr || width <= 0 || height <= 0 ||
        width % 2 != 0 || height % 2 != 0 || in.strideY < width || in.strideU < width / 2 ||
        in.strideV < width / 2)
        return false;
    const std::size_t w = static_cast<std::size_t>(width), h = static_cast<std::size_t>(height);
    out.width = width;
    out.height = height;
    out.strideUV = width;
    // Half the luma size: 640 x 480 gives 240 rows of 640 bytes. A reused frame of the same size
    // needs no new allocation.
    out.uv.resize(w * h / 2);
    if (in.owner) {
        // The decoder's luma plane is already what the surfaces upload: kept, not copied.
        out.lumaRef = in.y;
        out.lumaOwner = in.owner;
        out.strideY = in.strideY;
    } else {
        // lumaData() prefers the lent plane, so a leftover reference would hide the copy made
        // below.
        out.lumaRef = nullptr;
        out.lumaOwner.reset();
        out.strideY = width;
        out.y.resize(w * h);
        for (std::size_t r = 0; r < h; ++r)
            std::memcpy(out.y.data() + r * w, in.y + r * static_cast<std::size_t>(in.strideY), w);
    }
    zqlive::interleaveChroma(in.u, in.strideU, in.v, in.strideV, width / 2, height / 2,
                             out.uv.data(), width);
    return true;
}

// True when the fitted picture is no wider than half its real width. 1920 x 1080 in a 960 x 600
// view has scale 0.5 and is halved; in 1000 x 600 it would be shown 1000 wide, more than 960, and
// is not. Multiples of 4 keep the halved size even, as NV12BufferPool::create() demands. An
// unknown (zero) view size means no halving.
bool liveHalvesFor(int width, int height, int shownW, int shownH) {
    if (width <= 0 || height <= 0 || shownW <= 0 || shownH <= 0 || width % 4 != 0 ||
        height % 4 != 0)
        return false;
    // The picture's width fitted inside the view.
    const double scale =
        std::min(static_cast<double>(shownW) / width, static_cast<double>(shownH) / height);
    return width / 2 >= width * scale;
}

namespace {
// Rows of the half-size plane: each sample the rounded mean of a 2 x 2 block of `a`; with a
// second plane `b`, the output interleaves the means of `a` and `b` (NV12 chroma).
void halveRows(const std::uint8_t* a, int strideA, const std::uint8_t* b, int strideB, int outWidth,
               int outHeight, std::uint8_t* out, int outStride) {
    // outWidth counts samples per plane, so with `b` an output row takes twice as many bytes.
    // Adding 2 before the shift rounds: 10, 11, 11, 11 sum to 43, and 45 >> 2 gives 11.
    for (int r = 0; r < outHeight; ++r) {
        const std::uint8_t* a0 = a + static_cast<std::size_t>(2 * r) * strideA;
        const std::uint8_t* a1 = a0 + strideA;
        std::uint8_t* o = out + static_cast<std::size_t>(r) * outStride;
        if (b == nullptr) {
            for (int c = 0; c < outWidth; ++c)
                o[c] = static_cast<std::uint8_t>(
                    (a0[2 * c] + a0[2 * c + 1] + a1[2 * c] + a1[2 * c + 1] + 2) >> 2);
            continue;
        }
        const std::uint8_t* b0 = b + static_cast<std::size_t>(2 * r) * strideB;
        const std::uint8_t* b1 = b0 + strideB;
        for (int c = 0; c < outWidth; ++c) {
            o[2 * c] = static_cast<std::uint8_t>(
                (a0[2 * c] + a0[2 * c + 1] + a1[2 * c] + a1[2 * c + 1] + 2) >> 2);
            o[2 * c + 1] = static_cast<std::uint8_t>(
                (b0[2 * c] + b0[2 * c + 1] + b1[2 * c] + b1[2 * c + 1] + 2) >> 2);
        }
    }
}
}  // namespace

// Averages each 2 x 2 block in all three planes, so 1280 x 720 becomes 640 x 360 with 320 x 180
// chroma pairs. The luma is computed here, so nothing is borrowed from the decoder.
bool i420PlanesToHalfNv12(const TQVideoPlanes& in, NV12Frame& out) {
    const int width = in.width, height = in.high;
    if (in.y == nullptr || in.u == nullptr || in.v == nullptr || width <= 0 || height <= 0 ||
        width % 4 != 0 || height % 4 != 0 || in.strideY < width || in.strideU < width / 2 ||
        in.strideV < width / 2)
        return false;
    const int w = width / 2, h = height / 2;
    out.width = w;
    out.height = h;
    out.strideY = w;
    out.strideUV = w;
    // Drops any lent plane, which lumaData() would otherwise return instead of the averaged one.
    out.lumaRef = nullptr;
    out.lumaOwner.reset();
    out.y.resize(static_cast<std::size_t>(w) * h);
    out.uv.resize(static_cast<std::size_t>(w) * h / 2);
    halveRows(in.y, in.strideY, nullptr, 0, w, h, out.y.data(), w);
    // w / 2 pairs fill exactly w bytes, which is why the chroma stride equals the luma stride.
    halveRows(in.u, in.strideU, in.v, in.strideV, w / 2, h / 2, out.uv.data(), w);
    return true;
}

// --- pool

std::shared_ptr<NV12BufferPool> NV12BufferPool::create(int width, int height) {
    // Odd sizes are refused because a chroma plane of exactly half the luma size needs even ones.
    // The pool must live in a shared_ptr, since acquire() takes a weak reference to it.
    if (width <= 0 || height <= 0 || width % 2 != 0 || height % 2 != 0)
        return nullptr;
    return std::shared_ptr<NV12BufferPool>(new NV12BufferPool(width, height));
}

// Hands out a returned frame if there is one, else makes a new one. A reused frame still holds its
// old picture, so the caller must fill it before showing it. There is no upper limit on frames.
std::shared_ptr<NV12Frame> NV12BufferPool::acquire() {
    std::unique_ptr<NV12Frame> frame;
    {
        // The lock covers only the list and the counter; the allocation happens outside it.
        std::lock_guard guard(lock_);
        if (!free_.empty()) {
            frame = std::move(free_.back());
            free_.pop_back();
        } else {
            ++made_;
        }
    }
    if (!frame) {
        frame = std::make_unique<NV12Frame>();
        const std::size_t luma = static_cast<std::size_t>(width_) * height_;
        frame->width = width_;
        frame->height = height_;
        frame->strideY = frame->strideUV = width_;
        // The luma plane is made by the first conversion that copies one: a picture of the
        // decoder lends its own.
        frame->uv.resize(luma / 2);
    }
    // A weak reference lets the pool go while frames are still in use, as after a change of
    // picture size. Such a frame is then deleted on its last release instead of being given back.
    std::weak_ptr<NV12BufferPool> pool = weak_from_this();
    return std::shared_ptr<NV12Frame>(frame.release(), [pool](NV12Frame* f) {
        if (auto p = pool.lock()) {
            p->giveBack(f);
        } else {
            delete f;
        }
    });
}

// Runs on whichever thread drops the last reference, hence the lock. The owner is released before
// the lock is taken, so its clean-up never runs under it.
void NV12BufferPool::giveBack(NV12Frame* frame) {
    // A lent luma plane goes back to the decoder with the frame.
    frame->lumaRef = nullptr;
    frame->lumaOwner.reset();
    std::lock_guard guard(lock_);
    // The list entry takes ownership of the raw pointer again.
    free_.emplace_back(frame);
}

std::size_t NV12BufferPool::made() const {
    std::lock_guard guard(lock_);
    return made_;
}

// --- core

LivePlayerCore::LivePlayerCore(std::shared_ptr<LivePlayerView> owner) : owner_(std::move(owner)) {}

LivePlayerCore::~LivePlayerCore() = default;

void LivePlayerCore::setTarget(LivePlayTarget target) {
    std::lock_guard guard(targetLock_);
    target_ = std::move(target);
}

// Returns a copy, so the caller holds nothing that a later setTarget() could change.
LivePlayTarget LivePlayerCore::target() const {
    std::lock_guard guard(targetLock_);
    return target_;
}

// Runs `fn` on the main queue with the view, or not at all once detached. The flag is tested again
// inside the block because detach() may come between posting and running. The block holds the core
// alive until then, so the core must itself be owned by a shared_ptr.
void LivePlayerCore::toOwner(std::function<void(LivePlayerView&)> fn) {
    if (detached_)
        return;
    platform::dispatch::mainQueue().async([self = shared_from_this(), fn = std::move(fn)] {
        if (!self->detached_ && self->owner_)
            fn(*self->owner_);
    });
}

// Ends the core's strong hold on the view, which lasts until this call. Blocks already queued find
// the flag set and do nothing. They read owner_ on the main queue without a lock, so this belongs
// on that thread too.
void LivePlayerCore::detach() {
    detached_ = true;
    owner_.reset();
}

void LivePlayerCore::liveCameraWoke(const std::string& cameraID) {
    // The widget's starts run on the main thread.
    toOwner([cameraID](LivePlayerView& player) { player.cameraWoke(cameraID); });
}

void LivePlayerCore::liveSoundFormat(int bits, int sampleRate) {
    audioSampleRate = sampleRate;
    audioformat = bits;
}

void LivePlayerCore::livePreview(const std::string& cameraID, const std::vector<std::uint8_t>& rgb,
                                 int width, int height) {
    // The image only wraps the caller's bytes, three per pixel with no row padding, so `rgb` must
    // hold width x height x 3 of them. copy() gives the manager an image that doesn't depend on
    // that buffer.
    QImage image(rgb.data(), width, height, width * 3, QImage::Format_RGB888);
    NMBCameraPreviewManager::sharedManager().updatePreviewWithDeviceId(cameraID, image.copy());
}

void LivePlayerCore::liveRecordFailed() {
    toOwner([](LivePlayerView& player) { player.recordFailed(); });
}

void LivePlayerCore::TQVideoDataOutputWithData(const std::uint8_t* data, std::uint64_t dataSize,
                                               std::int32_t width, std::int32_t high,
                                               std::uint64_t generation) {
    // The product is taken in 64 bits so that large sizes can't overflow. 640 x 480 needs at least
    // 460800 bytes.
    if (width <= 0 || high <= 0 ||
        dataSize < static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(high) * 3 / 2)
        return;
    TQVideoPlanes planes = TQVideoPlanes::ofPacked(data, dataSize, width, high);
    if (planes.y == nullptr) {
        // An odd size: the picture is refused below, as the pool is.
        planes.width = width;
        planes.high = high;
    }
    TQVideoPlanesOutput(planes, generation);
}

void LivePlayerCore::setShownSize(int width, int height) {
    // Both sizes travel in one value, so a single store carries a matching pair: width in the
    // upper 32 bits, height in the lower. Negative sizes become 0, which switches halving off.
    shownSize_ = (static_cast<std::int64_t>(std::max(width, 0)) << 32) |
                 static_cast<std::uint32_t>(std::max(height, 0));
}

// Takes one picture from the decoder to the main thread: settles the output size, tells the view
// that pictures are arriving, converts into a pool frame, puts it in the one-place slot and asks
// for a display call if none is pending.
void LivePlayerCore::TQVideoPlanesOutput(const TQVideoPlanes& planes, std::uint64_t) {
    const std::int32_t width = planes.width, high = planes.high;
    if (width <= 0 || high <= 0)
        return;
    const std::int64_t shown = shownSize_;
    // Halved once at most: a smaller view still gets at most twice its size, which the
    // view's sampling averages.
    const int halvings = liveHalvesFor(width, high, static_cast<int>(shown >> 32),
                                       static_cast<int>(shown & 0xffffffff))
                             ? 1
                             : 0;
    // Frames in a pool all have one size, so a new picture size or halving needs a new pool.
    // Frames of the old one free themselves when released.
    if (width != videoWidth_ || high != videoHeight_ || halvings != halvings_) {
        videoWidth_ = width;
        videoHeight_ = high;
        halvings_ = halvings;
        pool_.reset();
    }
    isplaying = true;
    // The exchange lets only the first picture after an undecodable one post the message.
    if (noPicture.exchange(false))
        toOwner([](LivePlayerView& player) { player.showNoPicture(false); });
    if (!haveVideoOut.exchange(true)) {
        // Posted rather than called here: the delegate is a widget of the main thread.
        toOwner([](LivePlayerView& player) { player.firstFrameShown(); });
    }
    if (!pool_) {
        // 1920 x 1080 halved once asks for 960 x 540. If the pool is refused it stays null, so the
        // next picture tries again.
        pool_ = NV12BufferPool::create(width >> halvings_, high >> halvings_);
        if (!pool_) {
            DLog("CVPixelBufferPoolCreate Failed");
            ++framesDropped;
            return;
        }
    }
    std::shared_ptr<NV12Frame> buffer = pool_->acquire();
    // On failure the frame returns to the pool when `buffer` goes out of scope.
    if (!buffer || !(halvings_ > 0 ? i420PlanesToHalfNv12(planes, *buffer)
                                   : i420PlanesToNv12(planes, *buffer))) {
        DLog("CVPixelBufferPoolCreatePixelBuffer Failed");
        ++framesDropped;
        return;
    }
    bool post = false;
    {
        std::lock_guard guard(mailLock_);
        if (slot_)
            ++framesDropped;  // never taken: the newer picture replaces it
        slot_ = std::move(buffer);
        // If two pictures arrive before the main thread runs, the first posts and sets posted_;
        // the second replaces it in the slot, counts one drop and posts nothing. The single
        // display call then finds the second.
        post = !posted_;
        posted_ = true;
    }
    ++framesOffered;
    // One word on the main queue however many pictures arrive before it runs: the main thread
    // takes the latest then.
    if (post)
        toOwner([](LivePlayerView& player) { player.displayPixelBuffer(); });
}

void LivePlayerCore::TQVideoUndecodable(std::uint64_t) {
    // Repeated failures post once; the next picture clears the flag and arms it again.
    if (!noPicture.exchange(true))
        toOwner([](LivePlayerView& player) { player.showNoPicture(true); });
}

// Empties the slot and clears posted_ under one lock, so a picture arriving right afterwards posts
// a new display call instead of waiting unseen. Returns null when nothing is waiting.
std::shared_ptr<const NV12Frame> LivePlayerCore::takeFrame() {
    std::lock_guard guard(mailLock_);
    posted_ = false;
    return std::move(slot_);
}

void LivePlayerCore::framePainted() {}

// Accepts an id and a lens letter joined by exactly one colon. While "cam1" is playing, "cam1:S"
// gives 1 and "cam1:L" gives 2; "cam2:S", "cam1:S:x", "cam1" and any other letter give 0.
int LivePlayerCore::lensTypeFor(const std::string& text) const {
    const auto colon = text.find(':');
    if (colon == std::string::npos || text.find(':', colon + 1) != std::string::npos)
        return 0;
    if (text.substr(0, colon) != playCameraID())
        return 0;
    const std::string lens = text.substr(colon + 1);
    return lens == "S" ? 1 : lens == "L" ? 2 : 0;
}
