// One quad tile on the offscreen platform, on a stand-in player and stand-in cameras: what it
// starts in which camera state, play and stop with the sound flag and icons, retry, the badge
// following connection notices, the pan-tilt pad, the layouts and the relay countdown on the
// manual clock.

#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>
#include <algorithm>
#include <memory>

#include "QuadTileFakes.h"
#include "macos/kit/CameraStatusView.h"
#include "macos/kit/ZQButton.h"
#include "macos/live/ui/CountDownView.h"
#include "macos/live/ui/PtzControlView.h"
#include "macos/live/ui/ZQResolutionView.h"
#include "macos/quad/SmallScreenPlayer.h"
#include "macos/support/CameraUtils.h"
#include "platform/foundation/NotificationCenter.h"

using namespace std::chrono_literals;

namespace {

// Drives one SmallScreenPlayer through its public calls, player events and posted notices, then
// checks what it shows and what it asked of the fakes. Each test gets a fresh tile, which owns the
// fake player, while the fake cameras are shared between tile and fixture. A test sets a camera's
// fields first and then starts the tile or posts a notice, because changing a fake's field tells
// the tile nothing. Relay tests also move the manual clock, and a last test draws the status badge
// alone.
class QuadTileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        cameras_ = std::make_shared<FakeTileCameras>();
        auto player = std::make_unique<FakeTilePlayer>();
        // The raw pointer is taken before the move because the tile owns the player from then on.
        // It is valid only while `tile_` lives.
        player_ = player.get();
        tile_ = std::make_unique<SmallScreenPlayer>(std::move(player), cameras_);
        tile_->resize(400, 314);  // a play area of 400 × 242
        // Qt reports a child as visible only when its window is shown too, so without this every
        // isVisible() check would be false.
        tile_->show();
        drainAll();
    }
    void TearDown() override {
        // The tile goes first, then the queue is drained, so work it left behind does not run into
        // the next test.
        tile_.reset();
        drainAll();
    }
    SmallScreenPlayer& tile() { return *tile_; }
    FakeTilePlayer& player() { return *player_; }
    FakeTileCameras& cameras() { return *cameras_; }
    // Gives the tile `id` and lets its first frame come.
    void playing(const std::string& id) {
        // An id not seen before gets FakeCamera's defaults, online and connected, so most callers
        // need no set-up. firstFrame() marks the fake as playing even if the tile never asked for
        // a stream, so the camera must be one that can start.
        tile().playWithCameraID(id);
        player().firstFrame();
        drainAll();
    }
    void notice(const char* name, const std::string& id) {
        // The payload is a std::string inside std::any. Draining afterwards lets work the tile put
        // off to the main queue finish before the caller checks.
        platform::NotificationCenter::defaultCenter().post(name, std::any(id));
        drainAll();
    }

    std::shared_ptr<FakeTileCameras> cameras_;
    FakeTilePlayer* player_ = nullptr;
    std::unique_ptr<SmallScreenPlayer> tile_;
};

TEST_F(QuadTileTest, AnEmptyTileIsCoveredByTheAddPanelWhoseControlsShowAndHide) {
    ASSERT_NE(tile().addCameraView(), nullptr);
    EXPECT_TRUE(tile().addCameraView()->isVisible());
    EXPECT_EQ(tile().addCameraView()->geometry(), tile().rect());
    ASSERT_EQ(tile().addArray().size(), 2u);
    for (QWidget* control : tile().addArray())
        EXPECT_TRUE(control->isVisible());
    EXPECT_EQ(tile().statusView()->status(), 5);
    EXPECT_FALSE(tile().resolutionView()->isVisible());
    EXPECT_FALSE(tile().ptzView()->isVisible());

    // Hiding takes away only the two controls; the panel that holds them has to stay visible and
    // go on covering the tile.
    tile().hideAddCameraBtn();
    for (QWidget* control : tile().addArray())
        EXPECT_FALSE(control->isVisible());
    EXPECT_TRUE(tile().addCameraView()->isVisible()) << "a blank white panel stays";
    tile().showAddCameraBtn();
    for (QWidget* control : tile().addArray())
        EXPECT_TRUE(control->isVisible());
    EXPECT_FALSE(tile().currentCameraID().has_value());
}

// What a start does in each state of the camera and its connection.
struct StartCase {
    const char* name;
    bool loaded;
    std::int64_t onlineState;
    std::optional<int> connection;
    bool battery;
    std::int32_t status;  // the player's status overlay afterwards (0: untouched)
    const char* statusText;
    bool started;
    const char* request;  // the connection request made, "" for none
};

// The middle numbers are the online state and the connection status. Connection 1 shows the
// difference a battery makes: an ordinary camera leaves the overlay untouched, a battery camera
// shows "preparing". Only connection 2 starts a stream in either case, and only a battery camera
// at 5 is woken.
const StartCase kStartCases[] = {
    {"record not loaded", false, 2, 2, false, 0, "", false, ""},
    {"offline", true, 1, 2, false, 4, "play_error_offline", false, ""},
    {"hibernating", true, 8, 2, false, 4, "play_error_offline", false, ""},
    {"connecting", true, 2, 1, false, 0, "", false, ""},
    {"connection failed", true, 2, 3, false, 0, "", false, ""},
    {"no connection record", true, 2, std::nullopt, false, 0, "", false, ""},
    {"connected", true, 2, 2, false, 1, "play_preraring", true, ""},
    {"battery camera asleep", true, 2, 5, true, 1, "play_preraring", false, "wake A"},
    {"battery camera connecting", true, 2, 1, true, 1, "play_preraring", false, ""},
    {"battery camera connected", true, 2, 2, true, 1, "play_preraring", true, ""},
};

TEST_F(QuadTileTest, AStartPlaysOnlyALoadedOnlineConnectedCameraAndWakesBatteryCameras) {
    for (const StartCase& c : kStartCases) {
        SCOPED_TRACE(c.name);
        // Every row needs an untouched player, since a status of 0 means that nothing was written.
        // The framework has already called SetUp once, so the first round replaces that tile. The
        // framework's own TearDown after the loop finds no tile, and resetting an empty unique_ptr
        // does nothing.
        SetUp();
        FakeCamera& a = cameras()["A"];
        a.name = "Porch";
        a.loaded = c.loaded;
        a.onlineState = c.onlineState;
        a.connection = c.connection;
        a.battery = c.battery;
        tile().playWithCameraID("A");

        EXPECT_EQ(tile().deviceNameLabel()->text().toStdString(), "Porch");
        EXPECT_FALSE(tile().addCameraView()->isVisible());
        EXPECT_EQ(player().status, c.status);
        EXPECT_EQ(player().statusText, c.statusText);
        EXPECT_EQ(player().liveCamera == "A", c.started);
        EXPECT_EQ(tile().resolutionView()->isVisible(), c.started);
        // An empty request string stands for an empty list, so a row also fails when the tile
        // makes a request it should not.
        EXPECT_EQ(cameras().requests,
                  *c.request ? std::vector<std::string>{c.request} : std::vector<std::string>{});
        if (c.status == 4) {
            EXPECT_TRUE(player().retry) << "the offline overlay offers retry";
        }
        if (c.started) {
            EXPECT_EQ(tile().ptzView()->cameraID(), "A");
            EXPECT_EQ(cameras()["A"].savedQuality, "2") << "the default quality is saved";
        }
        TearDown();
    }
}

// The fake only records the wake request and leaves the connection at 5. The test therefore plays
// the camera's part, moving the status to 1 and then 2 and posting a notice each time; the stream
// may start only at 2.
TEST_F(QuadTileTest, AWokenBatteryCameraStartsWhenItsConnectionComesUp) {
    FakeCamera& a = cameras()["A"];
    a.battery = true;
    a.connection = 5;
    tile().playWithCameraID("A");
    ASSERT_EQ(cameras().requests, std::vector<std::string>{"wake A"});
    EXPECT_TRUE(player().liveCamera.empty());

    a.connection = 1;
    notice(kShouldUpdateOnlineStatusKey, "A");
    EXPECT_TRUE(player().liveCamera.empty());
    EXPECT_EQ(tile().statusView()->status(), 5) << "connecting";

    a.connection = 2;
    notice(kShouldUpdateOnlineStatusKey, "A");
    EXPECT_EQ(player().liveCamera, "A");
    EXPECT_EQ(tile().statusView()->status(), 1);

    // Once stopped by the user, a later connection notice starts nothing.
    player().firstFrame();
    drainAll();
    tile().playBtnPressed();
    // This discards the calls made by the start and the stop, so anything found after the next
    // notice was caused by that notice.
    player().take();
    notice(kShouldUpdateOnlineStatusKey, "A");
    EXPECT_TRUE(player().take().empty());
}

// The checks read the call list rather than `liveCamera`, because the fake keeps the last id after
// a stop and could not show a second start. A restart is expected to reset the play parameters
// before it plays.
TEST_F(QuadTileTest, TheSameCameraGoesOnWhilePlayingAndStartsAgainWhenStopped) {
    playing("A");
    player().take();
    tile().playWithCameraID("A");
    EXPECT_TRUE(player().take().empty()) << "the running stream is not touched";

    tile().playBtnPressed();  // stopped by the user
    EXPECT_EQ(player().take(), std::vector<std::string>{"PlayerStop"});
    tile().playWithCameraID("A");
    EXPECT_EQ(player().take(), (std::vector<std::string>{"reSetPlayParam", "play A"}));

    // Another camera switches the tile, and the pad with it.
    player().firstFrame();
    drainAll();
    // B was never set up, so it has the fake's defaults and starts at once.
    tile().playWithCameraID("B");
    EXPECT_EQ(player().liveCamera, "B");
    EXPECT_EQ(tile().ptzView()->cameraID(), "B");
}

TEST_F(QuadTileTest, EveryStopOrResetClearsTheSoundFlagAndBothIcons) {
    // The fake turns its sound on only while playing, and the tile has to agree by keeping its
    // flag and icon off.
    tile().playAudio();
    EXPECT_FALSE(tile().isVideoAudioPlaying()) << "no sound while nothing plays";
    EXPECT_EQ(tile().audioIcon(), "icon_speaker-off_dark_");

    struct Stop {
        const char* name;
        std::function<void(SmallScreenPlayer&)> run;
    };
    // Each entry ends a playing stream by another route, and all must leave the same state. The
    // retry entry first takes A offline, so that the retry cannot bring the stream back and hide a
    // flag that was not cleared.
    const Stop stops[] = {
        {"play/stop button", [](SmallScreenPlayer& t) { t.playBtnPressed(); }},
        {"reset", [](SmallScreenPlayer& t) { t.resetPlayer(); }},
        {"another camera", [](SmallScreenPlayer& t) { t.playWithCameraID("B"); }},
        {"camera gone offline, retried",
         [this](SmallScreenPlayer& t) {
             cameras()["A"].onlineState = 1;
             t.cameraRetryAction();
         }},
    };
    for (const Stop& stop : stops) {
        SCOPED_TRACE(stop.name);
        // An earlier round may have left A offline or disconnected, so both values are restored
        // before the stream is started again.
        cameras()["A"].onlineState = 2;
        cameras()["A"].connection = 2;
        playing("A");
        EXPECT_EQ(tile().playIcon(), "icon_stop_dark_");
        tile().playAudio();
        ASSERT_TRUE(tile().isVideoAudioPlaying());
        EXPECT_EQ(tile().audioIcon(), "icon_speaker-on_dark_");
        EXPECT_TRUE(player().audio);

        stop.run(tile());
        EXPECT_FALSE(tile().isVideoAudioPlaying());
        EXPECT_EQ(tile().audioIcon(), "icon_speaker-off_dark_");
        EXPECT_EQ(tile().playIcon(), "icon_play_dark_");
        EXPECT_FALSE(player().audio);
    }
}

// The first mute() must not reach the player at all. The second follows playAudio(), so exactly
// one stopAudio is expected after it.
TEST_F(QuadTileTest, MuteStopsTheSoundOnlyWhileItPlays) {
    playing("A");
    player().take();
    tile().mute();
    EXPECT_TRUE(player().take().empty()) << "no sound on: nothing to stop";
    tile().playAudio();
    tile().mute();
    EXPECT_EQ(player().take(), (std::vector<std::string>{"playAudio", "stopAudio"}));
    EXPECT_FALSE(tile().isVideoAudioPlaying());
}

TEST_F(QuadTileTest, ResetStopsAPlayingTileAndCoversItWithAFreshPanel) {
    playing("A");
    QWidget* before = tile().addCameraView();
    // The controls of the old panel are hidden before the reset. Finding them visible afterwards
    // shows that the panel was built anew, together with the changed pointer, which is compared
    // but never followed.
    tile().hideAddCameraBtn();
    tile().resetPlayer();
    drainAll();
    EXPECT_EQ(player().take().back(), "PlayerStop");
    EXPECT_FALSE(tile().currentCameraID().has_value());
    EXPECT_NE(tile().addCameraView(), before);
    EXPECT_TRUE(tile().addCameraView()->isVisible());
    for (QWidget* control : tile().addArray())
        EXPECT_TRUE(control->isVisible());
}

// Follows one camera from offline to playing. The fake's disConnect() turns an existing connection
// into 5, and its connect() only records the request, so nothing comes up until the test sets a
// status and posts the notice.
TEST_F(QuadTileTest, RetryReconnectsTheCameraAndShowsPreparing) {
    cameras()["A"].onlineState = 1;
    tile().playWithCameraID("A");
    ASSERT_EQ(player().status, 4);
    ASSERT_TRUE(player().retry);

    // Still offline: the same overlay again, no connection asked for.
    player().retry();
    EXPECT_EQ(player().status, 4);
    EXPECT_EQ(player().statusText, "play_error_offline");
    EXPECT_EQ(cameras().requests, std::vector<std::string>{"disConnect A"});

    // Back online: the record goes idle, a new connection is asked for and "preparing" shows.
    cameras().requests.clear();
    cameras()["A"].onlineState = 2;
    player().retry();
    EXPECT_EQ(cameras().requests, (std::vector<std::string>{"disConnect A", "connect A"}));
    EXPECT_EQ(player().status, 1);
    EXPECT_EQ(player().statusText, "play_preraring");

    // A failed connection offers retry again; the connection coming up later starts the stream.
    cameras()["A"].connection = 3;
    notice(kDisconnectionKey, "A");
    EXPECT_EQ(player().status, 4);
    cameras()["A"].connection = 2;
    notice(kShouldUpdateOnlineStatusKey, "A");
    EXPECT_EQ(player().liveCamera, "A");

    // The player's own retry control does the same.
    cameras().requests.clear();
    tile().VideoPlayerEventRetryAction();
    EXPECT_EQ(cameras().requests.front(), "disConnect A");
}

TEST_F(QuadTileTest, TheBadgeFollowsTheCloudStateAndTheConnectionNotices) {
    struct Row {
        const char* name;
        std::int64_t cloud;
        std::optional<int> connection;
        bool withdrawn;
        std::int64_t badge;
    };
    // The columns are cloud state, connection status, share withdrawn and expected badge. An
    // online camera (2) takes its badge from the connection: 1 gives 5, 4 gives 2, and no record
    // counts as online. A withdrawn share gives 6 although the camera is online and connected.
    const Row rows[] = {
        {"cloud offline", 1, 2, false, 2},      {"online, connected", 2, 2, false, 1},
        {"online, connecting", 2, 1, false, 5}, {"online, no record", 2, std::nullopt, false, 1},
        {"connection offline", 2, 4, false, 2}, {"upgrading", 4, 2, false, 4},
        {"hibernating", 8, 2, false, 5},        {"share withdrawn", 2, 2, true, 6},
    };
    // With the connection still at 1 the tile takes the camera without starting a stream.
    cameras()["A"].connection = 1;
    tile().playWithCameraID("A");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FakeCamera& a = cameras()["A"];
        a.cloudStatus = row.cloud;
        a.connection = row.connection;
        a.shareWithdrawn = row.withdrawn;
        // The pointer difference is the row's index: rows 0 to 3 are announced by the
        // online-status notice and rows 4 to 7 by the disconnection notice, so both have to
        // refresh the badge.
        notice(&row - rows < 4 ? kShouldUpdateOnlineStatusKey : kDisconnectionKey, "A");
        EXPECT_EQ(tile().statusView()->status(), row.badge);
    }
    cameras()["A"].cloudStatus = 1;
    notice(kShouldUpdateOnlineStatusKey, "B");
    EXPECT_EQ(tile().statusView()->status(), 6) << "another camera's notice changes nothing";
}

// The pad needs three things at once: a camera with pan and tilt, a running stream and the pointer
// inside. Each step below takes one of them away.
TEST_F(QuadTileTest, ThePadShowsUnderThePointerOnlyWhileAPanTiltCameraPlays) {
    cameras()["A"].ptz = "1";
    cameras()["A"].connection = 1;
    tile().playWithCameraID("A");
    tile().VideoPlayerEventMouseIn();
    EXPECT_FALSE(tile().ptzView()->isVisible()) << "nothing plays yet";

    cameras()["A"].connection = 2;
    playing("A");
    tile().VideoPlayerEventMouseIn();
    EXPECT_TRUE(tile().ptzView()->isVisible());
    EXPECT_TRUE(tile().topView()->isVisible()) << "the bars stay in the normal layout";
    tile().VideoPlayerEventMouseOut();
    EXPECT_FALSE(tile().ptzView()->isVisible());

    tile().VideoPlayerEventMouseIn();
    // No mouse-out is sent before the stop, so the stop itself has to hide the pad.
    tile().playBtnPressed();
    EXPECT_FALSE(tile().ptzView()->isVisible()) << "a stop takes the pad away";

    cameras()["B"].ptz = std::nullopt;
    playing("B");
    tile().VideoPlayerEventMouseIn();
    EXPECT_FALSE(tile().ptzView()->isVisible()) << "a camera without pan and tilt";
}

TEST_F(QuadTileTest, TheVideoFitsThePlayAreaAndTheFullScreenLayoutMovesTheOverlays) {
    struct Fit {
        int tileWidth;
        QRect video;
        QRect tracking;
        std::pair<int, int> resized;
    };
    // The video keeps 16:9 inside a play area 242 high. At width 400 the width limits it: 400 × 9
    // / 16 = 225, leaving 17 rows, and half of that rounds to y = 9. At width 500 the height
    // limits it: 242 × 16 / 9 is about 430, leaving 35 on each side. The tracking rectangle has
    // the same size but starts at 0, 0.
    const Fit fits[] = {
        {400, QRect(0, 9, 400, 225), QRect(0, 0, 400, 225), {400, 225}},
        {500, QRect(35, 0, 430, 242), QRect(0, 0, 430, 242), {430, 242}},
    };
    for (const Fit& f : fits) {
        tile().resize(f.tileWidth, 314);
        drainAll();
        EXPECT_EQ(tile().playHolderView()->geometry(), QRect(0, 32, f.tileWidth, 242));
        // The size passed here is not the tile's, and the expected rectangles do not depend on it.
        tile().updatePlayerLayout(QSize(1, 1));
        EXPECT_EQ(player().view()->geometry(), f.video);
        EXPECT_EQ(player().tracking, f.tracking);
        EXPECT_EQ(player().resized, f.resized);
    }

    tile().resize(400, 314);
    tile().updatePlayerLayout(QSize());
    const QRect video = player().view()->geometry();
    // QRect::bottom() is y + height - 1, so 1 is added to get the true edge. The video ends at 9 +
    // 225 = 234, which puts the pad at y = 234 - 12 - 100 = 122.
    EXPECT_EQ(tile().ptzView()->geometry(),
              QRect(video.x() + 12, video.bottom() + 1 - 12 - 100, 100, 100));
    EXPECT_EQ(tile().resolutionView()->geometry(), QRect(400 - 76 - 60, 314 - 7 - 25, 60, 25));

    cameras()["A"].relay = true;
    playing("A");
    // 585 of the 600 seconds leave 15, so the countdown is showing and its place can be checked in
    // both layouts.
    advance(585s, 1000ms);  // into the last 20 seconds
    ASSERT_NE(tile().countDown(), nullptr);
    ASSERT_TRUE(tile().countDown()->isVisible());
    EXPECT_EQ(tile().countDown()->geometry(), QRect((400 - 210) / 2, 242 - 15 - 25, 210, 25));

    // In full screen the bars leave the layout and the play area takes the whole tile. The
    // countdown then ends 15 above the tile's lower edge, at 299. While the pointer brings the
    // bars back it moves up to end at 267, and it returns when they go.
    tile().isFullscreenModel(true);
    EXPECT_FALSE(tile().topView()->isVisible());
    EXPECT_FALSE(tile().bottomView()->isVisible());
    EXPECT_FALSE(tile().resolutionView()->isVisible());
    EXPECT_EQ(tile().playHolderView()->geometry(), QRect(0, 0, 400, 314));
    const QRect full = player().view()->geometry();
    EXPECT_EQ(tile().ptzView()->geometry().bottom() + 1, full.bottom() + 1 - 44);
    EXPECT_EQ(tile().countDown()->geometry().bottom() + 1, 314 - 15);

    tile().VideoPlayerEventMouseIn();
    EXPECT_TRUE(tile().topView()->isVisible());
    EXPECT_TRUE(tile().bottomView()->isVisible());
    EXPECT_TRUE(tile().resolutionView()->isVisible());
    EXPECT_EQ(tile().countDown()->geometry().bottom() + 1, 314 - 47);
    tile().VideoPlayerEventMouseOut();
    EXPECT_FALSE(tile().topView()->isVisible());
    EXPECT_EQ(tile().countDown()->geometry().bottom() + 1, 314 - 15);

    tile().isFullscreenModel(false);
    EXPECT_TRUE(tile().topView()->isVisible());
    EXPECT_TRUE(tile().resolutionView()->isVisible());
    EXPECT_EQ(tile().playHolderView()->geometry(), QRect(0, 32, 400, 242));
}

TEST_F(QuadTileTest, ARelayStreamStopsAfterTenMinutesUnlessContinued) {
    cameras()["A"].relay = true;
    playing("A");
    // 25 seconds are left, still outside the last 20. The overlay may not exist yet at this point,
    // so a null pointer is accepted as well as a hidden view.
    advance(575s, 1000ms);
    EXPECT_TRUE(tile().countDown() == nullptr || !tile().countDown()->isVisible());
    advance(10s, 1000ms);
    ASSERT_NE(tile().countDown(), nullptr);
    EXPECT_TRUE(tile().countDown()->isVisible());
    // About 15 seconds should be left after 585; the range allows the count to be one off either
    // way.
    const std::int64_t left = std::stoll(tile().countDown()->countMsg());
    EXPECT_GE(left, 14);
    EXPECT_LE(left, 16);

    // Continue in the last 20 seconds: the overlay goes, the stream goes on, 600 s again.
    player().take();
    tile().countAction();
    EXPECT_FALSE(tile().countDown()->isVisible());
    EXPECT_TRUE(player().take().empty());
    // 570 seconds into the renewed 600 leave 30, so no overlay is due. If continuing had not
    // restarted the count, the old one would have run out long before. The next 40 seconds pass
    // the end at 600 and stop the stream.
    advance(570s, 1000ms);
    EXPECT_FALSE(tile().countDown()->isVisible());
    advance(40s, 1000ms);
    EXPECT_EQ(tile().countDown()->countMsg(), "0");
    EXPECT_TRUE(tile().countDown()->isVisible()) << "stopped: the overlay stays with continue";
    EXPECT_EQ(player().take().back(), "PlayerStop");
    EXPECT_FALSE(player().playing);
    EXPECT_EQ(tile().playIcon(), "icon_play_dark_");

    // Continue after the stop starts the stream again.
    tile().countAction();
    // The same action now finds a stopped stream, so it has to start it again instead of only
    // extending the time.
    EXPECT_FALSE(tile().countDown()->isVisible());
    EXPECT_EQ(player().take(), (std::vector<std::string>{"reSetPlayParam", "play A"}));
}

TEST_F(QuadTileTest, StoppingDuringTheLastSecondsOrADirectStreamShowsNoCountdown) {
    cameras()["A"].relay = true;
    playing("A");
    // The stop comes with 10 seconds left. The 30 seconds that follow run past the old end, so a
    // count still alive would show itself.
    advance(590s, 1000ms);
    ASSERT_TRUE(tile().countDown()->isVisible());
    tile().playBtnPressed();
    EXPECT_FALSE(tile().countDown()->isVisible());
    advance(30s, 1000ms);
    EXPECT_FALSE(tile().countDown()->isVisible()) << "the countdown was cancelled";

    cameras()["B"].relay = false;
    playing("B");
    // 700 seconds is longer than a relay stream's limit, so a direct stream that wrongly had one
    // would be stopped by now.
    advance(700s, 1000ms);
    EXPECT_FALSE(tile().countDown()->isVisible());
    EXPECT_TRUE(player().playing);
}

TEST_F(QuadTileTest, AResolutionIsSavedAndSentOnlyWhilePlaying) {
    cameras()["A"].savedQuality = "1";
    cameras()["A"].connection = 1;
    tile().playWithCameraID("A");
    // With nothing playing, the choice is refused with a message, and neither the saved quality
    // nor the camera may change.
    tile().didChangeResolution("2");
    EXPECT_EQ(cameras().huds, std::vector<std::string>{"play_msg_not_play"});
    EXPECT_EQ(cameras()["A"].savedQuality, "1");
    EXPECT_TRUE(cameras().requests.empty());

    cameras()["A"].connection = 2;
    // The tile already holds A, but no stream has started, so giving it the same id again starts
    // one now that the connection is up.
    playing("A");
    tile().didChangeResolution("2");
    EXPECT_EQ(cameras()["A"].savedQuality, "2");
    EXPECT_EQ(tile().resolutionView()->selectedQuliNum(), "2");
    EXPECT_EQ(cameras().requests, std::vector<std::string>{"quality A 2"});
    EXPECT_EQ(player().liveCamera, "A") << "the stream is not restarted";
}

TEST_F(QuadTileTest, TheButtonsHandTheTilesCameraToThePage) {
    std::vector<std::string> got;
    tile().setAddCamera([&] { got.push_back("add"); });
    tile().setDeleCamera([&](const std::string& id) { got.push_back("remove " + id); });
    tile().setCameraDetail([&](const std::string& id) { got.push_back("detail " + id); });
    tile().setAudioAction([&](const std::string& id) { got.push_back("sound " + id); });
    // Adding is tried while the tile is empty, and its callback takes no id. The other three
    // buttons are clicked after A is set and must each pass that id on.
    tile().addBtnPressed();
    cameras()["A"].connection = 1;
    tile().playWithCameraID("A");
    clickButton(tile().deleBtn());
    clickButton(tile().detailBtn());
    clickButton(tile().audioBtn());
    drainAll();
    EXPECT_EQ(got, (std::vector<std::string>{"add", "remove A", "detail A", "sound A"}));
    EXPECT_FALSE(tile().isVideoAudioPlaying()) << "the sound button changes nothing by itself";
}

TEST_F(QuadTileTest, TheRenderNoticeTakesOnlyYesOrNo) {
    auto& center = platform::NotificationCenter::defaultCenter();
    // Of the four payloads only the strings "yes" and "no" may reach the player; another word and
    // an empty std::any are ignored. Nothing drains the queue before the check, so the tile must
    // act during the post itself.
    center.post(SmallScreenPlayer::kQuadScreenPlayerShouldStopRender, std::any(std::string("yes")));
    center.post(SmallScreenPlayer::kQuadScreenPlayerShouldStopRender,
                std::any(std::string("maybe")));
    center.post(SmallScreenPlayer::kQuadScreenPlayerShouldStopRender, std::any());
    center.post(SmallScreenPlayer::kQuadScreenPlayerShouldStopRender, std::any(std::string("no")));
    EXPECT_EQ(player().renderStops, (std::vector<bool>{true, false}));
}

TEST(CameraStatusViewTest, EachStateIsDrawnOnItsBoxColourAndOthersChangeNothing) {
    CameraStatusView badge;
    badge.resize(64, 20);
    // The word for status n is at index n - 1. States 5 and 7 share one word.
    const char* keys[] = {"home_online",     "home_offline",   "set_off",        "set_upgrading",
                          "home_connecting", "common_deleted", "home_connecting"};
    for (int status = 1; status <= 7; ++status) {
        SCOPED_TRACE(status);
        badge.updateStatus(status);
        EXPECT_EQ(badge.status(), static_cast<unsigned>(status));
        EXPECT_EQ(badge.statusLabel()->text().toStdString(),
                  CameraLocalizedString(keys[status - 1]));
        const QImage shot = badge.grab().toImage();
        // The pixel lies halfway across and near the top edge, clear of the text. rgb() carries
        // alpha in its top byte, so the mask leaves only the colour to compare.
        EXPECT_EQ(shot.pixelColor(32, 2).rgb() & 0xFFFFFFu, badge.boxColor())
            << "the box behind the word";
    }
    // The loop above ended on 7, so a value outside 1 to 7 must leave that state and its word in
    // place.
    for (std::int64_t other : {0, 8, -1}) {
        badge.updateStatus(other);
        EXPECT_EQ(badge.status(), 7u);
        EXPECT_EQ(badge.statusLabel()->text().toStdString(),
                  CameraLocalizedString("home_connecting"));
    }
}

}  // namespace
