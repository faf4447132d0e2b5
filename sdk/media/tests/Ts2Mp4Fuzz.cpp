// TS-to-MP4 conversion of arbitrary transport streams: the demuxer, the split of AAC PES
// payloads into ADTS frames and the MP4 writer behind them.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>

extern "C" {
#include <libavutil/log.h>
}

#include "FuzzTempFile.h"
#include "JX_MP4.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    av_log_set_level(AV_LOG_QUIET);
    // The converter reports every file it read on standard output.
    if (!std::freopen("/dev/null", "w", stdout))
        return 1;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 256 * 1024)
        return 0;
    const std::string in = fuzzfile::write("in.ts", data + 1, size - 1);
    const std::string out = fuzzfile::path("out.mp4");
    // First byte: whether the converter detects the codecs itself, and the audio it expects.
    const int video = (data[0] & 1) ? 0 : 2;
    const int audio = (data[0] & 2) ? 259 : ((data[0] & 4) ? 258 : -1);
    TS2MP4(in.c_str(), video, audio, 8000, 1, out.c_str(), 0);
    unlink(out.c_str());
    return 0;
}
