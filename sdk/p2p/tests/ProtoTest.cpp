// The receive routines and the senders' refusals, over real loopback sockets, and the
// readers' refusal to read past what they were given.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <vector>

#include "PPPP_Proto.h"
#include "PPPP_Socket.h"
#include "TestSupport.h"

using namespace p2ptest;

namespace {

// Tests receiving through a pair of loopback sockets: raw or sender-built datagrams go out on one,
// and the receive routine under test reads them from the other. Each receive leaves its results in
// the fixture's members, where the test checks them along with the return code. Datagrams have to
// be read in the order they were sent, since one left waiting would be taken by the next receive.
// The reader tests at the end need no sockets and work on local byte arrays.
class Receive : public ::testing::Test {
  protected:
    void SetUp() override {
        rx = loopbackSocket(&rxAddr);
        tx = loopbackSocket(&txAddr);
    }
    void TearDown() override {
        close(rx);
        close(tx);
    }
    void sendRaw(const std::vector<uint8_t>& d) {
        // ASSERT inside a helper returns from the helper only. The test itself goes on after a
        // failed send, and its receive then fails as well.
        ASSERT_EQ(
            sendto(tx, d.data(), d.size(), 0, reinterpret_cast<sockaddr*>(&rxAddr), sizeof rxAddr),
            static_cast<ssize_t>(d.size()));
    }
    int recvAll(int bufSize = 1600) {
        // The area is refilled with 0xEE before each receive and is larger than the size passed
        // on, so a test can see where copying stopped.
        buf.assign(2048, 0xEE);
        return PPPP_Proto_Recv_ALL(rx, &from, 2000, &type, &size, buf.data(), bufSize);
    }
    int rx = -1, tx = -1;
    sockaddr_in rxAddr{}, txAddr{}, from{};
    // Neither start value is a result the tests expect, so a check for type 0 or size 0 proves
    // that the receive routine wrote it.
    uint8_t type = 0xFF;
    uint16_t size = 0xFFFF;
    std::vector<uint8_t> buf;
};

TEST_F(Receive, AcceptsAnEmptyHelloAndReportsItsSource) {
    // The smallest datagram is the 4-byte header alone: the 0xF1 magic, the type, and a payload
    // size of two bytes, high byte first.
    sendRaw({0xF1, 0x00, 0x00, 0x00});
    EXPECT_EQ(recvAll(), 0);
    EXPECT_EQ(type, 0x00);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(from.sin_port, txAddr.sin_port);
    EXPECT_EQ(from.sin_addr.s_addr, htonl(INADDR_LOOPBACK));
}

TEST_F(Receive, RejectsMalformedDatagrams) {
    struct Case {
        const char* what;
        std::vector<uint8_t> dgram;
        int expected;
    };
    // The size field must match the rest of the datagram exactly. In the first case it says 0 but
    // one byte follows; in the second it says 0x0010, 16 bytes, but only 4 follow. Both give -4,
    // while a wrong first byte has its own code, -3.
    std::vector<Case> cases = {
        {"one byte too many", {0xF1, 0x00, 0x00, 0x00, 0x00}, -4},
        {"size field beyond the datagram", {0xF1, 0xD0, 0x00, 0x10, 0xD1, 0, 0, 0}, -4},
        {"wrong magic", {0xF2, 0x00, 0x00, 0x00}, -3},
        {"shorter than a header", {0xF1, 0x00}, -4},
    };
    for (const auto& c : cases) {
        sendRaw(c.dgram);
        EXPECT_EQ(recvAll(), c.expected) << c.what;
    }
}

TEST_F(Receive, RejectsADatagramLongerThanTheLargestMessage) {
    // 1700 bytes less the 4-byte header is 1696, the value put in the size field, so the header is
    // consistent and only the length can be the reason for the refusal.
    std::vector<uint8_t> d(1700, 0);
    d[0] = 0xF1;
    d[1] = 0xD0;
    d[2] = (1696 >> 8) & 0xFF;
    d[3] = 1696 & 0xFF;
    sendRaw(d);
    EXPECT_EQ(recvAll(), -4);
    // A datagram cut exactly at the receive area could match its own size field.
    std::vector<uint8_t> e(1601, 0x41);
    e[0] = 0xF1;
    e[1] = 0xD0;
    // Consistent again: 1601 - 4 = 1597.
    e[2] = (1597 >> 8) & 0xFF;
    e[3] = 1597 & 0xFF;
    sendRaw(e);
    EXPECT_EQ(recvAll(), -4);
}

TEST_F(Receive, AcceptsTheLargestRelayList) {
    std::vector<sockaddr_in> addrs(99);
    for (int i = 0; i < 99; ++i) {
        addrs[i].sin_family = AF_INET;
        addrs[i].sin_port = htons(static_cast<uint16_t>(1000 + i));
        addrs[i].sin_addr.s_addr = htonl(0x0A000001 + i);
    }
    // The header takes 4 bytes, the count field 4 and the addresses 16 * 99 = 1584, together 1592.
    // The size checked below is the same without the header, 1588.
    EXPECT_EQ(PPPP_Proto_Send_ListReqAck(tx, &rxAddr, 99, addrs.data()), 1592);
    ASSERT_EQ(recvAll(), 0);
    EXPECT_EQ(size, 4 + 16 * 99);
    int8_t count = 0;
    std::vector<sockaddr_in> got(99);
    ASSERT_EQ(PPPP_Proto_Read_ListReqAck(buf.data(), size, &count, got.data(), 99), 0);
    EXPECT_EQ(count, 99);
    // The last entry is checked because a wrong step between entries would be largest there: i =
    // 98 has port 1098 and address 10.0.0.99.
    EXPECT_EQ(got[98].sin_port, htons(1098));
    EXPECT_EQ(got[98].sin_addr.s_addr, htonl(0x0A000001 + 98));
    // 100 would not fit a datagram: refused, nothing sent.
    std::vector<sockaddr_in> more(100);
    EXPECT_EQ(PPPP_Proto_Send_ListReqAck(tx, &rxAddr, 100, more.data()), -2);
    // A short wait that ends with -1 shows that the refused call left no datagram on the socket.
    EXPECT_EQ(PPPP_Proto_Recv_ALL(rx, &from, 100, &type, &size, buf.data(), 1600), -1);
}

TEST_F(Receive, CopiesTheStartOfAPayloadTooLargeForTheBuffer) {
    std::vector<uint8_t> d = {0xF1, 0xD0, 0x00, 0x08, 1, 2, 3, 4, 5, 6, 7, 8};
    sendRaw(d);
    // With room for 5 of the 8 bytes the result is -5, yet size still reports the full 8. The
    // sixth byte keeping its 0xEE shows that nothing was written past the limit.
    EXPECT_EQ(recvAll(5), -5);
    EXPECT_EQ(size, 8);
    EXPECT_EQ(std::vector<uint8_t>(buf.begin(), buf.begin() + 6),
              (std::vector<uint8_t>{1, 2, 3, 4, 5, 0xEE}));
}

TEST_F(Receive, TimesOutAtOnceWithAZeroTimeOut) {
    EXPECT_EQ(PPPP_Proto_Recv_ALL(rx, &from, 0, &type, &size, buf.data(), 16), -1);
}

TEST_F(Receive, ReadsFromTheFirstReadySocketOfThree) {
    sockaddr_in otherAddr{};
    int other = loopbackSocket(&otherAddr);
    uint8_t hello[4] = {0xF1, 0x00, 0, 0};
    sendto(tx, hello, 4, 0, reinterpret_cast<sockaddr*>(&otherAddr), sizeof otherAddr);
    // Starts at a value that is neither a socket nor the -1 passed for the unused middle place, so
    // the check below proves that it was set.
    int readFrom = -9;
    uint8_t payload[16];
    EXPECT_EQ(PPPP_Proto_Recv_ALL_FromSkts(rx, -1, other, &readFrom, &from, 2000, &type, &size,
                                           payload, sizeof payload),
              0);
    EXPECT_EQ(readFrom, other);
    close(other);
}

TEST_F(Receive, SendersRefuseAZeroDestinationWhereTheProtocolSaysSo) {
    sockaddr_in zero{};
    // Family and port are filled in, which leaves the zero address as the reason for each refusal.
    zero.sin_family = AF_INET;
    zero.sin_port = rxAddr.sin_port;
    EXPECT_EQ(PPPP_Proto_Send_Hello(tx, &zero), -1);
    EXPECT_EQ(PPPP_Proto_Send_P2PReq(tx, &zero, "nmy", 0, "ID", 0, &rxAddr), -1);
    EXPECT_EQ(PPPP_Proto_Send_PunchPkt2(tx, &zero, "nmy", 0, "ID", 1, 1, 1), -1);
    EXPECT_EQ(PPPP_Proto_Send_P2PRdy(tx, &zero, "nmy", 0, "ID"), -1);
    EXPECT_EQ(PPPP_Proto_Send_ListReq1(tx, &zero, "nmy", 0, "ID", 0), -1);
    EXPECT_EQ(PPPP_Proto_Send_RlyReq(tx, &zero, "nmy", 0, "ID", &rxAddr, 1), -1);
}

TEST(ProtoReaders, RefuseAPayloadShorterThanTheirMessage) {
    // Larger than the biggest size in the table, 96, so reading a full message stays inside the
    // array.
    uint8_t p[100] = {0};
    char prefix[8], did[65];
    uint32_t serial, magic, v;
    uint8_t b, ver[3];
    uint16_t port;
    int8_t r;
    sockaddr_in a, c;
    const uint8_t* data;
    struct Case {
        const char* what;
        int need;
        std::function<int(int)> read;
    };
    std::vector<Case> cases = {
        {"DevLgn", 96,
         [&](int n) {
             return PPPP_Proto_Read_DevLgn(p, n, prefix, &serial, did, &b, ver, &a, &b);
         }},
        {"P2PReq", 92,
         [&](int n) { return PPPP_Proto_Read_P2PReq(p, n, prefix, &serial, did, &b, &a); }},
        {"RSLgn", 84,
         [&](int n) { return PPPP_Proto_Read_RSLgn(p, n, prefix, &serial, did, &v, &v); }},
        {"RlyReq", 96,
         [&](int n) { return PPPP_Proto_Read_RlyReq(p, n, prefix, &serial, did, &a, &magic); }},
        {"RlyTo", 20, [&](int n) { return PPPP_Proto_Read_RlyTo(p, n, &a, &magic); }},
        {"RlyPortAck", 8, [&](int n) { return PPPP_Proto_Read_RlyPortAck(p, n, &magic, &port); }},
        {"RlyPkt", 84,
         [&](int n) {
             return PPPP_Proto_Read_RlyPkt(p, n, prefix, &serial, did, &b, &magic, &b, &b);
         }},
        {"RlyP2PRdyNotif", 84,
         [&](int n) { return PPPP_Proto_Read_RlyP2PRdyNotif(p, n, prefix, &serial, did, &magic); }},
        {"PunchPkt", 76,
         [&](int n) { return PPPP_Proto_Read_PunchPkt(p, n, prefix, &serial, did); }},
        {"PunchPkt1", 76,
         [&](int n) { return PPPP_Proto_Read_PunchPkt1(p, n, prefix, &serial, did, &b, &b, &b); }},
        {"RlyRdy1", 76,
         [&](int n) { return PPPP_Proto_Read_RlyRdy1(p, n, prefix, &serial, did, &b, &b); }},
        {"ListReq1", 76,
         [&](int n) { return PPPP_Proto_Read_ListReq1(p, n, prefix, &serial, did, &b); }},
        {"AliveEx", 1, [&](int n) { return PPPP_Proto_Read_AliveEx(p, n, &b); }},
        {"Addr", 16, [&](int n) { return PPPP_Proto_Read_Addr(p, n, &a); }},
        {"HelloTo", 32, [&](int n) { return PPPP_Proto_Read_HelloTo(p, n, &a, &c); }},
        {"Result", 1, [&](int n) { return PPPP_Proto_Read_Result(p, n, &r); }},
        {"P2PReqAck1", 24, [&](int n) { return PPPP_Proto_Read_P2PReqAck1(p, n, &r, &a); }},
        {"QueryDID", 64, [&](int n) { return PPPP_Proto_Read_QueryDID(p, n, did); }},
        {"LanMReqSerch", 80,
         [&](int n) { return PPPP_Proto_Read_LanMReqSerch(p, n, prefix, &serial, &b, &b, did); }},
        {"ListReqAck", 4, [&](int n) { return PPPP_Proto_Read_ListReqAck(p, n, &r, &a, 1); }},
        {"MGMRemoteManagement", 8,
         [&](int n) {
             // This byte stays set for whatever runs afterwards. ListReqAck takes p[0] as its
             // count and needs it to be 0 for a 4-byte message, so it has to come before this
             // case.
             p[0] = 0xF1;
             return PPPP_Proto_Read_MGMRemoteManagement(p, n, &b, &b, &b, &b, &port, &data);
         }},
    };
    for (const auto& c : cases) {
        // Testing one byte less and then the exact size pins the limit from both sides: a reader
        // that asks for too little fails the first check, one that asks for too much the second.
        EXPECT_EQ(c.read(c.need - 1), -1) << c.what;
        EXPECT_EQ(c.read(c.need), 0) << c.what;
    }
}

TEST(ProtoReaders, CheckCountsAndLengthsAgainstThePayload) {
    uint8_t p[40] = {0};
    int8_t count = 0;
    sockaddr_in addrs[4];
    p[0] = 2;  // two relay servers need 36 bytes
    // A count of 2 needs 4 + 2 * 16 = 36 bytes, so 35 is refused and 36 is enough. The array holds
    // 4 addresses, so its capacity is not what decides here.
    EXPECT_EQ(PPPP_Proto_Read_ListReqAck(p, 35, &count, addrs, 4), -1);
    EXPECT_EQ(PPPP_Proto_Read_ListReqAck(p, 36, &count, addrs, 4), 0);
    // As a signed byte 0x80 is -128, which must be refused and not taken as 128 or as an empty
    // list.
    p[0] = 0x80;  // a negative count
    EXPECT_EQ(PPPP_Proto_Read_ListReqAck(p, 40, &count, addrs, 4), -1);

    // The last two bytes are the data length, high byte first. After the 8-byte header 12 of the
    // 20 bytes remain, so 13 is one too many and 12 just fits.
    uint8_t m[20] = {0xF1, 2, 1, 0, 0, 1, 0, 13};
    uint8_t c1, c2, frag, cnt;
    uint16_t len;
    const uint8_t* data;
    EXPECT_EQ(PPPP_Proto_Read_MGMRemoteManagement(m, 20, &c1, &c2, &frag, &cnt, &len, &data), -1);
    m[7] = 12;
    EXPECT_EQ(PPPP_Proto_Read_MGMRemoteManagement(m, 20, &c1, &c2, &frag, &cnt, &len, &data), 0);
    EXPECT_EQ(len, 12);
    // With the length valid, only the changed first byte can cause the refusal.
    m[0] = 0xF0;
    EXPECT_EQ(PPPP_Proto_Read_MGMRemoteManagement(m, 20, &c1, &c2, &frag, &cnt, &len, &data), -1);
}

TEST(ProtoReaders, ReadsABasicPunchAsAlgorithmZeroLeavingRoleAndMtu) {
    uint8_t p[88];
    PPPP_Proto_Write_PunchPkt(p, "nmy", 7, "DEV-1");
    char prefix[8], did[64];
    uint32_t serial = 0;
    uint8_t algo = 9, role = 5, mtu = 6;
    // The size passed is 76, the identity alone, although the array is larger. The start values 9,
    // 5 and 6 differ from each other and from 0, so the checks tell a value that was set from one
    // left alone.
    ASSERT_EQ(PPPP_Proto_Read_PunchPkt1(p, 76, prefix, &serial, did, &algo, &role, &mtu), 0);
    EXPECT_EQ(algo, 0);
    EXPECT_EQ(role, 5);
    EXPECT_EQ(mtu, 6);
    EXPECT_STREQ(did, "DEV-1");
    EXPECT_EQ(serial, 7u);
}

}  // namespace
