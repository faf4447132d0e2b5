/*
 * Plays an alert's clip through libVLC, or publishes a picture's address for the view to show.
 * initPlayer() closes the clip before, makes a new player for a video and wires its events; the
 * observables then carry its state to the view, and the control methods act on that player. Events
 * and replies can arrive after the clip has changed, so the callbacks check the life token and
 * then the player pointer or clipGeneration_ before they touch members. The player options, the
 * trust folder and the HTTP settings are shared by all controllers and read when a player or the
 * HTTP client is made.
 */
#include "desktop/ui/AlertPlayController.h"

#include <unistd.h>

#include <QImage>
#include <QUrl>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <system_error>

#include "desktop/core/Log.h"
#include "desktop/texts/l10n.h"
#include "desktop/ui/NmbToast.h"
#include "desktop/ui/PathUtil.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/http/HttpClient.h"
#include "platform/http/WebUrl.h"
#include "platform/ui/VLCMediaPlayer.h"

namespace nimbrel {

namespace {

namespace fs = std::filesystem;

// A static inside a function is built at its first use, whatever the order in which other statics
// start. setPlayerOptions() replaces the whole list, these defaults included, and takes effect
// with the next player made.
std::vector<std::string>& playerOptions() {
    static std::vector<std::string> options{"--no-video-title-show", "--no-snapshot-preview",
                                            "--no-osd", "--quiet"};
    return options;
}

platform::HttpConfig& httpConfig() {
    static platform::HttpConfig config;
    return config;
}

std::string& extraTrustFolder() {
    static std::string folder;
    return folder;
}

// The instance options of a new player: the chosen ones and the extra trust, if any.
std::vector<std::string> instanceOptions() {
    std::vector<std::string> options = playerOptions();
    if (!extraTrustFolder().empty()) {
        options.push_back("--gnutls-dir-trust=" + extraTrustFolder());
    }
    return options;
}

void notPlaying() {
    NmbToast::showTip(S::current().play_msg_not_play());
}

// Writes `image` as a PNG under `file`: a temporary name beside it, renamed when whole.
bool writePng(const QImage& image, const fs::path& file) {
    // The temporary file lies in the target's own folder, so the rename stays within one folder
    // and no half-written PNG appears under the final name.
    const fs::path part = file.string() + ".part";
    // Quality 40 is zlib level 6 for Qt's PNG writer.
    if (!image.save(QString::fromStdString(part.string()), "PNG", 40)) {
        std::error_code ignored;
        fs::remove(part, ignored);
        return false;
    }
    std::error_code error;
    fs::rename(part, file, error);
    if (error) {
        fs::remove(part, error);
        return false;
    }
    return true;
}

}  // namespace

AlertPlayController::AlertPlayController() = default;
AlertPlayController::~AlertPlayController() = default;

void AlertPlayController::setPlayerOptions(std::vector<std::string> options) {
    playerOptions() = std::move(options);
}

void AlertPlayController::setExtraTrustFolder(std::string folder) {
    extraTrustFolder() = std::move(folder);
}

void AlertPlayController::setHttpConfig(const platform::HttpConfig& config) {
    httpConfig() = config;
}

bool AlertPlayController::isPlayableUrl(const std::string& address) {
    return platform::isWebUrl(address);
}

// The player goes first and the life token ends next, so the listeners run with the clip already
// closed. The listeners are moved out before the loop, so one that changes closeListeners cannot
// disturb it. The snapshot folder goes last, with any file in it that was not collected.
void AlertPlayController::onClose() {
    release();
    *life = false;
    life.reset();
    auto listeners = std::move(closeListeners);
    for (auto& listener : listeners) {
        if (listener) {
            listener();
        }
    }
    if (!snapshotDir_.empty()) {
        std::error_code ignored;
        fs::remove_all(snapshotDir_, ignored);
    }
}

void AlertPlayController::release() {
    player_.reset();
    ++clipGeneration_;  // a length still on its way belongs to the clip before
    // With the length back at 0, buffered() reports 0 until the new clip's length arrives.
    clipBytes_ = 0;
}

void AlertPlayController::askClipLength(const std::string& address) {
    // The client is made for the first clip and then reused, so settings passed to setHttpConfig()
    // after that do not reach this controller's requests.
    if (!http_) {
        http_ = std::make_unique<platform::HttpClient>(httpConfig());
    }
    platform::HttpRequest request;
    request.method = "HEAD";
    request.url = address;
    request.timeout = std::chrono::seconds(20);
    const uint64_t generation = clipGeneration_;
    std::weak_ptr<bool> alive = life;
    http_->send(std::move(request), platform::dispatch::mainQueue(),
                [this, alive, generation](std::optional<platform::HttpResponse> reply,
                                          std::optional<platform::HttpError> error) {
                    // The token is tested first, because clipGeneration_ may not be read once the
                    // controller is gone. The generation then sorts out late replies: a request
                    // sent at generation 3 is dropped when release() has since made it 4.
                    if (!alive.lock() || generation != clipGeneration_) {
                        return;
                    }
                    // Any 2xx status counts as success: 204 / 100 is 2, while 304 / 100 is 3.
                    const std::string* length = reply && reply->status / 100 == 2
                                                    ? reply->header("Content-Length")
                                                    : nullptr;
                    int64_t bytes = 0;
                    if (length != nullptr) {
                        // stoll throws when the header is not a number or does not fit; either way
                        // the length counts as unknown, as a zero or negative one does below.
                        try {
                            bytes = std::stoll(*length);
                        } catch (...) {
                            bytes = 0;
                        }
                    }
                    if (bytes <= 0) {
                        debugLog("alert clip: its length is unknown (" +
                                 (error ? error->message
                                        : "status " + std::to_string(reply ? reply->status : 0)) +
                                 "); the buffered part is not shown");
                        return;
                    }
                    clipBytes_ = bytes;
                });
}

// With 300,000 bytes read of a clip of 1,200,000 this gives 0.25. It gives 0 without a player, a
// known length or a byte count, and the cap keeps it at 1 should the count pass the announced
// length.
double AlertPlayController::buffered() const {
    if (!player_ || clipBytes_ <= 0) {
        return 0.0;
    }
    const auto read = player_->bytesRead();
    if (!read || *read <= 0) {
        return 0.0;
    }
    return std::min(1.0, static_cast<double>(*read) / static_cast<double>(clipBytes_));
}

// The sink is remembered as well as handed on, because each clip gets a new player and
// initPlayer() gives it this sink.
void AlertPlayController::setPictureSink(std::shared_ptr<VLCPictureSink> sink) {
    pictureSink_ = std::move(sink);
    if (player_) {
        player_->setPictureSink(pictureSink_);
    }
}

void AlertPlayController::applyMute() {
    if (player_) {
        player_->setMuted(isMute.get());
    }
}

void AlertPlayController::initPlayer(const std::string& address, bool video) {
    release();
    // Only clips are held to this check; a picture's address passes through, and AlertPicture
    // decides for itself whether to fetch it. A refused clip leaves an empty url with isVideo
    // false, which the view shows as black.
    if (video && !isPlayableUrl(address)) {
        debugLog("Error: VLCMediaPlayer refused a clip address that is not http or https");
        loading.set(false);
        playing.set(false);
        url.set("");
        isVideo.set(false);
        return;
    }
    if (video) {
        player_ = std::make_unique<VLCMediaPlayer>(instanceOptions());
        if (!player_->isValid()) {
            debugLog("Error: VLCMediaPlayer could not start");
            player_.reset();
        }
    }
    if (player_) {
        player_->setPictureSink(pictureSink_);
        player_->setRate(static_cast<float>(speed.get()));
        std::weak_ptr<bool> alive = life;
        // This pointer tells the events which player they belong to. It is compared with player_
        // before it is used, so a late event of a replaced player is dropped and its pointer is
        // not followed.
        VLCMediaPlayer* current = player_.get();
        VLCMediaPlayer::Events events;
        events.stateChanged = [this, alive, current](VLCMediaPlayerState state) {
            if (!alive.lock() || player_.get() != current) {
                return;
            }
            switch (state) {
                case VLCMediaPlayerState::playing:
                    loading.set(false);
                    playing.set(true);
                    // The audio output exists from now on: the mute state takes hold.
                    applyMute();
                    break;
                case VLCMediaPlayerState::ended:
                    loading.set(false);
                    playing.set(false);
                    break;
                case VLCMediaPlayerState::error:
                    loading.set(false);
                    debugLog("Error: VLCMediaPlayer");
                    break;
                // Other states change nothing here; playOrPause() sets playing itself when it
                // pauses.
                default:
                    break;
            }
        };
        // The audio output may come after the playing report: the mute state is applied
        // until the player holds it.
        events.timeChanged = [this, alive, current] {
            if (alive.lock() && player_.get() == current && current->isMuted() != isMute.get()) {
                applyMute();
            }
        };
        events.snapshotTaken = [this, alive, current](std::string file) {
            if (!alive.lock() || player_.get() != current || snapshotDevice_.empty()) {
                return;
            }
            // Taking the device out also ends the request: one call of screenshot() saves at most
            // one picture, and a later report finds snapshotDevice_ empty and is ignored.
            const std::string deviceId = std::exchange(snapshotDevice_, "");
            QImage frame(QString::fromStdString(file));
            std::error_code ignored;
            fs::remove(file, ignored);
            if (frame.isNull()) {
                return;
            }
            const auto folder = PathUtil::getImageCacheDir(deviceId);
            if (!folder) {
                return;
            }
            const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::system_clock::now().time_since_epoch())
                                .count();
            const fs::path target = *folder / ("alert-" + std::to_string(ms) + ".png");
            if (writePng(frame.convertToFormat(QImage::Format_RGBA8888), target)) {
                NmbToast::showTip("Success!");
            }
        };
        player_->setEvents(std::move(events));
        player_->setMediaUrl(address, {});
        askClipLength(address);
    }
    // This is set before url because the view redraws on either change. When a clip follows a
    // picture, the other order would have the view take the clip's address for a picture's.
    isVideo.set(video && player_ != nullptr);
    url.set(address);
    if (player_) {
        loading.set(true);
        player_->play();
        applyMute();
    }
}

// The playing flag is set here at once, without waiting for the player's report, so the button
// answers the click directly.
void AlertPlayController::playOrPause() {
    if (!isVideo.get() || !player_) {
        return;
    }
    if (playing.get()) {
        player_->pause();
        playing.set(false);
    } else {
        if (player_->state() == VLCMediaPlayerState::ended) {
            // A clip that completed starts again from its beginning.
            player_->stop();
        }
        player_->play();
        applyMute();
        playing.set(true);
    }
}

// A picture ignores the button silently, while a clip that is not playing answers with a tip.
// changeSpeed() and screenshot() make the same two checks in the same order.
void AlertPlayController::mute() {
    if (!isVideo.get()) {
        return;
    }
    if (!playing.get()) {
        return notPlaying();
    }
    isMute.set(!isMute.get());
    applyMute();
}

void AlertPlayController::changeSpeed(int value) {
    if (!isVideo.get()) {
        return;
    }
    if (!playing.get()) {
        return notPlaying();
    }
    if (value < 1 || value > 4) {
        return;
    }
    // The speed outlives the clip: initPlayer() passes it to the next player, so a clip opened
    // after X3 was chosen also runs at X3.
    speed.set(value);
    if (player_) {
        player_->setRate(static_cast<float>(value));
    }
}

// Only starts the snapshot; the snapshotTaken event converts and stores it. The device is noted
// before the request, because the event ignores a report that finds none, and it is cleared again
// when the request fails so that no later report is stored under it.
void AlertPlayController::screenshot(const std::string& deviceId) {
    if (!isVideo.get()) {
        return;
    }
    if (!playing.get()) {
        return notPlaying();
    }
    if (!player_ || !player_->hasVideoOut()) {
        return;
    }
    // The process id and this controller's address in the name keep programs and controllers that
    // run at the same time out of each other's folder. The name is made once and used until
    // onClose() removes the folder.
    if (snapshotDir_.empty()) {
        snapshotDir_ =
            (fs::temp_directory_path() / ("nimbrel-alert-snap-" + std::to_string(::getpid()) + "-" +
                                          std::to_string(reinterpret_cast<std::uintptr_t>(this))))
                .string();
    }
    std::error_code error;
    fs::create_directories(snapshotDir_, error);
    if (error) {
        return;
    }
    snapshotDevice_ = deviceId;
    if (!player_->saveVideoSnapshotAt(snapshotDir_ + "/", 0, 0)) {
        snapshotDevice_.clear();
    }
}

double AlertPlayController::position() const {
    return player_ ? player_->position() : 0.0;
}

}  // namespace nimbrel
