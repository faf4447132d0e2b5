// The RTSP client's packet path: any packet of any stream kind and codec, with parameter sets
// and sample rates as a camera's stream description may give them, becomes a frame that fits
// its buffer and says how long it is, or no frame.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

extern "C" {
#include <libavcodec/codec_id.h>
}

#include "Adts.h"
#include "JX_MP4.h"
#include "RTSP.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) {
        return 0;
    }
    static const int kCodecs[] = {AV_CODEC_ID_H264,     AV_CODEC_ID_MJPEG, AV_CODEC_ID_HEVC,
                                  AV_CODEC_ID_PCM_ALAW, AV_CODEC_ID_AAC,   AV_CODEC_ID_OPUS};
    static const int kRates[] = {8000, 16000, 44100, 48000, 0, -1, 7350, 96000, 12345};
    RtspPacket p;
    p.stream = static_cast<RtspPacket::Kind>(data[0] % 3);
    p.codecId = kCodecs[(data[0] >> 2) % (sizeof kCodecs / sizeof kCodecs[0])];
    p.key = (data[0] & 0x80) != 0;
    p.sampleRate = kRates[data[1] % (sizeof kRates / sizeof kRates[0])];
    p.channels = static_cast<int8_t>(data[1]) >> 4;
    const size_t rest = size - 4;
    const size_t extra = std::min<size_t>((data[2] << 8 | data[3]) % 4096, rest);
    // Exact-size copies: a read past either shows.
    std::vector<uint8_t> extradata(data + 4, data + 4 + extra);
    std::vector<uint8_t> body(data + 4 + extra, data + size);
    p.extradata = extradata.data();
    p.extradataSize = static_cast<int>(extradata.size());
    p.data = body.data();
    p.size = static_cast<int>(body.size());
    p.ms = static_cast<int64_t>(size) * 40;
    const int capacity = (data[0] & 0x40) ? 64 + static_cast<int>(size % 512) : kMediaFrameCapacity;
    std::vector<uint8_t> frame(static_cast<size_t>(capacity));
    const int n = RTSP_PacketToFrame(p, frame.data(), capacity);
    if (n == 0) {
        return 0;
    }
    MediaFrameHead head;
    std::memcpy(&head, frame.data(), sizeof head);
    if (n > capacity || n != static_cast<int>(sizeof head) + head.length) {
        __builtin_trap();
    }
    if (head.kind == 14 &&
        adts::frameLength(frame.data() + sizeof head, head.length) != head.length) {
        __builtin_trap();  // the ADTS head counts the whole frame
    }
    return 0;
}
