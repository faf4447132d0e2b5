/*
 * Measures finished recordings for the tests: how long the sound drops out, and when the tracks
 * start and end. The silence check works on raw 16-bit mono samples at 8000 Hz, while the track
 * check runs ffprobe and, if given, ffmpeg, whose decoded sound shows when something is first
 * heard.
 */
#include "RecordingChecks.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ToolSupport.h"
#include "platform/json/Json.h"

namespace livetest {

// Silence before the first loud window is ignored, but trailing silence counts, and a recording
// with no loud window is one silence of its full length. Loud, three quiet, loud gives 30, with
// endsAt 40. An incomplete last window is dropped.
int64_t longestSilenceMs(const std::string& pcm, int64_t* endsAt) {
    const size_t window = 80;  // samples: 10 ms
    std::vector<bool> loud;
    for (size_t at = 0; at + window * 2 <= pcm.size(); at += window * 2) {
        int peak = 0;
        for (size_t i = 0; i < window; ++i) {
            int16_t v;
            std::memcpy(&v, pcm.data() + at + i * 2, 2);
            peak = std::max(peak, std::abs(static_cast<int>(v)));
        }
        loud.push_back(peak > 500);
    }
    int64_t longest = 0, run = 0, end = 0;
    bool heard = false;
    for (size_t i = 0; i < loud.size(); ++i) {
        if (loud[i]) {
            if (heard && run > longest) {
                longest = run;
                end = static_cast<int64_t>(i);
            }
            heard = true;
            run = 0;
        } else {
            ++run;
        }
    }
    if (run > longest) {
        longest = run;
        end = static_cast<int64_t>(loud.size());
    }
    if (endsAt)
        *endsAt = end * 10;
    return longest * 10;
}

TrackTimes probeTracks(const std::string& ffprobe, const std::string& path,
                       const std::string& ffmpeg) {
    const std::string out = runTool(ffprobe +
                                    " -v error -show_entries stream=codec_type,start_time,duration"
                                    " -show_entries format=duration -of json '" +
                                    path + "'");
    // Parsing without exceptions turns bad output into a value that is not an object, so the
    // caller gets a default TrackTimes.
    auto j = platform::Json::parse(out, nullptr, false);
    TrackTimes t;
    if (!j.is_object())
        return t;
    // ffprobe writes times as quoted strings; an absent one becomes -1, which the audio check
    // below relies on.
    auto number = [](const platform::Json& v) {
        return v.is_string() ? std::atof(v.get<std::string>().c_str()) : -1.0;
    };
    for (const auto& s : j.value("streams", platform::Json::array())) {
        const double start = number(s.value("start_time", platform::Json()));
        const double end = start + number(s.value("duration", platform::Json()));
        if (s.value("codec_type", "") == "video") {
            t.videoStart = start;
            t.videoEnd = end;
        } else if (s.value("codec_type", "") == "audio") {
            t.audioStart = start;
            t.audioEnd = end;
        }
    }
    t.container =
        number(j.value("format", platform::Json::object()).value("duration", platform::Json()));
    if (ffmpeg.empty() || t.audioStart < 0)
        return t;
    const std::string pcm = runTool(ffmpeg + " -hide_banner -loglevel error -i '" + path +
                                    "' -map 0:a -f s16le -ac 1 -ar 8000 -");
    for (size_t at = 0; at + 2 <= pcm.size(); at += 2) {
        int16_t v;
        std::memcpy(&v, pcm.data() + at, 2);
        if (std::abs(static_cast<int>(v)) > 1000) {
            // Two bytes per sample: at 16000 is sample 8000, one second after the audio start.
            t.heardFrom = t.audioStart + static_cast<double>(at / 2) / 8000;
            break;
        }
    }
    return t;
}

}  // namespace livetest
