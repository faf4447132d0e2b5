#pragma once
// Plays a camera's decoded PCM through openal-soft: one streaming source, buffers queued one at
// a time; with more than three queued, the caller waits (10 ms steps) until the device has
// played one, which paces the audio loop to real time.

#include <cstdint>

#include <AL/alc.h>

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
    int32_t format_ = kFormatMono16;
    int32_t rate_ = 8000;
};
