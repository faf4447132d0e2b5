// The MP4 reader on arbitrary files: boxes, sample tables and the conversion of the samples'
// length-prefixed NAL units into start-code form, frame after frame.
#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

#include "FuzzTempFile.h"
#include "JX_MP4.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    av_log_set_level(AV_LOG_QUIET);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string file = fuzzfile::write("in.mp4", data, size);
    MP4Read* reader = nullptr;
    if (JXMP4Read_Create(&reader) != 0 || !reader)
        return 0;
    Mp4FileInfo info{};
    if (JXMP4Read_OpenMp4File(reader, file.c_str(), &info) == 0) {
        static std::vector<uint8_t> out(kMediaFrameCapacity);
        volatile unsigned sink = 0;
        for (int i = 0; i < 200; ++i) {
            int r = JXMP4Read_ReadOneFrame(reader, out.data(), static_cast<int>(out.size()));
            if (r == -3 || r == -2 || r == -1)
                break;
            if (r == 0) {
                // The head says how much follows; every byte of it must be readable.
                const auto* head = reinterpret_cast<const MediaFrameHead*>(out.data());
                if (head->length < 0 ||
                    static_cast<size_t>(head->length) + sizeof(MediaFrameHead) > out.size())
                    __builtin_trap();
                for (int k = 0; k < head->length; ++k)
                    sink = sink + out[sizeof(MediaFrameHead) + k];
            }
        }
        if (size > 0 && data[0] & 1) {
            JXMP4Read_SetBeginPos(reader, data[0] >> 1);
            JXMP4Read_ReadOneFrame(reader, out.data(), static_cast<int>(out.size()));
        }
        JXMP4Read_CloseMp4File(reader);
    }
    JXMP4Read_Destroy(&reader);
    return 0;
}
