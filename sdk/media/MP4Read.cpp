/*
 * Reads a recording through libavformat and hands it out one frame at a time as a fixed head
 * followed by a payload that can be decoded on its own. H.264 goes from length-prefixed to Annex
 * B, with SPS and PPS put before key frames, and AAC gets an ADTS head; other codecs are copied as
 * they are. A file must be opened before frames are read, and a requested start position is only
 * noted until the next read performs the seek. The C functions at the end check the handle and
 * forward to the object.
 */
#include "MP4Read.h"
#include "JX_MP4.h"

#include <cstring>
#include <new>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "Adts.h"

namespace {

// Writes the 24-byte media frame head.
void writeHead(uint8_t* out, int codec, uint8_t kind, int length, int64_t ms) {
    // Called last, once the payload length is known. The time is narrowed to 32 bits, and memcpy
    // is used because out need not be aligned for the struct.
    MediaFrameHead h{};
    h.codec = codec;
    h.kind = kind;
    h.length = length;
    h.timestamp = static_cast<int32_t>(ms);
    std::memcpy(out, &h, sizeof h);
}

const uint8_t kStart[4] = {0, 0, 0, 1};

// Length-prefixed NAL units to Annex B. Returns the bytes written, or -1
// when they would not fit (or the units are malformed).
long toAnnexB(const uint8_t* in, int size, int lengthSize, uint8_t* out, long capacity) {
    long at = 0;
    int pos = 0;
    while (pos + lengthSize <= size) {
        uint32_t len = 0;
        for (int k = 0; k < lengthSize; ++k)
            len = (len << 8) | in[pos + k];
        pos += lengthSize;
        // Comes before the casts below: once len is known to fit in the rest of the packet, it
        // also fits an int.
        if (len > static_cast<uint32_t>(size - pos))
            return -1;
        if (at + 4 + static_cast<long>(len) > capacity)
            return -1;
        std::memcpy(out + at, kStart, 4);
        std::memcpy(out + at + 4, in + pos, len);
        at += 4 + len;
        pos += static_cast<int>(len);
    }
    return at;
}

// First SPS and PPS of an avcC record, each behind a start code.
long avcCParameterSets(const uint8_t* e, int size, uint8_t* out, long capacity, int* lengthSize) {
    // A record without extradata has size 0 and is refused here before any byte is read.
    if (size < 7 || e[0] != 1)
        return -1;
    *lengthSize = (e[4] & 3) + 1;
    int at = 5;
    // The upper three bits are reserved, so 0xE1 means one SPS.
    int numSps = e[at++] & 0x1F;
    if (numSps < 1)
        return -1;
    long written = 0;
    // Copies the unit at pos and moves pos behind it, which lets the SPS and PPS calls follow each
    // other. Nothing is written unless the whole unit and its start code fit.
    auto copyUnit = [&](int& pos) -> bool {
        if (pos + 2 > size)
            return false;
        int len = (e[pos] << 8) | e[pos + 1];
        pos += 2;
        if (pos + len > size || written + 4 + len > capacity)
            return false;
        std::memcpy(out + written, kStart, 4);
        std::memcpy(out + written + 4, e + pos, len);
        written += 4 + len;
        pos += len;
        return true;
    };
    if (!copyUnit(at))
        return -1;
    // The skipped units must be walked because the PPS count lies directly behind the last SPS.
    for (int i = 1; i < numSps; ++i) {  // skip the others
        if (at + 2 > size)
            return -1;
        at += 2 + ((e[at] << 8) | e[at + 1]);
    }
    // A record that ends here, or has a PPS count of 0, still succeeds with the SPS alone.
    if (at >= size)
        return written;
    int numPps = e[at++];
    if (numPps > 0 && !copyUnit(at))
        return -1;
    return written;
}

}  // namespace

// The packet outlives CloseMp4File so that it can be reused by the next open; only the destructor
// releases it.
MP4Read::~MP4Read() {
    CloseMp4File();
    av_packet_free(&m_packet);
}

// Returns 0, -1 for a null path, -2 when the file cannot be opened or probed, or -3 when it has
// neither video nor audio. Any file already open is closed first, even if the new one then fails.
// info may be null.
int MP4Read::OpenMp4File(const char* path, Mp4FileInfo* info) {
    if (!path)
        return -1;
    CloseMp4File();
    std::strncpy(m_path, path, sizeof m_path - 1);
    m_path[sizeof m_path - 1] = 0;
    AVDictionary* opts = nullptr;
    av_dict_set(&opts, "timeout", "200000", 0);
    // The full path is opened: a shortened one could name another file.
    int r = avformat_open_input(&m_ctx, path, nullptr, &opts);
    // The open call leaves options it did not use in the dictionary, so it is freed on success and
    // failure alike.
    av_dict_free(&opts);
    if (r < 0) {
        m_ctx = nullptr;
        return -2;
    }
    if (avformat_find_stream_info(m_ctx, nullptr) < 0) {
        avformat_close_input(&m_ctx);
        return -2;
    }
    m_video = m_audio = -1;
    // With several streams of one type the last one wins, and packets of the others are not
    // delivered.
    for (unsigned i = 0; i < m_ctx->nb_streams; ++i) {
        AVMediaType t = m_ctx->streams[i]->codecpar->codec_type;
        if (t == AVMEDIA_TYPE_VIDEO)
            m_video = static_cast<int>(i);
        if (t == AVMEDIA_TYPE_AUDIO)
            m_audio = static_cast<int>(i);
    }
    if (m_video < 0 && m_audio < 0) {
        avformat_close_input(&m_ctx);
        return -3;
    }
    if (info) {
        std::memset(info, 0, sizeof *info);
        if (m_video >= 0) {
            const AVCodecParameters* p = m_ctx->streams[m_video]->codecpar;
            info->videoCodec = p->codec_id == AV_CODEC_ID_MJPEG  ? JX_CODEC_MJPEG
                               : p->codec_id == AV_CODEC_ID_H264 ? JX_CODEC_H264
                                                                 : 0;
            info->width = p->width;
            info->height = p->height;
        }
        if (m_audio >= 0) {
            const AVCodecParameters* p = m_ctx->streams[m_audio]->codecpar;
            info->audioCodec = p->codec_id == AV_CODEC_ID_AAC          ? JX_CODEC_AAC
                               : p->codec_id == AV_CODEC_ID_ADPCM_G726 ? JX_CODEC_G726
                               : p->codec_id == AV_CODEC_ID_PCM_ALAW   ? JX_CODEC_G711A
                                                                       : 0;
            info->sampleRate = p->sample_rate;
            info->bitsPerSample = 16;
            info->channels = p->ch_layout.nb_channels;
        }
        // Whole seconds, rounded down: 12.9 s is reported as 12. An unknown duration is negative
        // in libavformat and becomes 0.
        info->duration =
            m_ctx->duration > 0 ? static_cast<int32_t>(m_ctx->duration / AV_TIME_BASE) : 0;
        info->fileSize = m_ctx->pb ? avio_size(m_ctx->pb) : 0;
    }
    // Drops a start position left over from the previous file.
    m_beginPos = -1;
    m_open = true;
    if (!m_packet)
        m_packet = av_packet_alloc();
    return 0;
}

int MP4Read::CloseMp4File() {
    if (m_ctx)
        avformat_close_input(&m_ctx);
    m_open = false;
    m_video = m_audio = -1;
    return 0;
}

// Returns 0 even when the request is ignored because no file is open or seconds is negative.
int MP4Read::SetBeginPos(int seconds) {
    if (m_open && seconds >= 0)
        m_beginPos = seconds;
    return 0;
}

// Returns 0 for a packet read, -1 for a bad buffer, -2 when nothing is open, -3 at the end or on a
// read error, -4 for unusable parameter sets and -5 when the payload does not fit or is malformed.
// A packet from neither chosen stream also gives 0, with the head left all zero, so callers must
// look at the length.
int MP4Read::ReadOneFrame(uint8_t* out, int capacity) {
    if (!out || capacity < kMediaFrameCapacity)
        return -1;
    if (!m_open || !m_ctx || !m_packet)
        return -2;
    std::memset(out, 0, static_cast<size_t>(capacity));
    if (m_beginPos >= 0) {
        // Stream -1 makes the target a time in AV_TIME_BASE units, and the backward flag asks for
        // a key frame at or before it, so decoding can begin there.
        av_seek_frame(m_ctx, -1, static_cast<int64_t>(m_beginPos) * AV_TIME_BASE,
                      AVSEEK_FLAG_BACKWARD);
        m_beginPos = -1;
    }
    if (av_read_frame(m_ctx, m_packet) < 0)
        return -3;
    int result = 0;
    const int index = m_packet->stream_index;
    AVStream* st = m_ctx->streams[index];
    // Decoding time stands in for a missing presentation time; with neither, the frame is stamped
    // 0. A pts of 90000 in a 1/90000 time base becomes 1000 ms.
    int64_t pts = m_packet->pts != AV_NOPTS_VALUE ? m_packet->pts : m_packet->dts;
    int64_t ms = pts == AV_NOPTS_VALUE ? 0 : av_rescale_q(pts, st->time_base, AVRational{1, 1000});
    uint8_t* payload = out + sizeof(MediaFrameHead);
    long room = capacity - static_cast<long>(sizeof(MediaFrameHead));
    const AVCodecParameters* par = st->codecpar;
    bool key = m_packet->flags & AV_PKT_FLAG_KEY;
    if (index == m_video) {
        if (par->codec_id == AV_CODEC_ID_H264) {
            long at = 0;
            int lengthSize = 4;
            // Key frames take the prefix size from the same record that supplies their parameter
            // sets. Other frames read only the size, and keep 4 when there is no avcC record.
            if (key) {
                at = avcCParameterSets(par->extradata, par->extradata_size, payload, room,
                                       &lengthSize);
                if (at <= 0)
                    result = -4;
            } else if (par->extradata_size >= 5 && par->extradata[0] == 1) {
                lengthSize = (par->extradata[4] & 3) + 1;
            }
            if (result == 0) {
                // The picture goes behind the at bytes of parameter sets, so the room shrinks by
                // the same amount and the head reports the sum.
                long n =
                    toAnnexB(m_packet->data, m_packet->size, lengthSize, payload + at, room - at);
                if (n < 0)
                    result = -5;
                else
                    writeHead(out, JX_CODEC_H264, key ? 0 : 1, static_cast<int>(at + n), ms);
            }
        } else {
            if (m_packet->size > room) {
                result = -5;
            } else {
                std::memcpy(payload, m_packet->data, m_packet->size);
                writeHead(out, par->codec_id == AV_CODEC_ID_MJPEG ? JX_CODEC_MJPEG : 0, key ? 0 : 1,
                          m_packet->size, ms);
            }
        }
    } else if (index == m_audio) {
        if (par->codec_id == AV_CODEC_ID_AAC) {
            // Seven bytes is an ADTS head without a checksum, and the length ADTS stores counts
            // the head too.
            int L = m_packet->size + 7;
            if (L > room) {
                result = -5;
            } else {
                int sampling = adts::samplingIndex(par->sample_rate);
                adts::writeHead(payload, sampling < 0 ? 8 : sampling, par->ch_layout.nb_channels,
                                L);
                std::memcpy(payload + 7, m_packet->data, m_packet->size);
                writeHead(out, JX_CODEC_AAC, 14, L, ms);
            }
        } else if (m_packet->size > room) {
            result = -5;
        } else {
            int codec = par->codec_id == AV_CODEC_ID_PCM_ALAW       ? JX_CODEC_G711A
                        : par->codec_id == AV_CODEC_ID_ADPCM_IMA_QT ? JX_CODEC_ADPCM
                        : par->codec_id == AV_CODEC_ID_ADPCM_G726   ? JX_CODEC_G726
                                                                    : 0;
            std::memcpy(payload, m_packet->data, m_packet->size);
            writeHead(out, codec, 2, m_packet->size, ms);
        }
    }
    // Every path after a successful read comes through here, which releases the data before the
    // packet is used again.
    av_packet_unref(m_packet);
    return result;
}

int JXMP4Read_Create(MP4Read** reader) {
    if (!reader)
        return -1;
    *reader = new (std::nothrow) MP4Read;
    return *reader ? 0 : -1;
}

// Clears the caller's pointer, so a second call with it does nothing.
void JXMP4Read_Destroy(MP4Read** reader) {
    if (!reader || !*reader)
        return;
    delete *reader;
    *reader = nullptr;
}

int JXMP4Read_OpenMp4File(MP4Read* reader, const char* path, Mp4FileInfo* info) {
    if (!reader)
        return -1;
    return reader->OpenMp4File(path, info);
}

int JXMP4Read_CloseMp4File(MP4Read* reader) {
    if (!reader)
        return -1;
    return reader->CloseMp4File();
}

int JXMP4Read_SetBeginPos(MP4Read* reader, int seconds) {
    if (!reader)
        return -1;
    return reader->SetBeginPos(seconds);
}

int JXMP4Read_ReadOneFrame(MP4Read* reader, uint8_t* out, int capacity) {
    if (!reader)
        return -1;
    return reader->ReadOneFrame(out, capacity);
}
