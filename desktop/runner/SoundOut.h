// A camera's decoded sound on the computer's default audio device (openal-soft): one streaming
// source per player, fed 16-bit PCM without ever waiting. A picture that falls more than about
// half a second behind drops what does not fit; without an audio device every call does
// nothing. The device opens with the first sink and closes with the last.
#pragma once

#include <cstddef>
#include <cstdint>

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
    int rate_;
    int format_;
    unsigned source_ = 0;
};

}  // namespace nimbrel::runner
