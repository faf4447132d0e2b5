// The connection layer's interface: arguments, connection records, the connect thread and
// its states, disconnects and repeated start and stop of the layer.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "ChannelInternal.h"
#include "ChannelTestSupport.h"
#include "sdk_p2p.h"

using namespace chtest;

namespace {

const std::string kKey = "key-1";
const uint8_t* keyBytes() {
    return reinterpret_cast<const uint8_t*>(kKey.data());
}

// Used before checks that something did not happen, where there is no event to wait for.
void pause(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// A plain TEST, because the fixture's SetUp would already have called APP_init.
TEST(ApiBeforeInit, EveryCallIsRefused) {
    uint8_t auth[32] = {};
    int32_t len = 0;
    EXPECT_EQ(APP_connect("D", keyBytes(), 5, auth, 7, nullptr), ERR_APP_NOT_INITIALIZED);
    EXPECT_EQ(APP_disconnect("D"), ERR_APP_NOT_INITIALIZED);
    EXPECT_EQ(APP_setServInfo("D", "127.0.0.1", nullptr), ERR_APP_NOT_INITIALIZED);
    EXPECT_EQ(APP_send("D", nullptr, 300, "x", 1, 127), ERR_APP_NOT_INITIALIZED);
    EXPECT_EQ(APPT_send("D", "x", 1, 0), ERR_APP_NOT_INITIALIZED);
    EXPECT_EQ(APP_sendWithChannel("D", 3, "x", 1), ERR_APP_NOT_INITIALIZED);
    EXPECT_EQ(APPT_recv("D", nullptr, &len, 0, nullptr), ERR_APP_NOT_INITIALIZED);
    // LAN search answers "not supported" even here, so its result does not depend on the layer's
    // state.
    EXPECT_EQ(APP_LANSearchStart(), ERR_APP_NOT_SUPPORTED);
    EXPECT_EQ(APP_LANSearchStop(), ERR_APP_NOT_SUPPORTED);
    EXPECT_EQ(APP_getAPIVersion(), 0x01020202u);
    APP_uninit();  // harmless when not initialised
}

class Api : public ChannelTest {
  protected:
    // Starts a connect and returns APP_connect's own result; the outcome arrives later as a state
    // report from the connect thread. The key string has at least one byte even for a length of 0
    // or less, while keyLength itself is passed on unchanged. Flags 7 are LAN, P2P and relay
    // together (1 + 2 + 4).
    int connect(const std::string& did, int keyLength = 5, const char* lan = nullptr,
                uint8_t sendAuth = 0) {
        std::string key(static_cast<size_t>(std::max(keyLength, 1)), 'k');
        std::string auth = authRecord(key, 1700000000u, sendAuth);
        return APP_connect(did.c_str(), reinterpret_cast<const uint8_t*>(key.data()), keyLength,
                           reinterpret_cast<const uint8_t*>(auth.data()), 7, lan);
    }
};

// Each row spoils one argument and leaves the others usable, so a refusal can be traced to that
// argument.
TEST_F(Api, BadArgumentsAreRefused) {
    uint8_t auth[32] = {};
    // One character too many in both cases: 20 characters leave no room for the terminating zero
    // in szDID[20], nor do 32 in szLanIP[32].
    const std::string longId(20, 'D');
    const std::string longLan(32, '1');
    struct Case {
        const char* did;
        const uint8_t* key;
        int keyLength;
        const uint8_t* auth;
        const char* lan;
    } cases[] = {
        {nullptr, keyBytes(), 5, auth, nullptr},
        {"DEV", nullptr, 5, auth, nullptr},
        {"DEV", keyBytes(), 5, nullptr, nullptr},
        {"DEV", keyBytes(), -1, auth, nullptr},
        {"DEV", keyBytes(), 257, auth, nullptr},
        {"", keyBytes(), 5, auth, nullptr},
        {"DEV", reinterpret_cast<const uint8_t*>(""), 0, auth, nullptr},
        {longId.c_str(), keyBytes(), 5, auth, nullptr},
        {"DEV", keyBytes(), 5, auth, longLan.c_str()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(APP_connect(c.did, c.key, c.keyLength, c.auth, 7, c.lan), ERR_APP_INVALID_ARG);
    }
    EXPECT_EQ(APP_disconnect(nullptr), ERR_APP_INVALID_ARG);
    EXPECT_EQ(APP_disconnect(""), ERR_APP_INVALID_ARG);
    // The longest id and key that fit are taken.
    loop::failWith(std::string(19, 'D'), -3);
    // With the terminating zero, 19 characters fill the 20 id bytes and 31 the 32 address bytes;
    // 256 is the full key buffer.
    EXPECT_EQ(connect(std::string(19, 'D'), 256, std::string(31, '1').c_str()), 0);
    EXPECT_TRUE(rec.waitState(std::string(19, 'D'), E_CONN_STATUS_TIMEOUT, 10000));
}

// The second environment has null callbacks. If it replaced the first, the state report awaited
// below would never reach the recorder.
TEST_F(Api, SecondInitKeepsTheFirstConfiguration) {
    tagAPP_ENV other{};
    EXPECT_EQ(APP_init(other), 0);
    loop::failWith("API-INIT-0001", -6);
    ASSERT_EQ(connect("API-INIT-0001"), 0);
    EXPECT_TRUE(rec.waitState("API-INIT-0001", E_CONN_STATUS_OFFLINE, 10000));
}

TEST_F(Api, FailedConnectsReportTheirState) {
    // Transport result and the state it must be reported as: -6 becomes OFFLINE, the other four
    // become TIMEOUT.
    struct Case {
        int code;
        int32_t state;
    } cases[] = {{-6, 4}, {-3, 5}, {-19, 5}, {-24, 5}, {-4, 5}};
    int n = 0;
    for (const Case& c : cases) {
        std::string did = "API-FAIL-" + std::to_string(n++);
        loop::failWith(did, c.code);
        ASSERT_EQ(connect(did), 0);
        ASSERT_TRUE(rec.waitState(did, c.state, 10000)) << c.code;
        // The whole list is compared, so a repeated or additional report fails as well as a wrong
        // one.
        EXPECT_EQ(rec.statesOf(did), (std::vector<int32_t>{1, c.state})) << c.code;
        // The layer's threads append to the recorder, so a direct look at its vectors needs its
        // mutex.
        std::lock_guard<std::mutex> lock(rec.m);
        EXPECT_EQ(rec.states.back().mode, E_CONN_MODE_UNKNOWN);
    }
    // A failed record stays and is refreshed by the next connect; disconnecting it reports
    // nothing.
    loop::inProcess("API-FAIL-0");
    ASSERT_EQ(connect("API-FAIL-0"), 0);
    ASSERT_TRUE(rec.waitState("API-FAIL-0", E_CONN_STATUS_CONNECTED, 10000));
    loop::failWith("API-FAIL-1", -3);
    EXPECT_EQ(APP_disconnect("API-FAIL-1"), 0);
    // An id without a record is no error for a disconnect: it returns 0 and reports nothing.
    EXPECT_EQ(APP_disconnect("NEVER-SEEN"), 0);
    pause(100);
    EXPECT_EQ(rec.statesOf("API-FAIL-1"), (std::vector<int32_t>{1, 5}));
    EXPECT_TRUE(rec.statesOf("NEVER-SEEN").empty());
}

// With sendAuth 0 the helper neither reads a MSG_AUTH frame nor answers one, so CONNECTED has to
// follow from the opened session alone.
TEST_F(Api, DeviceWithoutAuthenticationIsConnectedAtOnce) {
    int dev = connectInProcess("API-NOAUTH-01", 0);
    ASSERT_GE(dev, 0);
    EXPECT_EQ(rec.statesOf("API-NOAUTH-01"), (std::vector<int32_t>{1, 10}));
    std::lock_guard<std::mutex> lock(rec.m);
    EXPECT_EQ(rec.states.back().mode, E_CONN_MODE_P2P);
}

TEST_F(Api, ConnectWhileOpenIsRefusedAndChangesNothing) {
    ASSERT_GE(connectInProcess("API-OPEN-0001"), 0);
    EXPECT_EQ(connect("API-OPEN-0001"), ERR_APP_ALREADY_CONNECTED);
    pause(200);
    EXPECT_EQ(rec.statesOf("API-OPEN-0001"), (std::vector<int32_t>{1, 10}));
    // Still one transport call, so the refusal came before a second session was tried.
    EXPECT_EQ(loop::connects("API-OPEN-0001"), 1);
    EXPECT_GE(APP_send("API-OPEN-0001", nullptr, 300, "x", 1, 127), 0);
}

// The hanging transport keeps the first connect in progress while the second call arrives. That
// call also returns 0, unlike one on an open connection.
TEST_F(Api, SecondConnectDuringAConnectStartsNoSecondThread) {
    loop::hang("API-TWICE-001");
    ASSERT_EQ(connect("API-TWICE-001"), 0);
    ASSERT_EQ(connect("API-TWICE-001"), 0);
    // Waits until the first connect has reached the transport, then leaves 200 ms for an unwanted
    // second one to show up in the count.
    ASSERT_TRUE(eventually([] { return loop::connects("API-TWICE-001") >= 1; }, 10000));
    pause(200);
    EXPECT_EQ(loop::connects("API-TWICE-001"), 1);
    // A disconnect breaks the connect in progress and waits for its thread.
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(APP_disconnect("API-TWICE-001"), 0);
    // An unbroken hang lasts 20 seconds, so finishing in under 10 shows that the disconnect really
    // broke it.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    // No wait is needed, as the connect thread has ended by now. A broken connect reports 5, not
    // the 6 of a closed connection.
    EXPECT_EQ(rec.statesOf("API-TWICE-001"), (std::vector<int32_t>{1, 5}));
}

TEST_F(Api, DisconnectReportsStateSixAndClosesTheSession) {
    int dev = connectInProcess("API-DISC-0001");
    ASSERT_GE(dev, 0);
    EXPECT_EQ(APP_disconnect("API-DISC-0001"), 0);
    // Read without waiting: state 6 must have been reported by the time APP_disconnect returns.
    EXPECT_EQ(rec.statesOf("API-DISC-0001"), (std::vector<int32_t>{1, 10, 6}));
    {
        std::lock_guard<std::mutex> lock(rec.m);
        EXPECT_EQ(rec.states.back().mode, E_CONN_MODE_UNKNOWN);
    }
    EXPECT_EQ(APP_send("API-DISC-0001", nullptr, 300, "x", 1, 127), ERR_APP_NO_CONNECTION);
    // The device end learns of the close through the transport, which takes time, so its handle is
    // polled until the call fails.
    EXPECT_TRUE(eventually([&] { return PPPP_Check_Buffer(dev, 0, nullptr, nullptr) < 0; }, 20000));
    // The id can be connected again.
    ASSERT_GE(connectInProcess("API-DISC-0001"), 0);
}

// Many connects and disconnects in one process leave nothing behind (LeakSanitizer), and
// every frame of each round still arrives.
TEST_F(Api, ConnectAndDisconnectAHundredTimes) {
    for (int i = 0; i < 100; ++i) {
        int dev = connectInProcess("API-LOOP-0001");
        ASSERT_GE(dev, 0) << "round " << i;
        // Even rounds send on channel 0 and odd ones on channel 2, so both receive paths are used
        // across reconnects.
        ASSERT_TRUE(writeAll(dev, i % 2 == 0 ? 0 : 2, avFrame("HH02", 2, std::string(3000, 'x'))));
        // One frame is sent per round and the recorder is not cleared between rounds, so round i
        // must bring the total to i + 1.
        ASSERT_TRUE(
            rec.waitFor([&] { return rec.avs.size() >= static_cast<size_t>(i + 1); }, 10000))
            << "round " << i;
        ASSERT_EQ(APP_disconnect("API-LOOP-0001"), 0);
        // The device end belongs to the test; APP_disconnect closes the layer's own end.
        PPPP_ForceClose(dev);
    }
    std::vector<int32_t> states = rec.statesOf("API-LOOP-0001");
    // 100 rounds with three reports each. Report 4, for example, is 4 % 3 = 1 and so must be 10.
    ASSERT_EQ(states.size(), 300u);
    for (size_t i = 0; i < states.size(); ++i) {
        EXPECT_EQ(states[i], (std::vector<int32_t>{1, 10, 6})[i % 3]);
    }
}

// The layer starts and stops repeatedly in one process, with connections, a connect in
// progress and receive threads running at the time of the stop.
TEST_F(Api, UninitStopsEverythingAndTheLayerStartsAgain) {
    for (int round = 0; round < 5; ++round) {
        int dev = connectInProcess("API-UNINIT-01");
        ASSERT_GE(dev, 0) << round;
        // This connect is still hanging in the transport when APP_uninit runs, so the stop has to
        // break it and join its thread.
        loop::hang("API-UNINIT-02");
        ASSERT_EQ(connect("API-UNINIT-02"), 0);
        // The frame of 20048 bytes may be only partly received at the stop.
        ASSERT_TRUE(writeAll(dev, 3, avFrame("HH02", 2, std::string(20000, 'y'))));
        APP_uninit();
        // Exactly 3 in every round, so the count must begin at zero again after each restart.
        EXPECT_EQ(gs_sGlobal.nExitedThreads, 3) << "every receive thread ended";
        EXPECT_EQ(APP_send("API-UNINIT-01", nullptr, 300, "x", 1, 127), ERR_APP_NOT_INITIALIZED);
        rec.clear();
        // Leaves the layer running for the next round and, after the last one, for TearDown.
        ASSERT_EQ(APP_init(rec.env()), 0);
    }
}

// Checks the digest against the md5sum tool, on a text laid out like the one an authentication
// record hashes (time, time, key).
TEST(Md5, MatchesMd5sum) {
    const std::string text = "1700000000:1700000000:secret-key";
    uint8_t digest[16];
    ASSERT_EQ(UTI_md5(reinterpret_cast<const uint8_t*>(text.data()),
                      static_cast<uint32_t>(text.size()), digest),
              0);
    // The process id keeps test processes running side by side from sharing the file.
    std::string path = testing::TempDir() + "/md5-input-" + std::to_string(getpid());
    writeFile(path, text);
    std::string out;
    ASSERT_EQ(run("md5sum " + path, &out), 0);
    static const char* hex = "0123456789abcdef";
    std::string ours;
    for (uint8_t b : digest) {
        // High half first, as md5sum prints it: byte 0x3a becomes "3a".
        ours += hex[b >> 4];
        ours += hex[b & 15];
    }
    // md5sum prints the file name after the digest, so only the first 32 characters count.
    EXPECT_EQ(ours, out.substr(0, 32));
    char fileHex[33];
    EXPECT_EQ(UTI_md5File(path.c_str(), fileHex), 1);
    EXPECT_EQ(std::string(fileHex), ours);
    EXPECT_EQ(UTI_md5File((path + ".absent").c_str(), fileHex), 0);
    EXPECT_EQ(UTI_md5(nullptr, 0, digest), -1);
    EXPECT_EQ(UTI_md5(digest, 0, nullptr), -1);
    std::remove(path.c_str());
}

}  // namespace
