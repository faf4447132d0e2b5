/*
 * Keeps the waiting buffers in arrival order with queuedUs_ as the running sum of their durations,
 * so each start or drop decision reads only the sum and the oldest buffer.
 */
#include "desktop/runner/SoundQueue.h"

namespace nimbrel::runner {

bool SoundQueue::fits(int64_t durationUs) const {
    return buffers_.empty() || queuedUs_ + durationUs <= policy_.mostUs;
}

void SoundQueue::queued(int64_t durationUs, int64_t nowUs) {
    buffers_.push_back({durationUs, nowUs});
    queuedUs_ += durationUs;
}

void SoundQueue::processed(size_t count) {
    // A count beyond what is held stops at the empty queue, so the sum cannot go below zero.
    for (; count > 0 && !buffers_.empty(); --count) {
        queuedUs_ -= buffers_.front().durationUs;
        buffers_.pop_front();
    }
}

bool SoundQueue::shouldStart(bool playing, int64_t nowUs) const {
    if (playing || buffers_.empty())
        return false;
    return queuedUs_ >= policy_.startAtUs || nowUs >= startDueUs();
}

int64_t SoundQueue::startDueUs() const {
    return buffers_.empty() ? -1 : buffers_.front().cameUs + policy_.tailAfterUs;
}

void SoundQueue::clear() {
    buffers_.clear();
    queuedUs_ = 0;
}

int64_t SoundQueue::durationUs(size_t bytes, int rate, int channels) {
    if (rate <= 0)
        return 0;
    const int64_t frameBytes = channels == 2 ? 4 : 2;  // anything else plays as mono
    // Whole frames are counted first: 7680 bytes of stereo are 1920 frames, at 48000 Hz 40000 µs.
    return static_cast<int64_t>(bytes) / frameBytes * 1000000 / rate;
}

}  // namespace nimbrel::runner
