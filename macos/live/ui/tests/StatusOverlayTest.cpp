// The player's status overlay on the offscreen platform: the status table, the elements each
// status leaves, the retry callback across changes, where the elements sit, and every message
// whole with the retry disc on a screenshot.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include <QLabel>

#include "macos/kit/KVRBAnswerButton.h"
#include "macos/live/ui/ZQIndicatorView.h"
#include "macos/support/CameraUtils.h"
#include "platform/ui/AnimationView.h"
#include "platform/ui/Resources.h"

namespace {

TEST(StatusOverlay, StatusTable) {
    const struct {
        std::vector<std::pair<int, const char*>> statuses;
        bool animation, retry;
        const char* text;
    } rows[] = {
        {{{1, "play_preraring"}}, true, false, "play_preraring"},
        {{{2, "waking"}}, true, false, "waking"},
        {{{1, "a"}, {4, "play_error_offline"}}, false, true, "play_error_offline"},
        {{{4, "replay"}, {1, "again"}}, true, false, "again"},
        // Any other status changes nothing, not even the text.
        {{{1, "a"}, {3, "b"}}, true, false, "a"},
        {{{1, "a"}, {0, "b"}}, true, false, "a"},
        {{{3, "b"}}, false, false, ""},
    };
    for (const auto& row : rows) {
        ZQIndicatorView view;
        view.resize(320, 180);
        for (const auto& [status, text] : row.statuses)
            view.showStatus(status, text);
        EXPECT_EQ(view.hasAnimation(), row.animation) << row.text;
        EXPECT_EQ(view.hasRetryBtn(), row.retry) << row.text;
        EXPECT_EQ(view.statusText(), row.text);
        // Every change starts from empty: one element of each kind at most.
        EXPECT_LE(view.findChildren<KVRBAnswerButton*>().size(), 1);
        EXPECT_LE(view.findChildren<platform::ui::AnimationView*>().size(), 1);
    }
}

TEST(StatusOverlay, RetryCallbackSurvivesHidingAndRunsFromFreshButton) {
    ZQIndicatorView view;
    view.resize(320, 180);
    view.retryBtnPressed();  // no callback: nothing happens
    int presses = 0;
    view.setBtnPressed([&] { ++presses; });
    view.showStatus(4, "play_network_interruption");
    view.hideLoadingView();
    EXPECT_FALSE(view.hasRetryBtn());
    EXPECT_EQ(view.statusText(), "");
    view.showStatus(4, "replay");
    EXPECT_TRUE(view.hasRetryBtn());
    view.retryBtnPressed();
    EXPECT_EQ(presses, 1);
}

TEST(StatusOverlay, ElementsSitWhereTheOverlayPutsThem) {
    ZQIndicatorView view;
    view.resize(320, 180);
    view.showStatus(4, "x");
    EXPECT_EQ(view.retryBtn()->geometry(), QRect(135, 10, 50, 50));
    // The text takes the room below the button or the animation.
    EXPECT_EQ(view.statusLabel()->geometry(), QRect(0, 75, 320, 105));
    view.showStatus(1, "y");
    EXPECT_EQ(view.AnimationView()->geometry(), QRect(125, 0, 70, 70));
}

bool bright(QRgb c) {
    return qRed(c) > 200 && qGreen(c) > 200 && qBlue(c) > 200;
}

// Every message the overlay shows, over a player at the home window's smallest size and over a
// quad tile at the quad page's smallest, on a screenshot of the player: the text is whole (its
// wrapped height fits its box, no glyph touches the box's edges) and the retry button is a white
// disc with the refresh icon in it.
TEST(StatusOverlay, EveryMessageReadsWholeAndTheRetryDiscShowsOnAScreenshot) {
    platform::ui::Resources::setRoot(std::filesystem::path(ZQ_SOURCE_DIR) / "macos/resources");
    ASSERT_TRUE(loadLocalizedStringsTable(
        (platform::ui::Resources::root() / "strings" / "en.json").string()));
    const char* keys[] = {
        "home_deleted_by_owner",     "play_error_no_info", "play_error_offline", "play_no_picture",
        "play_network_interruption", "play_replay",        "home_connecting",    "play_preraring",
        "play_establishing_channel"};
    const QSize players[] = {{741, 552}, {360, 200}};
    for (const QSize& size : players) {
        for (const char* key : keys) {
            for (int status : {4, 1}) {
                const std::string text = CameraLocalizedString(key);
                SCOPED_TRACE(text + " at " + std::to_string(size.width()) + "x" +
                             std::to_string(size.height()) + ", status " + std::to_string(status));
                ASSERT_NE(text, key) << "not in the language table";
                QWidget player;
                player.setAutoFillBackground(true);
                QPalette p = player.palette();
                p.setColor(QPalette::Window, Qt::black);
                player.setPalette(p);
                player.resize(size);
                auto* view = new ZQIndicatorView(&player);
                view->fitInto(player.rect());
                view->showStatus(status, text);
                player.show();
                const QImage shot = player.grab().toImage();
                const QRect box = view->geometry();
                EXPECT_TRUE(player.rect().contains(box)) << "the box leaves the player";
                QLabel* label = view->statusLabel();
                const QRect textBox = label->geometry().translated(box.topLeft());
                EXPECT_LE(label->heightForWidth(label->width()), label->height());
                int lit = 0, atEdges = 0;
                for (int y = textBox.top(); y <= textBox.bottom(); ++y) {
                    for (int x = textBox.left(); x <= textBox.right(); ++x) {
                        if (!bright(shot.pixel(x, y)))
                            continue;
                        ++lit;
                        atEdges += x <= textBox.left() + 1 || x >= textBox.right() - 1 ||
                                   y >= textBox.bottom() - 1;
                    }
                }
                EXPECT_GT(lit, 20) << "no text drawn";
                EXPECT_EQ(atEdges, 0) << "glyphs cut at the box's edges";
                if (status != 4)
                    continue;
                const QRect disc = view->retryBtn()->geometry().translated(box.topLeft());
                int white = 0, icon = 0;
                for (int y = disc.top() + 12; y < disc.bottom() - 12; ++y) {
                    for (int x = disc.left() + 12; x < disc.right() - 12; ++x) {
                        const QRgb c = shot.pixel(x, y);
                        white += c == qRgb(255, 255, 255);
                        icon += qGray(c) < 200;
                    }
                }
                EXPECT_GT(white, 50) << "no white disc";
                EXPECT_GT(icon, 20) << "no refresh icon";
                // Round: the square's corners show the overlay's own dark background.
                EXPECT_FALSE(bright(shot.pixel(disc.left() + 1, disc.top() + 1)));
                EXPECT_FALSE(bright(shot.pixel(disc.right() - 1, disc.bottom() - 1)));
            }
        }
    }
}

}  // namespace
