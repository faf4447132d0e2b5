#pragma once
// One camera played live into a picture sink: the live layer's side of a live player. The play
// owns the camera's feed, the media pipeline (`TQHandleAVData`) and their lifetime; the player's
// widgets ask it to start, stop, record and snapshot, implement the sink and own no pipeline.
//
// The connection manager holds the play while its callbacks are registered (`attach` to
// `detach`), the player holds it for its own life; the play holds its sink weakly, so a frame, a
// message or a picture arriving while the player goes away finds the play still whole and the
// sink gone, and goes nowhere.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "macos/live/LiveStreamFeed.h"
#include "macos/live/TQHandleAVData.h"

class ZQConnectionManager;

// What a play shows the camera on. The pictures and the stretches without one come as the
// pipeline's output (its video and decode threads); the events below on the threads named.
class LivePictureSink : public TQHandleAVDataOutput {
  public:
    // SDK receive thread: the camera answered the wake-up and may be played again.
    virtual void liveCameraWoke(const std::string& cameraID) { (void)cameraID; }
    // SDK receive thread: the camera's sound (message 261) as it reported it, bits per sample and
    // rate; the pipeline has been set up for it.
    virtual void liveSoundFormat(int bits, int sampleRate) {
        (void)bits;
        (void)sampleRate;
    }
    // A conversion thread of the pipeline: the camera's preview picture (RGB24), for the camera
    // played (a camera behind a gateway is named by its own id, not the gateway's).
    virtual void livePreview(const std::string& cameraID, const std::vector<std::uint8_t>& rgb,
                             int width, int height) {
        (void)cameraID;
        (void)rgb;
        (void)width;
        (void)height;
    }
    // The decode thread: a recording that could not get a single picture was given up.
    virtual void liveRecordFailed() {}
};

// The output format and rate of the camera's sound from message 261's bits and rate: 0x1101
// (16-bit mono) for 16 bits, else 0x1100 (8-bit mono); rates below 8000 Hz become 8000.
struct LiveAudioSetup {
    std::int32_t format = 0;
    std::int32_t sampleRate = 0;
};
LiveAudioSetup liveAudioSetupFor(int bits, int sampleRate);

class LivePlay : public std::enable_shared_from_this<LivePlay> {
  public:
    explicit LivePlay(std::weak_ptr<LivePictureSink> sink);
    // Stops the pipeline's loops; the pipeline goes with its last holder.
    ~LivePlay();
    LivePlay(const LivePlay&) = delete;
    LivePlay& operator=(const LivePlay&) = delete;

    // The camera played; the feed routes its frames only from now on.
    void setTarget(LivePlayTarget target);
    LivePlayTarget target() const;
    std::string cameraID() const { return target().cameraID; }

    // The pipeline, made on the first call for the then played camera.
    TQHandleAVData& pipeline();
    std::shared_ptr<TQHandleAVData> existingPipeline() const;

    // Registers the play's message callback and its feed with the manager, once until `detach`;
    // false when they were registered already.
    bool attach(const std::shared_ptr<ZQConnectionManager>& manager);
    // Removes them from the manager they were registered with.
    void detach();
    // The callbacks are registered.
    bool isAddCallBack() const;

    // SDK receive threads: a device message; those of the played camera set the pipeline up.
    void onMessage(const char* did, std::uint32_t type, const char* msg, std::uint32_t size,
                   const char* subDid);

    // The pipeline's loops (made when needed); stopping makes no pipeline.
    void startVideo();
    void stopVideo();
    void startSound();
    void stopSound();
    // Stops the loops and the sink's part: no picture, preview or recording failure reaches it
    // after this (the pipeline may outlive the call in a thread that still holds it).
    void end();

    // Snapshots, previews, recordings (made when needed, except the stops and the questions).
    void capturePicture(const std::string& folder, TQHandleAVData::SnapCallback callback);
    void savePreview();
    std::int32_t startRecord(const std::string& path);
    // 0 also when no pipeline or nothing records; -1 for a recording that held no picture.
    std::int32_t stopRecord();
    bool isRecording() const;

    // What takes the played camera's frames to the pipeline.
    const std::shared_ptr<LiveStreamFeed>& feed() const { return feed_; }

  private:
    const std::weak_ptr<LivePictureSink> sink_;
    const std::shared_ptr<LiveStreamFeed> feed_ = std::make_shared<LiveStreamFeed>();
    mutable std::mutex lock_;
    std::shared_ptr<TQHandleAVData> pipeline_;
    std::weak_ptr<ZQConnectionManager> registeredWith_;
    bool isAddCallBack_ = false;
};
