// The quad page on the offscreen platform with four tiles on stand-in players and cameras, the
// group store on a private defaults file and the manual clock: which tiles open and close as
// groups change, the deferred starts and their cancelling, sound on one tile at most, removing
// cameras through the confirmation sheet, the editor overlay and full screen.

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include "QuadSignedInFixture.h"
#include "QuadTileFakes.h"
#include "macos/kit/ColorHex.h"
#include "macos/kit/ZQButton.h"
#include "macos/quad/CameraSelectionVC.h"
#include "macos/quad/CreatGroupCell.h"
#include "macos/quad/MultiScreenVC.h"
#include "macos/quad/SmallScreenPlayer.h"
#include "macos/registry/DevicesManager.h"
#include "macos/session/Login.h"

using namespace std::chrono_literals;

namespace {

class QuadPageTest : public SignedInQuadTest {
  protected:
    void SetUp() override {
        SignedInQuadTest::SetUp();
        // One camera more than there are tiles, so a group can name a camera that finds no place.
        registry_->setDevicesArray({"A", "B", "C", "D", "E"});
        cameras_ = std::make_shared<FakeTileCameras>();
        page_ = std::make_unique<MultiScreenVC>([this](int, QWidget* parent) {
            auto player = std::make_unique<FakeTilePlayer>();
            // The raw pointer is taken before the tile receives the player, and stays good only
            // while the page lives. The tests rely on the creation order: players_[0] belongs to
            // tile(0), which groups call tile 1.
            players_.push_back(player.get());
            return new SmallScreenPlayer(std::move(player), cameras_, parent);
        });
        page_->resize(800, 580);
        page_->show();
        drainAll();
    }
    void TearDown() override {
        // The page goes first, and work still queued runs while the registry and the defaults are
        // in place; the base class then takes those away.
        page_.reset();
        drainAll();
        SignedInQuadTest::TearDown();
    }
    // Stores a group and shows it; the tiles start 10 ms later.
    std::string show(const std::string& name,
                     const std::vector<std::pair<std::string, std::int64_t>>& cameras,
                     bool wait = true) {
        const std::string id = groups().saveGroup(name, cameras, std::nullopt);
        // The store takes the camera first and the tile second, while singleCameraModel begins
        // with the tile, so each pair is turned round.
        std::vector<singleCameraModel> list;
        for (const auto& [camera, tile] : cameras)
            list.push_back({tile, camera});
        page().playWithCameraList(list, id);
        // Four steps of 5 ms take the clock past the 10 ms delay. Without the wait the starts are
        // still pending on return, which the cancelling test needs.
        if (wait)
            advance(20ms, 5ms);
        return id;
    }
    // Every tile's first frame comes.
    void framesCome() {
        // Players without a camera and those already playing are passed over, so a second call
        // gives nobody a second first frame.
        for (FakeTilePlayer* p : players_)
            if (!p->liveCamera.empty() && !p->playing)
                p->firstFrame();
        drainAll();
    }
    std::vector<std::string> tileCameras() const {
        std::vector<std::string> out;
        for (int i = 0; i < 4; ++i)
            out.push_back(page_->tile(i)->currentCameraID().value_or("-"));
        return out;
    }
    // For each tile: "add" (panel with controls), "blank" (panel without) or "camera".
    std::vector<std::string> panels() const {
        std::vector<std::string> out;
        for (int i = 0; i < 4; ++i) {
            // isVisible() is true only when all parents are shown too, so this reading depends on
            // the page having been shown in SetUp. The first control stands for the whole set.
            const SmallScreenPlayer* t = page_->tile(i);
            if (!t->addCameraView()->isVisible())
                out.push_back("camera");
            else
                out.push_back(t->addArray().front()->isVisible() ? "add" : "blank");
        }
        return out;
    }
    std::vector<bool> sound() const {
        std::vector<bool> out;
        for (int i = 0; i < 4; ++i)
            out.push_back(page_->tile(i)->isVideoAudioPlaying());
        return out;
    }
    void answerSheet(const char* button) {
        // The sheet must already be open. A failed ASSERT here leaves only this helper, and the
        // calling test goes on with its own checks.
        QMessageBox* sheet = page().removeSheet();
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(sheet->text().toStdString(), "common_tips");
        EXPECT_EQ(sheet->informativeText().toStdString(), "quadScreen_remove");
        QAbstractButton* chosen = nullptr;
        // Buttons are found by their text, which in these tests is the bare text key, such as
        // "common_cancel".
        for (QAbstractButton* b : sheet->buttons())
            if (b->text().toStdString() == button)
                chosen = b;
        ASSERT_NE(chosen, nullptr);
        chosen->click();
        drainAll();
    }
    MultiScreenVC& page() { return *page_; }

    std::shared_ptr<FakeTileCameras> cameras_;
    std::vector<FakeTilePlayer*> players_;
    std::unique_ptr<MultiScreenVC> page_;
};

TEST_F(QuadPageTest, AGroupFillsItsTilesAndTheLowestFreeTileOffersAdding) {
    EXPECT_EQ(panels(), (std::vector<std::string>{"add", "blank", "blank", "blank"}));
    EXPECT_TRUE(defaultsHandle_->object(groups().key()).has_value()) << "the user's groups exist";

    // E asks for tile 7, which a page of four does not have, so it is left out without disturbing
    // B and D. Tiles 1 and 3 stay free, and only the lower one shows the add controls.
    show("Yard", {{"B", 2}, {"D", 4}, {"E", 7}});
    EXPECT_EQ(page().groupName()->text().toStdString(), "Yard");
    EXPECT_EQ(tileCameras(), (std::vector<std::string>{"-", "B", "-", "D"}));
    EXPECT_EQ(panels(), (std::vector<std::string>{"add", "camera", "blank", "camera"}));
    EXPECT_EQ(players_[1]->liveCamera, "B");
    framesCome();

    // Another group: B stays in tile 2 and goes on, D's tile closes, A opens in tile 1.
    for (FakeTilePlayer* p : players_)
        p->take();
    // The calls recorded so far were just taken away, so what take() returns below comes from this
    // switch alone.
    show("Porch", {{"A", 1}, {"B", 2}});
    EXPECT_EQ(page().groupName()->text().toStdString(), "Porch");
    EXPECT_EQ(tileCameras(), (std::vector<std::string>{"A", "B", "-", "-"}));
    EXPECT_TRUE(players_[1]->take().empty()) << "B is not restarted";
    EXPECT_EQ(players_[3]->take(), std::vector<std::string>{"PlayerStop"});
    EXPECT_EQ(panels(), (std::vector<std::string>{"camera", "camera", "add", "blank"}));

    show("All", {{"A", 1}, {"B", 2}, {"C", 3}, {"D", 4}});
    EXPECT_EQ(panels(), (std::vector<std::string>{"camera", "camera", "camera", "camera"}));

    // After stopping, the page must look as it did at the start: no name, an empty id, and adding
    // offered in tile 1 only.
    page().stopAll();
    EXPECT_EQ(page().groupName()->text().toStdString(), "");
    EXPECT_EQ(page().groupID(), std::string());
    EXPECT_EQ(tileCameras(), (std::vector<std::string>{"-", "-", "-", "-"}));
    EXPECT_EQ(panels(), (std::vector<std::string>{"add", "blank", "blank", "blank"}));
}

TEST_F(QuadPageTest, AnEditedGroupClosesTheTilesOfRemovedCamerasAndOpensTheNewOnes) {
    const std::string id = show("Yard", {{"A", 1}, {"B", 2}, {"C", 3}});
    framesCome();
    for (FakeTilePlayer* p : players_)
        p->take();

    // The editor saved the group with B gone, C moved from tile 3 to tile 4 and D added in 2;
    // the home window shows the same group again.
    groups().saveGroup("Yard", {{"A", 1}, {"D", 2}, {"C", 4}}, id);
    // The id is the one already shown, so the page must compare the cameras tile by tile and
    // cannot treat an equal id as nothing to do.
    page().playWithCameraList({{1, "A"}, {2, "D"}, {4, "C"}}, id);
    // Checked before the clock moves: closing happens within the call, and only the opening of
    // tiles is put off.
    EXPECT_EQ(players_[2]->take(), std::vector<std::string>{"PlayerStop"}) << "tile 3 closes";
    advance(20ms, 5ms);
    EXPECT_EQ(tileCameras(), (std::vector<std::string>{"A", "D", "-", "C"}));
    EXPECT_TRUE(players_[0]->take().empty()) << "A goes on untouched";
    EXPECT_EQ(players_[1]->take(), (std::vector<std::string>{"reSetPlayParam", "play D"}));
    // A camera that changes tiles is not carried over: C was stopped in tile 3 and starts afresh
    // on the player of tile 4.
    EXPECT_EQ(players_[3]->take(), (std::vector<std::string>{"reSetPlayParam", "play C"}));
    EXPECT_EQ(panels(), (std::vector<std::string>{"camera", "camera", "add", "camera"}));
}

TEST_F(QuadPageTest, StartsWaitTenMillisecondsAndAreDroppedWhenTheGroupChangesOrAllStops) {
    show("Yard", {{"A", 1}, {"B", 2}}, false);
    advance(5ms, 1ms);
    EXPECT_EQ(tileCameras(), (std::vector<std::string>{"-", "-", "-", "-"}));
    // 5 ms and 6 ms make 11 ms in all, just past the delay of 10 ms, while the check above at 5 ms
    // still found every tile empty.
    advance(6ms, 1ms);
    EXPECT_EQ(tileCameras(), (std::vector<std::string>{"A", "B", "-", "-"}));

    page().stopAll();
    show("Porch", {{"C", 3}, {"D", 4}}, false);
    // Stops while the starts of C and D are pending; the 50 ms that follow would be ample for them
    // to run if they had survived.
    page().stopAll();
    advance(50ms, 5ms);
    EXPECT_EQ(tileCameras(), (std::vector<std::string>{"-", "-", "-", "-"}));
    // Empty tiles are not proof enough, so the players are asked too: none may have been handed C
    // or D.
    for (FakeTilePlayer* p : players_)
        EXPECT_TRUE(p->liveCamera != "C" && p->liveCamera != "D");

    show("Porch", {{"C", 3}, {"D", 4}}, false);
    // Replaces Porch before its 10 ms are over. A start of Porch left behind would show up as C
    // and D in tiles 3 and 4, which Yard does not use.
    show("Yard", {{"A", 1}}, false);
    advance(50ms, 5ms);
    EXPECT_EQ(tileCameras(), (std::vector<std::string>{"A", "-", "-", "-"}))
        << "only the group shown last starts";
}

TEST_F(QuadPageTest, SoundPlaysOnOneTileAtMost) {
    (*cameras_)["C"].connection = 1;  // connecting: its tile shows no video
    show("Yard", {{"A", 1}, {"B", 2}, {"C", 3}});
    framesCome();
    const std::vector<bool> silent{false, false, false, false};

    page().audioActionWithId("A");
    EXPECT_EQ(sound(), (std::vector<bool>{true, false, false, false}));
    // Asking for another tile moves the sound: A falls silent in the same call, both in the tile's
    // flag and at its player.
    page().audioActionWithId("B");
    EXPECT_EQ(sound(), (std::vector<bool>{false, true, false, false}));
    EXPECT_FALSE(players_[0]->audio);
    EXPECT_TRUE(players_[1]->audio);
    // Asking for the tile that already has the sound turns it off.
    page().audioActionWithId("B");
    EXPECT_EQ(sound(), silent);

    page().audioActionWithId("A");
    // A has the sound at this point, so the silence below shows that the request for C muted A
    // although C itself could not play.
    page().audioActionWithId("C");
    EXPECT_EQ(sound(), silent) << "a tile without video mutes all and plays nothing";

    // The sound button of a tile reaches the page.
    clickButton(page().tile(1)->audioBtn());
    drainAll();
    EXPECT_EQ(sound(), (std::vector<bool>{false, true, false, false}));
}

TEST_F(QuadPageTest, RemovingACameraAsksFirstAndKeepsTheRestOfTheGroup) {
    NoticeRecorder updates(QuadGroupStore::UpdateNotification);
    const std::string id = show("Yard", {{"A", 1}, {"B", 2}, {"C", 4}});
    framesCome();
    // Drops whatever saving the group recorded, so that the list below holds only the notice of
    // the removal.
    updates.objects.clear();

    page().deleteCameraWithIndex("B");
    answerSheet("common_cancel");
    // Four entries are the group's name and its three cameras, so cancelling removed nothing.
    EXPECT_EQ(groups().readGroup(id)->size(), 4u);
    EXPECT_EQ(tileCameras(), (std::vector<std::string>{"A", "B", "-", "C"}));

    clickButton(page().tile(1)->deleBtn());
    drainAll();
    answerSheet("common_confirm");
    const auto kept = groups().readGroup(id);
    ASSERT_TRUE(kept);
    // C keeps tile 4: the cameras that remain are not moved up into the gap. The first entry holds
    // the group's name.
    EXPECT_EQ(*kept, (QuadGroupStore::Group{{"ZQC", "Yard"}, {"A", "1"}, {"C", "4"}}));
    EXPECT_EQ(updates.objects, std::vector<std::string>{id});
    EXPECT_EQ(tileCameras(), (std::vector<std::string>{"A", "-", "-", "C"}));
    // Tiles 2 and 3 are both free now, and the lower one gets the controls.
    EXPECT_EQ(panels()[1], "add") << "the freed tile offers adding";
    EXPECT_FALSE(players_[1]->playing);
    EXPECT_TRUE(players_[0]->playing);
}

TEST_F(QuadPageTest, RemovingTheLastCameraRemovesTheGroupAndEmptiesThePage) {
    NoticeRecorder updates(QuadGroupStore::UpdateNotification);
    const std::string id = show("Yard", {{"D", 3}});
    framesCome();
    updates.objects.clear();
    page().deleteCameraWithIndex("D");
    answerSheet("common_confirm");
    EXPECT_FALSE(groups().readGroup(id).has_value());
    // A group that is gone is announced by a fixed marker in place of its id, and no ordinary
    // update notice comes along with it.
    EXPECT_EQ(updates.objects, std::vector<std::string>{QuadGroupStore::GroupDeleted});
    EXPECT_EQ(page().groupName()->text().toStdString(), "");
    EXPECT_EQ(page().groupID(), std::string());
    EXPECT_EQ(panels(), (std::vector<std::string>{"add", "blank", "blank", "blank"}));
    EXPECT_FALSE(players_[2]->playing);
}

TEST_F(QuadPageTest, TheEditorOpensOncePerRequestOnTheShownGroup) {
    page().showAddCameraVC();
    ASSERT_TRUE(page().isShowSelection());
    CameraSelectionVC* editor = page().seltionVC();
    ASSERT_NE(editor, nullptr);
    // Centred on the page of 800 × 580, with the corner at (175, 95).
    EXPECT_EQ(editor->geometry(), QRect((800 - 450) / 2, (580 - 390) / 2, 450, 390));
    EXPECT_FALSE(editor->groupID().has_value()) << "no group shown: a new group";
    // A second request while the editor is open must not create another one.
    page().showAddGroupView();
    EXPECT_EQ(page().seltionVC(), editor);
    editor->closeAction();
    EXPECT_FALSE(page().isShowSelection());
    EXPECT_FALSE(editor->isVisible());

    const std::string id = show("Yard", {{"A", 1}});
    // A fills tile 1, so the add controls are in tile 2, which is tile(1).
    clickButton(page().tile(1)->addArray().front());  // an add control
    drainAll();
    ASSERT_TRUE(page().isShowSelection());
    EXPECT_EQ(page().seltionVC(), editor) << "the editor is kept";
    EXPECT_EQ(editor->groupID(), id);
    editor->closeAction();

    // Yard is still shown, yet this way in asks for a new group, whereas the add control above
    // opened the editor on Yard itself.
    page().showAddGroupView();
    EXPECT_FALSE(editor->groupID().has_value()) << "a new group, whatever is shown";
}

TEST_F(QuadPageTest, TheGridSplitsThePageAndFullScreenReachesEveryTile) {
    // A strip of 32 stays free above the tiles and a line of 1 between them. That leaves 799
    // across and 547 down, and the odd pixel goes to the left column and the upper row: 400 + 399
    // and 274 + 273.
    EXPECT_EQ(page().tile(0)->geometry(), QRect(0, 32, 400, 274));
    EXPECT_EQ(page().tile(1)->geometry(), QRect(401, 32, 399, 274));
    EXPECT_EQ(page().tile(2)->geometry(), QRect(0, 307, 400, 273));
    EXPECT_EQ(page().tile(3)->geometry(), QRect(401, 307, 399, 273));

    int toggles = 0;
    page().setFullAction([&] { ++toggles; });
    clickButton(page().fullscrrenBtn());
    drainAll();
    EXPECT_EQ(toggles, 1);
    // The click only runs the action. The icon changes once the window reports the new state
    // through the two calls below.
    EXPECT_EQ(page().fullscreenImage(), "icon_full-screen_white_") << "the window tells it";

    page().updateFullscreenIcon();
    page().playerFullscreenModel(true);
    EXPECT_EQ(page().fullscreenImage(), "icon_small-screen_white_");
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(page().tile(i)->isFullscreen());
    page().updateFullscreenIcon();
    page().playerFullscreenModel(false);
    EXPECT_EQ(page().fullscreenImage(), "icon_full-screen_white_");
    EXPECT_FALSE(page().fullscrrenBtn()->isSelected());
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(page().tile(i)->isFullscreen());

    page().updateVCLayout(QSize(800, 580));
    // The height is the limit for a 16:9 picture: 202 × 16 / 9 is 359 after rounding down, while
    // the full width of 400 would need a height of 225.
    EXPECT_EQ(players_[0]->resized, (std::pair<int, int>{359, 202})) << "a play area of 400 × 202";
}

TEST_F(QuadPageTest, TheDetailButtonHandsTheCameraToTheSingleView) {
    NoticeRecorder details(kquadGotoCameraDetail);
    show("Yard", {{"C", 4}});
    clickButton(page().tile(3)->detailBtn());
    drainAll();
    // Comparing the whole list also proves that one click sends one notice.
    EXPECT_EQ(details.objects, std::vector<std::string>{"C"});
}

}  // namespace

namespace {

TEST(CreatGroupCellTest, TheCardFillsTheRowLessItsMarginsAndAClickRunsTheTapAction) {
    CreatGroupCell cell;
    cell.resize(260, CreatGroupCell::kRowHeight);
    cell.show();
    drainAll();
    // Margins of 12 on both sides leave 260 − 24 = 236. The button's rectangle below starts at (0,
    // 0) because it is relative to the card.
    EXPECT_EQ(cell.background()->geometry(), QRect(12, 7, 236, 32));
    EXPECT_EQ(cell.titleLabel()->text().toStdString(), "quadScreen_creatGroup");
    EXPECT_EQ(cell.button()->geometry(), QRect(0, 0, 236, 32));
    clickButton(cell.button());  // no action set: nothing happens
    int taps = 0;
    cell.setTapAction([&] { ++taps; });
    clickButton(cell.button());
    EXPECT_EQ(taps, 1);
    const QImage shot = cell.grab().toImage();
    // The sampled point lies three pixels below the card's upper edge at 7, so it shows the card
    // and not the row behind it.
    EXPECT_EQ(shot.pixelColor(130, 10), colorWithRGB(0xDDE9FF)) << "the card's colour";
}

}  // namespace
