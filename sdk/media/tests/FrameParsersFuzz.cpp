// NAL-unit scanners, access-unit finders and the table codecs over arbitrary frames.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "JX_AudioCodec.h"
#include "ParamSets.h"
#include "mpeg_ts.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // An exact-size copy: any read past the frame is caught.
    std::vector<uint8_t> frame(data, data + size);
    const uint8_t* f = frame.data();
    int n = static_cast<int>(size);
    GetSpsPpsFromH264Frame(f, n);
    GetVpsSpsPpsFromH265Frame(f, n);
    uint8_t copy[800];
    h265GetVpsSpsPps(f, n, 1, copy, sizeof copy);
    h265GetSps(f, n, 1, copy, sizeof copy);
    int len = 0, cursor = 0;
    for (int i = 0; i < 64 && h265GetNAL(&len, &cursor, f, n); ++i) {
    }
    int vcl = 0;
    mpeg_h264_find_new_access_unit(f, size, &vcl);
    vcl = 0;
    mpeg_h265_find_new_access_unit(f, size, &vcl);
    mpeg_h264_find_keyframe(f, size);

    // The audio decoders respect the capacity they are given.
    for (int type = 1; type <= 3; ++type) {
        AudioManagerTool* h = nullptr;
        if (JXAudio_Create(type, 8000, 1, &h) != 1)
            continue;
        int cap = n * 3;  // less than some codecs need for the whole input
        std::vector<uint8_t> out(static_cast<size_t>(cap) + 1);
        int outLen = cap;
        JXAudio_Decode(h, f, n, out.data(), &outLen);
        std::vector<uint8_t> enc(size / 2 + 64);
        int encLen = 0;
        JXAudio_Encode(h, f, n & ~1, enc.data(), &encLen);
        JXAudio_Destroy(&h);
    }
    return 0;
}
