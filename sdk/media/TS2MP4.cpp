// Rewrites recorded .ts files as one MP4 file through the MP4 writer.
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "Adts.h"
#include "JX_MP4.h"
#include "MP4.h"
#include "audio_aac.h"
#include "mpeg_ts.h"

namespace {

// One conversion runs at a time: the timestamp smoothing is process-wide.
std::mutex g_conversionMutex;

// Turns 90 kHz timestamps into milliseconds that start at 0 and bridges jumps in the source. The
// interval is the gap between neighbouring frames, taken anew until the learning count is reached
// and then fixed: with 3, the gap before the third frame is the one that stays.
struct Smoothing {
    int learning;
    int frames = 0;
    bool started = false;
    int64_t prevV = 0;
    int64_t interval = 0;
    int64_t ref = 0;
    int64_t outAtRef = 0;
    int64_t lastOut = 0;
    explicit Smoothing(int learningFrames) : learning(learningFrames) {}

    int64_t next(int64_t ts90k) {
        int64_t v = ts90k / 90;
        if (!started) {
            started = true;
            frames = 1;
            prevV = v;
            ref = v;
            outAtRef = 0;
            lastOut = 0;
            return 0;
        }
        if (frames < learning)
            interval = v - prevV;
        ++frames;
        int64_t out;
        // A step back, or one of more than four intervals, starts a new reference half an interval
        // after the last output. Inputs of 0, 40, 80 and 10000 ms give 0, 40, 80 and 100; 10040
        // then gives 140. While the interval is 0 a forward jump passes unchanged.
        if (v < prevV || (interval > 0 && v - prevV > 4 * interval)) {
            out = lastOut + interval / 2;
            ref = v;
            outAtRef = out;
        } else {
            out = v - ref + outAtRef;
        }
        prevV = v;
        lastOut = out;
        return out;
    }
};

// Kept across the files of one conversion, so a jump in time where two files meet is bridged like
// any other.
Smoothing g_video(3), g_audio(5);

struct Conversion {
    MP4* writer = nullptr;
    int videoCodec = 0;
    int audioCodec = 0;
    int sampleRate = 8000;
    bool haveKey = false;
    AacEncState* aac = nullptr;
    // G.711 bytes waiting to be encoded, one byte per sample; fill counts them.
    uint8_t staging[2048] = {};
    int fill = 0;
    int16_t pcm[1024] = {};
    uint8_t aacFrame[1024] = {};
    bool pending = false;
    // Time of the first unit staged since the last encoded frame was handed over; that becomes the
    // next frame's time.
    uint32_t pendingTs = 0;
    // Pictures and sound the writer refused after the file had begun: a file that lost any
    // is no conversion.
    int lost = 0;
    bool wroteVideo = false;
};

// The first NAL unit decides. For H.264 it must follow a four-byte start code and be a parameter
// set: 0x67 & 0x1F is 7, an SPS. For H.265 the type sits one bit higher: 0x40 >> 1 is 32, a VPS,
// and 16 to 21 are random access pictures.
bool isKeyFrame(int codecid, const uint8_t* d, size_t n) {
    if (codecid == PSI_STREAM_H264) {
        if (n < 5 || d[0] != 0 || d[1] != 0 || d[2] != 0 || d[3] != 1)
            return false;
        int t = d[4] & 0x1F;
        return t == 7 || t == 8;
    }
    const uint8_t* h = mpeg_h264_find_nalu(d, d + n, nullptr);
    if (h >= d + n)
        return false;
    int t = (h[0] >> 1) & 0x3F;
    return (t >= 16 && t <= 21) || t == 32;
}

void reportAudio(int r) {
    if (r != 0)
        std::printf("err, JXMP4_AddAudioFrame_ts(.)=%d \n", r);
}

void countAudio(Conversion* c, int r) {
    reportAudio(r);
    // -12 and -13 are the codes g711Chunk reports for too little staged sound and for an encoder
    // that gave no frame; neither makes the conversion fail.
    if (r < 0 && r != -12 && r != -13)
        ++c->lost;
}

// Collects G.711 bytes and encodes 1024 samples at a time as one AAC frame.
void g711Chunk(Conversion* c, const uint8_t* d, size_t n, uint32_t ts) {
    while (n > 0) {
        // Stage at most what the 2048-byte buffer holds; longer units go in several steps.
        size_t room = sizeof c->staging - size_t(c->fill);
        size_t take = n < room ? n : room;
        if (!c->pending) {
            c->pending = true;
            c->pendingTs = ts;
        }
        int before = c->fill;
        std::memcpy(c->staging + c->fill, d, take);
        c->fill += int(take);
        d += take;
        n -= take;
        // Encoding waits until 1024 bytes were staged before this step or the buffer is full.
        // Units of 320 bytes bring the fill to 320, 640, 960 and 1280; the fifth makes 1600, 1024
        // are encoded and 576 stay. Past this point fill is at least 1024, which the subtraction
        // below relies on.
        if (before <= 1023 && c->fill < int(sizeof c->staging)) {
            reportAudio(-12);
            continue;
        }
        decG711toPCM(c->staging, 1024, c->pcm);
        // The encoder is made for A-law sound only, at its first frame.
        if (!c->aac)
            c->aac = aacEnc_init(c->sampleRate, 1);
        std::memmove(c->staging, c->staging + 1024, size_t(c->fill - 1024));
        c->fill -= 1024;
        int len = 0;
        if (aacEnc_frame_with_adts_head(c->aac, c->pcm, 2048, c->aacFrame, sizeof c->aacFrame,
                                        &len) != 1) {
            reportAudio(-13);
            continue;
        }
        countAudio(c, c->writer->AddAudioFrame_ts(c->aacFrame, 0, len, c->pendingTs));
        c->pending = false;
    }
}

// Demuxer callback for the conversion. It returns 0 even when the writer refuses a frame; such
// losses are counted and judged at the end of TS2MP4.
int onPacket(void* param, int, int, int codecid, int, int64_t pts, int64_t dts, const void* data,
             size_t bytes) {
    Conversion* c = static_cast<Conversion*>(param);
    const uint8_t* d = static_cast<const uint8_t*>(data);
    if (codecid == PSI_STREAM_H264 || codecid == PSI_STREAM_H265) {
        bool key = isKeyFrame(codecid, d, bytes);
        // Sound and pictures before the first key picture are dropped, so the file starts with one
        // that can be decoded.
        if (!c->haveKey && !key)
            return 0;
        c->haveKey = true;
        // Pictures of a stream with B-frames come in decoding order: the smoothing follows the
        // decoding times and each picture keeps how much later it is shown.
        int64_t shown = pts == PTS_NO_VALUE ? 0 : pts;
        int64_t decoded = dts == PTS_NO_VALUE ? shown : dts;
        // A pts of 10800 with a dts of 3600 gives 80 ms. A picture shown before its decoding time
        // counts as 0.
        int64_t later = shown > decoded ? (shown - decoded) / 90 : 0;
        const int r = c->writer->AddVideoFrame_tsReordered(
            d, 0, int(bytes), uint32_t(g_video.next(decoded)), later, key ? 1 : 0);
        if (r < 0)
            ++c->lost;
        else
            c->wroteVideo = true;
        return 0;
    }
    if (!c->haveKey || c->audioCodec <= 0)
        return 0;
    uint32_t ts = uint32_t(g_audio.next(pts == PTS_NO_VALUE ? 0 : pts));
    if (codecid == PSI_STREAM_AAC) {
        // A PES may carry several ADTS frames: each is its own sample.
        size_t at = 0;
        uint32_t k = 0;
        while (at < bytes) {
            // A negative length, or one beyond the bytes left, ends this PES and drops its
            // remainder.
            int len = adts::frameLength(d + at, int(bytes - at));
            if (len < 0 || size_t(len) > bytes - at)
                break;
            // Computed from the frame number, so rounding does not add up: at 48000 Hz the frames
            // lie 0, 21, 42 and 64 ms after the first. The 64-bit product cannot overflow here,
            // and the 8000 avoids a division by zero.
            uint32_t step = uint32_t(uint64_t(k) * 1024 * 1000 /
                                     uint32_t(c->sampleRate > 0 ? c->sampleRate : 8000));
            countAudio(c, c->writer->AddAudioFrame_ts(d + at, 0, len, ts + step));
            at += size_t(len);
            ++k;
        }
    } else if (codecid == PSI_STREAM_PRIVATE_DATA || codecid == PSI_STREAM_AUDIO_G711A ||
               codecid == PSI_STREAM_AUDIO_G711U) {
        g711Chunk(c, d, bytes, ts);
    }
    return 0;
}

// Empty names are skipped: "a.ts,,b.ts," gives a.ts and b.ts.
std::vector<std::string> splitFiles(const char* files) {
    std::vector<std::string> out;
    std::string all(files);
    size_t at = 0;
    while (at <= all.size()) {
        size_t comma = all.find(',', at);
        if (comma == std::string::npos)
            comma = all.size();
        if (comma > at)
            out.push_back(all.substr(at, comma - at));
        at = comma + 1;
    }
    return out;
}

struct Detection {
    int video = 0;
    int audio = 0;  // 0 unknown, 258 or 259
    bool wantAudio = true;
    int aacRate = 0;  // from the first ADTS head
    int aacChannels = 0;
};

// The first video and the first sound type seen are kept. Returns 1 once a video type is known
// and, if wanted, a sound type too.
int onDetect(void* param, int, int, int codecid, int, int64_t, int64_t, const void* data,
             size_t bytes) {
    Detection* d = static_cast<Detection*>(param);
    const uint8_t* h = static_cast<const uint8_t*>(data);
    if (codecid == PSI_STREAM_AAC && !d->aacRate && adts::frameLength(h, int(bytes)) > 0) {
        // The rate index lies in bits 2 to 5 of the third byte, and the channel count spans the
        // third and fourth. Bytes 0x50 0x80 give index 4, which is 44100 Hz, and 2 channels.
        // Indexes from 13 up leave the rate at 0, so a later frame is tried.
        const int index = (h[2] >> 2) & 0xF;
        d->aacRate = index < 13 ? adts::kRates[index] : 0;
        d->aacChannels = ((h[2] & 1) << 2) | (h[3] >> 6);
    }
    if (codecid == PSI_STREAM_H264 && !d->video)
        d->video = 2;
    if (codecid == PSI_STREAM_H265 && !d->video)
        d->video = 3;
    if ((codecid == PSI_STREAM_PRIVATE_DATA || codecid == PSI_STREAM_AUDIO_G711A ||
         codecid == PSI_STREAM_AUDIO_G711U) &&
        !d->audio)
        d->audio = 258;
    if (codecid == PSI_STREAM_AAC && !d->audio)
        d->audio = 259;
    return (d->video && (d->audio || !d->wantAudio)) ? 1 : 0;
}

// A file that cannot be opened leaves det as it was, which callers see as no video found. An
// incomplete packet at the end stops the reading.
void detect(const std::string& file, Detection* det) {
    FILE* f = std::fopen(file.c_str(), "rb");
    if (!f)
        return;
    ts_demuxer_t* ts = ts_demuxer_create(onDetect, det);
    uint8_t packet[TS_PACKET_SIZE];
    while (ts && std::fread(packet, 1, sizeof packet, f) == sizeof packet) {
        if (ts_demuxer_input(ts, packet, sizeof packet) != 0)
            break;
    }
    if (ts)
        ts_demuxer_destroy(ts);
    std::fclose(f);
}

}  // namespace

// Looks at the first file alone and returns 2 for H.264, 3 for H.265 or -1. Its state is local, so
// it does not need the conversion lock.
int TS2MP4_detectVEnc(const char* files) {
    if (!files || !*files)
        return -1;
    auto list = splitFiles(files);
    if (list.empty())
        return -1;
    Detection det;
    det.wantAudio = false;
    detect(list[0], &det);
    return det.video ? det.video : -1;
}

int TS2MP4(const char* files, int videoCodec, int audioCodec, int sampleRate, int channels,
           const char* output, int rotate) {
    if (!files || !*files || !output || !*output)
        return -1;
    auto list = splitFiles(files);
    if (list.empty())
        return -1;
    std::lock_guard<std::mutex> lock(g_conversionMutex);
    // Detection runs only without a video codec from the caller; otherwise the caller's sound
    // settings are used as given. An audioCodec of -1 asks for no sound.
    if (videoCodec <= 0) {
        Detection det;
        det.video = 0;
        det.wantAudio = audioCodec != -1;
        detect(list[0], &det);
        videoCodec = det.video ? det.video : videoCodec;
        // Both kinds of sound end as 259: AAC is copied, and G.711 is encoded to AAC by g711Chunk.
        if (det.audio && audioCodec != -1)
            audioCodec = 259;
        if (videoCodec < 0 || !det.video)
            return -6;
        // AAC frames are copied, so the file describes them as their own heads do (whatever
        // the caller said: another rate would play them at the wrong speed); A-law the caller
        // did not describe is 8 kHz mono.
        if (det.audio == 259 && det.aacRate > 0) {
            sampleRate = det.aacRate;
            channels = det.aacChannels > 0 ? det.aacChannels : 1;
        }
        if (sampleRate <= 0)
            sampleRate = 8000;
        if (channels <= 0)
            channels = 1;
    }
    MP4* writer = nullptr;
    if (JXMP4_Create(&writer) != 0 || !writer)
        return -2;
    // The transport streams stay on disk until the conversion is done: a conversion cut off
    // is made again from them, so it needs no journal.
    writer->SetRecoverable(false);
    if (writer->OpenMp4File(output, 0, 0, videoCodec, sampleRate, channels, audioCodec, rotate) !=
        0) {
        JXMP4_Destroy(&writer);
        return -3;
    }
    Conversion c;
    c.writer = writer;
    c.videoCodec = videoCodec;
    c.audioCodec = audioCodec;
    c.sampleRate = sampleRate;
    g_video = Smoothing(3);
    g_audio = Smoothing(5);

    // One demuxer serves the whole list, so its stream state carries over from file to file.
    ts_demuxer_t* ts = ts_demuxer_create(onPacket, &c);
    int fileNo = 0;
    for (const std::string& file : list) {
        FILE* f = std::fopen(file.c_str(), "rb");
        if (!f)
            break;
        uint8_t packet[TS_PACKET_SIZE];
        while (ts && std::fread(packet, 1, sizeof packet, f) == sizeof packet) {
            if (ts_demuxer_input(ts, packet, sizeof packet) != 0)
                break;
        }
        std::fclose(f);
        std::printf("g_nFileNo=%d \n", fileNo++);
    }
    if (ts) {
        // The flush can still hand packets to onPacket, so it has to come before the writer is
        // closed.
        ts_demuxer_flush(ts);
        ts_demuxer_destroy(ts);
    }
    const int closed = writer->CloseMp4File();
    JXMP4_Destroy(&writer);
    aacEnc_exit(c.aac);
    // A file without a picture, or one that lost pictures or sound on the way, is no copy of
    // the clip.
    if (!c.wroteVideo || c.lost > 0 || closed < 0) {
        std::remove(output);
        return -7;
    }
    return 0;
}

// Counts as a frame and moves on the state conversions use; TS2MP4 resets that state when it
// starts.
int64_t calcuVideoTS(int64_t ts90k) {
    return g_video.next(ts90k);
}
int64_t calcuAudioTS(int64_t ts90k) {
    return g_audio.next(ts90k);
}

// 329535000 ticks are 3661500 ms and give "1:01:01.500". The buffer's size is not passed in: the
// caller must leave room for 11 characters and the final zero, and more from 10 hours on.
char* ftimestamp(int64_t ts90k, char* buf) {
    if (!buf)
        return buf;
    if (ts90k == PTS_NO_VALUE) {
        std::sprintf(buf, "(null)");
        return buf;
    }
    int64_t ms = ts90k / 90;
    std::sprintf(buf, "%d:%02d:%02d.%03d", int(ms / 3600000), int((ms / 60000) % 60),
                 int((ms / 1000) % 60), int(ms % 1000));
    return buf;
}
