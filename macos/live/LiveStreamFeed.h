#pragma once
// The live road from the connection manager to a player's pipeline: which audio-video frames
// and device messages belong to the camera a player plays, and the hand-off of its frames to
// the player's pipeline. The player registers its audio-video callback with the connection
// manager through `LiveStreamFeed::observe`; the callback runs on the SDK's receive thread,
// drops the frames of other cameras without copying anything and feeds the player's own to the
// pipeline, so the player's widgets receive decoded pictures only.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

class TQHandleAVData;
class ZQConnectionManager;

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
    void setTarget(LivePlayTarget target);
    LivePlayTarget target() const;
    // The pipeline the played camera's frames go to (none: they are dropped).
    void setPipeline(std::shared_ptr<TQHandleAVData> pipeline);

    bool messageIsForTarget(const char* did, const char* subDid) const;
    // SDK receive thread: a frame of the played camera goes to the pipeline, any other frame
    // is dropped. True when it was handed on.
    bool deliver(const char* did, const char* data, std::uint32_t size);

    // Registers `feed`'s audio-video callback with `manager`, `player` being the observer; the
    // callback holds both (the player lives until its callbacks are removed).
    static void observe(ZQConnectionManager& manager, const std::shared_ptr<void>& player,
                        std::shared_ptr<LiveStreamFeed> feed);

  private:
    mutable std::mutex lock_;
    LivePlayTarget target_;
    std::shared_ptr<TQHandleAVData> pipeline_;
};
