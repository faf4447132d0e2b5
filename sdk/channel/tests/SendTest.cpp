// What the layer puts on the device channel, byte for byte, read at a device side in this
// process over a real P2P session on loopback.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ChannelInternal.h"
#include "ChannelTestSupport.h"
#include "RC4.h"
#include "sdk_p2p.h"

using namespace chtest;

namespace {

// The loop variable is unsigned char so that c >> 4 stays within 0 to 15; a signed byte such as
// 0x80 would index before the digit table. Frames are compared in this form so that a failure
// prints readable bytes.
std::string hexOf(const std::string& s) {
    static const char* d = "0123456789abcdef";
    std::string out;
    for (unsigned char c : s) {
        out += d[c >> 4];
        out += d[c & 15];
    }
    return out;
}

// Each call sets the key anew, so the output starts at the first keystream byte whatever was
// processed before. RC4 is an XOR with the keystream, so the same call encrypts and decrypts.
std::string rc4(const std::string& key, const std::string& in) {
    RC4_CTX ctx;
    RC4_SetKey(&ctx, reinterpret_cast<const uint8_t*>(key.data()), key.size());
    std::string out(in.size(), '\0');
    RC4_Crypt(&ctx.enc, reinterpret_cast<const uint8_t*>(in.data()),
              reinterpret_cast<uint8_t*>(out.data()), in.size());
    return out;
}

class Send : public ChannelTest {};

// The 80 bytes are a 48-byte head and a 32-byte record. Byte 6 holds the message type 150, byte 8
// the payload length 32 and byte 30 the channel byte 127. The comparison is exact, so the record
// on the wire must come from the same key and time as the one built here.
TEST_F(Send, AuthenticationMessageIsEightyBytesAsSpecified) {
    std::string frame;
    ASSERT_GE(connectInProcess("SEND-AUTH-0001", 1, &frame, "k3y"), 0);
    ASSERT_EQ(frame.size(), 80u);
    std::string expect(48, '\0');
    std::memcpy(expect.data(), "HH01", 4);
    expect[6] = static_cast<char>(150);
    expect[8] = 32;
    expect[30] = 127;
    expect += authRecord("k3y", 1700000000u, 1);
    EXPECT_EQ(hexOf(frame), hexOf(expect));
    // State 10 only after the device's answer, with the P2P mode.
    std::vector<int32_t> states = rec.statesOf("SEND-AUTH-0001");
    EXPECT_EQ(states, (std::vector<int32_t>{1, 10}));
    std::lock_guard<std::mutex> lock(rec.m);
    EXPECT_EQ(rec.states.back().mode, E_CONN_MODE_P2P);
}

// Type 272 is 0x0110 and goes out low byte first, as 0x10 at byte 6 and 0x01 at byte 7. The result
// counts the head too: 48 + 5 = 53. The 127 is only written into byte 30; the frame itself travels
// on P2P channel 0.
TEST_F(Send, MessageFrameCarriesTypeLengthSubDeviceAndChannelByte) {
    int dev = connectInProcess("SEND-MSG-0001");
    ASSERT_GE(dev, 0);
    const std::string payload = "\x01\x02\x03\x04\x05";
    ASSERT_EQ(APP_send("SEND-MSG-0001", "SUBCAM-1", 272, payload.data(), 5, 127), 53);
    std::string got = readExact(dev, 0, 53, 10000);
    std::string expect(48, '\0');
    std::memcpy(expect.data(), "HH01", 4);
    expect[6] = 0x10;
    expect[7] = 0x01;
    expect[8] = 5;
    std::memcpy(expect.data() + 12, "SUBCAM-1", 8);
    expect[30] = 127;
    EXPECT_EQ(hexOf(got), hexOf(expect + payload));
}

TEST_F(Send, LargeMessageGrowsTheFrameBufferAndGoesOutWhole) {
    int dev = connectInProcess("SEND-BIG-0001");
    ASSERT_GE(dev, 0);
    std::string payload(3000, '\0');
    // The pattern i * 7 repeats only after 256 bytes, so a lost or shifted piece shows up unless
    // its size is a multiple of 256.
    for (size_t i = 0; i < payload.size(); ++i) {
        payload[i] = static_cast<char>(i * 7);
    }
    ASSERT_EQ(APP_send("SEND-BIG-0001", nullptr, 300, payload.data(), 3000, 127), 3048);
    std::string got = readExact(dev, 0, 3048, 10000);
    ASSERT_EQ(got.size(), 3048u);
    EXPECT_EQ(got.substr(0, 4), "HH01");
    EXPECT_EQ(got.substr(8, 4), le32(3000));
    EXPECT_EQ(got.substr(48), payload);
}

// Channel bytes 0 and 1 select a four-byte prefix in place of the 48-byte head: three length
// bytes, low byte first, then the channel byte. Ten bytes of payload therefore give 0a 00 00 00 or
// 0a 00 00 01 and 14 bytes in all. Both are read from P2P channel 0.
TEST_F(Send, PrefixFormOnChannelByteZeroAndOne) {
    int dev = connectInProcess("SEND-PFX-0001");
    ASSERT_GE(dev, 0);
    const std::string payload = "0123456789";
    for (uint8_t ch : {0, 1}) {
        ASSERT_GE(APP_send("SEND-PFX-0001", nullptr, 0, payload.data(), 10, ch), 0);
        std::string got = readExact(dev, 0, 14, 10000);
        EXPECT_EQ(hexOf(got),
                  hexOf(std::string("\x0a\x00\x00", 3) + static_cast<char>(ch) + payload));
    }
    // The prefix holds 24 bits of length: a longer block is refused, not cut.
    EXPECT_EQ(APP_send("SEND-PFX-0001", nullptr, 0, payload.data(), 0x1000000, 0),
              ERR_APP_INVALID_ARG);
    // 0x1000000 is one more than 24 bits can hold. The payload has just ten bytes, so the refusal
    // must come before the data is read.
    EXPECT_EQ(APPT_send("SEND-PFX-0001", payload.data(), 0x1000000, 0), ERR_APP_INVALID_ARG);
}

// The last argument becomes the fourth prefix byte: 31 is 1f and 15 is 0f. A null block of length
// 0 still sends its prefix alone, and the second read starts where the first one stopped.
TEST_F(Send, APPTSendPutsThePrefixedBlockOnChannelOne) {
    int dev = connectInProcess("SEND-T-000001");
    ASSERT_GE(dev, 0);
    ASSERT_GE(APPT_send("SEND-T-000001", nullptr, 0, 31), 0);
    EXPECT_EQ(hexOf(readExact(dev, 1, 4, 10000)), "0000001f");
    ASSERT_GE(APPT_send("SEND-T-000001", "abc", 3, 15), 0);
    EXPECT_EQ(hexOf(readExact(dev, 1, 7, 10000)), "0300000f616263");
}

// For type 266 the caller passes a finished frame, so no second head is added and the size stays
// the same. The layer fills in the "HH02" mark, the channel byte at 4 and the sub-device id at 26.
// The mark and byte 4 are spoiled first to prove that they are overwritten.
TEST_F(Send, TalkAudioFrameIsCompletedWithoutTouchingTheCallersBuffer) {
    int dev = connectInProcess("SEND-TALK-001");
    ASSERT_GE(dev, 0);
    std::string frame = avFrame("HH02", 258, std::string(160, 'a'), 9);
    std::memcpy(frame.data(), "XXXX", 4);
    frame[4] = 3;
    // This copy shows that the caller's buffer is unchanged, and it is also the base of the
    // expected frame, since all other bytes must pass through as given.
    const std::string original = frame;
    ASSERT_GE(APP_send("SEND-TALK-001", "CAM-B", 266, frame.data(),
                       static_cast<int32_t>(frame.size()), 127),
              0);
    EXPECT_EQ(frame, original);
    std::string got = readExact(dev, 0, frame.size(), 10000);
    std::string expect = original;
    std::memcpy(expect.data(), "HH02", 4);
    expect[4] = 127;
    std::memcpy(expect.data() + 26, "CAM-B", 5);
    EXPECT_EQ(hexOf(got), hexOf(expect));
}

TEST_F(Send, RawSendOnChannelThree) {
    int dev = connectInProcess("SEND-RAW-0001");
    ASSERT_GE(dev, 0);
    // The raw form adds neither head nor prefix, so the result equals the payload length.
    ASSERT_EQ(APP_sendWithChannel("SEND-RAW-0001", 3, "raw!", 4), 4);
    EXPECT_EQ(readExact(dev, 3, 4, 10000), "raw!");
}

TEST_F(Send, RefusedArguments) {
    ASSERT_GE(connectInProcess("SEND-ARG-0001"), 0);
    struct Case {
        const char* did;
        uint8_t channel;
        int expect;
    } cases[] = {
        {nullptr, 127, ERR_APP_INVALID_ARG},
        {"SEND-ARG-0001", 2, ERR_APP_INVALID_ARG},
        {"SEND-ARG-0001", 126, ERR_APP_INVALID_ARG},
        {"NOBODY", 127, ERR_APP_NO_CONNECTION},
    };
    // Each row has a single fault. The bad channels are tried on a connected device and the
    // unknown device with a valid channel, so the error code shows which check refused the call.
    for (const Case& c : cases) {
        EXPECT_EQ(APP_send(c.did, nullptr, 300, "x", 1, c.channel), c.expect);
    }
    EXPECT_EQ(APP_sendWithChannel("SEND-ARG-0001", 2, "x", 1), ERR_APP_INVALID_ARG);
    EXPECT_EQ(APP_sendWithChannel("NOBODY", 3, "x", 1), ERR_APP_NO_CONNECTION);
    EXPECT_EQ(APPT_send(nullptr, "x", 1, 0), ERR_APP_INVALID_ARG);
    EXPECT_EQ(APPT_send("NOBODY", "x", 1, 0), ERR_APP_NO_CONNECTION);
    // A talk frame shorter than its head.
    EXPECT_EQ(APP_send("SEND-ARG-0001", nullptr, 266, "HH02", 4, 127), ERR_APP_INVALID_ARG);
}

TEST_F(Send, APPTRecvReadsThePrefixedBlockOfChannelOne) {
    int dev = connectInProcess("SEND-RECV-001");
    ASSERT_GE(dev, 0);
    // The prefix needs an explicit length of 4, because a plain C string would end at its first
    // zero byte.
    ASSERT_TRUE(writeAll(dev, 1, std::string("\x05\x00\x00\x07", 4) + "hello"));
    // The call with null pointers reports how much is waiting and takes nothing out. The whole
    // block is 4 + 5 = 9 bytes, and the real read below still finds all of it.
    ASSERT_TRUE(eventually(
        [] { return APPT_recv("SEND-RECV-001", nullptr, nullptr, 0, nullptr) >= 9; }, 10000));
    char buf[64];
    int32_t len = sizeof buf;
    uint8_t flag = 0;
    // len goes in as the buffer size, 64, and comes out as the payload length, 5. The fourth
    // prefix byte arrives in flag.
    ASSERT_EQ(APPT_recv("SEND-RECV-001", buf, &len, 2000, &flag), 0);
    EXPECT_EQ(std::string(buf, static_cast<size_t>(len)), "hello");
    EXPECT_EQ(flag, 7);
}

// Encryption is off in this program; its rules are checked with both flags set.
class Encrypted : public ChannelTest {
  protected:
    // The base SetUp is not called, so the recorder and loopback are prepared here. The encryption
    // method has to be in env before APP_init receives it.
    void SetUp() override {
        rec.clear();
        loop::reset();
        loop::install();
        tagAPP_ENV env = rec.env();
        env.nEncryMethodOfMsg = 1;
        ASSERT_EQ(APP_init(env), 0);
    }
};

TEST_F(Encrypted, PayloadsUseAFreshKeystreamPerFrame) {
    const std::string key = "access-key";
    // Encrypting four zero bytes yields the first four keystream bytes, so the last argument is an
    // encrypted zero word.
    int dev = connectInProcess("ENC-0000001", 1, nullptr, key, 1, rc4(key, std::string(4, '\0')));
    ASSERT_GE(dev, 0);
    const std::string payload = "pan left";
    // Two equal payloads must give equal ciphertext. If the keystream ran on from one frame to the
    // next, the second pass would fail.
    for (int i = 0; i < 2; ++i) {
        ASSERT_GE(APP_send("ENC-0000001", nullptr, 272, payload.data(), 8, 127), 0);
        std::string got = readExact(dev, 0, 56, 10000);
        ASSERT_EQ(got.size(), 56u);
        EXPECT_EQ(got[4], 1) << "message encryption flag";
        EXPECT_EQ(got[5], 1) << "audio/video encryption flag";
        EXPECT_EQ(got.substr(48), rc4(key, payload));
    }
    // Received: a message is decrypted whole, message 153 never; an "HH02" frame of 5000
    // bytes in its first 2048 bytes only.
    ASSERT_TRUE(writeAll(dev, 0, msgFrame(400, rc4(key, "status"))));
    // The value 3 goes out unencrypted and must arrive as state 3; decrypting it would turn it
    // into another number.
    ASSERT_TRUE(writeAll(dev, 0, msgFrame(153, le32(3))));
    std::string av(5000, 'v');
    // The first 2048 bytes are ciphertext and the other 2952 are plain, so decrypting too much or
    // too little changes the result.
    std::string wire = rc4(key, av.substr(0, 2048)) + av.substr(2048);
    ASSERT_TRUE(writeAll(dev, 0, avFrame("HH02", 2, wire)));
    ASSERT_TRUE(rec.waitFor([&] { return !rec.avs.empty(); }, 10000));
    ASSERT_TRUE(rec.waitState("ENC-0000001", 3, 10000));
    std::lock_guard<std::mutex> lock(rec.m);
    // Only message 400 is recorded as a message; 153 shows up as a state change instead.
    ASSERT_EQ(rec.msgs.size(), 1u);
    EXPECT_EQ(rec.msgs[0].payload, "status");
    EXPECT_EQ(rec.avs[0].bytes.substr(48), av);
}

}  // namespace
