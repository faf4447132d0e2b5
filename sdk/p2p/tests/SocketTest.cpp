// Socket helpers and address conversions over real loopback sockets.
#include <arpa/inet.h>
#include <dirent.h>
#include <gtest/gtest.h>
#include <netdb.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include <cstring>
#include <vector>

#include "PPPP_Socket.h"
#include "TestSupport.h"

using namespace p2ptest;

namespace {

// The count includes the "." and ".." entries and the descriptor opendir itself holds. These are
// the same in each call, so only the difference between two counts means anything.
int openFds() {
    int n = 0;
    DIR* d = opendir("/proc/self/fd");
    while (readdir(d) != nullptr) {
        ++n;
    }
    closedir(d);
    return n;
}

TEST(WireAddress, PortLittleEndianAndAddressInReverseOrder) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(32108);
    inet_pton(AF_INET, "192.168.1.10", &a.sin_addr);
    uint8_t wire[16];
    htonAddr(&a, wire);
    // Family 2 comes first with its high byte leading. Port 32108 is 0x7D6C and so is written 6C
    // 7D, the address runs backwards from 10 to 192, and the last eight bytes are zero.
    const uint8_t expected[16] = {0, 2, 0x6C, 0x7D, 10, 1, 168, 192, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(wire, expected, 16), 0);
    sockaddr_in back{};
    ntohAddr(wire, &back);
    // The family is not compared, because sending sets it again whatever was decoded.
    EXPECT_EQ(back.sin_port, htons(32108));
    EXPECT_EQ(back.sin_addr.s_addr, a.sin_addr.s_addr);
}

TEST(Socket, BindRefusesPortZero) {
    int s = socket_setup();
    ASSERT_GE(s, 0);
    sockaddr_in out{};
    // A plain bind takes port 0 as "any free port"; this helper refuses it instead.
    EXPECT_EQ(socket_bind(s, 0, &out), -1);
    sockaddr_in name{};
    socklen_t len = sizeof name;
    getsockname(s, reinterpret_cast<sockaddr*>(&name), &len);
    EXPECT_EQ(name.sin_port, 0);  // still unbound
    close(s);
}

TEST(Socket, WaitTimesOutAtOnceAndCutsLongDatagrams) {
    sockaddr_in rxAddr{};
    int rx = loopbackSocket(&rxAddr);
    int tx = loopbackSocket(nullptr);
    char buf[8];
    sockaddr_in from{};
    // An empty queue with no time to wait is 0, not an error.
    EXPECT_EQ(over_time_receive(rx, buf, sizeof buf, &from, 0), 0);
    const char text[] = "0123456789abcdef";
    ASSERT_EQ(SendMessage(text, 16, tx, &rxAddr), 16);
    // Of the 16 bytes sent, 8 fit; the rest of a datagram is lost with the read and does not come
    // with the next one.
    EXPECT_EQ(over_time_receive(rx, buf, sizeof buf, &from, 2000), 8);
    EXPECT_EQ(std::memcmp(buf, "01234567", 8), 0);
    close(rx);
    close(tx);
}

// The data channel sends a pass's datagrams in one call and reads what is queued in one call:
// every datagram must arrive whole, in order and once, however the calls split them.
TEST(Socket, BatchSendKeepsOrderAndBatchReadTakesWhatIsQueued) {
    sockaddr_in rxAddr{}, txAddr{};
    int rx = loopbackSocket(&rxAddr);
    int tx = loopbackSocket(&txAddr);
    constexpr int kBuf = 1601;
    constexpr int kMax = 32;
    std::vector<std::vector<uint8_t>> slots(kMax, std::vector<uint8_t>(kBuf));
    std::vector<uint8_t*> bufs;
    for (auto& b : slots) {
        // Pointers into the slots, which must not be resized from here on.
        bufs.push_back(b.data());
    }
    int lengths[kMax] = {};
    sockaddr_in froms[kMax] = {};
    EXPECT_EQ(over_time_receive_many(rx, bufs.data(), kBuf, lengths, froms, kMax, 0), 0);

    // 150 datagrams (more than one send call takes) of lengths from 1 to 1400 bytes, the
    // last one longer than a read slot.
    constexpr int kCount = 150;
    std::vector<std::vector<uint8_t>> sent(kCount);
    std::vector<iovec> iov(kCount);
    for (int i = 0; i < kCount; ++i) {
        // Lengths jump about: datagram 0 has 1 byte, 14 has 1359 and 15 has 56. The last has 1700,
        // more than the 1601 bytes of a slot.
        size_t n = i == kCount - 1 ? 1700 : 1 + (static_cast<size_t>(i) * 97) % 1400;
        sent[i].resize(n);
        // The datagram's number is the seed, so one that is swapped or repeated does not match
        // even at equal length.
        fillPattern(sent[i].data(), n, static_cast<uint64_t>(i), 0);
        iov[i] = {sent[i].data(), n};
    }
    sockaddr_in to = rxAddr;
    to.sin_family = 0x6655;  // as decoded from the wire: the family bytes do not count
    // -2 is neither a length nor the -1 of a failed send, so a result that was not written shows
    // up.
    std::vector<int> results(kCount, -2);
    // The receive queue holds far fewer than 150 datagrams: read while sending, in pieces.
    int got = 0;
    int calls = 0;
    bool inOrder = true;
    for (int start = 0; start < kCount; start += 25) {
        ASSERT_EQ(SendMessages(&iov[start], 25, tx, &to, &results[start]), 25);
        // got runs on over all rounds and indexes sent directly, which is how order is checked. A
        // lost datagram ends the test at the assertion after 2 seconds instead of looping.
        while (got < start + 25) {
            int n = over_time_receive_many(rx, bufs.data(), kBuf, lengths, froms, kMax, 2000);
            ASSERT_GT(n, 0);
            ASSERT_LE(n, kMax);
            ++calls;
            for (int j = 0; j < n; ++j, ++got) {
                // Only the last datagram is cut, from 1700 to 1601 bytes.
                size_t want = std::min<size_t>(sent[got].size(), kBuf);
                inOrder = inOrder && static_cast<size_t>(lengths[j]) == want &&
                          std::memcmp(bufs[j], sent[got].data(), want) == 0 &&
                          froms[j].sin_port == txAddr.sin_port &&
                          froms[j].sin_addr.s_addr == txAddr.sin_addr.s_addr;
            }
        }
    }
    EXPECT_TRUE(inOrder);
    EXPECT_EQ(got, kCount);
    for (int i = 0; i < kCount; ++i) {
        // The sender reports full lengths, 1700 for the last one too, since the cut happens on the
        // reading side.
        EXPECT_EQ(results[i], static_cast<int>(sent[i].size())) << i;
    }
    EXPECT_LE(calls, kCount);
    // Nothing may be left: no datagram came twice, and the 99 bytes cut from the last one are
    // gone.
    EXPECT_EQ(over_time_receive_many(rx, bufs.data(), kBuf, lengths, froms, kMax, 0), 0);

    // A socket that cannot send: every datagram is reported failed, none hangs the call.
    int bad[3] = {7, 7, 7};
    EXPECT_EQ(SendMessages(iov.data(), 3, -1, &rxAddr, bad), 0);
    EXPECT_EQ(bad[0], -1);
    EXPECT_EQ(bad[1], -1);
    EXPECT_EQ(bad[2], -1);
    // The two calls report a bad descriptor differently: sending returns 0 sent with -1 per
    // datagram, reading returns -1 itself.
    EXPECT_EQ(over_time_receive_many(-1, bufs.data(), kBuf, lengths, froms, kMax, 0), -1);
    close(rx);
    close(tx);
}

TEST(Socket, SendSetsTheFamilyOfADecodedAddress) {
    sockaddr_in rxAddr{};
    int rx = loopbackSocket(&rxAddr);
    int tx = loopbackSocket(nullptr);
    uint8_t wire[16];
    htonAddr(&rxAddr, wire);
    wire[0] = 0x55;  // whatever the family bytes say
    wire[1] = 0x66;
    sockaddr_in to{};
    ntohAddr(wire, &to);
    EXPECT_EQ(SendMessage("x", 1, tx, &to), 1);
    // The family is corrected in the caller's own address, not in a copy.
    EXPECT_EQ(to.sin_family, AF_INET);
    char c;
    sockaddr_in from{};
    EXPECT_EQ(over_time_receive(rx, &c, 1, &from, 2000), 1);
    close(rx);
    close(tx);
}

TEST(Broadcast, AssumesASlash24WhateverTheMask) {
    in_addr a{};
    inet_pton(AF_INET, "192.168.7.20", &a);
    in_addr b{};
    // The function gets no mask, so it can only replace the last byte by 255.
    b.s_addr = BroadcastAddressOf(a.s_addr);
    char text[INET_ADDRSTRLEN];
    inet_ntop(AF_INET, &b, text, sizeof text);
    EXPECT_STREQ(text, "192.168.7.255");
}

TEST(Interfaces, ListsLoopbackAndFreesTheTable) {
    int n = GetIP();
    bool loopback = false;
    for (int i = 0; i < n; ++i) {
        ASSERT_NE(gMYIPNames[i], nullptr);
        loopback = loopback || std::strcmp(gMYIPNames[i], "127.0.0.1") == 0;
    }
    EXPECT_TRUE(loopback);
    // Must come after the last look at the names, as it clears the tables.
    FreeIP();
    EXPECT_EQ(gMYIfNames[0], nullptr);
    EXPECT_EQ(gMYIPAddrs[0], 0u);
}

TEST(Lookup, UsesTheNat64PrefixForIPv6AndNumericTexts) {
    char text[64];
    ASSERT_EQ(sockaddr_lookup_text(AF_INET6, "10.1.2.3", text, sizeof text), 0);
    EXPECT_STREQ(text, "64:ff9b::10.1.2.3");
    ASSERT_EQ(sockaddr_lookup_text(AF_INET, "10.1.2.3", text, sizeof text), 0);
    EXPECT_STREQ(text, "10.1.2.3");
    uint32_t ip = 0;
    ASSERT_EQ(get_ipv4addr_byname("127.0.0.1", &ip), 0);
    // Addresses come back in network byte order.
    EXPECT_EQ(ip, htonl(INADDR_LOOPBACK));
    sockaddr_storage ss{};
    socklen_t len = 0;
    ASSERT_EQ(get_sockaddr_byname(AF_INET6, "10.1.2.3", &ss, &len), 0);
    char v6[INET6_ADDRSTRLEN];
    inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6*>(&ss)->sin6_addr, v6, sizeof v6);
    // The same address as above: 10.1 is 0x0a01 and 2.3 is 0x0203, which inet_ntop prints without
    // leading zeros.
    EXPECT_STREQ(v6, "64:ff9b::a01:203");
    // Names resolve through /etc/hosts here; no query leaves the machine.
    ASSERT_EQ(get_ipv4addr_byname("localhost", &ip), 0);
    EXPECT_EQ(ip, htonl(INADDR_LOOPBACK));
}

TEST(Lookup, LocalAddressTowardsADestination) {
    sockaddr_in dst{};
    dst.sin_family = AF_INET;
    dst.sin_port = htons(9);
    dst.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    char text[64] = {0};
    EXPECT_STREQ(get_ipstr_from_sockaddr(reinterpret_cast<sockaddr*>(&dst), text, sizeof text),
                 "127.0.0.1");
    sockaddr other{};
    other.sa_family = AF_UNIX;
    // An unsupported family returns null but still writes a text with the family's number, so a
    // caller must test the return value and not the buffer.
    EXPECT_EQ(get_ipstr_from_sockaddr(&other, text, sizeof text), nullptr);
    EXPECT_STREQ(text, "unknown.(fa=1)");
}

TEST(Conversions, IPv4MappedAndBack) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(4000);
    inet_pton(AF_INET, "10.9.8.7", &a.sin_addr);
    sockaddr_in6 m{};
    sockaddr_ip4to6_broadcast(&a, &m);
    char text[INET6_ADDRSTRLEN];
    inet_ntop(AF_INET6, &m.sin6_addr, text, sizeof text);
    EXPECT_STREQ(text, "::ffff:10.9.8.7");
    sockaddr_in back{};
    sockaddr_ip6to4(&m, &back);
    EXPECT_EQ(back.sin_addr.s_addr, a.sin_addr.s_addr);
    EXPECT_EQ(back.sin_port, a.sin_port);
    uint8_t raw[4] = {192, 0, 2, 1};
    EXPECT_STREQ(pppp_inet_ntop(AF_INET, raw, text, sizeof text), "192.0.2.1");
    EXPECT_EQ(pppp_inet_ntop(AF_UNIX, raw, text, sizeof text), nullptr);
}

TEST(Detect, SendsNothingWithoutConfiguredProbesAndLeaksNoSocket) {
    PPPP_SetDetectProbeAddresses("", "");
    int before = openFds();
    EXPECT_EQ(detect_IPV6_4(4), -1);
    int v6 = detect_IPV6_4(6);
    // Without a probe the IPv6 answer depends on the machine, so both values are accepted.
    EXPECT_TRUE(v6 == -1 || v6 == 0);
    EXPECT_EQ(openFds(), before);
    // A probe on loopback: a datagram can be sent.
    PPPP_SetDetectProbeAddresses("127.0.0.1", "");
    EXPECT_EQ(detect_IPV6_4(4), 1);
    EXPECT_EQ(openFds(), before);
    // The probe addresses outlast the call, so they are cleared for the tests that follow.
    PPPP_SetDetectProbeAddresses("", "");
}

}  // namespace

namespace {

// Broadcasts go out only inside a private network namespace: the test runs itself again
// under `unshare -rn`, where loopback is the only interface.
TEST(Broadcast, SendsNothingWhenLoopbackIsTheOnlyInterface) {
    // The inner run. The variable set further down marks it, so the test does not start itself
    // without end.
    if (std::getenv("ZQ_P2P_IN_NETNS") != nullptr) {
        sockaddr_in any{};
        any.sin_family = AF_INET;
        int rx = socket(AF_INET, SOCK_DGRAM, 0);
        ASSERT_EQ(bind(rx, reinterpret_cast<sockaddr*>(&any), sizeof any), 0);
        socklen_t len = sizeof any;
        getsockname(rx, reinterpret_cast<sockaddr*>(&any), &len);
        int tx = setup_listen_port(0);  // port 0 cannot be bound: -3
        EXPECT_EQ(tx, -3);
        tx = socket(AF_INET, SOCK_DGRAM, 0);
        int on = 1;
        // Without this option the system refuses to send to a broadcast address, and the silence
        // checked below would prove nothing.
        setsockopt(tx, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
        uint8_t search[4] = {0xF1, 0x30, 0, 0};
        BroadcastMessage(search, 4, tx, ntohs(any.sin_port));
        // Had loopback not been left out, 127.0.0.255 would have reached this socket.
        char buf[8];
        sockaddr_in from{};
        EXPECT_EQ(over_time_receive(rx, buf, sizeof buf, &from, 300), 0);
        // The same socket does receive what is sent to it directly.
        sockaddr_in direct = any;
        direct.sin_addr.s_addr = htonl(0x7F0000FF);  // 127.0.0.255
        // The same bytes from the same socket do arrive, so the silence before means that nothing
        // was sent.
        ASSERT_EQ(SendMessage(search, 4, tx, &direct), 4);
        EXPECT_EQ(over_time_receive(rx, buf, sizeof buf, &from, 2000), 4);
        close(rx);
        close(tx);
        return;
    }
    char self[4096] = {0};
    // Resolved here, because in the new shell /proc/self would be the shell. readlink writes no
    // end mark, hence the zeroed buffer and the byte kept free.
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
    // A new network namespace starts with loopback down. $0 is the argument after the script, here
    // the path of this program, quoted in case it holds spaces.
    std::string script =
        "ip link set lo up || exit 77; exec \"$0\" "
        "--gtest_filter=Broadcast.SendsNothingWhenLoopbackIsTheOnlyInterface";
    // Set before the child starts, which inherits the environment, and removed afterwards so that
    // a repeated run does not take the inner branch.
    setenv("ZQ_P2P_IN_NETNS", "1", 1);
    Child child({"/usr/bin/unshare", "-rn", "/bin/sh", "-c", script, self});
    std::string out;
    int status = child.finish(&out, 60000);
    unsetenv("ZQ_P2P_IN_NETNS");
    if (WIFEXITED(status) && WEXITSTATUS(status) == 77) {
        GTEST_SKIP() << "no private network namespace here";
    }
    ASSERT_TRUE(WIFEXITED(status)) << out;
    // Failing before any test has started means unshare itself was refused, so the test is
    // skipped. After that point a failure counts.
    if (WEXITSTATUS(status) != 0 && out.find("[ RUN") == std::string::npos) {
        GTEST_SKIP() << "namespaces not permitted: " << out;
    }
    EXPECT_EQ(WEXITSTATUS(status), 0) << out;
    // Status 0 alone could also come from a filter that matched no test.
    EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
}

}  // namespace
