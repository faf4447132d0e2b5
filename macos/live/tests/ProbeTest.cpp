// The LAN probe and the play-address helpers. The rules run anywhere; the probe itself runs
// inside a private network (testbed/netns/netns-run), against testbed/camera/probe_http.py on
// the lab's private address, and skips elsewhere.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>

#include "LiveTestSupport.h"
#include "TestSupport.h"
#include "ToolSupport.h"
#include "macos/live/CameraDataBridge.h"
#include "macos/live/TQManagement.h"
#include "macos/live/ZQGetPlayUrlManager.h"
#include "platform/json/Json.h"

using namespace livetest;
using namespace std::chrono_literals;

namespace {

// Each row pairs a probe address with the camera's reported local address. A row passes only when
// the host is a literal address equal to the reported one, lies in a private or link-local range,
// and the scheme is http or https.
TEST(ProbeRules, AccessKeyGoesOnlyToTheCamerasOwnPrivateAddress) {
    struct Case {
        const char* url;
        std::optional<std::string> localIp;
        bool allowed;
    };
    // The 172 rows pin both ends of the private block: second octets 16 and 31 are inside, 32 is
    // outside. In the row with an @, the text before it is user info and the real host is
    // evil.example, so matching the camera's address as a prefix would wrongly accept it.
    const std::vector<Case> cases = {
        {"http://192.168.1.20:8080/probe", "192.168.1.20", true},
        {"http://10.0.0.5/p", "10.0.0.5", true},
        {"http://172.16.3.4/p", "172.16.3.4", true},
        {"http://172.31.255.1/p", "172.31.255.1", true},
        {"http://169.254.10.1/p", "169.254.10.1", true},
        {"https://192.168.0.2/p", "192.168.0.2", true},
        {"http://172.32.0.1/p", "172.32.0.1", false},      // public
        {"http://8.8.8.8/p", "8.8.8.8", false},            // public
        {"http://127.0.0.1/p", "127.0.0.1", false},        // not a LAN address
        {"http://192.168.1.21/p", "192.168.1.20", false},  // not the camera's address
        {"http://192.168.1.20@evil.example/p", "192.168.1.20", false},
        {"http://camera.local/p", "192.168.1.20", false},
        {"ftp://192.168.1.20/p", "192.168.1.20", false},
        {"http://192.168.1.20/p", std::nullopt, false},
        {"http://192.168.1.20/p", "", false},
        {"not a url", "192.168.1.20", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(probeTargetAllowed(c.url, c.localIp), c.allowed)
            << c.url << " for " << c.localIp.value_or("none");
    }
}

// Everything before the first "/live/" is replaced by the loopback address and the given port,
// while the scheme, path and query survive. Credentials and the old port therefore go too.
TEST(PlayAddress, StreamAddressRewrittenToTheLocalPort) {
    EXPECT_EQ(rewriteStreamUrlToLocalPort("rtsp://user:pw@10.2.3.4:554/live/ch0?x=1", 50000),
              "rtsp://127.0.0.1:50000/live/ch0?x=1");
    // With two "/live/" parts the first one wins: "/a" is dropped and "/live/b/live/c" is kept
    // whole.
    EXPECT_EQ(rewriteStreamUrlToLocalPort("http://h/a/live/b/live/c", 1),
              "http://127.0.0.1:1/live/b/live/c");
    // Without a "/live/" part, or without a scheme as in the next case, the address comes back
    // unchanged.
    EXPECT_EQ(rewriteStreamUrlToLocalPort("rtsp://h:1/stream", 5), "rtsp://h:1/stream");
    EXPECT_EQ(rewriteStreamUrlToLocalPort("h/live/x", 5), "h/live/x");
}

// Binding succeeds only if get_free_port has already let go of the port it picked, so this checks
// that a caller can take the port over.
TEST(PlayAddress, FreePortCanBeBound) {
    const int port = get_free_port();
    ASSERT_GT(port, 0);
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ::close(fd);
}

// Starts a fake camera server per test and points the installed facade at it. Tests describe the
// camera with camera(), run probe(), then read from requests() what reached the server.
class Probe : public ::testing::Test {
  protected:
    void SetUp() override {
        facade_ = std::make_shared<FakeFacade>();
        installCameraFacade(facade_);
        // A skip here still leads to TearDown, which is why the facade is installed first and the
        // teardown copes with a null child and an empty directory.
        if (std::getenv("ZQ_NETNS_NODES") == nullptr) {
            GTEST_SKIP() << "runs only inside testbed/netns/netns-run";
        }
        lab_ = std::getenv("ZQ_NETNS_LAB_ADDR");
        dir_ = makeTempDir("live-probe");
        child_ = std::make_unique<p2ptest::Child>(std::vector<std::string>{
            ZQ_PYTHON3, std::string(ZQ_SOURCE_DIR) + "/testbed/camera/probe_http.py", "--bind",
            lab_, "--did", "CAM-PROBE", "--record", (dir_ / "record.jsonl").string()});
        const std::string line = child_->readLine(10000);
        // The server announces itself with a line such as "READY 8080"; dropping the six
        // characters of "READY " leaves the port "8080". Waiting for it also keeps a test from
        // probing before the server is up.
        ASSERT_EQ(line.rfind("READY ", 0), 0u) << line;
        port_ = line.substr(6);
    }
    void TearDown() override {
        // The child goes first because its record file lives in the directory removed next.
        child_.reset();
        if (!dir_.empty())
            std::filesystem::remove_all(dir_);
        installCameraFacade(nullptr);
    }
    void camera(const std::string& path, std::optional<std::string> localIp = std::nullopt) {
        Cam cam;
        cam.key = std::string("probe-key");
        // Leaving out localIp means the lab address, the matching case. This helper cannot
        // describe a camera without a local address; such a test has to set its own Cam.
        cam.localIp = localIp ? localIp : std::optional<std::string>(lab_);
        cam.probeUrl = "http://" + lab_ + ":" + port_ + path;
        facade_->set("CAM-PROBE", cam);
    }
    // Runs the probe; the LAN address handed on, or none.
    std::optional<std::string> probe(std::chrono::milliseconds* took = nullptr) {
        // The promise can be fulfilled once only, so a second callback for the same probe would
        // throw. Taking the future after the call is fine even if the answer has already arrived,
        // since the shared state keeps it.
        std::promise<std::optional<std::string>> answer;
        auto started = std::chrono::steady_clock::now();
        CameraDataBridge::cameraIsInLan(
            "CAM-PROBE", [&](std::optional<std::string> lan) { answer.set_value(lan); });
        auto f = answer.get_future();
        EXPECT_EQ(f.wait_for(5s), std::future_status::ready);
        if (took != nullptr) {
            *took = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::steady_clock::now() - started);
        }
        return f.get();
    }
    // One JSON object per line, in the order written. If the record file is missing or empty the
    // result is an empty vector, which is how a test sees that no request was made.
    std::vector<platform::Json> requests() {
        std::vector<platform::Json> out;
        std::ifstream in(dir_ / "record.jsonl");
        std::string line;
        while (std::getline(in, line))
            out.push_back(platform::Json::parse(line));
        return out;
    }

    std::shared_ptr<FakeFacade> facade_;
    std::string lab_, port_;
    std::filesystem::path dir_;
    std::unique_ptr<p2ptest::Child> child_;
};

TEST_F(Probe, AnswerNamingTheCameraGivesItsLanAddress) {
    camera("/ok");
    EXPECT_EQ(probe(), lab_);
    auto r = requests();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0]["type"], "application/json");
    // Both sides are parsed before comparing, so key order and spacing in the body do not matter.
    EXPECT_EQ(platform::Json::parse(r[0]["body"].get<std::string>()),
              platform::Json::parse(R"({"meta": {"locale": "zh", "localtz": "480"},
                                        "data": {"accessKey": "probe-key"}})"));
}

TEST_F(Probe, EveryOtherAnswerFails) {
    // Each path replaces the facade's entry for the same camera, so the address check passes every
    // time and only the server's answer differs.
    for (const char* path : {"/other", "/noresult", "/notjson", "/missing"}) {
        camera(path);
        EXPECT_FALSE(probe()) << path;
    }
}

TEST_F(Probe, RedirectIsNotFollowed) {
    camera("/redirect");
    EXPECT_FALSE(probe());
    auto r = requests();
    // Following a redirect back to this server would leave a second record, so the count matters
    // as much as the failed result.
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0]["path"], "/redirect");
}

TEST_F(Probe, SilentCameraFailsAfterAboutASecond) {
    camera("/slow");
    std::chrono::milliseconds took{};
    EXPECT_FALSE(probe(&took));
    // The bound sits well below the five seconds probe() waits, so a late failure is told apart
    // from a timely one.
    EXPECT_LT(took, 2500ms);
}

TEST_F(Probe, NothingIsSentToAnAddressThatIsNotTheCamerasOwn) {
    // The probe address still points at the running server; only the reported local address
    // differs. An empty record therefore shows the refusal comes before any request.
    camera("/ok", std::string("10.231.0.77"));
    EXPECT_FALSE(probe());
    Cam none;
    facade_->set("CAM-PROBE", none);  // no probe address at all
    EXPECT_FALSE(probe());
    EXPECT_TRUE(requests().empty());
}

}  // namespace

namespace {

class RecordingDelegate : public TQManagementProtocol {
  public:
    void updateLocalPlayUrl(const std::string& did, bool lan, const std::string& url) override {
        std::lock_guard g(m);
        urls.push_back(did + (lan ? " lan " : " wan ") + url);
    }
    std::mutex m;
    std::vector<std::string> urls;
};

// The connect sequence with a camera that answers the probe: its LAN address goes to the SDK,
// or, without the private stream, the local play address comes back with the LAN flag.
TEST_F(Probe, ConnectSequenceUsesTheProbedLanAddress) {
    camera("/ok");
    auto sdk = std::make_shared<RecordingSdk>();
    auto session = TQManagement::make(sdk);
    auto delegate = std::make_shared<RecordingDelegate>();
    session->setDelegate(delegate);
    session->connectWithDeviceId("CAM-PROBE", "p=a,b;");
    ASSERT_TRUE(sdk->waitFor([](const auto& calls) {
        return std::any_of(calls.begin(), calls.end(),
                           [](const SdkCall& c) { return c.kind == "connect"; });
    }));
    auto connect = sdk->callsOf("connect").at(0);
    EXPECT_EQ(connect.flags, 7);
    EXPECT_EQ(connect.lan, lab_);
    // at(0) throws if no "serv" call was recorded, so the parameters must have been handed over by
    // the time the connect call is seen.
    EXPECT_EQ(sdk->callsOf("serv").at(0).payload, "p=a,b;");

    // Both rounds use the same relay address and differ only in the probe's answer: "/ok" must
    // give the "lan" flag and "/other" the "wan" flag, with the address itself untouched.
    for (const char* path : {"/ok", "/other"}) {
        Cam cam;
        cam.key = std::string("probe-key");
        cam.localIp = lab_;
        cam.probeUrl = "http://" + lab_ + ":" + port_ + path;
        cam.priv = false;
        facade_->set("CAM-PROBE", cam);
        facade_->setToken(std::string("relay"), std::string("rtsp://10.231.0.254/live/0"),
                          std::nullopt);
        session->connectWithDeviceId("CAM-PROBE", "p=a,b;");
        ASSERT_TRUE(platform::dispatch::runUntil(
            [&] {
                // This lock ends with each poll; holding it longer would block the delegate's
                // callback and the wait could never succeed.
                std::lock_guard g(delegate->m);
                return !delegate->urls.empty();
            },
            5s));
        std::lock_guard g(delegate->m);
        EXPECT_EQ(delegate->urls.back(), std::string("CAM-PROBE ") +
                                             (std::string(path) == "/ok" ? "lan" : "wan") +
                                             " rtsp://10.231.0.254/live/0");
        // Without emptying the list, the next round's wait would end at once on this round's
        // entry.
        delegate->urls.clear();
    }
    // The one call counted is from the first connect above, so neither later round added another.
    EXPECT_EQ(sdk->callsOf("connect").size(), 1u);  // no channel without the private stream
}

}  // namespace
