// Pulls a camera's RTSP stream over TCP on a thread of its own and hands out
// media frames through a callback.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "JX_MP4.h"

struct AVFormatContext;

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

  private:
    static int interruptCheck(void* self);
    // Opens the URL into a new context; 0 or a negative error.
    int openInput(AVFormatContext** ctx);
    void noteStreams();
    void readerLoop();
    bool reconnect();
    void deliver(int codec, uint8_t kind, const uint8_t* a, int aLen, const uint8_t* b, int bLen,
                 int64_t ms);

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
    std::mutex m_mutex;
};
