// MPEG-2 transport-stream demuxer (PAT, PMT, SDT, PES) with H.264/H.265
// access-unit assembly, and the PSI/PES writers.
#pragma once

#include <cstddef>
#include <cstdint>

// Stream types (ISO/IEC 13818-1 stream_type); Opus is this library's own.
enum {
    PSI_STREAM_AAC = 0x0F,
    PSI_STREAM_H264 = 0x1B,
    PSI_STREAM_H265 = 0x24,
    PSI_STREAM_PRIVATE_DATA = 0x06,
    PSI_STREAM_AUDIO_G711A = 0x90,
    PSI_STREAM_AUDIO_G711U = 0x91,
    PSI_STREAM_AUDIO_OPUS = 0x9C,
};

constexpr int64_t PTS_NO_VALUE = INT64_MIN;
constexpr size_t TS_PACKET_SIZE = 188;
constexpr size_t TS_PACKET_MAX_BYTES = 10 * 1024 * 1024;
enum { MPEG_FLAG_IDR_FRAME = 0x0001 };

// Returns 0 to go on; anything else stops ts_demuxer_input and is returned by it.
using ts_demuxer_onpacket = int (*)(void* param, int program, int stream, int codecid, int flags,
                                    int64_t pts, int64_t dts, const void* data, size_t bytes);
// Called once per stream of a program whose stream count changed.
using ts_demuxer_onstream = void (*)(void* param, int program, int stream, int codecid,
                                     const void* extra, int bytes, int finish);

struct ts_demuxer_t;

ts_demuxer_t* ts_demuxer_create(ts_demuxer_onpacket onpacket, void* param);
int ts_demuxer_destroy(ts_demuxer_t* ts);
// One 188-byte packet. 0, the callback's result, 22 (a stream's packet would
// pass 10 MiB) or 12 (no memory). Malformed packets are ignored.
int ts_demuxer_input(ts_demuxer_t* ts, const uint8_t* data, size_t bytes);
int ts_demuxer_flush(ts_demuxer_t* ts);
int ts_demuxer_getservice(ts_demuxer_t* ts, int program, char* provider, int nprovider, char* name,
                          int nname);
void ts_demuxer_set_notify(ts_demuxer_t* ts, ts_demuxer_onstream notify, void* param);

// CRC-32 of ISO/IEC 13818-1 Annex A (0x04C11DB7, initial 0xFFFFFFFF, no final xor).
uint32_t mpeg_crc32(uint32_t crc, const uint8_t* data, size_t bytes);

// Access-unit helpers over Annex B data.
// Position just after the next start code at or after p (its length, 3 or 4,
// in *startCode), or end.
const uint8_t* mpeg_h264_find_nalu(const uint8_t* p, const uint8_t* end, int* startCode);
// Offset of the start code that begins the next access unit, or -1. *vcl
// counts the slices seen in the current one.
int mpeg_h264_find_new_access_unit(const uint8_t* data, size_t bytes, int* vcl);
int mpeg_h265_find_new_access_unit(const uint8_t* data, size_t bytes, int* vcl);
// 1 when the first H.264 slice (types 1..5) is an IDR slice.
int mpeg_h264_find_keyframe(const uint8_t* data, size_t bytes);

// Section and header writers (for tests and tools).
struct ts_stream_desc {
    uint16_t pid;
    uint8_t codecid;
    uint8_t opusChannels;  // for PSI_STREAM_AUDIO_OPUS
};
// Return the bytes written, or 0 when the buffer is too small.
size_t pat_write(uint16_t tsid, uint8_t version, const uint16_t* programs, const uint16_t* pmtPids,
                 int count, uint8_t* out, size_t capacity);
size_t pmt_write(uint16_t program, uint8_t version, uint16_t pcrPid, const ts_stream_desc* streams,
                 int count, uint8_t* out, size_t capacity);
size_t pes_write_header(uint8_t streamId, int64_t pts, int64_t dts, bool video, uint8_t* out,
                        size_t capacity);

struct pes_header_t {
    uint8_t sid = 0;
    uint32_t len = 0;  // payload bytes announced (0: unbounded)
    uint8_t flags1 = 0, flags2 = 0;
    uint8_t data_alignment_indicator = 0;
    int64_t pts = PTS_NO_VALUE, dts = PTS_NO_VALUE;
    int64_t escr = 0;
    uint32_t es_rate = 0;
};
// Header length (9 + header data length), or 0 when data holds less or is not a PES header.
size_t pes_read_header(pes_header_t* pes, const uint8_t* data, size_t bytes);
// MPEG-1 system-stream form; header length or 0.
size_t pes_read_mpeg1_header(pes_header_t* pes, const uint8_t* data, size_t bytes);

// Timestamp helpers of the TS-to-MP4 converter (90 kHz in, milliseconds out).
int64_t calcuVideoTS(int64_t ts90k);
int64_t calcuAudioTS(int64_t ts90k);
// "%d:%02d:%02d.%03d" or "(null)"; buf holds at least 32 bytes.
char* ftimestamp(int64_t ts90k, char* buf);
