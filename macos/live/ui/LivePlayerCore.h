#pragma once
// The live half of the player that the other threads reach: the connection manager's message
// callback (SDK receive threads), the pipeline's picture output (its render thread) and the lens
// notification (the posting thread). The camera's frames do not pass here: the live layer's
// `LiveStreamFeed` takes them from the connection manager to the pipeline. The player widget owns
// one and the callbacks hold it too, so a frame or a message arriving while the widget goes away
// still finds what it uses; only the main thread touches the widget, through the main queue.
//
// Pictures are converted from the pipeline's I420 to NV12 into buffers of a pool made for the
// current picture size, and offered to the widget through a one-slot mailbox holding the latest
// picture: a newer one replaces one not yet taken, and the render thread never waits for a
// paint. The main queue gets one word per picture taken, not one per picture.

#include <QPointer>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "macos/live/LiveStreamFeed.h"
#include "macos/live/TQHandleAVData.h"
#include "macos/live/ui/LiveFrameSource.h"

class VideoPlayerVC;
class ZQConnectionManager;

// The output format and rate of the camera's sound from message 261's bits and rate: 0x1101
// (16-bit mono) for 16 bits, else 0x1100 (8-bit mono); rates below 8000 Hz become 8000.
struct LiveAudioSetup {
    std::int32_t format = 0;
    std::int32_t sampleRate = 0;
};
LiveAudioSetup liveAudioSetupFor(int bits, int sampleRate);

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

class LivePlayerCore : public TQHandleAVDataOutput,
                       public std::enable_shared_from_this<LivePlayerCore> {
  public:
    explicit LivePlayerCore(VideoPlayerVC* owner);
    ~LivePlayerCore() override;

    // The pipeline, made on the first call for the then played camera (main thread).
    TQHandleAVData& pipeline();
    std::shared_ptr<TQHandleAVData> existingPipeline() const;

    void setTarget(LivePlayTarget target);
    LivePlayTarget target() const;
    std::string playCameraID() const { return target().cameraID; }

    // What takes the played camera's frames to the pipeline (registered by the player).
    const std::shared_ptr<LiveStreamFeed>& feed() const { return feed_; }

    // SDK receive threads.
    void onMessage(const char* did, std::uint32_t type, const char* msg, std::uint32_t size,
                   const char* subDid);
    // The pipeline's render thread.
    void TQVideoDataOutputWithData(const std::uint8_t* data, std::uint64_t dataSize,
                                   std::int32_t width, std::int32_t high,
                                   std::uint64_t generation) override;
    void TQVideoPlanesOutput(const TQVideoPlanes& planes, std::uint64_t generation) override;
    // The pipeline's decode thread: the camera's video gives no picture. The widget shows the
    // "no picture" status until the next picture.
    void TQVideoUndecodable(std::uint64_t generation) override;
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
    std::atomic<bool> isAddCallBack{false};
    std::atomic<std::int32_t> audioformat{0};
    std::atomic<std::int32_t> audioSampleRate{0};
    // The manager the callbacks were registered with.
    std::weak_ptr<ZQConnectionManager> registeredWith;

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
    void toOwner(std::function<void(VideoPlayerVC&)> fn);

    // Main thread only.
    QPointer<VideoPlayerVC> owner_;
    std::atomic<bool> detached_{false};

    const std::shared_ptr<LiveStreamFeed> feed_ = std::make_shared<LiveStreamFeed>();
    mutable std::mutex pipeLock_;
    std::shared_ptr<TQHandleAVData> pipeline_;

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
