#include "macos/live/OpenALPlayer.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

// Nothing that could play sound: no sound card, no sound server, and no configuration of
// openal-soft or ALSA that names another output. Asking openal-soft then only makes ALSA
// print its search for a card on the terminal, each time sound starts.
bool noSoundDeviceToTry() {
    if (std::getenv("ALSOFT_DRIVERS") || std::getenv("ALSOFT_CONF") ||
        std::getenv("PULSE_SERVER")) {
        return false;
    }
    std::error_code ec;
    namespace fs = std::filesystem;
    std::ifstream cards("/proc/asound/cards");
    std::string first;
    if (cards && std::getline(cards, first) && first.find("no soundcards") == std::string::npos)
        return false;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        if (fs::exists(fs::path(runtime) / "pulse" / "native", ec) ||
            fs::exists(fs::path(runtime) / "pipewire-0", ec)) {
            return false;
        }
    }
    const char* home = std::getenv("HOME");
    if (fs::exists("/etc/asound.conf", ec) ||
        (home && *home && fs::exists(fs::path(home) / ".asoundrc", ec))) {
        return false;
    }
    return true;
}

// Once no device could be opened, the program says so once and stops asking for the rest of
// the run.
std::atomic<bool> g_noSoundDevice{false};

void sayNoSoundDevice() {
    if (!g_noSoundDevice.exchange(true)) {
        std::fprintf(stderr,
                     "ZQCameraDemo: no sound device was found; the cameras' sound is not played "
                     "in this run.\n");
    }
}

// OpenAL's current context belongs to the process; every player makes its own current under
// this one lock before it touches the library.
std::mutex& alLock() {
    static std::mutex lock;
    return lock;
}

// Takes `count` buffers off the source's queue and deletes them.
void unqueueAndDelete(ALuint source, ALint count) {
    for (ALint i = 0; i < count; ++i) {
        ALuint buffer = 0;
        alSourceUnqueueBuffers(source, 1, &buffer);
        alDeleteBuffers(1, &buffer);
    }
}

}  // namespace

void TQSoundQueue::queued(int64_t durationUs) {
    durations_.push_back(durationUs);
    queuedUs_ += durationUs;
}

void TQSoundQueue::processed(int64_t count) {
    for (; count > 0 && !durations_.empty(); --count) {
        queuedUs_ -= durations_.front();
        durations_.pop_front();
    }
}

void TQSoundQueue::clear() {
    durations_.clear();
    queuedUs_ = 0;
}

int64_t TQSoundQueue::durationUs(uint32_t bytes, int32_t format, int32_t rate) {
    const int64_t bytesPerSample = format == OpenALPlayer::kFormatMono8 ? 1 : 2;
    return rate > 0 ? static_cast<int64_t>(bytes) * 1000000 / (bytesPerSample * rate) : 0;
}

OpenALPlayer::~OpenALPlayer() {
    cleanOpenAL();
}

void OpenALPlayer::initOpenALWithParams(int32_t format, int32_t rate) {
    std::lock_guard guard(alLock());
    format_ = format;
    rate_ = rate;
    if (device_ != nullptr) {
        return;  // later buffers take the new format and rate
    }
    if (g_noSoundDevice) {
        return;
    }
    static const bool nothingToTry = noSoundDeviceToTry();
    if (nothingToTry) {
        sayNoSoundDevice();
        return;
    }
    device_ = alcOpenDevice(nullptr);
    if (device_ == nullptr) {
        sayNoSoundDevice();
        return;
    }
    context_ = alcCreateContext(device_, nullptr);
    if (context_ == nullptr) {
        alcCloseDevice(device_);
        device_ = nullptr;
        return;
    }
    alcMakeContextCurrent(context_);
    alGenSources(1, &source_);
    alSpeedOfSound(1.0f);
    alDopplerVelocity(1.0f);
    alDopplerFactor(1.0f);
    alSourcef(source_, AL_PITCH, 1.0f);
    alSourcef(source_, AL_GAIN, 1.0f);
    alSourcei(source_, AL_LOOPING, AL_FALSE);
    alSourcei(source_, AL_SOURCE_TYPE, AL_STREAMING);
    queued_ = 0;
}

int32_t OpenALPlayer::playAudioWithBuffer(const uint8_t* data, uint32_t length) {
    {
        std::lock_guard guard(alLock());
        if (device_ == nullptr || data == nullptr || length == 0) {
            return queued_;
        }
        alcMakeContextCurrent(context_);
        ALint state = 0;
        alGetSourcei(source_, AL_SOURCE_STATE, &state);
        if (state == AL_STOPPED) {
            // It ran dry (or was stopped): what it played goes, and it waits, rewound, until
            // enough sound is queued again.
            reclaimLocked();
            alSourceRewind(source_);
            state = AL_INITIAL;
        }
        ALuint buffer = 0;
        alGenBuffers(1, &buffer);
        alBufferData(buffer, format_, data, static_cast<ALsizei>(length), rate_);
        alSourceQueueBuffers(source_, 1, &buffer);
        ++queued_;
        sound_.queued(TQSoundQueue::durationUs(length, format_, rate_));
        if (sound_.shouldStart(state == AL_PLAYING)) {
            alSourcePlay(source_);
        }
    }
    for (;;) {
        {
            std::lock_guard guard(alLock());
            if (device_ == nullptr || !sound_.mustWait()) {
                break;
            }
            if (reclaimLocked() != 0) {
                break;  // room made, or the source has stopped
            }
            ALint state = 0;
            alGetSourcei(source_, AL_SOURCE_STATE, &state);
            if (state != AL_PLAYING) {
                break;  // nothing plays that could make room
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return queuedCount();
}

int32_t OpenALPlayer::updateQueueBuffer() {
    std::lock_guard guard(alLock());
    return reclaimLocked();
}

int32_t OpenALPlayer::reclaimLocked() {
    if (device_ == nullptr) {
        return -1;
    }
    alcMakeContextCurrent(context_);
    ALint state = 0;
    alGetSourcei(source_, AL_SOURCE_STATE, &state);
    ALint processed = 0;
    alGetSourcei(source_, AL_BUFFERS_PROCESSED, &processed);
    unqueueAndDelete(source_, processed);
    queued_ -= processed;
    sound_.processed(processed);
    if (state == AL_STOPPED) {
        return -1;
    }
    return processed >= 1 ? 1 : 0;
}

void OpenALPlayer::stopPlay() {
    std::lock_guard guard(alLock());
    if (device_ != nullptr) {
        alcMakeContextCurrent(context_);
        alSourceStop(source_);
    }
}

void OpenALPlayer::cleanOpenAL() {
    std::lock_guard guard(alLock());
    if (device_ == nullptr) {
        return;
    }
    alcMakeContextCurrent(context_);
    alSourceStop(source_);
    ALint queued = 0;
    alGetSourcei(source_, AL_BUFFERS_QUEUED, &queued);
    unqueueAndDelete(source_, queued);
    alDeleteSources(1, &source_);
    source_ = 0;
    queued_ = 0;
    sound_.clear();
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context_);
    alcCloseDevice(device_);
    context_ = nullptr;
    device_ = nullptr;
}

int32_t OpenALPlayer::m_audioFormat() const {
    std::lock_guard guard(alLock());
    return format_;
}

int32_t OpenALPlayer::queuedCount() const {
    std::lock_guard guard(alLock());
    return queued_;
}
