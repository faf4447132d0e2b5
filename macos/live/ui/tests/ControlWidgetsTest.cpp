// The player's controls on the offscreen platform with the main queue on a virtual clock: the
// control bar's dispatch and icons, the recording timer, the countdown overlay, the PTZ pad's
// payloads (through a recording connection layer) and the drop-up selector.
#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "KitTestEnv.h"
#include "LiveTestSupport.h"
#include "ToolSupport.h"
#include "macos/kit/ZQButton.h"
#include "macos/live/CameraStatusManager.h"
#include "macos/live/ui/BottomControlView.h"
#include "macos/live/ui/CountDownView.h"
#include "macos/live/ui/PtzControlView.h"
#include "macos/live/ui/RecordTimeView.h"
#include "macos/live/ui/WhyStopVC.h"
#include "macos/live/ui/ZQResolutionView.h"
#include "macos/support/AppVariable.h"
#include "macos/support/CameraUtils.h"

namespace {

using namespace std::chrono_literals;

// Base for the widget tests: a temporary home, an empty main queue, a parent window and a fixed
// table of texts. The derived fixtures call its SetUp() first and its TearDown() last, so their
// own fakes live inside this frame.
class Widgets : public TempHomeTest {
  protected:
    void SetUp() override {
        TempHomeTest::SetUp();
        // Work left in the queue by an earlier test would otherwise run in the middle of this one.
        drainAll();
        window_ = std::make_unique<QWidget>();
        window_->resize(640, 360);
        // Short texts of its own keep the expectations independent of the shipped translations.
        // "%@" marks the place of the number: 15 turns the first entry into "Stops in 15s".
        setLocalizedStringsTable({
            {"countDown_stopAfter", "Stops in %@s"},
            {"countDown_haveStopped", "Has stopped"},
            {"countDown_msg", "Live views are limited"},
            {"common_continue", "Continue"},
            {"play_quality_sd", "SD"},
            {"play_quality_hd", "HD"},
            {"play_quality_fhd", "Full HD"},
            {"play_quality_2k", "2K"},
        });
    }
    void TearDown() override {
        // The widgets go first and the queue is emptied after them, so work they left behind still
        // finds the texts and the temporary home.
        window_.reset();
        drainAll();
        setLocalizedStringsTable({});
        TempHomeTest::TearDown();
    }
    static void enter(QWidget* w) {
        // The offscreen platform has no real pointer to move over a widget, so the event is made
        // by hand. sendEvent() delivers it before returning, which is why it can live on the
        // stack.
        QEnterEvent event(QPointF(5, 5), QPointF(5, 5), w->mapToGlobal(QPointF(5, 5)));
        QApplication::sendEvent(w, &event);
    }
    static void click(QWidget* w) {
        // A real pointer enters a button before it presses, and the buttons should see the same
        // order here.
        enter(w);
        QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(5, 5));
    }

    // Owns the widgets created with it as their parent; resetting it deletes them too.
    std::unique_ptr<QWidget> window_;
};

// --- control bar

struct BarCalls : BottomControlViewDelegate {
    // One list for all actions, so that a comparison checks order and repeats as well as names.
    std::vector<std::string> calls;
    void BottomControlViewMuteAction() override { calls.push_back("mute"); }
    void BottomControlViewSnapAction() override { calls.push_back("snap"); }
    void BottomControlViewPlayAction() override { calls.push_back("play"); }
    void BottomControlViewRecordAction() override { calls.push_back("record"); }
    void BottomControlViewFullScreenAction() override { calls.push_back("fullscreen"); }
};

// The alert bar has no record button, so position and tag part ways there: its full-screen button
// is at position 3 but keeps tag 4. Both modes run through the same steps with their own expected
// row.
TEST_F(Widgets, BarButtonsDispatchByTagInBothModes) {
    struct Row {
        bool alert;
        std::vector<int> tags;
        std::vector<std::string> calls;
        std::vector<std::string> looks;
    };
    const std::vector<Row> rows = {
        {false,
         {0, 1, 2, 3, 4},
         {"mute", "snap", "play", "record", "fullscreen"},
         {"icon_speaker-on_dark_", "icon_screenshots_dark_", "icon_stop_dark_", "icon_record_dark_",
          "icon_full-screen_white_"}},
        {true,
         {0, 1, 2, 4},
         {"mute", "snap", "play", "fullscreen"},
         {"icon_speaker-on_dark_", "icon_screenshots_dark_", "icon_stop_dark_",
          "icon_full-screen_white_"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.alert ? "alert bar" : "normal bar");
        auto* bar = new BottomControlView(window_.get());
        if (row.alert) {
            bar->initAlertMode();
        }
        bar->setGeometry(0, 300, 640, 48);
        window_->show();
        BarCalls delegate;
        bar->setDelegate(&delegate);
        // Stops here on a wrong count, because the loops below use the position as an index into
        // the row's lists.
        ASSERT_EQ(bar->buttonCount(), static_cast<int>(row.tags.size()));
        for (int i = 0; i < bar->buttonCount(); ++i) {
            EXPECT_EQ(bar->tagAt(i), row.tags[static_cast<size_t>(i)]);
            EXPECT_EQ(bar->lookAt(i), row.looks[static_cast<size_t>(i)]);
            EXPECT_FALSE(bar->isSelectedAt(i));
            QTest::mouseClick(bar->buttonAt(i), Qt::LeftButton);
        }
        EXPECT_EQ(delegate.calls, row.calls);
        // A click changes no icon: the owner does that.
        for (int i = 0; i < bar->buttonCount(); ++i) {
            EXPECT_EQ(bar->lookAt(i), row.looks[static_cast<size_t>(i)]);
        }
        // Unknown tags and a bar without a delegate call nothing.
        bar->dispatch(5);
        bar->dispatch(-1);
        bar->setDelegate(nullptr);
        QTest::mouseClick(bar->buttonAt(0), Qt::LeftButton);
        EXPECT_EQ(delegate.calls, row.calls);
        // Deleted inside the loop so that the next mode starts with an empty window.
        delete bar;
    }
}

TEST_F(Widgets, BarPlacesButtonsFromTheStripEdges) {
    auto* bar = new BottomControlView(window_.get());
    window_->show();
    bar->setGeometry(0, 0, 600, 48);
    // x of each tag's 24 x 24 button: play 25 from the left; the rest from the right edge.
    const int xs[] = {600 - 80 - 24, 600 - 135 - 24, 25, 600 - 190 - 24, 600 - 25 - 24};
    for (int i = 0; i < 5; ++i) {
        // The strip is 48 high and a button 24, so centring gives y = 12.
        EXPECT_EQ(bar->buttonAt(i)->geometry(), QRect(xs[i], 12, 24, 24)) << "tag " << i;
    }
    // Switching the mode has to place the new set of buttons without another resize. Position 3
    // was the record button and now holds the full-screen one, at x = 551.
    bar->initAlertMode();
    EXPECT_EQ(bar->buttonAt(3)->geometry(), QRect(600 - 25 - 24, 12, 24, 24));
}

TEST_F(Widgets, BarIconsFlipOnlyAtTheOwnersRequest) {
    BottomControlView bar;
    struct Flip {
        int index;
        const char* first;
        const char* second;
    };
    // Each row gives the icon after the first and after the second change. The snapshot button has
    // the same icon in both states, so only its selected flag shows that the call had an effect.
    const Flip flips[] = {
        {0, "icon_speaker-off_dark_", "icon_speaker-on_dark_"},
        {1, "icon_screenshots_dark_", "icon_screenshots_dark_"},
        {2, "icon_play_dark_", "icon_stop_dark_"},
        {3, "icon_record_color_", "icon_record_dark_"},
        {4, "icon_small-screen_white_", "icon_full-screen_white_"},
    };
    for (const Flip& f : flips) {
        SCOPED_TRACE(f.index);
        bar.updateIconAtIndex(f.index);
        EXPECT_TRUE(bar.isSelectedAt(f.index));
        EXPECT_EQ(bar.lookAt(f.index), f.first);
        bar.updateIconAtIndex(f.index);
        EXPECT_FALSE(bar.isSelectedAt(f.index));
        EXPECT_EQ(bar.lookAt(f.index), f.second);
    }
    // playIcon and pauseIcon set, they do not toggle.
    bar.playIcon();
    // The second call would switch a toggle back; here the button has to stay selected.
    bar.playIcon();
    EXPECT_TRUE(bar.isSelectedAt(2));
    EXPECT_EQ(bar.lookAt(2), "icon_play_dark_");
    bar.pauseIcon();
    EXPECT_FALSE(bar.isSelectedAt(2));
    EXPECT_EQ(bar.lookAt(2), "icon_stop_dark_");

    // The alert bar's full-screen button sits at index 3.
    BottomControlView alert;
    alert.initAlertMode();
    // The index is the position on the alert bar. On the normal bar 3 is the record button, so the
    // ordinary update would be the wrong one for this icon.
    alert.updateAlertIconAtIndex(3);
    EXPECT_EQ(alert.lookAt(3), "icon_small-screen_white_");
    alert.updateAlertIconAtIndex(3);
    EXPECT_EQ(alert.lookAt(3), "icon_full-screen_white_");
    alert.updateIconAtIndex(0);
    EXPECT_EQ(alert.lookAt(0), "icon_speaker-off_dark_");
}

// --- recording timer

TEST_F(Widgets, TimerLabelAndDotFollowTheTicks) {
    // The label runs two ticks behind and never goes below zero: tick 62 shows 60 seconds,
    // "00:01:00", and tick 3602 shows "01:00:00". The dot is visible on even ticks and hidden on
    // odd ones.
    RecordTimeView view(window_.get());
    view.resize(90, 24);
    view.showRecordView();
    struct Tick {
        int tick;
        const char* text;
        bool dotVisible;
    };
    const std::vector<Tick> table = {
        {1, "00:00:00", false}, {2, "00:00:00", true},    {3, "00:00:01", false},
        {62, "00:01:00", true}, {3602, "01:00:00", true}, {3603, "01:00:01", false},
    };
    // Ticks add up from row to row, so the table has to be in rising order; only the difference to
    // the row before is run.
    int done = 0;
    for (const Tick& t : table) {
        while (done < t.tick) {
            view.timerAction();
            ++done;
        }
        SCOPED_TRACE(t.tick);
        EXPECT_EQ(view.timeLabel()->text().toStdString(), t.text);
        // The parent window is never shown here, so isVisible() would be false in any case.
        // isVisibleTo() looks only at the dot's own state within the view.
        EXPECT_EQ(view.recordIndicator()->isVisibleTo(&view), t.dotVisible);
    }
    view.disMissRecordView();
}

// Showing the view only arms the timer; beginSecondsAdd() starts the counting and does nothing
// before that. The virtual clock makes the tick counts exact.
TEST_F(Widgets, TimerArmsThenCountsEverySecondAndRestartsFromZero) {
    RecordTimeView view(window_.get());
    view.resize(90, 24);
    view.beginSecondsAdd();  // nothing armed yet
    EXPECT_FALSE(view.timer());
    EXPECT_FALSE(view.hasElements());

    view.showRecordView();
    advance(5000ms, 100ms);
    EXPECT_EQ(view.seconds(), 0);  // armed, not ticking

    view.beginSecondsAdd();
    advance(50ms);
    EXPECT_EQ(view.seconds(), 1);  // at once
    advance(5000ms, 100ms);
    // One tick at once and five in the next five seconds make 6, and the label, two behind, shows
    // 4 seconds.
    EXPECT_EQ(view.seconds(), 6);
    EXPECT_EQ(view.timeLabel()->text(), "00:00:04");

    view.disMissRecordView();
    EXPECT_FALSE(view.timer());
    EXPECT_FALSE(view.hasElements());
    view.disMissRecordView();  // again: nothing
    advance(3000ms, 100ms);
    // Dismissing stops the ticks but leaves the last count readable; it goes back to zero when the
    // view is shown again.
    EXPECT_EQ(view.seconds(), 6);

    view.showRecordView();
    EXPECT_EQ(view.timeLabel()->text(), "00:00:00");
    EXPECT_TRUE(view.recordIndicator()->isVisibleTo(&view));
    view.beginSecondsAdd();
    advance(3050ms, 50ms);
    // Ticks at 0, 1, 2 and 3 seconds make 4. Starting from the old 6 would give 10, so this also
    // proves the reset.
    EXPECT_EQ(view.seconds(), 4);
    EXPECT_EQ(view.timeLabel()->text(), "00:00:02");
}

// --- countdown

TEST_F(Widgets, CountdownTextsForRemainingAndStopped) {
    CountDownView view(window_.get());
    view.resize(300, 24);
    // Before the first message the view shows its own built-in texts, not those of the table.
    EXPECT_EQ(view.stopLabel()->text(), "Stop after");
    EXPECT_EQ(view.timeLabel()->text(), "10s");
    EXPECT_TRUE(view.timeLabel()->isVisibleTo(&view));
    struct Row {
        const char* given;
        const char* stop;
        const char* time;
    };
    // Only a number above zero counts as time left. Text that is no number is treated as 0, and a
    // "%@" in the given text must not be taken for the placeholder.
    const Row rows[] = {
        {"15", "Stops in 15s", "15s"}, {"0", "Has stopped", "0s"},   {"-3", "Has stopped", "-3s"},
        {"abc", "Has stopped", "0s"},  {"%@x", "Has stopped", "0s"}, {"7", "Stops in 7s", "7s"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.given);
        view.setCountMsg(row.given);
        EXPECT_EQ(view.countMsg(), row.given);
        EXPECT_EQ(view.stopLabel()->text().toStdString(), row.stop);
        EXPECT_EQ(view.timeLabel()->text().toStdString(), row.time);
        // The sentence already contains the number, so the separate time label is hidden from the
        // first message on, though its text is still kept up to date.
        EXPECT_FALSE(view.timeLabel()->isVisibleTo(&view));
    }
}

TEST_F(Widgets, CountdownContinueRunsTheCallbackAndInfoReusesThePopover) {
    auto* view = new CountDownView(window_.get());
    view->setGeometry(10, 10, 300, 30);
    window_->show();
    click(view->continueButton());  // no callback: nothing
    drainAll();

    int pressed = 0;
    view->setBtnPressed([&pressed] { ++pressed; });
    click(view->continueButton());
    drainAll();
    EXPECT_EQ(pressed, 1);
    EXPECT_EQ(view->continueButton()->title(), "Continue");

    click(view->infoButton());
    drainAll();
    QWidget* first = view->popOver();
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isVisible());
    EXPECT_TRUE(first->windowFlags() & Qt::Popup);  // closes at a click elsewhere
    ASSERT_TRUE(view->popOverContent());
    EXPECT_EQ(view->popOverContent()->content()->text(), "Live views are limited");
    first->hide();
    click(view->infoButton());
    drainAll();
    // The same object has to come back: a second click shows the existing popover again and builds
    // no new one.
    EXPECT_EQ(view->popOver(), first);
    EXPECT_TRUE(first->isVisible());
    first->hide();
}

// --- PTZ pad

class Ptz : public Widgets {
  protected:
    // The connection layer is replaced by a recorder that accepts each message, so a test can read
    // what the pad would have sent to a camera.
    void SetUp() override {
        Widgets::SetUp();
        sdk_ = std::make_shared<livetest::RecordingSdk>();
        sdk_->setSendResult(0);
    }
    void TearDown() override {
        // The current camera belongs to the whole app, so it is cleared to keep it from showing up
        // in the next test.
        AppVariable::sharedInstance().setCurrentCameraId(std::nullopt);
        Widgets::TearDown();
    }
    // The PTZ messages sent so far as "did:hex payload".
    std::vector<std::string> sent() const {
        // Also checks the message type and the sub flag of each call, so every test that reads the
        // list covers them too.
        std::vector<std::string> out;
        for (const auto& c : sdk_->callsOf("send")) {
            EXPECT_EQ(c.type, 272);
            EXPECT_FALSE(c.sub);
            out.push_back(c.did + ":" + livetest::hex(c.payload));
        }
        return out;
    }
    PtzControlView* pad(const std::string& did) {
        auto* p = new PtzControlView(QRect(20, 20, 120, 120), did, window_.get(), sdk_);
        window_->show();
        for (int tag = 0; tag < 4; ++tag) {
            p->arrow(tag)->grab();  // the first drawing starts each arrow's repeat loop
        }
        return p;
    }
    static std::string step(int command) {
        char head[8];
        // The first byte is the command and the rest is zero: 4 + 28 hex digits are a payload of
        // 16 bytes. Command 3 gives "0300" followed by 28 zeros.
        std::snprintf(head, sizeof head, "%02x00", command);
        return head + std::string(28, '0');
    }

    std::shared_ptr<livetest::RecordingSdk> sdk_;
};

// An empty id makes the pad take the app's current camera when it is built. The commands do not
// follow the tags: tag 1 sends 3 and tag 2 sends 2.
TEST_F(Ptz, EachArrowClickSendsOneStepToThePadsCamera) {
    AppVariable::sharedInstance().setCurrentCameraId(std::string("CUR"));
    auto* p = pad("");
    EXPECT_EQ(p->cameraID(), "CUR");
    const int commands[] = {1, 3, 2, 4};  // up, left, down, right
    std::vector<std::string> expected;
    for (int tag = 0; tag < 4; ++tag) {
        click(p->arrow(tag));
        drainAll();
        expected.push_back("CUR:" + step(commands[tag]));
    }
    EXPECT_EQ(sent(), expected);

    // A pad given its own camera keeps it whatever the app's current one is; a new id takes
    // effect at the next command.
    sdk_->clear();
    p->setCameraID("CAM2");
    AppVariable::sharedInstance().setCurrentCameraId(std::string("OTHER"));
    click(p->arrow(2));
    drainAll();
    // There are only the tags 0 to 3. The numbers just outside are ignored, so the list below
    // still holds the one message of the click.
    p->touchDownAction(4);
    p->touchDownAction(-1);
    EXPECT_EQ(sent(), (std::vector<std::string>{"CAM2:" + step(2)}));
}

// The repeats come from a loop that each arrow runs from its first drawing on, not from a timer
// started by the press. How many ticks fall into the two seconds held depends on where in the loop
// the press lands, hence 3 or 4.
TEST_F(Ptz, HoldingRepeatsOnTheArrowsTicks) {
    auto* p = pad("CAM");
    QWidget* left = p->arrow(1);
    advance(300ms);
    enter(left);
    QTest::mousePress(left, Qt::LeftButton, {}, QPoint(5, 5));
    advance(2000ms);
    QTest::mouseRelease(left, Qt::LeftButton, {}, QPoint(5, 5));
    drainAll();
    const auto all = sent();
    EXPECT_GE(all.size(), 3u);
    EXPECT_LE(all.size(), 4u);
    // Comparing with a list of the same length checks that each repeat carries the same step,
    // whatever their number.
    EXPECT_EQ(all, std::vector<std::string>(all.size(), "CAM:" + step(3)));
    advance(3000ms);
    EXPECT_EQ(sent().size(), all.size());  // released: no more

    // Pointer leaves while held: the repeats stop, and no click comes on a release outside.
    sdk_->clear();
    QWidget* up = p->arrow(0);
    enter(up);
    QTest::mousePress(up, Qt::LeftButton, {}, QPoint(5, 5));
    advance(1500ms);
    const size_t before = sent().size();
    EXPECT_GE(before, 2u);
    QEvent leave(QEvent::Leave);
    // No release follows: leaving the arrow alone has to end the repeats, or the camera would go
    // on turning.
    QApplication::sendEvent(up, &leave);
    advance(2000ms);
    EXPECT_EQ(sent().size(), before);
}

// The error code comes back to the caller unchanged, and the pad neither hides nor moves.
TEST_F(Ptz, RefusedSendIsReturnedAndChangesNothing) {
    auto* p = pad("CAM");
    sdk_->setSendResult(ERR_APP_NO_CONNECTION);
    const QRect frame = p->geometry();
    EXPECT_EQ(p->turnPTZCommon(2, 0, "CAM"), ERR_APP_NO_CONNECTION);
    click(p->arrow(3));
    drainAll();
    // One message from the direct call and one from the click. The recorder also counts refused
    // messages, so a repeated attempt would show up here.
    EXPECT_EQ(sent().size(), 2u);
    EXPECT_EQ(p->geometry(), frame);
    EXPECT_TRUE(p->isVisible());
}

// --- selector

class Selector : public Widgets {
  protected:
    // The fake cameras are installed before the status store is loaded for a user, under whom the
    // saved choices of these tests are kept.
    void SetUp() override {
        Widgets::SetUp();
        facade_ = std::make_shared<livetest::FakeFacade>();
        installCameraFacade(facade_);
        CameraStatusManager::shareInstance().loadCameraStatusForUser(std::string("ann"));
    }
    void TearDown() override {
        // The camera source is shared by the whole program, so the fake is taken out again before
        // the next test.
        installCameraFacade(nullptr);
        Widgets::TearDown();
    }
    void camera(const std::string& did, std::vector<std::string> numbers) {
        livetest::Cam cam;
        std::vector<QualityModel> list;
        for (const auto& n : numbers) {
            // Every quality is given the same name, "HD". The tests expect other titles, such as
            // "Full HD" for "5", which shows that the name comes from the number.
            list.emplace_back("HD", n);
        }
        cam.qualities = list;
        facade_->set(did, cam);
    }
    ZQResolutionView* make() {
        auto* v = new ZQResolutionView(window_.get());
        v->setGeometry(100, 200, 60, 25);  // bottom edge at 224
        window_->show();
        return v;
    }
    // Reads the titles from the buttons themselves, so a test can compare them with what offered()
    // promises.
    static std::vector<std::string> titles(const ZQResolutionView& v) {
        std::vector<std::string> out;
        for (auto* b : v.btnArray()) {
            out.push_back(b->title().toStdString());
        }
        return out;
    }
    std::shared_ptr<livetest::FakeFacade> facade_;
};

// Walks through one full exchange with the owner: open, pick, close, confirm. The pick alone must
// not change the title, and only after loadResolution() does the old choice return to the column.
TEST_F(Selector, PlayRateOffersTheOtherRatesAndGrowsUpward) {
    auto* v = make();
    v->initWithPlayRateMode();
    EXPECT_EQ(v->entries(), (std::vector<std::string>{"x1", "x2", "x4"}));
    EXPECT_EQ(v->shown(), "x1");
    std::vector<std::string> picked;
    v->setDidSel([&](const std::string& text) { picked.push_back(text); });

    click(v->SelBtn());
    drainAll();
    EXPECT_TRUE(v->isExpand());
    EXPECT_EQ(titles(*v), (std::vector<std::string>{"x2", "x4"}));
    EXPECT_EQ(v->geometry(), QRect(100, 225 - 77, 60, 77));  // 24 x 2 + 29, bottom kept
    // The selection button stays at the bottom and the options stack upward from it, 5 pixels
    // apart from it. In a height of 77 it sits at 53, the first option at 24 and the second at 0.
    EXPECT_EQ(v->SelBtn()->geometry(), QRect(6, 77 - 24, 48, 24));
    EXPECT_EQ(v->btnArray()[0]->geometry(), QRect(6, 77 - 24 - 5 - 24, 48, 24));
    EXPECT_EQ(v->btnArray()[1]->geometry(), QRect(6, 77 - 24 - 5 - 48, 48, 24));

    click(v->btnArray()[0]);
    drainAll();
    EXPECT_EQ(picked, (std::vector<std::string>{"x2"}));
    EXPECT_FALSE(v->isExpand());
    EXPECT_EQ(v->height(), 25);
    EXPECT_EQ(v->shown(), "x1");  // until the owner confirms

    v->loadResolution("x2");
    EXPECT_EQ(v->shown(), "x2");
    // The column is built anew for each opening, so it now leaves out "x2" and offers "x1" in its
    // place.
    v->toggleAction();
    EXPECT_EQ(titles(*v), (std::vector<std::string>{"x1", "x4"}));
    EXPECT_EQ(v->offered(), (std::vector<std::string>{"x1", "x4"}));

    // Without a callback a pick does nothing and the column stays open.
    v->setDidSel(nullptr);
    // Position 1 among the offered choices is "x4" here, since the current "x2" is not counted.
    v->SelAction(1);
    EXPECT_TRUE(v->isExpand());
}

// Without a saved choice the last quality in each list is expected: "5" for A and "6" for B. The
// same selector is used for all cameras, so anything left over from the one before would show.
TEST_F(Selector, CameraQualitiesWithSavedDefaultAndMissingChoices) {
    camera("A", {"1", "2", "5"});
    camera("B", {"2", "6"});
    camera("E", {});
    auto* v = make();
    EXPECT_EQ(v->shown(), "x1");  // until a camera is loaded

    v->loadCameraParamWithCameraID("A");
    EXPECT_EQ(v->selectedQuliNum(), "5");
    EXPECT_EQ(v->shown(), "Full HD");
    v->toggleAction();
    EXPECT_EQ(v->offered(), (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(titles(*v), (std::vector<std::string>{"SD", "HD"}));
    EXPECT_EQ(v->height(), 24 * 2 + 29);

    // The owner refuses a pick: the title stays.
    std::vector<std::string> picked;
    v->setDidSel([&](const std::string& n) { picked.push_back(n); });
    // The tag counts the offered choices "1" and "2", so 1 means quality "2", not an entry of the
    // full list.
    v->SelAction(1);
    EXPECT_EQ(picked, (std::vector<std::string>{"2"}));
    EXPECT_EQ(v->shown(), "Full HD");

    // A saved choice is used while the camera lists it; one it no longer lists is ignored.
    CameraStatusManager::shareInstance().updateResolution("1", "A");
    // B lists only "2" and "6", so the saved "5" cannot be used and the default "6" is expected
    // below.
    CameraStatusManager::shareInstance().updateResolution("5", "B");
    // The pick above has closed the column. It is opened again so that loading the next camera has
    // something to close.
    v->toggleAction();
    ASSERT_TRUE(v->isExpand());
    v->loadCameraParamWithCameraID("B");  // closes the column and drops the old options
    EXPECT_FALSE(v->isExpand());
    EXPECT_EQ(v->height(), 25);
    EXPECT_TRUE(v->btnArray().empty());
    EXPECT_EQ(v->selectedQuliNum(), "6");
    EXPECT_EQ(v->shown(), "2K");
    v->loadCameraParamWithCameraID("A");
    // A showed its default "5" at first; now the choice saved above takes its place.
    EXPECT_EQ(v->selectedQuliNum(), "1");
    EXPECT_EQ(v->shown(), "SD");

    // A camera without qualities: nothing chosen, an empty column 29 high.
    v->loadCameraParamWithCameraID("E");
    EXPECT_EQ(v->selectedQuliNum(), "");
    EXPECT_EQ(v->shown(), "");
    v->toggleAction();
    // No choices give 24 x 0 + 29 = 29, so the open column is still 4 pixels higher than the
    // collapsed selector.
    EXPECT_EQ(v->height(), 29);
    EXPECT_TRUE(v->btnArray().empty());
}

}  // namespace
