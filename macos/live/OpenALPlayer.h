#pragma once
// Plays a camera's decoded PCM through openal-soft: one streaming source, buffers queued one at
// a time. Sound comes from the network as it was sent, give or take the time the stream's
// larger pictures take to arrive and decode; a source started with the first buffer would run
// dry at each such hold-up. So the source starts (and, after running dry, starts again) only
// once kLive.startAtUs of sound is queued, and with more than kLive.holdAtMostUs queued the
// caller waits (10 ms steps) until the device has played some, which paces the audio loop to
// real time.

#include <cstddef>
#include <cstdint>
#include <deque>

#include <AL/alc.h>

// How much sound the player keeps queued, in microseconds of sound: what OpenALPlayer decides,
// apart from OpenAL itself (a test plays it against a device on a virtual clock).
class TQSoundQueue {
  public:
    struct Policy {
        int64_t startAtUs;     // a stopped source starts once this much is queued
        int64_t holdAtMostUs;  // with more queued, the caller waits
    };
    // Four tenths of a second of sound ride over the hold-ups of a live stream (a key frame's
    // sending and decoding on a loaded machine), at the cost of that much delay.
    static constexpr Policy kLive{400000, 800000};

    explicit TQSoundQueue(Policy policy = kLive) : policy_(policy) {}
    void queued(int64_t durationUs);
    // The device has played the oldest `count` buffers.
    void processed(int64_t count);
    void clear();
    int64_t queuedUs() const { return queuedUs_; }
    size_t buffers() const { return durations_.size(); }
    bool shouldStart(bool playing) const { return !playing && queuedUs_ >= policy_.startAtUs; }
    bool mustWait() const { return queuedUs_ > policy_.holdAtMostUs; }
    // Microseconds of one buffer of PCM (format 0x1101: 16-bit mono; 0x1100: 8-bit mono).
    static int64_t durationUs(uint32_t bytes, int32_t format, int32_t rate);

  private:
    Policy policy_;
    std::deque<int64_t> durations_;
    int64_t queuedUs_ = 0;
};

class OpenALPlayer {
  public:
    static constexpr int32_t kFormatMono8 = 0x1100;
    static constexpr int32_t kFormatMono16 = 0x1101;

    OpenALPlayer() = default;
    // Closes what cleanOpenAL has not.
    ~OpenALPlayer();
    OpenALPlayer(const OpenALPlayer&) = delete;
    OpenALPlayer& operator=(const OpenALPlayer&) = delete;

    void initOpenALWithParams(int32_t format, int32_t rate);
    // The buffers still queued; returns at once without an open device.
    int32_t playAudioWithBuffer(const uint8_t* data, uint32_t length);
    // 1 some played buffers were taken back, 0 none, -1 the source has stopped.
    int32_t updateQueueBuffer();
    void stopPlay();
    void cleanOpenAL();
    void firstAlloc() {}

    ALCdevice* m_alDevice() const { return device_; }
    ALCcontext* m_alContext() const { return context_; }
    int32_t m_audioFormat() const;
    int32_t queuedCount() const;

  private:
    int32_t reclaimLocked();

    ALCdevice* device_ = nullptr;
    ALCcontext* context_ = nullptr;
    uint32_t source_ = 0;
    int32_t queued_ = 0;
    TQSoundQueue sound_;
    int32_t format_ = kFormatMono16;
    int32_t rate_ = 8000;
};
