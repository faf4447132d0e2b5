// The home window as a user sees it, end to end in the demo world: run as the command of
// testbed/world/world.py under Xvfb, once without a window manager and once under openbox
// (ZQ_WORLD_WM=openbox: the test starts it). The window is driven through the X server with the
// pointer (testbed/x11/xdrive.py) and judged on screenshots of the screen, region by region:
// the side bar's buttons, each list card's name and state badge, the title, the control bar,
// the pan-tilt pad (pressed and held, the simulated camera receives the steps), the colour bars
// of a camera behind the base station, and the group editor's cards.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QLineEdit>
#include <QProcess>
#include <QScreen>
#include <QScrollArea>
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "WindowWorldFixture.h"
#include "macos/app/AppDelegate.h"
#include "macos/app/SideTabView.h"
#include "macos/home/HomeListView.h"
#include "macos/home/MultiScreenPage.h"
#include "macos/home/ZQCameraCell.h"
#include "macos/kit/CameraStatusView.h"
#include "macos/kit/ColorHex.h"
#include "macos/kit/KVRBAnswerButton.h"
#include "macos/kit/NMBCameraPreviewManager.h"
#include "macos/kit/ZLImage.h"
#include "macos/kit/ZQButton.h"
#include "macos/live/ui/BottomControlView.h"
#include "macos/live/ui/PtzControlView.h"
#include "macos/live/ui/ZQIndicatorView.h"
#include "macos/quad/CameraSelectionVC.h"
#include "macos/quad/SelectionItem.h"
#include "macos/quad/SmallScreenPlayer.h"
#include "macos/support/CameraUtils.h"
#include "testbed/Patience.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testbed::patience;

namespace {

class HomeWindowLookTest : public WindowWorldFixture {
  protected:
    // The lines the simulated camera printed for its pan-tilt messages.
    std::vector<std::string> ptzLines(const std::string& did) const {
        return cameraLines(did, "PTZ ");
    }
};

TEST_F(HomeWindowLookTest, TheWholeWindowDrawsAndAnswersThePointer) {
    AppDelegate delegate([] { return new ZQHomeVC(); });
    // The base station is off when the account signs in: its camera c3 connects only later.
    ASSERT_EQ(session_->world().command("kill", "s1").value("state", ""), "offline");
    ASSERT_TRUE(session_->signIn()) << session_->lastError();
    ZQHomeVC& home = open();
    ASSERT_NO_FATAL_FAILURE(showWhole());
    ASSERT_TRUE(waitFor(
        [&] {
            return !home.loadingView() && rowOf("c2") >= 0 && rowOf("c3") >= 0 &&
                   statusOf("c2") == 1 && statusOf("c1") == 1;
        },
        90s));
    const std::vector<QColor> bars = expectedBars();
    ASSERT_EQ(bars.size(), static_cast<size_t>(kBars));
    QWidget* view = home.player()->view();
    ZQIndicatorView* status = home.player()->StatusView();

    // c3, picked while its base station is off, says so; once the base station is back, c3
    // plays in this view without being picked again.
    ZQCameraCell* c3 = cardOf("c3");
    ASSERT_NE(c3, nullptr);
    clickOn(c3);
    ASSERT_TRUE(waitFor([&] { return home.currentSelIndex() == rowOf("c3"); }, 10s))
        << "the click on c3's card did not select it";
    EXPECT_EQ(home.deviceNameLabel()->text().toStdString(), "c3");
    ASSERT_TRUE(waitFor([&] { return status->isVisible(); }, 10s));
    EXPECT_FALSE(status->statusText().isEmpty());
    // The picture of the camera that played before goes; the screen follows the window's
    // drawing as fast as the machine lets it.
    waitFor([&] { return !showsBars(view, bars); }, patience(10s));
    EXPECT_FALSE(showsBars(view, bars)) << "the former camera's picture stayed when c3 was picked";
    ASSERT_EQ(session_->world().command("start", "s1").value("state", ""), "online");
    const bool c3Plays = waitFor([&] { return playing() && showsBars(view, bars); }, 120s);
    if (!c3Plays) {
        keepScreen("c3");
    }
    ASSERT_TRUE(c3Plays) << "c3 does not play (playing: " << playing()
                         << "); the player says: " << status->statusText().toStdString();
    // While a camera behind the base station plays, its own card takes its picture (the
    // pictures come over the station's channel; the preview is still the camera's).
    const QImage placeholder = NMBCameraPreviewManager::sharedManager().resizeImage(
        ZLImage::defaultPlaceHolder(), ZQCameraCell::kPictureSize);
    auto cardPictured = [&](const std::string& id) {
        return waitFor(
            [&] {
                ZQCameraCell* card = cardOf(id);
                return NMBCameraPreviewManager::sharedManager().previewImageWithCameraId(id) &&
                       card && card->shownImage() != placeholder;
            },
            30s);
    };
    EXPECT_TRUE(cardPictured("c3")) << "c3's card has no picture while it plays";
    // c6, the station's doorbell, plays through it too.
    ZQCameraCell* c6 = cardOf("c6");
    ASSERT_NE(c6, nullptr);
    clickOn(c6);
    ASSERT_TRUE(waitFor([&] { return home.currentSelIndex() == rowOf("c6"); }, 10s));
    EXPECT_EQ(home.deviceNameLabel()->text().toStdString(), "c6");
    EXPECT_TRUE(waitFor([&] { return playing() && showsBars(view, bars); }, 60s))
        << "c6 does not play; the player says: " << status->statusText().toStdString();
    EXPECT_TRUE(cardPictured("c6")) << "c6's card has no picture while it plays";

    // A camera picked with the pointer: c2, shared with the account, without an alias.
    ZQCameraCell* c2 = cardOf("c2");
    ASSERT_NE(c2, nullptr);
    clickOn(c2);
    ASSERT_TRUE(waitFor([&] { return home.currentSelIndex() == rowOf("c2"); }, 10s))
        << "the click on c2's card did not select it; at "
        << c2->mapToGlobal(c2->rect().center()).x() << ","
        << c2->mapToGlobal(c2->rect().center()).y() << " is "
        << (QApplication::widgetAt(c2->mapToGlobal(c2->rect().center()))
                ? QApplication::widgetAt(c2->mapToGlobal(c2->rect().center()))
                      ->metaObject()
                      ->className()
                : "nothing")
        << "; window at " << window_->geometry().x() << "," << window_->geometry().y() << " frame "
        << window_->frameGeometry().x() << "," << window_->frameGeometry().y() << " selected "
        << home.currentSelIndex() << " visible " << c2->isVisible();
    ASSERT_TRUE(waitFor([&] { return playing() && showsBars(home.player()->view(), bars); }, 60s))
        << "c2's bars are not on the screen";
    settle(500ms);

    // The side bar: white, its tab buttons drawn with their icons and words.
    SideTabView* side = home.sideTabView();
    EXPECT_GT(share(onScreen(home.leftColumn()), Qt::white), 0.5) << "the side bar is not white";
    for (QWidget* tab : std::initializer_list<QWidget*>{side->cameraBtn(), side->quadScrBtn(),
                                                        side->alertBtn(), side->localBtn()}) {
        SCOPED_TRACE(tab->objectName().toStdString() + " " +
                     std::to_string(tab->mapTo(window_.get(), QPoint()).y()));
        EXPECT_GT(drawnOnScreen(tab), 0.9) << "the screen does not show the side bar's button";
        EXPECT_GT(marks(tab, Qt::white), 0.02) << "the side bar's button has no icon or word";
    }

    // Each visible card: its name, as the list names it, and its state badge in its colour.
    for (const auto& row : home.cameraModelList()) {
        ZQCameraCell* card = cardOf(row.cameraID);
        if (!card || !card->isVisible() || card->visibleRegion().boundingRect() != card->rect()) {
            continue;
        }
        SCOPED_TRACE(row.cameraID);
        EXPECT_EQ(card->cameraName()->text().toStdString(), row.shownName());
        EXPECT_GT(drawnOnScreen(card), 0.9) << "the screen does not show the card";
        EXPECT_GT(marks(card->cameraName(), card->cameraName()->grab().toImage().pixelColor(0, 0)),
                  0.005)
            << "no name on the card";
        CameraStatusView* badge = card->statusView();
        const QImage shown = onScreen(badge);
        EXPECT_GT(share(shown, colorWithRGB(badge->boxColor()), 12), 0.4)
            << "the badge is not in its colour";
        EXPECT_GT(share(shown, Qt::white, 60), 0.02) << "the badge has no word";
    }

    // The title: the camera's name in white letters on the dark bar.
    EXPECT_EQ(home.deviceNameLabel()->text().toStdString(), "c2");
    const QImage title = onScreen(home.titleBar());
    EXPECT_GT(share(title, colorWithRGB(0x393E40), 8), 0.6) << "the title bar is not drawn";
    const QImage name = onScreen(home.deviceNameLabel());
    EXPECT_GT(share(name, Qt::white, 60) * name.width() * name.height(), 20)
        << "no title on the screen";

    // The control bar and its icon buttons.
    EXPECT_GT(drawnOnScreen(home.controlView()), 0.9) << "the control bar is not on the screen";
    ASSERT_GE(home.controlView()->buttonCount(), 4);
    const QColor barColour = onScreen(home.controlView()).pixelColor(1, 1);
    for (int position = 0; position < home.controlView()->buttonCount(); ++position) {
        SCOPED_TRACE(home.controlView()->lookAt(position));
        QWidget* button = home.controlView()->buttonAt(position);
        EXPECT_GT(1.0 - share(onScreen(button), barColour, 30), 0.05)
            << "the control's icon is not on the screen";
    }

    // The pan-tilt pad: shown while the pointer is over the video, and still shown once the
    // pointer is over the pad; each arrow drawn as the arrow draws itself.
    pointTo(view, view->rect().center());
    PtzControlView* pad = home.ptzView();
    ASSERT_TRUE(waitFor([&] { return pad->isVisible(); }, 10s)) << "no pad over the video";
    TouchDownBtn* up = pad->arrow(0);
    pointTo(up, up->rect().center());
    settle(500ms);
    ASSERT_TRUE(pad->isVisible()) << "the pad went away when the pointer reached it";
    for (int tag = 0; tag < 4; ++tag) {
        SCOPED_TRACE(tag);
        TouchDownBtn* arrow = pad->arrow(tag);
        EXPECT_GT(drawnOnScreen(arrow, arrow->rect().adjusted(7, 7, -7, -7)), 0.85)
            << "the arrow is not on the screen";
    }

    // Pressed and held, then let go: the camera turns up, step after step, and no more after.
    const size_t before = ptzLines("c2").size();
    xdrive("press 1");
    settle(1800ms);
    xdrive("release 1");
    ASSERT_TRUE(waitFor([&] { return ptzLines("c2").size() >= before + 2; }, 20s))
        << "the camera received " << ptzLines("c2").size() - before << " pan-tilt steps";
    for (size_t i = before; i < ptzLines("c2").size(); ++i) {
        EXPECT_EQ(ptzLines("c2")[i], "PTZ 1 0");
    }
    // Steps already under way may land late on a busy machine: once none came for two
    // seconds, none may follow.
    size_t afterRelease = ptzLines("c2").size();
    auto lastStep = std::chrono::steady_clock::now();
    EXPECT_TRUE(waitFor(
        [&] {
            if (ptzLines("c2").size() != afterRelease) {
                afterRelease = ptzLines("c2").size();
                lastStep = std::chrono::steady_clock::now();
            }
            return std::chrono::steady_clock::now() - lastStep >= 2s;
        },
        patience(30s)))
        << "the steps went on after the release";
    settle(2000ms);
    EXPECT_EQ(ptzLines("c2").size(), afterRelease) << "steps went on after the release";

    // Away from the player and the pad, the pad goes.
    pointTo(home.listColumn(), QPoint(20, 20));
    EXPECT_TRUE(waitFor([&] { return !pad->isVisible(); }, 10s));

    // c5, whose gateway fails: picked, c2's picture goes at once and the failure shows.
    ZQCameraCell* c5 = cardOf("c5");
    ASSERT_NE(c5, nullptr);
    clickOn(c5);
    ASSERT_TRUE(waitFor([&] { return home.currentSelIndex() == rowOf("c5"); }, 10s));
    ASSERT_TRUE(waitFor([&] { return status->isVisible(); }, 10s));
    // (The screen follows the window's drawing as fast as the machine lets it.)
    waitFor([&] { return !showsBars(view, bars); }, patience(10s));
    EXPECT_FALSE(showsBars(view, bars)) << "c2's picture stayed when c5 was picked";
    EXPECT_EQ(status->statusText().toStdString(), CameraLocalizedString("play_error_no_info"));
    EXPECT_GT(drawnOnScreen(status), 0.9) << "the status overlay is not on the screen";

    // The quad tab, reached with the pointer: no group yet, only the row that makes one.
    clickOn(home.sideTabView()->quadScrBtn());
    ASSERT_TRUE(waitFor([&] { return home.viewType() == 2u; }, 10s)) << "the quad tab is not shown";
    QWidget* create = home.tableView()->viewAtRow(static_cast<int>(home.quadLocalList().size()));
    ASSERT_NE(create, nullptr);
    clickOn(create);
    CameraSelectionVC* editor = nullptr;
    ASSERT_TRUE(waitFor(
        [&] {
            for (auto* shown : home.findChildren<CameraSelectionVC*>()) {
                if (shown->isVisible() && shown->item(3)) {
                    editor = shown;
                }
            }
            return editor != nullptr;
        },
        10s))
        << "no group editor with four cameras";
    // Each card in full view drawn on the screen before it is judged.
    waitFor(
        [&] {
            for (size_t i = 0; i < editor->cameraList().size(); ++i) {
                SelectionItem* card = editor->item(i);
                if (card->visibleRegion().boundingRect() == card->rect() &&
                    drawnOnScreen(card) <= 0.9) {
                    return false;
                }
            }
            return true;
        },
        patience(10s));

    // The editor's cards: each camera's name as the list names it, drawn on the screen over its
    // preview; c2, which played a while ago, shows its bars.
    const auto shownName = [&](const std::string& id) {
        const int row = rowOf(id);
        return row < 0 ? id : home.cameraModelList()[static_cast<size_t>(row)].shownName();
    };
    for (size_t i = 0; i < editor->cameraList().size(); ++i) {
        SelectionItem* card = editor->item(i);
        const std::string id = editor->cameraList()[i].cameraID;
        SCOPED_TRACE(id);
        EXPECT_EQ(card->name()->text().toStdString(), shownName(id));
        if (card->visibleRegion().boundingRect() != card->rect()) {
            continue;
        }
        EXPECT_GT(drawnOnScreen(card), 0.9) << "the card is not on the screen";
        const QImage name = onScreen(card->name());
        EXPECT_GT(share(name, Qt::white, 60) * name.width() * name.height(), 10)
            << "no name on the card";
        if (id == "c2") {
            const QImage preview = onScreen(card);
            for (int bar : {1, 2, 5}) {
                EXPECT_GT(share(preview, bars[static_cast<size_t>(bar)], 24), 0.03)
                    << "c2's card does not show its bars (bar " << bar << ")";
            }
        }
    }

    // Four cameras picked with the pointer: each card shows its mark with its tile number.
    std::vector<std::string> picked;
    for (size_t i = 0; i < 4; ++i) {
        SelectionItem* card = editor->item(i);
        clickOn(card);
        ASSERT_TRUE(waitFor(
            [&] { return editor->countLabel()->text() == QString("%1/4").arg(i + 1); }, 10s))
            << "the click on a card did not pick it";
        picked.push_back(card->cameraID());
        waitFor([&] { return share(onScreen(card->selBtn()), mainColor(), 40) > 0.3; },
                patience(10s));
        EXPECT_GT(share(onScreen(card->selBtn()), mainColor(), 40), 0.3)
            << "the picked card shows no mark";
    }

    // Named and saved: the group's page shows four tiles, each named as the list names its
    // camera.
    clickOn(editor->groupName());
    xdrive("type Porch");
    settle(300ms);
    ASSERT_EQ(editor->groupName()->text(), "Porch");
    clickOn(editor->doneButton());
    ASSERT_TRUE(waitFor([&] { return home.quadLocalList().size() == 1u; }, 10s))
        << "the group was not saved";
    if (home.currentQuadSelIndex() != 0) {
        clickOn(home.tableView()->viewAtRow(0));
    }
    std::vector<SmallScreenPlayer*> tiles;
    ASSERT_TRUE(waitFor(
        [&] {
            tiles.clear();
            for (auto* tile : home.multiScreen()->view()->findChildren<SmallScreenPlayer*>()) {
                if (tile->isVisible() && tile->currentCameraID()) {
                    tiles.push_back(tile);
                }
            }
            return tiles.size() == 4u;
        },
        20s))
        << tiles.size() << " tiles with a camera";
    waitFor(
        [&] {
            return std::all_of(tiles.begin(), tiles.end(), [&](SmallScreenPlayer* tile) {
                const QImage name = onScreen(tile->deviceNameLabel());
                return share(name, Qt::white, 60) * name.width() * name.height() > 10;
            });
        },
        patience(10s));
    for (SmallScreenPlayer* tile : tiles) {
        const std::string id = *tile->currentCameraID();
        SCOPED_TRACE(id);
        EXPECT_NE(std::find(picked.begin(), picked.end(), id), picked.end());
        EXPECT_EQ(tile->deviceNameLabel()->text().toStdString(), shownName(id));
        const QImage name = onScreen(tile->deviceNameLabel());
        EXPECT_GT(share(name, Qt::white, 60) * name.width() * name.height(), 10)
            << "no name on the tile";
    }
}

}  // namespace
