// MP4 library: the MP4/QuickTime writer, the TS-to-MP4 converter, the MP4
// reader and the RTSP client. Flat interface; results are 0 or a positive
// count on success and small negative integers for failures.
#pragma once

#include <cstdint>

class MP4;
class MP4Read;
class RTSP;

// Media codec numbers shared by the frame head, the codecs and the files.
enum {
    JX_CODEC_MJPEG = 1,
    JX_CODEC_H264 = 2,
    JX_CODEC_H265 = 3,
    JX_CODEC_ADPCM = 256,
    JX_CODEC_G726 = 257,
    JX_CODEC_G711A = 258,
    JX_CODEC_AAC = 259,
    JX_CODEC_DATA = 512,
};

// Head of every frame the reader and the RTSP client hand out (24 bytes,
// little-endian), followed by the payload.
#pragma pack(push, 1)
struct MediaFrameHead {
    int32_t codec;
    uint8_t kind;  // 0 video key frame, 1 other video, 2 audio, 14 AAC with ADTS head
    uint8_t reserved1[3];
    int32_t length;
    int32_t timestamp;  // milliseconds
    uint8_t reserved2[8];
};
#pragma pack(pop)
static_assert(sizeof(MediaFrameHead) == 24, "the media frame head is 24 bytes");

struct Mp4FileInfo {
    int32_t videoCodec;
    int32_t width;
    int32_t height;
    int32_t audioCodec;
    int32_t sampleRate;
    int32_t bitsPerSample;
    int32_t channels;
    int32_t duration;  // whole seconds
    int64_t fileSize;
};

// Frame capacity the reader and the RTSP client work with.
constexpr int kMediaFrameCapacity = 393216;

using RTSPFrameCallback = void (*)(uint8_t* frame, int length, void* param);

extern "C" {

// Version text into buf when len > 220; returns 0x02001000.
int JXMP4_GetSdkVer(char* buf, int len);
int JXMP4_Init(const char* text);
void JXMP4_Uninit();

int JXMP4_Create(MP4** writer);
void JXMP4_Destroy(MP4** writer);
// Prepares a file; it is created at the first video frame that carries its
// parameter sets. 0, -1 null path or negative size, -2 video number outside
// 1..259, -3 unknown audio number, -4 no container, other negative: libavformat.
int JXMP4_OpenMp4File(MP4* writer, const char* path, int width, int height, int videoCodec,
                      int sampleRate, int channels, int audioCodec, int rotate);
int JXMP4_AddVideoFrame(MP4* writer, const uint8_t* buf, int offset, int size, uint32_t timestamp,
                        int keyFlag);
int JXMP4_AddAudioFrame(MP4* writer, const uint8_t* buf, int offset, int size, uint32_t timestamp);
int JXMP4_AddAudioFrame_ts(MP4* writer, const uint8_t* buf, int offset, int size,
                           uint32_t timestamp);
int JXMP4_CloseMp4File(MP4* writer);
int JXMP4_AppendAACHead(MP4* writer, uint8_t* out, int sampleRate, const uint8_t* src, int offset,
                        int length);
// A recording cut off before its close (a crash, a kill, a lost machine) keeps its media data
// and a journal of them beside it ("." + its name + ".journal"). This finishes such a file into
// a playable one with all that reached the journal, in the place of the cut-off file, and
// removes the journal. A recording still being written is left alone. 1 repaired, 0 nothing to
// repair (no journal, or its recording goes on), -1 nothing of the
// recording could be kept (file and journal removed), -2 the journal cannot be read (it is
// removed, the file is left as it is), -3 the repaired file could not be written (both stay).
int JXMP4_RepairFile(const char* path);
// Repairs every cut-off recording in the folder (not below it); the callback, when given,
// hears of each with its path and the result above. Returns how many were repaired.
int JXMP4_RepairFolder(const char* folder,
                       void (*repaired)(const char* path, int result, void* user), void* user);
// Width and height from an H.264 SPS at the start of buf into wh[0], wh[1].
int JXMP4_PreGetWHFromIFrame(const uint8_t* buf, int len, int* wh, int count);

// files: comma-separated .ts paths. 0, -1 missing argument, -2 no writer,
// -3 output not opened, -6 no video found, -7 no picture reached the file or the
// writer refused a picture or a sound frame (the output is removed). AAC sound is
// described by its own heads' rate and channels; A-law without a rate is 8 kHz mono.
int TS2MP4(const char* files, int videoCodec, int audioCodec, int sampleRate, int channels,
           const char* output, int rotate);
int TS2MP4_detectVEnc(const char* files);

int JXMP4Read_Create(MP4Read** reader);
void JXMP4Read_Destroy(MP4Read** reader);
int JXMP4Read_OpenMp4File(MP4Read* reader, const char* path, Mp4FileInfo* info);
int JXMP4Read_CloseMp4File(MP4Read* reader);
int JXMP4Read_SetBeginPos(MP4Read* reader, int seconds);
// One media frame into out (capacity bytes, at least kMediaFrameCapacity).
// 0 (with a frame, or with nothing for another stream's packet), -1 small
// capacity, -2 no file open, -3 end of file or read error, -4 H.264 key frame
// without an SPS, -5 the frame would not fit the capacity (skipped).
int JXMP4Read_ReadOneFrame(MP4Read* reader, uint8_t* out, int capacity);

// The callback runs on the client's reader thread with (frame, length
// including the 24-byte head, param). Open: 0, -1 null URL, -2 not opened.
int RTSP_Create(RTSP** client, RTSPFrameCallback callback, void* param);
int RTSP_OpenUrl(RTSP* client, const char* url);
int RTSP_CloseUrl(RTSP* client);
int RTSP_ResetUrl(RTSP* client, const char* url);
void RTSP_Destroy(RTSP* client);
int RTSP_GetSdkVer(char* buf, int len);
}
