// One player's picture road in the plugin. The device SDK delivers every camera's frames on
// one receive thread shared by all connections, under a callback lock of its own: a frame
// handed in here is only copied into this worker's queue, and decoded, in order, on the
// worker's own thread. Each picture is converted once, by libswscale, into RGBA at the size its
// views show it (the decoded size until a view says otherwise), then handed on through
// `Shown`. A worker that falls behind never holds the network up: when more than `kMaxQueued`
// frames wait, the waiting frames are dropped and decoding goes on from the next key frame.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "JX_VideoCodec.h"

struct SwsContext;

namespace nimbrel::runner {

class PictureWorker {
  public:
    // About two seconds of pictures at 25 a second.
    static constexpr size_t kMaxQueued = 50;

    // Runs on the worker's thread after each picture was stored; `first`: the first picture
    // since the worker started or was restarted.
    using Shown = std::function<void(PictureWorker& worker, bool first)>;

    explicit PictureWorker(Shown shown);
    ~PictureWorker();  // ends the thread after the frame it decodes
    PictureWorker(const PictureWorker&) = delete;
    PictureWorker& operator=(const PictureWorker&) = delete;

    // A frame of H.264 or H.265 (codec as in the frame head) for decoding; never waits for
    // the decoding.
    void push(int codec, const uint8_t* data, int length, bool key);
    // The size the picture is shown at, in pixels; 0 x 0: the decoded size.
    void setShownSize(int width, int height);
    // A new stream follows: what waits is dropped, the next key frame starts it, and the next
    // picture counts as the first.
    void restart();

    struct Counts {
        int64_t pictures = 0;       // pictures decoded
        int64_t dropped = 0;        // frames dropped because the worker fell behind
        int width = 0, height = 0;  // of the last picture decoded
        // When the first picture since the start or the restart was handed on (none yet: the
        // clock's zero).
        std::chrono::steady_clock::time_point firstShown{};
    };
    Counts counts() const;

    // The latest RGBA picture: `use(width, height, rgba)` runs with the picture held still;
    // false (and `use` not called) while there is none.
    bool withPicture(const std::function<void(int, int, const uint8_t*)>& use) const;
    // The latest decoded picture as contiguous I420 cut to multiples of 8 (for snapshots):
    // false when there is none or it is too small.
    bool copyI420(std::vector<uint8_t>& out, int& width, int& height) const;

  private:
    struct Frame {
        int codec = 0;
        bool key = false;
        std::vector<uint8_t> data;
    };
    void run();
    void decode(Frame& frame);

    const Shown shown_;

    // The queue (taken by the receive thread and the worker only).
    mutable std::mutex queueMutex_;
    std::condition_variable wake_;
    std::deque<Frame> queue_;
    bool waitKey_ = true;
    bool stopping_ = false;
    bool reportFirst_ = true;
    int64_t dropped_ = 0;

    std::atomic<int> shownWidth_{0}, shownHeight_{0};

    // Worker thread only.
    VideoManagerTool* decoder_ = nullptr;
    int codec_ = 0;
    SwsContext* sws_ = nullptr;

    // The latest picture (the worker writes, readers copy).
    mutable std::mutex pictureMutex_;
    JXVideoPicture decoded_{};
    std::vector<uint8_t> rgba_;
    std::vector<uint8_t> spare_;  // the buffer of the picture before, for the next one
    int rgbaWidth_ = 0, rgbaHeight_ = 0;
    int64_t pictures_ = 0;
    std::chrono::steady_clock::time_point firstShown_{};

    std::thread thread_;  // last: starts once the members above exist
};

}  // namespace nimbrel::runner
