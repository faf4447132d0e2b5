#pragma once
// One stream's device time (a camera's video or its sound), kept on one continuous line.
//
// A camera restarts a stream's clock when that stream restarts (a new quality, a reconnect, the
// sound turned on later than the picture) and may leap it ahead, while its other stream keeps
// counting. Everything downstream (the picture's pace, the sound's gate, a recording's tracks)
// compares the two clocks, so each is mapped onto a line of its own that never steps back and
// never runs ahead of the time that passed: a step back, or an advance more than kLeapMs beyond
// the time that passed on the program's clock since the stream's last frame, continues the line
// after its last time by that time (at least the stream's last step). A stream's first time may
// be placed beside another stream's current time, unless the two already agree within kAgreeMs.

#include <cstdint>
#include <optional>

class TQStreamClock {
  public:
    static constexpr int64_t kLeapMs = 2000;
    static constexpr int64_t kAgreeMs = 1000;

    void reset() { *this = TQStreamClock(); }
    bool started() const { return started_; }
    // The last time handed out (0 before the first).
    uint64_t last() const { return last_; }
    // The line's time for a frame stamped `deviceMs` that came at `nowMs` of the program's
    // clock. `beside`: where the first frame of this stream belongs on another stream's line.
    uint64_t map(uint64_t deviceMs, uint64_t nowMs, std::optional<uint64_t> beside = std::nullopt);

  private:
    bool started_ = false;
    int64_t shift_ = 0;
    uint64_t last_ = 0;
    uint64_t lastAt_ = 0;
    int64_t step_ = 40;
};
