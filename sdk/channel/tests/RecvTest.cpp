// The receive threads and parsers, fed byte for byte by a device side in this process over
// real P2P sessions on loopback.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <map>
#include <string>
#include <thread>

#include "ChannelTestSupport.h"
#include "sdk_p2p.h"

using namespace chtest;

namespace {

// Plays the device's part by writing hand-made bytes into real sessions and checks what the
// layer's receive side hands to the callbacks. A test gets the device's handle from
// connectInProcess, writes frames to channel 0, 2 or 3, and waits on the shared Recorder for
// events. Where nothing must happen, a fixed pause gives a wrong callback time to show up before
// the counts are compared. Recorded events are read under the recorder's mutex, since callbacks
// may still be adding to them.
void pause(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

class Recv : public ChannelTest {
  protected:
    size_t avCount() {
        std::lock_guard<std::mutex> lock(rec.m);
        return rec.avs.size();
    }
    size_t msgCount() {
        std::lock_guard<std::mutex> lock(rec.m);
        return rec.msgs.size();
    }
    // n is the total since the recorder was last emptied, not a number of further frames. The
    // predicate runs with the lock held, so it reads the vector directly; calling avCount in it
    // would lock the same mutex twice.
    bool waitAv(size_t n) {
        return rec.waitFor([&] { return rec.avs.size() >= n; }, 10000);
    }
    bool waitMsg(size_t n) {
        return rec.waitFor([&] { return rec.msgs.size() >= n; }, 10000);
    }
};

TEST_F(Recv, MessageReachesTheCallbackWithSubDeviceAndChannelByte) {
    int dev = connectInProcess("RECV-MSG-0001");
    ASSERT_GE(dev, 0);
    ASSERT_TRUE(writeAll(dev, 0, msgFrame(257, "reply", "GW-CAM-2", 9)));
    ASSERT_TRUE(waitMsg(1));
    std::lock_guard<std::mutex> lock(rec.m);
    EXPECT_EQ(rec.msgs[0].did, "RECV-MSG-0001");
    EXPECT_EQ(rec.msgs[0].type, 257u);
    EXPECT_EQ(rec.msgs[0].payload, "reply");
    EXPECT_EQ(rec.msgs[0].subDid, "GW-CAM-2");
    EXPECT_EQ(rec.msgs[0].channel, 9);
}

TEST_F(Recv, SplitFramesAreCompletedByTheNextRead) {
    int dev = connectInProcess("RECV-SPLIT-01");
    ASSERT_GE(dev, 0);
    std::string f1 = avFrame("HH02", 2, std::string(1000, '1'), 1);
    std::string f2 = avFrame("HH02", 2, std::string(70000, '2'), 2);
    std::string f3 = avFrame("HH02", 259, std::string(3000, '3'), 3);
    // Two whole frames and half of the third, 1524 of its 3048 bytes, go out in one write. The
    // parser must deliver the first two and keep the half at the front of what the next read
    // completes.
    ASSERT_TRUE(writeAll(dev, 0, f1 + f2 + f3.substr(0, f3.size() / 2)));
    ASSERT_TRUE(waitAv(2));
    pause(300);
    EXPECT_EQ(avCount(), 2u) << "half a frame must wait";
    ASSERT_TRUE(writeAll(dev, 0, f3.substr(f3.size() / 2)));
    ASSERT_TRUE(waitAv(3));
    std::lock_guard<std::mutex> lock(rec.m);
    EXPECT_EQ(rec.avs[0].bytes, f1);
    EXPECT_EQ(rec.avs[1].bytes, f2);
    EXPECT_EQ(rec.avs[2].bytes, f3);
    EXPECT_EQ(rec.avs[2].channel, 127);
}

TEST_F(Recv, ATailShorterThanAHeadWaits) {
    int dev = connectInProcess("RECV-TAIL-001");
    ASSERT_GE(dev, 0);
    std::string f = msgFrame(300, "");
    // An empty message is just its 48-byte head, so this is one byte short. The last byte alone
    // must then complete it, and a message without payload still reaches the callback.
    ASSERT_TRUE(writeAll(dev, 0, f.substr(0, 47)));
    pause(300);
    EXPECT_EQ(msgCount(), 0u);
    ASSERT_TRUE(writeAll(dev, 0, f.substr(47)));
    EXPECT_TRUE(waitMsg(1));
}

// On a framed device, bytes that are no head are skipped up to the next "HH0".
TEST_F(Recv, GarbledBytesAreSkippedToTheNextHead) {
    int dev = connectInProcess("RECV-GARB-001");
    ASSERT_GE(dev, 0);
    // Ten bytes of garbage, an unknown "HH0" head, garbage ending in a head's first bytes.
    std::string unknown = "HH09" + std::string(60, 'z');
    // The trailing "HH" may be the start of a head, so the parser must keep those two bytes when
    // it drops the 50 bytes before them. The pause below lets it meet them alone; message 303 is
    // then sent without its first two bytes and parses only if they were kept.
    ASSERT_TRUE(writeAll(dev, 0,
                         std::string(10, '\x5a') + msgFrame(301, "a") + unknown +
                             msgFrame(302, "b") + std::string(50, 'q') + "HH"));
    ASSERT_TRUE(waitMsg(2));
    pause(200);
    ASSERT_TRUE(writeAll(dev, 0, msgFrame(303, "c").substr(2)));
    ASSERT_TRUE(waitMsg(3));
    std::lock_guard<std::mutex> lock(rec.m);
    EXPECT_EQ(rec.msgs[0].type, 301u);
    EXPECT_EQ(rec.msgs[1].type, 302u);
    EXPECT_EQ(rec.msgs[2].type, 303u);
    EXPECT_EQ(rec.msgs[2].payload, "c");
}

TEST_F(Recv, OlderDeviceUsesThePrefixForm) {
    int dev = connectInProcess("RECV-OLD-0001", 0);
    ASSERT_GE(dev, 0);
    // The prefix is four bytes, a three-byte length with the low byte first and then the channel:
    // 10 00 00 01 announces 16 bytes for channel 1.
    std::string a = std::string("\x10\x00\x00\x01", 4) + std::string(16, 'p');
    ASSERT_TRUE(writeAll(dev, 0, a));
    pause(300);
    EXPECT_EQ(avCount(), 0u) << "fewer than 48 bytes are not examined";
    // The first record is 20 bytes long and this one 28, which makes exactly 48, so the first is
    // delivered and 28 remain. Sending the first again brings the buffer back to 48 and releases
    // the second.
    std::string b = std::string("\x18\x00\x00\x02", 4) + std::string(24, 'q');
    ASSERT_TRUE(writeAll(dev, 0, b));
    ASSERT_TRUE(waitAv(1));
    pause(300);
    // 28 bytes are left: again fewer than 48.
    EXPECT_EQ(avCount(), 1u);
    ASSERT_TRUE(writeAll(dev, 0, a));
    ASSERT_TRUE(waitAv(2));
    std::lock_guard<std::mutex> lock(rec.m);
    EXPECT_EQ(rec.avs[0].bytes, std::string(16, 'p'));
    EXPECT_EQ(rec.avs[0].channel, 1);
    EXPECT_EQ(rec.avs[1].bytes, std::string(24, 'q'));
    EXPECT_EQ(rec.avs[1].channel, 2);
}

TEST_F(Recv, StreamChannelsMarkTheirFrames) {
    int dev = connectInProcess("RECV-CHAN-001");
    ASSERT_GE(dev, 0);
    std::string v = avFrame("HH02", 2, std::string(500, 'v'));
    v[5] = static_cast<char>(0xA6);  // bits 2-7 kept, bits 0-1 become 1
    ASSERT_TRUE(writeAll(dev, 2, v));
    // The channels are read by different threads, so each write is followed by a wait; otherwise
    // the indexes checked at the end could belong to other frames.
    ASSERT_TRUE(waitAv(1));
    std::string h3 = avFrame("HH03", 0, std::string(200, 'p'));
    std::string h4 = avFrame("HH04", 0, std::string(100, 'f'));
    // "HH04" is known on channel 3 only; on channel 2 it is dropped.
    ASSERT_TRUE(writeAll(dev, 2, h4 + avFrame("HH02", 3, "after")));
    ASSERT_TRUE(waitAv(2));
    ASSERT_TRUE(writeAll(dev, 3, h3 + h4));
    ASSERT_TRUE(waitAv(4));
    ASSERT_TRUE(writeAll(dev, 0, v));
    ASSERT_TRUE(waitAv(5));
    std::lock_guard<std::mutex> lock(rec.m);
    // 0xA6 is 1010 0110; with the two low bits set to 01 it becomes 1010 0101, or 0xA5.
    EXPECT_EQ(static_cast<uint8_t>(rec.avs[0].bytes[5]), 0xA5);
    EXPECT_EQ(rec.avs[1].bytes.substr(48), "after");
    EXPECT_EQ(rec.avs[2].bytes.substr(48), std::string(200, 'p'));
    EXPECT_EQ(rec.avs[2].bytes[5], 1);
    // The "HH04" frame is compared whole, head included, so channel 3 must pass it on exactly as
    // sent, unlike the "HH03" frame before it.
    EXPECT_EQ(rec.avs[3].bytes, h4);
    EXPECT_EQ(static_cast<uint8_t>(rec.avs[4].bytes[5]), 0xA6) << "channel 0 leaves byte 5";
}

TEST_F(Recv, StateMessagesFromTheDevice) {
    int dev = connectInProcess("RECV-STATE-01");
    ASSERT_GE(dev, 0);
    // A message of type 153 carries a state as four little-endian bytes and is turned into a state
    // event instead of a message event.
    ASSERT_TRUE(writeAll(dev, 0, msgFrame(153, le32(3))));
    ASSERT_TRUE(rec.waitState("RECV-STATE-01", 3, 10000));
    ASSERT_TRUE(writeAll(dev, 0, msgFrame(153, le32(6))));
    ASSERT_TRUE(rec.waitState("RECV-STATE-01", 6, 10000));
    std::lock_guard<std::mutex> lock(rec.m);
    EXPECT_EQ(rec.states.back().mode, E_CONN_MODE_P2P);
    EXPECT_TRUE(rec.msgs.empty()) << "state messages are no device messages";
}

TEST_F(Recv, RefusedTokenReportsStateTwoAndClosesTheSession) {
    // The device answers with the single byte 1 instead of four zero bytes. State 10 will not
    // come, so the helper is told not to wait for it.
    int dev =
        connectInProcess("RECV-TOKEN-01", 1, nullptr, "key-1", 0, std::string(1, '\x01'), false);
    ASSERT_GE(dev, 0);
    ASSERT_TRUE(rec.waitState("RECV-TOKEN-01", E_CONN_STATUS_WRONG_TOKEN, 10000));
    EXPECT_EQ(APP_send("RECV-TOKEN-01", nullptr, 300, "x", 1, 127), ERR_APP_NO_CONNECTION);
    // The device side sees the session end.
    EXPECT_TRUE(eventually([&] { return PPPP_Check_Buffer(dev, 0, nullptr, nullptr) < 0; }, 20000));
    EXPECT_EQ(rec.statesOf("RECV-TOKEN-01"), (std::vector<int32_t>{1, 2}));
    // No open session: a later disconnect reports nothing more.
    EXPECT_EQ(APP_disconnect("RECV-TOKEN-01"), 0);
    EXPECT_EQ(rec.statesOf("RECV-TOKEN-01"), (std::vector<int32_t>{1, 2}));
}

TEST_F(Recv, StateTenWaitsForTheAnswerAndASilentDeviceTimesOut) {
    // Connects by hand because connectInProcess would accept the authentication. Here the device
    // reads the 80 bytes and stays silent.
    loop::inProcess("RECV-SILENT-1");
    std::string auth = authRecord("key-1", 1700000000u, 1);
    ASSERT_EQ(APP_connect("RECV-SILENT-1", reinterpret_cast<const uint8_t*>("key-1"), 5,
                          reinterpret_cast<const uint8_t*>(auth.data()), 7, nullptr),
              0);
    int dev = loop::deviceHandle("RECV-SILENT-1", 10000);
    ASSERT_GE(dev, 0);
    ASSERT_EQ(readExact(dev, 0, 80, 10000).size(), 80u);
    // Half a second after the device took the message the list must still be just 1: sending the
    // authentication does not count as being connected.
    pause(500);
    EXPECT_EQ(rec.statesOf("RECV-SILENT-1"), (std::vector<int32_t>{1}));
    ASSERT_TRUE(rec.waitState("RECV-SILENT-1", E_CONN_STATUS_TIMEOUT, 20000));
    EXPECT_EQ(rec.statesOf("RECV-SILENT-1"), (std::vector<int32_t>{1, 5}));
    EXPECT_EQ(APP_send("RECV-SILENT-1", nullptr, 300, "x", 1, 127), ERR_APP_NO_CONNECTION);
    EXPECT_TRUE(eventually([&] { return PPPP_Check_Buffer(dev, 0, nullptr, nullptr) < 0; }, 20000));
}

// A frame that can never fit the 512 KiB receive buffer and is no picture too large for it (a
// broken length, a message) ends the connection with state 6.
struct Impossible {
    const char* name;
    int channel;
    // 0 makes the layer treat the device as an older one, which the prefix form needs; 1 selects
    // framed parsing.
    uint8_t sendAuth;
    std::string head;
};

// The parameter is an index into impossibleCases, so the range given to INSTANTIATE_TEST_SUITE_P
// must grow with that list, or a new case is not run.
class ImpossibleLength : public ChannelTest, public ::testing::WithParamInterface<int> {};

std::vector<Impossible> impossibleCases() {
    std::string hh01 = msgFrame(300, "").substr(0, 48);
    // The length field sits at byte 8 of an "HH01" head and at byte 12 of an "HH02" head. This
    // value plus the 48 bytes of the head wraps to 32 in 32-bit arithmetic, so a careless sum
    // would look like a frame that fits.
    std::memcpy(hh01.data() + 8, le32(0xFFFFFFF0u).data(), 4);
    std::string hh02big = avFrame("HH02", 2, "").substr(0, 48);
    // As a signed 32-bit number this is still positive, but adding 48 passes the maximum, so the
    // limit must be checked without that overflow.
    std::memcpy(hh02big.data() + 12, le32(0x7FFFFFF0u).data(), 4);
    std::string hh02neg = hh02big;
    // Read as signed, this is -256, which a check for an upper limit alone would let through.
    std::memcpy(hh02neg.data() + 12, le32(0xFFFFFF00u).data(), 4);
    std::string hh03 = avFrame("HH03", 0, "").substr(0, 48);
    std::memcpy(hh03.data() + 8, le32(0x80000000u).data(), 4);
    // Three bytes of ff are the largest length the prefix can hold, 16,777,215. The 44 filler
    // bytes bring the record to the 48 bytes at which older devices' data is examined.
    std::string prefix = std::string("\xff\xff\xff\x01", 4) + std::string(44, 'x');
    return {
        {"message length above the buffer", 0, 1, hh01},
        {"av length far above any picture", 0, 1, hh02big},
        {"negative av length on channel 2", 2, 1, hh02neg},
        {"negative playback length", 0, 1, hh03},
        {"prefix form of 16 MiB", 0, 0, prefix},
    };
}

TEST_P(ImpossibleLength, EndsTheConnectionWithStateSix) {
    const Impossible c = impossibleCases()[static_cast<size_t>(GetParam())];
    SCOPED_TRACE(c.name);
    int dev = connectInProcess("RECV-HUGE-001", c.sendAuth);
    ASSERT_GE(dev, 0);
    ASSERT_TRUE(writeAll(dev, c.channel, c.head + std::string(4000, 'x')));
    ASSERT_TRUE(rec.waitState("RECV-HUGE-001", E_CONN_STATUS_DISCONNECT, 10000));
    EXPECT_EQ(APP_send("RECV-HUGE-001", nullptr, 300, "x", 1, 127), ERR_APP_NO_CONNECTION);
    // Time for a second report to show up: the exact list below demands that state 6 comes once,
    // though more bytes followed the broken head.
    pause(200);
    EXPECT_EQ(rec.statesOf("RECV-HUGE-001"), (std::vector<int32_t>{1, 10, 6}));
    std::lock_guard<std::mutex> lock(rec.m);
    EXPECT_TRUE(rec.avs.empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, ImpossibleLength, ::testing::Range(0, 5));

// A picture too large for the receive buffer (an 8K camera's are about 1 MiB) is dropped as
// its bytes come, on every channel: the session goes on and the next frame is delivered whole.
// Ending the session would only bring the next such picture after the reconnect.
TEST_F(Recv, PictureTooLargeForTheBufferIsDroppedAndTheSessionGoesOn) {
    // size is the payload without its head. MAX_AV_BUF - 47 plus 48 is one byte more than the
    // buffer holds, the smallest frame that must be dropped; the 8K picture is more than two
    // buffers long, so the drop has to continue over several reads.
    struct Case {
        const char* name;
        int channel;
        const char* tag;
        size_t size;
    } cases[] = {
        {"just past the buffer on channel 2", 2, "HH02", MAX_AV_BUF - 47},
        {"an 8K picture on channel 0", 0, "HH02", 1184444},
        {"a file-transfer block on channel 3", 3, "HH04", 600000},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new id for each case keeps its list of states separate from those of the cases before.
        const std::string did = "RECV-DROP-00" + std::to_string(++n);
        int dev = connectInProcess(did.c_str());
        ASSERT_GE(dev, 0);
        std::string big(c.size, '\0');
        // Neighbouring bytes differ by 7 modulo 256, so "HH" cannot occur inside the picture and
        // be taken for a head.
        for (size_t i = 0; i < big.size(); ++i)
            big[i] = static_cast<char>(i * 7 + 3);
        const std::string next = avFrame("HH02", 2, "after the dropped one", 1);
        ASSERT_TRUE(writeAll(dev, c.channel, avFrame(c.tag, 2, big) + next));
        ASSERT_TRUE(rec.waitFor([&] { return !rec.avs.empty(); }, 30000));
        {
            std::lock_guard<std::mutex> lock(rec.m);
            // Exactly one event: no part of the large frame may reach the callback. The record is
            // emptied afterwards because the next case again waits for the first entry.
            ASSERT_EQ(rec.avs.size(), 1u);
            EXPECT_EQ(rec.avs[0].bytes.substr(48), "after the dropped one");
            rec.avs.clear();
        }
        EXPECT_EQ(rec.statesOf(did), (std::vector<int32_t>{1, 10}));
        EXPECT_GE(APP_send(did.c_str(), nullptr, 300, "x", 1, 127), 0) << "the session ended";
    }
}

TEST_F(Recv, LargestFrameThatFitsIsDelivered) {
    int dev = connectInProcess("RECV-MAXF-001");
    ASSERT_GE(dev, 0);
    // With its 48-byte head this frame fills the buffer to the last byte, the counterpart of the
    // first dropped case above.
    std::string payload(MAX_AV_BUF - 48, '\0');
    for (size_t i = 0; i < payload.size(); ++i) {
        // i * 31 alone repeats every 256 bytes; adding i >> 9 changes the pattern every 512 bytes,
        // so a block copied to a wrong place is more likely to be noticed.
        payload[i] = static_cast<char>(i * 31 + (i >> 9));
    }
    std::string f = avFrame("HH02", 2, payload);
    ASSERT_TRUE(writeAll(dev, 2, f));
    // The second frame fits only after the first has been removed completely, so this also checks
    // that the buffer is emptied.
    ASSERT_TRUE(writeAll(dev, 2, f));
    ASSERT_TRUE(rec.waitFor([&] { return rec.avs.size() >= 2; }, 30000));
    std::lock_guard<std::mutex> lock(rec.m);
    EXPECT_EQ(rec.avs[0].bytes.substr(48), payload);
    EXPECT_EQ(rec.avs[1].bytes.substr(48), payload);
}

TEST_F(Recv, PeerClosedSessionEndsOnlyThatConnection) {
    int a = connectInProcess("RECV-PEER-A01");
    int b = connectInProcess("RECV-PEER-B01");
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    // The device's side closes, without any APP_disconnect. The layer must notice by itself and
    // report 6, this time with the unknown mode.
    ASSERT_EQ(PPPP_Close(a), 0);
    ASSERT_TRUE(rec.waitState("RECV-PEER-A01", E_CONN_STATUS_DISCONNECT, 20000));
    {
        std::lock_guard<std::mutex> lock(rec.m);
        EXPECT_EQ(rec.states.back().mode, E_CONN_MODE_UNKNOWN);
    }
    // The other connection goes on, on every channel.
    ASSERT_TRUE(writeAll(b, 2, avFrame("HH02", 2, "two")));
    ASSERT_TRUE(writeAll(b, 3, avFrame("HH02", 2, "three")));
    ASSERT_TRUE(writeAll(b, 0, msgFrame(300, "zero")));
    EXPECT_TRUE(rec.waitFor([&] { return rec.avs.size() >= 2 && rec.msgs.size() >= 1; }, 10000));
    pause(200);
    EXPECT_EQ(rec.statesOf("RECV-PEER-A01"), (std::vector<int32_t>{1, 10, 6}));
    EXPECT_EQ(APP_send("RECV-PEER-A01", nullptr, 300, "x", 1, 127), ERR_APP_NO_CONNECTION);
}

// Three threads and two devices at once: the callbacks never overlap and every frame arrives
// whole and in order per channel.
TEST_F(Recv, CallbacksNeverOverlap) {
    int devs[2] = {connectInProcess("RECV-CONC-A01"), connectInProcess("RECV-CONC-B01")};
    ASSERT_GE(devs[0], 0);
    ASSERT_GE(devs[1], 0);
    const int perChannel = 40;
    std::vector<std::thread> writers;
    for (int d = 0; d < 2; ++d) {
        for (int ch : {0, 2, 3}) {
            // One writer per device and channel, so the order within a channel is fixed while the
            // six streams mix freely. d and ch are captured by value because the loops change them
            // while the threads run.
            writers.emplace_back([&, d, ch] {
                for (int i = 0; i < perChannel; ++i) {
                    std::string payload(1000 + i * 37, static_cast<char>('a' + ch));
                    writeAll(devs[d], ch, avFrame("HH02", 2, payload, static_cast<uint32_t>(i)));
                    if (ch == 0) {
                        writeAll(devs[d], 0, msgFrame(400, std::to_string(i)));
                    }
                }
            });
        }
    }
    for (auto& t : writers) {
        t.join();
    }
    // 2 devices x 3 channels x 40 frames make 240 frames; the channel 0 writers add 40 messages
    // each, 80 in all.
    ASSERT_TRUE(rec.waitFor([&] { return rec.avs.size() >= 6u * perChannel; }, 30000));
    ASSERT_TRUE(waitMsg(2u * perChannel));
    std::lock_guard<std::mutex> lock(rec.m);
    EXPECT_FALSE(rec.concurrent);
    // The next sequence number for each device and stream, starting at 0. A stream is known by its
    // first payload byte: 'a', 'c' or 'd' for channels 0, 2 and 3.
    std::map<std::pair<std::string, char>, uint32_t> next;
    for (const AvEvent& e : rec.avs) {
        char marker = e.bytes[48];
        uint32_t seq;
        std::memcpy(&seq, e.bytes.data() + 44, 4);
        uint32_t& expected = next[std::make_pair(e.did, marker)];
        EXPECT_EQ(seq, expected);
        ++expected;
        // The size follows from the sequence number: frame 39 must have 48 + 1000 + 39 * 37 = 2491
        // bytes, so a cut or merged frame is noticed.
        EXPECT_EQ(e.bytes.size(), 48u + 1000 + seq * 37);
    }
}

}  // namespace
