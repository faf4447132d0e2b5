/*
 * Implements the timers and small rules that live views share. The two timer classes each hold at
 * most one timer: starting again cancels the previous one, and so does destruction, because the
 * callbacks use the object itself. The remaining functions compute clock text, video geometry and
 * camera properties from their arguments, the environment or the recorded connection modes.
 */
#include "desktop/ui/LiveCommon.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "desktop/core/device_utils.h"
#include "platform/dispatch/Timer.h"

namespace nimbrel {

ViewingCountdown::~ViewingCountdown() {
    stop();
}

void ViewingCountdown::restart(std::function<void()> onEnd) {
    stop();
    countdown.set(kViewingSeconds);
    // Each run counts its own ticks: the first gives 599, the 600th gives 0 and ends it.
    auto ticks = std::make_shared<int64_t>(0);
    timer_ =
        platform::dispatch::Timer::scheduled(std::chrono::seconds(1), true, [this, ticks, onEnd] {
            const int64_t n = ++*ticks;
            countdown.set(kViewingSeconds - n);
            if (countdown.get() < 1) {
                // Stopping before onEnd lets the callback call restart without its new timer being
                // cancelled here.
                stop();
                if (onEnd) {
                    onEnd();
                }
            }
        });
}

void ViewingCountdown::startViewing(Observable<bool>& playing) {
    playing.set(true);
    // The flag is captured by reference, so it must outlive the running countdown.
    restart([&playing] { playing.set(false); });
}

void ViewingCountdown::stop() {
    if (timer_) {
        timer_->invalidate();
        timer_.reset();
    }
}

FirstPictureWait::~FirstPictureWait() {
    cancel();
}

std::chrono::milliseconds firstPictureBound() {
    static const std::chrono::milliseconds bound = [] {
        std::chrono::milliseconds chosen = kFirstPictureBound;
        if (const char* text = std::getenv("NIMBREL_FIRST_PICTURE_WAIT")) {
            char* end = nullptr;
            const long seconds = std::strtol(text, &end, 10);
            // The whole text must be a number in range: "45" gives 45 seconds, while "45s", "0"
            // and "601" keep the default.
            if (end != text && *end == '\0' && seconds >= 1 && seconds <= 600) {
                chosen = std::chrono::seconds(seconds);
            }
        }
        return chosen;
    }();
    return bound;
}

void FirstPictureWait::follow(bool busy, std::function<void()> giveUp) {
    cancel();
    if (!busy) {
        return;
    }
    timer_ = platform::dispatch::Timer::scheduled(firstPictureBound(), false, [this, giveUp] {
        // Cleared first, so that giveUp may start a new wait. giveUp must hold a function, as it
        // is called unchecked.
        timer_.reset();
        giveUp();
    });
}

void FirstPictureWait::cancel() {
    if (timer_) {
        timer_->invalidate();
        timer_.reset();
    }
}

std::string recordClockText(int64_t seconds) {
    // Negative input shows as 00:00:00; 3661 gives 01:01:01.
    const int64_t n = std::max<int64_t>(0, seconds);
    char text[48];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", static_cast<long long>(n / 3600),
                  static_cast<long long>((n / 60) % 60), static_cast<long long>(n % 60));
    return text;
}

QSizeF videoBoxSize(double width, double height) {
    if (width <= 0 || height <= 0) {
        return {0, 0};
    }
    // A wide area is limited by its height: 1600 by 600 gives about 1066.7 by 600. Otherwise width
    // decides: 800 by 800 gives 800 by 450.
    if (width / height > 16.0 / 9.0) {
        return {height * 16.0 / 9.0, height};
    }
    return {width, width * 9.0 / 16.0};
}

QRect centredVideoBox(const QSize& area) {
    const QSizeF box = videoBoxSize(area.width(), area.height());
    return QRect(static_cast<int>((area.width() - box.width()) / 2),
                 static_cast<int>((area.height() - box.height()) / 2),
                 static_cast<int>(box.width() + 0.5), static_cast<int>(box.height() + 0.5));
}

int64_t startQuality(const DeviceInfo* info) {
    if (!info) {
        return 1;
    }
    return info->getDefultQuality().value_or(1);
}

std::vector<int64_t> qualityMenuEntries(const DeviceInfo* info) {
    if (!info) {
        return {};
    }
    std::vector<int64_t> entries = info->getQualities();
    std::reverse(entries.begin(), entries.end());
    return entries;
}

bool isDirectConnection(const std::string& deviceId) {
    const auto& modes = device_utils::cameraConnectModeMap();
    auto it = modes.find(deviceId);
    // A camera without a recorded mode counts as not direct.
    return it != modes.end() && it->second == device_utils::kModeDirect;
}

bool isBatteryCamera(const DeviceInfo* info) {
    // A missing record or type counts as no battery camera.
    return info && info->deviceType && (*info->deviceType == 4 || *info->deviceType == 5);
}

}  // namespace nimbrel
