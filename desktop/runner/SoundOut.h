// A camera's decoded sound on the computer's default audio device (openal-soft): one streaming
// source per player, fed 16-bit PCM without ever waiting. SoundQueue decides when the source
// starts and what is dropped: it starts once 0.4 s of sound waits (or the waiting sound is 0.4 s
// old, so the end of a stream is heard; a thread of the sink's own starts it then), and holds at
// most about a second. Without an audio device every call does nothing. The device opens with
// the first sink and closes with the last.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <thread>

#include "desktop/runner/SoundQueue.h"

namespace nimbrel::runner {

class SoundOut {
  public:
    SoundOut(int sampleRate, int channels);
    ~SoundOut();
    SoundOut(const SoundOut&) = delete;
    SoundOut& operator=(const SoundOut&) = delete;

    bool ready() const { return source_ != 0; }
    // Queues `bytes` of interleaved 16-bit samples; false when dropped or without a device.
    bool play(const uint8_t* pcm, size_t bytes);

  private:
    // Under the device lock: takes back what the source has played and notes when it ran dry.
    void reclaimLocked();
    void startIfDueLocked(int64_t nowUs);
    // The sink's thread: starts a source whose waiting sound is due.
    void startTails();

    int rate_;
    int channels_;
    int format_;
    unsigned source_ = 0;
    // Under the device lock.
    SoundQueue queue_;
    bool playing_ = false;  // started and not yet seen run dry
    bool closing_ = false;
    std::condition_variable wake_;
    std::thread tails_;
};

}  // namespace nimbrel::runner
