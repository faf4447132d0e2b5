// The local forms of the recording client against a camera's own recording service
// (testbed/localrec/local_recording.py) on node1 of a private test network: the host (the
// camera's or its base station's address), paths, query and bodies; no account credentials in
// the headers; a redirect is not followed; the access key never reaches the log.
//
// Runs inside testbed/netns/netns-run (see CMakeLists.txt); skipped elsewhere.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <thread>

#include "macos/net/tests/RoadFixture.h"
#include "macos/store/CloudStorPortalNetManager.h"
#include "macos/store/tests/CapturedStdout.h"
#include "macos/store/tests/RecordingTestSupport.h"

namespace {

using nlohmann::json;
using storetest::addDevice;

// Kept distinctive because the log test searches the whole captured output for it; a short or
// common word could match by chance.
constexpr const char* kAccessKey = "ak-7f3a-secret";

// Each test gets its own registry and its own camera process. The client finds devices through the
// shared DevicesManager, the camera appends what it receives to a file, and recorded() reads that
// file back, so expectations are about what crossed the network and not about what the client
// meant to send.
class LocalRecordingLabTest : public RoadFixture {
  protected:
    void SetUp() override {
        const char* node = std::getenv("ZQ_NETNS_ADDR_node1");
        // Skipping returns from SetUp before the base fixture is set up and before `registry` is
        // assigned. TearDown, which still runs, tells a skipped test by that null pointer.
        if (!node) {
            GTEST_SKIP() << "needs a private test network (testbed/netns/netns-run)";
        }
        address = node;
        RoadFixture::SetUp();
        startUpLoaded();
        // An account is signed in on purpose for the header check: without one, missing account
        // headers would prove nothing.
        signIn(now() + 3600);
        registry = DevicesManager::make();
        DevicesManager::setSharedInstance(registry);
        // Comes last because a failed ASSERT inside it leaves just startCamera. The failure is
        // still fatal, so GoogleTest does not run the test body, but TearDown does run.
        startCamera();
    }

    void TearDown() override {
        // The guard matters: `camera` is -1 when nothing was started or fork failed, and kill(-1,
        // ...) would signal every process this one may signal.
        if (camera > 0) {
            kill(camera, SIGTERM);
            // Waiting reaps the child and makes sure it has gone before the next test starts
            // another service on the same port 80.
            waitpid(camera, nullptr, 0);
        }
        // Null after a skip, in which case the base fixture was not set up and must not be torn
        // down.
        if (registry) {
            DevicesManager::setSharedInstance(nullptr);
            RoadFixture::TearDown();
        }
    }

    void startCamera() {
        record = (dir_ / "requests.jsonl").string();
        // The paths are built before the fork, so parent and child hold the same strings and agree
        // on the files.
        const std::string ready = (dir_ / "ready").string();
        const std::string script =
            std::string(ZQ_SOURCE_DIR) + "/testbed/localrec/local_recording.py";
        camera = fork();
        ASSERT_GE(camera, 0);
        if (camera == 0) {
            // Standard error is left alone, so a startup failure of the service still shows in the
            // test output.
            const int null = open("/dev/null", O_RDWR);
            dup2(null, STDIN_FILENO);
            dup2(null, STDOUT_FILENO);
            // The service runs inside the node1 network namespace, where the address belongs. The
            // argument list is variadic, so its end marker is cast to a char pointer explicitly.
            execlp("ip", "ip", "netns", "exec", "node1", ZQ_PYTHON3, script.c_str(), "--address",
                   address.c_str(), "--port", "80", "--record", record.c_str(), "--ready",
                   ready.c_str(), static_cast<char*>(nullptr));
            // Reached only if execlp fails. _exit skips the exit handlers and stdio buffers copied
            // from the parent, which would otherwise run or be written twice. The parent notices
            // the failure as the timeout below.
            _exit(127);
        }
        // The service is given the path of the ready file; a request sent before it listens would
        // be refused and fail the test for the wrong reason.
        ASSERT_TRUE(platform::dispatch::runUntil([&] { return std::filesystem::exists(ready); },
                                                 std::chrono::seconds(20)))
            << "the camera's service did not start";
    }

    // Reads the file afresh on each call, one JSON object per line. A missing file gives an empty
    // vector, and a half-written line would make json::parse throw, so call it once the replies
    // have arrived.
    std::vector<json> recorded() const {
        std::vector<json> out;
        std::ifstream in(record);
        for (std::string line; std::getline(in, line);) {
            out.push_back(json::parse(line));
        }
        return out;
    }

    // `name` must be given in lower case, since only the recorded name is folded: "Authorization"
    // is found as "authorization". Each header is recorded as an array whose first element is the
    // name.
    static bool hasHeader(const json& request, std::string name) {
        for (const auto& h : request["headers"]) {
            std::string key = h[0];
            std::transform(key.begin(), key.end(), key.begin(), ::tolower);
            if (key == name) {
                return true;
            }
        }
        return false;
    }

    // `root` becomes the start of the request path: "/api" leads to "/api/v1/group-list".
    json cameraRecord(const std::string& root) const {
        return {{"networkConfig", {{"localIp", address}}},
                {"localStorConfig", {{"playUrlRoot", "http://" + address + root}}}};
    }

    std::string address;
    std::string record;
    pid_t camera = -1;
    std::shared_ptr<DevicesManager> registry;
    CloudStorPortalNetManager& client = CloudStorPortalNetManager::shared();
};

TEST_F(LocalRecordingLabTest, LocalFormsReachTheCameraWithoutAccountCredentials) {
    addDevice(*registry, {"cam-lan", 1, false, {}, cameraRecord("/api")});
    // The battery camera has no address of its own; its request goes to the address of station-1,
    // which lists it.
    addDevice(*registry, {"bat-1", 3});
    storetest::addStation(*registry, "station-1", {"bat-1"}, address);

    CloudStorageDeleModel start;
    start.groupId = "sd-1";
    start.tsStart = std::int64_t{1717000000000};
    // Left entirely unset, to show that its fields are sent as nulls and not dropped.
    CloudStorageDeleModel end;
    CloudStorageDeleRealDayModel day;
    day.dayStartTs = std::int64_t{1716933600000};
    day.dayEndTs = std::int64_t{1717019999999};
    BatteryCamDeleModel withStart;
    withStart.tsStart = "1717000000000";

    std::optional<CloudStorageGroupModel> list;
    std::optional<GroupCalendarModel> days;
    // The four calls are under way together and may finish in any order, so the callbacks are
    // counted instead of chained.
    int done = 0;
    client.getLocalVideoList("cam-lan", std::string(kAccessKey), 1716933600000.0, 1717019999999.0,
                             address + ":554", [&](auto r, auto e) {
                                 EXPECT_FALSE(e);
                                 list = std::move(r);
                                 ++done;
                             });
    client.getLocalGroupVideoCalendar("cam-lan", std::string(kAccessKey), [&](auto r, auto e) {
        EXPECT_FALSE(e);
        days = std::move(r);
        ++done;
    });
    client.deleteLocalVideoList("cam-lan", std::string(kAccessKey), start, end, day, [&](auto e) {
        EXPECT_FALSE(e);
        ++done;
    });
    // Covers two fallbacks: a missing access key and an entry without a start are both sent as
    // empty text.
    client.deleteBatteryCamLocalVideoList(
        "bat-1", std::nullopt, std::vector<BatteryCamDeleModel>{withStart, {}}, [&](auto e) {
            EXPECT_FALSE(e);
            ++done;
        });
    ASSERT_TRUE(pump([&] { return done == 4; }));
    ASSERT_TRUE(list);
    EXPECT_EQ(list->groups->at(0).groupId, "sd-1");
    ASSERT_TRUE(days);
    EXPECT_EQ(days->cdates, std::vector<std::string>{"20240601"});

    const std::vector<json> requests = recorded();
    ASSERT_EQ(requests.size(), 4u);
    // Arrival order is not fixed, so bodies are grouped by path; the two deletions share one.
    std::map<std::string, std::vector<json>> byPath;
    for (const json& r : requests) {
        EXPECT_EQ(r["port"], 80);
        for (const char* header : {"authorization", "x-uac-signature", "x-agent-token"}) {
            EXPECT_FALSE(hasHeader(r, header)) << r["path"] << " carries " << header;
        }
        EXPECT_TRUE(r["json"]["meta"].is_object());
        byPath[r["path"]].push_back(r["json"]["data"]);
    }
    // byPath keeps just the data part of each body, so the query has to be looked up in the full
    // request.
    const json listRequest = *std::find_if(requests.begin(), requests.end(), [](const json& r) {
        return r["path"] == "/api/v1/group-list";
    });
    EXPECT_EQ(listRequest["params"], (json{{"proxy", {address + ":554"}}}));
    EXPECT_EQ(byPath["/api/v1/group-list"].at(0), (json{{"deviceId", "cam-lan"},
                                                        {"accessKey", kAccessKey},
                                                        {"dayStartTs", 1716933600000},
                                                        {"dayEndTs", 1717019999999}}));
    EXPECT_EQ(byPath["/api/v1/group-calendar"].at(0),
              (json{{"deviceId", "cam-lan"}, {"accessKey", kAccessKey}}));
    ASSERT_EQ(byPath["/api/v1/remove-groups"].size(), 2u);
    for (const json& data : byPath["/api/v1/remove-groups"]) {
        // Both deletions use this path but differ in shape: this one has a start, an end and a
        // list of days, the battery form a flat deleteList.
        if (data["deviceId"] == "cam-lan") {
            EXPECT_EQ(
                data,
                (json{
                    {"deviceId", "cam-lan"},
                    {"accessKey", kAccessKey},
                    {"start",
                     {{"groupId", "sd-1"}, {"tsStart", 1717000000000}, {"tsEnd", nullptr}}},
                    {"end", {{"groupId", nullptr}, {"tsStart", nullptr}, {"tsEnd", nullptr}}},
                    {"tzValue", "480"},
                    {"relDays", {{{"dayStartTs", 1716933600000}, {"dayEndTs", 1717019999999}}}}}));
        } else {
            EXPECT_EQ(data,
                      (json{{"deviceId", "bat-1"},
                            {"accessKey", ""},
                            {"deleteList", {{{"tsStart", "1717000000000"}}, {{"tsStart", ""}}}},
                            {"tzValue", "480"}}));
        }
    }
}

TEST_F(LocalRecordingLabTest, RedirectIsNotFollowed) {
    addDevice(*registry, {"cam-moved", 1, false, {}, cameraRecord("/redirect")});
    std::optional<ErrorModel> error;
    bool done = false;
    client.getLocalGroupVideoCalendar("cam-moved", std::string(kAccessKey), [&](auto r, auto e) {
        EXPECT_FALSE(r);
        error = std::move(e);
        done = true;
    });
    ASSERT_TRUE(pump([&] { return done; }));
    // Gives a followed redirect time to arrive; it would show up as a second recorded request.
    settle();
    EXPECT_TRUE(error);
    const std::vector<json> requests = recorded();
    ASSERT_EQ(requests.size(), 1u);  // nothing reached the redirect's target
    EXPECT_EQ(requests[0]["port"], 80);
}

TEST_F(LocalRecordingLabTest, AccessKeyNeverReachesTheLog) {
    addDevice(*registry, {"cam-lan", 1, false, {}, cameraRecord("/api")});
    // Created after SetUp, so the file holds the output of this exchange and not that of the
    // startup.
    storetest::CapturedStdout captured(dir_ / "stdout.log");
    bool done = false;
    client.getLocalVideoList("cam-lan", std::string(kAccessKey), 0, 1, "",
                             [&](auto, auto) { done = true; });
    // Stored, not asserted, because GoogleTest also reports to standard output: a failure here
    // would vanish into the capture. text() restores the output first.
    const bool finished = pump([&] { return done; });
    const std::string log = captured.text();
    ASSERT_TRUE(finished);
    // Proves that the capture worked and the exchange was logged; otherwise an empty log would
    // satisfy the next check.
    EXPECT_NE(log.find("v1/group-list"), std::string::npos) << "the exchange is logged";
    EXPECT_EQ(log.find(kAccessKey), std::string::npos) << log;
    // The key did travel in the body, so its absence from the log is not due to its never being
    // sent.
    EXPECT_EQ(recorded().at(0)["json"]["data"]["accessKey"], kAccessKey);
}

}  // namespace
