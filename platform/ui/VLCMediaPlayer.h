#pragma once
// A libVLC media player behind the few operations the clip player uses: media from a URL or a
// file with per-media options, play, pause, stop, state, video output, snapshots, mute and rate.
// libVLC never opens a window of its own: it hands each picture to a picture sink (see
// VLCPictureSink; VLCVideoView draws one). Setting a new media, stop() and the wrapper's end
// clear the sink, so a clip that fails shows no picture of the one before; the end of a clip
// keeps its last picture. libVLC reports its events on threads of its
// own; this wrapper moves each one to the main queue and drops those that arrive after the
// wrapper is gone.
//
// States are read from libVLC by name (its numbering differs between versions): the values
// below are the player's own. The end of a clip arrives as `ended`.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/VLCPictureSink.h"

enum class VLCMediaPlayerState : int {
    stopped = 0,
    opening = 1,
    buffering = 2,
    ended = 3,
    error = 4,
    playing = 5,
    paused = 6,
    esAdded = 7,
};
// "VLCMediaPlayerStateStopped" ... "VLCMediaPlayerStateESAdded"; "NULL" for any other value.
std::string_view VLCMediaPlayerStateName(int state);

class VLCMediaPlayer {
  public:
    struct Events {
        std::function<void(VLCMediaPlayerState)> stateChanged;
        std::function<void()> timeChanged;
        // The file libVLC wrote.
        std::function<void(std::string)> snapshotTaken;
    };

    // `instanceOptions` go to the libVLC instance ("--no-snapshot-preview").
    explicit VLCMediaPlayer(std::vector<std::string> instanceOptions);
    ~VLCMediaPlayer();
    VLCMediaPlayer(const VLCMediaPlayer&) = delete;
    VLCMediaPlayer& operator=(const VLCMediaPlayer&) = delete;

    // False when libVLC could not be started; every other call then does nothing.
    bool isValid() const;

    // Handlers run on the main queue.
    void setEvents(Events events);
    // Where the pictures go, set before play() (none: a sink of the player's own that nobody
    // shows). The player keeps the sink as long as it lives.
    void setPictureSink(std::shared_ptr<VLCPictureSink> sink);
    std::shared_ptr<VLCPictureSink> pictureSink() const;

    // Makes a media from a URL ("scheme://...") or a file path and sets it; `options` are
    // media options without the leading ":" ("rtsp-tcp", "rtsp-frame-buffer-size=3000000").
    bool setMediaUrl(const std::string& url, const std::vector<std::string>& options);
    bool setMediaPath(const std::string& path, const std::vector<std::string>& options);

    void play();
    void pause();
    void stop();
    bool isPlaying() const;
    VLCMediaPlayerState state() const;
    bool hasVideoOut() const;

    // Writes the current picture into `folder` (a name of libVLC's choosing) at that size (0 x 0:
    // the picture's own); the snapshot event names the file.
    bool saveVideoSnapshotAt(const std::string& folder, unsigned width, unsigned height);

    bool isMuted() const;
    void setMuted(bool muted);
    float rate() const;
    void setRate(float rate);
    // How far the clip has played, 0 to 1 (0 before it has a length).
    float position() const;
    // How many bytes of the media's input libVLC has read so far (its statistics); nothing
    // without a media or before libVLC counted any.
    std::optional<int64_t> bytesRead() const;

  private:
    // Sets a media made by libVLC (none: it could not be made).
    bool setMedia(void* media, const std::vector<std::string>& options);

    struct Core;
    std::shared_ptr<Core> core_;
};
