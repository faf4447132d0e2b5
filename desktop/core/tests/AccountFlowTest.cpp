// Sign-in, device list chain, preview refresh and sign-out against the fake cloud, which opens
// the sealed password with PyNaCl and checks every signature in Python.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "desktop/core/Api.h"
#include "desktop/core/NimbrelP2p.h"
#include "desktop/core/device_utils.h"
#include "desktop/core/testing/FakePlugin.h"
#include "desktop/core/tests/CloudTestSupport.h"
#include "platform/dispatch/Clock.h"

namespace nimbrel {
namespace {

using namespace std::chrono_literals;
using testsupport::waitFor;

// Adds the fake plugin to the cloud fixture. The plugin goes in after the base has been set up and
// comes out before the base is torn down, so the two are undone in reverse order.
class AccountFlowTest : public testsupport::CloudFixture {
  protected:
    void SetUp() override {
        CloudFixture::SetUp();
        plugin = testing::FakePlugin::install();
        // With the device manager's listener registered, a message emitted by the fake plugin
        // takes the same path as a real connection report; the preview test depends on this.
        NimbrelP2p::registerMsgCallback(device_utils::msgCallback());
    }
    void TearDown() override {
        NimbrelP2p::unRegisterMsgCallback();
        testing::FakePlugin::uninstall();
        CloudFixture::TearDown();
    }

    // Ids are listed in call order and repeats are kept, so comparing the whole list also catches
    // a device that was connected twice or in the wrong order.
    std::vector<std::string> connectedIds() const {
        std::vector<std::string> ids;
        for (const auto& call : plugin->callsOf("APP_connect")) {
            ids.push_back(call.arguments["deviceId"]);
        }
        return ids;
    }

    std::shared_ptr<testing::FakePlugin> plugin;
};

TEST_F(AccountFlowTest, SignInFillsTheSessionWithTheSealedPasswordOpenedByTheServer) {
    signIn();
    ASSERT_TRUE(AppSession::signInBean);
    EXPECT_EQ(AppSession::signInBean->ident->region, "DE");
    EXPECT_EQ(AppSession::signInBean->accessExpiresIn, "7200");
    EXPECT_EQ(AppSession::uacNodeUrl, cloud->url() + "/nimbrel/node");
    EXPECT_EQ(AppSession::emcPortalUrl, cloud->url() + "/nimbrel/emc");
    ASSERT_TRUE(AppSession::regions);
    EXPECT_EQ((*AppSession::regions)[0].name, "eu");

    const auto opened = state()["opened"];
    ASSERT_EQ(opened.size(), 1u);
    // The two escaped bytes are the UTF-8 form of one non-ASCII letter, so this also proves that
    // the password reaches the server byte for byte.
    EXPECT_EQ(opened[0]["password"], "correct horse \xC3\xBC");
    // 24 bytes is the nonce length of NaCl's box construction.
    EXPECT_EQ(opened[0]["nonceBytes"], 24);

    const auto node = cloud->requests("/nimbrel/uac/api/v1/account-node-query");
    ASSERT_EQ(node.size(), 1u);
    // Compared as text, so the order of the keys counts as well as their values.
    EXPECT_EQ(
        testsupport::sentBody(node[0])["data"].dump(),
        R"({"username":"ann@example.com","accountType":"email","crCode":"DE","ctCode":"EU"})");
    const auto startUp = cloud->requests("/nimbrel/sdc/api/v1/app-startup");
    ASSERT_EQ(startUp.size(), 1u);
    const auto& meta = startUp[0]["json"]["meta"];
    // The start-up request goes out before the sign-in has produced a session, so neither a token
    // nor a country can be in its metadata yet.
    EXPECT_TRUE(meta["accessToken"].is_null());
    EXPECT_TRUE(meta["appCountryCode"].is_null());
    // The literal is split because a hex escape takes in every hex digit that follows: without the
    // break, the "c" of "che" would become part of \xBC.
    EXPECT_EQ(meta["agentName"],
              "K\xC3\xBC"
              "che-PC");
    EXPECT_EQ(meta["appName"], "ostrevanlive");
    EXPECT_EQ(meta["appVendorCode"], "OVN");
    EXPECT_TRUE(startUp[0]["json"]["data"].is_null());
    std::vector<std::string> keys;
    for (auto it = startUp[0]["json"]["meta"].begin(); it != startUp[0]["json"]["meta"].end();
         ++it) {
        keys.push_back(it.key());
    }
    const auto signin = cloud->requests("/nimbrel/node/v1/signin");
    ASSERT_EQ(signin.size(), 1u);
    std::vector<std::string> signinKeys;
    // The parsed body is kept in a local because both iterators of the loop must come from the
    // same object; calling `sentBody` in each place would give two.
    const Json signinData = testsupport::sentBody(signin[0])["data"];
    for (auto it = signinData.begin(); it != signinData.end(); ++it) {
        signinKeys.push_back(it.key());
    }
    // The expected order is not alphabetical, so this checks the order in which the client wrote
    // the keys.
    EXPECT_EQ(signinKeys,
              (std::vector<std::string>{"username", "password", "nonce", "agentName", "agentToken",
                                        "osName", "grantType", "origin", "scope"}));
    expectAllVerified();
}

TEST_F(AccountFlowTest, MalformedAddressesNeverReplaceWorkingOnes) {
    signIn();
    // These are the addresses from the first, well-formed start-up reply; they are compared again
    // after the second sign-in.
    const auto emc = AppSession::emcPortalUrl;
    const auto privacy = AppSession::privacyUrl;
    // The next start-up reply carries one empty address and one without TLS. Both have to be
    // ignored while the sign-in itself still succeeds.
    cloud->script(
        "/nimbrel/sdc/api/v1/app-startup",
        {{"json",
          {{"status", "ok"},
           {"result",
            {{"appConfig", {{"emcPortalUrl", ""}, {"privacyUrl", "http://plain.example/p"}}}}}}},
         {"times", 1}});
    // The addresses are expected to survive this call. If it emptied them, the malformed reply
    // would leave nothing to compare with.
    AppSession::clearAccount();  // signed out, back at the login screen
    signIn();
    EXPECT_EQ(AppSession::emcPortalUrl, emc);
    EXPECT_EQ(AppSession::privacyUrl, privacy);
    // The scripted reply has no regions, and unlike the addresses the old ones are not kept.
    EXPECT_FALSE(AppSession::regions) << "regions follow the newest start-up reply";
}

// Each case breaks the sign-in at a different step: a refused password, the start-up reply, the
// account node, the key challenge and the final reply. Messages from the service are shown to the
// user as they are, while failures found by the client give the fixed text and leave the reason in
// the log.
TEST_F(AccountFlowTest, FailuresReachTheErrorCallbackOnce) {
    struct Case {
        const char* user;
        const char* password;
        std::function<void(testbed::CloudServer&)> script;
        // What the user is told: the service's own message, or "Request failed" when the client
        // failed itself.
        enum Shown { kServiceMessage, kRequestFailed } shown;
        // Part of the service's message, or of the log line that says why the client failed.
        const char* expected;
    } cases[] = {
        {"ann@example.com",
         "wrong",
         {},
         Case::kServiceMessage,
         "The account or the password is wrong"},
        {"ann@example.com", "x",
         [](testbed::CloudServer& c) {
             c.script("/nimbrel/sdc/api/v1/app-startup",
                      {{"json", {{"status", "error"}, {"message", "maintenance"}}}, {"times", 1}});
         },
         Case::kServiceMessage, "maintenance"},
        {"ann@example.com", "x",
         [](testbed::CloudServer& c) {
             // The reply is formally fine but holds no node address, so the client has to notice
             // this itself; the log line speaks of the https address it needs.
             c.script("/nimbrel/uac/api/v1/account-node-query",
                      {{"json", {{"status", "ok"}, {"result", nlohmann::json::object()}}},
                       {"times", 1}});
         },
         Case::kRequestFailed, "https"},
        {"ann@example.com", "x",
         [](testbed::CloudServer& c) {
             // Both keys are too short. The client has to stop before sending the password, and
             // the log names the length it expected.
             c.script("/nimbrel/node/v3/outer-challenge",
                      {{"json",
                        {{"status", "ok"},
                         {"result", {{"serverPubKey", "AAAA"}, {"clientSecretKey", "AAAA"}}}}},
                       {"times", 1}});
         },
         Case::kRequestFailed, "32 bytes"},
        {"ann@example.com", "correct horse \xC3\xBC",
         [](testbed::CloudServer& c) {
             // The right password is used here, so the missing result is the one thing that can
             // make this case fail.
             c.script("/nimbrel/node/v1/signin", {{"json", {{"status", "ok"}}}, {"times", 1}});
         },
         Case::kRequestFailed, "no result"},
    };
    testsupport::CapturedLog log;
    // The first and the last case get as far as the sign-in request, which gives the total of two
    // checked after the loop.
    for (const auto& c : cases) {
        if (c.script) {
            c.script(*cloud);
        }
        // Clearing the log for each case makes sure a match comes from this attempt and not from
        // an earlier one.
        log.clear();
        int errors = 0, successes = 0;
        std::string text;
        Api::signIn(
            c.user, c.password, "DE", "EU",
            [&](const std::optional<std::string>& e) {
                ++errors;
                text = e.value_or("");
            },
            [&](const SignInBean&) { ++successes; });
        // Waiting for either callback lets an unexpected success fail the checks below at once
        // instead of running into the time-out.
        ASSERT_TRUE(waitFor([&] { return errors + successes > 0; })) << c.expected;
        // The wait above ends at the first callback. This pause gives a second one time to arrive,
        // without which the count of one would prove little. It also matters for lifetime, as the
        // callbacks refer to locals of this loop.
        testsupport::settle();
        EXPECT_EQ(errors, 1) << c.expected;
        EXPECT_EQ(successes, 0) << c.expected;
        if (c.shown == Case::kRequestFailed) {
            EXPECT_EQ(text, Api::kRequestFailed) << c.expected;
            EXPECT_NE(log.text().find(c.expected), std::string::npos) << log.text();
        } else {
            EXPECT_NE(text, Api::kRequestFailed) << c.expected;
            EXPECT_NE(text.find(c.expected), std::string::npos) << text;
        }
        EXPECT_FALSE(AppSession::signInBean);
    }
    // The account node that answered without an address got no sign-in.
    EXPECT_EQ(cloud->requests("/nimbrel/node/v1/signin").size(), 2u);
}

// Follows the whole chain: device list, configuration requests split between region and portal,
// then the device infos, and at the end the connects. The checks cover what was stored in the
// session as well as what was sent.
TEST_F(AccountFlowTest, DeviceListChainFillsTheListsAndConnectsAlwaysOnCameras) {
    signIn();
    bool complete = false;
    std::vector<std::string> order;
    Api::DeviceInfoList received;
    Api::getDeviceList(
        [&] {
            order.push_back("complete");
            complete = true;
        },
        [&](const std::optional<std::string>&) { order.push_back("error"); },
        [&](const Api::DeviceInfoList& infos) {
            order.push_back("success");
            received = infos;
        });
    ASSERT_TRUE(waitFor([&] { return complete; }));
    // The completion callback comes last, so the wait above also guarantees that `received` has
    // been filled.
    EXPECT_EQ(order, (std::vector<std::string>{"success", "complete"}));
    ASSERT_EQ(received.size(), 5u);
    EXPECT_EQ(AppSession::conDevices->size(), 5u);
    EXPECT_EQ(AppSession::devGenerals->size(), 5u);
    ASSERT_EQ(AppSession::deviceConfigs->size(), 5u);
    // Configuration replies joined in request order: the region first, then the portal.
    std::vector<std::string> configIds;
    for (const auto& config : *AppSession::deviceConfigs) {
        configIds.push_back(*config.deviceId);
    }
    EXPECT_EQ(configIds, (std::vector<std::string>{"CAM-A", "BAT-4", "OFF-1", "CAM-B", "BELL-5"}));

    const auto region = cloud->requests("/nimbrel/region/eu/v1/dev-config");
    ASSERT_EQ(region.size(), 1u);
    // The five devices are divided three to two: CAM-A, BAT-4 and OFF-1 go to the region's
    // service, CAM-B and BELL-5 to the portal.
    EXPECT_EQ(region[0]["json"]["data"]["devices"].size(), 3u);
    EXPECT_EQ(testsupport::sentBody(region[0])["data"]["devices"][0].dump(),
              R"({"deviceId":"CAM-A","deviceType":1,"deviceMode":"ZQ-C1"})");
    const auto portal = cloud->requests("/nimbrel/sdc/api/v1/dev-config");
    ASSERT_EQ(portal.size(), 1u);
    EXPECT_EQ(portal[0]["json"]["data"]["devices"].size(), 2u);
    const auto infos = cloud->requests("/nimbrel/gw/v1/fetch-infos");
    ASSERT_EQ(infos.size(), 1u);
    // Index 3 is the fourth device of the request, the shared CAM-B.
    EXPECT_EQ(testsupport::sentBody(infos[0])["data"]["devices"][3].dump(),
              R"({"did":"CAM-B","deviceType":2,"isShare":true})");
    // After the sign-in the country is filled in, where the start-up request still had null.
    EXPECT_EQ(infos[0]["json"]["meta"]["appCountryCode"], "DE");

    // The pause lets the connects go out, and also lets an unwanted extra one show up before the
    // list is compared.
    testsupport::settle();
    // BAT-4 and BELL-5 are battery devices, which connect on demand, and OFF-1 gets no connect
    // either.
    EXPECT_EQ(connectedIds(), (std::vector<std::string>{"CAM-A", "CAM-B"}));
    expectAllVerified();
}

TEST_F(AccountFlowTest, TheServerRefusesAForgedSignature) {
    signIn();
    // The token is changed after a valid sign-in, so the session looks intact to the client and it
    // is the server that has to refuse the request.
    AppSession::signInBean->signToken = "forged";
    std::vector<std::string> order;
    Api::getDeviceList([&] { order.push_back("complete"); },
                       [&](const std::optional<std::string>&) { order.push_back("error"); },
                       [&](const Api::DeviceInfoList&) { order.push_back("success"); });
    ASSERT_TRUE(waitFor([&] { return order.size() == 2; }));
    EXPECT_EQ(order, (std::vector<std::string>{"error", "complete"}));
    const auto refused = cloud->requests("/nimbrel/node/v3/device-list");
    // One request means that the client does not send the refused one again.
    ASSERT_EQ(refused.size(), 1u);
    // Without this flag the test would also pass if the server had recorded no signature verdict
    // at all, because the loop would then check nothing.
    bool judged = false;
    for (const auto& verdict : refused[0]["verification"]) {
        if (verdict["verifier"] == "nimbrel_signature") {
            judged = true;
            EXPECT_FALSE(verdict["ok"].get<bool>());
        }
    }
    EXPECT_TRUE(judged);
}

// Each device list here makes the chain fail after the list itself has arrived. The first names a
// region that the client does not know; the others have no region name of their own, so the client
// turns to the context text, which it cannot use.
TEST_F(AccountFlowTest, ChainFailuresCallErrorThenCompletion) {
    // One device of the list, with the region name and the context text to try.
    auto device = [](nlohmann::json sdcName, std::optional<std::string> context) {
        nlohmann::json d = {{"deviceId", "X"},    {"aliasName", "x"},    {"deviceType", 1},
                            {"sdcName", sdcName}, {"onlineStatus", "2"}, {"deviceMode", "M"}};
        if (context) {
            d["context"] = *context;
        }
        // With nlohmann::json, plain braces around one value may just copy that value, depending
        // on the compiler. `array` gives a list of one in either case.
        return nlohmann::json::array({d});
    };
    struct Case {
        nlohmann::json devices;
        const char* expected;
    } cases[] = {
        {device("mars", std::nullopt), "mars"},
        {device(nullptr, "not json"), "config"},
        // A context nested far deeper than any record (120 KB of brackets) is refused like
        // text that is not JSON, instead of exhausting the stack.
        {device(nullptr, "{\"config\":{\"sdcName\":" + std::string(60000, '[') +
                             std::string(60000, ']') + "}}"),
         "config"},
    };
    signIn();
    testsupport::CapturedLog log;
    for (const auto& c : cases) {
        // This replaces the device list on the server while the session stays valid, so one
        // sign-in serves all the cases.
        cloud->control("nimbrel-devices", {{"devices", c.devices}});
        std::vector<std::string> order;
        std::string text;
        log.clear();
        Api::getDeviceList([&] { order.push_back("complete"); },
                           [&](const std::optional<std::string>& e) {
                               order.push_back("error");
                               text = e.value_or("");
                           },
                           [&](const Api::DeviceInfoList&) { order.push_back("success"); });
        ASSERT_TRUE(waitFor([&] { return order.size() == 2; }));
        EXPECT_EQ(order, (std::vector<std::string>{"error", "complete"}));
        // The user is told the request failed; what went wrong is in the log.
        EXPECT_EQ(text, Api::kRequestFailed);
        EXPECT_NE(log.text().find(c.expected), std::string::npos) << log.text();
    }
}

TEST_F(AccountFlowTest, ConnectedCameraGetsAFreshPreviewPicture) {
    platform::ManualClock clock;
    // From here on delays follow the manual clock, so the refreshes happen when the test advances
    // it. The clock is declared first and therefore outlives the scope that refers to it.
    platform::ScopedClock scoped(clock);
    signIn();
    loadDevices();
    auto camera = AppSession::findDeviceInfo("CAM-A");
    ASSERT_TRUE(camera);
    const std::string first = camera->info->base->shownSnapshotUrl.get();
    EXPECT_EQ(first, cloud->url() + "/nimbrel/pics/CAM-A-1.jpg");
    std::vector<std::string> shown;
    // The watcher is told about changes and not about the present value; the final list, which
    // lacks the first address, depends on that.
    camera->info->base->shownSnapshotUrl.watch(
        [&shown](const std::string& url) { shown.push_back(url); });

    plugin->answer("APP_init", 0);
    NimbrelP2p::p2pInit();
    // The fake plugin drops events on a channel without a subscription, so the report below must
    // not be emitted before this holds.
    ASSERT_TRUE(waitFor([&] { return plugin->subscribed("nimbrel_msg_callback"); }));
    // Message type 153 with "10" reports the camera as connected, and mode "1" means a direct
    // connection.
    plugin->emitMessage("CAM-A", 153, "10", "1");
    ASSERT_TRUE(waitFor([&] { return cloud->requests("/nimbrel/gw/v1/snapshot").size() == 1; }));
    EXPECT_EQ(plugin->callsOf("sendEmptyCommand").size(), 1u);
    // Two refreshes follow the preview request, 2 s and then 4 s apart.
    const size_t before = cloud->requests("/nimbrel/gw/v1/fetch-infos").size();
    // Time moves in steps of 250 ms, so eight steps make the first 2 s. The short real sleep
    // between steps lets requests and replies travel, which the manual clock does not control.
    ASSERT_TRUE(waitFor([&] {
        clock.advance(250ms);
        std::this_thread::sleep_for(5ms);
        return cloud->requests("/nimbrel/gw/v1/fetch-infos").size() == before + 2 &&
               shown.size() == 1;
    }));
    // There were two refreshes but one entry: a refresh that brings the address already shown does
    // not notify the watcher.
    EXPECT_EQ(shown, (std::vector<std::string>{cloud->url() + "/nimbrel/pics/CAM-A-2.jpg"}));
    EXPECT_EQ(camera->info->base->snapshotUrl, cloud->url() + "/nimbrel/pics/CAM-A-2.jpg");
    expectAllVerified();
}

TEST_F(AccountFlowTest, SignOutEndsTheServerSessionAndLaterRequestsCarryNoToken) {
    signIn();
    loadDevices();
    // Confirms that a session exists on the server, so that the zero after the sign-out means
    // something.
    ASSERT_EQ(state()["sessions"].size(), 1u);
    bool done = false;
    Api::signout([&] { done = true; });
    ASSERT_TRUE(waitFor([&] { return done; }));
    EXPECT_EQ(state()["sessions"].size(), 0u);
    const auto out = cloud->requests("/nimbrel/node/v3/signout");
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0]["json"]["data"]["osName"], "windows");
    // `rfind` with position 0 can match at the very start only, which makes it a prefix test.
    EXPECT_TRUE(out[0]["json"]["data"]["refreshToken"].get<std::string>().rfind("rt-", 0) == 0);
    expectAllVerified();

    AppSession::clearAccount();
    EXPECT_FALSE(AppSession::conDevices);
    EXPECT_FALSE(AppSession::deviceInfos);
    // Without a session nothing is sent and the callback still runs.
    done = false;
    Api::signout([&] { done = true; });
    ASSERT_TRUE(waitFor([&] { return done; }));
    // The count is still the one from the first sign-out.
    EXPECT_EQ(cloud->requests("/nimbrel/node/v3/signout").size(), 1u);
    // The next request carries no credentials.
    Api::getDeviceList({}, {}, {});
    // The first of the two list requests came from `loadDevices`, the second is the one made
    // without a session.
    ASSERT_TRUE(
        waitFor([&] { return cloud->requests("/nimbrel/node/v3/device-list").size() == 2; }));
    const auto last = cloud->requests("/nimbrel/node/v3/device-list").back();
    EXPECT_TRUE(last["json"]["meta"]["accessToken"].is_null());
    // Each header is a pair of name and value, and index 0 is the name.
    for (const auto& header : last["headers"]) {
        EXPECT_NE(header[0].get<std::string>(), "Authorization");
    }
}

// Whatever does not have the form of an e-mail address counts as a phone number, even the empty
// string. A quoted local part and a bracketed IP address are accepted; a host without a dot, a
// one-letter last label, two dots in a row, an unquoted space and an underscore in the host are
// not. No fixture is needed because the answer depends on the name alone.
TEST(AccountTypeTest, EmailOrPhone) {
    struct Case {
        const char* name;
        const char* type;
    } cases[] = {
        {"ann@example.com", "email"},
        {"a.b-c@mail.example.co", "email"},
        {"\"odd name\"@example.org", "email"},
        {"x@[10.1.2.3]", "email"},
        {"15550001111", "phone"},
        {"ann@localhost", "phone"},
        {"ann@example.c", "phone"},
        {"a..b@example.com", "phone"},
        {"ann example@example.com", "phone"},
        {"", "phone"},
        {"ann@exa_mple.com", "phone"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Api::accountType(c.name), c.type) << c.name;
    }
}

TEST_F(AccountFlowTest, CamerasNameTheTestRendezvousServersAndTheirPreviewPicturesLoad) {
    signIn();
    loadDevices();
    const DeviceConfig* config = AppSession::findDeviceConfig("CAM-A");
    ASSERT_NE(config, nullptr);
    // The names testbed/p2p/rendezvous.py answers on, as the device SDK takes them.
    EXPECT_EQ(config->stunServers.value_or(""), "127.0.0.1,127.0.0.2,127.0.0.3");

    auto camera = AppSession::findDeviceInfo("CAM-A");
    ASSERT_TRUE(camera);
    const std::string url = camera->info->base->snapshotUrl.value_or("");
    // The process id keeps test runs that share the temporary directory apart.
    const std::string dir = ::testing::TempDir() + "preview-" + std::to_string(::getpid());
    std::filesystem::create_directories(dir);
    const std::string jpeg = dir + "/preview.jpg";
    int status = -1;
    auto shell = [&status](const std::string& command) {
        status = std::system(command.c_str());
        // `system` returns a wait status and not the exit code. The code can be read if the
        // command exited normally; otherwise -1 stands for the failure.
        status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    // `-f` makes curl exit with an error on an HTTP error status, which the check for the unknown
    // device below relies on. `--cacert` makes it accept the certificate of the test server.
    shell("curl -sf --cacert '" + cloud->caFile() + "' -o '" + jpeg + "' '" + url + "'");
    ASSERT_EQ(status, 0) << url;
    std::string head(16, '\0');
    FILE* pnm = popen(("djpeg -pnm '" + jpeg + "' | head -c 16").c_str(), "r");
    ASSERT_NE(pnm, nullptr);
    // The buffer is cut to what was really read, so a decoder that printed nothing leaves an empty
    // string.
    head.resize(fread(head.data(), 1, head.size(), pnm));
    pclose(pnm);
    // djpeg writes a binary PPM whose text header comes to 13 bytes here, so the 16 bytes read are
    // enough. The header proves that the file decodes, to 96 by 54 pixels with 8 bits per channel.
    EXPECT_EQ(head.rfind("P6\n96 54\n255\n", 0), 0u) << head;
    // A device the profile does not hold has no picture.
    shell("curl -sf --cacert '" + cloud->caFile() + "' -o /dev/null '" + cloud->url() +
          "/nimbrel/pics/NOPE-1.jpg'");
    EXPECT_NE(status, 0);
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace nimbrel
