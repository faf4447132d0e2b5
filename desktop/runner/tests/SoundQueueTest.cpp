// The sink's queue policy on a virtual clock, against the policy it replaced: the source started
// with its first buffer and a buffer was dropped once twelve waited, whatever their length.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "desktop/runner/SoundQueue.h"

using nimbrel::runner::SoundQueue;

namespace {

// The sink as it was, behind the same calls.
class FormerQueue {
  public:
    bool fits(int64_t) const { return buffers_ < 12; }
    void queued(int64_t, int64_t) { ++buffers_; }
    void processed(size_t count) { buffers_ -= std::min(count, buffers_); }
    bool shouldStart(bool playing, int64_t) const { return !playing && buffers_ > 0; }

  private:
    size_t buffers_ = 0;
};

// A camera sends `frameMs` of sound every `frameMs` for `runMs`; once every `everyMs` (its key
// frame: larger, longer to send and to decode, or a busy machine) what it sends reaches the
// plugin late, all at once: the next of `holdUpsMs` in turn. The plugin hands each frame to the
// sink as it comes and never waits; the device plays each buffer in real time and falls silent when
// nothing is queued; the sink's own thread starts a waiting source when its queue says so.
struct Stream {
    int64_t frameMs = 40;
    int64_t runMs = 20000;
    std::vector<int64_t> holdUpsMs = {0};
    int64_t everyMs = 1000;
};

struct Heard {
    std::vector<int64_t> silences;  // ms, after the first sound and before the last frame came
    int64_t playedMs = 0;
    int64_t droppedMs = 0;
    int64_t longestWaitMs = 0;  // the longest a buffer waited between coming and playing
    int64_t firstSoundAt = -1;
};

template <typename Queue>
Heard playOnAVirtualClock(Queue queue, const Stream& s) {
    std::vector<int64_t> arrivals;
    for (int64_t sent = 0; sent < s.runMs; sent += s.frameMs) {
        const int64_t period = sent / s.everyMs;
        const int64_t holdUp = s.holdUpsMs[static_cast<size_t>(period) % s.holdUpsMs.size()];
        const int64_t held = period * s.everyMs + s.everyMs / 2;
        arrivals.push_back(sent >= held && sent < held + holdUp ? held + holdUp : sent);
    }
    const int64_t lastArrival = arrivals.back();
    std::vector<int64_t> came;  // when each buffer on the source came, oldest first
    size_t next = 0;
    bool playing = false;
    int64_t headLeft = 0, silentSince = -1;
    Heard heard;
    for (int64_t now = 0; now < lastArrival + 3000; ++now) {
        for (; next < arrivals.size() && arrivals[next] <= now; ++next) {
            if (!queue.fits(s.frameMs * 1000)) {
                heard.droppedMs += s.frameMs;
                continue;
            }
            queue.queued(s.frameMs * 1000, now * 1000);
            came.push_back(now);
        }
        if (queue.shouldStart(playing, now * 1000)) {
            playing = true;
            headLeft = s.frameMs;
            heard.longestWaitMs = std::max(heard.longestWaitMs, now - came.front());
        }
        // One millisecond of the device.
        if (!playing) {
            if (heard.firstSoundAt >= 0 && silentSince < 0 && now < lastArrival)
                silentSince = now;
            continue;
        }
        if (heard.firstSoundAt < 0)
            heard.firstSoundAt = now;
        if (silentSince >= 0)
            heard.silences.push_back(now - silentSince);
        silentSince = -1;
        ++heard.playedMs;
        if (--headLeft > 0)
            continue;
        queue.processed(1);
        came.erase(came.begin());
        if (came.empty()) {
            playing = false;  // ran dry: the source stops
        } else {
            headLeft = s.frameMs;
            heard.longestWaitMs = std::max(heard.longestWaitMs, now + 1 - came.front());
        }
    }
    return heard;
}

TEST(SoundQueue, HoldUpsOfTheStreamLeaveNoSilenceOnAVirtualClock) {
    // Hold-ups of up to 300 ms, a different one each second.
    const std::vector<int64_t> holdUps = {100, 250, 50, 300, 150, 200, 0, 300};
    for (const int64_t frameMs : {40, 130}) {
        SCOPED_TRACE(testing::Message() << frameMs << " ms frames");
        const Stream stream{frameMs, 20000, holdUps};
        // The former sink holds one buffer ahead until a hold-up has left it more: it falls
        // silent at the first hold-up and at each longer one.
        const Heard former = playOnAVirtualClock(FormerQueue{}, stream);
        ASSERT_GE(former.silences.size(), 2u);
        EXPECT_GE(*std::max_element(former.silences.begin(), former.silences.end()), 100);

        const Heard heard = playOnAVirtualClock(SoundQueue{}, stream);
        EXPECT_EQ(heard.silences, std::vector<int64_t>{});
        EXPECT_EQ(heard.droppedMs, 0);
        EXPECT_EQ(heard.playedMs, (20000 + frameMs - 1) / frameMs * frameMs) << "sound lost";
        EXPECT_LE(heard.firstSoundAt, 400);
    }
}

TEST(SoundQueue, SoundWaitsAtMostASecondWhateverTheFrameLength) {
    // Two seconds held up once in five: what comes at once past a second is dropped.
    struct Case {
        int64_t frameMs, formerLongestWaitMs;
    };
    for (const Case c : {Case{40, 440}, Case{130, 1430}}) {
        SCOPED_TRACE(testing::Message() << c.frameMs << " ms frames");
        const Stream stream{c.frameMs, 20000, {2000}, 5000};
        const Heard former = playOnAVirtualClock(FormerQueue{}, stream);
        EXPECT_GE(former.longestWaitMs, c.formerLongestWaitMs);
        const Heard heard = playOnAVirtualClock(SoundQueue{}, stream);
        EXPECT_LE(heard.longestWaitMs, 1000);
        EXPECT_GE(heard.longestWaitMs, 1000 - 2 * c.frameMs);
        EXPECT_GT(heard.droppedMs, 0);
    }
}

TEST(SoundQueue, AStreamShorterThanTheStartAmountIsHeardWhole) {
    // 200 ms, then nothing: the source starts once the first of it has waited 0.4 s.
    const Heard heard = playOnAVirtualClock(SoundQueue{}, Stream{40, 200, {0}});
    EXPECT_EQ(heard.playedMs, 200);
    EXPECT_EQ(heard.firstSoundAt, 400);

    SoundQueue queue;
    EXPECT_EQ(queue.startDueUs(), -1);
    EXPECT_FALSE(queue.shouldStart(false, 1000000));
    queue.queued(40000, 1000000);
    queue.queued(40000, 1100000);
    EXPECT_EQ(queue.startDueUs(), 1400000);
    EXPECT_FALSE(queue.shouldStart(false, 1399999));
    EXPECT_TRUE(queue.shouldStart(false, 1400000));
    EXPECT_FALSE(queue.shouldStart(true, 1400000));
}

TEST(SoundQueue, CountsTheSoundItHoldsInTime) {
    EXPECT_EQ(SoundQueue::durationUs(640, 8000, 1), 40000);
    EXPECT_EQ(SoundQueue::durationUs(640, 8000, 2), 20000);
    EXPECT_EQ(SoundQueue::durationUs(641, 8000, 1), 40000) << "an odd byte is no sample";
    EXPECT_EQ(SoundQueue::durationUs(640, 0, 1), 0);
    EXPECT_EQ(SoundQueue::durationUs(1920, 48000, 3), 20000) << "plays as mono";

    SoundQueue queue({100000, 500000, 200000});
    queue.queued(60000, 0);
    EXPECT_FALSE(queue.shouldStart(false, 0));
    queue.queued(60000, 0);
    EXPECT_TRUE(queue.shouldStart(false, 0));
    EXPECT_TRUE(queue.fits(80000));
    EXPECT_FALSE(queue.fits(80001));
    queue.processed(1);
    EXPECT_EQ(queue.queuedUs(), 60000);
    EXPECT_EQ(queue.buffers(), 1u);
    queue.processed(5);
    EXPECT_EQ(queue.queuedUs(), 0);
    EXPECT_TRUE(queue.fits(5000000)) << "a buffer alone is never dropped";
    queue.queued(1, 0);
    queue.clear();
    EXPECT_EQ(queue.buffers(), 0u);
}

}  // namespace
