// Pulls a camera's RTSP stream over TCP on a thread of its own and hands out
// media frames through a callback.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "JX_MP4.h"

struct AVDictionary;
struct AVFormatContext;

// One packet read from the camera's stream, as the reader thread sees it.
struct RtspPacket {
    enum Kind { Video, Audio, Data } stream = Video;
    int codecId = 0;  // the stream's AVCodecID
    int sampleRate = 0;
    int channels = 0;
    const uint8_t* extradata = nullptr;  // the video stream's parameter sets
    int extradataSize = 0;
    const uint8_t* data = nullptr;
    int size = 0;
    bool key = false;
    int64_t ms = 0;
};

// The media frame (24-byte head, then the bytes) the client hands out for one packet, written
// into frame (capacity bytes): its length, or 0 when the packet gives none (a codec the client
// does not pass on, a keep-alive, an AAC packet too long for an ADTS head, or a frame beyond
// the capacity).
int RTSP_PacketToFrame(const RtspPacket& packet, uint8_t* frame, int capacity);

class RTSP {
  public:
    RTSP(RTSPFrameCallback callback, void* param) : m_callback(callback), m_param(param) {}
    ~RTSP();
    RTSP(const RTSP&) = delete;
    RTSP& operator=(const RTSP&) = delete;

    int OpenUrl(const char* url);
    int CloseUrl();
    int ResetUrl(const char* url);
    // Whether the current open has waited more than 5 s without streams.
    bool IsReconnect() const;

    // Opens the demuxing context for the URL: like avformat_open_input (0, or a negative error
    // with the context freed), on a context already set up with the client's interrupt check.
    using InputOpener = int (*)(AVFormatContext** ctx, const char* url, AVDictionary** options,
                                void* param);
    // Where the stream comes from, set before OpenUrl: by default avformat_open_input on the
    // URL (FFmpeg's RTSP over TCP); the fuzz target feeds the same reader from memory.
    void SetInputOpener(InputOpener opener, void* param);

  private:
    static int interruptCheck(void* self);
    // Opens the URL into a new context; 0 or a negative error.
    int openInput(AVFormatContext** ctx);
    void noteStreams();
    void readerLoop();
    bool reconnect();
    void deliver(const RtspPacket& packet);
    // Waits up to ms while the client runs; false once it is being closed.
    bool pause(int ms);

    std::thread m_thread;
    bool m_started = false;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_closing{false};
    std::atomic<int64_t> m_openBegan{0};
    AVFormatContext* m_ctx = nullptr;
    std::atomic<AVFormatContext*> m_opening{nullptr};
    int m_video = -1, m_audio = -1, m_data = -1;
    std::mutex m_urlMutex;
    std::string m_url;
    std::vector<uint8_t> m_frame;
    RTSPFrameCallback m_callback;
    void* m_param;
    InputOpener m_opener = nullptr;
    void* m_openerParam = nullptr;
    std::mutex m_mutex;
    std::mutex m_pauseMutex;
    std::condition_variable m_pauseEnds;
};
