// AAC decoding of arbitrary ADTS streams, and of raw frames behind the head the decoder
// writes itself; every output stays within the capacity it was given.
#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

#include "Adts.h"
#include "JX_AudioCodec.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    av_log_set_level(AV_LOG_QUIET);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 65536)
        return 0;
    // First byte: sampling rate and output capacity; the rest is the stream.
    const int rate = adts::kRates[data[0] % 13];
    const int cap = (data[0] & 0x80) ? 64 : 16384;
    // One handle per sampling rate for the whole run: opening the codecs costs far more than a
    // decode, and a decoder must cope with whatever came before anyway.
    static AudioManagerTool* handles[13] = {};
    AudioManagerTool*& h = handles[data[0] % 13];
    if (!h && JXAudio_Create(4, rate, 1, &h) != 1)
        return 0;
    std::vector<uint8_t> stream(data + 1, data + size);
    std::vector<uint8_t> out(static_cast<size_t>(cap));
    size_t at = 0;
    for (int i = 0; i < 64 && at < stream.size(); ++i) {
        int outLen = cap;
        int used = JXAudio_Decode(h, stream.data() + at, static_cast<int>(stream.size() - at),
                                  out.data(), &outLen);
        if (outLen < 0 || outLen > cap)
            __builtin_trap();
        if (used <= 0)
            break;
        at += static_cast<size_t>(used);
    }
    // The same bytes as one raw frame: the decoder writes the head into the 7 bytes before it.
    std::vector<uint8_t> raw(7 + stream.size());
    std::copy(stream.begin(), stream.end(), raw.begin() + 7);
    int outLen = cap;
    JXAudio_Decode2(h, 0, rate, raw.data(), 0, static_cast<int>(stream.size()), out.data(), 0,
                    &outLen);
    if (outLen < 0 || outLen > cap)
        __builtin_trap();
    return 0;
}
