#include "desktop/runner/SoundOut.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <mutex>
#include <vector>

namespace nimbrel::runner {

namespace {

// At most this many buffers wait on a source (each is one decoded frame, 40-130 ms).
constexpr ALint kMostQueued = 12;

// The process's one device and context, shared by every sink; OpenAL calls go under its lock.
struct Device {
    std::mutex lock;
    ALCdevice* device = nullptr;
    ALCcontext* context = nullptr;
    int users = 0;
};

Device& shared() {
    static Device device;
    return device;
}

// Takes back what the source has played.
void reclaim(ALuint source) {
    ALint played = 0;
    alGetSourcei(source, AL_BUFFERS_PROCESSED, &played);
    if (played <= 0)
        return;
    std::vector<ALuint> buffers(static_cast<size_t>(played));
    alSourceUnqueueBuffers(source, played, buffers.data());
    alDeleteBuffers(played, buffers.data());
}

}  // namespace

SoundOut::SoundOut(int sampleRate, int channels)
    : rate_(sampleRate), format_(channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16) {
    Device& d = shared();
    std::lock_guard<std::mutex> guard(d.lock);
    if (d.users == 0) {
        d.device = alcOpenDevice(nullptr);
        d.context = d.device != nullptr ? alcCreateContext(d.device, nullptr) : nullptr;
        if (d.context == nullptr || alcMakeContextCurrent(d.context) != ALC_TRUE) {
            if (d.context != nullptr)
                alcDestroyContext(d.context);
            if (d.device != nullptr)
                alcCloseDevice(d.device);
            d.context = nullptr;
            d.device = nullptr;
            return;
        }
    }
    if (rate_ <= 0)
        return;
    ALuint source = 0;
    alGetError();
    alGenSources(1, &source);
    if (alGetError() != AL_NO_ERROR || source == 0) {
        if (d.users == 0) {
            alcMakeContextCurrent(nullptr);
            alcDestroyContext(d.context);
            alcCloseDevice(d.device);
            d.context = nullptr;
            d.device = nullptr;
        }
        return;
    }
    source_ = source;
    ++d.users;
}

SoundOut::~SoundOut() {
    if (source_ == 0)
        return;
    Device& d = shared();
    std::lock_guard<std::mutex> guard(d.lock);
    ALuint source = source_;
    alSourceStop(source);
    reclaim(source);
    alDeleteSources(1, &source);
    if (--d.users == 0) {
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(d.context);
        alcCloseDevice(d.device);
        d.context = nullptr;
        d.device = nullptr;
    }
}

bool SoundOut::play(const uint8_t* pcm, size_t bytes) {
    if (source_ == 0 || pcm == nullptr || bytes < 2)
        return false;
    std::lock_guard<std::mutex> guard(shared().lock);
    const ALuint source = source_;
    reclaim(source);
    ALint queued = 0;
    alGetSourcei(source, AL_BUFFERS_QUEUED, &queued);
    if (queued >= kMostQueued)
        return false;
    ALuint buffer = 0;
    alGetError();
    alGenBuffers(1, &buffer);
    if (alGetError() != AL_NO_ERROR)
        return false;
    alBufferData(buffer, format_, pcm, static_cast<ALsizei>(bytes & ~size_t{1}), rate_);
    alSourceQueueBuffers(source, 1, &buffer);
    if (alGetError() != AL_NO_ERROR) {
        alDeleteBuffers(1, &buffer);
        return false;
    }
    ALint state = 0;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    if (state != AL_PLAYING)
        alSourcePlay(source);
    return true;
}

}  // namespace nimbrel::runner
