// The player's status overlay on the offscreen platform: the status table, the elements each
// status leaves, the retry callback across changes, and where the elements sit.
#include <gtest/gtest.h>

#include <vector>

#include "macos/kit/KVRBAnswerButton.h"
#include "macos/live/ui/ZQIndicatorView.h"
#include "platform/ui/AnimationView.h"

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
    EXPECT_EQ(view.statusLabel()->geometry(), QRect(0, 155, 320, 25));
    view.showStatus(1, "y");
    EXPECT_EQ(view.AnimationView()->geometry(), QRect(125, 0, 70, 70));
}

}  // namespace
