// The home window's rules as tables: the row status of a camera, the play-flow decision, the
// full-screen transitions, and the status badge's words and colours.
#include <gtest/gtest.h>

#include "macos/app/tests/AppTestEnv.h"
#include "macos/home/CameraViewModel.h"
#include "macos/home/HomeFullScreen.h"
#include "macos/home/HomePlayFlow.h"
#include "macos/home/MultiScreenPage.h"
#include "macos/kit/CameraStatusView.h"
#include "macos/quad/MultiScreenVC.h"
#include "macos/quad/SmallScreenPlayer.h"
#include "macos/support/CameraUtils.h"

namespace {

using Inputs = CameraViewModel::StatusInputs;

// Going by the case names, the inputs are: record present, shared, share valid, cloud status,
// connection state.
struct StatusCase {
    const char* name;
    Inputs in;
    // Empty means the rule gives no status at all, which is different from giving status 5 or 2.
    std::optional<unsigned> expected;
};

TEST(HomeStatusRule, EachRowOfTheRuleGivesItsStatus) {
    // The cases fix the precedence. A withdrawn share gives 6 with or without a record; next, a
    // missing record gives 5. Cloud status 1 gives 2 even with connection state 2. Only at cloud
    // status 2 does the connection decide: 2 gives 1, 1 gives 7, 6 gives 2, and 0, 3 and 5 give
    // nothing.
    const StatusCase cases[] = {
        {"no record, share withdrawn", {false, true, false, 2, 2}, 6u},
        {"no record, own camera", {false, false, true, 2, 2}, 5u},
        {"no record, valid share", {false, true, true, 1, 0}, 5u},
        {"record, share withdrawn beats online", {true, true, false, 2, 2}, 6u},
        {"offline in the cloud", {true, false, true, 1, 2}, 2u},
        {"upgrading", {true, false, true, 4, 2}, 4u},
        {"online and connected", {true, false, true, 2, 2}, 1u},
        {"online and connecting", {true, false, true, 2, 1}, 7u},
        {"online but disconnected", {true, false, true, 2, 6}, 2u},
        {"online, idle connection record", {true, false, true, 2, 5}, std::nullopt},
        {"online, failed connect", {true, false, true, 2, 3}, std::nullopt},
        {"online, no connection record", {true, false, true, 2, 0}, std::nullopt},
        {"dormant", {true, false, true, 8, 2}, std::nullopt},
    };
    for (const StatusCase& c : cases) {
        EXPECT_EQ(CameraViewModel::statusRule(c.in), c.expected) << c.name;
    }
}

// The inputs read: tab, record present, shared, share valid, cloud status, battery camera,
// connection state.
struct PlayCase {
    const char* name;
    HomePlayInputs in;
    HomePlayStep expected;
};

TEST(HomePlayFlow, EachCaseTakesItsBranch) {
    using S = HomePlayStep;
    // Several cases would play but for one input, which shows that it is checked: tab 2 or 3 wins
    // over a connected camera, and a withdrawn share over an online one. With cloud status 2 and
    // no connection, a battery camera gives Wake where another gives Offline; with cloud status 1
    // both give Offline.
    const PlayCase cases[] = {
        {"quad tab shown", {2, true, false, true, 2, false, 2}, S::OtherTab},
        {"alerts tab shown", {3, true, false, true, 2, false, 2}, S::OtherTab},
        {"record not arrived", {1, false, false, true, 2, false, 2}, S::NotReady},
        {"share withdrawn", {1, true, true, false, 2, false, 2}, S::DeletedByOwner},
        {"valid share plays", {1, true, true, true, 2, false, 2}, S::Play},
        {"offline in the cloud", {1, true, false, true, 1, false, 2}, S::Offline},
        {"online, not connected", {1, true, false, true, 2, false, 5}, S::Offline},
        {"online, connecting", {1, true, false, true, 2, false, 1}, S::Offline},
        {"connected", {1, true, false, true, 2, false, 2}, S::Play},
        {"battery online, asleep", {1, true, false, true, 2, true, 0}, S::Wake},
        {"battery online, connected", {1, true, false, true, 2, true, 2}, S::Play},
        {"battery offline in the cloud", {1, true, false, true, 1, true, 0}, S::Offline},
        {"upgrading camera", {1, true, false, true, 4, false, 2}, S::Offline},
    };
    for (const PlayCase& c : cases) {
        EXPECT_EQ(decidePlayFlow(c.in), c.expected) << c.name;
    }
}

// Holds the flags that tell the button's states apart; isFullScreenMode is left out and checked on
// its own below.
struct Flags {
    bool window, player, quit;
    bool operator==(const Flags&) const = default;
};

Flags flagsOf(const HomeFullScreen& f) {
    return {f.isWindowFull, f.isPlayerFull, f.isNeedQuitFullWindow};
}

// Sets the flags directly, so a case can start in any state without walking the transitions that
// lead to it; isFullScreenMode keeps its default.
HomeFullScreen stateOf(Flags flags) {
    HomeFullScreen f;
    f.isWindowFull = flags.window;
    f.isPlayerFull = flags.player;
    f.isNeedQuitFullWindow = flags.quit;
    return f;
}

TEST(HomeFullScreen, TheButtonMovesBetweenTheFourStates) {
    using B = HomeFullScreen::Button;
    // The order is window, player, quit. Quit separates the two collapsed full-screen states: with
    // it the button entered full screen, so the next press leaves it; without it the press only
    // brings the columns back.
    const Flags normal{false, false, false}, button{true, true, true}, system{true, false, false},
        collapsed{true, true, false};
    struct Case {
        const char* name;
        Flags from;
        B action;
        Flags to;
    };
    const Case cases[] = {
        {"normal: the button enters full screen collapsed", normal, B::ToggleWindow, button},
        {"button full screen: leaves full screen", button, B::ToggleWindow, normal},
        {"system full screen: collapses", system, B::Apply, collapsed},
        {"system collapsed: restores", collapsed, B::Apply, system},
        {"collapsed outside full screen: nothing",
         {false, true, false},
         B::Nothing,
         {false, true, false}},
    };
    for (const Case& c : cases) {
        HomeFullScreen f = stateOf(c.from);
        // This call also moves the flags, so it has to come before the check of the resulting
        // state and may be made only once.
        EXPECT_EQ(f.button(), c.action) << c.name;
        EXPECT_TRUE(flagsOf(f) == c.to) << c.name;
    }
}

TEST(HomeFullScreen, LeavingByTheWindowsOwnControlAlwaysReturnsToNormal) {
    for (Flags from :
         {Flags{true, true, true}, Flags{true, false, false}, Flags{true, true, false}}) {
        HomeFullScreen f = stateOf(from);
        f.didEnter();
        EXPECT_TRUE(f.isFullScreenMode);
        // willExit answers whether the columns were collapsed, so it is true for the first and
        // third start and false for plain system full screen.
        EXPECT_EQ(f.willExit(), from.player);
        EXPECT_FALSE(f.isNeedQuitFullWindow);
        f.didExit();
        // The extra parentheses keep the commas inside the braces from splitting the macro's
        // argument.
        EXPECT_TRUE(flagsOf(f) == (Flags{false, false, false}));
        EXPECT_FALSE(f.isFullScreenMode);
    }
    // The window's own control from normal: system full screen, columns shown.
    HomeFullScreen f;
    // No button() call comes first, so nothing asks for collapsed columns and isPlayerFull stays
    // false.
    f.willEnter();
    f.didEnter();
    EXPECT_TRUE(flagsOf(f) == (Flags{true, false, false}));
}

// The badge is a widget and needs a running QApplication, unlike the plain rules above.
class HomeBadge : public AppTest {};

TEST_F(HomeBadge, EachStatusShowsItsWordAndColour) {
    CameraStatusView badge;
    // Before the first updateStatus the badge has the look of status 5: grey, with the connecting
    // word.
    EXPECT_EQ(badge.boxColor(), 0x95A5ADu);
    EXPECT_EQ(badge.statusLabel()->text().toStdString(), CameraLocalizedString("home_connecting"));
    struct Case {
        unsigned status;
        unsigned rgb;
        const char* key;
    };
    // Word and colour are both checked because neither is enough alone: 5 and 7 share the word but
    // not the colour, while 2, 5 and 6 share the grey.
    const Case cases[] = {{1, 0x68BF39, "home_online"},     {2, 0x95A5AD, "home_offline"},
                          {3, 0x61727A, "set_off"},         {4, 0xFBB507, "set_upgrading"},
                          {5, 0x95A5AD, "home_connecting"}, {6, 0x95A5AD, "common_deleted"},
                          {7, 0xFFB74D, "home_connecting"}};
    for (const Case& c : cases) {
        badge.updateStatus(c.status);
        EXPECT_EQ(badge.boxColor(), c.rgb) << c.status;
        EXPECT_EQ(badge.statusLabel()->text().toStdString(), CameraLocalizedString(c.key))
            << c.status;
        // If a lookup gave back the key itself, the comparison above would still pass with the
        // same wrong text on both sides.
        EXPECT_NE(CameraLocalizedString(c.key), c.key) << "the strings table has " << c.key;
        // Placed as a row places it (64 by 20, right edge at 200), the word stays inside its
        // box: the badge widens to the left.
        QWidget row;
        row.resize(240, 60);
        CameraStatusView placed(&row);
        placed.updateStatus(c.status);
        placed.setGeometry(200 - 64, 20, 64, 20);
        const QRect box = placed.statusBGView()->geometry();
        // QRect::right() is left + width - 1, so the edge at 200 reads 199. It must hold for the
        // longest word too, since the growth goes to the left.
        EXPECT_EQ(placed.geometry().right(), 200 - 1) << c.key;
        EXPECT_EQ(placed.statusLabel()->geometry(), box) << c.key;
        // The 8 is the least spare width the box must leave around the word.
        EXPECT_LE(
            placed.statusLabel()->fontMetrics().horizontalAdvance(placed.statusLabel()->text()) + 8,
            box.width())
            << c.key;
        EXPECT_GE(box.left(), 0) << c.key;
    }
    // Values outside 1 to 7 leave the badge as it was.
    for (unsigned other : {0u, 8u, 99u}) {
        badge.updateStatus(other);
        // The expected colour is that of status 7, the last row of the table, so this check
        // depends on the order of the cases.
        EXPECT_EQ(badge.boxColor(), 0xFFB74Du) << other;
    }
}

class QuadPageInstall : public AppTest {};

// The program's quad tab shows the quad view's page of four tiles, and what the home window asks
// of its page reaches that page.
TEST_F(QuadPageInstall, TheProgramsPageIsTheQuadViewsFourTilePage) {
    std::unique_ptr<MultiScreenPage> page = makeQuadScreenPage();
    auto* quad = qobject_cast<MultiScreenVC*>(page->view());
    // Stops the test here, because the tiles are reached through this pointer below.
    ASSERT_NE(quad, nullptr);
    for (int i = 0; i < 4; ++i)
        EXPECT_NE(quad->tile(i), nullptr) << i;
    page->setFullAction([] {});
    // An empty camera list and an empty group name are valid input; after it and stopAll no tile
    // may hold a camera id.
    page->playWithCameraList({}, "");
    page->updateVCLayout(QSizeF(800, 530));
    page->stopAll();
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(quad->tile(i)->currentCameraID().has_value()) << i;
}

}  // namespace
