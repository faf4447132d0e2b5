// The alerts tab against the fake cloud: the survey, the device-alerts pane with its day list,
// seven-day strip and filter, edit mode, clip downloads converted to MP4 (checked by ffprobe)
// and deletions that the service confirms or refuses.

// First: the plugin stand-in names a method "emit", which Qt's headers make a macro.
#include "desktop/ui/tests/AlertTestSupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMenu>
#include <QMovie>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QVariantAnimation>
#include <cstdio>
#include <cstdlib>
#include <set>

#include "desktop/ui/AlertController.h"
#include "desktop/ui/AlertDownload.h"
#include "desktop/ui/AlertLiveController.h"
#include "desktop/ui/AlertLiveView.h"
#include "desktop/ui/AlertPlayController.h"
#include "desktop/ui/AlertPlayView.h"
#include "desktop/ui/AlertView.h"
#include "desktop/ui/CalendarView.h"
#include "desktop/ui/HomeController.h"
#include "desktop/ui/LazyRows.h"
#include "desktop/ui/MyApp.h"
#include "desktop/ui/PathUtil.h"
#include "desktop/ui/PlayingMark.h"
#include "desktop/ui/SortPopMenu.h"
#include "desktop/ui/TabStatus.h"
#include "platform/json/Json.h"

namespace nimbrel::testsupport {
namespace {

namespace fs = std::filesystem;
using AlarmPtr = AlertLiveController::AlarmPtr;

// Keeps the list's order, so one comparison checks which alerts are there and how they are sorted.
std::vector<std::string> ctsOf(const std::vector<AlarmPtr>& list) {
    std::vector<std::string> out;
    for (const auto& a : list) {
        out.push_back(a->cts);
    }
    return out;
}

// Fixture for the tab in a window of its own, without the home frame around it. A test first fills
// the fake cloud, because opening the tab already asks for the survey, then calls openTab and
// paneLoaded and works on the controllers and the named widgets. Controllers are found through the
// Controllers registry and may be replaced when another device is selected, so a pointer to one is
// good only for the current selection.
class AlertTabTest : public AlertFixture {
  protected:
    // The view goes first, while everything the base fixture set up is still there for its
    // destructor.
    void TearDown() override {
        view_.reset();
        AlertFixture::TearDown();
    }

    // The alerts tab in a window of its own, shown (its first visit).
    AlertView* openTab() {
        view_ = std::make_unique<AlertView>();
        view_->resize(960, 540);
        view_->show();
        return view_.get();
    }

    // The pane's controller once its day list has arrived.
    AlertLiveController* paneLoaded() {
        // Looked up anew on each turn of the wait, because the pane's controller comes into being
        // only after the survey has named a device. A time-out is recorded with EXPECT, since
        // ASSERT cannot be used in a function that returns a value. The result may then be null or
        // still loading, which is why callers check it before use.
        AlertLiveController* live = nullptr;
        EXPECT_TRUE(pumpUntil([&] {
            live = Controllers::find<AlertLiveController>();
            return live && !live->loading.get() && view_ && view_->pane();
        }));
        // Leaves time for widget updates that follow the list's arrival, so tests can look at the
        // rows right away.
        settle(std::chrono::milliseconds(50));
        return live;
    }

    // Finds the view's widgets of one object name in the order of their "index" property. The
    // order of findChildren follows the object tree, which need not be the order on screen once
    // rows have been made and deleted. A widget without the property counts as index 0.
    template <class T>
    std::vector<T*> all(const char* name) {
        std::vector<T*> out;
        for (T* w : view_->findChildren<T*>(name)) {
            out.push_back(w);
        }
        std::sort(out.begin(), out.end(), [](T* a, T* b) {
            return a->property("index").toInt() < b->property("index").toInt();
        });
        return out;
    }

    std::unique_ptr<AlertView> view_;
};

TEST_F(AlertTabTest, SurveyListsEachDeviceWithItsLatestAlertAndSelectsTheFirst) {
    signInWithDevices();
    // CAM-A has alerts on two days. The later one, "300" of 6 March, has to supply both the time
    // in its survey row and the day its pane starts on. GONE-9 has an alert but no device record.
    setAlarms(
        {{"CAM-A",
          {alarm("CAM-A", "100", "20240305", "5010"), alarm("CAM-A", "300", "20240306", "5012")}},
         {"BELL-5", {alarm("BELL-5", "200", "20240301", "6010")}},
         {"GONE-9", {alarm("GONE-9", "150", "20240302", "5010")}}});
    AlertView* tab = openTab();
    AlertController* controller = tab->controller();
    ASSERT_NE(controller, nullptr);
    // True before the test has run the event loop: showing the tab is enough to start the survey.
    EXPECT_TRUE(controller->loading.get());
    ASSERT_TRUE(pumpUntil([&] { return !controller->loading.get(); }));
    AlertLiveController* live = paneLoaded();
    ASSERT_NE(live, nullptr);

    EXPECT_EQ(cloud->requests("/nimbrel/emc/v1/alarms-survey").size(), 1u);
    EXPECT_EQ(tab->findChild<QLabel*>("alertSummaryCount")->text().toStdString(),
              "3 device(s) recorded alert clips");
    auto rows = all<QWidget>("alertSurveyItem");
    ASSERT_EQ(rows.size(), 3u);
    std::vector<std::string> names, times;
    for (QWidget* row : rows) {
        names.push_back(row->findChild<QLabel*>("alertSurveyName")->text().toStdString());
        times.push_back(row->findChild<QLabel*>("alertSurveyTime")->text().toStdString());
    }
    // The service's order; a device without an information record is named by its id.
    EXPECT_EQ(names, (std::vector<std::string>{"Doorbell", "Front door", "GONE-9"}));
    EXPECT_EQ(times[1], "Mar.06.2024 14:07");
    EXPECT_TRUE(rows[0]->property("selected").toBool());
    EXPECT_FALSE(rows[1]->property("selected").toBool());
    EXPECT_EQ(live->deviceId, "BELL-5");
    EXPECT_EQ(live->selectDay.get(), "20240301");
    EXPECT_EQ(view_->findChild<QLabel*>("alertDeviceName")->text().toStdString(), "Doorbell");

    // Another row: the pane of the one before is discarded, the new one starts on its day.
    QTest::mouseClick(rows[1], Qt::LeftButton);
    ASSERT_TRUE(pumpUntil([&] {
        auto* now = Controllers::find<AlertLiveController>();
        return now && now->deviceId == "CAM-A" && !now->loading.get() && view_->pane();
    }));
    live = Controllers::find<AlertLiveController>();
    EXPECT_EQ(live->selectDay.get(), "20240306");
    EXPECT_EQ(ctsOf(live->showList.get()), std::vector<std::string>{"300"});

    // Clicking the selected row again changes nothing.
    const size_t lists = cloud->requests("/nimbrel/dev-emc/v1/alarms-list").size();
    // The rows are fetched again, so the click does not rely on the earlier pointers having
    // outlived the change of selection.
    QTest::mouseClick(all<QWidget>("alertSurveyItem")[1], Qt::LeftButton);
    // There is no event to wait for when nothing should happen. The fixed pause gives an unwanted
    // request time to show up in the counts below.
    settle(std::chrono::milliseconds(200));
    EXPECT_EQ(Controllers::find<AlertLiveController>(), live);
    EXPECT_EQ(cloud->requests("/nimbrel/dev-emc/v1/alarms-list").size(), lists);

    // Leaving the tab releases the player and cancels nothing that is done; coming back asks
    // for the survey again. A refresh keeping the selection keeps the pane.
    controller->reset();
    EXPECT_EQ(Controllers::find<AlertPlayController>(), nullptr);
    // With no home frame here to switch tabs, reset and onEnter are called directly. The next test
    // gets the same effects by setting the frame's tabController.
    controller->onEnter();
    ASSERT_TRUE(pumpUntil([&] { return !controller->loading.get(); }));
    EXPECT_EQ(cloud->requests("/nimbrel/emc/v1/alarms-survey").size(), 2u);
}

TEST_F(AlertTabTest, HomeFrameTabSwitchesLoadTheSurveyAndReleaseThePlayer) {
    signInWithDevices();
    setAlarms({{"CAM-A", {alarm("CAM-A", "1", "20240305", "5010")}}});
    // Done before the home route is opened, so that the frame can find the alerts page when its
    // tab is first chosen.
    AlertView::install();
    openApp();
    MyApp::instance()->replaceRoutes(AppPages::kHome);
    auto* home = Controllers::find<HomeController>();
    ASSERT_NE(home, nullptr);
    settle(std::chrono::milliseconds(50));
    // Not visited yet: no controller, no survey.
    EXPECT_EQ(Controllers::find<AlertController>(), nullptr);
    EXPECT_EQ(cloud->requests("/nimbrel/emc/v1/alarms-survey").size(), 0u);

    home->tabController.set(HomeTabs::kAlert);
    // Waits for the clip player as well as the day list, because the release of the player is what
    // the switch back to the camera tab has to show.
    ASSERT_TRUE(pumpUntil([&] {
        auto* live = Controllers::find<AlertLiveController>();
        return live && !live->loading.get() && Controllers::find<AlertPlayController>();
    }));
    EXPECT_EQ(cloud->requests("/nimbrel/emc/v1/alarms-survey").size(), 1u);
    auto* alerts = find<AlertView>("alertView");
    ASSERT_NE(alerts, nullptr);
    EXPECT_EQ(alerts->findChild<QLabel*>("alertSummaryCount")->text().toStdString(),
              "1 device(s) recorded alert clips");

    // Leaving releases the clip player; the pane and its day stay.
    auto* live = Controllers::find<AlertLiveController>();
    home->tabController.set(HomeTabs::kCamera);
    EXPECT_EQ(Controllers::find<AlertPlayController>(), nullptr);
    EXPECT_EQ(Controllers::find<AlertLiveController>(), live);
    home->tabController.set(HomeTabs::kAlert);
    // The request count is part of the condition because the loading flag alone could still be
    // idle from the first survey and end the wait too early.
    ASSERT_TRUE(pumpUntil([&] {
        return cloud->requests("/nimbrel/emc/v1/alarms-survey").size() == 2u &&
               !Controllers::find<AlertController>()->loading.get();
    }));
    settle(std::chrono::milliseconds(50));
    // The same pointer as before the round trip: the pane was kept, while the clip player that had
    // been released is there again.
    EXPECT_EQ(Controllers::find<AlertLiveController>(), live);
    EXPECT_NE(Controllers::find<AlertPlayController>(), nullptr);
    // The page factory belongs to HomeTabs and not to the fixture, so it is emptied here;
    // otherwise it would stay set for the tests that follow.
    HomeTabs::setPageFactory(HomeTabs::kAlert, {});
}

TEST_F(AlertTabTest, TheSelectedRowPlaysItsMarkAndTheDayArrowTurnsHalfATurnAndBack) {
    signInWithDevices();
    setAlarms({{"CAM-A", {alarm("CAM-A", "100", "20240305", "5010")}},
               {"BELL-5", {alarm("BELL-5", "200", "20240301", "6010")}}});
    openTab();
    AlertLiveController* live = paneLoaded();
    ASSERT_NE(live, nullptr);

    // The selected survey row's picture carries the running "playing" animation; the other's not.
    auto rows = all<QWidget>("alertSurveyItem");
    ASSERT_EQ(rows.size(), 2u);
    auto* mark = rows[0]->findChild<PlayingMark*>("playingMark");
    ASSERT_NE(mark, nullptr);
    EXPECT_TRUE(mark->isVisibleTo(view_.get()));
    ASSERT_NE(mark->animation(), nullptr);
    EXPECT_TRUE(mark->animation()->isValid());
    EXPECT_EQ(mark->animation()->state(), QMovie::Running);
    // A movie can report Running without advancing. Only a changed frame number shows that the
    // mark really moves, so the first frame is remembered and the wait is for a different one.
    const int first = mark->animation()->currentFrameNumber();
    EXPECT_TRUE(pumpUntil([&] { return mark->animation()->currentFrameNumber() != first; },
                          std::chrono::milliseconds(2000)));
    EXPECT_FALSE(rows[1]->findChild<PlayingMark*>("playingMark")->isVisibleTo(view_.get()));

    // The day button: half a turn counter-clockwise over 200 ms while the strip opens.
    DayArrow* arrow = view_->pane()->dayArrow();
    ASSERT_NE(arrow, nullptr);
    EXPECT_EQ(arrow->animation()->duration(), 200);
    // Reads the arrow's direction from pixels instead of from its angle, so a turn that is
    // computed but not painted would fail. The pair says whether the arrow is white near the upper
    // point and near the lower one: (false, true) is pointing down, (true, false) is pointing up.
    auto drawnUp = [this, arrow] {
        // The arrow's point: at 15 of 24 units while it points down, at 9 when up; drawn on the
        // header's dark ground.
        QWidget* pane = view_->pane();
        const QImage drawn = pane->grab().toImage();
        const QPoint origin = arrow->mapTo(pane, QPoint(0, 0));
        const int x = origin.x() + arrow->width() / 2;
        // Scales the 24 drawing units to the arrow's real height; in an arrow 48 pixels high, 14.8
        // units are row 29. The samples 9.2 and 14.8 lie just inside the points at 9 and 15, where
        // the tip is painted, and a grey value above 200 counts as white.
        const auto white = [&](double units) {
            return qGray(drawn.pixel(
                       x, origin.y() + static_cast<int>(units * arrow->height() / 24))) > 200;
        };
        return std::pair{white(9.2), white(14.8)};
    };
    EXPECT_EQ(arrow->angle(), 0.0);
    EXPECT_EQ(drawnUp(), std::pair(false, true));
    QTest::mouseClick(view_->findChild<QPushButton*>("alertDayButton"), Qt::LeftButton);
    EXPECT_TRUE(live->calendarOpen.get());
    EXPECT_EQ(arrow->animation()->state(), QAbstractAnimation::Running);
    // Read straight after the click, when the 200 ms turn has only begun. An arrow that jumped to
    // its end position would already be at 180.
    EXPECT_LT(arrow->angle(), 180.0);
    ASSERT_TRUE(
        pumpUntil([&] { return arrow->animation()->state() == QAbstractAnimation::Stopped; },
                  std::chrono::milliseconds(2000)));
    EXPECT_EQ(arrow->angle(), 180.0);
    EXPECT_EQ(drawnUp(), std::pair(true, false));
    // And back while it closes.
    QTest::mouseClick(view_->findChild<QPushButton*>("alertDayButton"), Qt::LeftButton);
    EXPECT_FALSE(live->calendarOpen.get());
    // Closing plays the animation backward instead of turning on in the same direction, so the
    // arrow ends at 0 and not at 360.
    EXPECT_EQ(arrow->animation()->direction(), QAbstractAnimation::Backward);
    ASSERT_TRUE(
        pumpUntil([&] { return arrow->animation()->state() == QAbstractAnimation::Stopped; },
                  std::chrono::milliseconds(2000)));
    EXPECT_EQ(arrow->angle(), 0.0);
    EXPECT_EQ(drawnUp(), std::pair(false, true));
}

TEST_F(AlertTabTest, SurveyFailuresShowAsFailuresNotAsAnEmptySurvey) {
    signInWithDevices();
    AlertView* tab = openTab();
    AlertController* controller = tab->controller();
    ASSERT_TRUE(pumpUntil([&] { return !controller->loading.get(); }));
    auto* count = tab->findChild<QLabel*>("alertSummaryCount");
    // The cloud holds no alarms yet, so this is what a survey that succeeds with nothing in it
    // looks like. The failures below must not show this text.
    EXPECT_EQ(count->text().toStdString(), "0 device(s) recorded alert clips");
    // The replies fail at different depths: the wrong content type, an error status, JSON that
    // breaks off, a transfer that ends early. The last two are well-formed JSON with the status
    // "ok", so only a check of the members' types can tell them from a good survey.
    const struct {
        const char* name;
        nlohmann::json reply;
    } cases[] = {
        {"an HTML page",
         {{"headers", {{"Content-Type", "text/html"}}},
          {"body", "<html><body><h1>Service unavailable</h1></body></html>"}}},
        {"a 502", {{"status", 502}, {"reason", "Bad Gateway"}, {"body", "upstream failed"}}},
        {"a cut reply", {{"body", R"({"status":"ok","result":{"alarms":[{"did":"CAM-A",)"}}},
        {"a transfer cut short",
         {{"json", {{"status", "ok"}, {"result", {{"alarms", nlohmann::json::array()}}}}},
          {"dropAfter", 12}}},
        {"alarms of the wrong kind",
         {{"json", {{"status", "ok"}, {"result", {{"alarms", "CAM-A"}}}}}}},
        {"a member of the wrong kind",
         {{"json", {{"status", "ok"}, {"result", {{"alarms", {{{"did", {"CAM-A"}}}}}}}}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        nlohmann::json once = c.reply;
        // Limits the script to one request. Each case gets its own reply, and after the last one
        // the service answers normally again, which the end of the test relies on.
        once["times"] = 1;
        cloud->script("/nimbrel/emc/v1/alarms-survey", once);
        controller->initAlertSurver();
        ASSERT_TRUE(pumpUntil([&] { return !controller->loading.get(); }));
        settle(std::chrono::milliseconds(50));
        // The failure, in words for the user: not an empty survey, not the client's internals.
        EXPECT_EQ(count->text().toStdString(), Api::kRequestFailed);
        for (const std::string& toast : toasts()) {
            EXPECT_EQ(toast.find("type error"), std::string::npos) << toast;
            EXPECT_EQ(toast.find("FormatException"), std::string::npos) << toast;
        }
    }
    // The next survey that arrives shows its count again.
    controller->initAlertSurver();
    ASSERT_TRUE(pumpUntil([&] { return !controller->loading.get(); }));
    settle(std::chrono::milliseconds(50));
    EXPECT_EQ(count->text().toStdString(), "0 device(s) recorded alert clips");
}

TEST_F(AlertTabTest, ACalendarThatFailsIsSaid) {
    signInWithDevices();
    setAlarms({{"CAM-A", {alarm("CAM-A", "100", "20240305", "5010")}},
               {"BELL-5", {alarm("BELL-5", "200", "20240301", "6010")}}});
    // The calendar's address has a variant with a number in it for some devices. All three forms
    // are made to fail, so the test does not depend on which one the selected device uses.
    for (const char* kind : {"", "/5", "/6"}) {
        cloud->script(std::string("/nimbrel/dev-emc/v1") + kind + "/alarms-calendar",
                      {{"status", 502}, {"reason", "Bad Gateway"}, {"body", "upstream failed"}});
    }
    openTab();
    // The day list is asked for separately: the pane has to finish loading even though its
    // calendar fails.
    ASSERT_NE(paneLoaded(), nullptr);
    ASSERT_TRUE(pumpUntil([&] { return toasted(Api::kRequestFailed); }));
    // The user gets the general wording; the status number stays out of the toasts.
    EXPECT_FALSE(toasted("502"));
}

// The longest lists the service may send: the survey and the selected device's day list of
// platform::maxListItems() entries each. The tab makes rows for what is in view (more as the
// list scrolls), so it answers at once instead of laying out thousands of widgets.
TEST_F(AlertTabTest, TheLongestSurveyAndDayListAnswerAtOnce) {
    signInWithDevices();
    const int n = static_cast<int>(platform::maxListItems());
    nlohmann::json byDevice = nlohmann::json::object();
    nlohmann::json day = nlohmann::json::array();
    // All n alerts lie on one day of one device, so that opening its pane fetches a day list of
    // the full length.
    for (int i = 0; i < n; ++i) {
        char cts[16];
        std::snprintf(cts, sizeof cts, "%08d", i);
        day.push_back(alarm("BELL-5", cts, "20240301", "6010"));
    }
    byDevice["BELL-5"] = day;
    // Starts at 1 because BELL-5 is already in the survey, which makes n devices in total. The
    // "Z-" names sort after "BELL-5", so BELL-5 stays the first row, the one the tab selects, and
    // its long day list is the one that opens.
    for (int i = 1; i < n; ++i) {
        char did[16];
        std::snprintf(did, sizeof did, "Z-%05d", i);
        byDevice[did] = {alarm(did, "1", "20240301", "5010")};
    }
    setAlarms(byDevice);

    AlertView* tab = openTab();
    AlertLiveController* live = nullptr;
    // Both long answers have to be in before anything is measured. The 60 seconds only bound a
    // hang; how fast the tab reacts is checked separately below.
    ASSERT_TRUE(pumpUntil(
        [&] {
            live = Controllers::find<AlertLiveController>();
            return !tab->controller()->loading.get() && live && !live->loading.get() &&
                   static_cast<int>(live->showList.size()) == n;
        },
        std::chrono::seconds(60)));
    EXPECT_EQ(tab->findChild<QLabel*>("alertSummaryCount")->text().toStdString(),
              std::to_string(n) + " device(s) recorded alert clips");
    // The event loop answers: a zero timer set now fires at once (the bound is generous).
    QElapsedTimer waited;
    waited.start();
    bool answered = false;
    QTimer::singleShot(0, tab, [&] { answered = true; });
    // The wait is far longer than the 2000 ms allowed, so a slow event loop fails on the next line
    // with its measured time and not as a bare time-out here.
    ASSERT_TRUE(pumpUntil([&] { return answered; }, std::chrono::seconds(30)));
    EXPECT_LT(waited.elapsed(), 2000);
    const auto rowsMade = [&] { return tab->findChildren<QWidget*>("alertSurveyItem").size(); };
    const auto stripMade = [&] { return tab->findChildren<QWidget*>("alertStripItem").size(); };
    // The limit does not contain n: the number of widgets has to follow what is in view, however
    // long the lists are. The factor 4 leaves room for batches around the visible part.
    EXPECT_LE(rowsMade(), 4 * LazyRows::kBatch);
    EXPECT_LE(stripMade(), 4 * LazyRows::kBatch);

    // Scrolling to the end of the survey makes the rows that come into view and deletes those
    // far behind.
    auto* scroll = tab->findChildren<QScrollArea*>().front();
    for (QScrollArea* area : tab->findChildren<QScrollArea*>()) {
        if (area->widget() && area->widget()->objectName() == "alertSurveyList") {
            scroll = area;
        }
    }
    // Dragged to the end (again while the layout catches up), as a user scrolls.
    QScrollBar* bar = scroll->verticalScrollBar();
    // Looks for the index property and not for a number of children: only a window of the rows
    // exists at a time, so the last survey entry can be there while most others are not.
    const auto lastMade = [&] {
        for (QWidget* row : tab->findChildren<QWidget*>("alertSurveyItem")) {
            if (row->property("index").toInt() == n - 1) {
                return true;
            }
        }
        return false;
    };
    ASSERT_TRUE(pumpUntil([&] {
        bar->setValue(bar->maximum());
        return lastMade();
    }));
    EXPECT_LE(rowsMade(), 4 * LazyRows::kBatch);

    // The edit grid is made only in edit mode, only around what is in view, and goes with it.
    const auto cellsMade = [&] { return tab->findChildren<QWidget*>("alertEditItem").size(); };
    EXPECT_EQ(cellsMade(), 0u);
    live->toggleEdit();
    ASSERT_TRUE(pumpUntil([&] { return cellsMade() > 0; }));
    // The grid has four cells to a row, so the limit of four batches of rows becomes four times as
    // many cells.
    EXPECT_LE(cellsMade(), 4u * 4 * LazyRows::kBatch);
    QScrollArea* grid = nullptr;
    for (QScrollArea* area : tab->findChildren<QScrollArea*>("alertEditScroll")) {
        grid = area;
    }
    ASSERT_NE(grid, nullptr);
    QScrollBar* gridBar = grid->verticalScrollBar();
    // Filled in by the wait below, because the cell for index n - 1 does not exist until the grid
    // has been scrolled to its end.
    QWidget* last = nullptr;
    ASSERT_TRUE(pumpUntil([&] {
        gridBar->setValue(gridBar->maximum());
        for (QWidget* cell : tab->findChildren<QWidget*>("alertEditItem")) {
            if (cell->property("index").toInt() == n - 1) {
                last = cell;
            }
        }
        return last != nullptr;
    }));
    // Picked at the end of the day, it is the alert that is picked.
    QTest::mouseClick(last, Qt::LeftButton);
    EXPECT_TRUE(live->showList.get().back()->selected.get());
    EXPECT_LE(cellsMade(), 4u * 4 * LazyRows::kBatch);
    live->toggleEdit();
    // Checked without a wait: the cells are gone by the time toggleEdit returns.
    EXPECT_EQ(cellsMade(), 0u);
}

TEST_F(AlertTabTest, EmptySurveyShowsNoAlert) {
    // No alarms are set, so the survey succeeds with zero entries.
    signInWithDevices();
    AlertView* tab = openTab();
    ASSERT_TRUE(pumpUntil([&] { return !tab->controller()->loading.get(); }));
    settle(std::chrono::milliseconds(50));
    EXPECT_EQ(tab->findChild<QLabel*>("alertSummaryCount")->text().toStdString(),
              "0 device(s) recorded alert clips");
    auto* empty = tab->findChild<QLabel*>("emptyText");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->text().toStdString(), "No alert");
    EXPECT_TRUE(empty->isVisibleTo(tab));
    // With no device to select there is nothing to build a pane for, so pane() has to be null and
    // not an empty pane.
    EXPECT_EQ(tab->pane(), nullptr);
}

// ---- filter ---------------------------------------------------------------------------------

TEST_F(AlertTabTest, FilterTableOverADayOfTheFakeCloud) {
    const auto farFuture = std::to_string(4102444800000LL);  // 2100
    // Signs in with a device record that carries what the filter's entries depend on: sound
    // detection among its capabilities and a protection plan. The plan ends in 2100 so that it
    // does not run out as the calendar moves on. A device without these gets two entries instead
    // of six, as the next test shows.
    signInWithDevices({{{"deviceId", "BELL-5"},
                        {"aliasName", "Doorbell"},
                        {"deviceType", 5},
                        {"sdcName", nullptr},
                        {"onlineStatus", "2"},
                        {"deviceMode", "ZQ-D5"},
                        {"capability", {{"soundDetect", "1"}}},
                        {"protectionPlan", {{"alarmRek", "true"}, {"validTsEnd", farFuture}}}}});
    nlohmann::json day = nlohmann::json::array();
    const char* types[] = {"5010", "5012", "5013", "6010", "4030", "5010",
                           "5010", "5012", "6010", "5010", "5013", "5010"};
    for (int i = 0; i < 12; ++i) {
        char cts[8];
        // Counts down with three digits: i = 0 is "100", i = 1 is "099" and i = 11 is "089". The
        // expected lists below name the alerts by these texts, so "098" is types[2].
        std::snprintf(cts, sizeof cts, "%03d", 100 - i);
        // The last argument marks i = 1, 5 and 9, which are "099", "095" and "091". They are what
        // the "humanoid" filter has to find, although the first is a 5012 and the other two are
        // 5010.
        day.push_back(alarm("BELL-5", cts, "20240305", types[i], "", i % 4 == 1));
    }
    setAlarms({{"BELL-5", day}});
    openTab();
    AlertLiveController* live = paneLoaded();
    ASSERT_NE(live, nullptr);
    ASSERT_EQ(live->alertList.size(), 12u);

    std::vector<std::string> labels;
    for (const auto& type : live->getSortTypes()) {
        labels.push_back(SortPopMenu::getSortText(type));
    }
    EXPECT_EQ(labels, (std::vector<std::string>{"All activities", "Motion alert", "Sound alert",
                                                "Visitor call", "Anti-removal alert", "Person"}));
    auto* filter = view_->findChild<SortPopMenu*>("sortPopMenu");
    ASSERT_NE(filter, nullptr);
    // One arrow (ours) and entries drawn in a colour of their own on the menu's ground.
    EXPECT_EQ(filter->text().count(QChar(0x25BE)), 1) << filter->text().toStdString();
    QMenu* menu = filter->menu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->actions().size(), 6);
    // The menu is never opened here, so it is styled and sized by hand. Without that, the entry
    // rectangles and the grabbed picture would not reflect the final layout.
    menu->ensurePolished();
    menu->adjustSize();
    const QImage drawn = menu->grab().toImage();
    for (QAction* action : menu->actions()) {
        // Two pixels are cut off on each side so that borders do not count as text. The corner
        // that remains is taken as the entry's ground colour.
        const QRect entry = menu->actionGeometry(action).adjusted(2, 2, -2, -2);
        const QRgb ground = drawn.pixel(entry.topLeft());
        int ink = 0;
        for (int y = entry.top(); y <= entry.bottom(); ++y) {
            for (int x = entry.left(); x <= entry.right(); ++x) {
                // A pixel counts as ink when its brightness differs from the ground by more than
                // 90 of 255. The measure works for light text on dark as well as for dark on
                // light, and it fails for text drawn in nearly the ground's colour.
                ink += std::abs(qGray(drawn.pixel(x, y)) - qGray(ground)) > 90 ? 1 : 0;
            }
        }
        EXPECT_GT(ink, 15) << action->text().toStdString() << " is not readable";
    }

    struct Case {
        std::string type;
        std::vector<std::string> cts;
    };
    // Type 5013 belongs to two filters: "098" and "090" appear under motion (5010) as well as
    // under sound (5012). The empty type is the unfiltered list, and it comes last so that the
    // checks after the loop see all twelve alerts.
    const Case cases[] = {
        {"5010", {"100", "098", "095", "094", "091", "090", "089"}},
        {"5012", {"099", "098", "093", "090"}},
        {"6010", {"097", "092"}},
        {"4030", {"096"}},
        {"humanoid", {"099", "095", "091"}},
        {"", {"100", "099", "098", "097", "096", "095", "094", "093", "092", "091", "090", "089"}},
    };
    // A value that each filter could disturb. Type 4030 leaves a single alert on show, and even
    // then the index has to remain 2.
    live->playIndex.set(2);
    for (const Case& c : cases) {
        live->changeSort(c.type);
        EXPECT_EQ(ctsOf(live->showList.get()), c.cts) << "filter " << c.type;
        // The strip shows the shown list; the playing index is left as it was.
        EXPECT_EQ(all<QWidget>("alertStripItem").size(), c.cts.size());
        EXPECT_EQ(live->playIndex.get(), 2);
    }
    // The filter is back to all alerts, so items[2] is "098", a 5013 whose first label is the
    // sound one, and items[1] is "099", a 5012 with the person mark, which needs a second label.
    auto items = all<QWidget>("alertStripItem");
    EXPECT_EQ(items[2]->findChild<QLabel*>("alertKind")->text().toStdString(), "Sound alert");
    EXPECT_NE(items[1]->findChild<QLabel*>("alertKindSecond"), nullptr);
}

TEST_F(AlertTabTest, DeviceWithoutCapabilitiesOffersOnlyAllAndMotion) {
    signInWithDevices();
    setAlarms({{"CAM-A", {alarm("CAM-A", "1", "20240305", "5010")}}});
    openTab();
    AlertLiveController* live = paneLoaded();
    ASSERT_NE(live, nullptr);
    EXPECT_EQ(live->getSortTypes(), (std::vector<std::string>{"", "5010"}));
    // With only "all" and motion to choose from, the filter is left out altogether: the menu
    // widget is not built, so the lookup below gives null and not a hidden widget.
    EXPECT_FALSE(live->isFilterShown());
    EXPECT_EQ(view_->findChild<SortPopMenu*>("sortPopMenu"), nullptr);
}

// ---- days -----------------------------------------------------------------------------------

class AlertStripTimeZones : public AlertTabTest, public ::testing::WithParamInterface<const char*> {
  protected:
    // Switches the process to the zone under test before the base fixture builds anything, so no
    // object works out its days in the old zone. tzset makes the C library take over the changed
    // variable.
    void SetUp() override {
        // Copied into a string of its own, because setenv may invalidate the pointer from getenv.
        // The optional keeps "not set" apart from "set to an empty text", and TearDown restores
        // either state.
        const char* old = std::getenv("TZ");
        oldTz_ = old ? std::optional<std::string>(old) : std::nullopt;
        ::setenv("TZ", GetParam(), 1);
        ::tzset();
        AlertTabTest::SetUp();
    }
    void TearDown() override {
        // The objects built under the test's zone are taken down before the zone is changed back.
        AlertTabTest::TearDown();
        if (oldTz_) {
            ::setenv("TZ", oldTz_->c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }
    // GNU date's local calendar day `offset` days from today, and its weekday.
    std::pair<std::string, std::string> dateOf(int offset) {
        // Counts from noon because a daylight-saving change makes some days 23 or 25 hours long.
        // An hour more or less still leaves noon on the intended day, while a sum from midnight
        // could slip into the neighbouring one.
        const std::string out = run(std::string("TZ='") + GetParam() + "' date -d '12:00 today " +
                                    std::to_string(offset) + " days' '+%Y%m%d %a'");
        // The output reads like "20240305 Tue": eight digits, a blank, then the weekday from
        // position 9.
        std::string weekday = out.substr(9, 3);
        // The strip labels this day "Thur", so the three-letter name is adapted before the
        // comparison.
        if (weekday == "Thu") {
            weekday = "Thur";
        }
        return {out.substr(0, 8), weekday};
    }
    std::optional<std::string> oldTz_;
};

// Runs once for each zone listed under Zones. The expected days come from the date command and not
// from the client's own calendar code, so a mistake in the client's local-day arithmetic cannot
// cancel itself out.
TEST_P(AlertStripTimeZones, SevenLocalDaysWithDotsAndTheSelectedDayHighlighted) {
    signInWithDevices();
    const auto today = dateOf(0).first;
    const auto twoAgo = dateOf(-2).first;
    const auto monthAgo =
        run("TZ='" + std::string(GetParam()) + "' date -d '12:00 today -40 days' +%Y%m%d")
            .substr(0, 8);
    // Three days have records, but the one 40 days back lies outside the seven-day strip. The
    // calendar therefore holds three days while only two dots may be drawn.
    setAlarms({{"CAM-A",
                {alarm("CAM-A", "1", monthAgo, "5010"), alarm("CAM-A", "2", twoAgo, "5010"),
                 alarm("CAM-A", "3", today, "5010")}}});
    openTab();
    AlertLiveController* live = paneLoaded();
    ASSERT_NE(live, nullptr);
    // The calendar is a separate request, so the pane's day list can be complete while the record
    // days are still on their way. Without this wait the dots would be checked too early.
    ASSERT_TRUE(pumpUntil([&] { return live->recordDays.get().size() == 3; }));
    EXPECT_EQ(live->selectDay.get(), today);

    live->tonggleChangeDatePop();
    CalendarView* strip = view_->pane()->calendar();
    ASSERT_TRUE(strip->isVisibleTo(view_.get()));
    auto cells = strip->findChildren<CalendarItemView*>("calendarItem");
    ASSERT_EQ(cells.size(), 7u);
    // Sorted by position, so the index runs from left to right as the user sees the cells,
    // whatever order they were created in.
    std::sort(cells.begin(), cells.end(), [](auto* a, auto* b) { return a->x() < b->x(); });
    strip->resize(700, 76);
    settle(std::chrono::milliseconds(30));
    for (int i = 0; i < 7; ++i) {
        // The strip ends today: cell 0 is six days ago and cell 6 is offset 0.
        const int offset = i - 6;
        const auto [cdate, weekday] = dateOf(offset);
        CalendarItemView* cell = cells[static_cast<size_t>(i)];
        EXPECT_EQ(cell->cdate(), cdate) << GetParam() << " offset " << offset;
        EXPECT_EQ(cell->property("label").toString().toStdString(),
                  offset == 0 ? "Today" : weekday);
        // For "20240305" the tail is "05", which stoi turns into 5; the cell shows the day without
        // a leading zero.
        EXPECT_EQ(cell->property("day").toInt(), std::stoi(cdate.substr(6)));
        const bool dot = offset == 0 || offset == -2;
        EXPECT_EQ(cell->property("hasRecord").toBool(), dot) << "offset " << offset;
        EXPECT_EQ(cell->property("selectedDay").toBool(), offset == 0);
        // What is drawn: the ground colour and the green dot.
        const QImage drawn = cell->grab().toImage();
        const QColor ground = drawn.pixelColor(2, 2);
        EXPECT_EQ(ground, offset == 0 ? QColor(0x60, 0x65, 0x66) : QColor(0x39, 0x3E, 0x40));
        // The dot is centred across the cell at eight tenths of its height. The pixel must have
        // exactly the dot's green on days with records and some other colour on the rest, so a
        // missing dot and a stray one both fail.
        const QColor centre = drawn.pixelColor(drawn.width() / 2, drawn.height() * 8 / 10);
        EXPECT_EQ(centre == QColor(0x00, 0xAA, 0x4F), dot) << "offset " << offset;
    }

    // Choosing the day two back fetches it and closes the strip; the highlight moves there.
    QTest::mouseClick(cells[4], Qt::LeftButton);
    EXPECT_FALSE(live->calendarOpen.get());
    // The selected day moves at once, while shownDay follows only when the reply is in. The wait
    // below is therefore on shownDay, and the list is read after that.
    EXPECT_EQ(live->selectDay.get(), twoAgo);
    ASSERT_TRUE(pumpUntil([&] { return live->shownDay() == twoAgo && !live->loading.get(); }));
    EXPECT_EQ(ctsOf(live->showList.get()), std::vector<std::string>{"2"});
    EXPECT_TRUE(cells[4]->property("selectedDay").toBool());
    EXPECT_FALSE(cells[6]->property("selectedDay").toBool());

    // A day older than the strip highlights no cell.
    live->changeDate(monthAgo);
    ASSERT_TRUE(pumpUntil([&] { return live->shownDay() == monthAgo; }));
    for (auto* cell : cells) {
        EXPECT_FALSE(cell->property("selectedDay").toBool());
    }
}

// One zone is UTC, one lies ahead of it and one behind, so at some hours the local date differs
// from the UTC date in either direction. New York also has daylight-saving changes.
INSTANTIATE_TEST_SUITE_P(Zones, AlertStripTimeZones,
                         ::testing::Values("UTC", "Asia/Shanghai", "America/New_York"));

TEST_F(AlertTabTest, FailedDayKeepsThePreviousDayAndLateRepliesAreDropped) {
    signInWithDevices();
    setAlarms({{"CAM-A",
                {alarm("CAM-A", "3", "20240305", "5010"), alarm("CAM-A", "2", "20240304", "5012"),
                 alarm("CAM-A", "1", "20240303", "5010")}}});
    openTab();
    AlertLiveController* live = paneLoaded();
    ASSERT_NE(live, nullptr);
    ASSERT_EQ(live->shownDay(), "20240305");

    // Two days picked at once: only the reply of the one still selected is shown.
    std::vector<std::string> listsShown;
    // Records the day of each list that is published, not just the final one. A late reply that
    // was shown briefly and then replaced would leave an extra entry.
    live->alertList.watch([&](const std::vector<AlarmPtr>& list) {
        listsShown.push_back(list.empty() ? "" : list.front()->cdate);
    });
    // Both days are picked without running the event loop in between, so the second choice is made
    // before the reply to the first can be handled.
    live->changeDate("20240304");
    live->changeDate("20240303");
    ASSERT_TRUE(pumpUntil([&] { return live->shownDay() == "20240303" && !live->loading.get(); }));
    // Gives the reply for 20240304 time to arrive, so that the check below sees it dropped and not
    // merely late.
    settle(std::chrono::milliseconds(300));
    EXPECT_EQ(listsShown, std::vector<std::string>{"20240303"});
    live->playIndex.set(0);

    // The service no longer knows the device: the day request fails, a toast tells it, and
    // the day goes back to the one whose alerts are shown.
    cloud->control("nimbrel-devices", {{"devices", nlohmann::json::array()}});
    // The selected day first moves to 20240305 and has to return to 20240303 once the request
    // fails, so that the heading and the alerts below it keep naming the same day. The list and
    // the playing index stay as they were.
    live->changeDate("20240305");
    ASSERT_TRUE(pumpUntil([&] { return toasted("unknown device or access key"); }));
    EXPECT_EQ(live->selectDay.get(), "20240303");
    EXPECT_EQ(ctsOf(live->showList.get()), std::vector<std::string>{"1"});
    EXPECT_EQ(live->playIndex.get(), 0);
}

// ---- edit mode, deletion ----------------------------------------------------------------------

TEST_F(AlertTabTest, SelectionBelongsToTheAlertAcrossFilters) {
    signInWithDevices();
    setAlarms(
        {{"CAM-A",
          {alarm("CAM-A", "4", "20240305", "5010"), alarm("CAM-A", "3", "20240305", "5012"),
           alarm("CAM-A", "2", "20240305", "5010"), alarm("CAM-A", "1", "20240305", "5012")}}});
    openTab();
    AlertLiveController* live = paneLoaded();
    ASSERT_NE(live, nullptr);
    live->toggleEdit();
    EXPECT_TRUE(view_->findChild<QWidget*>("alertEditView")->isVisibleTo(view_.get()));
    // Called twice on purpose: selecting all sets the marks and does not flip them, so the second
    // call must not clear them.
    live->selectAll();
    live->selectAll();
    for (const auto& a : live->showList.get()) {
        EXPECT_TRUE(a->selected.get());
    }
    // A single select does flip: alert 1 was marked by selectAll and is now unmarked.
    live->select(1);
    EXPECT_FALSE(live->showList.get()[1]->selected.get());
    // Leaving edit mode and entering it again has to clear all marks, so no selection from an
    // earlier visit can be deleted by accident.
    live->toggleEdit();
    live->toggleEdit();
    for (const auto& a : live->showList.get()) {
        EXPECT_FALSE(a->selected.get());
    }
    // Two motion alerts picked under "Motion alert" stay picked under "All activities".
    live->changeSort("5010");
    auto cells = all<QWidget>("alertEditItem");
    ASSERT_EQ(cells.size(), 2u);
    QTest::mouseClick(cells[0], Qt::LeftButton);
    QTest::mouseClick(cells[1], Qt::LeftButton);
    EXPECT_TRUE(cells[0]->property("selected").toBool());
    live->changeSort("");
    std::vector<bool> marks;
    for (const auto& a : live->showList.get()) {
        marks.push_back(a->selected.get());
    }
    // Under all activities the order is "4", "3", "2", "1". The two motion alerts picked under the
    // filter are "4" and "2", so the marks sit at places 0 and 2. Marks kept by position would
    // have ended up at 0 and 1.
    EXPECT_EQ(marks, (std::vector<bool>{true, false, true, false}));

    live->deleteAlert();
    // Nothing leaves the screen before the service has answered.
    EXPECT_EQ(live->showList.size(), 4u);
    // The two alerts go only once the service has confirmed. They leave both the shown list and
    // the full list, otherwise a change of filter would bring them back.
    ASSERT_TRUE(pumpUntil([&] { return live->showList.size() == 2; }));
    EXPECT_EQ(ctsOf(live->showList.get()), (std::vector<std::string>{"3", "1"}));
    EXPECT_EQ(ctsOf(live->alertList.get()), (std::vector<std::string>{"3", "1"}));
    EXPECT_TRUE(live->edit.get());
    // One request carries both alerts: it names them by their cts values, in list order, together
    // with the day they belong to.
    const auto removal = sentBodyOf(cloud->requests("/nimbrel/dev-emc/v1/alarms-remove").back());
    EXPECT_EQ(removal["data"]["ctss"], (nlohmann::json{"4", "2"}));
    EXPECT_EQ(removal["data"]["cdate"], "20240305");
    EXPECT_EQ(cloud->control("nimbrel-state")["alarms"]["CAM-A"].size(), 2u);
}

// Pixels of `image` inside `box` whose brightness is below `dark` or above `light`.
int countPixels(const QImage& image, const QRect& box, int dark, int light) {
    int count = 0;
    for (int y = box.top(); y <= box.bottom(); ++y) {
        for (int x = box.left(); x <= box.right(); ++x) {
            // qGray gives 0 to 255, so a `dark` of -1 or a `light` of 256 turns that side of the
            // test off. The callers below use this to count only dark or only light pixels.
            const int grey = qGray(image.pixel(x, y));
            count += (grey < dark || grey > light) ? 1 : 0;
        }
    }
    return count;
}

TEST_F(AlertTabTest, AlertMenuShowsItsEntriesAndChoosingOneActs) {
    signInWithDevices();
    setAlarms(
        {{"CAM-A",
          {alarm("CAM-A", "2", "20240305", "5010"), alarm("CAM-A", "1", "20240305", "5012")}}});
    openTab();
    AlertLiveController* live = paneLoaded();
    ASSERT_NE(live, nullptr);
    auto items = all<QWidget>("alertStripItem");
    ASSERT_EQ(items.size(), 2u);
    auto* chevron = items[1]->findChild<QToolButton*>("alertItemMenu");
    ASSERT_NE(chevron, nullptr);
    // The chevron opens the menu as a user's click does; what it shows is read from a grab.
    QImage shot;
    QStringList entries;
    // Set before the click, because a tool button's menu can run its own event loop and keep
    // mouseClick from returning until it is closed. The timer then fires inside that loop, reads
    // the menu and closes it; without it the test would hang. If no menu is open, `shot` stays
    // null and the assertion below reports it.
    QTimer::singleShot(300, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (menu == nullptr)
            return;
        for (QAction* action : menu->actions())
            entries << action->text();
        shot = menu->grab().toImage();
        menu->close();
    });
    QTest::mouseClick(chevron, Qt::LeftButton);
    // Longer than the 300 ms of the timer, so the picture has been taken even when the click
    // returned at once, and the timer's references to local variables are used while they still
    // exist.
    settle(std::chrono::milliseconds(400));
    ASSERT_FALSE(shot.isNull()) << "no menu opened";
    EXPECT_EQ(entries, (QStringList{"Download", "Delete"}));
    // The entries' texts are drawn dark on the light card, not white on white.
    const int ground = qGray(shot.pixel(2, shot.height() / 2));
    EXPECT_GT(ground, 200);
    // Only pixels darker than 110 count, as 256 switches the light side off. The four pixels left
    // out at each edge keep the menu's frame from passing for text.
    EXPECT_GT(countPixels(shot, shot.rect().adjusted(4, 4, -4, -4), 110, 256), 20)
        << "the menu's entries cannot be read";

    // "Delete" removes that alert, without asking.
    chevron->menu()->actions()[1]->trigger();
    ASSERT_TRUE(pumpUntil([&] { return live->showList.size() == 1; }));
    EXPECT_EQ(ctsOf(live->showList.get()), std::vector<std::string>{"2"});
}

TEST_F(AlertTabTest, EditGridFitsItsFourColumnsIntoThePaneAndTheBarShowsItsButtons) {
    signInWithDevices();
    nlohmann::json day = nlohmann::json::array();
    // Nine alerts fill two rows of four and leave one cell alone in the third, which shows whether
    // an incomplete row stretches its cell.
    for (int i = 9; i >= 1; --i) {
        day.push_back(alarm("CAM-A", std::to_string(i), "20240305", "5010"));
    }
    setAlarms({{"CAM-A", day}});
    openTab();
    AlertLiveController* live = paneLoaded();
    ASSERT_NE(live, nullptr);
    live->toggleEdit();
    live->selectAll();
    for (const QSize size : {QSize(960, 540), QSize(720, 540)}) {
        view_->resize(size);
        settle(std::chrono::milliseconds(150));
        // Fetched again after each resize, so the test does not depend on the grid keeping its
        // cells when the width changes.
        auto cells = all<QWidget>("alertEditItem");
        ASSERT_EQ(cells.size(), 9u);
        auto* scroll = enclosingScrollArea(cells[0]);
        ASSERT_NE(scroll, nullptr);
        EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible())
            << "a horizontal scroll bar at " << size.width();
        const QRect shown = scroll->viewport()->rect();
        // Where a cell lies in the grid.
        const auto top = [&](QWidget* cell) { return cell->mapTo(scroll->widget(), QPoint()).y(); };
        // Cell i belongs to row i / 4 and column i % 4. Cell 6, for example, must lie one row step
        // below cell 2, where the step is the distance from cell 0 to cell 4.
        for (size_t i = 0; i < cells.size(); ++i) {
            QWidget* cell = cells[i];
            const QRect box(cell->mapTo(scroll->viewport(), QPoint(0, 0)), cell->size());
            EXPECT_GE(box.left(), shown.left()) << "cell " << i << " at " << size.width();
            EXPECT_LE(box.right(), shown.right()) << "cell " << i << " at " << size.width();
            // Four to a row, each 8:7.
            EXPECT_EQ(top(cell), top(cells[i % 4]) +
                                     static_cast<int>(i / 4) * (top(cells[4]) - top(cells[0])));
            // Sides are whole pixels, so the ratio is only close to 8:7, about 1.143: a cell of
            // 150 x 131 gives 1.145. The tolerance takes in this rounding.
            EXPECT_NEAR(static_cast<double>(cell->width()) / cell->height(), 8.0 / 7.0, 0.05)
                << "cell " << i << " is " << cell->width() << "x" << cell->height();
        }
        EXPECT_GT(top(cells[4]), top(cells[3]));
        EXPECT_EQ(cells[8]->width(), cells[0]->width()) << "the last row's cells are as wide";
    }

    // While alerts are selected the bar's buttons stand out on its ground as live controls.
    auto* downloadButton = view_->findChild<QToolButton*>("alertDownload");
    ASSERT_NE(downloadButton, nullptr);
    QWidget* bar = downloadButton->parentWidget();
    const QImage shot = bar->grab().toImage();
    // Taken near the top edge in the middle of the bar as the colour behind the buttons. It also
    // decides below whether the icons have to be lighter or darker than their surroundings.
    const int ground = qGray(shot.pixel(shot.width() / 2, 2));
    for (const char* name : {"alertDownload", "alertDelete"}) {
        auto* button = view_->findChild<QToolButton*>(name);
        ASSERT_NE(button, nullptr);
        EXPECT_TRUE(button->isEnabled()) << name;
        const QRect box(button->mapTo(bar, QPoint(0, 0)), button->size());
        // Its icon's pixels differ plainly from the ground around it.
        const int strong = ground < 128 ? countPixels(shot, box, -1, ground + 120)
                                        : countPixels(shot, box, ground - 120, 256);
        EXPECT_GT(strong, 20) << name << " does not stand out (ground " << ground << ")";
    }
}

TEST_F(AlertTabTest, RefusedDeletionKeepsTheAlertsAndSaysSo) {
    signInWithDevices();
    setAlarms(
        {{"CAM-A",
          {alarm("CAM-A", "2", "20240305", "5010"), alarm("CAM-A", "1", "20240305", "5010")}}});
    openTab();
    AlertLiveController* live = paneLoaded();
    ASSERT_NE(live, nullptr);
    // The service's own message has to reach the user, so the wait below looks for this text and
    // not for a general failure.
    cloud->control("nimbrel-refuse-remove", {{"message", "removal not allowed"}});
    live->deleteAlertWhere(0);
    ASSERT_TRUE(pumpUntil([&] { return toasted("removal not allowed"); }));
    EXPECT_EQ(ctsOf(live->showList.get()), (std::vector<std::string>{"2", "1"}));
    EXPECT_EQ(all<QWidget>("alertStripItem").size(), 2u);

    // An empty value lifts the refusal. The same call for the same alert then goes through, which
    // shows that the refused attempt left nothing blocked.
    cloud->control("nimbrel-refuse-remove", {});
    live->deleteAlertWhere(0);
    ASSERT_TRUE(pumpUntil([&] { return live->showList.size() == 1; }));
    EXPECT_EQ(ctsOf(live->showList.get()), std::vector<std::string>{"1"});
}

// ---- downloads ------------------------------------------------------------------------------

class AlertDownloadTest : public AlertTabTest {
  protected:
    // Puts a real transport-stream clip on the fake cloud and holds back the plugin's answers to
    // ts2Mp4. A test can so look at the moment when a clip has been downloaded but not converted,
    // and then choose with convertHeld how the conversion ends.
    void SetUp() override {
        AlertTabTest::SetUp();
        signInWithDevices();
        served_ = makeTsClip(dir_ / "clip.ts");
        ASSERT_FALSE(served_.empty());
        // The clip is binary and the control value is JSON, so the bytes travel as base64.
        cloud->control("nimbrel-clip",
                       {{"name", "a1.ts"}, {"bodyBase64", platform::base64Encode(served_)}});
        plugin->hold("ts2Mp4");
    }

    // Converts the held call's input with ffmpeg, as the native plugin does, and answers it.
    void convertHeld(int64_t answer = 0) {
        // Waits until the download has got as far as asking the plugin. A failed ASSERT in here
        // ends only this helper and not the calling test, which then goes on to its own checks.
        ASSERT_TRUE(pumpUntil([&] { return plugin->heldCount("ts2Mp4") > 0; }));
        const auto call = plugin->callsOf("ts2Mp4").back();
        // For the answer 0 a real output file has to exist before the client is told of success.
        // Any other answer is sent without running ffmpeg, so the client sees a failure with no
        // output file.
        if (answer == 0) {
            // "-c copy" moves the streams into the MP4 container without encoding them again.
            // Input and output paths are those the client passed to the plugin, so a wrong path
            // shows up as a missing file in the test.
            const std::string command =
                std::string(ZQ_FFMPEG) + " -nostdin -loglevel error -y -i '" +
                call.arguments["inFile"].get<std::string>() + "' -c copy '" +
                call.arguments["outFile"].get<std::string>() + "' </dev/null >/dev/null 2>&1";
            ASSERT_EQ(std::system(command.c_str()), 0);
        }
        ASSERT_TRUE(plugin->release("ts2Mp4", answer));
    }

    // SetUp serves only "a1.ts"; another name gives an address whose download fails.
    std::string clipUrl(const std::string& name = "a1.ts") {
        return cloud->url() + "/nimbrel/clips/" + name;
    }

    std::string served_;
};

TEST_F(AlertDownloadTest, ClipIsSavedAsServedAndConvertedBeforeSuccessIsToasted) {
    setAlarms({{"CAM-A", {alarm("CAM-A", "1700000000123", "20240305", "5010", clipUrl())}}});
    openTab();
    AlertLiveController* live = paneLoaded();
    ASSERT_NE(live, nullptr);
    live->downloadAlertWhere(0);
    // Asked again while the first still runs: not started a second time.
    live->downloadAlertWhere(0);
    ASSERT_TRUE(pumpUntil([&] { return plugin->heldCount("ts2Mp4") > 0; }));
    // Leaves time for a second download to show itself before the calls and requests are counted.
    settle(std::chrono::milliseconds(100));
    EXPECT_EQ(plugin->callsOf("ts2Mp4").size(), 1u);
    EXPECT_EQ(cloud->requests("/nimbrel/clips/a1.ts").size(), 1u);
    // The transfer is complete at this point and only the conversion is held. Success must not be
    // announced before the MP4 exists.
    EXPECT_FALSE(toasted("Download success!"));

    const fs::path record = *PathUtil::getRecordCacheDir("CAM-A");
    const fs::path ts = record / "Temp" / "alert-1700000000123.ts";
    const fs::path mp4 = record / "alert-1700000000123.mp4";
    // The intermediate file is compared byte for byte while the conversion is still held; after
    // it, the file is gone.
    EXPECT_EQ(readFile(ts), served_);
    convertHeld();
    ASSERT_TRUE(pumpUntil([&] { return toasted("Download success!"); }));
    ASSERT_TRUE(fs::exists(mp4));
    const std::string probe = run(std::string(ZQ_FFPROBE) +
                                  " -v error -show_entries format=format_name:stream=codec_name"
                                  " -of default=nw=1 '" +
                                  mp4.string() + "'");
    // ffprobe names this container with a list of formats that begins with "mov,mp4", so the start
    // of the list is searched for and not the whole line.
    EXPECT_NE(probe.find("format_name=mov,mp4"), std::string::npos) << probe;
    EXPECT_NE(probe.find("codec_name=h264"), std::string::npos) << probe;
    // The downloaded stream was only the converter's input: nothing stays in the temporary
    // folder.
    EXPECT_FALSE(fs::exists(ts));
    EXPECT_FALSE(fs::exists(record / "Temp" / "alert-1700000000123.mp4"));
    // The count of running downloads has to fall back to zero, so a finished download is not taken
    // for one still in progress.
    EXPECT_EQ(AlertDownload::running(), 0u);
}

TEST_F(AlertDownloadTest, FailedConversionOrTransferLeavesNoFileAndSaysSo) {
    // Three alerts for three outcomes: a clip that downloads, an address with nothing behind it,
    // and no clip address at all.
    setAlarms({{"CAM-A",
                {alarm("CAM-A", "2", "20240305", "5010", clipUrl()),
                 alarm("CAM-A", "1", "20240305", "5010", clipUrl("missing.ts")),
                 alarm("CAM-A", "0", "20240305", "5010")}}});
    openTab();
    AlertLiveController* live = paneLoaded();
    ASSERT_NE(live, nullptr);
    const fs::path record = *PathUtil::getRecordCacheDir("CAM-A");

    live->downloadAlertWhere(0);
    // A nonzero answer stands for a failed conversion. The stream had already been downloaded by
    // then, so this also checks that the temporary file is removed on failure.
    convertHeld(-6);
    ASSERT_TRUE(pumpUntil([&] { return toasted("Download failed!"); }));
    EXPECT_FALSE(toasted("Download success!"));
    EXPECT_FALSE(fs::exists(record / "alert-2.mp4"));
    EXPECT_FALSE(fs::exists(record / "Temp" / "alert-2.ts"));

    // Both failures use the same words. Without clearing, the toast of the first would satisfy the
    // wait for the second at once.
    NmbToast::clear();
    live->downloadAlertWhere(1);
    ASSERT_TRUE(pumpUntil([&] { return toasted("Download failed!"); }));
    EXPECT_FALSE(fs::exists(record / "Temp" / "alert-1.ts"));

    // An alert without a clip starts nothing and says nothing.
    NmbToast::clear();
    live->downloadAlertWhere(2);
    settle(std::chrono::milliseconds(200));
    EXPECT_TRUE(toasts().empty());
    // Still the single call of the first alert: neither the failed transfer nor the alert without
    // a clip got as far as the converter.
    EXPECT_EQ(plugin->callsOf("ts2Mp4").size(), 1u);
}

TEST_F(AlertDownloadTest, HostileAlertNamesStayInsideTheRecordFolder) {
    const fs::path record = dir_ / "record" / "CAM-A";
    // Covers path separators, dot names, a NUL, an empty text and lengths beyond what a file name
    // may have. The text with the NUL is built with an explicit length, as it would otherwise end
    // at the "a".
    const std::string cases[] = {"../../escape",
                                 "/etc/passwd",
                                 std::string("a\0b", 3),
                                 "..",
                                 ".",
                                 "",
                                 std::string(300, 'x'),
                                 std::string(120, '/') + "y"};
    std::set<std::string> names;
    for (const std::string& cts : cases) {
        const auto paths = AlertDownload::pathsFor(record, cts);
        ASSERT_TRUE(paths) << cts;
        EXPECT_EQ(paths->ts.parent_path(), record / "Temp");
        EXPECT_EQ(paths->mp4.parent_path(), record);
        // 255 bytes is the usual limit for one file name on Linux; a longer name could not be
        // created at all.
        EXPECT_LE(paths->mp4.filename().string().size(), 255u);
        EXPECT_EQ(paths->mp4.filename().string().find('\0'), std::string::npos);
        names.insert(paths->mp4.filename().string());
    }
    // Each of the texts has to give a different file name. If two were mapped to the same one, the
    // download of one alert could overwrite that of another.
    EXPECT_EQ(names.size(), std::size(cases));
    EXPECT_EQ(AlertDownload::pathsFor(record, "1700000000123")->mp4.filename(),
              "alert-1700000000123.mp4");

    // A real download of a hostile name lands inside the folder.
    setAlarms({{"CAM-A", {alarm("CAM-A", "../../../evil", "20240305", "5010", clipUrl())}}});
    openTab();
    AlertLiveController* live = paneLoaded();
    ASSERT_NE(live, nullptr);
    live->downloadAlert();  // nothing selected: nothing starts
    live->toggleEdit();
    live->selectAll();
    live->downloadAlert();
    convertHeld();
    ASSERT_TRUE(pumpUntil([&] { return toasted("Download success!"); }));
    const fs::path base = *PathUtil::getRecordCacheDir("CAM-A");
    size_t inside = 0;
    // Walks the whole cache folder and not just the device's part, so a file that ended up beside
    // the record folder would be found too.
    for (const auto& entry : fs::recursive_directory_iterator(PathUtil::appCacheDir())) {
        if (entry.is_regular_file()) {
            // A path outside the base starts with "..": from /c/rec, the file /c/x is "../x". An
            // empty result means the two paths cannot be related.
            const auto relative = entry.path().lexically_relative(base);
            EXPECT_FALSE(relative.empty() || *relative.begin() == "..") << entry.path();
            ++inside;
        }
    }
    // The clip alone: its downloaded stream is gone once converted.
    EXPECT_EQ(inside, 1u);
}

// Checks the video box by plain numbers, without a window.
TEST(AlertPlayViewBox, LargestSixteenByNineBoxThatFits) {
    struct Case {
        int w, h;
        QRect box;
    };
    // 400 rows allow 400 * 16 / 9 = 711 columns, which leaves 289 and a left margin of 144. 800
    // columns need 450 rows, so 225 stay free above and below. An exact 16:9 area is filled
    // completely, and a side of 0 gives an empty box.
    const Case cases[] = {{1000, 400, QRect(144, 0, 711, 400)},
                          {800, 900, QRect(0, 225, 800, 450)},
                          {1600, 900, QRect(0, 0, 1600, 900)},
                          {0, 100, QRect()}};
    for (const Case& c : cases) {
        EXPECT_EQ(AlertPlayView::initSize(c.w, c.h), c.box) << c.w << "x" << c.h;
    }
}

TEST(AlertPlayAddresses, OnlyHttpAndHttpsArePlayed) {
    struct Case {
        const char* url;
        bool playable;
    };
    const Case cases[] = {{"http://127.0.0.1:8080/a.ts", true},
                          {"HTTPS://cloud.test/a.ts", true},
                          {"file:///etc/passwd", false},
                          {"rtsp://cam/live", false},
                          {"/tmp/a.ts", false},
                          {"", false},
                          {"http:///nohost", false}};
    for (const Case& c : cases) {
        EXPECT_EQ(AlertPlayController::isPlayableUrl(c.url), c.playable) << c.url;
    }
}

}  // namespace
}  // namespace nimbrel::testsupport
