// MP4/QuickTime writer over libavformat: compressed video as it comes, AAC
// audio (or G.711 A-law converted to AAC).
#pragma once

#include <chrono>
#include <cstdint>
#include <list>
#include <mutex>
#include <string>
#include <vector>

#include "RecordJournal.h"

struct AVFormatContext;
struct AVStream;
struct AVPacket;
struct AVBufferPool;
struct AacEncState;

class MP4 {
  public:
    MP4();
    ~MP4();
    MP4(const MP4&) = delete;
    MP4& operator=(const MP4&) = delete;

    int OpenMp4File(const char* path, int width, int height, int videoCodec, int sampleRate,
                    int channels, int audioCodec, int rotate);
    int CloseMp4File();
    int AddVideoFrame(const uint8_t* buf, int offset, int size, uint32_t timestamp, int keyFlag);
    int AddVideoFrame_ts(const uint8_t* buf, int offset, int size, uint32_t timestamp, int keyFlag);
    // A picture of a stream with reordered pictures (B-frames): its decoding time in
    // milliseconds and how much later it is shown.
    int AddVideoFrame_tsReordered(const uint8_t* buf, int offset, int size, uint32_t dtsMs,
                                  int64_t ptsOffsetMs, int keyFlag);
    int AddAudioFrame(const uint8_t* buf, int offset, int size, uint32_t timestamp);
    int AddAudioFrame_ts(const uint8_t* buf, int offset, int size, uint32_t timestamp);
    int AppendAACHead(uint8_t* out, int sampleRate, const uint8_t* src, int offset, int length);
    // Whether the files this writer makes keep a journal while they are written, so that a
    // recording cut off by a crash can be finished later (on unless turned off; a conversion
    // whose input stays on disk needs none). Takes effect at the next file.
    void SetRecoverable(bool on) { m_recoverable = on; }

    static int PreGetWHFromIFrame(const uint8_t* buf, int len, int* wh, int count);
    static int GetWHDecodeIFrame(const uint8_t* frame, int len, int* wh, int count);

  private:
    int addVideo(const uint8_t* frame, int size, uint32_t timestamp, int keyFlag, bool tsVariant,
                 int64_t ptsOffsetMs);
    int writeFirstHeader(const uint8_t* frame, int size, int keyFlag, bool tsVariant);
    int AddAudioFrame_g711(const uint8_t* data, int size, uint32_t timestamp);
    int audioRefusal(uint32_t timestamp) const;
    // Stages a chunk of A-law bytes stamped `at` (samples from the file's start) and encodes
    // 1024 of them once more than 1023 were staged before it: -12 when it only staged.
    int inner_encG711AtoAAC(const uint8_t* chunk, int size, int64_t at);
    // Encodes the first `count` staged bytes as sound from the staging's time on, and writes
    // what the encoder gives back.
    int encodeStaged(int count);
    int writeEncoded();
    // At an orderly close: the sound still staged and what the encoder holds reach the file.
    void finishG711();
    int writeAudioPacket(const uint8_t* data, int size, int64_t pts, int64_t duration);
    // The length of a sound frame taken as it came: 1024 samples for AAC, unknown otherwise.
    int64_t frameDuration() const;
    // Hands one picture to the muxer: as given, or as length-prefixed units
    // when the track's configuration is an avcC record.
    int writeVideoPacket(const uint8_t* data, int len);
    // Hands a packet to the muxer: at once when the file has pictures only, else through the
    // interleaving queue.
    int submit(AVPacket* pkt);
    // The queue orders packets of both tracks by decoding time and lets one go when every
    // track has one waiting, or when one track runs more than the muxer's interleaving delay
    // ahead: the rule of libavformat's own interleaving writer, so the file comes out the
    // same, while this writer learns where each sample lands. flushAll empties it.
    int interleave(AVPacket* pkt);
    int drainQueue(bool flushAll);
    // Writes one packet and notes where its bytes lie for the journal. Every second of
    // recording the muxer's buffer goes to the file and the samples in it to the journal: a
    // crash costs at most the last second or two.
    int writeNow(AVPacket* pkt);
    void dropQueue();
    bool openJournal();
    // Finishes (or, when no header was written, removes) the current file and
    // releases the container and the encoder. Caller holds the mutex.
    int closeLocked();

    int32_t m_sampleIndexCache = -1;
    AVFormatContext* m_oc = nullptr;
    AVStream* m_video = nullptr;
    AVStream* m_audio = nullptr;
    uint32_t m_baseTs = 0;
    int m_videoCodecId = 0;  // AVCodecID
    int32_t m_paramSetLen = 0;
    uint32_t m_lastAudioTs = 0;
    int64_t m_lastVideoDts = -1;
    int64_t m_lastVideoDuration = 3600;
    int m_sampleRate = 0;
    int m_audioCodec = 0;
    int m_g711Fill = 0;
    uint8_t m_g711Staging[2048] = {};
    int16_t m_pcm[1024] = {};
    uint8_t m_aacFrame[1024] = {};
    // The time of the first staged A-law byte and of the last block handed to the encoder, in
    // samples from the file's start: each block is stamped with its own first sample, so the
    // encoder's packets come back with theirs.
    int64_t m_g711StagedAt = 0;
    int64_t m_g711LastBlock = -1;
    AacEncState* m_aac = nullptr;
    std::mutex m_mutex;
    bool m_open = false;

    // H.264 goes to the muxer length-prefixed, under an avcC record made here:
    // the file is the same, and the muxer need not search every picture for
    // start codes.
    bool m_lengthPrefixed = false;
    std::vector<uint8_t> m_sample;  // a converted picture, when written at once
    AVPacket* m_pkt = nullptr;      // reused for every packet
    // Buffers for converted pictures held by the interleaving queue: taken
    // back when the muxer has written them, so no picture costs an allocation.
    AVBufferPool* m_pool = nullptr;
    size_t m_poolSize = 0;

    std::list<AVPacket*> m_queue;
    std::vector<std::list<AVPacket*>::iterator> m_lastQueued;  // per track, end() when none

    bool m_recoverable = true;
    recordjournal::Writer m_journal;
    recordjournal::Setup m_setup;  // the tracks as handed to the muxer's header
    std::string m_format;
    int m_rotate = 0;
    std::chrono::steady_clock::time_point m_lastCommit{};
    int64_t m_lastCommitUs = 0;  // recording time of the last commit

    bool m_headerWritten = false;
    bool m_skipLeading = false;  // the file started at a CRA or BLA picture: RASL pictures go
    bool m_createdFile = false;
    std::string m_path;
};
