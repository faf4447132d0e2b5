// The layer against the Python camera of testbed/p2p (channel_device.py) on loopback: the
// device checks the authentication message, answers, and streams an ffmpeg-made H.264
// elementary stream and ADTS AAC as "HH02" frames on channels 0, 2 and 3.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "ChannelTestSupport.h"
#include "StreamCheck.h"
#include "TestSupport.h"

using namespace chtest;

namespace {

std::string script() {
    return std::string(ZQ_SOURCE_DIR) + "/testbed/p2p/channel_device.py";
}

// Lines with another start are read and dropped, so callers must ask for lines in the order the
// device prints them. The short reads let the deadline be checked again; an empty result means
// that it passed.
std::string expectLine(p2ptest::Child& c, const std::string& start, int timeoutMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        std::string line = c.readLine(200);
        if (line.rfind(start, 0) == 0) {
            return line;
        }
    }
    return {};
}

class Stream : public ChannelTest {
  protected:
    // Starts the Python device and connects to it with the given key.
    void start(const std::string& did, const std::string& deviceKey, std::vector<std::string> extra,
               const std::string& clientKey) {
        // The device gets its own key, which may differ from the client's, so that a test can
        // provoke a refusal.
        std::vector<std::string> argv = {ZQ_PYTHON3, script(), "--direct", "--key",
                                         deviceKey,  "--idle", "20"};
        argv.insert(argv.end(), extra.begin(), extra.end());
        device_ = std::make_unique<p2ptest::Child>(argv);
        // The port is known only once the device has printed it, and it must be registered for
        // this device id before APP_connect looks for the peer.
        std::string port = expectLine(*device_, "PORT ", 10000);
        ASSERT_FALSE(port.empty()) << "the device did not start";
        loop::peerAt(did, static_cast<uint16_t>(std::stoi(port.substr(5))));
        std::string auth = authRecord(clientKey, static_cast<uint32_t>(time(nullptr)), 1);
        // A result of 0 only means that the attempt has begun: a wrong key also gets this far. The
        // outcome arrives later as a state, which each test waits for.
        ASSERT_EQ(APP_connect(did.c_str(), reinterpret_cast<const uint8_t*>(clientKey.data()),
                              static_cast<int>(clientKey.size()),
                              reinterpret_cast<const uint8_t*>(auth.data()), 7, nullptr),
                  0);
    }
    // The base clean-up runs while the device object still exists; the object is destroyed last.
    void TearDown() override {
        ChannelTest::TearDown();
        device_.reset();
    }
    std::unique_ptr<p2ptest::Child> device_;
};

TEST_F(Stream, FramesEqualTheSourceStreamsAndDecode) {
    std::string video, audio;
    ASSERT_TRUE(makeMedia(dir, &video, &audio)) << "ffmpeg could not make the test media";
    start("STREAM-000001", "cam-key-42",
          {"--video", video, "--audio", audio, "--channels", "0,2,3"}, "cam-key-42");
    EXPECT_EQ(expectLine(*device_, "AUTH ", 15000), "AUTH OK");
    ASSERT_TRUE(rec.waitState("STREAM-000001", E_CONN_STATUS_CONNECTED, 15000));
    std::string streamed = expectLine(*device_, "STREAMED ", 15000);
    ASSERT_FALSE(streamed.empty());
    // "STREAMED " is nine characters long, and the number after it is the total of frames to wait
    // for over all channels.
    const size_t frames = std::stoul(streamed.substr(9));
    ASSERT_TRUE(rec.waitFor([&] { return rec.avs.size() >= frames; }, 60000))
        << "got " << rec.avs.size() << " of " << frames;
    std::vector<AvEvent> avs;
    {
        // The events are copied under the lock so that the long ffmpeg runs below do not hold up
        // the recorder.
        std::lock_guard<std::mutex> lock(rec.m);
        avs = rec.avs;
    }
    checkStreams(avs, "STREAM-000001", video, audio, {0, 2, 3}, dir);

    // A device message goes out and its answer comes back with the sub-device id.
    ASSERT_GE(APP_send("STREAM-000001", "SUB-7", 300, "\x01\x02", 2, 127), 0);
    // The device prints type, sub-device id and payload in hex as it received them. Its answer has
    // type 301 and carries the same two bytes.
    EXPECT_EQ(expectLine(*device_, "MSG ", 10000), "MSG 300 SUB-7 0102");
    ASSERT_TRUE(rec.waitFor([&] { return !rec.msgs.empty(); }, 10000));
    std::lock_guard<std::mutex> lock(rec.m);
    EXPECT_EQ(rec.msgs[0].type, 301u);
    EXPECT_EQ(rec.msgs[0].payload, std::string("\x01\x02", 2));
    EXPECT_EQ(rec.msgs[0].subDid, "SUB-7");
}

TEST_F(Stream, DeviceChecksTheAuthenticationFrameAgainstMd5sum) {
    start("STREAM-AUTH-01", "right-key", {}, "right-key");
    std::string line = expectLine(*device_, "AUTHFRAME ", 15000);
    // Ten characters of "AUTHFRAME " are followed by 160 hex digits, two for each of the 80 frame
    // bytes.
    ASSERT_EQ(line.size(), 10u + 160u);
    std::string frameHex = line.substr(10);
    EXPECT_EQ(expectLine(*device_, "AUTH ", 5000), "AUTH OK");
    // The record's digest is md5sum's of "t1:t2:key".
    auto byteAt = [&](size_t i) {
        return static_cast<uint32_t>(std::stoul(frameHex.substr(2 * i, 2), nullptr, 16));
    };
    // The record starts at byte 48 with a 16-byte digest, so the time stands at bytes 64 to 67,
    // low byte first.
    uint32_t t1 = byteAt(64) | byteAt(65) << 8 | byteAt(66) << 16 | byteAt(67) << 24;
    std::string path = dir + "/auth-text";
    // Both times in the text are t1. No line end is added, since md5sum would count it and give
    // another digest.
    writeFile(path, std::to_string(t1) + ":" + std::to_string(t1) + ":right-key");
    std::string sum;
    ASSERT_EQ(run("md5sum " + path, &sum), 0);
    // Hex digit 96 is byte 48, the start of the digest. md5sum prints its 32 digits first and the
    // file name after them.
    EXPECT_EQ(frameHex.substr(96, 32), sum.substr(0, 32));
    EXPECT_TRUE(rec.waitState("STREAM-AUTH-01", E_CONN_STATUS_CONNECTED, 15000));
}

// State 2 must follow state 1 directly; a 10 between them would mean that the layer reported a
// connection before the key was accepted.
TEST_F(Stream, WrongKeyGivesStateTwo) {
    start("STREAM-WRONG-1", "device-key", {}, "stale-key");
    EXPECT_EQ(expectLine(*device_, "AUTH ", 15000), "AUTH BAD md5");
    ASSERT_TRUE(rec.waitState("STREAM-WRONG-1", E_CONN_STATUS_WRONG_TOKEN, 15000));
    EXPECT_EQ(rec.statesOf("STREAM-WRONG-1"), (std::vector<int32_t>{1, 2}));
}

TEST_F(Stream, DeviceClosingTheSessionGivesStateSix) {
    // The device reports state 3 and closes 0.2 seconds later, so 3 has to be recorded before 6.
    // After that the id no longer counts as connected and sending is refused.
    start("STREAM-CLOSE-1", "k", {"--state", "3", "--close-after", "0.2"}, "k");
    ASSERT_TRUE(rec.waitState("STREAM-CLOSE-1", E_CONN_STATUS_DISCONNECT, 20000));
    EXPECT_EQ(rec.statesOf("STREAM-CLOSE-1"), (std::vector<int32_t>{1, 10, 3, 6}));
    EXPECT_EQ(APP_send("STREAM-CLOSE-1", nullptr, 300, "x", 1, 127), ERR_APP_NO_CONNECTION);
}

// Garbage, an oversize-free split and a frame after it, straight from the device's sender.
TEST_F(Stream, GarbledBytesFromTheDeviceAreSkipped) {
    // "HH0X" differs from the real mark only in its last character. Taken for a head, it would
    // give a length of 0x11111111 from the filler bytes and swallow the second message.
    std::string raw = std::string(13, '\x7f') + msgFrame(501, "one") + "HH0X" +
                      std::string(70, '\x11') + msgFrame(503, "two");
    writeFile(dir + "/raw0", raw);
    start("STREAM-GARB-01", "k", {"--raw", "0:" + dir + "/raw0"}, "k");
    ASSERT_TRUE(rec.waitFor([&] { return rec.msgs.size() >= 2; }, 20000));
    std::lock_guard<std::mutex> lock(rec.m);
    // The first recorded message being 501 shows that the 13 leading bytes were not delivered as
    // one.
    EXPECT_EQ(rec.msgs[0].type, 501u);
    EXPECT_EQ(rec.msgs[0].payload, "one");
    EXPECT_EQ(rec.msgs[1].type, 503u);
    EXPECT_EQ(rec.msgs[1].payload, "two");
}

}  // namespace
