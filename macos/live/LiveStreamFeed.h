#pragma once
// The live road from the connection manager to a player's pipeline: which audio-video frames
// and device messages belong to the camera a player plays, and the hand-off of its frames to
// the player's pipeline. The player hands its feed to the connection manager
// (`ZQConnectionManager::addLiveFeed`), which keeps "camera -> its feeds" and gives each frame,
// on the SDK's receive thread, to the feeds of the frame's own camera only; the feed passes it to
// the pipeline, so the player's widgets receive decoded pictures only.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

class TQHandleAVData;

// The camera a live player plays, and whether it sits behind a gateway (a battery camera of
// type 3 or 6, whose messages and frames arrive on the gateway's connection naming it as the
// sub-device).
struct LivePlayTarget {
    std::string cameraID;
    bool behindGateway = false;
};

// The sub-device id of an audio-video head (bytes 26 to 43, up to the first zero byte); empty
// for a packet shorter than the head.
std::string_view avHeadSubDeviceId(const std::uint8_t* data, std::size_t size);
// Whether a device message belongs to the played camera.
bool liveMessageIsForTarget(const LivePlayTarget& target, const char* did, const char* subDid);
// Whether an audio-video frame belongs to the played camera and is a frame at all (a whole head
// whose first byte is not zero).
bool liveFrameIsForTarget(const LivePlayTarget& target, const char* did, const std::uint8_t* data,
                          std::size_t size);

class LiveStreamFeed {
  public:
    // Tells whoever routes frames to this feed that its camera changed; `setTarget` calls it after
    // the change, outside the feed's lock.
    void setRetargeted(std::function<void()> retargeted);
    void setTarget(LivePlayTarget target);
    LivePlayTarget target() const;
    // The pipeline the played camera's frames go to (none: they are dropped).
    void setPipeline(std::shared_ptr<TQHandleAVData> pipeline);

    bool messageIsForTarget(const char* did, const char* subDid) const;
    // SDK receive thread: a frame of the played camera goes to the pipeline, any other frame
    // is dropped. True when it was handed on.
    bool deliver(const char* did, const char* data, std::uint32_t size);

  private:
    mutable std::mutex lock_;
    LivePlayTarget target_;
    std::shared_ptr<TQHandleAVData> pipeline_;
    std::function<void()> retargeted_;
};
