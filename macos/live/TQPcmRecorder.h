#pragma once
// Microphone capture for talk-back: 16-bit mono linear PCM at the given rate, handed to the
// owner's callback one filled buffer at a time (at most 1280 bytes: half a second, capped) on
// the capture thread. The capture comes from a `PcmCaptureSource`: openal-soft's capture
// device by default; tests install a source of their own.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

class PcmCaptureSource {
  public:
    using Deliver = std::function<void(const uint8_t* data, uint32_t size)>;
    virtual ~PcmCaptureSource() = default;
    // Starts delivering buffers of `bufferBytes` on a thread of the source; false when it
    // cannot capture.
    virtual bool start(int32_t sampleRate, uint32_t bufferBytes, Deliver deliver) = 0;
    // Stops; no delivery runs after it returns.
    virtual void stop() = 0;
};

using PcmCaptureSourceFactory = std::function<std::unique_ptr<PcmCaptureSource>()>;
// Replaces the factory of capture sources (nullptr: openal-soft's default capture device).
void setPcmCaptureSourceFactory(PcmCaptureSourceFactory factory);
std::unique_ptr<PcmCaptureSource> makePcmCaptureSource();

class TQPcmRecorder {
  public:
    // (user data, bytes, byte count); runs on the capture thread.
    using InputCallback = void (*)(void* userData, const uint8_t* data, uint32_t size);

    TQPcmRecorder(InputCallback callback, void* userData, int32_t sampleRate);
    ~TQPcmRecorder();
    TQPcmRecorder(const TQPcmRecorder&) = delete;
    TQPcmRecorder& operator=(const TQPcmRecorder&) = delete;

    // 1 capturing (also when it already was), 0 when capture could not start.
    int StartRecord();
    // Stops capturing; 1.
    int StopRecord();
    bool isRunning() const;
    uint32_t bufferSize() const { return bufferBytes_; }

    // Bytes for `seconds` of sound: rate × bytes per packet × seconds, capped at 1280.
    static uint32_t DeriveBufferSize(double sampleRate, uint32_t bytesPerPacket, double seconds);

  private:
    InputCallback callback_;
    void* userData_;
    int32_t rate_;
    uint32_t bufferBytes_;
    std::unique_ptr<PcmCaptureSource> source_;
    mutable std::mutex mutex_;
    bool running_ = false;
};
