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
    // The player of the current clip, when one is open.
    VLCMediaPlayer* player() const { return player_.get(); }

    // Whether an address may be played: http and https only.
    static bool isPlayableUrl(const std::string& address);
    // Options of every libVLC instance the player makes (tests choose a dummy audio output).
    static void setPlayerOptions(std::vector<std::string> options);
    // A folder of certificate authorities that libVLC trusts for https clips besides the
    // system's ("--gnutls-dir-trust"); empty: the system's alone.
    static void setExtraTrustFolder(std::string folder);

  private:
    void release();
    void applyMute();
    std::unique_ptr<VLCMediaPlayer> player_;
    std::shared_ptr<VLCPictureSink> pictureSink_;
    std::string snapshotDevice_;
    std::string snapshotDir_;
};

}  // namespace nimbrel
