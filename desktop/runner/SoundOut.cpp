#include "desktop/runner/SoundOut.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <dlfcn.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace nimbrel::runner {

namespace {

// The process's one device and context, shared by every sink; OpenAL calls and the sinks'
// queues go under its lock.
struct Device {
    std::mutex lock;
    ALCdevice* device = nullptr;
    ALCcontext* context = nullptr;
    int users = 0;
    // A machine without a sound device is told so once, not at every stream.
    bool missingSaid = false;
};

// ALSA's and openal-soft's own error lines (a burst at every attempt to open a device where there
// is none) stay out of the terminal; a device that cannot be opened is said once, below.
extern "C" void quietAlsa(const char*, int, const char*, int, const char*, ...) {}

void quietAlsaOnce() {
    static const bool done = [] {
        // openal-soft's own error lines too, unless the user asked for its log.
        ::setenv("ALSOFT_LOGLEVEL", "0", 0);
        using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
        void* alsa = ::dlopen("libasound.so.2", RTLD_LAZY | RTLD_LOCAL);
        if (alsa != nullptr) {
            auto set =
                reinterpret_cast<int (*)(Handler)>(::dlsym(alsa, "snd_lib_error_set_handler"));
            if (set != nullptr)
                set(&quietAlsa);
        }
        return true;
    }();
    (void)done;
}

Device& shared() {
    static Device device;
    return device;
}

int64_t nowUs() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

SoundOut::SoundOut(int sampleRate, int channels)
    : rate_(sampleRate),
      channels_(channels),
      format_(channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16) {
    Device& d = shared();
    std::lock_guard<std::mutex> guard(d.lock);
    if (d.users == 0) {
        quietAlsaOnce();
        d.device = alcOpenDevice(nullptr);
        d.context = d.device != nullptr ? alcCreateContext(d.device, nullptr) : nullptr;
        if (d.context == nullptr || alcMakeContextCurrent(d.context) != ALC_TRUE) {
            if (d.context != nullptr)
                alcDestroyContext(d.context);
            if (d.device != nullptr)
                alcCloseDevice(d.device);
            d.context = nullptr;
            d.device = nullptr;
            if (!d.missingSaid) {
                d.missingSaid = true;
                std::fprintf(stderr,
                             "nimbrel_runner: no sound device could be opened; the "
                             "cameras' sound stays silent\n");
            }
            return;
        }
        d.missingSaid = false;  // a device that comes and goes again is said again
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
    tails_ = std::thread([this] { startTails(); });
}

SoundOut::~SoundOut() {
    if (source_ == 0)
        return;
    Device& d = shared();
    {
        std::lock_guard<std::mutex> guard(d.lock);
        closing_ = true;
    }
    wake_.notify_all();
    tails_.join();
    std::lock_guard<std::mutex> guard(d.lock);
    ALuint source = source_;
    alSourceStop(source);
    reclaimLocked();
    alDeleteSources(1, &source);
    if (--d.users == 0) {
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(d.context);
        alcCloseDevice(d.device);
        d.context = nullptr;
        d.device = nullptr;
    }
}

void SoundOut::reclaimLocked() {
    const ALuint source = source_;
    ALint state = 0;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    ALint played = 0;
    alGetSourcei(source, AL_BUFFERS_PROCESSED, &played);
    if (played > 0) {
        std::vector<ALuint> buffers(static_cast<size_t>(played));
        alSourceUnqueueBuffers(source, played, buffers.data());
        alDeleteBuffers(played, buffers.data());
        queue_.processed(static_cast<size_t>(played));
    }
    if (playing_ && state != AL_PLAYING) {
        // It ran dry: it waits, rewound, until enough sound is queued again.
        playing_ = false;
        alSourceRewind(source);
    }
}

void SoundOut::startIfDueLocked(int64_t now) {
    if (!queue_.shouldStart(playing_, now))
        return;
    alSourcePlay(source_);
    playing_ = true;
}

bool SoundOut::play(const uint8_t* pcm, size_t bytes) {
    if (source_ == 0 || pcm == nullptr || bytes < 2)
        return false;
    std::lock_guard<std::mutex> guard(shared().lock);
    reclaimLocked();
    const size_t whole = bytes & ~size_t{1};
    const int64_t duration = SoundQueue::durationUs(whole, rate_, channels_);
    if (!queue_.fits(duration))
        return false;
    ALuint buffer = 0;
    alGetError();
    alGenBuffers(1, &buffer);
    if (alGetError() != AL_NO_ERROR)
        return false;
    alBufferData(buffer, format_, pcm, static_cast<ALsizei>(whole), rate_);
    alSourceQueueBuffers(source_, 1, &buffer);
    if (alGetError() != AL_NO_ERROR) {
        alDeleteBuffers(1, &buffer);
        return false;
    }
    const int64_t now = nowUs();
    queue_.queued(duration, now);
    startIfDueLocked(now);
    if (!playing_)
        wake_.notify_one();  // what waits may now be due at another time
    return true;
}

void SoundOut::startTails() {
    std::unique_lock<std::mutex> lock(shared().lock);
    // It leaves the source's buffers to play(): a source it started counts as playing until
    // play() sees it has run dry, so a source that will not play is not started over and over.
    while (!closing_) {
        const int64_t due = playing_ ? -1 : queue_.startDueUs();
        if (due < 0) {
            wake_.wait(lock);
            continue;
        }
        const int64_t now = nowUs();
        if (now >= due) {
            startIfDueLocked(now);
            continue;
        }
        wake_.wait_for(lock, std::chrono::microseconds(due - now));
    }
}

}  // namespace nimbrel::runner
