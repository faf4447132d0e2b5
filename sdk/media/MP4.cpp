#include "MP4.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/buffer.h>
#include <libavutil/channel_layout.h>
#include <libavutil/display.h>
}

#include "Adts.h"
#include "JX_MP4.h"
#include "MP4Avc.h"
#include "ParamSets.h"
#include "audio_aac.h"

namespace {

constexpr int kParamCopyCap = 800;
constexpr int kH265Scan = 816;

// The sixteen-entry MPEG-4 table (three empty entries at the end).
int aacConfigIndex(int rate) {
    return adts::samplingIndex(rate);
}

}  // namespace

MP4::MP4() = default;

MP4::~MP4() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_open = false;
    closeLocked();
    av_packet_free(&m_pkt);
    av_buffer_pool_uninit(&m_pool);
}

int MP4::OpenMp4File(const char* path, int width, int height, int videoCodec, int sampleRate,
                     int channels, int audioCodec, int rotate) {
    if (!path || width < 0 || height < 0)
        return -1;
    if (videoCodec < JX_CODEC_MJPEG || videoCodec > JX_CODEC_AAC)
        return -2;
    std::lock_guard<std::mutex> lock(m_mutex);
    // A file still in progress is finished, never thrown away.
    m_open = false;
    closeLocked();

    AVCodecID vid = videoCodec == JX_CODEC_MJPEG  ? AV_CODEC_ID_MJPEG
                    : videoCodec == JX_CODEC_H265 ? AV_CODEC_ID_HEVC
                                                  : AV_CODEC_ID_H264;
    m_audioCodec = audioCodec;
    int ac = audioCodec == JX_CODEC_G711A ? JX_CODEC_AAC : audioCodec;
    // G.711 is converted to mono AAC whatever the caller's channel count.
    if (audioCodec == JX_CODEC_G711A)
        channels = 1;
    AVCodecID aid = AV_CODEC_ID_NONE;
    if (ac > 0) {
        if (ac == JX_CODEC_AAC)
            aid = AV_CODEC_ID_AAC;
        else if (ac == JX_CODEC_G726)
            aid = AV_CODEC_ID_ADPCM_G726;
        else if (ac == JX_CODEC_ADPCM)
            aid = AV_CODEC_ID_ADPCM_IMA_QT;
        else
            return -3;  // nothing was created, so nothing is deleted
    }
    const char* format =
        (vid == AV_CODEC_ID_H264 && (ac <= 0 || ac == JX_CODEC_AAC)) ? "mp4" : "mov";
    if (avformat_alloc_output_context2(&m_oc, nullptr, format, path) < 0 || !m_oc) {
        m_oc = nullptr;
        return -4;
    }
    m_format = format;
    m_rotate = rotate >= 1 && rotate <= 359 ? rotate : 0;
    m_path.assign(path, strnlen(path, 1023));

    m_video = avformat_new_stream(m_oc, nullptr);
    if (!m_video) {
        avformat_free_context(m_oc);
        m_oc = nullptr;
        return -4;
    }
    m_videoCodecId = vid;
    AVCodecParameters* vp = m_video->codecpar;
    vp->codec_type = AVMEDIA_TYPE_VIDEO;
    vp->codec_id = vid;
    vp->width = width;
    vp->height = height;
    vp->video_delay = 0;
    m_video->time_base = AVRational{1, 90000};
    if (rotate >= 1 && rotate <= 359) {
        char text[16];
        std::snprintf(text, sizeof text, "%d", rotate);
        int r = av_dict_set(&m_video->metadata, "rotate", text, 0);
        // The muxer takes the rotation from the display matrix; the tag alone
        // would be dropped from the file.
        if (r >= 0) {
            uint8_t* matrix =
                av_stream_new_side_data(m_video, AV_PKT_DATA_DISPLAYMATRIX, 9 * sizeof(int32_t));
            if (matrix)
                av_display_rotation_set(reinterpret_cast<int32_t*>(matrix), -rotate);
            else
                r = AVERROR(ENOMEM);
        }
        if (r < 0) {
            avformat_free_context(m_oc);
            m_oc = nullptr;
            m_video = nullptr;
            return r;
        }
    }
    m_lastAudioTs = 0;
    m_headerWritten = false;
    m_lengthPrefixed = false;
    m_createdFile = false;
    m_g711Fill = 0;
    m_g711StagedAt = 0;
    m_g711LastBlock = -1;
    if (ac > 0) {
        m_audio = avformat_new_stream(m_oc, nullptr);
        if (!m_audio) {
            avformat_free_context(m_oc);
            m_oc = nullptr;
            m_video = nullptr;
            return -4;
        }
        AVCodecParameters* ap = m_audio->codecpar;
        ap->codec_type = AVMEDIA_TYPE_AUDIO;
        ap->codec_id = aid;
        ap->sample_rate = sampleRate;
        if (channels == 1 || channels == 2)
            av_channel_layout_default(&ap->ch_layout, channels);
        else {
            ap->ch_layout.order = AV_CHANNEL_ORDER_UNSPEC;
            ap->ch_layout.nb_channels = channels;
        }
        ap->frame_size = 1024;
        if (aid == AV_CODEC_ID_ADPCM_G726)
            ap->bits_per_coded_sample = 2;
        m_audio->time_base = AVRational{1, sampleRate > 0 ? sampleRate : 8000};
        m_sampleRate = sampleRate;
        if (aid == AV_CODEC_ID_AAC) {
            int index = aacConfigIndex(sampleRate);
            if (index >= 0) {
                ap->extradata = static_cast<uint8_t*>(av_mallocz(2 + AV_INPUT_BUFFER_PADDING_SIZE));
                if (ap->extradata) {
                    ap->extradata[0] = static_cast<uint8_t>(0x10 | (index >> 1));
                    ap->extradata[1] = static_cast<uint8_t>(((index & 1) << 7) | (channels << 3));
                    ap->extradata_size = 2;
                }
            }
        }
        // Only G.711 audio is encoded here; other tracks take their frames as
        // they come, so they skip setting up an encoder they would never use.
        if (audioCodec == JX_CODEC_G711A)
            m_aac = aacEnc_init(sampleRate, 1);
    }
    m_paramSetLen = 0;
    m_open = true;
    return 0;
}

int MP4::closeLocked() {
    if (!m_oc)
        return 0;
    int result = 0;
    if (m_headerWritten) {
        finishG711();
        drainQueue(true);
        av_write_trailer(m_oc);
        if (m_oc->pb && avio_closep(&m_oc->pb) < 0)
            result = -2;
        // A file finished in order needs no journal; one that could not be finished keeps it,
        // so that the next start can still make it whole.
        if (result == 0) {
            m_journal.remove();
        } else {
            m_journal.commit();
            m_journal.close();
        }
    } else {
        if (m_oc->pb)
            avio_closep(&m_oc->pb);
        // Only a file this writer created itself is removed.
        if (m_createdFile && !m_path.empty())
            unlink(m_path.c_str());
    }
    dropQueue();
    avformat_free_context(m_oc);
    m_oc = nullptr;
    m_video = nullptr;
    m_audio = nullptr;
    aacEnc_exit(m_aac);
    m_aac = nullptr;
    m_headerWritten = false;
    m_createdFile = false;
    return result;
}

int MP4::CloseMp4File() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_open = false;
    return closeLocked();
}

int MP4::GetWHDecodeIFrame(const uint8_t* frame, int len, int* wh, int count) {
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    if (!codec)
        return -1;
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    if (!ctx)
        return -2;
    ctx->flags |= AV_CODEC_FLAG_LOW_DELAY;
    ctx->thread_count = 1;
    if (avcodec_open2(ctx, codec, nullptr) < 0) {
        avcodec_free_context(&ctx);
        return -3;
    }
    AVFrame* picture = av_frame_alloc();
    AVPacket* pkt = av_packet_alloc();
    if (!picture || !pkt) {
        av_frame_free(&picture);
        av_packet_free(&pkt);
        avcodec_free_context(&ctx);
        return -4;
    }
    int result = -1;
    if (av_new_packet(pkt, len) == 0) {
        std::memcpy(pkt->data, frame, len);
        int r = avcodec_send_packet(ctx, pkt);
        if (r >= 0)
            r = avcodec_receive_frame(ctx, picture);
        if (r == AVERROR(EAGAIN)) {
            avcodec_send_packet(ctx, nullptr);  // drain: the frame is all there is
            r = avcodec_receive_frame(ctx, picture);
        }
        if (r == 0) {
            if (count > 1 && wh) {
                wh[0] = picture->width;
                wh[1] = picture->height;
            }
            result = 0;
        } else {
            result = r;
        }
    }
    av_frame_free(&picture);
    av_packet_free(&pkt);
    avcodec_free_context(&ctx);
    return result;
}

int MP4::PreGetWHFromIFrame(const uint8_t* buf, int len, int* wh, int count) {
    return JXMP4_PreGetWHFromIFrame(buf, len, wh, count);
}

int MP4::writeFirstHeader(const uint8_t* frame, int size, int keyFlag, bool tsVariant) {
    AVCodecParameters* vp = m_video->codecpar;
    if (m_videoCodecId == AV_CODEC_ID_MJPEG) {
        if (avio_open(&m_oc->pb, m_path.c_str(), AVIO_FLAG_WRITE) < 0)
            return -1;
        m_createdFile = true;
        av_freep(&vp->extradata);
        vp->extradata_size = 0;
        if (!openJournal() || avformat_write_header(m_oc, nullptr) < 0)
            return -2;
    } else {
        uint8_t params[kParamCopyCap];
        int paramLen = 0;
        bool hevc = m_videoCodecId == AV_CODEC_ID_HEVC;
        if (hevc) {
            int scan = size < kH265Scan ? size : kH265Scan;
            paramLen = h265GetVpsSpsPps(frame, scan, keyFlag, params, kParamCopyCap);
        } else {
            paramLen = GetSpsPpsFromH264Frame(frame, size);
            if (paramLen > kParamCopyCap)
                paramLen = 0;  // beyond what a camera sends
            if (paramLen > 0)
                std::memcpy(params, frame, paramLen);
        }
        if (paramLen <= 0)
            return -1;
        if (avio_open(&m_oc->pb, m_path.c_str(), AVIO_FLAG_WRITE) < 0)
            return -2;
        m_createdFile = true;
        m_paramSetLen = paramLen;
        // The muxer would turn Annex B parameter sets into this same record.
        std::vector<uint8_t> avcc;
        m_lengthPrefixed = !hevc && mp4avc::decoderConfig(params, size_t(paramLen), avcc);
        const uint8_t* config = m_lengthPrefixed ? avcc.data() : params;
        int configLen = m_lengthPrefixed ? int(avcc.size()) : paramLen;
        av_freep(&vp->extradata);
        vp->extradata = static_cast<uint8_t*>(av_mallocz(configLen + AV_INPUT_BUFFER_PADDING_SIZE));
        if (!vp->extradata)
            return -2;
        std::memcpy(vp->extradata, config, configLen);
        vp->extradata_size = configLen;
        int w = 0, h = 0;
        if (hevc) {
            uint8_t sps[kParamCopyCap];
            int scan = size < kH265Scan ? size : kH265Scan;
            int spsLen = h265GetSps(frame, scan, keyFlag, sps, kParamCopyCap);
            vc_params_tag info;
            if (spsLen > 6 && h265ParseSeqParaSet(sps + 6, spsLen - 6, &info)) {
                w = info.width;
                h = info.height;
            }
        } else if (tsVariant || vp->width == 0 || vp->height == 0) {
            int wh[2] = {0, 0};
            if (GetWHDecodeIFrame(frame, size, wh, 2) == 0) {
                w = wh[0];
                h = wh[1];
            }
        }
        if (tsVariant ? (w > 0 && h > 0) : (vp->width == 0 || vp->height == 0)) {
            vp->width = w;
            vp->height = h;
        }
        if (!openJournal() || avformat_write_header(m_oc, nullptr) < 0)
            return -3;
    }
    m_headerWritten = true;
    m_lastCommit = std::chrono::steady_clock::now();
    m_lastCommitUs = 0;
    // The head of the file goes to disk with the journal that describes it.
    avio_flush(m_oc->pb);
    m_video->start_time = 0;
    // Pictures that lead a CRA or BLA picture in decoding order may refer to pictures before
    // it, which the file does not hold: they are left out until the first trailing picture.
    if (m_videoCodecId == AV_CODEC_ID_HEVC) {
        const int type = h265FirstPictureType(frame, size);
        m_skipLeading = type == 21 || (type >= 16 && type <= 18);
    }
    return 0;
}

int MP4::addVideo(const uint8_t* frame, int size, uint32_t timestamp, int keyFlag, bool tsVariant,
                  int64_t ptsOffsetMs) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_open || !m_oc)
        return -6;
    if (!frame || size <= 0)
        return -1;
    if (m_headerWritten && m_skipLeading) {
        const int type = h265FirstPictureType(frame, size);
        if (type == 8 || type == 9)
            return 0;  // a skipped leading picture of the first random access point
        if ((type >= 0 && type <= 5) || h265IsRandomAccessPicture(type))
            m_skipLeading = false;
    }
    if (!m_headerWritten) {
        int r = writeFirstHeader(frame, size, keyFlag, tsVariant);
        if (r != 0) {
            // The header stays pending; a file that was opened but never got
            // its header is removed so a later key frame starts afresh.
            if (m_oc->pb)
                avio_closep(&m_oc->pb);
            if (m_createdFile)
                unlink(m_path.c_str());
            m_createdFile = false;
            m_journal.remove();
            return r;
        }
        m_baseTs = timestamp;
        m_lastVideoDts = -1;
        m_lastVideoDuration = 3600;
    }
    const uint8_t* data = frame;
    int len = size;
    if (keyFlag == 1 && m_videoCodecId != AV_CODEC_ID_MJPEG) {
        // Each key frame carries its own parameter sets; they live in the
        // track's configuration, not in the samples.
        int cut = m_videoCodecId == AV_CODEC_ID_HEVC ? GetVpsSpsPpsFromH265Frame(data, len)
                                                     : GetSpsPpsFromH264Frame(data, len);
        if (cut >= len)
            return 0;  // parameter sets only: nothing to store
        data += cut;
        len -= cut;
    }
    uint32_t d = timestamp - m_baseTs;
    if (timestamp == m_baseTs)
        d = 1;
    if (!m_pkt && !(m_pkt = av_packet_alloc()))
        return AVERROR(ENOMEM);
    AVPacket* pkt = m_pkt;
    pkt->dts = static_cast<int64_t>(d) * 90;
    // Decoding times only ever rise; a picture is never shown before it is decoded.
    if (m_lastVideoDts >= 0 && pkt->dts <= m_lastVideoDts)
        pkt->dts = m_lastVideoDts + 1;
    pkt->pts = pkt->dts + (ptsOffsetMs > 0 ? ptsOffsetMs * 90 : 0);
    // The file needs a duration for its last picture: take the spacing of the
    // frames so far (40 ms before there is one).
    if (m_lastVideoDts >= 0)
        m_lastVideoDuration = pkt->dts - m_lastVideoDts;
    pkt->duration = m_lastVideoDuration;
    m_lastVideoDts = pkt->dts;
    pkt->stream_index = m_video->index;
    pkt->flags = keyFlag ? AV_PKT_FLAG_KEY : 0;
    av_packet_rescale_ts(pkt, AVRational{1, 90000}, m_video->time_base);
    return writeVideoPacket(data, len);
}

int MP4::writeVideoPacket(const uint8_t* data, int len) {
    AVPacket* pkt = m_pkt;
    int r = 0;
    if (!m_lengthPrefixed) {
        pkt->data = const_cast<uint8_t*>(data);
        pkt->size = len;
        // With pictures only there is nothing to interleave: the muxer then
        // writes the caller's bytes without first copying each picture.
        r = submit(pkt);
    } else if (m_audio) {
        // The interleaving queue keeps the packet: convert straight into a
        // buffer of its own, which the queue takes over without a copy.
        size_t need = mp4avc::lengthPrefixedBound(size_t(len)) + AV_INPUT_BUFFER_PADDING_SIZE;
        if (!m_pool || m_poolSize < need) {
            // Freed once the queue has given back the buffers still out.
            av_buffer_pool_uninit(&m_pool);
            m_poolSize = need + need / 2;
            m_pool = av_buffer_pool_init(m_poolSize, nullptr);
        }
        AVBufferRef* buf = m_pool ? av_buffer_pool_get(m_pool) : nullptr;
        if (!buf)
            return AVERROR(ENOMEM);
        int n = int(mp4avc::convertToLengthPrefixed(data, size_t(len), buf->data));
        std::memset(buf->data + n, 0, AV_INPUT_BUFFER_PADDING_SIZE);
        pkt->buf = buf;
        pkt->data = buf->data;
        pkt->size = n;
        r = n > 0 ? submit(pkt) : 0;
    } else {
        size_t bound = mp4avc::lengthPrefixedBound(size_t(len));
        if (m_sample.size() < bound)
            m_sample.resize(bound);
        int n = int(mp4avc::convertToLengthPrefixed(data, size_t(len), m_sample.data()));
        pkt->data = m_sample.data();
        pkt->size = n;
        r = n > 0 ? submit(pkt) : 0;
    }
    av_packet_unref(pkt);
    return r;
}

int MP4::AddVideoFrame(const uint8_t* buf, int offset, int size, uint32_t timestamp, int keyFlag) {
    if (!buf || offset < 0)
        return -1;
    return addVideo(buf + offset, size, timestamp, keyFlag, false, 0);
}

int MP4::AddVideoFrame_ts(const uint8_t* buf, int offset, int size, uint32_t timestamp,
                          int keyFlag) {
    if (!buf || offset < 0)
        return -1;
    return addVideo(buf + offset, size, timestamp, keyFlag, true, 0);
}

int MP4::AddVideoFrame_tsReordered(const uint8_t* buf, int offset, int size, uint32_t dtsMs,
                                   int64_t ptsOffsetMs, int keyFlag) {
    if (!buf || offset < 0)
        return -1;
    return addVideo(buf + offset, size, dtsMs, keyFlag, false, ptsOffsetMs);
}

int64_t MP4::frameDuration() const {
    return m_audio->codecpar->codec_id == AV_CODEC_ID_AAC ? 1024 : 0;
}

int MP4::writeAudioPacket(const uint8_t* data, int size, int64_t pts, int64_t duration) {
    if (!m_pkt && !(m_pkt = av_packet_alloc()))
        return AVERROR(ENOMEM);
    AVPacket* pkt = m_pkt;
    pkt->data = const_cast<uint8_t*>(data);
    pkt->size = size;
    pkt->pts = pkt->dts = pts;
    pkt->stream_index = m_audio->index;
    pkt->flags = AV_PKT_FLAG_KEY;
    pkt->duration = duration;
    int rate = m_sampleRate > 0 ? m_sampleRate : 8000;
    av_packet_rescale_ts(pkt, AVRational{1, rate}, m_audio->time_base);
    int r = submit(pkt);
    av_packet_unref(pkt);
    return r;
}

bool MP4::openJournal() {
    m_journal.close();
    if (!m_recoverable)
        return true;
    // The tracks as the header is about to be written from them: the repair writes its
    // header from the same.
    m_setup = {};
    m_setup.format = m_format;
    for (unsigned i = 0; i < m_oc->nb_streams; ++i) {
        const AVStream* st = m_oc->streams[i];
        const AVCodecParameters* p = st->codecpar;
        recordjournal::Track t;
        t.codecType = p->codec_type;
        t.codecId = p->codec_id;
        t.width = p->width;
        t.height = p->height;
        t.sampleRate = p->sample_rate;
        t.channels = p->ch_layout.nb_channels;
        t.channelOrder = p->ch_layout.order;
        t.frameSize = p->frame_size;
        t.bitsPerCodedSample = p->bits_per_coded_sample;
        t.timeBaseNum = st->time_base.num;
        t.timeBaseDen = st->time_base.den;
        t.rotate = st == m_video ? m_rotate : 0;
        if (p->extradata && p->extradata_size > 0)
            t.extradata.assign(p->extradata, p->extradata + p->extradata_size);
        m_setup.tracks.push_back(std::move(t));
    }
    // Without a journal the recording still goes on, as recordings always did; only a crash
    // would cost it.
    if (!m_journal.open(m_path, m_setup))
        std::fprintf(stderr, "MP4: no journal beside %s\n", m_path.c_str());
    return true;
}

int MP4::submit(AVPacket* pkt) {
    if (!m_audio)
        return writeNow(pkt);
    AVPacket* queued = av_packet_alloc();
    if (!queued)
        return AVERROR(ENOMEM);
    // Takes over a buffer the packet owns; copies the caller's bytes otherwise.
    int r = av_packet_ref(queued, pkt);
    if (r < 0) {
        av_packet_free(&queued);
        return r;
    }
    return interleave(queued);
}

int MP4::interleave(AVPacket* pkt) {
    const unsigned streams = m_oc->nb_streams;
    if (m_lastQueued.size() != streams)
        m_lastQueued.assign(streams, m_queue.end());
    // True when pkt goes before next: earlier decoding time, or the same time on a lower track.
    auto before = [this](const AVPacket* a, const AVPacket* next) {
        const int comp = av_compare_ts(next->dts, m_oc->streams[next->stream_index]->time_base,
                                       a->dts, m_oc->streams[a->stream_index]->time_base);
        return comp == 0 ? a->stream_index < next->stream_index : comp > 0;
    };
    const int si = pkt->stream_index;
    auto start = m_lastQueued[si] == m_queue.end() ? m_queue.begin() : std::next(m_lastQueued[si]);
    auto at = m_queue.end();
    if (start != m_queue.end() && before(pkt, m_queue.back())) {
        at = start;
        while (at != m_queue.end() && !before(pkt, *at))
            ++at;
    }
    m_lastQueued[si] = m_queue.insert(at, pkt);
    return drainQueue(false);
}

int MP4::drainQueue(bool flushAll) {
    while (!m_queue.empty()) {
        unsigned waiting = 0;
        for (auto it : m_lastQueued)
            waiting += it != m_queue.end();
        bool go = flushAll || waiting == m_oc->nb_streams;
        const AVPacket* top = m_queue.front();
        if (!go && m_oc->max_interleave_delta > 0 && top->dts != AV_NOPTS_VALUE) {
            const int64_t topUs =
                av_rescale_q(top->dts, m_oc->streams[top->stream_index]->time_base, AV_TIME_BASE_Q);
            int64_t delta = INT64_MIN;
            for (unsigned i = 0; i < m_lastQueued.size(); ++i) {
                if (m_lastQueued[i] == m_queue.end())
                    continue;
                const int64_t lastUs = av_rescale_q((*m_lastQueued[i])->dts,
                                                    m_oc->streams[i]->time_base, AV_TIME_BASE_Q);
                delta = std::max(delta, lastUs - topUs);
            }
            go = delta > m_oc->max_interleave_delta;
        }
        if (!go || waiting == 0)
            return 0;
        AVPacket* pkt = m_queue.front();
        if (m_lastQueued[pkt->stream_index] == m_queue.begin())
            m_lastQueued[pkt->stream_index] = m_queue.end();
        m_queue.pop_front();
        const int r = writeNow(pkt);
        av_packet_free(&pkt);
        if (r < 0)
            return r;
    }
    return 0;
}

void MP4::dropQueue() {
    for (AVPacket*& pkt : m_queue)
        av_packet_free(&pkt);
    m_queue.clear();
    m_lastQueued.clear();
}

int MP4::writeNow(AVPacket* pkt) {
    recordjournal::Sample sample;
    sample.stream = static_cast<uint8_t>(pkt->stream_index);
    sample.flags = static_cast<uint8_t>(pkt->flags);
    sample.dts = pkt->dts;
    sample.pts = pkt->pts;
    sample.duration = pkt->duration;
    const int64_t before = m_journal.isOpen() ? avio_tell(m_oc->pb) : 0;
    const int r = av_write_frame(m_oc, pkt);
    if (r < 0 || !m_journal.isOpen())
        return r;
    const int64_t after = avio_tell(m_oc->pb);
    if (after > before) {
        sample.offset = static_cast<uint64_t>(before);
        sample.size = static_cast<uint32_t>(after - before);
        m_journal.add(sample);
        const int64_t atUs =
            av_rescale_q(sample.dts, m_oc->streams[sample.stream]->time_base, AV_TIME_BASE_Q);
        const auto now = std::chrono::steady_clock::now();
        if (atUs - m_lastCommitUs >= 1000000 || now - m_lastCommit >= std::chrono::seconds(1)) {
            avio_flush(m_oc->pb);
            if (m_oc->pb->error >= 0)
                m_journal.commit();
            m_lastCommit = now;
            m_lastCommitUs = atUs;
        }
    }
    return r;
}

// Why a recording's sound frame cannot go in (under the lock), or 0: no file (-2), a time before
// the file's start (-3), no picture yet to start it (-4), no sound track (-5), the file closed
// (-6).
int MP4::audioRefusal(uint32_t timestamp) const {
    if (!m_oc)
        return -2;
    if (timestamp < m_baseTs)
        return -3;
    if (!m_headerWritten)
        return -4;
    if (!m_audio)
        return -5;
    if (!m_open)
        return -6;
    return 0;
}

int MP4::AddAudioFrame(const uint8_t* buf, int offset, int size, uint32_t timestamp) {
    if (!buf || offset < 0 || size <= 0)
        return AVERROR(EINVAL);
    if (m_audioCodec == JX_CODEC_G711A)
        return AddAudioFrame_g711(buf + offset, size, timestamp);
    std::lock_guard<std::mutex> lock(m_mutex);
    if (const int refused = audioRefusal(timestamp))
        return refused;
    uint32_t d = timestamp - m_baseTs;
    if (m_lastAudioTs >= timestamp)
        d = m_lastAudioTs - m_baseTs + 1;
    int64_t pts = static_cast<int64_t>(d) * (m_sampleRate / 1000);
    if (pts < 1)
        pts = 1;
    const uint8_t* data = buf + offset;
    int len = size;
    if (m_audio->codecpar->codec_id == AV_CODEC_ID_AAC) {
        if (len <= 7)
            return AVERROR(EINVAL);
        data += 7;
        len -= 7;
    }
    int r = writeAudioPacket(data, len, pts, frameDuration());
    m_lastAudioTs = timestamp;
    return r;
}

int MP4::inner_encG711AtoAAC(const uint8_t* chunk, int size, int64_t at) {
    if (m_g711Fill + size > static_cast<int>(sizeof m_g711Staging))
        return AVERROR(EINVAL);
    const int before = m_g711Fill;
    std::memcpy(m_g711Staging + m_g711Fill, chunk, size);
    m_g711Fill += size;
    // The staged bytes run on without a gap up to this chunk: a camera's hold-up or lost
    // sound shifts what is staged, never what is already in the file.
    m_g711StagedAt = at - before;
    if (before <= 1023)
        return -12;
    return encodeStaged(1024);
}

int MP4::encodeStaged(int count) {
    decG711toPCM(m_g711Staging, count, m_pcm);
    std::memmove(m_g711Staging, m_g711Staging + count, m_g711Fill - count);
    m_g711Fill -= count;
    // Blocks go to the encoder in time order, each after the one before.
    const int64_t at = std::max(m_g711StagedAt, m_g711LastBlock + 1);
    m_g711StagedAt = at + count;
    m_g711LastBlock = at;
    if (aacEnc_send(m_aac, m_pcm, count, at) != 1) {
        std::printf("    aacEnc_frame(.)=%d nLenAfterEnc=%d \n", 0, 0);
        return -13;
    }
    return writeEncoded();
}

int MP4::writeEncoded() {
    int len = 0;
    int64_t pts = 0, duration = 0;
    int r = 0;
    // The encoder's own times: its first packet lies before the first sound by its priming,
    // which the muxer's edit list then skips, so the sound is heard where it was fed.
    while ((r = aacEnc_receive(m_aac, m_aacFrame, sizeof m_aacFrame, &len, &pts, &duration)) == 1) {
        const int w = writeAudioPacket(m_aacFrame, len, pts, duration);
        if (w < 0)
            return w;
    }
    return r < 0 ? -13 : 0;
}

void MP4::finishG711() {
    if (m_audioCodec != JX_CODEC_G711A || !m_audio || !aacEnc_usable(m_aac))
        return;
    while (m_g711Fill > 0)
        if (encodeStaged(std::min(m_g711Fill, 1024)) < 0)
            return;
    if (aacEnc_finish(m_aac) == 1)
        writeEncoded();
}

int MP4::AddAudioFrame_g711(const uint8_t* data, int size, uint32_t timestamp) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (const int refused = audioRefusal(timestamp))
        return refused;
    // Without a working encoder no G.711 audio can reach the file: say so.
    if (!aacEnc_usable(m_aac))
        return -13;
    const int64_t at = static_cast<int64_t>(timestamp - m_baseTs) * (m_sampleRate / 1000);
    const int r = inner_encG711AtoAAC(data, size, at);
    if (r < 0 && r != -12 && r != -13)
        return r;
    return 0;
}

int MP4::AddAudioFrame_ts(const uint8_t* buf, int offset, int size, uint32_t timestamp) {
    if (!buf || offset < 0 || size <= 0)
        return AVERROR(EINVAL);
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_oc)
        return -2;
    if (!m_headerWritten)
        return -4;
    if (!m_audio)
        return -5;
    if (!m_open)
        return -6;
    if (m_lastAudioTs == 0)
        m_lastAudioTs = timestamp;
    int32_t d = static_cast<int32_t>(timestamp - m_lastAudioTs);
    int64_t pts = static_cast<int64_t>(d) * (m_sampleRate / 1000);
    if (pts < 0)
        pts = 1;
    const uint8_t* data = buf + offset;
    int len = size;
    if (m_audio->codecpar->codec_id == AV_CODEC_ID_AAC) {
        if (len <= 7)
            return AVERROR(EINVAL);
        data += 7;
        len -= 7;
    }
    return writeAudioPacket(data, len, pts, frameDuration());
}

int MP4::AppendAACHead(uint8_t* out, int sampleRate, const uint8_t* src, int offset, int length) {
    if (!out || !src || offset < 0 || length < 0)
        return -1;
    if (m_sampleIndexCache < 0)
        m_sampleIndexCache = adts::samplingIndex(sampleRate);
    int index = m_sampleIndexCache < 0 ? 11 : m_sampleIndexCache;
    int L = length + 7;
    out[0] = 0xFF;
    out[1] = 0xF9;
    out[2] = static_cast<uint8_t>(0x40 + (index << 2));
    out[3] = static_cast<uint8_t>(0x40 + (L >> 11));
    out[4] = static_cast<uint8_t>((L >> 3) & 0xFF);
    out[5] = static_cast<uint8_t>(((L << 5) | 0x1F) & 0xFF);
    out[6] = 0xFC;
    std::memcpy(out + 7, src + offset, length);
    return L;
}
