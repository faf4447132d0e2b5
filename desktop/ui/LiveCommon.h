// What the camera tab's live pane and the quad tiles share: the ten-minute viewing countdown,
// the video box rule, the record clock text, the quality rules and the live texts that are the
// same in every language.
#pragma once

#include <QRect>
#include <QSize>
#include <QSizeF>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "desktop/core/DeviceInfo.h"
#include "desktop/core/Observable.h"

namespace platform::dispatch {
class Timer;
}

namespace nimbrel {

// Seconds of viewing over a relayed connection before the video stops by itself.
constexpr int64_t kViewingSeconds = 600;
// The tips show while this many seconds or fewer are left (and after the stop).
constexpr int64_t kViewingTipSeconds = 60;

// A one-second countdown from 600. `restart` sets it to 600 and ticks; at its n-th tick the
// value becomes 600 - n, and when it is below 1 `onEnd` runs (after the countdown stopped).
class ViewingCountdown {
  public:
    Observable<int64_t> countdown{kViewingSeconds};

    ~ViewingCountdown();
    void restart(std::function<void()> onEnd);
    // A viewing starts (or goes on): `playing` is set and the countdown restarts; at its end
    // `playing` is cleared, which stops the video.
    void startViewing(Observable<bool>& playing);
    // Cancels the timer, if one runs; the value stays.
    void stop();
    bool running() const { return timer_ != nullptr; }
    // Whether the tips show: never for a direct connection, else in the last minute and after.
    bool showStopTips(bool directConnection) const {
        return !directConnection && countdown.get() <= kViewingTipSeconds;
    }

  private:
    std::shared_ptr<platform::dispatch::Timer> timer_;
};

// How long a live view waits, from the click, for a camera's first picture: two seconds of
// selection delay, the wake-up of a battery camera and the SDK's own 15-second connection
// time-out fit in it.
constexpr std::chrono::seconds kFirstPictureBound{30};
// The wait in use: `kFirstPictureBound`, or the whole number of seconds (1 to 600) in the
// environment variable NIMBREL_FIRST_PICTURE_WAIT, read once (tests and demos shorten it).
std::chrono::milliseconds firstPictureBound();

// The wait for a camera's first picture has an end: `follow` with the busy mark's value each
// time it changes; `giveUp` runs when the mark is still set `kFirstPictureBound` after it was
// set (`firstPictureBound`). A connection report of failure for a battery camera (which nobody
// connects again) ends it at once: `isFailure` tells such reports.
class FirstPictureWait {
  public:
    ~FirstPictureWait();
    void follow(bool busy, std::function<void()> giveUp);
    void cancel();
    static bool isFailure(int64_t state) { return state == 0 || (state >= 2 && state <= 6); }

  private:
    std::shared_ptr<platform::dispatch::Timer> timer_;
};

// The record clock after `seconds` seconds: "HH:MM:SS" (hours may exceed two digits).
std::string recordClockText(int64_t seconds);

// The centred 16:9 video box inside an area of `width` by `height`.
QSizeF videoBoxSize(double width, double height);
// The same box placed in the middle of an area of `area`, in whole pixels.
QRect centredVideoBox(const QSize& area);

// The quality a stream starts with: the camera's largest quality number, or 1 without a
// record or a quality list.
int64_t startQuality(const DeviceInfo* info);
// The quality menu's entries: the camera's quality numbers in reverse order; none without a
// record.
std::vector<int64_t> qualityMenuEntries(const DeviceInfo* info);

// The connection mode last reported for a camera is the direct one (no viewing limit).
bool isDirectConnection(const std::string& deviceId);
// Battery cameras (types 4 and 5) are woken and connected on demand.
bool isBatteryCamera(const DeviceInfo* info);

namespace live_texts {
// The snapshot toast: the same text in every language.
constexpr const char* kSnapshotSaved = "Success!";
}  // namespace live_texts

}  // namespace nimbrel
