// What SoundOut decides, apart from OpenAL: how much sound a source holds, counted in time, when
// a stopped source starts and when a buffer is dropped. A camera's sound comes in as it was sent,
// give or take the time its larger pictures take to arrive; a source started with its first
// buffer runs dry at each such hold-up and is heard falling silent. So a stopped source starts
// (and, after running dry, starts again) only once startAtUs of sound waits, enough to ride over
// a hold-up, at the cost of that much delay. The end of a stream must be heard too: sound that
// has waited tailAfterUs starts the source even short of startAtUs (in real time that long
// brings startAtUs of sound, so less means the stream thinned or stopped). Past mostUs a new
// buffer is dropped, so live sound never falls far behind the picture; the caller is the
// network's receive thread and never waits. Times are microseconds on the caller's clock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>

namespace nimbrel::runner {

class SoundQueue {
  public:
    struct Policy {
        int64_t startAtUs;    // a stopped source starts once this much waits,
        int64_t tailAfterUs;  // or once its oldest sound has waited this long
        int64_t mostUs;       // a buffer that would take the queue past this is dropped
    };
    static constexpr Policy kLive{400000, 400000, 1000000};

    explicit SoundQueue(Policy policy = kLive) : policy_(policy) {}

    // Whether a buffer of `durationUs` fits; one that does not is dropped. A buffer that would be
    // alone in the queue always fits, however long.
    bool fits(int64_t durationUs) const;
    // A buffer of `durationUs` that came at `nowUs` is on the source.
    void queued(int64_t durationUs, int64_t nowUs);
    // The device has played the oldest `count` buffers.
    void processed(size_t count);
    // Whether a source that is not playing starts now.
    bool shouldStart(bool playing, int64_t nowUs) const;
    // When a source that is not playing starts even without more sound; -1: nothing waits.
    int64_t startDueUs() const;
    void clear();

    int64_t queuedUs() const { return queuedUs_; }
    size_t buffers() const { return buffers_.size(); }

    // Microseconds of `bytes` of interleaved 16-bit samples; 0 without a rate.
    static int64_t durationUs(size_t bytes, int rate, int channels);

  private:
    struct Buffer {
        int64_t durationUs;
        int64_t cameUs;
    };
    Policy policy_;
    std::deque<Buffer> buffers_;
    int64_t queuedUs_ = 0;
};

}  // namespace nimbrel::runner
