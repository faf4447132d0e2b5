/*
 * Takes single 188-byte transport packets, sorts them by PID, and turns PES payload into whole
 * frames for a callback. ts_demuxer_input first feeds the PAT, whose programs name the PMT PIDs,
 * then the PMTs, whose streams name the elementary PIDs; payload for a PID not yet announced is
 * dropped. pes_packet gathers bytes in each Stream's buffer, where videoUnits cuts H.264/H.265 at
 * access-unit boundaries and flushOther hands out other codecs one PES at a time. A video unit is
 * known to be complete only when the next begins, so ts_demuxer_flush is needed after the last
 * packet.
 */
#include "mpeg_ts.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace {

// Remembers which timestamps apply from which byte on. Marks are appended as PES packets begin, so
// offsets never decrease along the list; videoUnits depends on that order when it rebases them.
struct PesMark {
    size_t offset;  // where this PES's bytes begin in the assembly buffer
    int64_t pts, dts;
    int flags;
};

// State of one elementary PID. It lives as long as its PMT version: pmt_read discards the stream,
// with any half-built frame, when the version changes.
struct Stream {
    uint16_t pid = 0;
    uint8_t codecid = 0;
    pes_header_t pes;
    bool started = false;   // a PES of this stream has begun
    uint32_t received = 0;  // payload bytes of the current PES
    // Assembly packet.
    std::vector<uint8_t> data;
    // Bytes in use. data.size() is the allocated room and is usually larger, so code must never
    // take it for the amount of payload.
    size_t size = 0;
    std::vector<PesMark> marks;
    // Slices counted so far in the unit being assembled. It is kept between packets and goes back
    // to 0 at each cut.
    int vcl = 0;
    // Offset where the next start-code search begins, so that units already counted in vcl are not
    // counted again when more data arrives.
    size_t scanFrom = 0;
    // OpusHead bytes passed to the notify callback. The longest form opusHead builds is 21 + 8 =
    // 29 bytes.
    uint8_t extra[30] = {};
    int extraSize = 0;
};

struct Program {
    uint16_t pid = 0;
    uint16_t pn = 0;
    // A version field has 5 bits (0 to 31), so 0xFF matches none and the first PMT always counts
    // as new.
    uint32_t ver = 0xFF;
    uint16_t pcrPid = 0;
    uint16_t pminfoLen = 0;
    char provider[64] = {};
    char name[64] = {};
    std::vector<std::unique_ptr<Stream>> streams;
};

bool isVideo(uint8_t codecid) {
    return codecid == PSI_STREAM_H264 || codecid == PSI_STREAM_H265;
}

}  // namespace

// Owns the whole tree of programs and streams. The unique_ptr elements keep Program and Stream
// addresses stable while the vectors grow, but clearing a vector on a version change ends them.
struct ts_demuxer_t {
    uint16_t tsid = 0;
    // As with Program::ver, 0xFF lies outside the 5-bit range and marks that no PAT has been read.
    uint32_t patVer = 0xFF;
    std::vector<std::unique_ptr<Program>> programs;
    ts_demuxer_onpacket onpacket = nullptr;
    void* param = nullptr;
    ts_demuxer_onstream notify = nullptr;
    void* notifyParam = nullptr;
};

// ---- CRC ----

namespace {
// Remainders for each possible top byte, most significant bit first. Entry 1 starts as 0x01000000,
// reaches 0x80000000 after seven shifts, and the eighth yields 0x04C11DB7.
struct CrcTable {
    uint32_t t[256];
    CrcTable() {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i << 24;
            for (int k = 0; k < 8; ++k)
                c = (c & 0x80000000u) ? (c << 1) ^ 0x04C11DB7u : c << 1;
            t[i] = c;
        }
    }
};
const CrcTable kCrc;
}  // namespace

// The running value is passed in and returned with no final step, so a long buffer can be
// processed in pieces by feeding each result into the next call.
uint32_t mpeg_crc32(uint32_t crc, const uint8_t* data, size_t bytes) {
    for (size_t i = 0; i < bytes; ++i)
        crc = (crc << 8) ^ kCrc.t[((crc >> 24) ^ data[i]) & 0xFF];
    return crc;
}

// ---- PSI readers ----

namespace {

// Checks a section's length against what the packet holds and its CRC.
// Returns the section length (after the 3-byte head) or 0.
size_t sectionCheck(const uint8_t* d, size_t bytes) {
    if (bytes < 3)
        return 0;
    // The 12-bit length counts everything after the third byte, CRC included. Bytes 0xB0 0x0D give
    // 13, so the section takes 16 bytes in all.
    size_t len = ((d[1] & 0x0F) << 8) | d[2];
    // Nine is the smallest length with the five remaining header bytes and the four CRC bytes.
    // Callers rely on it to read d[3] to d[11] without further checks.
    if (len < 9 || len + 3 > bytes)
        return 0;
    // Running the CRC over a section including its own stored CRC leaves 0 when nothing was
    // damaged, so the stored value need not be extracted.
    if (mpeg_crc32(0xFFFFFFFFu, d, len + 3) != 0)
        return 0;
    return len;
}

Program* findProgram(ts_demuxer_t* ts, int pn) {
    for (auto& p : ts->programs)
        if (p->pn == pn)
            return p.get();
    return nullptr;
}

}  // namespace

// Updates the program list from a PAT. Repeats of the same version keep the existing Program
// objects, and with them the streams and frames in progress; entries are matched by program
// number, so a repeated number does not add a second one.
int pat_read(ts_demuxer_t* ts, const uint8_t* d, size_t bytes) {
    size_t len = sectionCheck(d, bytes);
    if (!len || d[0] != 0x00 || !(d[1] & 0x80))
        return -1;
    if (d[6] != 0 || d[7] != 0)
        return -1;  // one section only
    uint32_t ver = (d[5] >> 1) & 0x1F;
    ts->tsid = uint16_t((d[3] << 8) | d[4]);
    // A new version drops all programs, including their service names and partly assembled data.
    // Streams come back only after the PMTs are read again, and names after the next SDT.
    if (ver != ts->patVer)
        ts->programs.clear();
    ts->patVer = ver;
    // len + 3 - 4 is where the CRC begins. With len 13 that is offset 12, which leaves room for
    // exactly one 4-byte entry at offset 8.
    for (size_t i = 8; i + 4 <= len + 3 - 4; i += 4) {
        uint16_t pn = uint16_t((d[i] << 8) | d[i + 1]);
        uint16_t pid = uint16_t(((d[i + 2] & 0x1F) << 8) | d[i + 3]);
        // Program number 0 points to the network information table rather than to a PMT.
        if (pn == 0)
            continue;
        Program* p = findProgram(ts, pn);
        if (!p) {
            ts->programs.push_back(std::make_unique<Program>());
            p = ts->programs.back().get();
            p->pn = pn;
        }
        p->pid = pid;
    }
    return 0;
}

Program* pat_find(ts_demuxer_t* ts, uint16_t pid) {
    for (auto& p : ts->programs)
        if (p->pid == pid)
            return p.get();
    return nullptr;
}

namespace {

// Both stream tables are indexed by channel count, while kOpusMap is indexed by channel count
// minus one.
const uint8_t kOpusCoupled[9] = {1, 0, 1, 1, 2, 2, 2, 3, 3};
const uint8_t kOpusStreams[9] = {1, 1, 1, 2, 2, 3, 4, 4, 5};
const uint8_t kOpusMap[8][8] = {{0},
                                {0, 1},
                                {0, 2, 1},
                                {0, 1, 2, 3},
                                {0, 4, 1, 2, 3},
                                {0, 4, 1, 2, 3, 5},
                                {0, 4, 1, 2, 3, 5, 6},
                                {0, 6, 1, 2, 3, 4, 5, 7}};

// "OpusHead" for a channel configuration byte of the extension descriptor.
int opusHead(uint8_t config, uint8_t* out) {
    // Only configuration values 0 to 8 are handled; for others the 0 returned leaves the stream
    // without extra data. Value 0 is written as a two-channel head.
    if (config > 8)
        return 0;
    int channels = config ? config : 2;
    std::memcpy(out, "OpusHead", 8);
    out[8] = 1;
    out[9] = uint8_t(channels);
    out[10] = 0x38;  // pre-skip 312
    out[11] = 0x01;
    uint32_t rate = 48000;
    for (int i = 0; i < 4; ++i)
        out[12 + i] = uint8_t(rate >> (8 * i));
    out[16] = out[17] = 0;
    // One or two channels use mapping family 0, whose head ends at 19 bytes. Larger layouts need
    // the stream count, coupled count and channel map as well: six channels give 21 + 6 = 27
    // bytes.
    int family = channels > 2 ? 1 : 0;
    out[18] = uint8_t(family);
    if (!family)
        return 19;
    out[19] = kOpusStreams[channels];
    out[20] = kOpusCoupled[channels];
    std::memcpy(out + 21, kOpusMap[channels - 1], channels);
    return 21 + channels;
}

}  // namespace

// Rebuilds or refreshes the streams of one program. A repeated version finds existing streams by
// PID and leaves their buffers alone, so PMTs arriving in the middle of a frame do not disturb it.
int pmt_read(ts_demuxer_t* ts, Program* pmt, const uint8_t* d, size_t bytes) {
    size_t len = sectionCheck(d, bytes);
    if (!len || d[0] != 0x02 || !(d[1] & 0x80))
        return -1;
    if (d[6] != 0 || d[7] != 0)
        return -1;
    uint16_t pn = uint16_t((d[3] << 8) | d[4]);
    if (pn != pmt->pn)
        return -1;
    uint32_t ver = (d[5] >> 1) & 0x1F;
    // Taken before the list may be cleared, so the comparison at the end is between the old and
    // new tables. A new version with an equal number of streams therefore causes no notification.
    size_t oldCount = pmt->streams.size();
    if (ver != pmt->ver)
        pmt->streams.clear();
    pmt->ver = ver;
    pmt->pcrPid = uint16_t(((d[8] & 0x1F) << 8) | d[9]);
    pmt->pminfoLen = uint16_t(((d[10] & 0x0F) << 8) | d[11]);
    // End of the stream loop, where the CRC starts. An oversized program info length puts i beyond
    // it and the loop simply does not run.
    size_t end = len + 3 - 4;
    size_t i = 12 + pmt->pminfoLen;
    while (i + 5 <= end) {
        uint8_t type = d[i];
        uint16_t pid = uint16_t(((d[i + 1] & 0x1F) << 8) | d[i + 2]);
        size_t esLen = ((d[i + 3] & 0x0F) << 8) | d[i + 4];
        size_t desc = i + 5;
        // Moved on before the entry is examined, so the continue below for a fifth stream still
        // advances to the next entry.
        i = desc + esLen;
        if (i > end)
            break;
        uint8_t codecid = type;
        uint8_t extra[30];
        int extraSize = 0;
        bool opus = false;
        for (size_t k = desc; k + 2 <= desc + esLen;) {
            uint8_t tag = d[k], dl = d[k + 1];
            // A descriptor that claims more than its loop holds ends the descriptor scan, but the
            // stream itself is still registered.
            if (k + 2 + dl > desc + esLen)
                break;
            // The registration descriptor is what identifies Opus, since stream type 0x06 is
            // shared by many private formats. The extension descriptor below only supplies the
            // channel configuration.
            if (tag == 0x05 && dl >= 4 && std::memcmp(d + k + 2, "Opus", 4) == 0)
                opus = true;
            if (tag == 0x7F && dl >= 2 && d[k + 2] == 0x80)
                extraSize = opusHead(d[k + 3], extra);
            k += 2 + dl;
        }
        if (type == PSI_STREAM_PRIVATE_DATA && opus)
            codecid = PSI_STREAM_AUDIO_OPUS;
        Stream* s = nullptr;
        for (auto& st : pmt->streams)
            if (st->pid == pid)
                s = st.get();
        if (!s) {
            if (pmt->streams.size() >= 4)
                continue;  // four streams per program at most
            pmt->streams.push_back(std::make_unique<Stream>());
            s = pmt->streams.back().get();
            s->pid = pid;
        }
        s->codecid = codecid;
        if (codecid == PSI_STREAM_AUDIO_OPUS && extraSize > 0) {
            std::memcpy(s->extra, extra, extraSize);
            s->extraSize = extraSize;
        }
    }
    if (ts->notify && pmt->streams.size() != oldCount) {
        for (size_t k = 0; k < pmt->streams.size(); ++k) {
            Stream* s = pmt->streams[k].get();
            ts->notify(ts->notifyParam, pmt->pn, s->pid, s->codecid,
                       s->extraSize ? s->extra : nullptr, s->extraSize,
                       k + 1 == pmt->streams.size() ? 1 : 0);
        }
    }
    return 0;
}

// Stores provider and service names on programs the PAT has already listed. Services with no
// matching program are skipped, so an SDT that arrives before the PAT has no effect until it is
// repeated.
int sdt_read(ts_demuxer_t* ts, const uint8_t* d, size_t bytes) {
    size_t len = sectionCheck(d, bytes);
    if (!len || d[0] != 0x42)
        return -1;
    size_t end = len + 3 - 4;
    // The service loop follows the 8-byte section header, the 2-byte original network id and one
    // reserved byte.
    size_t i = 11;
    while (i + 5 <= end) {
        uint16_t sid = uint16_t((d[i] << 8) | d[i + 1]);
        size_t loop = ((d[i + 3] & 0x0F) << 8) | d[i + 4];
        size_t desc = i + 5;
        i = desc + loop;
        if (i > end)
            break;
        Program* p = findProgram(ts, sid);
        if (!p)
            continue;
        for (size_t k = desc; k + 2 <= desc + loop;) {
            uint8_t tag = d[k], dl = d[k + 1];
            size_t next = k + 2 + dl;
            if (next > desc + loop)
                break;
            if (tag == 0x48 && dl >= 3) {
                size_t at = k + 3;  // after service_type
                size_t pl = d[at];
                // Strictly less than next, because the byte after the provider name must still
                // exist to be read as the length of the service name. The limit of 63 leaves room
                // for the terminator in the 64-byte fields.
                if (at + 1 + pl < next && pl <= 63) {
                    std::memcpy(p->provider, d + at + 1, pl);
                    p->provider[pl] = 0;
                    size_t nat = at + 1 + pl;
                    size_t nl = d[nat];
                    if (nat + 1 + nl <= next && nl <= 63) {
                        std::memcpy(p->name, d + nat + 1, nl);
                        p->name[nl] = 0;
                    }
                }
            }
            k = next;
        }
    }
    return 0;
}

// ---- PES header ----

namespace {
// Joins the 33-bit timestamp split 3, 8, 7, 8 and 7 bits around marker bits. Bytes 21 00 05 BF 21
// give 65536 + 24448 + 16 = 90000, one second at 90 kHz.
int64_t readTs(const uint8_t* p) {
    return (int64_t(p[0] & 0x0E) << 29) | (int64_t(p[1]) << 22) | (int64_t(p[2] & 0xFE) << 14) |
           (int64_t(p[3]) << 7) | (int64_t(p[4]) >> 1);
}
bool tsMarkers(const uint8_t* p) {
    return (p[0] & 1) && (p[2] & 1) && (p[4] & 1);
}
}  // namespace

// Parses an MPEG-2 PES header that must lie wholly in the given bytes. Fields are filled in as
// they are read, so after a result of 0 the struct may be partly changed; pes_packet parses into a
// local copy for that reason.
size_t pes_read_header(pes_header_t* pes, const uint8_t* d, size_t bytes) {
    if (bytes < 9 || d[0] != 0 || d[1] != 0 || d[2] != 1)
        return 0;
    pes->sid = d[3];
    pes->len = uint32_t((d[4] << 8) | d[5]);
    if ((d[6] & 0xC0) != 0x80)
        return 0;  // marker bits '10'
    pes->flags1 = d[6];
    pes->flags2 = d[7];
    pes->data_alignment_indicator = (d[6] >> 2) & 1;
    size_t hlen = d[8];
    if (9 + hlen > bytes)
        return 0;
    const uint8_t* p = d + 9;
    const uint8_t* end = p + hlen;
    pes->pts = pes->dts = PTS_NO_VALUE;
    uint8_t ptsDts = d[7] >> 6;
    if (ptsDts & 2) {
        if (end - p < 5 || !tsMarkers(p))
            return 0;
        pes->pts = readTs(p);
        p += 5;
        if (ptsDts == 3) {
            if (end - p < 5 || !tsMarkers(p))
                return 0;
            pes->dts = readTs(p);
            p += 5;
        } else {
            // With no DTS in the header, decoding and presentation time are equal, so callers
            // always get both or neither.
            pes->dts = pes->pts;
        }
    }
    if (d[7] & 0x20) {  // ESCR
        if (end - p < 6)
            return 0;
        // The 33-bit clock base is split 3, 2, 8, 5, 2, 8 and 5 bits with markers between. The
        // 9-bit extension is not kept.
        pes->escr = (int64_t(p[0] & 0x38) << 27) | (int64_t(p[0] & 0x03) << 28) |
                    (int64_t(p[1]) << 20) | (int64_t(p[2] & 0xF8) << 12) |
                    (int64_t(p[2] & 0x03) << 13) | (int64_t(p[3]) << 5) | (p[4] >> 3);
        p += 6;
    }
    if (d[7] & 0x10) {  // ES rate
        if (end - p < 3)
            return 0;
        pes->es_rate = ((p[0] & 0x7F) << 15) | (p[1] << 7) | (p[2] >> 1);
        p += 3;
    }
    // The announced length counts the header's flag bytes: keep the payload only.
    if (pes->len)
        pes->len = pes->len >= 3 + hlen ? uint32_t(pes->len - 3 - hlen) : 0;
    return 9 + hlen;
}

// In this form there is no header length field, so the end is found by walking optional parts in
// order: stuffing, buffer size, then timestamps told apart by the top four bits. A header with
// only a PTS and no stuffing gives 6 + 5 = 11, and 5 is taken off the announced length.
size_t pes_read_mpeg1_header(pes_header_t* pes, const uint8_t* d, size_t bytes) {
    if (bytes < 7 || d[0] != 0 || d[1] != 0 || d[2] != 1)
        return 0;
    pes->sid = d[3];
    pes->len = uint32_t((d[4] << 8) | d[5]);
    size_t i = 6;
    while (i < bytes && d[i] == 0xFF && i < 6 + 16)
        ++i;  // stuffing
    if (i >= bytes)
        return 0;
    if ((d[i] & 0xC0) == 0x40)
        i += 2;  // STD buffer
    if (i >= bytes)
        return 0;
    pes->pts = pes->dts = PTS_NO_VALUE;
    if ((d[i] & 0xF0) == 0x20) {
        if (i + 5 > bytes)
            return 0;
        pes->pts = pes->dts = readTs(d + i);
        i += 5;
    } else if ((d[i] & 0xF0) == 0x30) {
        if (i + 10 > bytes)
            return 0;
        pes->pts = readTs(d + i);
        pes->dts = readTs(d + i + 5);
        i += 10;
    } else if (d[i] == 0x0F) {
        i += 1;
    } else {
        return 0;
    }
    if (pes->len)
        pes->len = pes->len >= i - 6 ? uint32_t(pes->len - (i - 6)) : 0;
    return i;
}

// ---- access units ----

const uint8_t* mpeg_h264_find_nalu(const uint8_t* p, const uint8_t* end, int* startCode) {
    const uint8_t* start = p;
    // Compared as lengths: p + 3 may lie past the buffer (or p be null for no data at all).
    for (; end - p >= 3; ++p) {
        if (p[0] == 0 && p[1] == 0 && p[2] == 1) {
            // The check against start prevents a read before the buffer. For 00 00 00 01 67 the
            // match is at offset 1 with a zero before it, so the length is 4 and the result points
            // to 67.
            if (startCode)
                *startCode = (p > start && p[-1] == 0) ? 4 : 3;
            return p + 3;
        }
    }
    return end;
}

namespace {

// Walks start codes from data; classify(header, bytes left) returns -1 when
// the header is not complete yet, 1 for a non-VCL unit that may only precede
// a picture, 2 for a slice that continues a picture, 3 for a slice that
// begins one, 0 otherwise. Returns the offset of the start code that begins
// the next access unit, or -1; *resume is where a later scan of more data
// should go on without looking at any unit twice.
template <typename Classify>
int findNewAccessUnit(const uint8_t* data, size_t bytes, int* vcl, size_t* resume,
                      Classify classify) {
    const uint8_t* end = data + bytes;
    const uint8_t* p = data;
    while (true) {
        int sc = 3;
        const uint8_t* h = mpeg_h264_find_nalu(p, end, &sc);
        if (h >= end) {
            // A start code may straddle the end: look at its bytes again.
            const uint8_t* back = end - p > 3 ? end - 3 : p;
            if (resume)
                *resume = size_t(back - data);
            return -1;
        }
        int kind = classify(h, size_t(end - h));
        if (kind < 0) {
            // The unit was not counted, so the next scan restarts at its start code and classifies
            // it once enough bytes are there.
            if (resume)
                *resume = size_t(h - 3 - data);
            return -1;
        }
        // The extra zero of a 4-byte start code belongs to the unit it introduces, so the cut is
        // placed before it.
        const uint8_t* startCode = h - 3;
        if (startCode > data && startCode[-1] == 0)
            --startCode;
        // A boundary needs at least one slice behind it. Parameter sets or delimiters that come
        // before the first slice therefore stay in the same unit as that slice.
        if ((kind == 1 || kind == 3) && *vcl > 0)
            return int(startCode - data);
        if (kind >= 2)
            ++*vcl;
        p = h;
    }
}

// Needs the header byte and the first slice byte. For example, 65 88 is type 5 with the top bit
// set, so it begins a picture (3), while 67 is a parameter set (1).
int h264Classify(const uint8_t* h, size_t left) {
    if (left < 2)
        return -1;
    int t = h[0] & 0x1F;
    // first_mb_in_slice == 0 is the one-bit code "1".
    if (t == 1 || t == 2 || t == 5)
        return (h[1] & 0x80) ? 3 : 2;
    if ((t >= 6 && t <= 9) || (t >= 14 && t <= 18))
        return 1;
    return 0;
}

// The H.265 header takes two bytes, so the first slice flag is in the third. A header of 40 01 is
// type 32 in layer 0, which may only precede a picture (1).
int h265Classify(const uint8_t* h, size_t left) {
    if (left < 3)
        return -1;
    int t = (h[0] >> 1) & 0x3F;
    int layer = ((h[0] & 1) << 5) | (h[1] >> 3);
    if (t <= 31)
        return (h[2] & 0x80) ? 3 : 2;  // first_slice_segment_in_pic_flag
    if (layer == 0 &&
        ((t >= 32 && t <= 35) || t == 39 || (t >= 41 && t <= 44) || (t >= 48 && t <= 55)))
        return 1;
    return 0;
}

// The two classifiers differ only in how they read a header. The public wrappers pass no resume
// pointer, so their callers must manage where to continue themselves.
int findUnit(bool hevc, const uint8_t* data, size_t bytes, int* vcl, size_t* resume) {
    return hevc ? findNewAccessUnit(data, bytes, vcl, resume, h265Classify)
                : findNewAccessUnit(data, bytes, vcl, resume, h264Classify);
}

}  // namespace

int mpeg_h264_find_new_access_unit(const uint8_t* data, size_t bytes, int* vcl) {
    return findUnit(false, data, bytes, vcl, nullptr);
}

int mpeg_h265_find_new_access_unit(const uint8_t* data, size_t bytes, int* vcl) {
    return findUnit(true, data, bytes, vcl, nullptr);
}

// Parameter sets and other non-slice units are stepped over, and the first slice decides the
// answer. Its header byte is enough, so the slice data may be cut short.
int mpeg_h264_find_keyframe(const uint8_t* data, size_t bytes) {
    const uint8_t* end = data + bytes;
    const uint8_t* p = data;
    while (p < end) {
        const uint8_t* h = mpeg_h264_find_nalu(p, end, nullptr);
        if (h >= end)
            return 0;
        int t = h[0] & 0x1F;
        if (t >= 1 && t <= 5)
            return t == 5 ? 1 : 0;
        p = h;
    }
    return 0;
}

// ---- assembly ----

namespace {

// Adds payload to the assembly buffer, or returns 22 at the size limit or 12 when memory runs out.
// On either error the bytes already held are unchanged; pes_packet is the one that discards them.
int mpeg_packet_append(Stream* s, const uint8_t* data, size_t bytes) {
    if (bytes == 0)
        return 0;  // a PES whose header fills its packet: nothing to keep (and no buffer yet)
    size_t need = s->size + bytes;
    if (need > TS_PACKET_MAX_BYTES)
        return 22;
    if (need > s->data.size()) {
        // A packet carries at most 184 payload bytes, so 2048 spare bytes let about eleven more
        // arrive before the next resize.
        size_t cap = need + 2048;
        if (cap > TS_PACKET_MAX_BYTES)
            cap = TS_PACKET_MAX_BYTES;
        try {
            s->data.resize(cap);
        } catch (const std::bad_alloc&) {
            return 12;
        }
    }
    std::memcpy(s->data.data() + s->size, data, bytes);
    s->size += bytes;
    return 0;
}

// Size, marks, vcl and scanFrom describe the same bytes and must be cleared together. The
// allocation is kept for the next frame.
void resetAssembly(Stream* s) {
    s->size = 0;
    s->marks.clear();
    s->vcl = 0;
    s->scanFrom = 0;
}

// Skips the access-unit delimiters at the front of an access unit.
size_t leadingAudBytes(const uint8_t* d, size_t n, bool hevc) {
    size_t at = 0;
    while (at < n) {
        int sc = 3;
        const uint8_t* h = mpeg_h264_find_nalu(d + at, d + n, &sc);
        if (h >= d + n)
            break;
        size_t start = size_t(h - d) - size_t(sc);
        if (start != at)
            break;  // something before the start code
        // Type 35 is the H.265 delimiter and type 9 the H.264 one. For 00 00 00 01 09 F0 00 00 00
        // 01 67 the first pass moves at to 6, and the second stops at type 7, so 6 bytes are
        // skipped.
        int t = hevc ? (h[0] >> 1) & 0x3F : h[0] & 0x1F;
        if (t != (hevc ? 35 : 9))
            break;
        const uint8_t* next = mpeg_h264_find_nalu(h, d + n, &sc);
        // Nothing follows the delimiter, so the whole unit is skipped and emit drops it as empty.
        if (next >= d + n)
            return n;
        at = size_t(next - d) - size_t(sc);
    }
    return at;
}

// The data pointer refers to the stream's own buffer, which is reused once the callback returns.
// The callback must copy what it wants to keep and must not destroy the demuxer.
int emit(ts_demuxer_t* ts, Program* p, Stream* s, const uint8_t* d, size_t n, const PesMark& m) {
    if (!ts->onpacket || n == 0)
        return 0;
    return ts->onpacket(ts->param, p->pn, s->pid, s->codecid, m.flags, m.pts, m.dts, d, n);
}

// Hands out every complete access unit in the buffer of a video stream.
int videoUnits(ts_demuxer_t* ts, Program* p, Stream* s) {
    bool hevc = s->codecid == PSI_STREAM_H265;
    while (true) {
        size_t from = s->scanFrom;
        size_t resume = 0;
        // The result is relative to the start of the scan: from 1000 with an offset of 200 means a
        // cut at 1200.
        int off = findUnit(hevc, s->data.data() + from, s->size - from, &s->vcl, &resume);
        if (off < 0) {
            s->scanFrom = from + resume;
            return 0;
        }
        size_t cut = from + size_t(off);
        // A unit takes the timestamps of the PES in which it began, even if later PES packets
        // supplied more of its bytes.
        PesMark m = s->marks.empty() ? PesMark{0, PTS_NO_VALUE, PTS_NO_VALUE, 0} : s->marks.front();
        size_t aud = leadingAudBytes(s->data.data(), cut, hevc);
        int r = emit(ts, p, s, s->data.data() + aud, cut - aud, m);
        // Done whatever the callback returned, so a unit that stops the input is not delivered a
        // second time.
        std::memmove(s->data.data(), s->data.data() + cut, s->size - cut);
        s->size -= cut;
        // The next unit begins at cut, in the last PES that started there or before.
        std::vector<PesMark> kept;
        for (const PesMark& pm : s->marks) {
            // With marks at 0, 1000 and 3000 and a cut at 1200, the second replaces the first and
            // becomes offset 0, and the third becomes 1800.
            if (pm.offset <= cut)
                kept.assign(1, PesMark{0, pm.pts, pm.dts, pm.flags});
            else
                kept.push_back(PesMark{pm.offset - cut, pm.pts, pm.dts, pm.flags});
        }
        s->marks.swap(kept);
        // The unit that caused the cut was not yet counted, so scanning it again from offset 0
        // with a count of 0 gives the right total.
        s->vcl = 0;
        s->scanFrom = 0;
        if (r != 0)
            return r;
    }
}

// Emits everything buffered as one packet. An empty buffer is not an error, so this can be called
// again after a PES has already been handed out.
int flushOther(ts_demuxer_t* ts, Program* p, Stream* s) {
    if (s->size == 0)
        return 0;
    PesMark m = s->marks.empty() ? PesMark{0, PTS_NO_VALUE, PTS_NO_VALUE, 0} : s->marks.front();
    int r = emit(ts, p, s, s->data.data(), s->size, m);
    resetAssembly(s);
    return r;
}

// Adds one transport packet's payload to its stream. Video is cut by content and ignores PES
// borders, while other codecs end at the announced length or, when none was given, at the next PES
// start.
int pes_packet(ts_demuxer_t* ts, Program* p, Stream* s, const uint8_t* d, size_t bytes,
               bool start) {
    int r = 0;
    if (start) {
        pes_header_t h;
        size_t n = pes_read_header(&h, d, bytes);
        if (n == 0) {
            s->started = false;
            return 0;
        }
        // Must come before the new mark is added; otherwise the old bytes and the new PES would be
        // emitted together.
        if (!isVideo(s->codecid)) {
            r = flushOther(ts, p, s);
            if (r)
                return r;
        }
        s->pes = h;
        s->started = true;
        s->received = 0;
        // The mark is placed at the current end of the buffer, where this PES's payload is about
        // to go. The key-frame flag comes from the alignment bit in the header, not from looking
        // at the slices.
        s->marks.push_back(
            PesMark{s->size, h.pts, h.dts, h.data_alignment_indicator ? MPEG_FLAG_IDR_FRAME : 0});
        d += n;
        bytes -= n;
    } else if (!s->started) {
        return 0;  // a continuation of a PES we never saw begin
    }
    // Drops bytes beyond the announced payload. With a length of 100 and 90 received, only 10
    // bytes of the next packet are kept.
    if (s->pes.len && s->received + bytes > s->pes.len)
        bytes = s->pes.len - s->received;
    int e = mpeg_packet_append(s, d, bytes);
    if (e) {
        // The partial frame cannot be completed any more, so the stream waits for its next PES
        // start.
        resetAssembly(s);
        s->started = false;
        return e;
    }
    s->received += uint32_t(bytes);
    if (isVideo(s->codecid))
        return videoUnits(ts, p, s);
    if (s->pes.len && s->received >= s->pes.len)
        return flushOther(ts, p, s);
    return 0;
}

}  // namespace

// ---- demuxer ----

ts_demuxer_t* ts_demuxer_create(ts_demuxer_onpacket onpacket, void* param) {
    ts_demuxer_t* ts = new (std::nothrow) ts_demuxer_t;
    if (!ts)
        return nullptr;
    ts->onpacket = onpacket;
    ts->param = param;
    return ts;
}

int ts_demuxer_destroy(ts_demuxer_t* ts) {
    delete ts;
    return 0;
}

void ts_demuxer_set_notify(ts_demuxer_t* ts, ts_demuxer_onstream notify, void* param) {
    if (!ts)
        return;
    ts->notify = notify;
    ts->notifyParam = param;
}

// Routes one packet by PID. Section results are ignored, so a damaged table leaves the return
// value at 0; only elementary stream data can produce another one.
int ts_demuxer_input(ts_demuxer_t* ts, const uint8_t* data, size_t bytes) {
    if (!ts || !data || bytes != TS_PACKET_SIZE || data[0] != 0x47)
        return 0;
    if (data[1] & 0x80)
        return 0;  // transport error
    bool start = data[1] & 0x40;
    uint16_t pid = uint16_t(((data[1] & 0x1F) << 8) | data[2]);
    uint8_t afc = (data[3] >> 4) & 3;
    size_t off = 4;
    // The adaptation field is a length byte plus that many bytes. A length of 7 puts the payload
    // at offset 12, and a length that runs past the packet is caught by the next check.
    if (afc & 2)
        off += 1 + data[4];
    if (!(afc & 1) || off >= TS_PACKET_SIZE)
        return 0;
    const uint8_t* payload = data + off;
    size_t n = TS_PACKET_SIZE - off;
    auto section = [&](auto read) {
        if (!start)
            return;  // sections that span packets are not taken
        // The pointer field gives the number of bytes belonging to an earlier section before a new
        // one starts.
        size_t pointer = payload[0];
        if (1 + pointer >= n)
            return;
        read(payload + 1 + pointer, n - 1 - pointer);
    };
    if (pid == 0) {
        section([&](const uint8_t* d, size_t b) { pat_read(ts, d, b); });
        return 0;
    }
    if (pid == 0x11) {
        section([&](const uint8_t* d, size_t b) { sdt_read(ts, d, b); });
        return 0;
    }
    // Tested before the stream PIDs, so a PID listed in the PAT is always read as a PMT.
    if (Program* prog = pat_find(ts, pid)) {
        section([&](const uint8_t* d, size_t b) { pmt_read(ts, prog, d, b); });
        return 0;
    }
    for (auto& p : ts->programs) {
        for (auto& s : p->streams) {
            if (s->pid == pid)
                return pes_packet(ts, p.get(), s.get(), payload, n, start);
        }
    }
    return 0;
}

// Delivers what is still buffered at the end of input. Results from the callback are not passed
// on, and every stream then waits for a new PES start.
int ts_demuxer_flush(ts_demuxer_t* ts) {
    if (!ts)
        return 0;
    static const uint8_t h264Aud[] = {0, 0, 0, 1, 0x09, 0xF0};
    static const uint8_t h265Aud[] = {0, 0, 0, 1, 0x46, 0x01, 0x50};
    for (auto& p : ts->programs) {
        for (auto& s : p->streams) {
            Stream* st = s.get();
            if (isVideo(st->codecid)) {
                if (st->size == 0)
                    continue;
                bool hevc = st->codecid == PSI_STREAM_H265;
                // The appended delimiter acts as the start of a next unit, which makes videoUnits
                // release the last one. Each array is just long enough for its classifier to
                // decide. If no slice was seen there is no boundary, and the reset below discards
                // the bytes.
                if (mpeg_packet_append(st, hevc ? h265Aud : h264Aud,
                                       hevc ? sizeof h265Aud : sizeof h264Aud) == 0)
                    videoUnits(ts, p.get(), st);
                resetAssembly(st);
            } else {
                flushOther(ts, p.get(), st);
            }
            st->started = false;
        }
    }
    return 0;
}

// Copies the stored names, shortened to fit and always terminated. They are empty strings until an
// SDT has described the program, and -1 means the program is unknown.
int ts_demuxer_getservice(ts_demuxer_t* ts, int program, char* provider, int nprovider, char* name,
                          int nname) {
    if (!ts)
        return -1;
    Program* p = findProgram(ts, program);
    if (!p)
        return -1;
    if (provider && nprovider > 0)
        std::snprintf(provider, size_t(nprovider), "%s", p->provider);
    if (name && nname > 0)
        std::snprintf(name, size_t(nname), "%s", p->name);
    return 0;
}

// ---- writers ----

namespace {
// Stores the CRC with the high byte first, the order that makes the check over the full section in
// sectionCheck come out as 0.
void putCrc(uint8_t* section, size_t lenBeforeCrc) {
    uint32_t crc = mpeg_crc32(0xFFFFFFFFu, section, lenBeforeCrc);
    section[lenBeforeCrc] = uint8_t(crc >> 24);
    section[lenBeforeCrc + 1] = uint8_t(crc >> 16);
    section[lenBeforeCrc + 2] = uint8_t(crc >> 8);
    section[lenBeforeCrc + 3] = uint8_t(crc);
}
}  // namespace

// Builds one complete section without the pointer field. One program gives 8 + 4 + 4 = 16 bytes.
// The format allows 1024, but ts_demuxer_input reads only sections that fit in one packet, at most
// 183 bytes, or 42 programs here.
size_t pat_write(uint16_t tsid, uint8_t version, const uint16_t* programs, const uint16_t* pmtPids,
                 int count, uint8_t* out, size_t capacity) {
    if (count < 0)
        return 0;
    size_t total = 8 + size_t(count) * 4 + 4;
    if (!out || capacity < total || total - 3 > 1021)
        return 0;
    size_t len = total - 3;
    out[0] = 0x00;
    out[1] = uint8_t(0xB0 | ((len >> 8) & 0x0F));
    out[2] = uint8_t(len);
    out[3] = uint8_t(tsid >> 8);
    out[4] = uint8_t(tsid);
    // The version sits in bits 1 to 5. The lowest bit marks the table as currently valid, and the
    // top two are reserved bits set to 1.
    out[5] = uint8_t(0xC1 | ((version & 0x1F) << 1));
    out[6] = out[7] = 0;
    for (int i = 0; i < count; ++i) {
        uint8_t* e = out + 8 + i * 4;
        e[0] = uint8_t(programs[i] >> 8);
        e[1] = uint8_t(programs[i]);
        e[2] = uint8_t(0xE0 | ((pmtPids[i] >> 8) & 0x1F));
        e[3] = uint8_t(pmtPids[i]);
    }
    putCrc(out, total - 4);
    return total;
}

// Writes stream entries first and the header last, because the section length is known only after
// the entries. One H.264 stream gives 12 + 5 + 4 = 21 bytes and a length field of 18.
size_t pmt_write(uint16_t program, uint8_t version, uint16_t pcrPid, const ts_stream_desc* streams,
                 int count, uint8_t* out, size_t capacity) {
    if (!out || count < 0)
        return 0;
    size_t at = 12;
    // Counts the four CRC bytes along with each entry, so an accepted entry still leaves room for
    // them.
    auto room = [&](size_t n) { return at + n + 4 <= capacity; };
    for (int i = 0; i < count; ++i) {
        bool opus = streams[i].codecid == PSI_STREAM_AUDIO_OPUS;
        size_t esLen = opus ? 6 + 4 : 0;
        if (!room(5 + esLen))
            return 0;
        uint8_t* e = out + at;
        e[0] = opus ? uint8_t(PSI_STREAM_PRIVATE_DATA) : streams[i].codecid;
        e[1] = uint8_t(0xE0 | ((streams[i].pid >> 8) & 0x1F));
        e[2] = uint8_t(streams[i].pid);
        e[3] = uint8_t(0xF0 | ((esLen >> 8) & 0x0F));
        e[4] = uint8_t(esLen);
        if (opus) {
            // Opus goes out as private data plus two descriptors, the same pair pmt_read looks for
            // to restore the codec and channel configuration.
            const uint8_t desc[10] = {0x05, 4,    'O', 'p',  'u',
                                      's',  0x7F, 2,   0x80, streams[i].opusChannels};
            std::memcpy(e + 5, desc, sizeof desc);
        }
        at += 5 + esLen;
    }
    size_t len = at + 4 - 3;
    if (len > 1021)
        return 0;
    out[0] = 0x02;
    out[1] = uint8_t(0xB0 | ((len >> 8) & 0x0F));
    out[2] = uint8_t(len);
    out[3] = uint8_t(program >> 8);
    out[4] = uint8_t(program);
    out[5] = uint8_t(0xC1 | ((version & 0x1F) << 1));
    out[6] = out[7] = 0;
    out[8] = uint8_t(0xE0 | ((pcrPid >> 8) & 0x1F));
    out[9] = uint8_t(pcrPid);
    out[10] = 0xF0;
    out[11] = 0;
    putCrc(out, at);
    return at + 4;
}

size_t pes_write_header(uint8_t streamId, int64_t pts, int64_t dts, bool video, uint8_t* out,
                        size_t capacity) {
    // A DTS equal to the PTS is left out, since pes_read_header fills it in from the PTS. For
    // streams other than video it is never written.
    bool both = video && dts != PTS_NO_VALUE && dts != pts;
    size_t hlen = pts == PTS_NO_VALUE ? 0 : (both ? 10 : 5);
    if (!out || capacity < 9 + hlen)
        return 0;
    out[0] = 0;
    out[1] = 0;
    out[2] = 1;
    out[3] = streamId;
    out[4] = out[5] = 0;  // the caller sets the length when it is known
    out[6] = 0x80;
    out[7] = uint8_t(hlen == 0 ? 0 : (both ? 0xC0 : 0x80));
    out[8] = uint8_t(hlen);
    // Inverse of readTs. The four-bit prefix tells the fields apart: 2 for a lone PTS, 3 for a PTS
    // followed by a DTS, and 1 for that DTS. Bits above the 33rd are lost.
    auto put = [](uint8_t* p, uint8_t prefix, int64_t v) {
        p[0] = uint8_t((prefix << 4) | (((v >> 30) & 0x07) << 1) | 1);
        p[1] = uint8_t(v >> 22);
        p[2] = uint8_t((((v >> 15) & 0x7F) << 1) | 1);
        p[3] = uint8_t(v >> 7);
        p[4] = uint8_t(((v & 0x7F) << 1) | 1);
    };
    if (hlen)
        put(out + 9, both ? 3 : 2, pts);
    if (both)
        put(out + 14, 1, dts);
    return 9 + hlen;
}
