// Two data sessions over real UDP sockets on loopback, directly, through the impairment
// proxy, against a silent peer and against the Python reference peer.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "ImpairProxy.h"
#include "PPPP_DataChannel.h"
#include "PPPP_Session.h"
#include "TestSupport.h"

using namespace p2ptest;

namespace {

// The sanitizer builds run the same paths on less data.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
constexpr uint64_t kBulkMiB = 8;
#else
constexpr uint64_t kBulkMiB = 64;
#endif

uint64_t mibFromEnv(const char* name, uint64_t fallback) {
    const char* v = std::getenv(name);
    return v != nullptr && std::atoi(v) > 0 ? static_cast<uint64_t>(std::atoi(v)) : fallback;
}

class DataChannel : public ::testing::TestWithParam<int> {
  protected:
    void SetUp() override { ASSERT_EQ(PPPP_Initialize("test"), 0); }
    void TearDown() override { PPPP_DeInitialize(); }
    uint8_t algo() const { return static_cast<uint8_t>(GetParam()); }
};

std::string algoName(const ::testing::TestParamInfo<int>& info) {
    return info.param == 0 ? "FirstAlgorithm" : "SecondAlgorithm";
}

TEST_P(DataChannel, MovesBulkDataOnAllFourChannelsIntact) {
    // 64 MiB in all: 16 MiB on each channel at once.
    const uint64_t total = mibFromEnv("ZQ_P2P_TRANSFER_MIB", kBulkMiB) << 20;
    SessionPair pair = makeSockets();
    ASSERT_TRUE(openSessions(pair, algo(), nullptr, nullptr));
    TransferResult r = transfer(pair.a, pair.b, {0, 1, 2, 3}, total / 4, 240);
    EXPECT_TRUE(r.ok) << r.detail;
    std::printf("%.1f MiB in %.2f s\n", r.bytes / 1048576.0, r.seconds);
    EXPECT_EQ(PPPP_Close(pair.a), 0);
    EXPECT_EQ(PPPP_Close(pair.b), 0);
}

TEST_P(DataChannel, SurvivesLossDuplicatesAndReorderingThroughTheProxy) {
    const uint64_t total = mibFromEnv("ZQ_P2P_IMPAIRED_MIB", 4) << 20;
    SessionPair pair = makeSockets();
    ImpairConfig cfg;
    cfg.loss = 0.05;
    cfg.duplicate = 0.02;
    cfg.reorder = 0.05;
    cfg.reorderExtraMs = 15;
    cfg.delayMs = 1;
    cfg.seed = 20261217;
    ImpairProxy proxy(pair.addrA, pair.addrB, cfg);
    sockaddr_in viaA = proxy.sideA(), viaB = proxy.sideB();
    ASSERT_TRUE(openSessions(pair, algo(), &viaA, &viaB));
    // Both directions at once, so acknowledgements cross data under the same impairment.
    TransferResult back;
    std::thread reverse([&] { back = transfer(pair.b, pair.a, {1, 3}, total / 8, 240); });
    TransferResult r = transfer(pair.a, pair.b, {0, 1, 2, 3}, total / 4, 240);
    reverse.join();
    EXPECT_TRUE(r.ok) << r.detail;
    EXPECT_TRUE(back.ok) << back.detail;
    EXPECT_GT(proxy.dropped(), 0u);
    EXPECT_GT(proxy.duplicated(), 0u);
    std::printf("%.1f MiB in %.2f s, dropped %llu duplicated %llu\n", r.bytes / 1048576.0,
                r.seconds, static_cast<unsigned long long>(proxy.dropped()),
                static_cast<unsigned long long>(proxy.duplicated()));
    PPPP_ForceClose(pair.a);
    PPPP_ForceClose(pair.b);
}

TEST_P(DataChannel, SilentPeerEndsTheSessionWithTimeOut) {
    sockaddr_in silentAddr{}, ownAddr{};
    int silent = loopbackSocket(&silentAddr);
    int own = loopbackSocket(&ownAddr);
    int h = PPPP__OpenReadySession(own, &silentAddr, 0, algo(), 0, 1, 0, "nmy", "SILENT");
    ASSERT_GE(h, 0);
    const char msg[] = "nobody listens";
    ASSERT_EQ(PPPP_Write(h, 0, msg, sizeof msg), static_cast<int>(sizeof msg));
    auto start = std::chrono::steady_clock::now();
    st_PPPP_SessionCheck info{};
    int rc = 0;
    while ((rc = PPPP_Check(h, &info)) == 0 &&
           std::chrono::steady_clock::now() - start < std::chrono::seconds(30)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(rc, ERROR_PPPP_SESSION_CLOSED_TIMEOUT);
    // The first algorithm gives up after four alives 50 idle waits of 40 ms apart (about
    // 6 s), the second after seven alives 200 timer steps of 5 ms apart (about 7 s).
    EXPECT_GT(secs, 4.0);
    char buf[16];
    int size = sizeof buf;
    EXPECT_EQ(PPPP_Read(h, 0, buf, &size, 100), ERROR_PPPP_SESSION_CLOSED_TIMEOUT);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(PPPP_Write(h, 0, msg, 1), ERROR_PPPP_SESSION_CLOSED_TIMEOUT);
    EXPECT_EQ(PPPP_Close(h), 0);
    close(silent);
}

TEST_P(DataChannel, PeerCloseDeliversWhatArrivedThenReportsClosedByPeer) {
    SessionPair pair = makeSockets();
    ASSERT_TRUE(openSessions(pair, algo(), nullptr, nullptr));
    std::string text(5000, 'x');
    for (size_t i = 0; i < text.size(); ++i) {
        text[i] = static_cast<char>('a' + i % 26);
    }
    ASSERT_EQ(PPPP_Write(pair.b, 2, text.data(), static_cast<int>(text.size())), 5000);
    // A graceful close drains what was written before MSG_CLOSE goes out.
    ASSERT_EQ(PPPP_Close(pair.b), 0);
    std::string got(5000, '\0');
    int size = 5000;
    EXPECT_EQ(PPPP_Read(pair.a, 2, got.data(), &size, 3000), 0);
    EXPECT_EQ(size, 5000);
    EXPECT_EQ(got, text);
    size = 10;
    char more[10];
    EXPECT_EQ(PPPP_Read(pair.a, 2, more, &size, 3000), ERROR_PPPP_SESSION_CLOSED_REMOTE);
    st_PPPP_SessionCheck info{};
    EXPECT_EQ(PPPP_Check(pair.a, &info), ERROR_PPPP_SESSION_CLOSED_REMOTE);
    EXPECT_EQ(PPPP_Close(pair.a), 0);
    EXPECT_EQ(PPPP_Check(pair.a, &info), ERROR_PPPP_INVALID_SESSION_HANDLE);
}

TEST_P(DataChannel, DataFromAnotherSourceIsIgnored) {
    SessionPair pair = makeSockets();
    ASSERT_TRUE(openSessions(pair, algo(), nullptr, nullptr));
    // A stranger sends a close and a data block to A's socket.
    sockaddr_in strangerAddr{};
    int stranger = loopbackSocket(&strangerAddr);
    uint8_t close_[4] = {0xF1, 0xF0, 0, 0};
    uint8_t drw[12] = {0xF1, 0xD0, 0, 8, 0xD1, 0, 0, 0, 'e', 'v', 'i', 'l'};
    for (int i = 0; i < 3; ++i) {
        sendto(stranger, drw, sizeof drw, 0, reinterpret_cast<sockaddr*>(&pair.addrA),
               sizeof pair.addrA);
        sendto(stranger, close_, sizeof close_, 0, reinterpret_cast<sockaddr*>(&pair.addrA),
               sizeof pair.addrA);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    st_PPPP_SessionCheck info{};
    EXPECT_EQ(PPPP_Check(pair.a, &info), 0);
    ASSERT_EQ(PPPP_Write(pair.b, 0, "good", 4), 4);
    char buf[8] = {0};
    int size = 4;
    EXPECT_EQ(PPPP_Read(pair.a, 0, buf, &size, 3000), 0);
    EXPECT_EQ(std::string(buf, 4), "good");
    close(stranger);
    PPPP_ForceClose(pair.a);
    PPPP_ForceClose(pair.b);
}

TEST_P(DataChannel, InteroperatesWithThePythonReferencePeer) {
    std::string script = std::string(ZQ_SOURCE_DIR) + "/testbed/p2p/drw_peer.py";
    Child peer({ZQ_PYTHON3, script, "--echo", "--idle", "60"});
    std::string line = peer.readLine(10000);
    ASSERT_EQ(line.rfind("PORT ", 0), 0u) << line;
    sockaddr_in peerAddr{};
    peerAddr.sin_family = AF_INET;
    peerAddr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    peerAddr.sin_port = htons(static_cast<uint16_t>(std::stoi(line.substr(5))));
    sockaddr_in ownAddr{};
    int own = loopbackSocket(&ownAddr);
    int h = PPPP__OpenReadySession(own, &peerAddr, 0, algo(), 0, 1, 0, "nmy", "PYPEER");
    ASSERT_GE(h, 0);
    // What we send comes back through the peer's own sender; both hashes must match.
    const uint64_t perChannel = 512 * 1024;
    TransferResult r = transfer(h, h, {0, 1, 2, 3}, perChannel, 120);
    EXPECT_TRUE(r.ok) << r.detail;
    ASSERT_EQ(PPPP_Close(h), 0);
    std::string rest;
    peer.finish(&rest, 20000);
    auto summary = nlohmann::json::parse(rest);
    EXPECT_TRUE(summary["closed"].get<bool>());
    EXPECT_EQ(summary["malformed"].get<int>(), 0);
    for (int ch = 0; ch < 4; ++ch) {
        std::vector<uint8_t> expect(perChannel);
        fillPattern(expect.data(), expect.size(), ch + 1, 0);
        EXPECT_EQ(summary["channels"][ch]["bytes"].get<uint64_t>(), perChannel);
        EXPECT_EQ(summary["channels"][ch]["sha256"].get<std::string>(),
                  sha256Hex(expect.data(), expect.size()));
    }
}

INSTANTIATE_TEST_SUITE_P(BothAlgorithms, DataChannel, ::testing::Values(0, 1), algoName);

}  // namespace

namespace {

// The sanitizer trees run several times slower: their bounds grow by the tree's factor, which
// the test build defines for every test program.
constexpr int kTimeScale = ZQ_TEST_TIME_SCALE;

// The peer sends a whole window on every channel while the receive thread is held up (here by
// TheLock, as a long batch or a reader would hold it): the datagrams wait in the socket's
// queue, and none may be lost there, or each costs a re-send and a smaller window.
TEST(DataChannelQueue, AWindowOnEveryChannelWaitsInTheSocketWhileTheReceiverIsHeldUp) {
    ASSERT_EQ(PPPP_Initialize("test"), 0);
    sockaddr_in own{}, peer{};
    int skt = loopbackSocket(&own, false);  // the system's own queue, as a connect makes it
    int peerSkt = loopbackSocket(&peer);
    int h = PPPP__OpenReadySession(skt, &peer, 0, 1, 0, 1, 0, "nmy", "TEST-000001-AAAAA");
    ASSERT_GE(h, 0);
    int granted = 0;
    socklen_t len = sizeof granted;
    getsockopt(skt, SOL_SOCKET, SO_RCVBUF, &granted, &len);
    if (granted < (4 << 20)) {
        PPPP_ForceClose(h);
        close(peerSkt);
        PPPP_DeInitialize();
        GTEST_SKIP() << "the kernel grants a receive queue of " << granted
                     << " bytes only (net.core.rmem_max)";
    }
    constexpr int kWindow = PPPP_WINDOW_OFFSET_MAX + 11;
    std::vector<uint8_t> block(1400);
    pthread_mutex_lock(&TheLock);
    for (int ch = 0; ch < 4; ++ch) {
        for (int i = 0; i < kWindow; ++i) {
            block[0] = static_cast<uint8_t>(ch);
            block[1] = static_cast<uint8_t>(i);
            PPPP_DRW_Send(peerSkt, &own, static_cast<uint8_t>(ch), static_cast<uint16_t>(i),
                          block.data(), static_cast<int>(block.size()));
        }
    }
    pthread_mutex_unlock(&TheLock);
    // The receive thread takes the queued datagrams once the lock is free: wait until it has
    // stored them all (looked at every 5 ms), or the generous bound says some were lost.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20) * kTimeScale;
    int stored[4] = {0, 0, 0, 0};
    while (std::chrono::steady_clock::now() < deadline) {
        pthread_mutex_lock(&TheLock);
        for (int ch = 0; ch < 4; ++ch) {
            stored[ch] = gSession[h].LL_Recv[ch].ListCount;
        }
        pthread_mutex_unlock(&TheLock);
        if (stored[0] + stored[1] + stored[2] + stored[3] == 4 * kWindow) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    for (int ch = 0; ch < 4; ++ch) {
        EXPECT_EQ(stored[ch], kWindow) << "channel " << ch;
    }
    PPPP_ForceClose(h);
    close(peerSkt);
    PPPP_DeInitialize();
}

}  // namespace

namespace {

class DataChannelWrap : public ::testing::TestWithParam<int> {
  protected:
    void SetUp() override { ASSERT_EQ(PPPP_Initialize("test"), 0); }
    void TearDown() override { PPPP_DeInitialize(); }
};

TEST_P(DataChannelWrap, CarriesTheStreamAcrossTheIndexWrap) {
    SessionPair pair = makeSockets();
    ASSERT_TRUE(openSessions(pair, static_cast<uint8_t>(GetParam()), nullptr, nullptr));
    // Both ends agree to start just below 65535, as a long-lived session gets there.
    pthread_mutex_lock(&TheLock);
    for (int ch = 0; ch < 4; ++ch) {
        gSession[pair.a].NextWriteIndex[ch] = static_cast<uint16_t>(65535 - 700 * ch);
        gSession[pair.b].NextReadIndex[ch] = static_cast<uint16_t>(65535 - 700 * ch);
    }
    pthread_mutex_unlock(&TheLock);
    TransferResult r = transfer(pair.a, pair.b, {0, 1, 2, 3}, 3u << 20, 120);
    EXPECT_TRUE(r.ok) << r.detail;
    pthread_mutex_lock(&TheLock);
    uint16_t next = gSession[pair.b].NextReadIndex[3];
    pthread_mutex_unlock(&TheLock);
    EXPECT_LT(next, 65535 - 2100);  // it went round
    PPPP_ForceClose(pair.a);
    PPPP_ForceClose(pair.b);
}

INSTANTIATE_TEST_SUITE_P(BothAlgorithms, DataChannelWrap, ::testing::Values(0, 1), algoName);

}  // namespace

namespace {

// The same bulk transfer inside a private network namespace whose loopback carries the
// kernel's netem impairment, where the kernel offers netem (skipped otherwise).
TEST(DataChannelNetem, BulkTransferOverAnImpairedNamespaceLoopback) {
    if (std::getenv("ZQ_P2P_IN_NETNS") != nullptr) {
        GTEST_SKIP() << "already inside the namespace";
    }
    std::string script =
        "ip link set lo up || exit 77; "
        "tc qdisc add dev lo root netem loss 5% duplicate 2% delay 1ms 2ms reorder 10% "
        ">/dev/null 2>&1 || exit 77; "
        "exec \"$0\" --gtest_filter='BothAlgorithms/DataChannel.MovesBulk*'";
    std::vector<std::string> argv = {"/usr/bin/unshare", "-rn", "/bin/sh", "-c", script,
                                     "/proc/self/exe"};
    char self[4096] = {0};
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    argv.back() = self;
    setenv("ZQ_P2P_IN_NETNS", "1", 1);
    setenv("ZQ_P2P_TRANSFER_MIB", "4", 1);
    Child child(argv);
    std::string out;
    int status = child.finish(&out, 240000);
    unsetenv("ZQ_P2P_IN_NETNS");
    unsetenv("ZQ_P2P_TRANSFER_MIB");
    if (WIFEXITED(status) && WEXITSTATUS(status) == 77) {
        GTEST_SKIP() << "no private namespace with netem here";
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 1 && out.find("unshare") != std::string::npos) {
        GTEST_SKIP() << "namespaces not permitted";
    }
    ASSERT_TRUE(WIFEXITED(status)) << out;
    EXPECT_EQ(WEXITSTATUS(status), 0) << out;
    EXPECT_NE(out.find("[  PASSED  ] 2 tests"), std::string::npos) << out;
}

}  // namespace
