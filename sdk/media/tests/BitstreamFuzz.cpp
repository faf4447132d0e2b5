// Bit readers and parameter-set parsers over arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Bitstream.h"
#include "JX_MP4.h"
#include "ParamSets.h"

// Runs the bit reader and then the H.264 and H.265 parameter-set parsers over the same bytes.
// Return values are ignored, since any answer is acceptable for such input and only a crash or a
// sanitizer report counts.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    // The first byte steers a run of reads over the rest.
    std::vector<uint8_t> body(data + 1, data + size);
    CBitstream bs(body.data(), static_cast<uint32_t>(body.size() * 8));
    uint8_t steer = data[0];
    for (int i = 0; i < 64; ++i) {
        uint32_t v = 0;
        // Widths run from 0 to 33, so the run includes the empty read and one past the 32-bit
        // limit.
        uint32_t n = (steer + i * 7) % 34;
        if (i % 5 == 0)
            bs.peekbits(n, &v);
        else if (i % 7 == 0)
            bs.byte_align();
        else
            bs.getbits(n, &v);
        // The Exp-Golomb readers throw when the bits run out, which is normal here.
        try {
            if (i % 3 == 0)
                h264_ue(&bs);
            if (i % 4 == 0)
                h264_se(&bs);
        } catch (const BitstreamError&) {
        }
    }
    h264_decode_t dec;
    h264_read_seq_info(body.data(), static_cast<uint32_t>(body.size()), &dec);
    int wh[2];
    JXMP4_PreGetWHFromIFrame(body.data(), static_cast<int>(body.size()), wh, 2);
    vc_params_tag info;
    h265ParseSeqParaSet(body.data(), static_cast<int>(body.size()), &info);
    return 0;
}
