// The LAN helpers (port range, address comparison, ICMP echo) and the transport facade's
// framing, on loopback only.
#include <arpa/inet.h>
#include <dirent.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "JX_API.h"
#include "PPPP_Connect.h"
#include "TestSupport.h"
#include "sdk_p2p.h"

namespace {

// The count includes the two dot entries and the descriptor opendir itself holds, so only the
// difference between two calls means anything.
int openFds() {
    int n = 0;
    DIR* d = opendir("/proc/self/fd");
    while (d != nullptr && readdir(d) != nullptr) {
        ++n;
    }
    if (d != nullptr) {
        closedir(d);
    }
    return n;
}

using p2ptest::v4;

TEST(PortRange, RefusesNarrowRangesAndCyclesThroughAcceptedOnes) {
    // Process-wide state: this one case walks the whole story in order.
    uint16_t before = gP2PPort;
    EXPECT_EQ(SelectOneAtRange(), 0) << "no range yet";
    EXPECT_EQ(gP2PPort, before);
    // The ends must lie at least 64 apart: 20063 - 20000 = 63 is refused, 20064 - 20000 = 64 is
    // the narrowest range taken.
    EXPECT_EQ(SetUdpPortRange(20000, 20063), ERROR_PPPP_INVALID_PARAMETER);
    EXPECT_EQ(SelectOneAtRange(), 0) << "a refused range leaves none";
    EXPECT_EQ(SetUdpPortRange(20000, 20064), 0);
    // Both ends belong to the range, so 65 calls hand out 20000 to 20064 and the 66th starts over.
    for (int i = 0; i <= 64; ++i) {
        EXPECT_EQ(SelectOneAtRange(), 20000 + i);
    }
    EXPECT_EQ(SelectOneAtRange(), 20000) << "wraps to the start";
    EXPECT_EQ(PPPP_SetP2PPortRange(30000, 30010), ERROR_PPPP_INVALID_PARAMETER);
}

// The result follows the habit of comparison functions: 0 for the same address and port, 1 for a
// difference.
TEST(AddrIsTheSame, ComparesAddressAndPortOnly) {
    sockaddr_in a = v4("10.1.2.3", 32108);
    sockaddr_in b = a;
    b.sin_family = AF_INET6;  // only the family differs
    EXPECT_EQ(AddrIsTheSame(&a, &b), 0);
    b = v4("10.1.2.3", 32107);
    EXPECT_EQ(AddrIsTheSame(&a, &b), 1);
    b = v4("10.1.2.4", 32108);
    EXPECT_EQ(AddrIsTheSame(&a, &b), 1);
}

TEST(Icmp, ChecksumFollowsRfc1071) {
    // The example of RFC 1071 section 3: the one's complement sum of these words is ddf2.
    const uint8_t words[] = {0x00, 0x01, 0xf2, 0x03, 0xf4, 0xf5, 0xf6, 0xf7};
    uint16_t sum = icmp_chksum(words, sizeof words);
    // Compared byte by byte, so the check does not depend on the host's byte order. The words add
    // up to 2ddf0, the carry folds in to give ddf2, and the checksum is its complement, 22 0d.
    uint8_t bytes[2];
    std::memcpy(bytes, &sum, 2);
    EXPECT_EQ(bytes[0], static_cast<uint8_t>(~0xdd));
    EXPECT_EQ(bytes[1], static_cast<uint8_t>(~0xf2));
    // A buffer with its checksum in place sums to zero; an odd length counts its last byte.
    uint8_t packet[9] = {8, 0, 0, 0, 1, 2, 3, 4, 5};
    // The checksum field is still zero while the sum is taken. The odd last byte counts as the
    // word 0500, so the sum is 1106 and the checksum eef9; adding the two gives ffff, whose
    // complement is the 0 expected below.
    uint16_t c = icmp_chksum(packet, sizeof packet);
    std::memcpy(packet + 2, &c, 2);
    EXPECT_EQ(icmp_chksum(packet, sizeof packet), 0);
}

TEST(Icmp, RepeatedEchoesLeaveNoSocketOpen) {
    sockaddr_in lo = v4("127.0.0.1", 0);
    int before = openFds();
    for (int i = 0; i < 20; ++i) {
        // The result is ignored because opening an ICMP socket can need privileges; the descriptor
        // count must hold whether or not the echo went out. Twenty rounds make a leak of one
        // socket per call plain.
        icmp_send(&lo, 7);
    }
    EXPECT_EQ(openFds(), before);
}

TEST(LanAddress, FindsTheLocalAddressTowardsAPeer) {
    sockaddr_in peer = v4("127.0.0.1", 60722);
    sockaddr_in own{};
    char text[16] = {0};
    ASSERT_EQ(getLANIPFromSocket(&peer, &own, text, sizeof text), 0);
    EXPECT_STREQ(text, "127.0.0.1");
    // Four bytes hold three characters and the terminator. The null argument shows that the socket
    // address output is optional.
    char small[4] = {0};
    ASSERT_EQ(getLANIPFromSocket(&peer, nullptr, small, sizeof small), 0);
    EXPECT_STREQ(small, "127") << "cut to the given size";
}

TEST(PublicAddress, TakenAfterTheFullWidthColon) {
    // The literal is split after the colon's last byte because a hex escape takes in every hex
    // digit that follows, and the 203 of the address would become part of it.
    const std::string page =
        "<html>IP\xEF\xBC\x9A"
        "203.0.113.7</p></html>";
    char out[48];
    ASSERT_EQ(
        pppp_parse_public_address(page.data(), static_cast<int>(page.size()), out, sizeof out), 0);
    EXPECT_STREQ(out, "203.0.113.7");
    const std::string none = "<html>no address here</html>";
    EXPECT_EQ(
        pppp_parse_public_address(none.data(), static_cast<int>(none.size()), out, sizeof out), -1);
    // No service is configured by default, so the query sends nothing.
    EXPECT_EQ(pppp_tcp_ipv4(out, sizeof out), -1);
}

class Facade : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(JX_Initialize(), 0);
        ASSERT_EQ(JX_Initialize(), 0) << "a second initialisation succeeds too";
    }
    void TearDown() override { JX_DeInitialize(); }
};

TEST_F(Facade, ArgumentChecks) {
    EXPECT_EQ(JX_GetAPIVersion(), 0x03001803u);
    EXPECT_EQ(JX_SetServInfo(nullptr, "a", nullptr), ERROR_PPPP_INVALID_PARAMETER);
    EXPECT_EQ(JX_SetServInfo("DEV-1", nullptr, nullptr), ERROR_PPPP_INVALID_PARAMETER);
    EXPECT_EQ(JX_SetServInfo("DEV-1", std::string(253, 'a').c_str(), nullptr),
              ERROR_PPPP_INVALID_PARAMETER);
    EXPECT_EQ(JX_SetServInfo("DEV-1", "127.0.0.1,127.0.0.2", nullptr), 0);
    // One entry after three refused calls and one accepted call: a refusal must not leave a server
    // behind.
    EXPECT_EQ(PPPP_p2pServNumGet(), 1);
    // An id longer than the server entry holds is refused, never stored cut.
    const std::string longId(32, 'L');
    EXPECT_EQ(JX_SetServInfo(longId.c_str(), "127.0.0.1", nullptr), ERROR_PPPP_INVALID_PARAMETER);
    // 31 characters pass where 32 did not, and the count below rises by one only, so the refused
    // id took no entry.
    EXPECT_EQ(JX_SetServInfo(longId.substr(0, 31).c_str(), "127.0.0.1", nullptr), 0);
    EXPECT_EQ(PPPP_p2pServNumGet(), 2);
    EXPECT_EQ(JX_SetServRootDomain("x"), ERROR_PPPP_INVALID_PARAMETER);
    EXPECT_EQ(JX_GetP2PBufSizeUsedWithChannel(0, 0, 1), ERROR_PPPP_INVALID_PARAMETER);
    EXPECT_EQ(JX_GetP2PBufSizeUsedWithChannel(0, 5, 1), ERROR_PPPP_INVALID_PARAMETER);
    EXPECT_EQ(JX_SendWithChannel(0, 0, "x", 1), ERROR_PPPP_INVALID_PARAMETER);
    EXPECT_EQ(JX_RecvWithChannel(0, 0, nullptr, nullptr, 0, nullptr), ERROR_PPPP_INVALID_PARAMETER);
    EXPECT_EQ(JX_CheckSessionInfo(0, nullptr), ERROR_PPPP_INVALID_PARAMETER);
    st_JX_SessionInfo info;
    // Filled with a non-zero pattern first, so the zero found in Skt must have been written by the
    // failing call.
    std::memset(&info, 0x5A, sizeof info);
    EXPECT_EQ(JX_CheckSessionInfo(3, &info), ERROR_PPPP_INVALID_SESSION_HANDLE);
    EXPECT_EQ(info.Skt, 0) << "an error leaves a zeroed record";
    EXPECT_EQ(JX_Close(-1), 0);
    EXPECT_EQ(JX_SetLogPath(std::string(256, 'p').c_str()), ERROR_PPPP_INVALID_PARAMETER);
    EXPECT_EQ(JX_SetLogPath(nullptr), 0);
    EXPECT_EQ(JX_testStart(nullptr, nullptr), 0);
}

// Reads exactly n bytes of a channel.
std::string readExactly(int h, uint8_t ch, size_t n) {
    std::string out(n, '\0');
    size_t got = 0;
    for (int i = 0; i < 100 && got < n; ++i) {
        // The size goes in as the room left and comes back as the bytes read, so partial reads add
        // up. With 100 rounds of 100 ms the wait stays near ten seconds, after which the caller
        // gets a shorter string and has to check its length.
        int size = static_cast<int>(n - got);
        PPPP_Read(h, ch, out.data() + got, &size, 100);
        got += static_cast<size_t>(size);
    }
    out.resize(got);
    return out;
}

TEST_F(Facade, PrefixedBlocksOnChannelZero) {
    p2ptest::SessionPair pair = p2ptest::makeSockets();
    ASSERT_TRUE(p2ptest::openSessions(pair, 1, nullptr, nullptr));
    const char data[10] = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'};
    ASSERT_GE(JX_Send(pair.a, data, 10, 0), 0);
    ASSERT_GE(JX_Send(pair.a, data, 10, 1), 0);
    ASSERT_GE(JX_Send(pair.a, data, 10, 127), 0);
    // Two blocks of 4 + 10 bytes with a prefix and one of 10 without make 38, so the blocks start
    // at 0, 14 and 28.
    std::string wire = readExactly(pair.b, 0, 38);
    ASSERT_EQ(wire.size(), 38u);
    // The prefix starts with the length, 0A for ten bytes, and its fourth byte carries the mode, 0
    // here and 1 in the second block. The explicit length of 4 is needed because the literal
    // contains zero bytes.
    EXPECT_EQ(wire.substr(0, 4), std::string("\x0A\x00\x00\x00", 4));
    EXPECT_EQ(wire.substr(4, 10), std::string(data, 10));
    EXPECT_EQ(wire.substr(14, 4), std::string("\x0A\x00\x00\x01", 4));
    EXPECT_EQ(wire.substr(28, 10), std::string(data, 10)) << "mode 127 sends the bytes alone";

    // The prefixed receive hands back the block and its flag byte; a block larger than the
    // buffer is refused with -23.
    ASSERT_GE(JX_Send(pair.b, data, 10, 1), 0);
    char buf[16];
    // Goes in as the capacity of the buffer and comes back as the length of the block, so it is
    // set again before each receive.
    int size = sizeof buf;
    uint8_t flag = 0;
    ASSERT_EQ(JX_Recv(pair.a, buf, &size, 2, &flag), 0);
    EXPECT_EQ(size, 10);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(std::string(buf, 10), std::string(data, 10));
    ASSERT_GE(JX_Send(pair.b, data, 10, 0), 0);
    size = 4;
    EXPECT_EQ(JX_Recv(pair.a, buf, &size, 2, nullptr), ERROR_JX_RECV_BUFFER_TOO_SMALL);
    EXPECT_EQ(size, 0);
    size = sizeof buf;
    // Nothing was sent on channel 2, so this receive can only run out of time.
    EXPECT_EQ(JX_RecvWithChannel(pair.a, 2, buf, &size, 100, nullptr), ERROR_PPPP_TIME_OUT);

    // Unframed channels and the byte counts.
    ASSERT_EQ(JX_SendWithChannel(pair.a, 3, data, 10), 10);
    EXPECT_EQ(readExactly(pair.b, 3, 10), std::string(data, 10));
    st_JX_SessionInfo info{};
    EXPECT_EQ(JX_CheckSessionInfo(pair.a, &info), 0);
    EXPECT_GE(JX_GetP2PBufSizeUsed(pair.a, 0), 0);
    EXPECT_EQ(JX_Close(pair.a), 0);
    EXPECT_EQ(JX_Close(pair.b), 0);
}

}  // namespace
