// Session set-up against the test rendezvous servers, relay and devices of testbed/p2p.
// Every case runs inside a private network made by testbed/netns/netns-run (the servers take
// the fixed rendezvous port on 127.0.0.1-3 there, and the LAN search broadcasts and the
// multicast membership never reach a real network); outside it the cases skip.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "JX_API.h"
#include "PPPP_Connect.h"
#include "PPPP_Proto.h"
#include "TestSupport.h"
#include "sdk_p2p.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Used by the client calls and by deviceMain alike, so both sides of a session meet at the same
// three servers.
const char* kServers = "p=127.0.0.1,127.0.0.2,127.0.0.3;";
// Set in main before the tests run; startOwnDevice runs this path again to get a device process.
std::string gSelf;

// Only the presence of the variable counts, so an empty value also passes as the lab.
bool inLab() {
    return std::getenv("ZQ_NETNS_NODES") != nullptr;
}

#define REQUIRE_LAB()                                                    \
    do {                                                                 \
        if (!inLab()) {                                                  \
            GTEST_SKIP() << "runs only inside testbed/netns/netns-run";  \
        }                                                                \
    } while (0)

std::string testbed(const char* file) {
    return std::string(ZQ_SOURCE_DIR) + "/testbed/p2p/" + file;
}

// Some cases subtract this from the "t" of a server record, so the recorder must stamp with the
// same monotonic clock.
double now() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// Reads lines until one starts with the given text; empty when none came in time.
std::string expectLine(p2ptest::Child& c, const std::string& start, int timeoutMs) {
    // Lines that do not match are read and dropped, so a caller must ask for a child's lines in
    // the order they are printed. The deadline is looked at only between reads, so the last read
    // may run past it.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        std::string line = c.readLine(200);
        if (line.rfind(start, 0) == 0) {
            return line;
        }
    }
    return {};
}

// Gives each case its own folder, a freshly initialised library and a list of child processes. A
// case starts the servers first, then the devices, and reads what the servers saw from the record
// file.
class Lab : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!inLab()) {
            GTEST_SKIP() << "runs only inside testbed/netns/netns-run";
        }
        // The name of a parameterised case holds a slash, as in "ServerAnswerGivesCode/0", so the
        // path can be two levels deep and needs create_directories.
        dir_ = fs::temp_directory_path() /
               ("p2p-connect-" + std::to_string(getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
        ASSERT_EQ(PPPP_Initialize("test"), 0);
    }
    void TearDown() override {
        // GoogleTest calls TearDown even when SetUp skipped, and then there is no initialised
        // library to close.
        if (!inLab()) {
            return;
        }
        // The library closes while the servers and devices still exist; the folder goes last
        // because the record file is in it. The error_code form keeps a failed removal from
        // throwing out of TearDown.
        PPPP_DeInitialize();
        children_.clear();
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    // The whole script of the servers travels as JSON text in one argument. Returning only after
    // READY lets the caller connect at once. With watchLan the LAN searches are recorded too,
    // which the schedule case counts.
    void startServers(const json& config, bool watchLan = false) {
        std::vector<std::string> argv = {ZQ_PYTHON3, testbed("rendezvous.py"), "--config",
                                         config.dump(), "--record", record()};
        if (watchLan) {
            argv.push_back("--lan-watch");
        }
        children_.push_back(std::make_unique<p2ptest::Child>(argv));
        std::string line = expectLine(*children_.back(), "READY", 10000);
        ASSERT_FALSE(line.empty()) << "the test servers did not start";
    }
    // With a node name the command is prefixed by "ip netns exec", so the device runs in that
    // network namespace with an address of its own. Extra arguments follow the device id.
    p2ptest::Child& startPythonDevice(const std::string& did, std::vector<std::string> extra = {},
                                      const std::string& node = {}) {
        std::vector<std::string> argv;
        if (!node.empty()) {
            argv = {"/usr/sbin/ip", "netns", "exec", node};
        }
        argv.insert(argv.end(), {ZQ_PYTHON3, testbed("p2p_device.py"), "--did", did});
        argv.insert(argv.end(), extra.begin(), extra.end());
        children_.push_back(std::make_unique<p2ptest::Child>(argv));
        // EXPECT rather than ASSERT, because a fatal assertion needs a function returning void and
        // this one returns a reference.
        EXPECT_FALSE(expectLine(*children_.back(), "PORT", 10000).empty());
        return *children_.back();
    }
    // This program in device mode (our own device side), in a child process.
    p2ptest::Child& startOwnDevice(const std::string& did, bool share = false) {
        // main sees "--device" and goes to deviceMain instead of the tests. A process of its own
        // gives the device its own library state, apart from the client's.
        std::vector<std::string> argv = {gSelf, "--device", did};
        if (share) {
            argv.push_back("--share");
        }
        children_.push_back(std::make_unique<p2ptest::Child>(argv));
        // LISTENING is printed before PPPP_Listen is called, so it does not show a login; callers
        // wait for the login record as well.
        EXPECT_FALSE(expectLine(*children_.back(), "LISTENING", 10000).empty());
        return *children_.back();
    }

    std::string record() const { return (dir_ / "record.jsonl").string(); }
    // Reads the whole file anew on each call and keeps its order, which the timing cases rely on
    // when they take entries by index. A file not yet there gives an empty list.
    std::vector<json> records() const {
        std::vector<json> out;
        std::ifstream in(record());
        std::string line;
        while (std::getline(in, line)) {
            if (!line.empty()) {
                out.push_back(json::parse(line));
            }
        }
        return out;
    }
    // An empty `at` takes the records of every place. The timing cases pass "s0" to count the
    // requests seen at one server alone.
    std::vector<json> recordsOf(const std::string& type, const std::string& at = {}) const {
        std::vector<json> out;
        for (const json& r : records()) {
            if (r["type"] == type && (at.empty() || r["at"] == at)) {
                out.push_back(r);
            }
        }
        return out;
    }
    // Waits until the servers recorded a message of the type for the device id.
    bool waitFor(const std::string& type, const std::string& did, int timeoutMs) {
        // Looks at the whole record each time, so a message written before the call also counts
        // and the wait ends at once.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < deadline) {
            for (const json& r : records()) {
                // An empty did matches any record. value() gives an empty string where the key is
                // absent, while [] on a const object requires the key to exist.
                if (r["type"] == type && (did.empty() || r.value("did", "") == did)) {
                    return true;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    // Writes a pattern on channel 1 and expects the peer's echo of it.
    void expectEcho(int h, size_t bytes) {
        std::vector<uint8_t> out(bytes);
        p2ptest::fillPattern(out.data(), out.size(), 7, 0);
        // The write must take the whole buffer in one call; a smaller count returned fails the
        // case.
        ASSERT_EQ(PPPP_Write(h, 1, reinterpret_cast<const char*>(out.data()),
                             static_cast<int>(out.size())),
                  static_cast<int>(out.size()));
        std::vector<uint8_t> in(bytes);
        size_t got = 0;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (got < bytes && std::chrono::steady_clock::now() < deadline) {
            // In and out: the room left goes in, the number of bytes received comes back. The echo
            // of 200000 bytes may arrive in many pieces, each stored behind the last.
            int n = static_cast<int>(bytes - got);
            int rc = PPPP_Read(h, 1, reinterpret_cast<char*>(in.data() + got), &n, 200);
            // Counted before the result is judged, since a read that timed out may still have
            // delivered part of the data.
            got += static_cast<size_t>(n);
            ASSERT_TRUE(rc == 0 || rc == ERROR_PPPP_TIME_OUT) << "read failed: " << rc;
        }
        ASSERT_EQ(got, bytes);
        EXPECT_TRUE(in == out) << "the echo differs from what was sent";
    }
    // Returns a zeroed struct when the check fails, and bMode 0 then reads as a direct path; the
    // failed EXPECT still marks the case.
    st_PPPP_SessionCheck check(int h) {
        st_PPPP_SessionCheck c{};
        EXPECT_EQ(PPPP_Check(h, &c), 0);
        return c;
    }

    fs::path dir_;
    // Held by pointer, so the reference a start function returned stays valid when later children
    // make the vector grow.
    std::vector<std::unique_ptr<p2ptest::Child>> children_;
};

// ---------------------------------------------------------------- connect paths

TEST_F(Lab, PunchThroughToPythonDevice) {
    const std::string did = "PYDEV-000001-PUNCH";
    startServers(json::object());
    startPythonDevice(did);
    // The connect must not start before the servers know the device.
    ASSERT_TRUE(waitFor("dev_lgn_crc", did, 10000));
    ASSERT_EQ(PPPP_SetServInfo(did.c_str(), kServers), 0);
    // Flags 7 leave all three ways open: other cases with the same flags end on the relay or on a
    // device found by the LAN search.
    int h = PPPP_Connect(did.c_str(), 0, 15, 7, nullptr);
    ASSERT_GE(h, 0);
    st_PPPP_SessionCheck c = check(h);
    EXPECT_EQ(c.bMode, 0) << "expected a direct path";
    // 0 is the value expected on the side that called PPPP_Connect.
    EXPECT_EQ(c.bCorD, 0);
    EXPECT_STREQ(c.DID, did.c_str());
    expectEcho(h, 200000);
    EXPECT_EQ(PPPP_Close(h), 0);
    // The ready session tells the servers it no longer needs them.
    EXPECT_TRUE(waitFor("rly_p2p_rdy_notif", did, 5000));
}

TEST_F(Lab, PunchThroughToOwnDevice) {
    const std::string did = "OWNDEV-000002-PUNCH";
    startServers(json::object());
    p2ptest::Child& dev = startOwnDevice(did);
    ASSERT_TRUE(waitFor("dev_lgn_crc", did, 10000)) << "our device never logged in";
    ASSERT_EQ(PPPP_SetServInfo(did.c_str(), kServers), 0);
    int h = PPPP_Connect(did.c_str(), 0, 15, 7, nullptr);
    ASSERT_GE(h, 0);
    EXPECT_EQ(check(h).bMode, 0);
    // The blank after LISTEN keeps the prefix from matching LISTENING. The line also comes with a
    // negative handle, so it is the echo that proves the session.
    EXPECT_FALSE(expectLine(dev, "LISTEN ", 10000).empty());
    expectEcho(h, 200000);
    EXPECT_EQ(PPPP_Close(h), 0);
    // The device prints DONE once its read loop has ended, which the close on this side brings
    // about.
    EXPECT_FALSE(expectLine(dev, "DONE", 15000).empty());
}

TEST_F(Lab, RelayAfterUnansweredPunch) {
    const std::string did = "PYDEV-000003-RELAY";
    // nlohmann::json turns a list of pairs that start with a string into an object, so this reads
    // {"devices": {did: {"punch": false}}, "list": "relay"}. The device logs in, but the punch
    // goes unanswered and the server list leads to the relay.
    json config = {{"devices", {{did, {{"punch", false}}}}}, {"list", "relay"}};
    startServers(config);
    startPythonDevice(did);
    ASSERT_TRUE(waitFor("dev_lgn_crc", did, 10000));
    ASSERT_EQ(PPPP_SetServInfo(did.c_str(), kServers), 0);
    int h = PPPP_Connect(did.c_str(), 0, 15, 7, nullptr);
    ASSERT_GE(h, 0);
    EXPECT_NE(check(h).bMode, 0) << "expected the relay";
    expectEcho(h, 100000);
    EXPECT_EQ(PPPP_Close(h), 0);

    // The relay phase starts about 250 cycles after the servers accepted the request: the
    // first list request goes out in cycle 280 (relay step 3 of the phase). Cycles are
    // measured against the P2P requests of cycles 0, 100 and 200.
    auto p2p = recordsOf("p2p_req", "s0");
    auto list = recordsOf("list_req1", "s0");
    // The third request is the anchor for cycle 200, so at least three must be there.
    ASSERT_GE(p2p.size(), 3u);
    ASSERT_FALSE(list.empty());
    double t0 = p2p[0]["t"], t200 = p2p[2]["t"];
    // The cycle length is measured, not assumed, so a slow machine does not shift the result. With
    // requests 0 and 200 lying 2.1 s apart a cycle is 10.5 ms, and a list request 0.84 s after the
    // latter falls in cycle 200 + 80 = 280.
    double cycle = (t200 - t0) / 200.0;
    double at = 200.0 + (static_cast<double>(list[0]["t"]) - t200) / cycle;
    EXPECT_NEAR(at, 280.0, 2.0) << "first list request in cycle " << at;
}

TEST_F(Lab, FastRelayOnly) {
    const std::string did = "PYDEV-000004-FASTR";
    startServers({{"list", "relay"}});
    startPythonDevice(did);
    ASSERT_TRUE(waitFor("dev_lgn_crc", did, 10000));
    ASSERT_EQ(PPPP_SetServInfo(did.c_str(), kServers), 0);
    double start = now();
    int h = PPPP_Connect(did.c_str(), 0, 15, 0x1000004, nullptr);
    ASSERT_GE(h, 0);
    EXPECT_NE(check(h).bMode, 0);
    expectEcho(h, 100000);
    EXPECT_EQ(PPPP_Close(h), 0);
    // Fast and relay only: no P2P request, the list request in the first cycle.
    EXPECT_TRUE(recordsOf("p2p_req").empty());
    auto list = recordsOf("list_req1", "s0");
    ASSERT_FALSE(list.empty());
    // Far below the seconds a connect spends when it first runs through detection and the punch
    // phase.
    EXPECT_LT(static_cast<double>(list[0]["t"]) - start, 0.5);
}

TEST_F(Lab, LanSearchFindsDeviceOnTheBridge) {
    const std::string did = "PYDEV-000005-LANSR";
    // The servers know nothing of the device: only the LAN search can find it.
    startServers({{"devices", {{did, {{"p2p", nullptr}}}}}});
    // Runs in another namespace than the client. No login is awaited here, as the device is to be
    // found without the servers.
    startPythonDevice(did, {"--servers", "", "--lan"}, "node2");
    ASSERT_EQ(PPPP_SetServInfo(did.c_str(), kServers), 0);
    int h = PPPP_Connect(did.c_str(), 0, 15, 7, nullptr);
    ASSERT_GE(h, 0);
    st_PPPP_SessionCheck c = check(h);
    EXPECT_EQ(c.bMode, 0);
    char ip[INET_ADDRSTRLEN] = {0};
    inet_ntop(AF_INET, &c.RemoteAddr.sin_addr, ip, sizeof ip);
    // The peer address must be that of node2, which shows that the session runs over the bridge
    // and not over loopback.
    EXPECT_STREQ(ip, std::getenv("ZQ_NETNS_ADDR_node2"));
    expectEcho(h, 100000);
    EXPECT_EQ(PPPP_Close(h), 0);
}

TEST_F(Lab, SuperDeviceRelaysBetweenOurSessions) {
    const std::string relayDid = "OWNDEV-000006-SHARE";
    const std::string did = "OWNDEV-000007-BEHND";
    // Two devices, two roles: the first is scripted as a super-device, the second does not get a
    // punch. The "sdev" list sends the client to the first one to reach the second.
    json config = {{"devices", {{relayDid, {{"sdev_run", true}}}, {did, {{"punch", false}}}}},
                   {"list", "sdev"}};
    startServers(config);
    startOwnDevice(relayDid, true);
    // The relaying device must have logged in as a super-device before the client asks for the
    // list.
    ASSERT_TRUE(waitFor("sdev_lgn_crc", relayDid, 10000)) << "the super-device never logged in";
    p2ptest::Child& dev = startOwnDevice(did);
    ASSERT_TRUE(waitFor("dev_lgn_crc", did, 10000));
    ASSERT_EQ(PPPP_SetServInfo(did.c_str(), kServers), 0);
    int h = PPPP_Connect(did.c_str(), 0, 15, 0x1000004, nullptr);
    ASSERT_GE(h, 0);
    EXPECT_NE(check(h).bMode, 0);
    EXPECT_FALSE(expectLine(dev, "LISTEN ", 10000).empty());
    expectEcho(h, 100000);
    EXPECT_EQ(PPPP_Close(h), 0);
}

// ---------------------------------------------------------------- errors

struct ScriptedError {
    // The value scripted for the servers' reply to the P2P request; `expected` is what
    // PPPP_Connect must then return.
    int answer;
    int expected;
};

class LabErrors : public Lab, public ::testing::WithParamInterface<ScriptedError> {};

TEST_P(LabErrors, ServerAnswerGivesCode) {
    const std::string did = "NODEV-000008-ERROR";
    startServers({{"devices", {{did, {{"p2p", GetParam().answer}}}}}});
    ASSERT_EQ(PPPP_SetServInfo(did.c_str(), kServers), 0);
    EXPECT_EQ(PPPP_Connect(did.c_str(), 0, 15, 0x1000002, nullptr), GetParam().expected);
    // The slot was given back.
    st_PPPP_SessionCheck c{};
    // A failed connect returns no handle to look at, so every possible one is tried; a slot still
    // in use would answer with another code.
    for (int h = 0; h < PPPP_MAX_SESSIONS; ++h) {
        EXPECT_EQ(PPPP_Check(h, &c), ERROR_PPPP_INVALID_SESSION_HANDLE);
    }
}

// -1 and -3 end the connect at once; -4 (not online) lets it run its course first.
INSTANTIATE_TEST_SUITE_P(Answers, LabErrors,
                         ::testing::Values(ScriptedError{-1, ERROR_PPPP_INVALID_ID},
                                           ScriptedError{-3, ERROR_PPPP_INVALID_PREFIX},
                                           ScriptedError{-4, ERROR_PPPP_DEVICE_NOT_ONLINE}));

TEST_F(Lab, BreakEndsConnect) {
    const std::string did = "NODEV-000009-BREAK";
    // A null answer keeps the connect pending, so that there is something to break.
    startServers({{"devices", {{did, {{"p2p", nullptr}}}}}});
    ASSERT_EQ(PPPP_SetServInfo(did.c_str(), kServers), 0);
    for (bool byId : {true, false}) {
        int rc = 0;
        std::thread t([&] { rc = PPPP_Connect(did.c_str(), 0, 15, 0x1000002, nullptr); });
        // Breaking only after the request was recorded makes sure that the call meets a connect
        // already under way.
        ASSERT_TRUE(waitFor("p2p_req", did, 5000));
        double start = now();
        if (byId) {
            EXPECT_EQ(PPPP_Connect_Break_By(did.c_str()), 0);
        } else {
            EXPECT_EQ(PPPP_Connect_Break(), 0);
        }
        t.join();
        // Written by the thread and read here only after join, so no lock is needed.
        EXPECT_EQ(rc, ERROR_PPPP_USER_CONNECT_BREAK) << (byId ? "by id" : "all");
        EXPECT_LT(now() - start, 1.0);
        // Empties the record between the rounds; otherwise the second waitFor would be satisfied
        // by the first round's request and the break could come too early.
        std::ofstream(record(), std::ios::trunc).close();
    }
    EXPECT_EQ(PPPP_Connect_Break_By("UNKNOWN-000000-XXXXX"), ERROR_PPPP_NO_SERVER_ENTRY);
}

// Needs no servers: each of these calls is turned down on its arguments or on a missing server
// entry.
TEST_F(Lab, ArgumentsRefused) {
    EXPECT_EQ(PPPP_Connect("NOENTRY-000010-XXXXX", 0, 15, 7, nullptr),
              ERROR_PPPP_NO_SERVER_ENTRY);
    EXPECT_EQ(PPPP_Connect(nullptr, 0, 15, 7, nullptr), ERROR_PPPP_INVALID_PARAMETER);
    EXPECT_EQ(PPPP_Connect("X", 0, 15, 0, nullptr), ERROR_PPPP_INVALID_PARAMETER);
    // Flags 1 are refused with a null last argument and with an empty one, while flags 7 with a
    // null one get as far as the server lookup.
    EXPECT_EQ(PPPP_Connect("X", 0, 15, 1, nullptr), ERROR_PPPP_INVALID_PARAMETER);
    EXPECT_EQ(PPPP_Connect("X", 0, 15, 1, ""), ERROR_PPPP_INVALID_PARAMETER);
    // An id longer than the record holds is refused, not cut.
    std::string longId(64, 'A');
    // No entry exists for this id either, so the code also shows that the length is checked before
    // the lookup.
    EXPECT_EQ(PPPP_Connect(longId.c_str(), 0, 15, 7, nullptr), ERROR_PPPP_INVALID_ID);
    EXPECT_EQ(PPPP_ConnectByServer(), ERROR_PPPP_INVALID_PARAMETER);
    EXPECT_EQ(PPPP_NetworkDetectByServer(), ERROR_PPPP_INVALID_PARAMETER);
}

// ---------------------------------------------------------------- schedule

// Flags 7 and nobody answering: the detection's 3.5 s, then hellos in cycles 39, 79, ...,
// P2P requests in cycles 0, 100, 200, 300 and 400, LAN searches in cycles 0, 100 and 200,
// no relay request, and -3 after 1201 cycles.
TEST_F(Lab, ScheduleWithoutAnswers) {
    const std::string did = "NODEV-000011-SCHED";
    json silent = {{"answer", false}};
    // One "hello" script per server, in server order; default_p2p covers ids that are not listed
    // under "devices".
    startServers({{"hello", {silent, silent, silent}}, {"default_p2p", nullptr}}, true);
    ASSERT_EQ(PPPP_SetServInfo(did.c_str(), kServers), 0);
    double start = now();
    EXPECT_EQ(PPPP_Connect(did.c_str(), 0, 15, 7, nullptr), ERROR_PPPP_TIME_OUT);
    double end = now();

    auto p2p = recordsOf("p2p_req", "s0");
    ASSERT_EQ(p2p.size(), 5u);
    // The address and port of the session's socket. Detection uses another socket, so this
    // separates its hellos from those of the session.
    const std::string session = p2p[0]["from"];
    std::vector<double> hellos;
    for (const json& r : recordsOf("hello", "s0")) {
        if (r["from"] == session) {
            hellos.push_back(r["t"]);
        }
    }
    std::vector<double> anchors;
    for (const json& r : p2p) {
        EXPECT_EQ(r["from"], session);
        anchors.push_back(r["t"]);
    }
    // Detection first: about 3.5 s of its own hellos from another socket.
    EXPECT_GT(anchors[0] - start, 3.0);
    // Five requests span four gaps of 100 cycles each.
    const double cycle = (anchors[4] - anchors[0]) / 400.0;
    // Turns a time into a cycle number by the pace of its own 100-cycle stretch, so load in one
    // stretch does not bend the others. With anchors at 10, 11, 12, 13 and 14 s, a time of 11.19 s
    // gives k = 1 and cycle 100 + 0.19 / 0.01 = 119, the third hello after the opening one. k
    // stays within 0 to 3 because anchors[k + 1] is read.
    auto cycleOf = [&](double t) {
        int k = std::min(3, static_cast<int>((t - anchors[0]) / (100 * cycle)));
        k = std::max(0, k);
        double local = (anchors[k + 1] - anchors[k]) / 100.0;
        return 100.0 * k + (t - anchors[k]) / local;
    };
    // One hello at the start, then one every 40 cycles up to cycle 1199.
    ASSERT_EQ(hellos.size(), 31u);
    EXPECT_LT(hellos[0], anchors[0]);
    // Stops at hello 10, cycle 399: later ones lie beyond the last anchor, where no measured
    // stretch covers them.
    for (size_t i = 1; i < hellos.size() && 40 * i - 1 < 400; ++i) {
        EXPECT_NEAR(cycleOf(hellos[i]), 40.0 * i - 1, 1.0) << "hello " << i;
    }
    // Counted per 100 cycles: the cycles of the hellos, whatever the load.
    const int perHundred[4] = {2, 3, 2, 3};
    // Hellos fall in cycles 39, 79 | 119, 159, 199 | 239, 279 | 319, 359, 399, hence 2, 3, 2 and
    // 3.
    for (int k = 0; k < 4; ++k) {
        int n = static_cast<int>(std::count_if(hellos.begin(), hellos.end(), [&](double t) {
            return t > anchors[k] && t < anchors[k + 1];
        }));
        EXPECT_EQ(n, perHundred[k]) << "hellos between P2P requests " << k << " and " << k + 1;
    }
    auto lan = recordsOf("lan_search", "lan");
    std::vector<double> lanFromSession;
    for (const json& r : lan) {
        if (std::string(r["from"]).find(session.substr(session.find(':'))) != std::string::npos) {
            lanFromSession.push_back(r["t"]);
        }
    }
    ASSERT_EQ(lanFromSession.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(cycleOf(lanFromSession[static_cast<size_t>(i)]), 100.0 * i, 1.0);
    }
    EXPECT_TRUE(recordsOf("list_req1").empty());
    EXPECT_TRUE(recordsOf("rly_req").empty());
    // 1201 cycles in all.
    EXPECT_NEAR((end - anchors[0]) / cycle, 1201.0, 15.0);
}

// ---------------------------------------------------------------- network detection

struct NatCase {
    const char* name;
    // An array with one entry per server, in order; `nat` is the NATType these answers must lead
    // to.
    json hello;
    int nat;
};

// An empty script leaves a server to its default answer.
const json kPlain = json::object();
const json kSilent = {{"answer", false}};

class LabDetect : public Lab, public ::testing::WithParamInterface<NatCase> {};

TEST_P(LabDetect, NatTypeFromServerAnswers) {
    const std::string did = "NODEV-000012-DETCT";
    startServers({{"hello", GetParam().hello}});
    ASSERT_EQ(PPPP_SetServInfo(did.c_str(), kServers), 0);
    st_SmartP2P_NetInfo info{};
    double start = now();
    ASSERT_EQ(PPPP_NetworkDetect(&info, 0, did.c_str()), 0);
    double spent = now() - start;
    EXPECT_EQ(info.NATType, GetParam().nat) << GetParam().name;
    EXPECT_LT(spent, 4.5) << "beyond the detection's budget";
    // The first server stands for all here: in "only one answers" it does reply, so that case
    // takes the other branch and expects Internet access although its NATType is 0.
    if (GetParam().hello[0] == kSilent) {
        EXPECT_EQ(info.bFlagInternet, 0);
        EXPECT_STREQ(info.MyWanIP, "0.0.0.0");
        // With no answer the detection has to use up its waiting time before it gives up.
        EXPECT_GT(spent, 3.0);
    } else {
        EXPECT_EQ(info.bFlagInternet, 1);
        EXPECT_EQ(info.bFlagServerHello, 1);
        EXPECT_STREQ(info.MyWanIP, "127.0.0.1");
        EXPECT_STREQ(info.MyLanIP, "127.0.0.1");
    }
}

// The rows differ from the first in one respect at a time: the port reported, the port answered
// from, the address reported, or the number of servers answering. One answer gives 0 like none, as
// there is no second to compare it with.
INSTANTIATE_TEST_SUITE_P(
    Answers, LabDetect,
    ::testing::Values(NatCase{"same port everywhere", {kPlain, kPlain, kPlain}, 2},
                      NatCase{"two public ports", {kPlain, {{"report_port", 5555}}, kPlain}, 3},
                      NatCase{"answer from 60723", {kPlain, kPlain, {{"from_port", 60723}}}, 1},
                      NatCase{"public address changed",
                              {kPlain, {{"report_ip", "127.0.0.9"}}, kPlain},
                              4},
                      NatCase{"nobody answers", {kSilent, kSilent, kSilent}, 0},
                      NatCase{"only one answers", {kPlain, kSilent, kSilent}, 0}));

TEST_F(Lab, DetectWithoutServerEntry) {
    st_SmartP2P_NetInfo info{};
    // An unknown id gives a plain -3 here, where PPPP_Connect returns ERROR_PPPP_NO_SERVER_ENTRY.
    // The next call uses the same id, so it shows that the null pointer is checked first.
    EXPECT_EQ(PPPP_NetworkDetect(&info, 0, "NOENTRY-000013-XXXXX"), -3);
    EXPECT_EQ(PPPP_NetworkDetect(nullptr, 0, "NOENTRY-000013-XXXXX"), ERROR_PPPP_INVALID_PARAMETER);
}

// ---------------------------------------------------------------- device side

struct LoginCase {
    int answer;
    int expected;
};

class LabLogin : public Lab, public ::testing::WithParamInterface<LoginCase> {};

TEST_P(LabLogin, RefusedLoginEndsListen) {
    const std::string did = "OWNDEV-000014-LOGIN";
    startServers({{"devices", {{did, {{"login", GetParam().answer}}}}}});
    ASSERT_EQ(PPPP_SetServInfo(did.c_str(), kServers), 0);
    // The low part of the second argument is the time-out in seconds. A refused login must return
    // its own code instead of running to that limit.
    EXPECT_EQ(PPPP_Listen(did.c_str(), 0x1000000 | 10, 0, 1, "key"), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Answers, LabLogin,
                         ::testing::Values(LoginCase{-1, ERROR_PPPP_INVALID_ID},
                                           LoginCase{-3, ERROR_PPPP_INVALID_PREFIX},
                                           LoginCase{-2, -9}));

TEST_F(Lab, ListenLogsInAndTimesOut) {
    const std::string did = "OWNDEV-000015-TMOUT";
    startServers(json::object());
    ASSERT_EQ(PPPP_SetServInfo(did.c_str(), kServers), 0);
    double start = now();
    EXPECT_EQ(PPPP_Listen(did.c_str(), 0x1000000 | 2, 0, 1, "key"), ERROR_PPPP_TIME_OUT);
    EXPECT_NEAR(now() - start, 2.0, 1.0);
    // A short wait is enough, because the login was sent during the listen that has just ended.
    EXPECT_TRUE(waitFor("dev_lgn_crc", did, 100));
    uint8_t loggedIn = 0;
    EXPECT_EQ(PPPP_LoginStatus_Check(&loggedIn), 0);
    // The login status outlasts the listen that timed out.
    EXPECT_EQ(loggedIn, 1);
    EXPECT_EQ(PPPP_Listen(did.c_str(), 0, 0, 1, "key"), ERROR_PPPP_INVALID_PARAMETER);
    // One second more than a day; together with 0 it marks both ends of the accepted range.
    EXPECT_EQ(PPPP_Listen(did.c_str(), 86401, 0, 1, "key"), ERROR_PPPP_INVALID_PARAMETER);
    EXPECT_EQ(PPPP_Listen(nullptr, 5, 0, 1, "key"), ERROR_PPPP_INVALID_PARAMETER);
    EXPECT_EQ(PPPP_Listen("NOENTRY-000016-XXXXX", 5, 0, 1, "key"), ERROR_PPPP_NO_SERVER_ENTRY);
}

TEST_F(Lab, ListenBreak) {
    const std::string did = "OWNDEV-000017-BREAK";
    startServers(json::object());
    ASSERT_EQ(PPPP_SetServInfo(did.c_str(), kServers), 0);
    int rc = 0;
    std::thread t([&] { rc = PPPP_Listen(did.c_str(), 0x1000000 | 30, 0, 1, "key"); });
    // Any hello will do, whatever its id: it shows that the listen is running and can be broken.
    ASSERT_TRUE(waitFor("hello", "", 5000));
    EXPECT_EQ(PPPP_Listen_Break(), 0);
    t.join();
    EXPECT_EQ(rc, -16);
}

// This program as a device: listens once and echoes channel 1 until the session ends.
int deviceMain(int argc, char** argv) {
    // Present because main comes here only with more than two arguments.
    const char* did = argv[2];
    bool share = argc > 3 && std::strcmp(argv[3], "--share") == 0;
    PPPP_Initialize("device");
    PPPP_SetServInfo(did, kServers);
    // Has to be set before the listen, during which the device logs in.
    if (share) {
        PPPP_Share_Bandwidth(1);
    }
    std::printf("LISTENING\n");
    // Standard output is a pipe here and thus buffered; without the flush the parent would wait in
    // vain for the line.
    std::fflush(stdout);
    int h = PPPP_Listen(did, 0x1000000 | 60, 0, 1, "key");
    std::printf("LISTEN %d\n", h);
    std::fflush(stdout);
    if (h >= 0) {
        std::vector<char> buf(65536);
        for (;;) {
            // Set again on every round, since the read overwrites it with the number of bytes
            // received.
            int n = static_cast<int>(buf.size());
            int rc = PPPP_Read(h, 1, buf.data(), &n, 200);
            // Echoes before looking at rc, so bytes that came along with a time-out or a closing
            // session are not lost.
            if (n > 0) {
                PPPP_Write(h, 1, buf.data(), n);
            }
            // A time-out only means a quiet moment; any other error ends the session and the loop.
            if (rc != 0 && rc != ERROR_PPPP_TIME_OUT) {
                break;
            }
        }
        PPPP_Close(h);
    }
    std::printf("DONE\n");
    std::fflush(stdout);
    PPPP_DeInitialize();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // The link names whichever process reads it, so it is resolved now into a real path that can
    // be handed to a child.
    gSelf = fs::canonical("/proc/self/exe").string();
    // Decided before GoogleTest sees the arguments, so a device process never runs the tests.
    if (argc > 2 && std::strcmp(argv[1], "--device") == 0) {
        return deviceMain(argc, argv);
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
