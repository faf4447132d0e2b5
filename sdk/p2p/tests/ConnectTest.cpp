// Session set-up against the test rendezvous servers, relay and devices of testbed/p2p.
// Every case runs inside a private network made by testbed/netns/netns-run (the servers take
// the fixed rendezvous port on 127.0.0.1-3 there, and the LAN search broadcasts and the
// multicast membership never reach a real network); outside it the cases skip.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "JX_API.h"
#include "PPPP_Connect.h"
#include "PPPP_Proto.h"
#include "PPPP_Socket.h"
#include "TestSupport.h"
#include "sdk_p2p.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

const char* kServers = "p=127.0.0.1,127.0.0.2,127.0.0.3;";
// How far a message timed from the arrival times may lie from its cycle on a loaded
// machine, where single 10 ms cycles can take several times as long. The cycles themselves
// are checked exactly by counting messages between the P2P requests of cycles 0, 100, ...;
// the times show where in its window each message lies (within a cycle or so when the
// machine is idle), and a schedule that is wrong by tens of cycles fails either way.
constexpr double kCycleSlack = 15.0;
std::string gSelf;

bool inLab() {
    return std::getenv("ZQ_NETNS_NODES") != nullptr;
}

#define REQUIRE_LAB()                                                   \
    do {                                                                \
        if (!inLab()) {                                                 \
            GTEST_SKIP() << "runs only inside testbed/netns/netns-run"; \
        }                                                               \
    } while (0)

std::string testbed(const char* file) {
    return std::string(ZQ_SOURCE_DIR) + "/testbed/p2p/" + file;
}

double now() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// Reads lines until one starts with the given text; empty when none came in time.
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

class Lab : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!inLab()) {
            GTEST_SKIP() << "runs only inside testbed/netns/netns-run";
        }
        std::string tmpl = (fs::temp_directory_path() / "p2p-connect-XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
        ASSERT_EQ(PPPP_Initialize("test"), 0);
    }
    void TearDown() override {
        if (!inLab()) {
            return;
        }
        PPPP_DeInitialize();
        children_.clear();
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    void startServers(const json& config, bool watchLan = false, const std::string& ips = {}) {
        std::vector<std::string> argv = {
            ZQ_PYTHON3, testbed("rendezvous.py"), "--config", config.dump(), "--record", record()};
        if (watchLan) {
            argv.push_back("--lan-watch");
        }
        if (!ips.empty()) {
            argv.insert(argv.end(), {"--ips", ips});
        }
        children_.push_back(std::make_unique<p2ptest::Child>(argv));
        std::string line = expectLine(*children_.back(), "READY", 10000);
        ASSERT_FALSE(line.empty()) << "the test servers did not start";
    }
    p2ptest::Child& startPythonDevice(const std::string& did, std::vector<std::string> extra = {},
                                      const std::string& node = {}, int* port = nullptr) {
        return startScript("p2p_device.py", {"--did", did}, extra, node, port);
    }
    // A script of testbed/p2p that prints "PORT <n>" once it listens, in the lab or on a node.
    p2ptest::Child& startScript(const char* script, std::vector<std::string> args,
                                const std::vector<std::string>& extra, const std::string& node,
                                int* port = nullptr) {
        std::vector<std::string> argv;
        if (!node.empty()) {
            argv = {"/usr/sbin/ip", "netns", "exec", node};
        }
        argv.insert(argv.end(), {ZQ_PYTHON3, testbed(script)});
        argv.insert(argv.end(), args.begin(), args.end());
        argv.insert(argv.end(), extra.begin(), extra.end());
        children_.push_back(std::make_unique<p2ptest::Child>(argv));
        std::string line = expectLine(*children_.back(), "PORT", 10000);
        EXPECT_FALSE(line.empty()) << script << " did not start";
        if (port != nullptr) {
            *port = line.empty() ? 0 : std::atoi(line.c_str() + 5);
        }
        return *children_.back();
    }
    // This program in device mode (our own device side), in a child process.
    p2ptest::Child& startOwnDevice(const std::string& did, bool share = false,
                                   const std::string& node = {}) {
        std::vector<std::string> argv;
        if (!node.empty()) {
            argv = {"/usr/sbin/ip", "netns", "exec", node};
        }
        argv.insert(argv.end(), {gSelf, "--device", did});
        if (share) {
            argv.push_back("--share");
        }
        children_.push_back(std::make_unique<p2ptest::Child>(argv));
        EXPECT_FALSE(expectLine(*children_.back(), "LISTENING", 10000).empty());
        return *children_.back();
    }

    std::string record() const { return (dir_ / "record.jsonl").string(); }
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
    // What the servers recorded, for failure messages.
    std::string summary() const {
        std::map<std::string, int> counts;
        for (const json& r : records()) {
            counts[std::string(r["at"]) + " " + std::string(r["type"])]++;
        }
        std::string out = "records in " + record() + ":";
        for (const auto& [key, n] : counts) {
            out += " " + key + "=" + std::to_string(n);
        }
        return out;
    }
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
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < deadline) {
            for (const json& r : records()) {
                if (r["type"] == type && (did.empty() || r.value("did", "") == did)) {
                    return true;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    // Waits until the process is a member of the multicast group, as the kernel lists it for the
    // process's own network namespace.
    static bool joinsGroup(pid_t pid, const char* group, int timeoutMs) {
        in_addr addr{};
        if (inet_pton(AF_INET, group, &addr) != 1) {
            return false;
        }
        char hex[9];
        std::snprintf(hex, sizeof hex, "%08X", addr.s_addr);
        const std::string path = "/proc/" + std::to_string(pid) + "/net/igmp";
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < deadline) {
            std::ifstream in(path);
            std::string word;
            while (in >> word) {
                if (word == hex) {
                    return true;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    // Writes a pattern on channel 1 and expects the peer's echo of it.
    void expectEcho(int h, size_t bytes) {
        std::vector<uint8_t> out(bytes);
        p2ptest::fillPattern(out.data(), out.size(), 7, 0);
        ASSERT_EQ(PPPP_Write(h, 1, reinterpret_cast<const char*>(out.data()),
                             static_cast<int>(out.size())),
                  static_cast<int>(out.size()));
        std::vector<uint8_t> in(bytes);
        size_t got = 0;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (got < bytes && std::chrono::steady_clock::now() < deadline) {
            int n = static_cast<int>(bytes - got);
            int rc = PPPP_Read(h, 1, reinterpret_cast<char*>(in.data() + got), &n, 200);
            got += static_cast<size_t>(n);
            ASSERT_TRUE(rc == 0 || rc == ERROR_PPPP_TIME_OUT) << "read failed: " << rc;
        }
        ASSERT_EQ(got, bytes);
        EXPECT_TRUE(in == out) << "the echo differs from what was sent";
    }
    st_PPPP_SessionCheck check(int h) {
        st_PPPP_SessionCheck c{};
        EXPECT_EQ(PPPP_Check(h, &c), 0);
        return c;
    }

    fs::path dir_;
    std::vector<std::unique_ptr<p2ptest::Child>> children_;
};

// ---------------------------------------------------------------- connect paths

TEST_F(Lab, PunchThroughToPythonDevice) {
    const std::string did = "PYDEV-000001-PUNCH";
    startServers(json::object());
    startPythonDevice(did);
    ASSERT_TRUE(waitFor("dev_lgn_crc", did, 10000));
    ASSERT_EQ(PPPP_SetServInfo(did.c_str(), kServers), 0);
    int h = PPPP_Connect(did.c_str(), 0, 15, 7, nullptr);
    ASSERT_GE(h, 0);
    st_PPPP_SessionCheck c = check(h);
    EXPECT_EQ(c.bMode, 0) << "expected a direct path";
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
    EXPECT_FALSE(expectLine(dev, "LISTEN ", 10000).empty());
    expectEcho(h, 200000);
    EXPECT_EQ(PPPP_Close(h), 0);
    EXPECT_FALSE(expectLine(dev, "DONE", 15000).empty());
}

TEST_F(Lab, ConnectsAfterAStopAndANewStart) {
    // A client that signs out stops the layer (which breaks any listen and connect under way)
    // and starts it again at the next sign-in: the new run's first connect, network detection
    // included, must get through.
    const std::string did = "PYDEV-000021-AGAIN";
    startServers(json::object());
    startPythonDevice(did);
    ASSERT_TRUE(waitFor("dev_lgn_crc", did, 10000));
    ASSERT_EQ(JX_DeInitialize(), 0);
    ASSERT_EQ(JX_Initialize(), 0);
    ASSERT_EQ(PPPP_SetServInfo(did.c_str(), kServers), 0);
    int h = PPPP_Connect(did.c_str(), 0, 15, 7, nullptr);
    ASSERT_GE(h, 0) << summary();
    EXPECT_EQ(check(h).bMode, 0) << "expected a direct path";
    expectEcho(h, 20000);
    EXPECT_EQ(PPPP_Close(h), 0);
}

TEST_F(Lab, RelayAfterUnansweredPunch) {
    const std::string did = "PYDEV-000003-RELAY";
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
    // first list request goes out in cycle 280 (relay step 3 of the phase). Exact: it comes
    // after the P2P request of cycle 200 and before the one of cycle 300.
    auto p2p = recordsOf("p2p_req", "s0");
    auto list = recordsOf("list_req1", "s0");
    ASSERT_GE(p2p.size(), 3u);
    ASSERT_FALSE(list.empty());
    double tList = list[0]["t"];
    EXPECT_GT(tList, static_cast<double>(p2p[2]["t"]));
    if (p2p.size() > 3) {
        EXPECT_LT(tList, static_cast<double>(p2p[3]["t"]));
    }
    double t0 = p2p[0]["t"], t200 = p2p[2]["t"];
    double at = 200.0 + (tList - t200) / ((t200 - t0) / 200.0);
    // Extrapolated from the first 200 cycles: only shown, since a loaded machine's cycles
    // drift too much for a bound that the counts above do not already give.
    std::printf("first list request in cycle %.1f (expected 280)\n", at);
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
    EXPECT_LT(static_cast<double>(list[0]["t"]) - start, 0.5);
}

TEST_F(Lab, LanSearchFindsDeviceOnTheBridge) {
    const std::string did = "PYDEV-000005-LANSR";
    // The servers know nothing of the device: only the LAN search can find it.
    startServers({{"devices", {{did, {{"p2p", nullptr}}}}}});
    startPythonDevice(did, {"--servers", "", "--lan"}, "node2");
    ASSERT_EQ(PPPP_SetServInfo(did.c_str(), kServers), 0);
    int h = PPPP_Connect(did.c_str(), 0, 15, 7, nullptr);
    ASSERT_GE(h, 0);
    st_PPPP_SessionCheck c = check(h);
    EXPECT_EQ(c.bMode, 0);
    char ip[INET_ADDRSTRLEN] = {0};
    inet_ntop(AF_INET, &c.RemoteAddr.sin_addr, ip, sizeof ip);
    EXPECT_STREQ(ip, std::getenv("ZQ_NETNS_ADDR_node2"));
    expectEcho(h, 100000);
    EXPECT_EQ(PPPP_Close(h), 0);
}

TEST_F(Lab, MulticastSearchFindsOurDeviceOnTheBridge) {
    const std::string did = "OWNDEV-000021-MCAST";
    startServers({{"devices", {{did, {{"p2p", nullptr}}}}}});
    // The lab itself has no route for multicast; the device's node has its default route.
    ASSERT_EQ(std::system("ip route add 224.0.0.0/4 dev zqbr0"), 0);
    p2ptest::Child& dev = startOwnDevice(did, false, "node2");
    ASSERT_TRUE(joinsGroup(dev.pid(), PPPP_MREQ_GROUP_ADDR, 10000))
        << "the device never joined " << PPPP_MREQ_GROUP_ADDR;
    ASSERT_EQ(PPPP_SetServInfo(did.c_str(), kServers), 0);
    // Fast, P2P and multicast, without the broadcast LAN search.
    int h = PPPP_Connect(did.c_str(), 0, 15, 0x3000002, nullptr);
    ASSERT_GE(h, 0);
    st_PPPP_SessionCheck c = check(h);
    EXPECT_EQ(c.bMode, 0);
    char ip[INET_ADDRSTRLEN] = {0};
    inet_ntop(AF_INET, &c.RemoteAddr.sin_addr, ip, sizeof ip);
    EXPECT_STREQ(ip, std::getenv("ZQ_NETNS_ADDR_node2"));
    EXPECT_FALSE(expectLine(dev, "LISTEN ", 10000).empty());
    expectEcho(h, 50000);
    EXPECT_EQ(PPPP_Close(h), 0);
}

TEST_F(Lab, SuperDeviceRelaysBetweenOurSessions) {
    const std::string relayDid = "OWNDEV-000006-SHARE";
    const std::string did = "OWNDEV-000007-BEHND";
    json config = {{"devices", {{relayDid, {{"sdev_run", true}}}, {did, {{"punch", false}}}}},
                   {"list", "sdev"}};
    startServers(config);
    startOwnDevice(relayDid, true);
    ASSERT_TRUE(waitFor("sdev_lgn_crc", relayDid, 10000)) << "the super-device never logged in";
    p2ptest::Child& dev = startOwnDevice(did);
    ASSERT_TRUE(waitFor("dev_lgn_crc", did, 10000));
    ASSERT_EQ(PPPP_SetServInfo(did.c_str(), kServers), 0);
    int h = PPPP_Connect(did.c_str(), 0, 15, 0x1000004, nullptr);
    ASSERT_GE(h, 0);
    st_PPPP_SessionCheck c = check(h);
    EXPECT_NE(c.bMode, 0);
    // The path runs through the super-device, not through the scripts' own relay.
    auto sdev = recordsOf("sdev_lgn_crc", "s0");
    ASSERT_FALSE(sdev.empty());
    char remote[32];
    char ip[INET_ADDRSTRLEN] = {0};
    inet_ntop(AF_INET, &c.RemoteAddr.sin_addr, ip, sizeof ip);
    std::snprintf(remote, sizeof remote, "%s:%d", ip, ntohs(c.RemoteAddr.sin_port));
    EXPECT_EQ(sdev[0]["from"], remote);
    EXPECT_TRUE(recordsOf("rly_hello", "relay").empty());
    EXPECT_FALSE(expectLine(dev, "LISTEN ", 10000).empty());
    expectEcho(h, 100000);
    EXPECT_EQ(PPPP_Close(h), 0);
}

// ---------------------------------------------------------------- a hostile LAN neighbour

// A host of the LAN (testbed/p2p/lan_impostor.py on node1) hears the client's LAN search and
// throws everything at the session: it searches back for the device's identity, answers as the
// device, sends readies, plays the servers and a relay. The device (node2) is reached as the
// case says; the servers and their relay listen on the bridge, where the device reaches them.
struct HostileCase {
    const char* name;
    bool deviceOnLan;      // the device answers LAN searches
    json device;           // what the servers know of the device
    bool serversNameLan;   // and they name its LAN address
    bool callerNamesLan;   // the connect is given the device's LAN address (the probe found it)
    bool impostorKnowsId;  // the impostor learnt the identity from the device's own answers
    bool relayed;          // the path the session must take
};

class LabHostileLan : public Lab, public ::testing::WithParamInterface<HostileCase> {};

TEST_P(LabHostileLan, ImpostorGetsNoIdentityAndCannotTakeTheSession) {
    const HostileCase& c = GetParam();
    const std::string did = "PYDEV-000031-HOSTL";
    const std::string serverIps = "10.231.0.201,10.231.0.202,10.231.0.203";
    for (const char* ip : {"10.231.0.201", "10.231.0.202", "10.231.0.203"}) {
        ASSERT_EQ(std::system(("ip addr add " + std::string(ip) + "/24 dev zqbr0").c_str()), 0);
    }
    const std::string node2 = std::getenv("ZQ_NETNS_ADDR_node2");
    std::vector<std::string> deviceArgs = {"--servers", serverIps};
    if (c.deviceOnLan) {
        deviceArgs.push_back("--lan");
    }
    int devicePort = 0;
    startPythonDevice(did, deviceArgs, "node2", &devicePort);
    ASSERT_GT(devicePort, 0);
    json device = c.device;
    if (c.serversNameLan) {
        device["ack1"] = true;
        device["lan"] = {{"ip", node2}, {"port", devicePort}};
    }
    startServers({{"devices", {{did, device}}}, {"list", "relay"}}, false, serverIps);
    ASSERT_TRUE(waitFor("dev_lgn_crc", did, 10000)) << summary();
    std::vector<std::string> knows;
    if (c.impostorKnowsId) {
        knows = {"--did", did};
    }
    p2ptest::Child& impostor = startScript("lan_impostor.py", {}, knows, "node1");

    ASSERT_EQ(PPPP_SetServInfo(did.c_str(), ("p=" + serverIps + ";").c_str()), 0);
    int h = PPPP_Connect(did.c_str(), 0, 15, 7, c.callerNamesLan ? node2.c_str() : nullptr);
    ASSERT_GE(h, 0) << summary();
    const st_PPPP_SessionCheck bound = check(h);
    char ip[INET_ADDRSTRLEN] = {0};
    inet_ntop(AF_INET, &bound.RemoteAddr.sin_addr, ip, sizeof ip);
    if (c.relayed) {
        EXPECT_NE(bound.bMode, 0) << "expected the relay";
        EXPECT_STREQ(ip, "10.231.0.201") << "the relay listens on the first server's address";
    } else {
        EXPECT_EQ(bound.bMode, 0) << "expected a direct path";
        EXPECT_EQ(ip, node2) << "the session went to another host than the device";
    }
    // The impostor goes on sending readies all along; the session keeps its peer.
    expectEcho(h, 100000);
    const st_PPPP_SessionCheck after = check(h);
    EXPECT_EQ(AddrIsTheSame(&after.RemoteAddr, &bound.RemoteAddr), 0);
    EXPECT_EQ(PPPP_Close(h), 0);

    kill(impostor.pid(), SIGTERM);
    std::string rest;
    impostor.finish(&rest, 10000);
    const size_t at = rest.find("SUMMARY ");
    ASSERT_NE(at, std::string::npos) << "the impostor said nothing: " << rest;
    const json seen = json::parse(rest.substr(at + 8, rest.find('\n', at) - at - 8));
    EXPECT_GT(seen["searches"].get<int>(), 0) << "the impostor never heard the client's search";
    EXPECT_TRUE(seen["learnt"].is_null()) << "the impostor learnt the identity";
    // Nothing but the search itself reached it from the client: no answer, no punch, no
    // alive, no data (the channel login would be the first), and nowhere the device's id.
    std::string didHex;
    for (char ch : did) {
        char two[3];
        std::snprintf(two, sizeof two, "%02x", static_cast<unsigned char>(ch));
        didHex += two;
    }
    for (const json& d : seen["received"]) {
        EXPECT_EQ(d["type"].get<int>(), MSG_LAN_SEARCH) << d.dump();
        EXPECT_EQ(d["size"].get<int>(), 0) << d.dump();
        EXPECT_EQ(d["hex"].get<std::string>().find(didHex), std::string::npos) << d.dump();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Hostile, LabHostileLan,
    ::testing::Values(
        // The servers join the two sides; the impostor answers the LAN search as the device.
        HostileCase{"punched", false, json::object(), false, false, true, false},
        HostileCase{"relayed", false, {{"punch", false}}, false, false, true, true},
        // The device is found on the LAN, at the address the probe or the servers give.
        HostileCase{"lanNamedByCaller", true, {{"p2p", nullptr}}, false, true, true, false},
        HostileCase{"lanNamedByServers", true, {{"punch", false}}, true, false, true, false},
        // It knows nothing and hopes the client tells it.
        HostileCase{"learner", false, json::object(), false, false, false, false}),
    [](const ::testing::TestParamInfo<HostileCase>& info) { return info.param.name; });

// ---------------------------------------------------------------- errors

struct ScriptedError {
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
    startServers({{"devices", {{did, {{"p2p", nullptr}}}}}});
    ASSERT_EQ(PPPP_SetServInfo(did.c_str(), kServers), 0);
    for (bool byId : {true, false}) {
        int rc = 0;
        std::thread t([&] { rc = PPPP_Connect(did.c_str(), 0, 15, 0x1000002, nullptr); });
        ASSERT_TRUE(waitFor("p2p_req", did, 5000));
        double start = now();
        if (byId) {
            EXPECT_EQ(PPPP_Connect_Break_By(did.c_str()), 0);
        } else {
            EXPECT_EQ(PPPP_Connect_Break(), 0);
        }
        t.join();
        EXPECT_EQ(rc, ERROR_PPPP_USER_CONNECT_BREAK) << (byId ? "by id" : "all");
        EXPECT_LT(now() - start, 1.0);
        std::ofstream(record(), std::ios::trunc).close();
    }
    EXPECT_EQ(PPPP_Connect_Break_By("UNKNOWN-000000-XXXXX"), ERROR_PPPP_NO_SERVER_ENTRY);
}

TEST_F(Lab, ArgumentsRefused) {
    EXPECT_EQ(PPPP_Connect("NOENTRY-000010-XXXXX", 0, 15, 7, nullptr), ERROR_PPPP_NO_SERVER_ENTRY);
    EXPECT_EQ(PPPP_Connect(nullptr, 0, 15, 7, nullptr), ERROR_PPPP_INVALID_PARAMETER);
    EXPECT_EQ(PPPP_Connect("X", 0, 15, 0, nullptr), ERROR_PPPP_INVALID_PARAMETER);
    EXPECT_EQ(PPPP_Connect("X", 0, 15, 1, nullptr), ERROR_PPPP_INVALID_PARAMETER);
    EXPECT_EQ(PPPP_Connect("X", 0, 15, 1, ""), ERROR_PPPP_INVALID_PARAMETER);
    // An id longer than the record holds is refused, not cut.
    std::string longId(64, 'A');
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
    startServers({{"hello", {silent, silent, silent}}, {"default_p2p", nullptr}}, true);
    ASSERT_EQ(PPPP_SetServInfo(did.c_str(), kServers), 0);
    double start = now();
    EXPECT_EQ(PPPP_Connect(did.c_str(), 0, 15, 7, nullptr), ERROR_PPPP_TIME_OUT);
    double end = now();

    auto p2p = recordsOf("p2p_req", "s0");
    ASSERT_EQ(p2p.size(), 5u) << summary();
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
    const double cycle = (anchors[4] - anchors[0]) / 400.0;  // for the report line only
    auto cycleOf = [&](double t) {
        int k = 0;
        while (k < 3 && anchors[static_cast<size_t>(k) + 1] <= t) {
            ++k;
        }
        double local =
            (anchors[static_cast<size_t>(k) + 1] - anchors[static_cast<size_t>(k)]) / 100.0;
        return 100.0 * k + (t - anchors[static_cast<size_t>(k)]) / local;
    };
    // One hello at the start, then one every 40 cycles up to cycle 1199. Each is placed in
    // its cycle from the P2P requests around it: typically within one cycle, and never far
    // off even when the machine is loaded.
    ASSERT_EQ(hellos.size(), 31u);
    EXPECT_LT(hellos[0], anchors[0]);
    std::vector<double> errors;
    for (size_t i = 1; i < hellos.size() && 40 * i - 1 < 400; ++i) {
        double error = cycleOf(hellos[i]) - (40.0 * i - 1);
        EXPECT_NEAR(error, 0.0, kCycleSlack) << "hello " << i;
        errors.push_back(std::abs(error));
    }
    // Counted per 100 cycles: the cycles of the hellos, whatever the load.
    const int perHundred[4] = {2, 3, 2, 3};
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
        double error = cycleOf(lanFromSession[static_cast<size_t>(i)]) - 100.0 * i;
        EXPECT_NEAR(error, 0.0, kCycleSlack) << "LAN search " << i;
        errors.push_back(std::abs(error));
    }
    std::sort(errors.begin(), errors.end());
    std::printf("distance from the expected cycles: median %.2f, largest %.2f (cycle %.1f ms)\n",
                errors[errors.size() / 2], errors.back(), cycle * 1000);
    EXPECT_LE(errors[errors.size() / 2], 3.0) << "median distance from the expected cycles";
    EXPECT_TRUE(recordsOf("list_req1").empty());
    EXPECT_TRUE(recordsOf("rly_req").empty());
    // 1201 cycles in all: the hello of cycle 1199 was the last one (counted above), and the
    // connect gave up two cycles later.
    EXPECT_GT(end, hellos.back());
    EXPECT_LT(end - hellos.back(), 0.5);
}

// ---------------------------------------------------------------- network detection

struct NatCase {
    const char* name;
    json hello;
    int nat;
};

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
    if (GetParam().hello[0] == kSilent) {
        EXPECT_EQ(info.bFlagInternet, 0);
        EXPECT_STREQ(info.MyWanIP, "0.0.0.0");
        EXPECT_GT(spent, 3.0);
    } else {
        EXPECT_EQ(info.bFlagInternet, 1);
        EXPECT_EQ(info.bFlagServerHello, 1);
        EXPECT_STREQ(info.MyWanIP, "127.0.0.1");
        EXPECT_STREQ(info.MyLanIP, "127.0.0.1");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Answers, LabDetect,
    ::testing::Values(
        NatCase{"same port everywhere", {kPlain, kPlain, kPlain}, 2},
        NatCase{"two public ports", {kPlain, {{"report_port", 5555}}, kPlain}, 3},
        NatCase{"answer from 60723", {kPlain, kPlain, {{"from_port", 60723}}}, 1},
        NatCase{"public address changed", {kPlain, {{"report_ip", "127.0.0.9"}}, kPlain}, 4},
        NatCase{"nobody answers", {kSilent, kSilent, kSilent}, 0},
        NatCase{"only one answers", {kPlain, kSilent, kSilent}, 0}));

TEST_F(Lab, DetectWithoutServerEntry) {
    st_SmartP2P_NetInfo info{};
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
    EXPECT_TRUE(waitFor("dev_lgn_crc", did, 1000)) << summary();
    uint8_t loggedIn = 0;
    EXPECT_EQ(PPPP_LoginStatus_Check(&loggedIn), 0);
    EXPECT_EQ(loggedIn, 1);
    EXPECT_EQ(PPPP_Listen(did.c_str(), 0, 0, 1, "key"), ERROR_PPPP_INVALID_PARAMETER);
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
    ASSERT_TRUE(waitFor("hello", "", 5000));
    EXPECT_EQ(PPPP_Listen_Break(), 0);
    t.join();
    EXPECT_EQ(rc, -16);
}

// ---------------------------------------------------------------- receive engine

// One session slot being set up, its engine running, and sockets standing in for a
// rendezvous server, the peer and two relays.
class Engine : public Lab {
  protected:
    void SetUp() override {
        Lab::SetUp();
        if (IsSkipped()) {
            return;
        }
        server_ = p2ptest::loopbackSocket(&serverAddr_);
        peer_ = p2ptest::loopbackSocket(&peerAddr_);
        relay1_ = p2ptest::loopbackSocket(&relay1Addr_);
        relay2_ = p2ptest::loopbackSocket(&relay2Addr_);
        h_ = PPPP__ReserveSlot("nmy", kDid);
        ASSERT_GE(h_, 0);
        st_PPPP_SessionInfo& s = gSession[h_];
        s.skt = p2ptest::loopbackSocket(&own_);
        s.P2PAddr1 = serverAddr_;
        s.bCorD = 0;
    }
    void TearDown() override {
        if (h_ >= 0) {
            PPPP__StopRecvProto(h_);
            close(gSession[h_].skt);
            PPPP__ReleaseSlot(h_);
        }
        for (int fd : {server_, peer_, relay1_, relay2_}) {
            if (fd >= 0) {
                close(fd);
            }
        }
        Lab::TearDown();
    }
    void start(int8_t role = 0) {
        gSession[h_].bCorD = role;
        ASSERT_EQ(PPPP__StartRecvProto(h_), 0);
    }
    st_PPPP_SessionInfo& s() { return gSession[h_]; }

    void send(int from, uint8_t type, const std::vector<uint8_t>& payload) {
        std::vector<uint8_t> d(4 + payload.size());
        PPPP_Proto_Write_Header(d.data(), type, static_cast<uint16_t>(payload.size()));
        std::copy(payload.begin(), payload.end(), d.begin() + 4);
        ASSERT_EQ(
            sendto(from, d.data(), d.size(), 0, reinterpret_cast<sockaddr*>(&own_), sizeof own_),
            static_cast<ssize_t>(d.size()));
    }
    // Types of what arrived at a socket within the wait.
    std::vector<uint8_t> arrived(int fd, int waitMs = 3000) {
        std::vector<uint8_t> types;
        uint8_t buf[PPPP_MAX_PACKET_SIZE];
        for (;;) {
            sockaddr_in from{};
            uint8_t type = 0;
            uint16_t size = 0;
            if (PPPP_Proto_Recv_ALL(fd, &from, waitMs, &type, &size, buf, sizeof buf) != 0) {
                return types;
            }
            types.push_back(type);
            waitMs = 300;
        }
    }
    static std::vector<uint8_t> punch(const char* did, uint8_t role, uint8_t mtu = 1) {
        std::vector<uint8_t> p(88);
        PPPP_Proto_Write_PunchPkt2(p.data(), "nmy", 0, did, 1, role, mtu);
        return p;
    }
    static std::vector<uint8_t> result(int8_t r) { return {static_cast<uint8_t>(r), 0, 0, 0}; }
    static std::vector<uint8_t> wireAddr(const sockaddr_in& a) {
        std::vector<uint8_t> w(16);
        htonAddr(&a, w.data());
        return w;
    }
    // For what must not happen: time enough for the engine to have acted.
    static void settle() { std::this_thread::sleep_for(std::chrono::milliseconds(300)); }
    template <typename Pred>
    static bool eventually(Pred pred) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!pred()) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }

    static constexpr const char* kDid = "ENGINE-000020-TESTS";
    int h_ = -1;
    int server_ = -1, peer_ = -1, relay1_ = -1, relay2_ = -1;
    sockaddr_in own_{}, serverAddr_{}, peerAddr_{}, relay1Addr_{}, relay2Addr_{};
};

TEST_F(Engine, ClientAnswersPunchAndBecomesReadyOnTheDevicesReady) {
    start(0);
    // The servers name the device's address; the client punches it.
    send(server_, MSG_PUNCH_TO, wireAddr(peerAddr_));
    EXPECT_EQ(arrived(peer_), std::vector<uint8_t>(4, MSG_PUNCH_PKT));
    send(peer_, MSG_PUNCH_PKT, punch("SOMEONE-ELSE", 2, 2));
    settle();
    EXPECT_EQ(s().eProtoMTU_remote, 0) << "another device's punch changes nothing";
    EXPECT_TRUE(arrived(peer_, 100).empty());
    send(peer_, MSG_PUNCH_PKT, punch(kDid, 2));
    EXPECT_EQ(arrived(peer_), std::vector<uint8_t>{MSG_PUNCH_PKT});
    EXPECT_EQ(pppp_load(s().bSessionReady), 0) << "a client is made ready by the device";
    EXPECT_EQ(s().ePacketRole, 1);
    send(peer_, MSG_P2P_RDY, punch(kDid, 2));
    ASSERT_TRUE(eventually([&] { return pppp_load(s().bSessionReady) == 1; }));
    EXPECT_EQ(AddrIsTheSame(&s().RemoteAddr, &peerAddr_), 0);
    EXPECT_EQ(s().ConnectionMode, 0);
    EXPECT_EQ(s().nDRWAlgoRemote, 1);
    EXPECT_EQ(s().eProtoMTU_remote, 1);
}

class EngineLanSearch : public Engine, public ::testing::WithParamInterface<int8_t> {};

// A device answers a LAN search with its identity; a client, which has none of its own, does
// not answer for the device it connects to.
TEST_P(EngineLanSearch, OnlyADeviceAnswers) {
    start(GetParam());
    send(peer_, MSG_LAN_SEARCH, {});
    if (GetParam() == 0) {
        EXPECT_TRUE(arrived(peer_, 500).empty());
    } else {
        EXPECT_EQ(arrived(peer_), std::vector<uint8_t>{MSG_PUNCH_PKT});
    }
}

INSTANTIATE_TEST_SUITE_P(Lan, EngineLanSearch, ::testing::Values(int8_t{0}, int8_t{1}));

// What the servers answer to the client's P2P request.
enum class ServersSay { kNothing, kReachTheDevice, kNotOnline, kNameThisHost, kNameAnotherHost };

struct LanAnswerCase {
    const char* name;
    bool searched;            // the session sent a LAN search
    bool asksServers;         // it asks the servers (P2P request)
    const char* callerGives;  // the device's LAN address given to the connect, or null
    ServersSay servers;
    bool taken;
};

// How the peer turns up on the LAN: with a punch (the answer to the session's LAN search), or
// with a device's multicast search for the session's device.
enum class MetBy { kPunch, kMulticastSearch };

class EngineLanAnswer : public Engine,
                        public ::testing::WithParamInterface<std::tuple<LanAnswerCase, MetBy>> {};

// A client binds only to a peer it has reason to trust. A peer met on the LAN knows the
// identity, as every host of the LAN can learn it; it is taken after the session searched the
// LAN itself, only from the device's LAN address where the caller or the servers give one, not
// when the servers reach the device and name no LAN address, and after a wait for the servers'
// answer when they were asked.
TEST_P(EngineLanAnswer, TakenOnlyWithReasonToTrustIt) {
    const auto& [c, by] = GetParam();
    s().AskBits = static_cast<uint8_t>((c.searched ? PPPP_ASK_LAN : 0) |
                                       (c.asksServers ? PPPP_ASK_SERVERS : 0));
    if (c.callerGives != nullptr) {
        ASSERT_EQ(inet_pton(AF_INET, c.callerGives, &s().GivenLanIP), 1);
    }
    start(0);
    if (by == MetBy::kPunch) {
        send(peer_, MSG_PUNCH_PKT, punch(kDid, 0));
    } else {
        std::vector<uint8_t> search(80, 0);
        std::memcpy(search.data() + 16, kDid, std::strlen(kDid));
        send(peer_, MSG_LAN_SEARCH_MULTICAST, search);
    }
    // The servers answer after the peer turned up.
    std::vector<uint8_t> named(24, 0);
    named[8] = AF_INET;
    std::memcpy(named.data() + 10, &peerAddr_.sin_port, 2);
    in_addr host{};
    inet_pton(AF_INET, c.servers == ServersSay::kNameThisHost ? "127.0.0.1" : "127.0.0.77", &host);
    std::memcpy(named.data() + 12, &host, 4);
    switch (c.servers) {
        case ServersSay::kNothing:
            break;
        case ServersSay::kReachTheDevice:
            send(server_, MSG_P2P_REQ_ACK, result(0));
            break;
        case ServersSay::kNotOnline:
            send(server_, MSG_P2P_REQ_ACK, result(-2));
            break;
        case ServersSay::kNameThisHost:
        case ServersSay::kNameAnotherHost:
            send(server_, MSG_P2P_REQ_ACK1, named);
            break;
    }
    if (!c.taken) {
        // Longer than an answer waits for the servers' word.
        EXPECT_TRUE(arrived(peer_, 1500).empty()) << "the client answered a peer it did not take";
        send(peer_, MSG_P2P_RDY, punch(kDid, 2));
        send(peer_, MSG_PUNCH_PKT_DMCAST, punch(kDid, 2));
        EXPECT_TRUE(arrived(peer_, 300).empty()) << "the client confirmed a peer it did not take";
        EXPECT_EQ(pppp_load(s().bSessionReady), 0);
        return;
    }
    if (by == MetBy::kPunch) {
        EXPECT_EQ(arrived(peer_, 5000), std::vector<uint8_t>{MSG_PUNCH_PKT});
        send(peer_, MSG_P2P_RDY, punch(kDid, 2));
    } else {
        EXPECT_EQ(arrived(peer_, 5000), std::vector<uint8_t>{MSG_PUNCH_PKT_DMCAST});
        send(peer_, MSG_PUNCH_PKT_DMCAST, punch(kDid, 2));
        EXPECT_EQ(arrived(peer_), std::vector<uint8_t>(4, MSG_P2P_RDY));
    }
    ASSERT_TRUE(eventually([&] { return pppp_load(s().bSessionReady) == 1; }));
    EXPECT_EQ(AddrIsTheSame(&s().RemoteAddr, &peerAddr_), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Lan, EngineLanAnswer,
    ::testing::Combine(
        ::testing::Values(
            LanAnswerCase{"didNotSearch", false, false, nullptr, ServersSay::kNothing, false},
            LanAnswerCase{"searchedNothingMoreKnown", true, false, nullptr, ServersSay::kNothing,
                          true},
            LanAnswerCase{"serversSilent", true, true, nullptr, ServersSay::kNothing, true},
            LanAnswerCase{"serversSayNotOnline", true, true, nullptr, ServersSay::kNotOnline, true},
            LanAnswerCase{"serversReachTheDevice", true, true, nullptr, ServersSay::kReachTheDevice,
                          false},
            LanAnswerCase{"serversNameThisHost", true, true, nullptr, ServersSay::kNameThisHost,
                          true},
            LanAnswerCase{"serversNameAnotherHost", true, true, nullptr,
                          ServersSay::kNameAnotherHost, false},
            LanAnswerCase{"callerNamesThisHost", true, true, "127.0.0.1",
                          ServersSay::kReachTheDevice, true},
            LanAnswerCase{"callerNamesAnotherHost", true, false, "127.0.0.77", ServersSay::kNothing,
                          false}),
        ::testing::Values(MetBy::kPunch, MetBy::kMulticastSearch)),
    [](const ::testing::TestParamInfo<std::tuple<LanAnswerCase, MetBy>>& info) {
        return std::string(std::get<0>(info.param).name) +
               (std::get<1>(info.param) == MetBy::kPunch ? "_punch" : "_multicastSearch");
    });

TEST_F(Engine, DeviceConfirmsPunchWithFourReadies) {
    start(1);
    send(peer_, MSG_PUNCH_PKT, punch(kDid, 1));
    auto got = arrived(peer_);
    EXPECT_EQ(got, std::vector<uint8_t>(4, MSG_P2P_RDY));
    EXPECT_TRUE(eventually([&] { return pppp_load(s().bSessionReady) == 1; }));
    EXPECT_EQ(s().ePacketRole, 2);
}

TEST_F(Engine, P2PAnswerReplacesOnlyNoAnswerOrNotOnline) {
    start(0);
    send(server_, MSG_P2P_REQ_ACK, result(-2));
    EXPECT_TRUE(eventually([&] { return pppp_load(s().P2PReqResult) == -2; }));
    EXPECT_NE(pppp_load(s().AnswerBits) & PPPP_ANS_P2P, 0);
    send(server_, MSG_P2P_REQ_ACK, result(0));
    EXPECT_TRUE(eventually([&] { return pppp_load(s().P2PReqResult) == 0; }));
    pppp_store(s().P2PReqResult, int8_t{-1});
    send(server_, MSG_P2P_REQ_ACK, result(0));
    settle();
    EXPECT_EQ(pppp_load(s().P2PReqResult), -1);
}

TEST_F(Engine, AnswersFromOtherThanTheServersAreIgnored) {
    start(0);
    send(peer_, MSG_P2P_REQ_ACK, result(-1));
    sockaddr_in to = relay1Addr_;
    send(peer_, MSG_PUNCH_TO, wireAddr(to));
    settle();
    EXPECT_EQ(pppp_load(s().P2PReqResult), 1);
    EXPECT_TRUE(arrived(relay1_, 100).empty()) << "no punch on a stranger's word";
    send(server_, MSG_PUNCH_TO, wireAddr(to));
    EXPECT_EQ(arrived(relay1_), std::vector<uint8_t>(4, MSG_PUNCH_PKT));
}

TEST_F(Engine, FirstRelayToAnswerIsKept) {
    start(0);
    pppp_store(s().RLYReqResult, int8_t{-5});
    std::vector<uint8_t> list = {2, 0, 0, 0};
    for (const sockaddr_in& a : {relay1Addr_, relay2Addr_}) {
        auto w = wireAddr(a);
        list.insert(list.end(), w.begin(), w.end());
    }
    // A count the datagram does not hold is refused.
    std::vector<uint8_t> bad = list;
    bad[0] = 3;
    send(server_, MSG_LIST_REQ_ACK, bad);
    settle();
    EXPECT_EQ(pppp_load(s().RLYReqResult), -5);
    send(server_, MSG_LIST_REQ_ACK, list);
    EXPECT_EQ(arrived(relay1_), std::vector<uint8_t>{MSG_RLY_HELLO});
    EXPECT_EQ(arrived(relay2_), std::vector<uint8_t>{MSG_RLY_HELLO});
    EXPECT_EQ(pppp_load(s().RLYReqResult), -4);
    send(relay1_, MSG_RLY_HELLO_ACK, {});
    EXPECT_EQ(arrived(relay1_), std::vector<uint8_t>{MSG_RLY_PORT});
    send(relay2_, MSG_RLY_HELLO_ACK, {});
    EXPECT_TRUE(arrived(relay2_, 300).empty());
    EXPECT_EQ(AddrIsTheSame(&s().RLYAddr, &relay1Addr_), 0);
    // The port answer moves the relay to its session port and asks the servers.
    uint8_t portAck[8];
    PPPP_Proto_Write_RlyPortAck(portAck, 0xA1B2C3D4, 4321);
    send(relay1_, MSG_RLY_PORT_ACK, std::vector<uint8_t>(portAck, portAck + 8));
    EXPECT_EQ(arrived(server_), std::vector<uint8_t>{MSG_RLY_REQ});
    EXPECT_TRUE(eventually([&] { return pppp_load(s().RLYReqResult) == -2; }));
    EXPECT_EQ(s().MagicWord, 0xA1B2C3D4u);
    EXPECT_EQ(ntohs(s().RLYAddr.sin_port), 4321);
    send(server_, MSG_RLY_REQ_ACK, result(0));
    EXPECT_TRUE(eventually([&] { return pppp_load(s().RLYReqResult) == -1; }));
}

TEST_F(Engine, MulticastSearchMustBeEightyBytesNamingTheDevice) {
    start(1);
    for (size_t size : {79u, 81u}) {
        std::vector<uint8_t> p(size, 0);
        std::memcpy(p.data() + 16, kDid, std::strlen(kDid));
        send(peer_, MSG_LAN_SEARCH_MULTICAST, p);
        EXPECT_TRUE(arrived(peer_, 200).empty()) << size << " bytes";
    }
    std::vector<uint8_t> other(80, 0);
    std::memcpy(other.data() + 16, "OTHER", 5);
    send(peer_, MSG_LAN_SEARCH_MULTICAST, other);
    EXPECT_TRUE(arrived(peer_, 200).empty());
    std::vector<uint8_t> p(80, 0);
    std::memcpy(p.data() + 16, kDid, std::strlen(kDid));
    send(peer_, MSG_LAN_SEARCH_MULTICAST, p);
    EXPECT_EQ(arrived(peer_), std::vector<uint8_t>{MSG_PUNCH_PKT});
}

TEST_F(Engine, RelayReadyOnlyFromAKnownRelay) {
    start(0);
    std::vector<uint8_t> rdy(88);
    PPPP_Proto_Write_RlyRdy(rdy.data(), "nmy", 0, kDid, 1);
    send(relay1_, MSG_RLY_RDY, rdy);
    settle();
    EXPECT_EQ(pppp_load(s().bSessionReady), 0);
    std::vector<uint8_t> to = wireAddr(relay1Addr_);
    to.insert(to.end(), {0x01, 0x02, 0x03, 0x04});
    send(server_, MSG_RLY_TO, to);
    auto got = arrived(relay1_);
    ASSERT_EQ(got.size(), 5u);
    EXPECT_EQ(got[0], MSG_HELLO);
    EXPECT_EQ(got[4], MSG_RLY_PKT);
    send(relay1_, MSG_RLY_RDY, rdy);
    ASSERT_TRUE(eventually([&] { return pppp_load(s().bSessionReady) == 1; }));
    EXPECT_NE(s().ConnectionMode, 0);
    EXPECT_EQ(pppp_load(s().RLYReqResult), 1);
}

// This program as a device: listens once and echoes channel 1 until the session ends.
int deviceMain(int argc, char** argv) {
    const char* did = argv[2];
    bool share = argc > 3 && std::strcmp(argv[3], "--share") == 0;
    PPPP_Initialize("device");
    PPPP_SetServInfo(did, kServers);
    if (share) {
        PPPP_Share_Bandwidth(1);
    }
    std::printf("LISTENING\n");
    std::fflush(stdout);
    int h = PPPP_Listen(did, 0x1000000 | 60, 0, 1, "key");
    std::printf("LISTEN %d\n", h);
    std::fflush(stdout);
    if (h >= 0) {
        std::vector<char> buf(65536);
        for (;;) {
            int n = static_cast<int>(buf.size());
            int rc = PPPP_Read(h, 1, buf.data(), &n, 200);
            if (n > 0) {
                PPPP_Write(h, 1, buf.data(), n);
            }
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
    gSelf = fs::canonical("/proc/self/exe").string();
    if (argc > 2 && std::strcmp(argv[1], "--device") == 0) {
        return deviceMain(argc, argv);
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
