// Where a steady tone, written by openal-soft's wave-file writer, is heard and where it falls
// silent: the file is decoded by ffmpeg to 16-bit mono at `rate`.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "MediaTestSupport.h"

namespace nimbrel::runner::testing {

struct ToneGaps {
    double seconds = 0;            // from the first sound to the last
    std::vector<double> silences;  // ms, longer than 5 ms, within the tone
};

// `work` is a file the decoded samples may go to. Nothing when ffmpeg cannot read the file.
inline std::optional<ToneGaps> toneGaps(const std::string& wave, int rate,
                                        const std::string& work) {
    if (!mediatest::ffmpegRun("-i '" + wave + "' -f s16le -ac 1 -ar " + std::to_string(rate) +
                              " '" + work + "'"))
        return std::nullopt;
    const mediatest::Bytes bytes = mediatest::readFile(work);
    std::vector<int> level(bytes.size() / 2);
    for (size_t i = 0; i < level.size(); ++i)
        level[i] = std::abs(static_cast<int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8)));
    const int peak = level.empty() ? 0 : *std::max_element(level.begin(), level.end());
    ToneGaps tone;
    size_t first = level.size(), last = 0;
    for (size_t i = 0; i < level.size(); ++i) {
        if (level[i] > peak / 4) {
            first = std::min(first, i);
            last = i;
        }
    }
    if (first >= last)
        return tone;
    tone.seconds = static_cast<double>(last - first) / rate;
    // A tone well below the Nyquist frequency stays under a fortieth of its height for a sample
    // or two at a time.
    size_t quiet = 0;
    for (size_t i = first; i <= last; ++i) {
        if (level[i] < peak / 40) {
            ++quiet;
            continue;
        }
        if (quiet > static_cast<size_t>(rate / 200))
            tone.silences.push_back(1000.0 * static_cast<double>(quiet) / rate);
        quiet = 0;
    }
    return tone;
}

}  // namespace nimbrel::runner::testing
