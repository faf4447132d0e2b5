#include "platform/ui/VLCMediaPlayer.h"

#include <vlc/vlc.h>

#include <mutex>

#include "platform/dispatch/Dispatch.h"

std::string_view VLCMediaPlayerStateName(int state) {
    switch (state) {
        case 0:
            return "VLCMediaPlayerStateStopped";
        case 1:
            return "VLCMediaPlayerStateOpening";
        case 2:
            return "VLCMediaPlayerStateBuffering";
        case 3:
            return "VLCMediaPlayerStateEnded";
        case 4:
            return "VLCMediaPlayerStateError";
        case 5:
            return "VLCMediaPlayerStatePlaying";
        case 6:
            return "VLCMediaPlayerStatePaused";
        case 7:
            return "VLCMediaPlayerStateESAdded";
        default:
            return "NULL";
    }
}

namespace {

// libVLC's state, by its name, as ours.
VLCMediaPlayerState fromLibvlc(libvlc_state_t state) {
    switch (state) {
        case libvlc_Opening:
            return VLCMediaPlayerState::opening;
        case libvlc_Buffering:
            return VLCMediaPlayerState::buffering;
        case libvlc_Playing:
            return VLCMediaPlayerState::playing;
        case libvlc_Paused:
            return VLCMediaPlayerState::paused;
        case libvlc_Ended:
            return VLCMediaPlayerState::ended;
        case libvlc_Error:
            return VLCMediaPlayerState::error;
        case libvlc_Stopped:
        case libvlc_NothingSpecial:
        default:
            return VLCMediaPlayerState::stopped;
    }
}

// The player's events, by libVLC's names, as our states (none: not a state report).
std::optional<VLCMediaPlayerState> stateOfEvent(int type) {
    switch (type) {
        case libvlc_MediaPlayerOpening:
            return VLCMediaPlayerState::opening;
        case libvlc_MediaPlayerBuffering:
            return VLCMediaPlayerState::buffering;
        case libvlc_MediaPlayerPlaying:
            return VLCMediaPlayerState::playing;
        case libvlc_MediaPlayerPaused:
            return VLCMediaPlayerState::paused;
        case libvlc_MediaPlayerStopped:
            return VLCMediaPlayerState::stopped;
        case libvlc_MediaPlayerEndReached:
            return VLCMediaPlayerState::ended;
        case libvlc_MediaPlayerEncounteredError:
            return VLCMediaPlayerState::error;
        case libvlc_MediaPlayerESAdded:
            return VLCMediaPlayerState::esAdded;
        default:
            return std::nullopt;
    }
}

constexpr int kEvents[] = {
    libvlc_MediaPlayerOpening,          libvlc_MediaPlayerBuffering,
    libvlc_MediaPlayerPlaying,          libvlc_MediaPlayerPaused,
    libvlc_MediaPlayerStopped,          libvlc_MediaPlayerEndReached,
    libvlc_MediaPlayerEncounteredError, libvlc_MediaPlayerESAdded,
    libvlc_MediaPlayerTimeChanged,      libvlc_MediaPlayerSnapshotTaken,
    libvlc_MediaPlayerTitleChanged,     libvlc_MediaPlayerChapterChanged,
};

}  // namespace

struct VLCMediaPlayer::Core : std::enable_shared_from_this<VLCMediaPlayer::Core> {
    libvlc_instance_t* instance = nullptr;
    libvlc_media_player_t* player = nullptr;
    std::mutex mutex;
    Events events;

    // On a libVLC thread: hand the event to the main queue; a wrapper gone by then drops it.
    static void onEvent(const libvlc_event_t* event, void* data) {
        auto* core = static_cast<Core*>(data);
        std::weak_ptr<Core> weak = core->weak_from_this();
        const int type = event->type;
        std::string file;
        if (type == libvlc_MediaPlayerSnapshotTaken &&
            event->u.media_player_snapshot_taken.psz_filename) {
            file = event->u.media_player_snapshot_taken.psz_filename;
        }
        platform::dispatch::mainQueue().async([weak, type, file = std::move(file)] {
            auto self = weak.lock();
            if (!self) {
                return;
            }
            Events events;
            {
                std::lock_guard lock(self->mutex);
                events = self->events;
            }
            if (auto state = stateOfEvent(type)) {
                if (events.stateChanged) {
                    events.stateChanged(*state);
                }
            } else if (type == libvlc_MediaPlayerTimeChanged) {
                if (events.timeChanged) {
                    events.timeChanged();
                }
            } else if (type == libvlc_MediaPlayerSnapshotTaken) {
                if (events.snapshotTaken) {
                    events.snapshotTaken(file);
                }
            }
            // Title and chapter changes are not used.
        });
    }
};

VLCMediaPlayer::VLCMediaPlayer(std::vector<std::string> instanceOptions)
    : core_(std::make_shared<Core>()) {
    std::vector<const char*> argv;
    for (const std::string& option : instanceOptions) {
        argv.push_back(option.c_str());
    }
    core_->instance = libvlc_new(static_cast<int>(argv.size()), argv.data());
    if (!core_->instance) {
        return;
    }
    core_->player = libvlc_media_player_new(core_->instance);
    if (!core_->player) {
        return;
    }
    libvlc_event_manager_t* manager = libvlc_media_player_event_manager(core_->player);
    for (int type : kEvents) {
        libvlc_event_attach(manager, type, &Core::onEvent, core_.get());
    }
}

VLCMediaPlayer::~VLCMediaPlayer() {
    if (core_->player) {
        libvlc_event_manager_t* manager = libvlc_media_player_event_manager(core_->player);
        // Detaching waits for a callback that is running, so none runs after this.
        for (int type : kEvents) {
            libvlc_event_detach(manager, type, &Core::onEvent, core_.get());
        }
        libvlc_media_player_stop(core_->player);
        libvlc_media_player_release(core_->player);
    }
    if (core_->instance) {
        libvlc_release(core_->instance);
    }
}

bool VLCMediaPlayer::isValid() const {
    return core_->player != nullptr;
}

void VLCMediaPlayer::setEvents(Events events) {
    std::lock_guard lock(core_->mutex);
    core_->events = std::move(events);
}

void VLCMediaPlayer::setDrawable(std::uint32_t window) {
    if (core_->player) {
        libvlc_media_player_set_xwindow(core_->player, window);
    }
}

namespace {

bool setMedia(libvlc_media_player_t* player, libvlc_media_t* media,
              const std::vector<std::string>& options) {
    if (!media) {
        return false;
    }
    for (const std::string& option : options) {
        libvlc_media_add_option(media, (":" + option).c_str());
    }
    libvlc_media_player_set_media(player, media);
    libvlc_media_release(media);
    return true;
}

}  // namespace

bool VLCMediaPlayer::setMediaUrl(const std::string& url, const std::vector<std::string>& options) {
    if (!core_->player) {
        return false;
    }
    return setMedia(core_->player, libvlc_media_new_location(core_->instance, url.c_str()),
                    options);
}

bool VLCMediaPlayer::setMediaPath(const std::string& path,
                                  const std::vector<std::string>& options) {
    if (!core_->player) {
        return false;
    }
    return setMedia(core_->player, libvlc_media_new_path(core_->instance, path.c_str()), options);
}

void VLCMediaPlayer::play() {
    if (core_->player) {
        libvlc_media_player_play(core_->player);
    }
}

void VLCMediaPlayer::pause() {
    if (core_->player) {
        libvlc_media_player_set_pause(core_->player, 1);
    }
}

void VLCMediaPlayer::stop() {
    if (core_->player) {
        libvlc_media_player_stop(core_->player);
    }
}

bool VLCMediaPlayer::isPlaying() const {
    return core_->player && libvlc_media_player_is_playing(core_->player) != 0;
}

VLCMediaPlayerState VLCMediaPlayer::state() const {
    return core_->player ? fromLibvlc(libvlc_media_player_get_state(core_->player))
                         : VLCMediaPlayerState::stopped;
}

bool VLCMediaPlayer::hasVideoOut() const {
    return core_->player && libvlc_media_player_has_vout(core_->player) > 0;
}

bool VLCMediaPlayer::saveVideoSnapshotAt(const std::string& folder, unsigned width,
                                         unsigned height) {
    return core_->player &&
           libvlc_video_take_snapshot(core_->player, 0, folder.c_str(), width, height) == 0;
}

bool VLCMediaPlayer::isMuted() const {
    return core_->player && libvlc_audio_get_mute(core_->player) == 1;
}

void VLCMediaPlayer::setMuted(bool muted) {
    if (core_->player) {
        libvlc_audio_set_mute(core_->player, muted ? 1 : 0);
    }
}

float VLCMediaPlayer::rate() const {
    return core_->player ? libvlc_media_player_get_rate(core_->player) : 1.0f;
}

void VLCMediaPlayer::setRate(float rate) {
    if (core_->player) {
        libvlc_media_player_set_rate(core_->player, rate);
    }
}

float VLCMediaPlayer::position() const {
    if (!core_->player) {
        return 0.0f;
    }
    const float at = libvlc_media_player_get_position(core_->player);
    return at < 0.0f ? 0.0f : at;
}
