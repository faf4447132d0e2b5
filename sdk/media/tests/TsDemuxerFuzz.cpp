// Feeds arbitrary bytes to the TS demuxer as 188-byte packets.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "mpeg_ts.h"

namespace {
int onPacket(void* param, int, int, int, int, int64_t, int64_t, const void* data, size_t bytes) {
    // Touch every byte handed out, so a read past the buffer shows.
    const uint8_t* d = static_cast<const uint8_t*>(data);
    unsigned sum = 0;
    for (size_t i = 0; i < bytes; ++i)
        sum += d[i];
    *static_cast<unsigned*>(param) += sum;
    return 0;
}
volatile unsigned g_sink;
void onStream(void*, int, int, int, const void* extra, int bytes, int) {
    const uint8_t* e = static_cast<const uint8_t*>(extra);
    unsigned sum = 0;
    for (int i = 0; i < bytes; ++i)
        sum += e[i];
    g_sink = sum;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    unsigned sum = 0;
    ts_demuxer_t* ts = ts_demuxer_create(onPacket, &sum);
    if (!ts)
        return 0;
    ts_demuxer_set_notify(ts, onStream, nullptr);
    uint8_t packet[TS_PACKET_SIZE];
    for (size_t at = 0; at < size; at += TS_PACKET_SIZE) {
        size_t n = size - at < TS_PACKET_SIZE ? size - at : TS_PACKET_SIZE;
        std::memset(packet, 0xFF, sizeof packet);
        std::memcpy(packet, data + at, n);
        packet[0] = 0x47;  // most inputs should get past the sync byte
        ts_demuxer_input(ts, packet, sizeof packet);
    }
    ts_demuxer_flush(ts);
    char provider[64], name[64];
    ts_demuxer_getservice(ts, 1, provider, sizeof provider, name, sizeof name);
    ts_demuxer_destroy(ts);
    pes_header_t pes;
    pes_read_header(&pes, data, size);
    pes_read_mpeg1_header(&pes, data, size);
    return 0;
}
