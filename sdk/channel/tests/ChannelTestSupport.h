// Helpers of the connection layer's tests: a recorder behind the two callbacks, a loopback
// transport that opens real P2P sessions (to a device side in this process or to a Python
// device on 127.0.0.1), and small byte helpers.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sdk_channel.h"

namespace chtest {

struct StateEvent {
    std::string did;
    int32_t state;
    uint8_t mode;
};
struct MsgEvent {
    std::string did;
    uint32_t type;
    std::string payload;
    std::string subDid;  // "(null)" for a null pointer
    uint8_t channel;
};
struct AvEvent {
    std::string did;
    std::string bytes;
    uint8_t channel;
};

// Records every callback; tests wait on it.
class Recorder {
  public:
    static Recorder& instance();
    tagAPP_ENV env();  // both callbacks, encryption off
    void clear();
    // Waits until pred (called with the lock held) holds; false after the time-out.
    bool waitFor(const std::function<bool()>& pred, int timeoutMs);
    std::vector<int32_t> statesOf(const std::string& did);
    bool waitState(const std::string& did, int32_t state, int timeoutMs);
    // Waits until the device has reported the state more than `before` times.
    bool waitStateAfter(const std::string& did, int32_t state, size_t before, int timeoutMs);
    size_t countState(const std::string& did, int32_t state);

    std::mutex m;
    std::condition_variable cv;
    std::vector<StateEvent> states;
    std::vector<MsgEvent> msgs;
    std::vector<AvEvent> avs;
    bool concurrent = false;  // two callbacks ran at the same time
    int inside = 0;
};

// The loopback transport: what the next connect of an id does.
namespace loop {
void install();    // replaces the layer's connect with the loopback one
void uninstall();  // restores the transport facade
void reset();
void failWith(const std::string& did, int code);
void peerAt(const std::string& did, uint16_t port);
// A device side in this process: the connect opens a pair of sessions; the device's handle
// is given by deviceHandle once the connect has happened.
void inProcess(const std::string& did);
// The connect waits until broken (then -19), or at most 20 s (then -3).
void hang(const std::string& did);
int deviceHandle(const std::string& did, int timeoutMs);
int connects(const std::string& did);
}  // namespace loop

// Polls pred every 10 ms until it holds; false after the time-out.
bool eventually(const std::function<bool()>& pred, int timeoutMs);

// Reads exactly n bytes from a session channel; empty on time-out or error.
std::string readExact(int h, int channel, size_t n, int timeoutMs);
bool writeAll(int h, int channel, const std::string& bytes);

std::string msgFrame(uint16_t type, const std::string& payload, const std::string& sub = {},
                     uint8_t channelByte = 127);
std::string avFrame(const char* tag, uint16_t codec, const std::string& payload, uint32_t seq = 0);
std::string le32(uint32_t v);
std::string authRecord(const std::string& key, uint32_t t, uint8_t sendAuth);

// Runs a command through the shell; returns its exit status and standard output.
int run(const std::string& command, std::string* out = nullptr);
// An H.264 elementary stream with access unit delimiters (2 s, 320x240, 25 fps) and ADTS
// AAC (2 s, 16 kHz mono), made by ffmpeg in `dir`. False when ffmpeg failed.
bool makeMedia(const std::string& dir, std::string* video, std::string* audio);
std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& bytes);

// The layer initialised with the recorder and the loopback transport.
class ChannelTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
    // Connects `did` to a device side in this process. With sendAuth, reads the 80-byte
    // authentication message there (into *authFrame when given) and accepts it. Returns the
    // device's session handle, or -1.
    int connectInProcess(const std::string& did, uint8_t sendAuth = 1,
                         std::string* authFrame = nullptr, const std::string& key = "key-1",
                         uint8_t avEncrypt = 0, const std::string& answer = std::string(4, '\0'),
                         bool waitConnected = true);
    Recorder& rec = Recorder::instance();
    std::string dir;  // a fresh temporary folder
};

}  // namespace chtest
