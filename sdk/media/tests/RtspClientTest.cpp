// RTSP client against GStreamer's RTSP server (testbed/rtsp) on loopback.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

extern "C" {
#include <libavcodec/codec_id.h>
}

#include "Adts.h"
#include "JX_MP4.h"
#include "JX_VideoCodec.h"
#include "MediaTestSupport.h"
#include "RTSP.h"

using namespace mediatest;

namespace {

// The test peer, started and stopped by pid.
class RtspServer {
  public:
    // Starts the peer and blocks until its first output line arrives, for up to 20 seconds. If the
    // pipe fails, the peer exits early or the line is not a port line, m_port stays 0, so callers
    // must check port() before using it.
    explicit RtspServer(int port) {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        m_pid = fork();
        if (m_pid == 0) {
            // The peer's standard output becomes the pipe. Both original descriptors can then be
            // closed, because descriptor 1 keeps the write end open.
            dup2(fds[1], 1);
            close(fds[0]);
            close(fds[1]);
            std::string script = std::string(ZQ_SOURCE_DIR) + "/testbed/rtsp/rtsp_server.py";
            std::string p = std::to_string(port);
            execl(ZQ_PYTHON3, ZQ_PYTHON3, script.c_str(), "--port", p.c_str(), (char*)nullptr);
            // Reached only if execl fails. _exit skips the exit handlers and stdio flushing that
            // the forked child inherited from the test process.
            _exit(127);
        }
        // The parent has to drop its write end, or read would never report end of file when the
        // peer dies and the loop would run to its deadline.
        close(fds[1]);
        m_out = fds[0];
        std::string line;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd pfd{m_out, POLLIN, 0};
            // The 200 ms limit lets the loop recheck its deadline while the peer is silent.
            if (poll(&pfd, 1, 200) <= 0)
                continue;
            char c;
            if (read(m_out, &c, 1) != 1)
                break;
            if (c == '\n') {
                // "PORT 8554" gives 8554: the prefix is five characters long, space included.
                if (line.rfind("PORT ", 0) == 0)
                    m_port = std::stoi(line.substr(5));
                break;
            }
            line += c;
        }
    }
    ~RtspServer() { stop(); }
    // Waiting for the exit reaps the child and ensures the process is gone before a successor asks
    // for the same port. Resetting both members makes a second call harmless, which matters
    // because the destructor calls this again after an explicit stop.
    void stop() {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            int st;
            waitpid(m_pid, &st, 0);
            m_pid = -1;
        }
        if (m_out >= 0)
            close(m_out);
        m_out = -1;
    }
    int port() const { return m_port; }

  private:
    pid_t m_pid = -1;
    int m_out = -1;
    int m_port = 0;
};

// Shared between the client's callback and the test's thread, so the counters and firstKey are
// accessed under m.
struct Received {
    std::mutex m;
    int video = 0, keys = 0, audio = 0;
    Bytes firstKey;
};

// Each frame is a 24-byte head followed by h.length bytes. A frame whose head disagrees with the
// delivered length is not counted, so a run of such frames shows up as a timeout in waitFor.
void onFrame(uint8_t* frame, int length, void* param) {
    auto* r = static_cast<Received*>(param);
    MediaFrameHead h;
    std::memcpy(&h, frame, sizeof h);
    if (h.length + 24 != length)
        return;
    std::lock_guard<std::mutex> lock(r->m);
    if (h.codec == 2) {
        ++r->video;
        if (h.kind == 0) {
            // Only the first key frame is kept, without its head, so that it can go straight to a
            // decoder.
            if (r->firstKey.empty())
                r->firstKey.assign(frame + 24, frame + length);
            ++r->keys;
        }
    } else if (h.codec == 258 && h.kind == 2) {
        ++r->audio;
    }
}

// Checks pred every 50 ms until it holds or the time is up. The lock is held during pred and
// released for the sleep, so the callback can make progress; pred must not lock r.m itself.
template <typename Pred>
bool waitFor(Received& r, Pred pred, int seconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        {
            std::lock_guard<std::mutex> lock(r.m);
            if (pred(r))
                return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

}  // namespace

TEST(RtspClient, ReadsOverTcpAndRecoversAfterTheServerRestarts) {
    auto server = std::make_unique<RtspServer>(0);
    int port = server->port();
    ASSERT_GT(port, 0) << "the RTSP test peer did not start";
    Received got;
    RTSP* client = nullptr;
    ASSERT_EQ(RTSP_Create(&client, onFrame, &got), 0);
    std::string url = "rtsp://127.0.0.1:" + std::to_string(port) + "/cam";
    ASSERT_EQ(RTSP_OpenUrl(client, url.c_str()), 0);
    EXPECT_TRUE(waitFor(
        got, [](Received& r) { return r.keys >= 1 && r.video >= 10 && r.audio >= 5; }, 30));

    // A key frame carries the stream's parameter sets and decodes on its own.
    Bytes key;
    {
        std::lock_guard<std::mutex> lock(got.m);
        // Copied under the lock so that decoding does not hold up the callback.
        key = got.firstKey;
    }
    ASSERT_FALSE(key.empty());
    VideoManagerTool* dec = nullptr;
    ASSERT_EQ(JXVideo_Create(1, &dec), 1);
    // A 4:2:0 picture takes one and a half bytes per pixel, here 115200 bytes.
    std::vector<uint8_t> yuv(320 * 240 * 3 / 2);
    int size = int(yuv.size()), w = 0, h = 0;
    EXPECT_EQ(JXVideo_Decode2YUV(dec, key.data(), 0, int(key.size()), yuv.data(), 0, &size, &w, &h),
              1);
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 240);
    JXVideo_Destroy(&dec);

    server->stop();
    // Gives frames already on their way time to be counted, so they are less likely to pass for
    // frames received after the restart.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    int before;
    {
        std::lock_guard<std::mutex> lock(got.m);
        before = got.video;
    }
    // The same port is required because the client still holds the old URL. The new peer is
    // constructed before the old object is destroyed, which works only because stop() has already
    // ended the old process.
    server = std::make_unique<RtspServer>(port);
    ASSERT_EQ(server->port(), port);
    EXPECT_TRUE(waitFor(
        got, [before](Received& r) { return r.video >= before + 10; }, 45))
        << "no frames after the server came back";

    EXPECT_EQ(RTSP_CloseUrl(client), 0);
    // The client holds a pointer to got, so it is destroyed while got is still alive.
    RTSP_Destroy(client);
    server->stop();
}

// A null URL or client gives -1 and a failed connection gives -2. Closing succeeds even though no
// stream was ever opened.
TEST(RtspClient, ReportsAStreamThatCannotBeOpened) {
    RTSP* client = nullptr;
    ASSERT_EQ(RTSP_Create(&client, onFrame, nullptr), 0);
    EXPECT_EQ(RTSP_OpenUrl(client, nullptr), -1);
    // Nothing listens on port 1 of loopback.
    EXPECT_EQ(RTSP_OpenUrl(client, "rtsp://127.0.0.1:1/cam"), -2);
    EXPECT_EQ(RTSP_ResetUrl(client, nullptr), -1);
    EXPECT_EQ(RTSP_CloseUrl(client), 0);
    RTSP_Destroy(client);
    EXPECT_EQ(RTSP_OpenUrl(nullptr, "rtsp://127.0.0.1:1/cam"), -1);
    char ver[256];
    EXPECT_EQ(RTSP_GetSdkVer(ver, sizeof ver), 0x02001000);
}

namespace {

// What one packet becomes: the frame's codec, kind and length, and the ADTS length of an AAC
// frame (-1 when there is no head).
struct PacketCase {
    const char* name;
    RtspPacket::Kind stream;
    int codecId;
    bool key;
    // Byte count, 0 or 20; with 0 the packet gets a null pointer.
    int extradata;
    int size;
    // Counts the 24-byte head too: 24 + 20 + 100 = 144 just fits, while 143 yields no frame.
    int capacity;
    int codec;  // 0 with length 0: no frame
    int kind;
    int length;  // bytes after the head
};

}  // namespace

TEST(RtspPacketToFrame, EachPacketGivesTheFrameOfItsKindOrNone) {
    // The AAC limit comes from the 13-bit length field of ADTS, which includes the 7-byte head:
    // 8184 + 7 = 8191 fits, 8185 + 7 = 8192 does not.
    const PacketCase cases[] = {
        {"H.264 key frame behind its parameter sets", RtspPacket::Video, AV_CODEC_ID_H264, true, 20,
         100, kMediaFrameCapacity, 2, 0, 120},
        {"H.264 other frame", RtspPacket::Video, AV_CODEC_ID_H264, false, 20, 100,
         kMediaFrameCapacity, 2, 1, 100},
        {"MJPEG", RtspPacket::Video, AV_CODEC_ID_MJPEG, true, 0, 50, kMediaFrameCapacity, 1, 0, 50},
        {"A-law", RtspPacket::Audio, AV_CODEC_ID_PCM_ALAW, false, 0, 160, kMediaFrameCapacity, 258,
         2, 160},
        {"AAC behind an ADTS head", RtspPacket::Audio, AV_CODEC_ID_AAC, false, 0, 300,
         kMediaFrameCapacity, 259, 14, 307},
        {"AAC as long as an ADTS head counts", RtspPacket::Audio, AV_CODEC_ID_AAC, false, 0, 8184,
         kMediaFrameCapacity, 259, 14, 8191},
        {"AAC one byte longer", RtspPacket::Audio, AV_CODEC_ID_AAC, false, 0, 8185,
         kMediaFrameCapacity, 0, 0, 0},
        {"audio of another codec", RtspPacket::Audio, AV_CODEC_ID_OPUS, false, 0, 100,
         kMediaFrameCapacity, 0, 0, 0},
        {"data", RtspPacket::Data, 0, false, 0, 10, kMediaFrameCapacity, 512, 2, 10},
        {"frame beyond the capacity", RtspPacket::Video, AV_CODEC_ID_H264, true, 20, 100, 143, 0, 0,
         0},
        {"frame exactly the capacity", RtspPacket::Video, AV_CODEC_ID_H264, true, 20, 100, 144, 2,
         0, 120},
    };
    // Must hold the largest packet in the table, 8185 bytes. The varying pattern exposes a payload
    // copied from or to a shifted offset.
    std::vector<uint8_t> bytes(9000);
    for (size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<uint8_t>(i * 7);
    }
    // Two H.264 units behind start codes, a sequence and a picture parameter set.
    const uint8_t extradata[20] = {0, 0, 0, 1, 0x67, 1, 2, 3, 4, 5,
                                   0, 0, 0, 1, 0x68, 6, 7, 8, 9, 10};
    std::vector<uint8_t> frame(kMediaFrameCapacity);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RtspPacket p;
        p.stream = c.stream;
        p.codecId = c.codecId;
        p.key = c.key;
        p.sampleRate = 16000;
        p.channels = 1;
        p.extradata = c.extradata ? extradata : nullptr;
        p.extradataSize = c.extradata;
        p.data = bytes.data();
        p.size = c.size;
        p.ms = 1234;
        const int n = RTSP_PacketToFrame(p, frame.data(), c.capacity);
        if (c.codec == 0) {
            EXPECT_EQ(n, 0);
            continue;
        }
        ASSERT_EQ(n, 24 + c.length);
        MediaFrameHead head;
        std::memcpy(&head, frame.data(), sizeof head);
        EXPECT_EQ(head.codec, c.codec);
        EXPECT_EQ(head.kind, c.kind);
        EXPECT_EQ(head.length, c.length);
        EXPECT_EQ(head.timestamp, 1234);
        const uint8_t* body = frame.data() + 24;
        if (c.kind == 14) {
            EXPECT_EQ(adts::frameLength(body, c.length), c.length);
            EXPECT_EQ(std::memcmp(body + 7, bytes.data(), c.size), 0);
        } else if (c.key && c.extradata) {
            // Parameter sets precede key frames only; the other H.264 row also supplies them, yet
            // its body must start with the packet's own bytes.
            EXPECT_EQ(std::memcmp(body, extradata, sizeof extradata), 0);
            EXPECT_EQ(std::memcmp(body + sizeof extradata, bytes.data(), c.size), 0);
        } else {
            EXPECT_EQ(std::memcmp(body, bytes.data(), c.size), 0);
        }
    }
    // The camera's keep-alives are no frames.
    RtspPacket keepAlive;
    // Same stream kind as the "data" row, which does give a frame, so here the content decides.
    keepAlive.stream = RtspPacket::Data;
    keepAlive.data = reinterpret_cast<const uint8_t*>("keepalive");
    keepAlive.size = 9;
    EXPECT_EQ(RTSP_PacketToFrame(keepAlive, frame.data(), kMediaFrameCapacity), 0);
}
