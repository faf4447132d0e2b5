// The connection manager beyond the state table: the connect rule by camera kind and capability,
// the record list, reconnect back-off and the wrong-key stop, the connect watchdog, the battery
// wake-up cycle, the observer tables and the stream commands.
#include <gtest/gtest.h>

#include <cstring>

#include "ManagerFixture.h"

using namespace livetest;
using namespace std::chrono_literals;

namespace {

// One row of the table: the camera and its online code go in, the recorded calls and the final
// status must come out. An empty list means that none of the three kinds of call may appear.
struct ConnectRule {
    const char* what;
    Cam cam;
    int online;
    // What reaches the SDK: "serv", "connect <flags> <lan or ->", "token".
    std::vector<std::string> calls;
    int status;
};

// Sets the two fields the connect rule turns on here; the rest keep the defaults of Cam.
Cam kind(const char* type, bool priv) {
    Cam c;
    c.type = type;
    c.priv = priv;
    return c;
}

class ConnectRules : public ManagerFixture, public ::testing::WithParamInterface<ConnectRule> {};

TEST_P(ConnectRules, ConnectByKindAndCapability) {
    const ConnectRule& rule = GetParam();
    SCOPED_TRACE(rule.what);
    Cam cam = rule.cam;
    cam.online = rule.online;
    facade_->set("D", cam);
    facade_->setDevices({"D"});
    // The records are built from the facade's device list, so the camera has to be set and listed
    // before this, and loaded before the connect.
    manager_->loadCameras();
    manager_->connectWithCameraID("D");
    // Everything the connect does runs within a moment on the queues; then nothing more comes.
    platform::dispatch::runUntil(
        [&] {
            drain();
            return false;
        },
        300ms);
    std::vector<std::string> seen;
    for (const auto& c : sdk_->calls()) {
        if (c.kind == "serv") {
            seen.push_back("serv");
        } else if (c.kind == "connect") {
            char flags[16];
            // With %#x a value of 7 prints as "0x7" and 0 as plain "0". The longest result for 32
            // bits is ten characters and the terminator, which fits in 16.
            std::snprintf(flags, sizeof flags, "%#x", c.flags);
            seen.push_back(std::string("connect ") + flags + " " + c.lan.value_or("-"));
        }
    }
    // Token requests are recorded by the facade, apart from the SDK calls, and are appended last
    // whatever their real order. A row of "serv" then "token D" therefore does not prove which
    // came first.
    for (const auto& t : facade_->tokenRequests()) {
        seen.push_back("token " + t.first);
    }
    EXPECT_EQ(seen, rule.calls);
    EXPECT_EQ(manager_->statusForCamera("D"), rule.status);
}

// The online code decides first: with 8 or 1 nothing reaches the SDK and the status ends at 3 or
// 4. With 2, the mains camera with the private stream and the base station open a channel, the one
// without it asks for a token, and the battery kinds stop after "serv" at status 5. The wake-up
// tests below take those further.
INSTANTIATE_TEST_SUITE_P(
    Kinds, ConnectRules,
    ::testing::Values(
        ConnectRule{"mains camera with the private stream",
                    kind("1", true),
                    2,
                    {"serv", "connect 0x7 -"},
                    1},
        ConnectRule{"mains camera without it: a token, no channel",
                    kind("1", false),
                    2,
                    {"serv", "token D"},
                    1},
        ConnectRule{"hibernating camera", kind("1", true), 8, {}, 3},
        ConnectRule{"offline camera", kind("1", true), 1, {}, 4},
        ConnectRule{"on-demand battery device before its wake-up", kind("4", true), 2, {"serv"}, 5},
        ConnectRule{"battery doorbell before its wake-up", kind("5", true), 2, {"serv"}, 5},
        ConnectRule{"base station", kind("8", true), 2, {"serv", "connect 0x7 -"}, 1}));

// The battery kind that the table leaves at status 5 connects here because its wake-up was
// requested first. Its flags also differ from the 0x7 of a mains camera.
TEST_F(ManagerFixture, OnDemandDeviceIsConnectedAtOnceAfterItsWakeUp) {
    facade_->set("B4", kind("4", true));
    facade_->setDevices({"B4"});
    manager_->loadCameras();
    manager_->batterySingleBeginConnect("B4");
    ASSERT_TRUE(waitConnects(1));
    const auto connect = sdk_->callsOf("connect").at(0);
    EXPECT_EQ(connect.flags, 0x1000004);
    EXPECT_FALSE(connect.lan);
    EXPECT_EQ(connect.key, "cam-key");
    // Woken again every second until it reports itself connected.
    advance(1010ms);
    advance(1000ms);
    // Three requests in 2010 ms: the one that began the cycle, then one at 1 s and one at 2 s. The
    // odd 10 ms puts the clock past the second tick instead of exactly on it.
    EXPECT_EQ(facade_->wakeRequests(), (std::vector<std::string>{"B4", "B4", "B4"}));
    sdk_->deliverState("B4", 10);
    EXPECT_FALSE(manager_->wakeUpTimerCamera());
    // Time for three more ticks, so a timer that survived the state report would show up in the
    // count.
    advance(3000ms);
    EXPECT_EQ(facade_->wakeRequests().size(), 3u);
}

// A refused wake-up must neither connect nor start the one-second repeat: after three virtual
// seconds the first request is still the sole one.
TEST_F(ManagerFixture, WakeUpAnsweredNoDoesNothing) {
    facade_->set("B4", kind("4", true));
    facade_->setDevices({"B4"});
    manager_->loadCameras();
    facade_->setWakeAnswer("no");
    manager_->batterySingleBeginConnect("B4");
    advance(3000ms);
    EXPECT_TRUE(sdk_->callsOf("connect").empty());
    EXPECT_EQ(facade_->wakeRequests().size(), 1u);
}

// There is one wake-up cycle for the whole manager, not one per camera, so starting B's takes the
// timer away from A.
TEST_F(ManagerFixture, SecondWakeCycleReplacesTheFirstAndEveryCycleEnds) {
    facade_->set("A", kind("4", true));
    facade_->set("B", kind("5", true));
    facade_->setDevices({"A", "B"});
    manager_->loadCameras();
    manager_->batterySingleBeginConnect("A");
    drain();
    manager_->batterySingleBeginConnect("B");
    drain();
    EXPECT_EQ(manager_->wakeUpTimerCamera(), "B");
    advance(2010ms);
    auto wakes = facade_->wakeRequests();
    // A was asked once, before the clock moved. B was asked at its start and again at 1 s and 2 s
    // of the 2010 ms.
    EXPECT_EQ(std::count(wakes.begin(), wakes.end(), "A"), 1);
    EXPECT_EQ(std::count(wakes.begin(), wakes.end(), "B"), 3);
    // A camera that never connects is given up after a minute.
    advance(60000ms);
    EXPECT_FALSE(manager_->wakeUpTimerCamera());
    const size_t after = facade_->wakeRequests().size();
    advance(3000ms);
    EXPECT_EQ(facade_->wakeRequests().size(), after);
    // The player's stop and sign-out end a cycle as well.
    manager_->batterySingleBeginConnect("A");
    drain();
    // Ending the cycle takes effect within the call: the timer's camera is checked without
    // draining or moving the clock.
    manager_->batterySingleDisconenct("A");
    EXPECT_FALSE(manager_->wakeUpTimerCamera());
    manager_->batterySingleBeginConnect("B");
    drain();
    manager_->Clean();
    EXPECT_FALSE(manager_->wakeUpTimerCamera());
}

// Reloading compares the ids with the records already held. A record whose id is still listed
// keeps its status, a new id is appended with status 5, and one no longer listed is dropped and
// disconnected a little later.
TEST_F(ManagerFixture, LoadCamerasFollowsTheDeviceList) {
    facade_->set("A", {});
    facade_->set("B", {});
    facade_->setDevices({"A", "B"});
    manager_->loadCameras();
    ASSERT_EQ(manager_->cameraList().size(), 2u);
    manager_->connectWithCameraID("A");
    ASSERT_TRUE(waitConnects(1));

    facade_->setDevices({"B", "A"});  // same ids, other order: nothing changes
    manager_->loadCameras();
    EXPECT_EQ(manager_->statusForCamera("A"), 1);

    facade_->setDevices({"B", "A", "C"});
    manager_->loadCameras();
    ASSERT_EQ(manager_->cameraList().size(), 3u);
    EXPECT_EQ(manager_->cameraList().back().cameraID, "C");
    EXPECT_EQ(manager_->statusForCamera("C"), 5);

    facade_->setDevices({"B", "C"});
    manager_->loadCameras();
    // Status 0 is the answer for an id without a record, as opposed to 5 for a record not yet
    // connected.
    EXPECT_EQ(manager_->statusForCamera("A"), 0);
    // The disconnect of a dropped camera is delayed by about 100 ms: nothing has gone out at 90
    // ms, and it is there at 110 ms.
    advance(90ms);
    EXPECT_TRUE(targets("disconnect").empty());
    advance(20ms);
    EXPECT_EQ(targets("disconnect"), (std::vector<std::string>{"A"}));
}

// A shared battery camera is reached through its parent, so the manager keeps a record for "GW"
// although the device list names just "SB" and "R".
TEST_F(ManagerFixture, SharedBatteryCameraKeepsItsGatewayRecordAndRevokedSharesStayOut) {
    Cam sb = kind("3", true);
    sb.parent = "GW";
    sb.share = true;
    facade_->set("SB", sb);
    facade_->set("GW", {});
    Cam revoked;
    revoked.share = true;
    revoked.shareValid = false;
    facade_->set("R", revoked);
    facade_->setDevices({"SB", "R"});
    manager_->loadCameras();
    EXPECT_EQ(manager_->statusForCamera("R"), 0);
    manager_->connectWithCameraID("SB");
    ASSERT_TRUE(waitConnects(1));
    // The connect asked for "SB" and went to the parent's id.
    EXPECT_EQ(targets("connect"), (std::vector<std::string>{"GW"}));
    auto gateway = manager_->modelFoeCameraID("GW");
    ASSERT_TRUE(gateway);
    EXPECT_TRUE(gateway->isSharedBatteryGateway);
    EXPECT_EQ(gateway->subDevID, "SB");
    facade_->setDevices({"SB"});
    manager_->loadCameras();
    // The gateway is in neither list, so a reload that dropped every unlisted id would lose the
    // record the shared camera connects through.
    EXPECT_TRUE(manager_->modelFoeCameraID("GW"));
    // "R" has no record, so connecting it must leave the count at the single gateway connect.
    manager_->connectWithCameraID("R");
    advance(200ms);
    EXPECT_EQ(sdk_->callsOf("connect").size(), 1u);
}

// Drives the retry timer with reported failures. The count of connects runs through the whole
// test: one at first, three retries, one after the reset, and one more by hand.
TEST_F(ManagerFixture, ReconnectsBackOffAndStopAfterAWrongKey) {
    facade_->set("CAM", {});
    facade_->setDevices({"CAM"});
    manager_->loadCameras();
    manager_->connectWithCameraID("CAM");
    ASSERT_TRUE(waitConnects(1));
    // Each failure doubles the wait: 1 s, 2 s, 4 s.
    std::vector<std::chrono::milliseconds> waits = {1000ms, 2000ms, 4000ms};
    for (size_t i = 0; i < waits.size(); ++i) {
        sdk_->deliverState("CAM", 5);
        // Stops 20 ms short of the wait, and the next 30 ms carry it 10 ms past. In round 0 that
        // means no second connect at 980 ms and one by 1010 ms.
        advance(waits[i] - 20ms);
        EXPECT_EQ(sdk_->callsOf("connect").size(), i + 1) << "too early, round " << i;
        advance(30ms);
        ASSERT_TRUE(waitConnects(i + 2)) << "round " << i;
    }
    // Connected: the next failure waits 1 s again.
    sdk_->deliverState("CAM", 10);
    // Without the reset by state 10, this fourth failure would wait 8 s and the fifth connect
    // would not come within 1010 ms. State 6 is retried just as 5 was.
    sdk_->deliverState("CAM", 6);
    advance(1010ms);
    ASSERT_TRUE(waitConnects(5));

    // A wrong key: status 3 and no retry at all.
    sdk_->deliverState("CAM", 2);
    EXPECT_EQ(manager_->statusForCamera("CAM"), 3);
    // Far longer than the waits seen so far, so a retry that was merely pushed back would be
    // noticed.
    advance(40000ms);
    EXPECT_EQ(sdk_->callsOf("connect").size(), 5u);
    // Until somebody connects it again.
    manager_->connectWithCameraID("CAM");
    ASSERT_TRUE(waitConnects(6));
}

// The watchdog turns a connect that settles into neither success nor failure into a failure. It
// fires about 25 s after the connect: status 1 still holds at 24.9 s, and 3 has replaced it at
// 25.1 s.
TEST_F(ManagerFixture, ConnectWithoutAnyStateReportIsReportedFailed) {
    facade_->set("CAM", {});
    facade_->setDevices({"CAM"});
    manager_->loadCameras();
    manager_->connectWithCameraID("CAM");
    ASSERT_TRUE(waitConnects(1));
    // State 1 means no progress to the watchdog: it does not disarm it.
    sdk_->deliverState("CAM", 1);
    advance(24900ms);
    EXPECT_EQ(manager_->statusForCamera("CAM"), 1);
    // Drops the notifications of the connect itself, so that the comparison below sees just those
    // of the timeout, in their order.
    clearEvents();
    advance(200ms);
    EXPECT_EQ(manager_->statusForCamera("CAM"), 3);
    EXPECT_EQ(events(), (std::vector<std::string>{"KreconnectionKey:CAM", "DisconnectionKey:CAM",
                                                  "kShouldUpdateOnlineStatusKey:CAM"}));
    // A timeout is retried like a reported failure, starting with the 1 s wait.
    advance(1010ms);
    EXPECT_TRUE(waitConnects(2));
}

// The error comes back from the connect call itself and no state is ever delivered. The virtual
// clock does not move either, so the watchdog cannot be what sets status 3.
TEST_F(ManagerFixture, ConnectRefusedAtOnceIsAFailure) {
    Cam cam;
    cam.key = std::string();
    facade_->set("CAM", cam);
    facade_->setDevices({"CAM"});
    manager_->loadCameras();
    sdk_->setConnectResult(ERR_APP_INVALID_ARG);
    manager_->connectWithCameraID("CAM");
    ASSERT_TRUE(waitConnects(1));
    // The call is recorded before its result has necessarily been handled on the queues, hence a
    // wait in real time for the status.
    platform::dispatch::runUntil([&] { return manager_->statusForCamera("CAM") == 3; }, 2000ms);
    EXPECT_EQ(manager_->statusForCamera("CAM"), 3);
}

// A is connected while B and C have failed and have retries pending. Losing the network must
// cancel those retries, and its return must connect B and C again but leave A alone.
TEST_F(ManagerFixture, NetworkReturnRetriesEveryCameraNotConnected) {
    for (const char* id : {"A", "B", "C"}) {
        facade_->set(id, {});
    }
    facade_->setDevices({"A", "B", "C"});
    manager_->loadCameras();
    for (const char* id : {"A", "B", "C"}) {
        manager_->connectWithCameraID(id);
    }
    ASSERT_TRUE(waitConnects(3));
    sdk_->deliverState("A", 10);
    sdk_->deliverState("B", 6);
    sdk_->deliverState("C", 5);
    // Forgets the three first connects, so that any connect found below is a retry.
    sdk_->clear();
    manager_->DisconnectAllcam();  // network gone: no retries, also none already scheduled
    advance(2000ms);
    // Moving the clock makes a retry due, but the connect would run on a background queue; this
    // real time lets a stray one reach the recording.
    platform::dispatch::runUntil([] { return false; }, 300ms);
    EXPECT_TRUE(sdk_->callsOf("connect").empty());
    sdk_->clear();
    manager_->connctAllCAm();
    ASSERT_TRUE(waitConnects(2));
    auto connected = targets("connect");
    // The connects run on concurrent queues and may be recorded in either order.
    std::sort(connected.begin(), connected.end());
    EXPECT_EQ(connected, (std::vector<std::string>{"B", "C"}));
}

// An address counts as a connection when it is flagged as local: the status goes from 5 to 2 with
// no state delivered by the SDK. Without the flag the status stays at 5 and nothing is posted,
// which is why the event list holds one entry.
TEST_F(ManagerFixture, LocalPlayAddressConnectsACameraOnTheLan) {
    facade_->set("T", kind("1", false));
    facade_->setDevices({"T"});
    facade_->setToken(std::string("relay.example"), std::string("rtsp://10.0.0.7/live/0"),
                      std::nullopt);
    manager_->loadCameras();
    manager_->updateLocalPlayUrl("T", false, "rtsp://x/live/0");
    EXPECT_EQ(manager_->statusForCamera("T"), 5);
    manager_->updateLocalPlayUrl("T", true, "rtsp://10.0.0.7/live/0");
    EXPECT_EQ(manager_->statusForCamera("T"), 2);
    EXPECT_EQ(manager_->modelFoeCameraID("T")->playUrl, "rtsp://10.0.0.7/live/0");
    EXPECT_EQ(events(), (std::vector<std::string>{"kShouldUpdateOnlineStatusKey:T"}));
}

// Observers and streams -------------------------------------------------------------------------

TEST_F(ManagerFixture, ObserversGetEveryMessageInOrderAndRemovalWaitsForTheNextOne) {
    // The shared pointers serve as the observers' identities; the number inside is not used. The
    // manager does not keep them alive, as the observer that goes out of scope further down shows.
    auto first = std::make_shared<int>(1);
    auto second = std::make_shared<int>(2);
    std::vector<std::string> seen;
    manager_->addMsgObserver(
        first, [&](const char* did, uint32_t type, const char*, uint32_t, const char*, int32_t) {
            seen.push_back("1:" + std::string(did) + ":" + std::to_string(type));
            // Removes the other observer in the middle of a delivery. The message under way still
            // reaches it, and the next one does not. The call runs again on the second message,
            // where removing an absent observer must do no harm.
            manager_->removeObserverMsg(second);
        });
    manager_->addMsgObserver(
        second, [&](const char* did, uint32_t type, const char*, uint32_t, const char*, int32_t) {
            seen.push_back("2:" + std::string(did) + ":" + std::to_string(type));
        });
    sdk_->deliver("X", 261, std::string(8, '\0'));
    sdk_->deliver("X", 149, std::string(32, '\0'));
    EXPECT_EQ(seen, (std::vector<std::string>{"1:X:261", "2:X:261", "1:X:149"}));

    // An observer that has gone away is skipped; a replaced callback is the only one.
    std::vector<uint32_t> sizes;
    manager_->addAVObserver(first,
                            [&](const char*, const char*, uint32_t n) { sizes.push_back(n); });
    manager_->addAVObserver(
        first, [&](const char*, const char*, uint32_t n) { sizes.push_back(n + 1000); });
    {
        auto gone = std::make_shared<int>(3);
        manager_->addAVObserver(gone, [&](const char*, const char*, uint32_t) { FAIL(); });
    }
    // Shows which callback ran: the replaced one would record 3, its successor records 1003. The
    // expired observer would fail the test if it were called.
    manager_->TQReceiveAVDataWithSN("X", "abc", 3);
    EXPECT_EQ(sizes, (std::vector<uint32_t>{1003}));
    manager_->removeDataCallBack(first);
    manager_->TQReceiveAVDataWithSN("X", "abc", 3);
    EXPECT_EQ(sizes.size(), 1u);
}

// An answer of type 257 marks the camera as playing when its first byte is 0, not when it is 1. An
// answer of type 279 names the lens by its first byte: 1 gives L, while 0 and 2 both give S.
TEST_F(ManagerFixture, AnswersMarkPlayingAndNameTheLens) {
    facade_->set("X", {});
    facade_->setDevices({"X"});
    manager_->loadCameras();
    // Payloads are built by count because they contain zero bytes; a plain literal would be cut
    // off at the first one.
    sdk_->deliver("X", 257, std::string(1, '\1') + std::string(11, '\0'));
    EXPECT_FALSE(manager_->modelFoeCameraID("X")->isPlaying);
    sdk_->deliver("X", 257, std::string(12, '\0'));
    EXPECT_TRUE(manager_->modelFoeCameraID("X")->isPlaying);
    for (char lens : {'\1', '\0', '\2'}) {
        sdk_->deliver("X", 279, std::string(1, lens) + std::string(3, '\0'));
    }
    EXPECT_EQ(events(), (std::vector<std::string>{"kduolensCamGetCurrentLensKey:X:L",
                                                  "kduolensCamGetCurrentLensKey:X:S",
                                                  "kduolensCamGetCurrentLensKey:X:S"}));
}

// Starts are sent at status 2 and ignored at 1. Stops look at whether a start went out, so a
// camera is not left streaming when the connection drops between the two.
TEST_F(ManagerFixture, StreamCommandsNeedAConnectionButAStopFollowsAnyStart) {
    Cam cam;
    cam.qualities = std::vector<QualityModel>{{"SD", "1"}, {"FHD", "5"}};
    facade_->set("X", cam);
    facade_->setDevices({"X"});
    manager_->loadCameras();
    manager_->connectWithCameraID("X");
    ASSERT_TRUE(waitConnects(1));
    manager_->playPrivateStreamWithCameraID("X", "");  // status 1: nothing
    manager_->startAudio("X");
    manager_->stopPlayPrivateStreamWithCameraID("X");
    manager_->stopAudio("X");
    EXPECT_TRUE(sdk_->callsOf("send").empty());

    sdk_->deliverState("X", 10);
    manager_->playPrivateStreamWithCameraID("X", "");
    manager_->startAudio("X");
    auto sends = sdk_->callsOf("send");
    ASSERT_EQ(sends.size(), 2u);
    EXPECT_EQ(sends[0].type, 256);
    int32_t quality = 0;
    // The payload begins with the quality number as a 32-bit integer; copying it out avoids
    // reading through a misaligned pointer. The 5 is the number of the second quality listed
    // above.
    std::memcpy(&quality, sends[0].payload.data(), 4);
    EXPECT_EQ(quality, 5);
    EXPECT_EQ(sends[1].type, 260);
    // The connection drops while the start is pending; the player's stop still goes out.
    sdk_->deliverState("X", 1);
    manager_->stopPlayPrivateStreamWithCameraID("X");
    manager_->stopAudio("X");
    sends = sdk_->callsOf("send");
    // Two starts and two stops: the state went back to 1 before the stops, yet both were sent
    // because their starts had been.
    ASSERT_EQ(sends.size(), 4u);
    EXPECT_EQ(sends[2].type, 258);
    EXPECT_EQ(sends[3].type, 262);
    // Once stopped, a second stop while not connected sends nothing.
    manager_->stopPlayPrivateStreamWithCameraID("X");
    EXPECT_EQ(sdk_->callsOf("send").size(), 4u);
    // A quality change goes out whatever the status.
    manager_->changeResolution("X", "2");
    // The status is still 1 here, where a start would have been ignored.
    EXPECT_EQ(sdk_->callsOf("send").back().type, 270);
}

// Clean disconnects without the delay that a reload uses: the call is there before the clock
// moves, and for a camera that was never connected.
TEST_F(ManagerFixture, CleanResetsEveryRecordAndEmptiesTheTables) {
    facade_->set("A", {});
    facade_->setDevices({"A"});
    manager_->loadCameras();
    auto observer = std::make_shared<int>(0);
    int calls = 0;
    manager_->addMsgObserver(observer, [&](const char*, uint32_t, const char*, uint32_t,
                                           const char*, int32_t) { ++calls; });
    manager_->Clean();
    EXPECT_EQ(targets("disconnect"), (std::vector<std::string>{"A"}));
    EXPECT_TRUE(manager_->cameraList().empty());
    // A late message from the SDK must find the observer table empty, although the observer itself
    // is still alive.
    sdk_->deliver("A", 261, std::string(8, '\0'));
    EXPECT_EQ(calls, 0);
}

}  // namespace

namespace {

// The first request with "2" changes the remembered quality, raises needChangeQuality and leaves
// the callback unanswered. The second finds "2" already remembered, clears the flag and answers
// with the local address set above, before the call returns.
TEST_F(ManagerFixture, PlayAddressRequestOfARecord) {
    facade_->set("P", {});
    facade_->setDevices({"P"});
    manager_->loadCameras();
    manager_->updateLocalPlayUrl("P", true, "rtsp://10.0.0.9/live/0");
    std::vector<std::string> answers;
    // A new quality is remembered and waits; the same one answers at once while connected.
    manager_->getPlayUrlWithQualityNum(
        "P", "2", [&](std::string u) { answers.push_back(u); }, [] {});
    EXPECT_TRUE(answers.empty());
    EXPECT_TRUE(manager_->modelFoeCameraID("P")->needChangeQuality);
    manager_->getPlayUrlWithQualityNum(
        "P", "2", [&](std::string u) { answers.push_back(u); }, [] {});
    EXPECT_EQ(answers, (std::vector<std::string>{"rtsp://10.0.0.9/live/0"}));
    EXPECT_FALSE(manager_->modelFoeCameraID("P")->needChangeQuality);
    EXPECT_EQ(manager_->urlManagerWithCamerID("P"), nullptr);
    // The names come from a static lookup that needs no manager; a code without a name, such as 7,
    // gives "unknown".
    EXPECT_EQ(ZQConnectionManager::connectStatus(5), "E_CONN_STATUS_TIMEOUT");
    EXPECT_EQ(ZQConnectionManager::connectStatus(7), "unknown");
}

}  // namespace
