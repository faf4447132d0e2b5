// The connection manager's reaction to every SDK state, with and without reconnects, for a plain
// camera, a battery camera behind its gateway, a base station with a camera behind it and the
// gateway record of a shared battery camera: statuses, the notifications in order, and what
// reaches the SDK at 0.3, 1.0 and 2.0 s of virtual time.
#include <gtest/gtest.h>

#include "ManagerFixture.h"

using namespace livetest;
using namespace std::chrono_literals;

namespace {

enum class Kind { Plain, Battery, BaseStation, Gateway };

struct Row {
    Kind kind;
    int32_t state;
    bool reconnect;
};

std::vector<Row> rows() {
    std::vector<Row> out;
    for (Kind kind : {Kind::Plain, Kind::Battery, Kind::BaseStation, Kind::Gateway}) {
        for (int32_t state = 0; state <= 10; ++state) {
            for (bool reconnect : {false, true}) {
                out.push_back({kind, state, reconnect});
            }
        }
    }
    return out;
}

// The status a state leaves; states 7 to 9 mean nothing and leave the status as it was.
int statusOf(int32_t state, int before) {
    switch (state) {
        case 1:
            return 1;
        case 4:
            return 4;
        case 6:
            return 6;
        case 10:
            return 2;
        case 7:
        case 8:
        case 9:
            return before;
        default:
            return 3;  // 0, 2, 3, 5
    }
}

bool failing(int32_t state) {
    return state >= 2 && state <= 6;
}

bool retried(int32_t state, bool reconnect) {
    return reconnect && state != 1 && state != 10 && state != 2;
}

std::string name(Kind k) {
    switch (k) {
        case Kind::Plain:
            return "plain";
        case Kind::Battery:
            return "battery";
        case Kind::BaseStation:
            return "base";
        default:
            return "gateway";
    }
}

class StateTable : public ManagerFixture, public ::testing::WithParamInterface<Row> {};

TEST_P(StateTable, StatusNotificationsAndDelayedActions) {
    const Row row = GetParam();
    SCOPED_TRACE(name(row.kind) + " state " + std::to_string(row.state) +
                 (row.reconnect ? " reconnect on" : " reconnect off"));
    std::string did;       // the camera the state is reported for
    std::string follower;  // a record that follows it (sub-device), if any
    std::vector<std::string> expected;
    std::vector<std::string> connectAt1s;
    switch (row.kind) {
        case Kind::Plain: {
            did = "CAM";
            facade_->set("CAM", {});
            facade_->setDevices({"CAM"});
            manager_->loadCameras();
            if (row.reconnect) {
                manager_->connectWithCameraID("CAM");
                ASSERT_TRUE(waitConnects(1));
            }
            if (retried(row.state, row.reconnect))
                expected.push_back("KreconnectionKey:CAM");
            if (failing(row.state))
                expected.push_back("DisconnectionKey:CAM");
            expected.push_back("kShouldUpdateOnlineStatusKey:CAM");
            if (retried(row.state, row.reconnect))
                connectAt1s = {"CAM"};  // unless connecting
            break;
        }
        case Kind::Battery: {
            did = "BAT";
            Cam bat;
            bat.type = "3";
            bat.parent = "GW";
            facade_->set("BAT", bat);
            facade_->set("GW", {});
            facade_->setDevices({"GW", "BAT"});
            manager_->loadCameras();
            manager_->connectWithCameraID("GW");
            ASSERT_TRUE(waitConnects(1));
            sdk_->deliverState("GW", 10);
            if (row.reconnect) {
                manager_->connectWithCameraID("BAT");  // the gateway is connected already
            }
            if (retried(row.state, row.reconnect))
                expected.push_back("KreconnectionKey:BAT");
            if (failing(row.state))
                expected.push_back("DisconnectionKey:BAT");
            break;
        }
        case Kind::BaseStation: {
            did = "BS";
            follower = "SUB";
            Cam bs;
            bs.type = "8";
            bs.subs = {"SUB"};
            Cam sub;
            sub.type = "3";
            sub.parent = "BS";
            facade_->set("BS", bs);
            facade_->set("SUB", sub);
            facade_->setDevices({"BS", "SUB"});
            manager_->loadCameras();
            if (row.reconnect) {
                manager_->connectWithCameraID("BS");
                ASSERT_TRUE(waitConnects(1));
            }
            if (retried(row.state, row.reconnect))
                expected.push_back("KreconnectionKey:BS");
            if (failing(row.state))
                expected.push_back("DisconnectionKey:BS");
            expected.push_back("kShouldUpdateOnlineStatusKey:BS");
            if (failing(row.state))
                expected.push_back("DisconnectionKey:SUB");
            // The camera behind it is reported to the windows through its base station.
            expected.push_back("kShouldUpdateOnlineStatusKey:SUB");
            if (retried(row.state, row.reconnect))
                connectAt1s = {"BS"};
            break;
        }
        case Kind::Gateway: {
            did = "GW";
            follower = "SB";
            Cam sb;
            sb.type = "3";
            sb.parent = "GW";
            sb.share = true;
            facade_->set("SB", sb);
            facade_->set("GW", {});
            facade_->setDevices({"SB"});
            manager_->loadCameras();
            manager_->connectWithCameraID("SB");  // makes the gateway record and connects it
            ASSERT_TRUE(waitConnects(1));
            if (row.reconnect) {
                manager_->connectWithCameraID("GW");
            }
            if (retried(row.state, row.reconnect))
                expected.push_back("KreconnectionKey:GW");
            if (failing(row.state))
                expected.push_back("DisconnectionKey:GW");
            // The camera behind it always retries: its own connect enabled that.
            if (retried(row.state, true))
                expected.push_back("KreconnectionKey:SB");
            if (failing(row.state))
                expected.push_back("DisconnectionKey:SB");
            expected.push_back("kShouldUpdateOnlineStatusKey:SB");
            if (retried(row.state, true))
                connectAt1s = {"GW"};
            break;
        }
    }
    drain();
    sdk_->clear();
    clearEvents();

    const int before = manager_->statusForCamera(did);
    const int followerBefore = follower.empty() ? 0 : manager_->statusForCamera(follower);
    sdk_->deliverState(did, row.state);
    EXPECT_EQ(events(), expected);
    EXPECT_EQ(manager_->statusForCamera(did), statusOf(row.state, before));
    if (!follower.empty()) {
        EXPECT_EQ(manager_->statusForCamera(follower), statusOf(row.state, followerBefore));
    }
    // A retry finds a connect still under way (status 1) and leaves it alone.
    if (!connectAt1s.empty() && manager_->statusForCamera(connectAt1s[0]) == 1) {
        connectAt1s.clear();
    }

    advance(290ms);
    EXPECT_TRUE(sdk_->calls().empty());
    advance(20ms);  // 0.31 s
    std::vector<std::string> disconnects;
    if (failing(row.state)) {
        disconnects.push_back(did);
        if (!follower.empty())
            disconnects.push_back(follower);
    }
    EXPECT_EQ(targets("disconnect"), disconnects);

    advance(700ms);  // 1.01 s
    platform::dispatch::runUntil([&] { return targets("connect").size() >= connectAt1s.size(); },
                                 2000ms);
    EXPECT_EQ(targets("connect"), connectAt1s);
    if (!connectAt1s.empty()) {
        EXPECT_EQ(manager_->statusForCamera(connectAt1s[0]), 1);
    }

    const size_t callsBefore = sdk_->calls().size();
    advance(1000ms);  // 2.01 s: nothing more while the new connect is under way
    EXPECT_EQ(sdk_->calls().size(), callsBefore);
}

INSTANTIATE_TEST_SUITE_P(AllStates, StateTable, ::testing::ValuesIn(rows()));

}  // namespace
