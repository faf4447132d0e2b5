/*
 * Captures microphone sound and passes it in fixed-size buffers to a plain callback. The recorder
 * takes its source from the replaceable factory when constructed, and StartRecord gives that
 * source a lambda that forwards each buffer. The OpenAL source polls its device on its own thread,
 * so the callback runs there, while StopRecord waits for that thread to end.
 */
#include "macos/live/TQPcmRecorder.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

// openal-soft's default capture device, polled every 10 ms from a thread of our own.
class OpenALCaptureSource : public PcmCaptureSource {
  public:
    ~OpenALCaptureSource() override { stop(); }

    bool start(int32_t sampleRate, uint32_t bufferBytes, Deliver deliver) override {
        stop();
        // The ring holds far more than one buffer, so a slow callback or a late poll has slack
        // before samples are lost.
        const ALCsizei ringSamples = static_cast<ALCsizei>(sampleRate);  // one second
        device_ = alcCaptureOpenDevice(nullptr, static_cast<ALCuint>(sampleRate), AL_FORMAT_MONO16,
                                       ringSamples);
        if (device_ == nullptr) {
            return false;
        }
        alcCaptureStart(device_);
        running_ = true;
        thread_ = std::thread([this, bufferBytes, deliver = std::move(deliver)] {
            std::vector<uint8_t> buffer(bufferBytes);
            const ALCsizei samples = static_cast<ALCsizei>(bufferBytes / 2);
            while (running_) {
                ALCint available = 0;
                alcGetIntegerv(device_, ALC_CAPTURE_SAMPLES, 1, &available);
                // Only whole buffers are taken: with 1280 bytes that means 640 samples. A backlog
                // drains without sleeping, and a remainder shorter than a buffer is dropped at
                // stop.
                if (available >= samples) {
                    alcCaptureSamples(device_, buffer.data(), samples);
                    deliver(buffer.data(), bufferBytes);
                } else {
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                }
            }
        });
        return true;
    }

    void stop() override {
        // The thread must be joined before the device is closed, because its loop still uses
        // device_. Calling this when nothing was started does nothing.
        running_ = false;
        if (thread_.joinable()) {
            thread_.join();
        }
        if (device_ != nullptr) {
            alcCaptureStop(device_);
            alcCaptureCloseDevice(device_);
            device_ = nullptr;
        }
    }

  private:
    ALCdevice* device_ = nullptr;
    std::atomic<bool> running_{false};
    std::thread thread_;
};

std::mutex g_factoryMutex;
PcmCaptureSourceFactory g_factory;

}  // namespace

void setPcmCaptureSourceFactory(PcmCaptureSourceFactory factory) {
    std::lock_guard guard(g_factoryMutex);
    g_factory = std::move(factory);
}

std::unique_ptr<PcmCaptureSource> makePcmCaptureSource() {
    PcmCaptureSourceFactory factory;
    {
        std::lock_guard guard(g_factoryMutex);
        factory = g_factory;
    }
    // The copy is called outside the lock, so a factory may itself replace the factory without
    // deadlocking.
    if (factory) {
        return factory();
    }
    return std::make_unique<OpenALCaptureSource>();
}

uint32_t TQPcmRecorder::DeriveBufferSize(double sampleRate, uint32_t bytesPerPacket,
                                         double seconds) {
    const double bytes = sampleRate * bytesPerPacket * seconds;
    // At 8000 Hz, 2 bytes and 0.5 s the product is 8000, so the cap gives 1280 bytes, or 80 ms.
    return static_cast<uint32_t>(std::min(bytes, 1280.0));
}

TQPcmRecorder::TQPcmRecorder(InputCallback callback, void* userData, int32_t sampleRate)
    : callback_(callback),
      userData_(userData),
      rate_(sampleRate),
      bufferBytes_(DeriveBufferSize(sampleRate, 2, 0.5)),
      source_(makePcmCaptureSource()) {
    if (!source_) {
        std::printf("can't establish new queue\n");
    }
}

TQPcmRecorder::~TQPcmRecorder() {
    StopRecord();
}

int TQPcmRecorder::StartRecord() {
    std::lock_guard guard(mutex_);
    if (running_) {
        return 1;
    }
    if (!source_ || callback_ == nullptr) {
        return 0;
    }
    auto callback = callback_;
    auto userData = userData_;
    // The lambda copies both pointers and so reads no recorder fields; whatever userData points to
    // must live until StopRecord returns.
    if (!source_->start(rate_, bufferBytes_,
                        [callback, userData](const uint8_t* data, uint32_t size) {
                            callback(userData, data, size);
                        })) {
        std::printf("Could not start Audio Queue status: %d\n", -1);
        return 0;
    }
    running_ = true;
    return 1;
}

int TQPcmRecorder::StopRecord() {
    std::lock_guard guard(mutex_);
    if (!running_) {
        return 1;
    }
    // The mutex stays held while the source joins its thread, so the callback must not call
    // StartRecord, StopRecord or isRunning.
    source_->stop();
    running_ = false;
    return 1;
}

bool TQPcmRecorder::isRunning() const {
    std::lock_guard guard(mutex_);
    return running_;
}
