// Plays a local MP4 file frame by frame as media frames (H.264 in Annex B
// form, AAC behind ADTS heads).
#pragma once

#include <cstdint>

#include "JX_MP4.h"

struct AVFormatContext;
struct AVPacket;

class MP4Read {
  public:
    MP4Read() = default;
    ~MP4Read();
    MP4Read(const MP4Read&) = delete;
    MP4Read& operator=(const MP4Read&) = delete;

    int OpenMp4File(const char* path, Mp4FileInfo* info);
    int CloseMp4File();
    int SetBeginPos(int seconds);
    int ReadOneFrame(uint8_t* out, int capacity);

  private:
    bool m_open = false;
    char m_path[256] = {};
    int m_video = -1;
    int m_audio = -1;
    int m_beginPos = -1;
    AVFormatContext* m_ctx = nullptr;
    AVPacket* m_packet = nullptr;
};
