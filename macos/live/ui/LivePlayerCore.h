#pragma once
// The player's picture sink: what the live layer's `LivePlay` shows the played camera on. The
// play owns the camera's feed and pipeline; the pipeline's picture output (its render thread),
// the play's events (the SDK's receive threads) and the lens notification (the posting thread)
// reach this part, which the player widget owns; the play holds it weakly, so a picture or a
// message arriving while the widget goes away finds it whole or not at all. Only the main thread
// touches the widget, through the main queue and the `LivePlayerView` the widget gives it.
//
// Pictures are converted from the pipeline's I420 to NV12 into buffers of a pool made for the
// current picture size, and offered to the widget through a one-slot mailbox holding the latest
// picture: a newer one replaces one not yet taken, and the render thread never waits for a
// paint. The main queue gets one word per picture taken, not one per picture.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "macos/live/LivePlay.h"
#include "macos/live/TQHandleAVData.h"
#include "macos/live/ui/LiveFrameSource.h"

// What the sink tells the player widget, always on the main thread.
class LivePlayerView {
  public:
    virtual ~LivePlayerView() = default;
    // The first picture of the current start.
    virtual void firstFrameShown() = 0;
    // A picture waits in the mailbox.
    virtual void displayPixelBuffer() = 0;
    // The camera's video gives no picture (or pictures came back).
    virtual void showNoPicture(bool shown) = 0;
    // The camera answered the wake-up: it is played again, picture and sound.
    virtual void cameraWoke(const std::string& cameraID) = 0;
    // A recording that could not get a single picture was given up.
    virtual void recordFailed() = 0;
};

// Packed I420 (W x H luma, then the W/2 x H/2 Cb and Cr planes) into `out`, whose planes must
// already have the picture's size. False for too few bytes or an odd or non-positive size.
bool packedI420ToNv12(const std::uint8_t* bytes, std::uint64_t size, int width, int height,
                      NV12Frame& out);
// The decoder's three planes into `out` in one pass, on the same terms: the chroma rows
// interleaved; the luma plane kept by reference when the planes have an owner (the decoder's
// own picture), else copied.
bool i420PlanesToNv12(const TQVideoPlanes& in, NV12Frame& out);

// Whether a width x height picture is halved before it is shown fitted inside a shownW x
// shownH view: when half the picture still covers the size it is shown at (and both halves stay
// even). Not when the view's size is not known (0).
bool liveHalvesFor(int width, int height, int shownW, int shownH);
// The decoder's planes at half their size into `out` (whose planes are made to fit): each output
// sample the rounded mean of its 2 x 2 block, chroma rows interleaved. False for a size that is
// not a multiple of 4 or planes that are missing.
bool i420PlanesToHalfNv12(const TQVideoPlanes& in, NV12Frame& out);

// NV12 buffers of one picture size. A buffer given out returns to the pool when its last holder
// lets it go (or is freed, when the pool has gone meanwhile).
class NV12BufferPool : public std::enable_shared_from_this<NV12BufferPool> {
  public:
    // None for a non-positive or odd size.
    static std::shared_ptr<NV12BufferPool> create(int width, int height);
    std::shared_ptr<NV12Frame> acquire();
    int width() const { return width_; }
    int height() const { return height_; }
    // Buffers made so far (in use or free).
    std::size_t made() const;

  private:
    NV12BufferPool(int width, int height) : width_(width), height_(height) {}
    void giveBack(NV12Frame* frame);

    int width_, height_;
    mutable std::mutex lock_;
    std::vector<std::unique_ptr<NV12Frame>> free_;
    std::size_t made_ = 0;
};

class LivePlayerCore : public LivePictureSink, public std::enable_shared_from_this<LivePlayerCore> {
  public:
    explicit LivePlayerCore(std::shared_ptr<LivePlayerView> owner);
    ~LivePlayerCore() override;

    // The camera shown (main thread), read by the lens notification.
    void setTarget(LivePlayTarget target);
    LivePlayTarget target() const;
    std::string playCameraID() const { return target().cameraID; }

    // The pipeline's render thread.
    void TQVideoDataOutputWithData(const std::uint8_t* data, std::uint64_t dataSize,
                                   std::int32_t width, std::int32_t high,
                                   std::uint64_t generation) override;
    void TQVideoPlanesOutput(const TQVideoPlanes& planes, std::uint64_t generation) override;
    // The pipeline's decode thread: the camera's video gives no picture. The widget shows the
    // "no picture" status until the next picture.
    void TQVideoUndecodable(std::uint64_t generation) override;
    // The play's events.
    void liveCameraWoke(const std::string& cameraID) override;
    void liveSoundFormat(int bits, int sampleRate) override;
    void livePreview(const std::string& cameraID, const std::vector<std::uint8_t>& rgb, int width,
                     int height) override;
    void liveRecordFailed() override;
    // The size the picture view shows pictures at, in device pixels (main thread; 0 x 0
    // unknown). A picture at least twice that size is halved before it is handed on, so the
    // view uploads and converts about what it shows, not the decoded size.
    void setShownSize(int width, int height);
    // The lens notification's text "id:S" / "id:L": 1, 2, or 0 when it is not for this camera.
    int lensTypeFor(const std::string& text) const;

    // The mailbox (main thread): the latest picture not yet taken (none when nothing new
    // came), and the word that a picture was painted or dropped (nothing waits for it).
    std::shared_ptr<const NV12Frame> takeFrame();
    void framePainted();
    // The widget went away: nothing is posted to it any more.
    void detach();

    // Flags shared by the threads.
    std::atomic<bool> isplaying{false};
    std::atomic<bool> haveVideoOut{false};
    std::atomic<bool> isAudioPlaying{false};
    // The camera's sound as message 261 reported it.
    std::atomic<std::int32_t> audioformat{0};
    std::atomic<std::int32_t> audioSampleRate{0};

    // What happened to the pictures (for the hosts' diagnostics and tests): offered to the
    // mailbox, and replaced there before the main thread took them.
    std::atomic<std::uint64_t> framesOffered{0};
    std::atomic<std::uint64_t> framesDropped{0};
    // The pipeline reported the video undecodable and no picture has come since.
    std::atomic<bool> noPicture{false};
    // Render thread only: the decoded size the pool was made for.
    std::int32_t videoWidth() const { return videoWidth_; }
    std::int32_t videoHeight() const { return videoHeight_; }
    std::shared_ptr<NV12BufferPool> pixelBufferPool() const { return pool_; }

  private:
    // Runs `fn` with the widget on the main queue, when the widget still exists then.
    void toOwner(std::function<void(LivePlayerView&)> fn);

    // Main thread only.
    std::shared_ptr<LivePlayerView> owner_;
    std::atomic<bool> detached_{false};

    mutable std::mutex targetLock_;
    LivePlayTarget target_;

    std::atomic<std::int64_t> shownSize_{0};  // width << 32 | height
    // Render thread only.
    int halvings_ = 0;
    std::int32_t videoWidth_ = 0;
    std::int32_t videoHeight_ = 0;
    std::shared_ptr<NV12BufferPool> pool_;

    std::mutex mailLock_;
    std::shared_ptr<const NV12Frame> slot_;
    // A word to take the slot is on the main queue.
    bool posted_ = false;
};
