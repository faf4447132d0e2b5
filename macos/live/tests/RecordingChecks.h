#pragma once
// What the live tests judge of the sound a player made and of a recording's tracks, read through
// ffmpeg's own tools.

#include <cstdint>
#include <string>

namespace livetest {

// The longest silence, in milliseconds, from the first sound of a wave file (16-bit mono at
// 8000 Hz as decoded by ffmpeg) to its end, judged in 10 ms windows: the sound device is closed
// (or the file read) while the sound still plays, so a silence at the end is sound that never
// came back. `endsAt`, when given, gets where that silence ends in the file (ms).
int64_t longestSilenceMs(const std::string& pcm, int64_t* endsAt = nullptr);

// A recording's picture and sound tracks (start and end, in seconds) and its container's
// length; -1 for what ffprobe does not report.
struct TrackTimes {
    double videoStart = -1, videoEnd = -1, audioStart = -1, audioEnd = -1, container = -1;
    double heardFrom = -1;  // where the decoded sound first rises above silence
};

// The file's tracks as `ffprobe` (the program's path) reads them. With `ffmpeg` given, also
// where the sound is first heard: the sound track may begin with the silent priming of its AAC
// encoder, which the file's edit list skips.
TrackTimes probeTracks(const std::string& ffprobe, const std::string& path,
                       const std::string& ffmpeg = {});

}  // namespace livetest
