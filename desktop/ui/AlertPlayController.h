// The alert clip player's controller: opens an alert's clip (played by libVLC from its network
// address) or its picture, and runs the controls: play and pause, speed, mute and snapshot.
// Only http and https addresses are played; the mute state applies to every clip opened.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "desktop/core/Observable.h"
#include "desktop/ui/Controllers.h"

class VLCMediaPlayer;
class VLCPictureSink;

namespace platform {
class HttpClient;
struct HttpConfig;
}  // namespace platform

namespace nimbrel {

class AlertPlayController : public Controller {
  public:
    AlertPlayController();
    ~AlertPlayController() override;

    Observable<bool> loading{false};
    Observable<bool> playing{false};
    Observable<bool> isMute{false};
    Observable<int> speed{1};
    Observable<bool> isVideo{false};
    Observable<std::string> url{""};
    std::shared_ptr<bool> life = std::make_shared<bool>(true);
    // Told when the controller closes (the views that show it let go of it).
    std::vector<std::function<void()>> closeListeners;

    void onClose() override;

    void initPlayer(const std::string& address, bool video);
    void playOrPause();
    void mute();
    void changeSpeed(int speed);
    void screenshot(const std::string& deviceId);

    // Where the clips' pictures go (the view's; none: nowhere shown).
    void setPictureSink(std::shared_ptr<VLCPictureSink> sink);
    // How far the clip has played, 0 to 1.
    double position() const;
    // How much of the clip has arrived, 0 to 1: the bytes libVLC has read of it over the
    // clip's length, which a HEAD request asks of the clip's server when the clip opens
    // (0 while that length is unknown).
    double buffered() const;
    // The player of the current clip, when one is open.
    VLCMediaPlayer* player() const { return player_.get(); }

    // Whether an address may be played: http and https only.
    static bool isPlayableUrl(const std::string& address);
    // Options of every libVLC instance the player makes (tests choose a dummy audio output).
    static void setPlayerOptions(std::vector<std::string> options);
    // A folder of certificate authorities that libVLC trusts for https clips besides the
    // system's ("--gnutls-dir-trust"); empty: the system's alone.
    static void setExtraTrustFolder(std::string folder);
    // The trust settings (extra CA files, name resolution) of the request that asks a clip's
    // length; the client's own, set at start.
    static void setHttpConfig(const platform::HttpConfig& config);

  private:
    void release();
    void applyMute();
    // Asks the clip's server for its length (Content-Length of a HEAD reply).
    void askClipLength(const std::string& address);
    std::unique_ptr<VLCMediaPlayer> player_;
    std::shared_ptr<VLCPictureSink> pictureSink_;
    std::unique_ptr<platform::HttpClient> http_;
    int64_t clipBytes_ = 0;
    uint64_t clipGeneration_ = 0;
    std::string snapshotDevice_;
    std::string snapshotDir_;
};

}  // namespace nimbrel
