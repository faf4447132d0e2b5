/*
 * C-style entry points over an MP4 writer that the caller holds as a plain pointer. Create hands
 * out the object, the calls after it check the pointer and pass their arguments on unchanged, and
 * Destroy deletes it and clears the caller's pointer. All recording state lives in the writer;
 * none is kept here.
 */
#include "JX_MP4.h"

#include <cstdio>
#include <new>

#include "MP4.h"

namespace {
const char kBuildToken[] = "K4M8ZQ2XJ7RT5VN1WC9HD3BF6LP0YGSAE2UQ8NK4MXTD";
}

int JXMP4_GetSdkVer(char* buf, int len) {
    if (buf && len > 220) {
        std::snprintf(buf, len, "Mp4 lib.ver:%d.%d.%d.%d;bulid:%s;fingerprint:%s", 2, 0, 16, 0,
                      "2023-12-17", kBuildToken);
    }
    return 0x02001000;
}

// Formats and codecs register themselves in the FFmpeg this library is built on.
int JXMP4_Init(const char*) {
    return 0;
}
void JXMP4_Uninit() {}

int JXMP4_Create(MP4** writer) {
    if (!writer)
        return -1;
    // With nothrow a failed allocation becomes -1, and *writer keeps its old value.
    MP4* w = new (std::nothrow) MP4;
    if (!w)
        return -1;
    *writer = w;
    return 0;
}

void JXMP4_Destroy(MP4** writer) {
    if (!writer || !*writer)
        return;
    // The destructor closes a file still in progress, so a recording whose header was written is
    // finished even without JXMP4_CloseMp4File.
    delete *writer;
    *writer = nullptr;
}

int JXMP4_OpenMp4File(MP4* writer, const char* path, int width, int height, int videoCodec,
                      int sampleRate, int channels, int audioCodec, int rotate) {
    if (!writer)
        return -1;
    return writer->OpenMp4File(path, width, height, videoCodec, sampleRate, channels, audioCodec,
                               rotate);
}

int JXMP4_AddVideoFrame(MP4* writer, const uint8_t* buf, int offset, int size, uint32_t timestamp,
                        int keyFlag) {
    if (!writer)
        return -1;
    return writer->AddVideoFrame(buf, offset, size, timestamp, keyFlag);
}

int JXMP4_AddAudioFrame(MP4* writer, const uint8_t* buf, int offset, int size, uint32_t timestamp) {
    if (!writer)
        return -1;
    return writer->AddAudioFrame(buf, offset, size, timestamp);
}

int JXMP4_AddAudioFrame_ts(MP4* writer, const uint8_t* buf, int offset, int size,
                           uint32_t timestamp) {
    if (!writer)
        return -1;
    return writer->AddAudioFrame_ts(buf, offset, size, timestamp);
}

int JXMP4_CloseMp4File(MP4* writer) {
    if (!writer)
        return -1;
    return writer->CloseMp4File();
}

// out must hold length + 7 bytes: the header goes first, the payload after it, and the total is
// returned.
int JXMP4_AppendAACHead(MP4* writer, uint8_t* out, int sampleRate, const uint8_t* src, int offset,
                        int length) {
    if (!writer)
        return -1;
    return writer->AppendAACHead(out, sampleRate, src, offset, length);
}
