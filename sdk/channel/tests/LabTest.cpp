// End to end through the P2P transport: the test rendezvous servers and relay of testbed/p2p
// and the Python camera (channel_device.py) behind them, reached by APP_setServInfo and
// APP_connect. Every case runs inside a private network made by testbed/netns/netns-run (the
// servers take the fixed rendezvous port on 127.0.0.1-3 there); outside it the cases skip.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "ChannelTestSupport.h"
#include "StreamCheck.h"
#include "TestSupport.h"

using namespace chtest;
using nlohmann::json;

namespace {

// Runs the connection layer against separate processes: the fixture starts the test servers, in
// most cases a camera as well, then calls APP_setServInfo and APP_connect. The outcome is judged
// from the states the Recorder collected and from the lines the camera prints. Order matters: the
// servers must have printed READY before a camera logs in, and the camera must be logged in before
// the layer looks for it. The cases vary the servers' JSON settings and the camera's options, and
// compare the complete list of states, so an extra or repeated state fails them too.
const char* kServers = "127.0.0.1,127.0.0.2,127.0.0.3";

std::string testbed(const char* file) {
    return std::string(ZQ_SOURCE_DIR) + "/testbed/p2p/" + file;
}

// Lines that do not begin with start are read and dropped, so callers must ask for lines in the
// order the child prints them: waiting for "STREAMED " first would lose "AUTH OK". An empty result
// means the time ran out.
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

// Listing /proc/self/fd opens a descriptor of its own, which is counted too. It cancels out when
// two counts taken the same way are compared, as in connectRounds.
size_t countEntries(const char* folder) {
    size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder)) {
        ++n;
    }
    return n;
}

class Lab : public ::testing::Test {
  protected:
    void SetUp() override {
        if (std::getenv("ZQ_NETNS_NODES") == nullptr) {
            GTEST_SKIP() << "runs only inside testbed/netns/netns-run";
        }
        rec.clear();
        // The process id and the test's name keep the folders of runs side by side apart.
        dir_ = (std::filesystem::temp_directory_path() /
                ("sdk-channel-lab-" + std::to_string(getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name()))
                   .string();
        std::filesystem::create_directories(dir_);
        ASSERT_EQ(APP_init(rec.env()), 0);
        // Set only after APP_init succeeded, so TearDown does not shut down a layer that a skipped
        // or failed set-up never started.
        started_ = true;
    }
    void TearDown() override {
        if (!started_) {
            return;
        }
        // The layer goes down while its peers still exist, then the children go, and the folder
        // last, because the rendezvous server was given a record file inside it. The error_code
        // form keeps a failed removal from throwing.
        APP_uninit();
        children_.clear();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    void startServers(const json& config) {
        // The settings travel as JSON text in one argument. The record file named here is the one
        // startCamera searches for logins.
        children_.push_back(std::make_unique<p2ptest::Child>(
            std::vector<std::string>{ZQ_PYTHON3, testbed("rendezvous.py"), "--config",
                                     config.dump(), "--record", dir_ + "/record.jsonl"}));
        ASSERT_FALSE(expectLine(*children_.back(), "READY", 10000).empty())
            << "the test servers did not start";
    }
    // Starts the camera and waits until it has logged in to the servers.
    p2ptest::Child& startCamera(const std::string& did, const std::string& key,
                                std::vector<std::string> extra = {}) {
        std::vector<std::string> argv = {
            ZQ_PYTHON3, testbed("channel_device.py"), "--did", did, "--key", key, "--idle", "20"};
        argv.insert(argv.end(), extra.begin(), extra.end());
        children_.push_back(std::make_unique<p2ptest::Child>(argv));
        EXPECT_FALSE(expectLine(*children_.back(), "PORT", 10000).empty());
        // Each poll reopens the servers' record and searches it from the top for this id's
        // dev_lgn_crc entry. A line still being written parses to a discarded value instead of
        // throwing, fails is_object, and is found complete by a later poll.
        EXPECT_TRUE(eventually(
            [&] {
                std::ifstream in(dir_ + "/record.jsonl");
                std::string line;
                while (std::getline(in, line)) {
                    json r = json::parse(line, nullptr, false);
                    if (r.is_object() && r.value("type", "") == "dev_lgn_crc" &&
                        r.value("did", "") == did) {
                        return true;
                    }
                }
                return false;
            },
            10000));
        // The children are held by unique_ptr, so this reference stays valid when the vector
        // grows, until TearDown clears it.
        return *children_.back();
    }
    // Success here means only that the request was accepted; the outcome arrives later as states,
    // which the callers wait for. The key goes in twice, inside the authentication record and as
    // an argument of APP_connect.
    void connect(const std::string& did, const std::string& key, int32_t flags = 7) {
        ASSERT_EQ(APP_setServInfo(did.c_str(), kServers, nullptr), 0);
        std::string auth = authRecord(key, static_cast<uint32_t>(time(nullptr)), 1);
        ASSERT_EQ(APP_connect(did.c_str(), reinterpret_cast<const uint8_t*>(key.data()),
                              static_cast<int>(key.size()),
                              reinterpret_cast<const uint8_t*>(auth.data()), flags, nullptr),
                  0);
    }
    void connectRounds(const std::string& did, const std::string& key, int rounds,
                       const json& servers, uint8_t mode);
    // Searches from the newest event back; 255 means the id has no event yet.
    uint8_t lastMode(const std::string& did) {
        std::lock_guard<std::mutex> lock(rec.m);
        for (auto it = rec.states.rbegin(); it != rec.states.rend(); ++it) {
            if (it->did == did) {
                return it->mode;
            }
        }
        return 255;
    }

    Recorder& rec = Recorder::instance();
    std::string dir_;
    bool started_ = false;
    std::vector<std::unique_ptr<p2ptest::Child>> children_;
};

TEST_F(Lab, ConnectAuthenticateStreamAndDisconnect) {
    std::string video, audio;
    ASSERT_TRUE(makeMedia(dir_, &video, &audio));
    const std::string did = "CAM-000001-LABAA";
    startServers(json::object());
    p2ptest::Child& cam =
        startCamera(did, "lab-key", {"--video", video, "--audio", audio, "--channels", "0,2,3"});
    connect(did, "lab-key");
    EXPECT_EQ(expectLine(cam, "AUTH ", 20000), "AUTH OK");
    ASSERT_TRUE(rec.waitState(did, E_CONN_STATUS_CONNECTED, 20000));
    EXPECT_EQ(lastMode(did), E_CONN_MODE_P2P);
    std::string streamed = expectLine(cam, "STREAMED ", 15000);
    ASSERT_FALSE(streamed.empty());
    // "STREAMED " is nine characters long, so the rest is the camera's frame count: after
    // "STREAMED 150" the test waits for 150 frames.
    const size_t frames = std::stoul(streamed.substr(9));
    ASSERT_TRUE(rec.waitFor([&] { return rec.avs.size() >= frames; }, 60000));
    // Copied under the lock, so that checkStreams can work through the frames without holding the
    // recorder's mutex.
    std::vector<AvEvent> avs;
    {
        std::lock_guard<std::mutex> lock(rec.m);
        avs = rec.avs;
    }
    checkStreams(avs, did, video, audio, {0, 2, 3}, dir_);

    ASSERT_EQ(APP_disconnect(did.c_str()), 0);
    // Read without waiting: state 6 must be on record by the time APP_disconnect returns.
    EXPECT_EQ(rec.statesOf(did), (std::vector<int32_t>{1, 10, 6}));
    std::string summary;
    EXPECT_EQ(cam.finish(&summary, 30000), 0);
    EXPECT_NE(summary.find("\"closed\": true"), std::string::npos) << summary;
}

TEST_F(Lab, RelayedConnectionReportsRelayMode) {
    const std::string did = "CAM-000002-LABRL";
    // Punching is off for this id, so the session has to come up through the relay. State 3 is
    // asked of the camera by its --state option and follows 10 rather than replacing it.
    startServers({{"devices", {{did, {{"punch", false}}}}}, {"list", "relay"}});
    startCamera(did, "relay-key", {"--state", "3"});
    connect(did, "relay-key");
    ASSERT_TRUE(rec.waitState(did, 3, 40000));
    EXPECT_EQ(rec.statesOf(did), (std::vector<int32_t>{1, 10, 3}));
    EXPECT_EQ(lastMode(did), E_CONN_MODE_RELAY);
}

TEST_F(Lab, WrongKeyGivesStateTwo) {
    // The keys differ on the two sides. The camera rejects the record, the states go from 1 to 2
    // without passing 10, and a later send finds no connection.
    const std::string did = "CAM-000003-LABWK";
    startServers(json::object());
    p2ptest::Child& cam = startCamera(did, "device-key");
    connect(did, "old-key");
    EXPECT_EQ(expectLine(cam, "AUTH ", 20000), "AUTH BAD md5");
    ASSERT_TRUE(rec.waitState(did, E_CONN_STATUS_WRONG_TOKEN, 20000));
    EXPECT_EQ(rec.statesOf(did), (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(APP_send(did.c_str(), nullptr, 300, "x", 1, 127), ERR_APP_NO_CONNECTION);
}

TEST_F(Lab, AbsentDeviceGivesStateFour) {
    const std::string did = "CAM-000004-LABAB";
    // No camera is started in this case, so the attempt must end in state 4 without a 10.
    startServers({{"default_p2p", -2}});
    connect(did, "any-key");
    ASSERT_TRUE(rec.waitState(did, E_CONN_STATUS_OFFLINE, 30000));
    EXPECT_EQ(rec.statesOf(did), (std::vector<int32_t>{1, 4}));
}

TEST_F(Lab, SilentDeviceGivesStateFive) {
    const std::string did = "CAM-000005-LABSI";
    startServers(json::object());
    // The key is right, as AUTH OK shows, but the camera sends no answer. Acceptance on the
    // device's side alone must not produce state 10.
    p2ptest::Child& cam = startCamera(did, "quiet-key", {"--answer", "none"});
    connect(did, "quiet-key");
    EXPECT_EQ(expectLine(cam, "AUTH ", 20000), "AUTH OK");
    ASSERT_TRUE(rec.waitState(did, E_CONN_STATUS_TIMEOUT, 30000));
    EXPECT_EQ(rec.statesOf(did), (std::vector<int32_t>{1, 5}));
    // The session was closed: the camera hears it.
    std::string summary;
    EXPECT_EQ(cam.finish(&summary, 30000), 0);
    EXPECT_NE(summary.find("\"closed\": true"), std::string::npos) << summary;
}

TEST_F(Lab, DeviceEndingTheSessionGivesStateSix) {
    const std::string did = "CAM-000006-LABDC";
    startServers(json::object());
    startCamera(did, "k6", {"--close-after", "0.3"});
    connect(did, "k6");
    ASSERT_TRUE(rec.waitState(did, E_CONN_STATUS_DISCONNECT, 30000));
    // Here 6 follows 10 without a call of APP_disconnect.
    EXPECT_EQ(rec.statesOf(did), (std::vector<int32_t>{1, 10, 6}));
}

// Connects and disconnects `rounds` times in one process to one camera serving that many
// sessions: every round authenticates in the expected mode and ends with state 6, and no
// thread or socket is left over from the rounds.
void Lab::connectRounds(const std::string& did, const std::string& key, int rounds,
                        const json& servers, uint8_t mode) {
    size_t threads0 = 0, fds0 = 0;
    startServers(servers);
    startCamera(did, key, {"--sessions", std::to_string(rounds)});
    for (int i = 0; i < rounds; ++i) {
        // The states of earlier rounds stay on record, so a plain wait for state 10 would succeed
        // at once from the second round on. In the third round before is 2, and the wait ends with
        // the third 10.
        const size_t before = rec.countState(did, E_CONN_STATUS_CONNECTED);
        connect(did, key);
        ASSERT_TRUE(rec.waitStateAfter(did, E_CONN_STATUS_CONNECTED, before, 30000))
            << "round " << i << ", last state " << rec.statesOf(did).back();
        ASSERT_EQ(lastMode(did), mode) << "round " << i;
        ASSERT_EQ(APP_disconnect(did.c_str()), 0);
        // The baseline is taken after the first round, so whatever the first connection sets up
        // for good is already in it and only growth over the later rounds fails the test.
        if (i == 0) {
            threads0 = countEntries("/proc/self/task");
            fds0 = countEntries("/proc/self/fd");
        }
    }
    EXPECT_EQ(countEntries("/proc/self/task"), threads0);
    EXPECT_EQ(countEntries("/proc/self/fd"), fds0);
    std::vector<int32_t> states = rec.statesOf(did);
    ASSERT_EQ(states.size(), 3u * static_cast<size_t>(rounds));
    // Three states a round: four rounds give 12 entries, and index 7 has 7 % 3 = 1, so it must be
    // 10.
    for (size_t i = 0; i < states.size(); ++i) {
        EXPECT_EQ(states[i], (std::vector<int32_t>{1, 10, 6})[i % 3]) << i;
    }
}

// Far more rounds than a camera's output fills a pipe with (about 650 bytes a session), and
// the sanitizer tree finds nothing left.
TEST_F(Lab, RepeatedConnectAndDisconnect) {
    // 500 sessions print about 325,000 bytes, some five times the 65,536 bytes a Linux pipe holds
    // by default, and connectRounds reads none of it once startCamera has returned.
    connectRounds("CAM-000007-LABRP", "k7", 500, json::object(), E_CONN_MODE_P2P);
}

// Every relayed session to one camera gets its own way through the relay, not only the first.
TEST_F(Lab, RepeatedRelayedSessionsToOneCamera) {
    const std::string did = "CAM-000008-LABRR";
    connectRounds(did, "k8", 4, {{"devices", {{did, {{"punch", false}}}}}, {"list", "relay"}},
                  E_CONN_MODE_RELAY);
}

}  // namespace
