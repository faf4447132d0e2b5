/*
 * Drives one libVLC player and connects its callbacks to a picture sink and to handlers on the
 * main queue. The callbacks get a raw pointer to a shared Core: picture callbacks use it directly
 * on libVLC's thread, while events carry only a weak pointer into the main queue. A mutex in Core
 * covers what both sides touch, such as the sink and the handlers. The destructor detaches the
 * events, then stops and releases the player before it lets go of Core, because libVLC holds the
 * raw pointer until then.
 */
#include "platform/ui/VLCMediaPlayer.h"

#include <vlc/vlc.h>

#include <cstring>
#include <mutex>

#include "platform/dispatch/Dispatch.h"

// The case numbers repeat the values of VLCMediaPlayerState, so a change to the enum has to be
// made here too. The parameter is a plain int so that a number outside the enum can be passed and
// named.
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
        // A player that has not been given anything to do counts as stopped, and so does a state
        // this switch does not know.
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

// The constructor attaches this list and the destructor detaches the same one, so a type added
// here is paired at both ends. A type that neither stateOfEvent nor onEvent handles is still
// queued but calls no handler.
constexpr int kEvents[] = {
    libvlc_MediaPlayerOpening,          libvlc_MediaPlayerBuffering,
    libvlc_MediaPlayerPlaying,          libvlc_MediaPlayerPaused,
    libvlc_MediaPlayerStopped,          libvlc_MediaPlayerEndReached,
    libvlc_MediaPlayerEncounteredError, libvlc_MediaPlayerESAdded,
    libvlc_MediaPlayerTimeChanged,      libvlc_MediaPlayerSnapshotTaken,
    libvlc_MediaPlayerTitleChanged,     libvlc_MediaPlayerChapterChanged,
};

}  // namespace

// Held by shared_ptr so that a queued event can find out through a weak pointer whether the
// wrapper still exists.
struct VLCMediaPlayer::Core : std::enable_shared_from_this<VLCMediaPlayer::Core> {
    libvlc_instance_t* instance = nullptr;
    libvlc_media_player_t* player = nullptr;
    std::mutex mutex;
    Events events;
    // Guarded by `mutex`: read by libVLC's output thread at each picture.
    std::shared_ptr<VLCPictureSink> sink = std::make_shared<VLCPictureSink>();
    // libVLC's output thread only: the picture's size, and the sink the picture under way
    // goes to (a sink set meanwhile takes the next one).
    QSize size;
    std::shared_ptr<VLCPictureSink> drawing;
    // Guarded by `mutex`: the media set last (held), for its picture size.
    libvlc_media_t* media = nullptr;

    std::shared_ptr<VLCPictureSink> currentSink() {
        std::lock_guard lock(mutex);
        return sink;
    }

    // The shown size of the current media's video (its visible part, with square pixels).
    std::optional<QSize> shownSize() {
        // The media is retained under the lock and examined after it, so setMedia can replace it
        // meanwhile without freeing it under this call, and the mutex is not held during the track
        // query.
        libvlc_media_t* current = nullptr;
        {
            std::lock_guard lock(mutex);
            if (media) {
                libvlc_media_retain(media);
                current = media;
            }
        }
        if (!current) {
            return std::nullopt;
        }
        std::optional<QSize> found;
        libvlc_media_track_t** tracks = nullptr;
        const unsigned count = libvlc_media_tracks_get(current, &tracks);
        // The first video track with a non-zero size wins; audio tracks and tracks whose size is
        // not known yet are passed over.
        for (unsigned i = 0; i < count && !found; ++i) {
            const libvlc_media_track_t* track = tracks[i];
            if (track->i_type != libvlc_track_video || !track->video ||
                track->video->i_width == 0 || track->video->i_height == 0) {
                continue;
            }
            // The width is stretched by the shape of a pixel while the height stays: 720 x 576
            // with a ratio of 16:15 becomes 720 * 16 / 15 = 768 wide. The 64-bit type keeps the
            // product from overflowing before the division. A ratio with a zero in it is ignored,
            // which also avoids a division by zero.
            std::uint64_t width = track->video->i_width;
            if (track->video->i_sar_num > 0 && track->video->i_sar_den > 0) {
                width = width * track->video->i_sar_num / track->video->i_sar_den;
            }
            found = QSize(static_cast<int>(width), static_cast<int>(track->video->i_height));
        }
        // libVLC allocated the array, so it is freed with the count that came with it. The release
        // after it balances the retain above.
        if (tracks) {
            libvlc_media_tracks_release(tracks, count);
        }
        libvlc_media_release(current);
        return found;
    }

    // libVLC asks for 32-bit RGB pictures, one buffer. The size it offers is that of its
    // decoding buffers (rounded up, so a 240-line clip comes as 258 lines) and it scales to the
    // size given back: the clip's shown size, so the picture keeps its shape.
    static unsigned onFormat(void** opaque, char* chroma, unsigned* width, unsigned* height,
                             unsigned* pitches, unsigned* lines) {
        // When the media has no usable video track, the size libVLC offered stays in place.
        auto* core = static_cast<Core*>(*opaque);
        if (const std::optional<QSize> shown = core->shownSize();
            shown && shown->width() > 0 && shown->height() > 0) {
            *width = static_cast<unsigned>(shown->width());
            *height = static_cast<unsigned>(shown->height());
        }
        // Returning 0 tells libVLC that no buffer could be set up, so the video output does not
        // open. The product is taken in 64 bits because two 32-bit sides can exceed 32 bits. A
        // picture of 4096 x 4096 is exactly at the limit and passes; beginPicture applies the same
        // limit, so a size accepted here is not refused there for being too large.
        if (*width == 0 || *height == 0 ||
            static_cast<std::uint64_t>(*width) * *height > VLCPictureSink::kMaxPixels) {
            return 0;
        }
        // The format code is four characters without a terminator, hence a copy of exactly 4
        // bytes.
        std::memcpy(chroma, "RV32", 4);
        // A picture 768 wide and 576 high gets a pitch of 3072 bytes and 576 lines. This has to
        // match the rows of the image that beginPicture hands out, since libVLC writes straight
        // into it.
        pitches[0] = *width * 4;
        lines[0] = *height;
        core->size = QSize(static_cast<int>(*width), static_cast<int>(*height));
        return 1;
    }

    // libVLC calls this before it writes a picture. The sink is looked up once and kept in
    // `drawing`, so onDisplay ends the picture on the same sink that began it, even if
    // setPictureSink runs in between. The returned null is the picture's identifier, which a
    // single buffer does not need.
    static void* onLock(void* opaque, void** planes) {
        auto* core = static_cast<Core*>(opaque);
        core->drawing = core->currentSink();
        planes[0] = core->drawing->beginPicture(core->size);
        return nullptr;
    }

    static void onDisplay(void* opaque, void*) {
        auto* core = static_cast<Core*>(opaque);
        if (core->drawing) {
            core->drawing->endPicture();
        }
    }

    // On a libVLC thread: hand the event to the main queue; a wrapper gone by then drops it.
    static void onEvent(const libvlc_event_t* event, void* data) {
        // The raw pointer is valid here because the destructor detaches the events, and so waits
        // for this callback, before Core can go.
        auto* core = static_cast<Core*>(data);
        std::weak_ptr<Core> weak = core->weak_from_this();
        const int type = event->type;
        // The file name in the event belongs to libVLC and is only good during the callback, so it
        // is copied before the closure is queued.
        std::string file;
        if (type == libvlc_MediaPlayerSnapshotTaken &&
            event->u.media_player_snapshot_taken.psz_filename) {
            file = event->u.media_player_snapshot_taken.psz_filename;
        }
        platform::dispatch::mainQueue().async([weak, type, file = std::move(file)] {
            // The shared pointer keeps Core alive to the end of the closure, even if a handler
            // destroys the wrapper.
            auto self = weak.lock();
            if (!self) {
                return;
            }
            // The handlers are copied under the lock and called without it, so a handler may call
            // setEvents or anything else that takes the mutex.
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
    // The pointers lead into instanceOptions, which stays unchanged until libvlc_new has returned.
    std::vector<const char*> argv;
    for (const std::string& option : instanceOptions) {
        argv.push_back(option.c_str());
    }
    core_->instance = libvlc_new(static_cast<int>(argv.size()), argv.data());
    // Either early return leaves `player` null, which isValid reports and the other methods test
    // before they call libVLC. The destructor still releases an instance that was made without a
    // player.
    if (!core_->instance) {
        return;
    }
    core_->player = libvlc_media_player_new(core_->instance);
    if (!core_->player) {
        return;
    }
    // The second call supplies the pointer to Core for all three picture callbacks; onFormat
    // receives it one level deeper, as the address of that pointer. There is no cleanup or unlock
    // callback because the sink owns the buffers.
    libvlc_video_set_format_callbacks(core_->player, &Core::onFormat, nullptr);
    libvlc_video_set_callbacks(core_->player, &Core::onLock, nullptr, &Core::onDisplay,
                               core_.get());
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
    // This is the wrapper's own reference, separate from the one the player held and gave up with
    // its release.
    if (core_->media) {
        libvlc_media_release(core_->media);
    }
    // The sink may outlive this object, so it is emptied once the player has stopped and can no
    // longer deliver a late picture into it.
    core_->currentSink()->clear();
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

void VLCMediaPlayer::setPictureSink(std::shared_ptr<VLCPictureSink> sink) {
    std::lock_guard lock(core_->mutex);
    // A null sink is replaced by a fresh one, so currentSink never returns null and its callers
    // use the result unchecked.
    core_->sink = sink ? std::move(sink) : std::make_shared<VLCPictureSink>();
}

std::shared_ptr<VLCPictureSink> VLCMediaPlayer::pictureSink() const {
    return core_->currentSink();
}

namespace {}  // namespace

bool VLCMediaPlayer::setMedia(void* made, const std::vector<std::string>& options) {
    auto* media = static_cast<libvlc_media_t*>(made);
    if (!media) {
        // A media that could not be made still empties the sink, while the player and the stored
        // media stay as they were.
        core_->currentSink()->clear();
        return false;
    }
    for (const std::string& option : options) {
        // libVLC expects a colon before a media option, so "rtsp-tcp" is passed as ":rtsp-tcp".
        // The options go in before the player gets the media, so they are in place when it is
        // opened.
        libvlc_media_add_option(media, (":" + option).c_str());
    }
    // Setting the media stops the last clip and waits for its decoding to end; only then does
    // its picture go, so no late picture of it comes back after the clear.
    libvlc_media_player_set_media(core_->player, media);
    core_->currentSink()->clear();
    // The lock is taken only now: setting the media can wait for libVLC threads, and onFormat on
    // such a thread needs this mutex in shownSize. The reference that came with the new media is
    // kept for shownSize and bytesRead, and the one to the previous media is given up.
    std::lock_guard lock(core_->mutex);
    if (core_->media) {
        libvlc_media_release(core_->media);
    }
    core_->media = media;
    return true;
}

bool VLCMediaPlayer::setMediaUrl(const std::string& url, const std::vector<std::string>& options) {
    // setMedia uses the player without a check, so both public setters have to test it first.
    if (!core_->player) {
        return false;
    }
    return setMedia(libvlc_media_new_location(core_->instance, url.c_str()), options);
}

bool VLCMediaPlayer::setMediaPath(const std::string& path,
                                  const std::vector<std::string>& options) {
    if (!core_->player) {
        return false;
    }
    return setMedia(libvlc_media_new_path(core_->instance, path.c_str()), options);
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
    // A stopped player shows nothing, as libVLC's own window did.
    core_->currentSink()->clear();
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
    // The first 0 selects the first video output, and a result of 0 means success.
    return core_->player &&
           libvlc_video_take_snapshot(core_->player, 0, folder.c_str(), width, height) == 0;
}

bool VLCMediaPlayer::isMuted() const {
    // libVLC answers -1 when the mute state is undefined, which counts as not muted here.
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

std::optional<int64_t> VLCMediaPlayer::bytesRead() const {
    // Only setMedia stores a media, and it needs a player, so this test also covers a wrapper that
    // is not valid.
    if (!core_->media) {
        return std::nullopt;
    }
    libvlc_media_stats_t stats{};
    if (libvlc_media_get_stats(core_->media, &stats) == 0) {
        return std::nullopt;
    }
    return static_cast<int64_t>(stats.i_read_bytes);
}

float VLCMediaPlayer::position() const {
    if (!core_->player) {
        return 0.0f;
    }
    const float at = libvlc_media_player_get_position(core_->player);
    // libVLC reports a negative position when there is no media; it becomes 0 so that callers can
    // use the result as a fraction.
    return at < 0.0f ? 0.0f : at;
}
