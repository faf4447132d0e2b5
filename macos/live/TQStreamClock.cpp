/*
 * Maps device timestamps to a line that never steps back, by adding a shift that is recomputed
 * whenever the device clock jumps.
 */
#include "macos/live/TQStreamClock.h"

#include <algorithm>
#include <cstdlib>

uint64_t TQStreamClock::map(uint64_t deviceMs, uint64_t nowMs, std::optional<uint64_t> beside) {
    const auto time = static_cast<int64_t>(deviceMs);
    if (!started_) {
        started_ = true;
        shift_ = 0;
        if (beside && std::llabs(time - static_cast<int64_t>(*beside)) > kAgreeMs)
            shift_ = static_cast<int64_t>(*beside) - time;
        last_ = static_cast<uint64_t>(std::max<int64_t>(time + shift_, 0));
        lastAt_ = nowMs;
        return last_;
    }
    const int64_t passed = nowMs > lastAt_ ? static_cast<int64_t>(nowMs - lastAt_) : 0;
    const int64_t out = time + shift_;
    const int64_t advance = out - static_cast<int64_t>(last_);
    // With last_ 90000, shift_ 85000 and 40 ms passed, a device time of 0 gives 85000, a step
    // back; the line goes on at 90040 and shift_ becomes 90040.
    if (advance < 0 || advance > passed + kLeapMs) {
        // The stream's clock restarted or leapt: it goes on from where it was.
        const int64_t next = static_cast<int64_t>(last_) + std::max(step_, passed);
        shift_ = next - time;
        last_ = static_cast<uint64_t>(next);
    } else {
        // A repeated timestamp leaves step_ alone, so it stays above zero for the next restart.
        if (advance > 0)
            step_ = advance;
        last_ = static_cast<uint64_t>(out);
    }
    lastAt_ = nowMs;
    return last_;
}
