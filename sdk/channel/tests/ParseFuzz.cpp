// Feeds arbitrary bytes, in arbitrary read sizes, to the device channel parsers of channels
// 0, 2 and 3 (framed and older devices); the callbacks read every byte they are given.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "ChannelInternal.h"

namespace {

volatile uint32_t gSink;

int onMsg(const char*, uint32_t type, const char* payload, uint32_t size, const char* subDid,
          uint8_t channel, void*) {
    uint32_t sum = type + channel + (subDid != nullptr ? std::strlen(subDid) : 0);
    for (uint32_t i = 0; i < size; ++i) {
        sum += static_cast<uint8_t>(payload[i]);
    }
    gSink = sum;
    return 0;
}

int onAv(const char*, const char* frame, uint32_t size, void*, uint8_t channel) {
    uint32_t sum = channel;
    for (uint32_t i = 0; i < size; ++i) {
        sum += static_cast<uint8_t>(frame[i]);
    }
    gSink = sum;
    return 0;
}

tagAPP_CONN& record() {
    static tagAPP_CONN* c = [] {
        auto* r = new tagAPP_CONN();
        for (auto& b : r->buf) {
            b = std::make_unique<uint8_t[]>(MAX_AV_BUF);
        }
        std::memcpy(r->szDID, "FUZZ-000001", 12);
        r->nKeyLen = 3;
        std::memcpy(r->key, "key", 3);
        gs_sGlobal.env.pCbMsg = onMsg;
        gs_sGlobal.env.pCbAv = onAv;
        gs_bRunning = 1;
        // The parsers' diagnostic lines go to standard output; millions of them would only
        // swell the test log (libFuzzer reports on standard error).
        std::freopen("/dev/null", "w", stdout);
        return r;
    }();
    return *c;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) {
        return 0;
    }
    tagAPP_CONN& c = record();
    const int index = (data[0] & 3) % APP_BUFS;
    c.auth[24] = (data[0] & 4) != 0;
    c.bEncMsg = (data[0] & 8) != 0;
    c.bEncAV = (data[0] & 16) != 0;
    c.hSessionHandle = 0;
    c.bFatal = 0;
    for (int32_t& f : c.fill) {
        f = 0;
    }
    size_t pos = 1;
    // Each read: one byte of length (times 16), then that many bytes.
    while (pos < size) {
        size_t chunk = static_cast<size_t>(data[pos++]) * 16 + 1;
        if (chunk > size - pos) {
            chunk = size - pos;
        }
        int32_t& fill = c.fill[index];
        size_t room = static_cast<size_t>(MAX_AV_BUF - fill);
        if (chunk > room) {
            chunk = room;
        }
        std::memcpy(c.buf[index].get() + fill, data + pos, chunk);
        fill += static_cast<int32_t>(chunk);
        pos += chunk;
        APP__parseBuffer(&c, index);
        if (c.bFatal || c.hSessionHandle < 0) {
            break;
        }
    }
    return 0;
}
