// The alert screens on the offscreen platform with a facade link answered by hand and the
// program's clock fixed: the date strip, the alert card's texts, the summary card, and the
// pane's requests, caches, overlays, clip rule and buttons.

#include <gtest/gtest.h>

#include <unicode/locid.h>
#include <QApplication>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>

#include "macos/alerts/ui/AlertDateSelector.h"
#include "macos/alerts/ui/AlertDetailCell.h"
#include "macos/alerts/ui/AlertImageCache.h"
#include "macos/alerts/ui/AlertsVC.h"
#include "macos/alerts/ui/ZQAlertCell.h"
#include "macos/alerts/ui/tests/ScriptedAlertsData.h"
#include "macos/kit/MLHudAlert.h"
#include "macos/live/ui/ZQResolutionView.h"
#include "macos/registry/DevicesManager.h"
#include "macos/support/CameraUtils.h"
#include "platform/dispatch/Clock.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/AnimationView.h"
#include "platform/ui/Resources.h"

namespace {

using namespace std::chrono;

// 3 March 2023, 12:00 UTC: 20:00 in a camera of UTC+8.
system_clock::time_point march3() {
    // 1677844800 is 19419 whole days of 86400 seconds plus 43200, so noon UTC. Tests that leave
    // the clock alone take 20230303 as today and 20230302 as yesterday.
    return system_clock::time_point(seconds(1677844800));
}

// Fixture that swaps the process-wide services for ones the test owns. Requests made by the pane
// wait in the queues of data_ until a test calls their done, so a test decides when, in which
// order and with what each reply arrives.
class AlertWidgets : public ::testing::Test {
  protected:
    // The folder comes first because the cache and the defaults file lie in it. Defaults, clock,
    // data link and registry are process-wide and are installed before a test builds its first
    // widget; TearDown takes these four out again.
    void SetUp() override {
        // The random suffix keeps test processes that run at the same time out of one another's
        // folders.
        dir_ = std::filesystem::temp_directory_path() /
               ("zq-alert-ui-" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(dir_);
        // Cover pictures go to a cache folder of the test's own.
        setenv("XDG_CACHE_HOME", (dir_ / "cache").c_str(), 1);
        defaults_ = std::make_shared<platform::UserDefaults>(dir_ / "defaults.json");
        platform::UserDefaults::setStandard(defaults_);
        setLanguage("en");
        loadLocalizedStringsTable(std::string(ZQ_SOURCE_DIR) + "/macos/resources/strings/en.json");
        // The clock is handed over as a raw pointer to a member of the fixture, so it has to be
        // cleared before the fixture is destroyed.
        platform::Clock::setCurrent(&clock_);
        data_ = std::make_shared<ScriptedAlertsData>();
        installAlertsDataLink(data_);
        DevicesManager::setSharedInstance(DevicesManager::make());
    }
    // Undoes SetUp from the widgets downwards: message window, pane, then the services the pane
    // works with, and the folder last.
    void TearDown() override {
        if (auto* hud = MLHudAlert::shared()) {
            MLHudAlert::dismisWindow();
            // A Qt parent deletes its children. Detaching the shared message's window first keeps
            // it from being destroyed along with a pane it may be attached to.
            hud->window()->setParent(nullptr);
        }
        // The pane goes while link, registry, clock and defaults are still installed, so code run
        // by its destructor still finds them.
        pane_.reset();
        installAlertsDataLink(nullptr);
        DevicesManager::setSharedInstance(nullptr);
        platform::Clock::setCurrent(nullptr);
        platform::UserDefaults::setStandard(nullptr);
        std::filesystem::remove_all(dir_);
    }

    // Changes just the stored language preference. The string table read in SetUp stays the
    // English one, whatever language is set here.
    void setLanguage(const std::string& language) {
        defaults_->set("AppleLanguages", platform::Json::array({language}));
    }

    // Builds the pane on first use and returns the same one for the rest of the test, so its
    // caches carry over from call to call. Tests of single cards don't pay for it.
    AlertsVC& pane() {
        if (!pane_) {
            pane_ = std::make_unique<AlertsVC>();
            pane_->setHolderSize(QSizeF(1000, 700));
            pane_->show();
        }
        return *pane_;
    }

    // Gives the message text only while the message is meant to be seen. No message object, no
    // text field or a target opacity of 0 all give an empty string, so text left over from a
    // dismissed message doesn't count.
    static std::string hudText() {
        auto* hud = MLHudAlert::shared();
        return hud && hud->messageField() && hud->targetOpacity() > 0
                   ? hud->messageField()->text().toStdString()
                   : std::string();
    }

    // Builds a record from a time written as year, month, day, hour, minute and second without
    // separators. The day is its first eight characters: "20230302080000" gives "20230302".
    // Passing nullopt as clip leaves avs unset, which makes a record without a video.
    static AlarmModel alarm(const std::string& did, const std::string& ctime,
                            std::optional<std::string> clip = "http://127.0.0.1:9/a.mp4") {
        AlarmModel a;
        a.did = did;
        a.ctime = ctime;
        a.cdate = ctime.substr(0, 8);
        // images needs a vector of its own before the push_back below can go through it.
        a.images = std::vector<AlarmSummaryModel>{};
        AlarmSummaryModel thumb;
        thumb.tags = "thumbnail";
        thumb.url = "https://127.0.0.1:9/covers/" + ctime + ".png";
        a.images->push_back(thumb);
        if (clip) {
            AlarmSummaryModel video;
            video.tags = "video";
            video.url = clip;
            a.avs = std::vector<AlarmSummaryModel>{video};
        }
        return a;
    }

    static AlarmListModel day(std::vector<AlarmModel> alarms) {
        AlarmListModel list;
        list.alarms = std::move(alarms);
        return list;
    }

    // The latest date may be written "2023-03-02" or "20230302"; the pane tests use both forms. An
    // empty text opens today.
    static AlertSummarModel row(const std::string& id, std::optional<std::string> latest) {
        AlertSummarModel r;
        r.cameraID = id;
        r.latestAlertDate = std::move(latest);
        return r;
    }

    // Opens a camera on a day and answers its calendar and day list.
    void open(const std::string& id, const std::string& dayText, std::vector<std::string> calendar,
              std::vector<AlarmModel> alarms) {
        pane().loadAlertViewWithCameraID(row(id, dayText));
        // A camera whose calendar is already stored sends no calendar request, so the queue may be
        // empty here.
        if (!data_->calendars.empty()) {
            // The request leaves the queue before it is answered, because the answer makes the
            // pane send further requests through the same link.
            auto call = std::move(data_->calendars.front());
            data_->calendars.pop_front();
            call.done(calendar, std::nullopt);
        }
        // The day list is requested once the calendar is known and contains the day, so callers
        // must include dayText in calendar. A failed assertion leaves this helper, not the test
        // that called it.
        ASSERT_FALSE(data_->lists.empty());
        auto call = std::move(data_->lists.front());
        data_->lists.pop_front();
        call.done(day(std::move(alarms)), std::nullopt);
        // Orders are requested after the first day list and then kept, so this loop may run zero
        // times. A null result without an error counts as a finished fetch and lets the rows
        // appear.
        while (!data_->orders.empty()) {
            auto orders = std::move(data_->orders.front());
            data_->orders.pop_front();
            orders.done(nullptr, std::nullopt);
        }
    }

    std::filesystem::path dir_;
    std::shared_ptr<platform::UserDefaults> defaults_;
    // Time stands still unless a test calls advance or setWall, so the one-minute rule can be
    // tested without waiting.
    platform::ManualClock clock_{march3()};
    std::shared_ptr<ScriptedAlertsData> data_;
    std::unique_ptr<AlertsVC> pane_;
};

// ---- date strip ---------------------------------------------------------------------------

TEST_F(AlertWidgets, DateStripOnThirdOfMarch) {
    // The strip covers seven days ending today, 25 February to 3 March. Of the three recorded days
    // 20230101 lies before it and gets no dot. The order of the recorded days doesn't matter.
    AlertDateSelector selector(std::vector<std::string>{"20230226", "20230302", "20230101"}, "c1");
    selector.resize(1000, 100);
    selector.show();
    std::vector<std::string> days, weeks, dots;
    for (DropDownCalendarView* cell : selector.dateViewArray()) {
        days.push_back(cell->dayLabel()->text().toStdString());
        weeks.push_back(cell->weekLabel()->text().toStdString());
        // isHidden reads the indicator's own flag, whereas isVisible would also depend on the
        // widgets around it.
        if (!cell->recordIndicator()->isHidden()) {
            dots.push_back(cell->dayLabel()->text().toStdString());
        }
    }
    EXPECT_EQ(days, (std::vector<std::string>{"25", "26", "27", "28", "01", "02", "03"}));
    // The last cell says "today" in place of its weekday, which would be Friday.
    EXPECT_EQ(weeks,
              (std::vector<std::string>{"Sat", "Sun", "Mon", "Tues", "Wed", "Thur", "today"}));
    EXPECT_EQ(dots, (std::vector<std::string>{"26", "02"}));
    // The week crosses a month's end, so both month labels are needed: February on the left, March
    // on the right.
    EXPECT_FALSE(selector.leftMon()->isHidden());
    EXPECT_EQ(selector.leftMon()->text().toStdString(), "Feb.2023");
    EXPECT_EQ(selector.rightMon()->text().toStdString(), "Mar.2023");
    // The row of days keeps a width of 741 and is centred. (1000 - 741) / 2 is 129 in whole
    // pixels.
    EXPECT_EQ(selector.containter()->geometry(), QRect((1000 - 741) / 2, 0, 741, 100));

    // An empty choice marks today; a day ten days back marks nothing.
    selector.setSelectedDate("");
    EXPECT_EQ(selector.selectedDate(), "20230303");
    EXPECT_TRUE(selector.dateViewArray().back()->isSelectMode());
    // Without a calendar the strip still has its seven days, but no dots.
    AlertDateSelector older(std::nullopt, "c1");
    older.setSelectedDate("20230221");
    for (DropDownCalendarView* cell : older.dateViewArray()) {
        EXPECT_FALSE(cell->isSelectMode());
        EXPECT_TRUE(cell->recordIndicator()->isHidden());
    }

    // Without a block a click does nothing; with one, a day without a dot is reported too.
    older.dateSelectedAction(2);
    // The click left the choice as it was, although that day isn't on the strip: the choice is
    // kept apart from the marks.
    EXPECT_EQ(older.selectedDate(), "20230221");
    std::string tapped;
    older.setDidTap([&](const std::string& text) { tapped = text; });
    // The argument is a position in the strip counted from 0 on the left. Position 2 is 27
    // February, as 25 February is position 0.
    older.dateSelectedAction(2);
    EXPECT_EQ(tapped, "20230227");
    EXPECT_TRUE(older.dateViewArray()[2]->isSelectMode());
}

TEST_F(AlertWidgets, DateStripFollowsTheCamerasZone) {
    // At 3 March 02:00 UTC it is 2 March 21:00 five hours behind UTC, 3 March 10:00 in UTC+8.
    clock_.setWall(march3() - hours(10));
    // Zones are given as text in minutes from UTC: -300 is five hours behind. A camera without an
    // entry, such as c1, comes out at UTC+8 here.
    data_->tz["ny"] = "-300";
    AlertDateSelector east(std::nullopt, "c1");
    AlertDateSelector west(std::nullopt, "ny");
    EXPECT_EQ(east.dayText(east.dateArray().back().date), "20230303");
    EXPECT_EQ(west.dayText(west.dateArray().back().date), "20230302");
    EXPECT_EQ(west.dateViewArray().back()->weekLabel()->text().toStdString(), "today");
    // The western strip ends on 2 March, so position 5 is 1 March, a Wednesday. On the eastern
    // strip the same position would be 2 March.
    EXPECT_EQ(west.dateViewArray()[5]->weekLabel()->text().toStdString(), "Wed");
    // A week inside one month shows its month once.
    clock_.setWall(march3() + hours(24 * 17));
    // Seventeen days on, today is 20 March and the strip runs from 14 to 20 March.
    AlertDateSelector inMarch(std::nullopt, "c1");
    EXPECT_TRUE(inMarch.leftMon()->isHidden());
    EXPECT_EQ(inMarch.rightMon()->text().toStdString(), "Mar.2023");
}

// ---- cards --------------------------------------------------------------------------------

TEST_F(AlertWidgets, AlertCardTimeTexts) {
    struct Case {
        const char* language;
        const char* locale;  // its clock decides the 12-hour form
        const char* ctime;
        const char* shown;
    };
    // The am/pm form needs both the language "en" and a locale with a 12-hour clock; "en-US" stays
    // at 24 hours even under en_US. Noon and midnight both become 12, so 00:05 reads 12:05 am. The
    // last time has ten digits instead of fourteen and gives an empty text.
    const Case cases[] = {
        {"en", "en_GB", "20231112083000", "Nov.12 08:30"},
        {"en", "en_US", "20231112083000", "Nov.12 08:30 am"},
        {"en", "en_US", "20231112143000", "Nov.12 02:30 pm"},
        {"en", "en_US", "20231112120500", "Nov.12 12:05 pm"},
        {"en", "en_US", "20231112000500", "Nov.12 12:05 am"},
        {"en-US", "en_US", "20231112000500", "Nov.12 00:05"},
        {"ja", "en_US", "20231112083000", "11月12日 08:30"},
        {"zh-Hans", "en_US", "20230305083000", "3月05日 08:30"},
        {"de", "de_DE", "20230305083000", "05.März  08:30"},
        {"fr", "fr_FR", "20231112083000", "12 nov. 08:30"},
        {"en", "en_US", "2023111208", ""},
    };
    // The ICU default locale belongs to the whole process, so it is kept here and put back after
    // the loop for later tests.
    const icu::Locale saved = icu::Locale::getDefault();
    for (const Case& c : cases) {
        setLanguage(c.language);
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(icu::Locale(c.locale), status);
        EXPECT_EQ(AlertDetailCell::timeDescWithString(c.ctime), c.shown)
            << c.language << " " << c.ctime;
    }
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(saved, status);

    // A second record replaces the cover address and the text.
    setLanguage("ja");
    AlertDetailCell cell;
    // A card that has had no record yet shows this placeholder.
    EXPECT_EQ(cell.alertTimeLabel()->text().toStdString(), "NOV.12-15");
    AlarmModel first = alarm("c1", "20231112083000");
    AlarmSummaryModel original;
    original.tags = "original";
    original.url = "https://127.0.0.1:9/covers/original.png";
    // The original is put in front of the thumbnail that alarm() adds, and its address becomes the
    // cover.
    first.images->insert(first.images->begin(), original);
    cell.setModel(first);
    EXPECT_EQ(cell.coverUrl(), "https://127.0.0.1:9/covers/original.png");
    AlarmModel second = alarm("c1", "20231113093000");
    // Retagging the record's one picture leaves it without a cover. The address from the first
    // record must then go, or the card would show another alert's picture.
    second.images->at(0).tags = "video";
    cell.setModel(second);
    EXPECT_EQ(cell.coverUrl(), "");
    EXPECT_EQ(cell.alertTimeLabel()->text().toStdString(), "11月13日 09:30");
}

TEST_F(AlertWidgets, SummaryCardSelectionAndRefresh) {
    // Counts the calls that reach the delegate. It is declared before the cell, which holds it as
    // a raw pointer, so it is destroyed after the cell.
    struct Refreshes : ZQAlertCellDelegate {
        int count = 0;
        void ZQAlertCellRefreshAction() override { ++count; }
    } delegate;
    ZQAlertCell cell;
    cell.resize(300, ZQAlertCell::kRowHeight);
    // fromAlarm turns the compact time into the shown one: "20230302080500" becomes "2023-03-02
    // 08:05", without the seconds.
    AlertSummarModel chosen = AlertSummarModel::fromAlarm(alarm("c1", "20230302080500"), "Hall");
    chosen.isSelected = true;
    cell.setModel(chosen);
    EXPECT_EQ(cell.cameraName()->text().toStdString(), "Hall");
    EXPECT_EQ(cell.alertTimeLabel()->text().toStdString(), "2023-03-02 08:05");
    EXPECT_FALSE(cell.playShaowView()->isHidden());
    EXPECT_TRUE(cell.AnimationView()->isLoaded());
    EXPECT_TRUE(cell.AnimationView()->isPlaying());

    // A record without a name keeps the texts; the chosen look follows the record.
    AlertSummarModel other;
    // Only a time is set. With no name the card leaves both labels alone, so this time must not
    // appear either.
    other.alertTime = "2023-03-01 07:00";
    cell.setModel(other);
    EXPECT_EQ(cell.cameraName()->text().toStdString(), "Hall");
    EXPECT_EQ(cell.alertTimeLabel()->text().toStdString(), "2023-03-02 08:05");
    EXPECT_TRUE(cell.playShaowView()->isHidden());
    EXPECT_FALSE(cell.AnimationView()->isPlaying());
    EXPECT_TRUE(cell.cameraName()->styleSheet().contains("black"));

    // No delegate is set yet, so this call must do nothing. The count of 1 at the end also shows
    // that it wasn't saved up for later.
    cell.refreshAction();
    cell.setDelegate(&delegate);
    ASSERT_EQ(cell.menu()->actions().size(), 1);
    EXPECT_EQ(cell.menu()->actions()[0]->text().toStdString(), "Refresh");
    // trigger runs the action as a click would, without opening the menu, which would wait for
    // input.
    cell.menu()->actions()[0]->trigger();
    EXPECT_EQ(delegate.count, 1);
}

TEST_F(AlertWidgets, SummaryCardCutsTheCentre) {
    // 400 x 100 to 200 x 100 keeps the middle 200 x 100; 100 x 400 keeps the middle 100 x 50.
    EXPECT_EQ(ZQAlertCell::resizeImageCut({400, 100}, {200, 100}), QRect(100, 0, 200, 100));
    // The target is twice as wide as high, so a source 100 wide gives a height of 50, starting at
    // (400 - 50) / 2 = 175. One side is cut and the other kept whole.
    EXPECT_EQ(ZQAlertCell::resizeImageCut({100, 400}, {200, 100}), QRect(0, 175, 100, 50));
    // Blue fills columns 100 to 299, just the part to be kept, between two red margins. Squeezing
    // the whole picture instead of cutting it would bring red to columns 0 and 199, which are
    // checked below.
    QImage stripes(400, 100, QImage::Format_RGB32);
    stripes.fill(Qt::red);
    for (int y = 0; y < 100; ++y) {
        for (int x = 100; x < 300; ++x) {
            stripes.setPixelColor(x, y, Qt::blue);
        }
    }
    const QImage out = ZQAlertCell::resizeImage(stripes, QSize(200, 100));
    EXPECT_EQ(out.size(), QSize(200, 100));
    EXPECT_EQ(out.pixelColor(0, 50), QColor(Qt::blue));
    EXPECT_EQ(out.pixelColor(199, 50), QColor(Qt::blue));
}

// ---- the pane -----------------------------------------------------------------------------

TEST_F(AlertWidgets, LoadingACameraAsksCalendarThenDayListThenOrdersOnce) {
    // The pane takes the camera's name from the data link; the row passed in has none.
    data_->names["c1"] = "Hall";
    pane().loadAlertViewWithCameraID(row("c1", "2023-03-02"));
    EXPECT_EQ(pane().deviceNameLabel()->text().toStdString(), "Hall");
    EXPECT_EQ(pane().currentDateStr(), "20230302");
    EXPECT_EQ(pane().dateStrLabel()->text().toStdString().empty(), false);
    ASSERT_EQ(data_->calendars.size(), 1u);
    EXPECT_TRUE(pane().loadingView());
    data_->calendars.front().done(std::vector<std::string>{"20230302", "20230303"}, std::nullopt);
    // The answer added to the list queue, not to this one, so clearing it afterwards loses no new
    // request.
    data_->calendars.clear();

    // Yesterday: both flags off, ctime the day after at midnight.
    ASSERT_EQ(data_->lists.size(), 1u);
    const auto& call = data_->lists.front();
    EXPECT_EQ(call.deviceId, "c1");
    EXPECT_EQ(call.cdate, "20230302");
    EXPECT_EQ(call.limit, -1);
    EXPECT_EQ(call.isToday, 0);
    EXPECT_EQ(call.isTodayFirst, 0);
    // The bound is a plain number with the digits of a date and time: 20230303000000 is the
    // midnight that ends 2 March.
    EXPECT_EQ(call.ctime, 20230303000000);
    std::vector<AlarmModel> many;
    // The times repeat after ten records: 7 and 17 both give 20230302170700. All 25 rows are
    // expected below, so records with equal times must not be merged.
    for (int i = 0; i < 25; ++i) {
        many.push_back(alarm(
            "c1", "202303021" + std::to_string(i % 10) + "0" + std::to_string(i % 10) + "00"));
    }
    data_->lists.front().done(day(many), std::nullopt);
    data_->lists.clear();

    // The first day list fetches the orders, for an own camera without a master uid.
    ASSERT_EQ(data_->orders.size(), 1u);
    EXPECT_FALSE(data_->orders.front().refresh);
    EXPECT_EQ(data_->orders.front().masterUid, "");
    EXPECT_EQ(data_->orders.front().supportDevType, 1);
    EXPECT_EQ(data_->orders.front().status, (std::vector<std::string>{"1", "2", "3"}));
    // The day list has arrived but is held back until the orders request ends.
    EXPECT_EQ(pane().numberOfRows(), 0);  // shown once the orders are in
    data_->orders.front().done(nullptr, std::nullopt);
    data_->orders.clear();
    EXPECT_FALSE(pane().loadingView());
    EXPECT_EQ(pane().numberOfRows(), 25);
    EXPECT_EQ(pane().currentDataSource()[7].ctime, many[7].ctime);
    EXPECT_FALSE(pane().NoAlertView());

    // Today, with the calendar stored: only the day list, both flags on; no orders again.
    pane().loadAlertViewWithCameraID(row("c1", ""));
    EXPECT_EQ(pane().currentDateStr(), "20230303");
    EXPECT_TRUE(data_->calendars.empty());
    ASSERT_EQ(data_->lists.size(), 1u);
    EXPECT_EQ(data_->lists.front().isToday, 1);
    EXPECT_EQ(data_->lists.front().isTodayFirst, 1);
    // Today's bound is the coming midnight, not the present time.
    EXPECT_EQ(data_->lists.front().ctime, 20230304000000);
    data_->lists.front().done(day({}), std::nullopt);
    data_->lists.clear();
    // The orders fetched for the first list are kept, so a second day doesn't ask for them again.
    EXPECT_TRUE(data_->orders.empty());
    EXPECT_EQ(pane().numberOfRows(), 0);
    EXPECT_TRUE(pane().NoAlertView());
    EXPECT_TRUE(pane().player()->isHidden());
}

TEST_F(AlertWidgets, StoredCalendarAnswersForPastDaysAndTodayOnlyForAMinute) {
    // The calendar stored here holds 2 March alone, so both days chosen below are missing from it.
    open("c1", "20230302", {"20230302"}, {alarm("c1", "20230302080000")});
    EXPECT_EQ(pane().numberOfRows(), 1);

    // A day outside the stored calendar: message, empty strip, overlay, no request.
    pane().selectorDidsel("20230228");
    EXPECT_TRUE(data_->lists.empty());
    EXPECT_EQ(hudText(), "No alerts");
    EXPECT_EQ(pane().numberOfRows(), 0);
    EXPECT_TRUE(pane().NoAlertView());

    // Today is not in it either, but after a minute the calendar is asked again.
    pane().selectorDidsel("20230303");
    // The clock hasn't moved since the calendar was stored, so it still counts for today and no
    // request goes out.
    EXPECT_TRUE(data_->calendars.empty());
    // One second past the minute is enough for today's missing entry to be looked up anew.
    clock_.advance(seconds(61));
    pane().selectorDidsel("20230303");
    ASSERT_EQ(data_->calendars.size(), 1u);
    data_->calendars.front().done(std::vector<std::string>{"20230302", "20230303"}, std::nullopt);
    data_->calendars.clear();
    ASSERT_EQ(data_->lists.size(), 1u);
    EXPECT_EQ(data_->lists.front().cdate, "20230303");
    data_->lists.front().done(day({alarm("c1", "20230303070000")}), std::nullopt);
    data_->lists.clear();
    EXPECT_EQ(pane().numberOfRows(), 1);
    EXPECT_FALSE(pane().NoAlertView());
    EXPECT_FALSE(pane().player()->isHidden());
}

TEST_F(AlertWidgets, FailuresAndEmptyAnswers) {
    // A calendar failure shows its text, stores nothing, and the next load asks again.
    pane().loadAlertViewWithCameraID(row("c1", "20230302"));
    data_->calendars.front().done(std::nullopt, "camera info error");
    data_->calendars.clear();
    EXPECT_EQ(hudText(), "camera info error");
    EXPECT_FALSE(pane().loadingView());
    EXPECT_FALSE(pane().hasStoredCalendar("c1"));
    // The chain stops at the failed calendar: no day list is requested.
    EXPECT_TRUE(data_->lists.empty());

    // An empty calendar: the tips, nothing stored.
    pane().loadAlertViewWithCameraID(row("c1", "20230302"));
    // An empty calendar is a successful answer, unlike nullopt above. It isn't stored, so the next
    // load asks again.
    data_->calendars.front().done(std::vector<std::string>{}, std::nullopt);
    data_->calendars.clear();
    EXPECT_EQ(hudText(), "No alerts");
    EXPECT_FALSE(pane().hasStoredCalendar("c1"));

    // A day-list failure (a 1008 reaches the pane as its text) keeps the strip and clears the
    // overlay.
    open("c1", "20230302", {"20230302", "20230301"}, {alarm("c1", "20230302080000")});
    pane().selectorDidsel("20230301");
    EXPECT_TRUE(pane().loadingView());
    data_->lists.front().done(std::nullopt, "session ended (1008)");
    data_->lists.clear();
    EXPECT_FALSE(pane().loadingView());
    EXPECT_EQ(hudText(), "session ended (1008)");
    // The one row is still that of 2 March, the day listed before the failed request.
    EXPECT_EQ(pane().numberOfRows(), 1);

    // An orders failure shows its message and the day all the same; the next list asks again.
    pane().logoutAction();
    pane().loadAlertViewWithCameraID(row("c1", "20230302"));
    data_->calendars.front().done(std::vector<std::string>{"20230302"}, std::nullopt);
    data_->calendars.clear();
    data_->lists.front().done(day({alarm("c1", "20230302080000")}), std::nullopt);
    data_->lists.clear();
    ASSERT_EQ(data_->orders.size(), 1u);
    // A null result together with an error is a failed fetch; null without an error counts as
    // done.
    data_->orders.front().done(nullptr, ErrorModel(5, std::string("store unavailable")));
    data_->orders.clear();
    EXPECT_EQ(hudText(), "store unavailable");
    EXPECT_EQ(pane().numberOfRows(), 1);
    EXPECT_FALSE(pane().hasOwnerOrders());
    EXPECT_FALSE(pane().loadingView());
    pane().selectorDidsel("20230302");
    data_->lists.front().done(day({}), std::nullopt);
    data_->lists.clear();
    // The failure left no stored orders, so this list, though empty, sends the request a second
    // time.
    EXPECT_EQ(data_->orders.size(), 1u);
}

TEST_F(AlertWidgets, RepliesForAnotherCameraOrDayAreDropped) {
    open("c1", "20230302", {"20230302", "20230301"}, {alarm("c1", "20230302080000")});
    pane().selectorDidsel("20230301");
    ASSERT_EQ(data_->lists.size(), 1u);
    // Moving the request out keeps its callback usable after the queue is cleared, so it can be
    // answered late.
    auto stale = std::move(data_->lists.front());
    data_->lists.clear();
    // Another camera meanwhile; its calendar arrives first.
    pane().loadAlertViewWithCameraID(row("c2", "20230302"));
    data_->calendars.front().done(std::vector<std::string>{"20230302"}, std::nullopt);
    data_->calendars.clear();
    data_->lists.front().done(day({alarm("c2", "20230302090000"), alarm("c2", "20230302100000")}),
                              std::nullopt);
    data_->lists.clear();
    EXPECT_EQ(pane().numberOfRows(), 2);
    // This reply has one record and the strip has two, so a row count of 2 shows that it was
    // dropped.
    stale.done(day({alarm("c1", "20230301080000")}), std::nullopt);
    EXPECT_EQ(pane().numberOfRows(), 2);
    EXPECT_EQ(pane().currentDataSource()[0].did, "c2");
    EXPECT_FALSE(pane().loadingView());
}

TEST_F(AlertWidgets, SignOutDropsCachesAndPendingReplies) {
    open("c1", "20230302", {"20230302"}, {alarm("c1", "20230302080000")});
    EXPECT_TRUE(pane().hasStoredCalendar("c1"));
    EXPECT_TRUE(pane().hasOwnerOrders());
    pane().selectorDidsel("20230302");
    // Held back and answered after sign-out. It matches the camera and day last shown, so the
    // sign-out itself has to make it void.
    auto pending = std::move(data_->lists.front());
    data_->lists.clear();
    pane().logoutAction();
    EXPECT_EQ(pane().numberOfRows(), 0);
    EXPECT_FALSE(pane().hasStoredCalendar("c1"));
    EXPECT_FALSE(pane().hasOwnerOrders());
    EXPECT_FALSE(pane().loadingView());
    pending.done(day({alarm("c1", "20230302080000")}), std::nullopt);
    EXPECT_EQ(pane().numberOfRows(), 0);
    // Kept covers go too.
    std::filesystem::create_directories(AlertImageCache::folder());
    // The stream is a temporary and closes at the end of the statement, so the file is complete
    // before the next sign-out.
    std::ofstream(AlertImageCache::folder() / "kept.png") << "x";
    pane().logoutAction();
    EXPECT_FALSE(std::filesystem::exists(AlertImageCache::folder() / "kept.png"));
    // The next account's first load asks for everything again.
    open("c1", "20230302", {"20230302"}, {alarm("c1", "20230302080000")});
    EXPECT_TRUE(pane().hasOwnerOrders());
}

TEST_F(AlertWidgets, SharedCameraFetchesItsOwnersOrders) {
    // This is the registry made in SetUp, so what is entered here doesn't reach other tests.
    auto registry = DevicesManager::sharedInstance();
    auto link = std::make_shared<ConDeviceModel>();
    link->deviceId = "c2";
    link->conType = "1";
    link->deviceType = DeviceModeType::battery;
    registry->cameraInfomation("c2")->setConDevice(link);
    auto camera = std::make_shared<CameraModel>();
    auto base = std::make_shared<BaseSetting>();
    // A master uid marks the camera as belonging to another account, and the orders request must
    // carry that uid.
    base->masterUid = "owner-7";
    camera->base = base;
    registry->cameraInfomation("c2")->setCamera(camera);
    pane().loadAlertViewWithCameraID(row("c2", "20230302"));
    data_->calendars.front().done(std::vector<std::string>{"20230302"}, std::nullopt);
    data_->lists.front().done(day({}), std::nullopt);
    ASSERT_EQ(data_->orders.size(), 1u);
    EXPECT_EQ(data_->orders.front().masterUid, "owner-7");
    // This registered battery camera gives 3, where the unregistered c1 in the loading test gave
    // 1.
    EXPECT_EQ(data_->orders.front().supportDevType, 3);
}

TEST_F(AlertWidgets, ClipRuleByKindPlanAndDay) {
    struct Case {
        const char* kind;
        bool plan;
        const char* day;
        bool plays;
    };
    // With 3 March as today, kinds 5 and 3 play old days without a plan. Kind 1 does so with a
    // plan; without one it plays today and yesterday, so 2 March plays and 1 March doesn't.
    const Case cases[] = {
        {"5", false, "20230225", true},  {"3", false, "20230225", true},
        {"1", true, "20230225", true},   {"1", false, "20230303", true},
        {"1", false, "20230302", true},  {"1", false, "20230301", false},
        {"1", false, "20230225", false},
    };
    for (const Case& c : cases) {
        data_->types["cx"] = c.kind;
        data_->plans["cx"] = c.plan;
        open("cx", c.day, {c.day}, {alarm("cx", std::string(c.day) + "080000")});
        EXPECT_EQ(pane().currentDateIsVaildDate(), c.plays)
            << c.kind << " " << c.plan << " " << c.day;
        // The rounds share one camera id. Signing out drops its stored calendar, which holds just
        // this round's day and would block the next.
        pane().logoutAction();
    }
    // Yesterday follows the camera's own zone: at 3 March 02:00 UTC a camera five hours behind
    // is on 2 March, so 1 March is its yesterday.
    clock_.setWall(march3() - hours(10));
    data_->types["cx"] = "1";
    data_->plans["cx"] = false;
    data_->tz["cx"] = "-300";
    open("cx", "20230301", {"20230301"}, {alarm("cx", "20230301080000")});
    EXPECT_TRUE(pane().currentDateIsVaildDate());
}

TEST_F(AlertWidgets, CardsPlayOrShowTheirCover) {
    // Kind 1 with no plan set: a clip from 25 February doesn't play, so the first card shows its
    // cover although its record has a video.
    data_->types["c1"] = "1";
    open("c1", "20230225", {"20230225"},
         {alarm("c1", "20230225080000"), alarm("c1", "20230225090000", std::nullopt)});
    ASSERT_EQ(pane().numberOfRows(), 2);
    pane().selectRow(0);
    ASSERT_TRUE(pane().previewImage());
    EXPECT_TRUE(pane().player()->isHidden());
    EXPECT_EQ(pane().curAlarmModel()->ctime, "20230225080000");
    // The same card again changes nothing.
    pane().selectRow(0);
    // Choosing the row again must not clear the choice, as a toggle would.
    EXPECT_EQ(pane().selectedRow(), 0);

    // On a day whose clips play, a card without a clip shows its cover and never fails; one
    // with a clip removes the cover and hands its address to the player.
    pane().logoutAction();
    open("c1", "20230303", {"20230303"},
         {alarm("c1", "20230303090000", std::nullopt), alarm("c1", "20230303080000")});
    pane().selectRow(0);
    EXPECT_TRUE(pane().previewImage());
    EXPECT_EQ(pane().player()->currentPlayUrl(), "");
    pane().selectRow(1);
    EXPECT_FALSE(pane().previewImage());
    EXPECT_FALSE(pane().player()->isHidden());
    // Row 1 has a clip from today, so its address goes to the player. Row 0 has none and left the
    // player without one.
    EXPECT_EQ(pane().player()->currentPlayUrl(), "http://127.0.0.1:9/a.mp4");
}

TEST_F(AlertWidgets, ControlBarRatePickerAndPlayerSize) {
    AlertsVC& p = pane();
    ASSERT_EQ(p.controlView()->buttonCount(), 4);
    // Tags and positions differ: tag 3 is unused, so the full-screen button has tag 4 at position
    // 3. dispatch takes a tag, lookAt a position.
    const int tags[] = {0, 1, 2, 4};
    const char* looks[] = {"icon_speaker-on_dark_", "icon_screenshots_dark_", "icon_stop_dark_",
                           "icon_full-screen_white_"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(p.controlView()->tagAt(i), tags[i]);
        EXPECT_EQ(p.controlView()->lookAt(i), looks[i]);
    }
    // Nothing plays: snapshot and speaker say so and change nothing; play does nothing.
    p.controlView()->dispatch(1);
    EXPECT_EQ(hudText(), "Nothing is playing");
    // Both buttons give the same text. Dismissing the first message makes sure that the next check
    // sees the speaker's own.
    MLHudAlert::dismisWindow();
    p.controlView()->dispatch(0);
    EXPECT_EQ(hudText(), "Nothing is playing");
    EXPECT_EQ(p.controlView()->lookAt(0), "icon_speaker-on_dark_");
    p.controlView()->dispatch(2);
    EXPECT_EQ(p.controlView()->lookAt(2), "icon_stop_dark_");
    int full = 0;
    p.setFullAction([&] { ++full; });
    p.controlView()->dispatch(4);
    EXPECT_EQ(full, 1);
    p.updateFullscreenIcon();
    EXPECT_EQ(p.controlView()->lookAt(3), "icon_small-screen_white_");
    p.VideoPlayerEventVideoStoped();
    // The icon shows what a press would do next: play once the video has stopped, stop while it
    // runs.
    EXPECT_EQ(p.controlView()->lookAt(2), "icon_play_dark_");
    p.VideoPlayerEventVideoStart();
    EXPECT_EQ(p.controlView()->lookAt(2), "icon_stop_dark_");

    EXPECT_EQ(p.playRateView()->entries(), (std::vector<std::string>{"x1", "x2", "x4"}));
    EXPECT_EQ(p.playRateView()->shown(), "x1");
    p.playRateView()->choose("x4");
    EXPECT_EQ(p.playRateView()->shown(), "x4");
    // The picker's choice reaches the player's rate as a number, even with nothing playing.
    EXPECT_FLOAT_EQ(p.player()->player().rate(), 4.0f);

    // The player keeps 16:9 inside its area.
    p.resize(1000, 212 + 500 + 48);
    // Of the height, 212 and 48 go to the other parts of the pane, which leaves 500 for the
    // player's area.
    EXPECT_EQ(p.playHolderView()->size(), QSize(1000, 500));
    // Height is the limit here: 500 * 16 / 9 is 888 in whole pixels, and (1000 - 888) / 2 leaves
    // 56 on either side.
    EXPECT_EQ(p.player()->geometry(), QRect(56, 0, 888, 500));
    p.resize(800, 212 + 600 + 48);
    // Now width is the limit: 800 * 9 / 16 is 450, and (600 - 450) / 2 puts the player 75 down.
    EXPECT_EQ(p.player()->geometry(), QRect(0, 75, 800, 450));
    // The card strip keeps its height of 180 from y = 32, ending at 212. A resize changes its
    // width.
    EXPECT_EQ(p.tableHolderView()->geometry(), QRect(0, 32, 800, 180));
}

TEST_F(AlertWidgets, DateStripOpensAndCloses) {
    open("c1", "20230302", {"20230226", "20230302"}, {alarm("c1", "20230302080000")});
    pane().dateSelectedAction();
    ASSERT_TRUE(pane().DateSelector());
    EXPECT_EQ(pane().DateSelector()->geometry(), QRect(0, 64, 1000, 100));
    // Position 5 is 2 March, the day the pane is showing, so the strip opens with it marked.
    EXPECT_TRUE(pane().DateSelector()->dateViewArray()[5]->isSelectMode());
    // Clicking outside closes it without a request.
    pane().dismissBtn()->click();
    EXPECT_FALSE(pane().DateSelector());
    EXPECT_FALSE(pane().dismissBtn());
    EXPECT_TRUE(data_->lists.empty());
    // Tapping a day closes it and lists that day.
    pane().dateSelectedAction();
    // Position 1 is 26 February. It is in the stored calendar, so the day list is requested at
    // once.
    pane().DateSelector()->dateSelectedAction(1);
    EXPECT_FALSE(pane().DateSelector());
    EXPECT_EQ(pane().currentDateStr(), "20230226");
    ASSERT_EQ(data_->lists.size(), 1u);
    EXPECT_EQ(data_->lists.front().cdate, "20230226");
}

// QApplication takes argc by reference and needs argc and argv for its whole life, so they stand
// outside any function. The name is a writable array because argv has to point to plain char.
int argc = 1;
char name[] = "zq_alerts_ui_tests";
char* argv[] = {name, nullptr};

// Holds the one QApplication for the whole run. Qt needs it before the first widget is made, and
// GoogleTest sets up environments before the first test.
class QtEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        app = std::make_unique<QApplication>(argc, argv);
        // The cards' pictures and animation come from the program's resources folder.
        platform::ui::Resources::setRoot(std::filesystem::path(ZQ_SOURCE_DIR) / "macos" /
                                         "resources");
    }
    // Destroys the application after the last test but before static objects go, rather than
    // leaving it to program exit.
    void TearDown() override { app.reset(); }
    std::unique_ptr<QApplication> app;
};

// Initialising this constant registers the environment before main runs, so the tests need no main
// of their own. GoogleTest takes ownership of the object, so nothing here may delete it.
[[maybe_unused]] const auto* const registered =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment);

}  // namespace
