/*
 * Exercises the camera tab from pure rules up to the whole window. The first tests feed device
 * records to the icon, clock, video-box and quality functions without a window. The rest open home
 * on the fixture's fake cloud and plugin, then act through clicks, plugin reports and seconds of
 * test time, and check the controller's values, the plugin's recorded calls and the widgets. The
 * order inside a test matters: plugin answers are set before the selection that needs them,
 * recorded calls are cleared before the action being counted, and pending events are flushed
 * before widgets are read.
 */
#include "desktop/ui/tests/LiveTestSupport.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QLabel>
#include <QMenu>
#include <QMovie>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>

#include "desktop/core/Textures.h"
#include "desktop/ui/CameraController.h"
#include "desktop/ui/CameraItem.h"
#include "desktop/ui/CameraView.h"
#include "desktop/ui/Design.h"
#include "desktop/ui/Env.h"
#include "desktop/ui/HomeController.h"
#include "desktop/ui/LazyRows.h"
#include "desktop/ui/LiveCommon.h"
#include "desktop/ui/LiveWidgets.h"
#include "desktop/ui/NmbToast.h"
#include "desktop/ui/PlayingMark.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/json/Json.h"
#include "platform/ui/AnimationView.h"

namespace nimbrel {
namespace {

using testing::FakePlugin;
using testsupport::LiveFixture;
using testsupport::nearColour;
using testsupport::pumpUntil;

// A record that does not parse marks the test as failed and yields a default DeviceInfo, so the
// caller carries on with it. EXPECT is needed here because the ASSERT macros return without a
// value and cannot stand in a function that returns one.
DeviceInfo record(const Json& json) {
    std::string error;
    auto info = DeviceInfo::fromJson(json, &error);
    EXPECT_TRUE(info) << error;
    return info.value_or(DeviceInfo{});
}

// ---- row rules (no window needed) ----

TEST(CameraItemRules, BatteryAndChargingPictures) {
    // One row of the table. An empty battery or charging field means the function must give no
    // picture at all, not an empty path.
    struct Case {
        int type;
        Json capacity;
        std::string charge;
        std::optional<std::string> battery, charging;
    };
    const std::string d = "images/ostrevanlive/";
    // The rows sit on both sides of the limits: 91 gives picture 5 and 90 gives 4, 41 gives 3 and
    // 40 gives 2, 21 gives 2 and 20 gives 1, so a limit belongs to the lower picture. A missing
    // capacity counts as the lowest level, while text that is no number gives no picture. Device
    // type 1 has no battery picture. While charging, the animation replaces the battery picture,
    // with one of its own at 100.
    const Case cases[] = {
        {4, "91", "0", d + "ic_battery_5.png", {}},
        {4, "90", "0", d + "ic_battery_4.png", {}},
        {4, "41", "0", d + "ic_battery_3.png", {}},
        {4, "40", "0", d + "ic_battery_2.png", {}},
        {4, "21", "0", d + "ic_battery_2.png", {}},
        {4, "20", "0", d + "ic_battery_1.png", {}},
        {4, nullptr, "0", d + "ic_battery_1.png", {}},
        {4, "abc", "0", {}, {}},
        {1, "91", "0", {}, {}},
        {4, "100", "1", {}, d + "charging_full_list.json"},
        {4, "55", "1", {}, d + "charging_list.json"},
    };
    for (const Case& c : cases) {
        Json base = {{"onlineStatus", "2"}, {"chargeStatus", c.charge}};
        // A null capacity leaves the key out of the record, so that case tests an absent field and
        // not a JSON null.
        if (!c.capacity.is_null())
            base["batteryCapacity"] = c.capacity;
        const DeviceInfo info =
            record({{"deviceId", "X"}, {"deviceType", c.type}, {"info", {{"base", base}}}});
        SCOPED_TRACE(c.capacity.dump() + " type " + std::to_string(c.type));
        EXPECT_EQ(camera_item::getBatteryIcon(info), c.battery);
        EXPECT_EQ(camera_item::getChargingAnimIcon(info), c.charging);
    }
}

TEST(CameraItemRules, SignalPictures) {
    struct Case {
        std::string online, link;
        Json signal, rssi, cellular;
        std::optional<std::string> icon;
    };
    const std::string d = "images/ostrevanlive/";
    // For wifi the limits belong to the higher picture: 75 gives 3, 74 and 50 give 2, 49 and 25
    // give 1, 24 and 0 give 0. A signal of -1 gives no picture, and neither does an RSSI of 0,
    // even with a signal of 80. The link type is matched whatever its case. Cellular 3 has a
    // picture and 5 has none. An offline wifi camera gets the offline picture although its signal
    // is 80.
    const Case cases[] = {
        {"2", "wifi", "75", "-40", nullptr, d + "ic_wifi_signal_3.png"},
        {"2", "WiFi", "74", "-40", nullptr, d + "ic_wifi_signal_2.png"},
        {"2", "wifi", "50", "-40", nullptr, d + "ic_wifi_signal_2.png"},
        {"2", "wifi", "49", "-40", nullptr, d + "ic_wifi_signal_1.png"},
        {"2", "wifi", "25", "-40", nullptr, d + "ic_wifi_signal_1.png"},
        {"2", "wifi", "24", "-40", nullptr, d + "ic_wifi_signal_0.png"},
        {"2", "wifi", "0", "-40", nullptr, d + "ic_wifi_signal_0.png"},
        {"2", "wifi", "-1", "-40", nullptr, {}},
        {"2", "wifi", "80", "0", nullptr, {}},
        {"2", "eth", nullptr, nullptr, nullptr, d + "ic_cable_signal_1.png"},
        {"2", "cellular", nullptr, nullptr, "3", d + "ic_4g_signal_list_3.png"},
        {"2", "cellular", nullptr, nullptr, "5", {}},
        {"1", "wifi", "80", "-40", nullptr, d + "ic_wifi_signal_offline.png"},
    };
    for (const Case& c : cases) {
        Json net = {{"netLinkType", c.link}};
        // Null columns are left out of the record, so the cable and cellular rows are judged
        // without any wifi fields.
        if (!c.signal.is_null())
            net["wifiSignal"] = c.signal;
        if (!c.rssi.is_null())
            net["wifiRssi"] = c.rssi;
        if (!c.cellular.is_null())
            net["cellularSignal"] = c.cellular;
        const DeviceInfo info =
            record({{"deviceId", "X"},
                    {"deviceType", 1},
                    {"info", {{"base", {{"onlineStatus", c.online}}}, {"networkConfig", net}}}});
        SCOPED_TRACE(c.link + " " + c.signal.dump() + " " + c.cellular.dump());
        EXPECT_EQ(camera_item::getSignalIcon(info), c.icon);
    }
}

TEST(LiveRules, RecordClockVideoBoxAndStartQuality) {
    // The pairs stand on each side of a carry: 59 to 60 seconds moves into minutes, 3599 to 3600
    // into hours, and 3661 is one hour, one minute and one second, which shows that all three
    // fields count together.
    const std::pair<int64_t, const char*> clocks[] = {{59, "00:00:59"},
                                                      {60, "00:01:00"},
                                                      {3599, "00:59:59"},
                                                      {3600, "01:00:00"},
                                                      {3661, "01:01:01"}};
    for (const auto& [seconds, text] : clocks) {
        EXPECT_EQ(recordClockText(seconds), text);
    }
    // The box is the largest 16:9 area that fits. In 1920 x 800 the height is the limit, so the
    // width is 800 * 16 / 9 = 1422.2; in 800 x 800 the width is the limit, so the height is 800 *
    // 9 / 16 = 450.
    EXPECT_NEAR(videoBoxSize(1920, 800).width(), 1422.2, 0.05);
    EXPECT_DOUBLE_EQ(videoBoxSize(1920, 800).height(), 800);
    EXPECT_DOUBLE_EQ(videoBoxSize(800, 800).width(), 800);
    EXPECT_DOUBLE_EQ(videoBoxSize(800, 800).height(), 450);
    // The default quality of an empty list is 1; otherwise the largest number.
    EXPECT_EQ(startQuality(nullptr), 1);
    const DeviceInfo none =
        record({{"deviceId", "X"}, {"info", {{"capability", {{"qualities", ""}}}}}});
    EXPECT_EQ(startQuality(&none), 1);
    // The number before the first colon of each entry is the quality. Of 1, 2 and 5 the start
    // quality is 5, and the menu lists them from the largest down, the reverse of the order in the
    // record.
    const DeviceInfo three =
        record({{"deviceId", "X"},
                {"info", {{"capability", {{"qualities", "1:a:1:SD,2:b:1:HD,5:c:1:FHD"}}}}}});
    EXPECT_EQ(startQuality(&three), 5);
    EXPECT_EQ(qualityMenuEntries(&three), (std::vector<int64_t>{5, 2, 1}));
}

// ---- the tab ----

class CameraTabTest : public LiveFixture {
  protected:
    CameraController* camera() { return Controllers::find<CameraController>(); }
    CameraView* view() { return find<CameraView>("CameraView"); }
    // Looks through the rows that exist at this moment and gives null when none has the id. The
    // tests call it afresh rather than keep the pointer, since a row lives only as long as the
    // list keeps it. Callers that use the result directly rely on the fixture's short list having
    // its rows made.
    CameraItem* row(const std::string& id) {
        for (CameraItem* item : view()->rows()) {
            if (item->deviceId() == id)
                return item;
        }
        return nullptr;
    }
    void click(QWidget* widget) {
        // A failed ASSERT leaves this helper but not the test that called it, so a missing widget
        // is reported here and the test then goes on without the click.
        ASSERT_NE(widget, nullptr);
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
        flush();
    }
    // CAM-A connected over a relay (mode 2), selected, its player prepared with texture 7.
    void playCamA(int mode = 2) {
        plugin->answer("preparePlay", 7);
        // State 10 is what turns a row to Online. The mode decides whether viewing is limited:
        // with 2 the ten-minute countdown runs, with 1 it does not, so tests that let a lot of
        // time pass ask for 1.
        report("CAM-A", 10, mode);
        click(row("CAM-A"));
        // A selection prepares the player two seconds after the click. With less time the check
        // below would find nothing playing.
        tick(2);
        flush();
        ASSERT_TRUE(camera()->cameraPlays());
        plugin->emitAv("CAM-A", 1);  // its first picture
        flush();
    }
};

TEST_F(CameraTabTest, ListRowsBadgesAndWhichRowsMaySelect) {
    openHome();
    ASSERT_NE(view(), nullptr);
    EXPECT_EQ(find<QLabel>("cameraCount")->text(), "5 devices");
    EXPECT_EQ(view()->rows().size(), 5u);
    EXPECT_EQ(row("CAM-A")->nameText(), "Front door");
    EXPECT_EQ(row("CAM-A")->stateText(), "Connecting...");
    EXPECT_EQ(row("OFF-1")->stateText(), "Offline");
    // The battery camera reads Online with no connection report, while CAM-A stays at Connecting
    // until state 10 arrives for it.
    EXPECT_EQ(row("BAT-4")->stateText(), "Online");
    // An offline camera ignores the click.
    click(row("OFF-1"));
    EXPECT_EQ(camera()->selectedId.get(), "");
    // One still connecting is selected: it plays once it is connected.
    click(row("CAM-A"));
    EXPECT_EQ(camera()->selectedId.get(), "CAM-A");
    // The selection counts at once, but the pane stays busy because no picture has come yet.
    EXPECT_TRUE(camera()->busy.get());
    EXPECT_TRUE(row("CAM-A")->selectedLook());
    report("CAM-A", 10);
    EXPECT_EQ(row("CAM-A")->stateText(), "Online");
    // A battery camera is selectable without a connection.
    click(row("BAT-4"));
    EXPECT_EQ(camera()->selectedId.get(), "BAT-4");
}

TEST_F(CameraTabTest, UntilTheListHasComeNeitherACountNorNoDevicePaired) {
    // The steps to the home page are done by hand here, without waiting for the device list,
    // because the state under test is the one before the list arrives.
    signIn();
    openApp();
    window_->resize(1280, 720);
    MyApp::instance()->setGeometry(window_->rect());
    MyApp::instance()->replaceRoutes(AppPages::kHome);
    ASSERT_NE(view(), nullptr);
    // Nothing is pumped before these three checks, as the reply could then come in and end the
    // waiting state. An unknown count must read as empty text and not as zero devices, and the
    // empty-list view must not be taken for the answer.
    EXPECT_EQ(find<QLabel>("cameraCount")->text(), "");
    EXPECT_FALSE(find<QWidget>("cameraEmptyView")->isVisible());
    EXPECT_TRUE(find<QWidget>("cameraListWaiting")->isVisible());
    ASSERT_TRUE(pumpUntil([&] { return !camera()->listLoading.get(); }));
    EXPECT_EQ(find<QLabel>("cameraCount")->text(), "5 devices");
    EXPECT_FALSE(find<QWidget>("cameraListWaiting")->isVisible());
}

// The longest device list the service may send: rows are made for what is in view (more as the
// list scrolls), so the tab answers at once instead of laying out thousands of widgets.
TEST_F(CameraTabTest, TheLongestDeviceListAnswersAtOnce) {
    openHome();
    ASSERT_NE(view(), nullptr);
    view()->window()->show();
    // The long list repeats one device, so all its rows share an id and row() cannot tell them
    // apart. The checks below go by position and geometry instead.
    const auto first = camera()->cameraList.get().front();
    const std::vector<std::shared_ptr<DeviceInfo>> many(platform::maxListItems(), first);
    camera()->cameraList.set(many);
    QElapsedTimer waited;
    waited.start();
    bool answered = false;
    // A zero timer runs when the event loop gets round to it, so the time until it fires shows how
    // long the tab's queued work holds up the loop. The wait allows 30 seconds so that a slow run
    // fails on the measured time below and not on the wait.
    QTimer::singleShot(0, view(), [&] { answered = true; });
    ASSERT_TRUE(testsupport::pumpUntil([&] { return answered; }, std::chrono::seconds(30)));
    EXPECT_LT(waited.elapsed(), 2000);
    EXPECT_EQ(find<QLabel>("cameraCount")->text().toStdString(),
              std::to_string(many.size()) + " devices");
    const size_t made = view()->rows().size();
    EXPECT_GE(made, 1u);
    // The bound is in batches and does not depend on the length of the list. Making a row for each
    // device would break it.
    EXPECT_LE(made, static_cast<size_t>(4 * LazyRows::kBatch));
    QScrollArea* list = nullptr;
    // The scroll area is recognised by its content: it is the one whose widget is the parent of
    // the rows. This needs at least one row, which the check above has made sure of.
    for (QScrollArea* area : view()->findChildren<QScrollArea*>()) {
        if (area->widget() == view()->rows().front()->parentWidget()) {
            list = area;
        }
    }
    ASSERT_NE(list, nullptr);
    // Dragged to the end (again while the layout catches up), as a user scrolls: the last row
    // is made there, in view, and the rows far behind are gone.
    QScrollBar* bar = list->verticalScrollBar();
    ASSERT_TRUE(testsupport::pumpUntil([&] {
        // The maximum can grow while rows are laid out, so the bar is pushed to the end on each
        // turn of the wait and not just once.
        bar->setValue(bar->maximum());
        const int shownTop = bar->value();
        const int shownBottom = shownTop + list->viewport()->height();
        for (CameraItem* row : view()->rows()) {
            const QRect box = row->geometry();
            // A row is the last one when less than its own height is left below it. With 60-pixel
            // rows filling 600 pixels, the last has its bottom at 599, and 599 + 60 is over 600;
            // the one before ends at 539, and 539 + 60 = 599 is not. The other two conditions ask
            // that the row lies wholly inside the visible part.
            if (box.bottom() + box.height() > list->widget()->height() && box.top() >= shownTop &&
                box.bottom() < shownBottom) {
                return true;
            }
        }
        return false;
    }));
    EXPECT_LE(view()->rows().size(), static_cast<size_t>(4 * LazyRows::kBatch));
    // The list replaced there (a refresh) makes its rows where the view is, not at its top.
    auto* rowsMade = list->findChild<LazyRows*>();
    ASSERT_NE(rowsMade, nullptr);
    camera()->cameraList.set(std::vector<std::shared_ptr<DeviceInfo>>(many));
    // No events are pumped after the list is replaced, so the rows must already be made at the
    // scrolled position when the call returns. A row at index 0 would mean that the list had
    // started again from its top.
    EXPECT_EQ(rowsMade->rowAt(0), nullptr);
    EXPECT_NE(rowsMade->rowAt(static_cast<int>(many.size()) - 1), nullptr);
    EXPECT_LE(view()->rows().size(), static_cast<size_t>(4 * LazyRows::kBatch));
}

TEST_F(CameraTabTest, RowsShowThePreviewPictureTheCloudServes) {
    QImage orange(64, 36, QImage::Format_RGB32);
    orange.fill(QColor(0xFF, 0x80, 0x00));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    orange.save(&buffer, "PNG");
    // The reply is scripted before home opens, so the rows find it when they first ask. The path
    // ends in .jpg while the bytes and the content type are PNG, so the picture shows only if the
    // extension is not relied upon.
    cloud->script("/nimbrel/pics/CAM-A-1.jpg", {{"bodyBase64", png.toBase64().toStdString()},
                                                {"headers", {{"Content-Type", "image/png"}}}});
    openHome();
    platform::Clock::setCurrent(nullptr);  // the download runs on real time
    // Reads one pixel of the row's own rendering, 12 pixels in from the scaled margins of 8 and 6,
    // which lies inside the preview picture and clear of its edge. It looks the row up again on
    // each call, as it is polled while the download runs.
    auto previewAt = [this](const std::string& id) {
        CameraItem* item = row(id);
        const QImage shot = item->grab().toImage();
        return shot.pixel(Design::w(8) + 12, Design::h(6) + 12);
    };
    EXPECT_TRUE(testsupport::pumpUntil([&] { return nearColour(previewAt("CAM-A"), 0xFF8000, 8); }))
        << std::hex << previewAt("CAM-A");
    // Nothing is served for the others: they keep the placeholder.
    EXPECT_FALSE(nearColour(previewAt("BAT-4"), 0xFF8000, 40));
}

// The pictures in memory are bounded in bytes: the least recently used go first, and a
// picture asked for again is served from memory while it is kept.
TEST_F(CameraTabTest, PictureCacheKeepsTheMostRecentWithinItsBytes) {
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    // The cache counts the decoded picture and not the PNG: 40 x 30 pixels at 4 bytes each are
    // 4800 bytes. The limit set below is 9600, which holds two of the three pictures.
    const int64_t one = picture.sizeInBytes();
    for (int i = 0; i < 3; ++i) {
        cloud->script("/cache/" + std::to_string(i) + ".png",
                      {{"bodyBase64", png.toBase64().toStdString()}});
    }
    PreviewImages::setCacheBytes(2 * one);
    QObject receiver;
    auto url = [&](int i) { return cloud->url() + "/cache/" + std::to_string(i) + ".png"; };
    for (int i = 0; i < 3; ++i) {
        bool shown = false;
        PreviewImages::load(url(i), &receiver, [&](QImage) { shown = true; });
        // Waiting for each picture fixes the order in which they enter the cache, and keeps the
        // local flag alive until the callback has written to it.
        ASSERT_TRUE(testsupport::pumpUntil([&] { return shown; })) << i;
        if (i == 1) {
            // Reading a picture from the cache counts as a use. After 0 and 1 are loaded, this
            // read makes 1 the oldest, so loading 2 drops 1 and keeps 0. Without the read, 0 would
            // be the one to go.
            EXPECT_FALSE(PreviewImages::cached(url(0)).isNull());  // 0 is now the most recent
        }
    }
    EXPECT_LE(PreviewImages::cachedBytes(), 2 * one);
    EXPECT_FALSE(PreviewImages::cached(url(0)).isNull());
    EXPECT_TRUE(PreviewImages::cached(url(1)).isNull());
    EXPECT_FALSE(PreviewImages::cached(url(2)).isNull());
    // The limit belongs to the whole process and not to this test, so the usual size is put back
    // for the tests that follow.
    PreviewImages::setCacheBytes(PreviewImages::kCacheBytes);
}

TEST_F(CameraTabTest, ControlButtonsDrawTheirIconsNotText) {
    openHome();
    playCamA();
    QWidget* window = view()->window();
    window->resize(1280, 720);
    flush();
    // All the buttons are judged from one picture of the window, so what is tested is the icon as
    // drawn over the bar and not the icon file alone.
    const QImage shot = window->grab().toImage();
    // Points of each icon in its 24-unit box: where the icon is white, and where the dark bar
    // shows through it.
    struct Case {
        const char* button;
        const char* icon;
        QPointF white;
        QPointF dark;
    };
    // Each white point lies on the drawn shape and each dark point in a gap of it. Both are
    // needed: a blank white square would pass the first alone, and an icon that was not drawn
    // would pass the second.
    const Case cases[] = {
        {"playButton", "images/ostrevanlive/ic_stop_white.png", {12, 12}, {3, 3}},
        {"snapshotButton", "images/ostrevanlive/ic_screenshots_white.png", {12, 9.2}, {12, 12.5}},
        {"recordButton", "images/ostrevanlive/ic_record_white.png", {12, 12}, {12, 6}},
        {"soundButton", "images/ostrevanlive/ic_speaker_on_white.png", {6, 12}, {14, 4}},
        {"fullScreenButton", "images/ostrevanlive/ic_full_screen_white.png", {4, 6.5}, {12, 12}},
    };
    for (const Case& c : cases) {
        auto* button = find<IconButton>(c.button);
        ASSERT_NE(button, nullptr) << c.button;
        EXPECT_EQ(button->iconName(), c.icon);
        EXPECT_FALSE(button->icon().isNull()) << c.button;
        EXPECT_TRUE(button->text().isEmpty()) << c.button;
        const QSize side = button->iconSize();
        ASSERT_GE(side.width(), 24);
        // The icon is taken to be centred in its button, so half of the spare width and height is
        // the offset to its top left corner.
        const QRect box(
            QPoint((button->width() - side.width()) / 2, (button->height() - side.height()) / 2),
            side);
        // Turns a point of the 24-unit box into a window pixel. With a 48-pixel icon, the point
        // 12, 9.2 becomes 24, 18 within the icon, as the fraction is cut off; the box corner and
        // the button's place in the window are then added.
        auto at = [&](QPointF units) {
            const QPoint local =
                box.topLeft() + QPoint(static_cast<int>(units.x() * side.width() / 24),
                                       static_cast<int>(units.y() * side.height() / 24));
            return shot.pixel(button->mapTo(window, local));
        };
        EXPECT_TRUE(nearColour(at(c.white), 0xFFFFFF, 40))
            << c.button << " " << std::hex << at(c.white);
        EXPECT_TRUE(nearColour(at(c.dark), 0x333333, 40))
            << c.button << " " << std::hex << at(c.dark);
    }
    // Recording turns the record icon red.
    camera()->recording.set(true);
    flush();
    EXPECT_EQ(find<IconButton>("recordButton")->iconName(),
              "images/ostrevanlive/ic_record_color.png");
    const QImage red = find<IconButton>("recordButton")->icon().pixmap(48, 48).toImage();
    EXPECT_TRUE(nearColour(red.pixel(24, 24), 0xF44336, 12)) << std::hex << red.pixel(24, 24);
    // The flag was set on the controller directly, since just the icon is under test, and it is
    // cleared again before the remaining checks.
    camera()->recording.set(false);

    // The pan-tilt arrows: dark arrows on white round buttons.
    for (const char* name : {"ptzLeft", "ptzUp", "ptzRight", "ptzDown"}) {
        auto* button = find<IconButton>(name);
        ASSERT_NE(button, nullptr);
        EXPECT_FALSE(button->icon().isNull()) << name;
    }
    // The first point lies on the arrow and the second beside it. Full transparency there shows
    // that the white disc is no part of the arrow's image, so the button has to supply it.
    const QImage left = find<IconButton>("ptzLeft")->icon().pixmap(48, 48).toImage();
    EXPECT_TRUE(nearColour(left.pixel(18, 24), 0x37474F, 30)) << std::hex << left.pixel(18, 24);
    EXPECT_EQ(qAlpha(left.pixel(34, 24)), 0);
}

TEST_F(CameraTabTest, ChargingCamerasPlayTheChargingAnimationAndTheSelectedRowItsMark) {
    openHome();
    // BAT-4 charges at 80 %: the charging animation plays in its status strip.
    CameraItem* battery = row("BAT-4");
    ASSERT_NE(battery, nullptr);
    platform::ui::AnimationView* charging = battery->chargingAnimation();
    ASSERT_NE(charging, nullptr);
    EXPECT_EQ(charging->property("animationName").toString(),
              "images/ostrevanlive/charging_list.json");
    ASSERT_TRUE(charging->isLoaded());
    EXPECT_TRUE(charging->isPlaying());
    EXPECT_TRUE(charging->loop());
    // The frame is noted and then watched for a change, because the playing flag alone would not
    // show that the animation moves.
    const size_t first = charging->currentFrame();
    EXPECT_TRUE(testsupport::pumpUntil([&] { return charging->currentFrame() != first; },
                                       std::chrono::milliseconds(2000)));
    EXPECT_EQ(row("CAM-A")->chargingAnimation(), nullptr);  // not a battery camera
    // Drawn inside the row's status strip: late in its cycle the battery is green.
    battery->grab();  // lays the strip out
    ASSERT_TRUE(battery->rect().contains(charging->geometry()));
    ASSERT_GT(charging->width(), 8);
    // The animation is paused before the frame is set, as a running one could move on before the
    // row is drawn.
    charging->pause();
    charging->setCurrentFrame(50);
    const QImage drawn = battery->grab().toImage();
    const QRect place = charging->geometry();
    // The sample point is given in the animation's 32-unit box, 7 units from the left and halfway
    // down. In a view 40 pixels wide that is 40 * 7 / 32 = 8 pixels in.
    const QRgb level = drawn.pixel(place.left() + place.width() * 7 / 32, place.center().y());
    EXPECT_TRUE(nearColour(level, 0x4CAF50, 40)) << std::hex << level;
    const QRgb early = charging->renderFrame(0, QSize(32, 32)).pixel(12, 16);
    EXPECT_FALSE(nearColour(early, 0x4CAF50, 40)) << std::hex << early;  // it fills as it plays
    // At 100 % the full battery's bolt pulses instead.
    platform::ui::AnimationView full;
    ASSERT_TRUE(full.loadNamed("images/ostrevanlive/charging_full_list.json"));
    const QImage bright = full.renderFrame(0, QSize(32, 32));
    const QImage dim = full.renderFrame(30, QSize(32, 32));
    EXPECT_TRUE(nearColour(bright.pixel(7, 16), 0x4CAF50, 40)) << std::hex << bright.pixel(7, 16);
    EXPECT_GT(qGray(bright.pixel(14, 16)), qGray(dim.pixel(14, 16)) + 40);

    // The selected row shows the running "playing" animation over its picture.
    EXPECT_FALSE(row("CAM-A")->playingMark()->isVisibleTo(row("CAM-A")));
    playCamA();
    PlayingMark* mark = row("CAM-A")->playingMark();
    EXPECT_TRUE(mark->isVisibleTo(row("CAM-A")));
    ASSERT_NE(mark->animation(), nullptr);
    EXPECT_EQ(mark->animation()->state(), QMovie::Running);
    // The two rectangles are compared as they are, which is right only while the mark and the
    // preview have the same parent widget. The two pixels allowed below leave room for rounding.
    const QPoint off = mark->geometry().center() -
                       row("CAM-A")->findChild<QWidget*>("cameraPreview")->geometry().center();
    EXPECT_LE(off.manhattanLength(), 2);  // centred over the picture
}

TEST_F(CameraTabTest, SelectionPlaysAfterTwoSecondsAndTheFirstPictureEndsTheBusyMark) {
    openHome();
    plugin->answer("preparePlay", 7);
    report("CAM-A", 10);
    // Opening home and the connection report may have left calls behind. They are dropped so that
    // the counts below belong to the click.
    plugin->clearCalls();
    click(row("CAM-A"));
    tick(1);
    // After the first second the quality is already chosen but the plugin has not been asked for a
    // player. That comes with the second tick.
    EXPECT_EQ(camera()->quality.get(), 2);  // the largest of "1:...,2:..."
    EXPECT_TRUE(plugin->callsOf("preparePlay").empty());
    tick(1);
    flush();
    ASSERT_EQ(argsOf("preparePlay").size(), 1u);
    EXPECT_EQ(camera()->textureId.get(), 7);
    ASSERT_EQ(argsOf("startVideo").size(), 1u);
    EXPECT_EQ(argsOf("startVideo")[0]["deviceId"], "CAM-A");
    EXPECT_EQ(argsOf("startVideo")[0]["quality"], 2);
    EXPECT_EQ(argsOf("startVideo")[0]["isMute"], 0);
    EXPECT_EQ(camera()->viewing.countdown.get(), 600);
    EXPECT_TRUE(camera()->busy.get());
    // Event 1 announces a camera's picture, and it ends the wait only when it names the selected
    // camera. Starting the video does not end it either: the pane is still busy after startVideo.
    plugin->emitAv("OTHER", 1);
    flush();
    EXPECT_TRUE(camera()->busy.get());
    plugin->emitAv("CAM-A", 1);
    flush();
    EXPECT_FALSE(camera()->busy.get());
}

TEST_F(CameraTabTest, TheThrottleKeepsTheLatestClick) {
    openHome();
    plugin->answer("preparePlay", 7);
    report("CAM-A", 10);
    report("CAM-B", 10);
    plugin->clearCalls();
    click(row("CAM-A"));
    click(row("CAM-B"));  // within the one-second wait
    // Three seconds would be enough for the first click to reach the plugin as well, so a single
    // preparePlay proves that it was dropped and not merely late.
    tick(3);
    flush();
    ASSERT_EQ(argsOf("preparePlay").size(), 1u);
    EXPECT_EQ(argsOf("preparePlay")[0]["deviceId"], "CAM-B");
    EXPECT_EQ(camera()->playingId(), "CAM-B");
}

TEST_F(CameraTabTest, TenMinuteRuleTipsAtSixtySecondsAndContinue) {
    openHome();
    playCamA();
    auto* tips = find<CountdownTips>("countdownTips");
    ASSERT_NE(tips, nullptr);
    // The countdown starts at 600, so 539 seconds leave 61, one short of the moment when the tips
    // appear. The next tick brings it to 60 and shows them.
    tick(539);
    EXPECT_EQ(camera()->viewing.countdown.get(), 61);
    EXPECT_FALSE(camera()->showStopTips());
    tick(1);
    EXPECT_TRUE(camera()->showStopTips());
    EXPECT_TRUE(tips->isVisible());
    EXPECT_EQ(tips->remainingText(), "Stop after 60s");
    plugin->clearCalls();
    tick(60);
    EXPECT_FALSE(camera()->playing.get());
    EXPECT_EQ(tips->remainingText(), "Have stopped");
    // The whole list of calls is compared: running out of time stops the video and does nothing
    // else with the plugin, so the player stays prepared and Continue can start it again.
    EXPECT_EQ(plugin->methods(), (std::vector<std::string>{"stopVideo"}));
    tick(30);
    EXPECT_EQ(camera()->viewing.countdown.get(), 0);  // no timer runs after the stop
    plugin->clearCalls();
    QTest::mouseClick(find<QToolButton>("countdownContinue"), Qt::LeftButton);
    flush();
    EXPECT_TRUE(camera()->playing.get());
    EXPECT_EQ(argsOf("startVideo").size(), 1u);
    EXPECT_EQ(camera()->viewing.countdown.get(), 600);
    EXPECT_FALSE(camera()->showStopTips());
}

TEST_F(CameraTabTest, DirectConnectionsHaveNoLimit) {
    openHome();
    playCamA(1);
    // 700 seconds go past the 600 at which a relayed connection would have been stopped.
    tick(700);
    EXPECT_TRUE(camera()->playing.get());
    EXPECT_FALSE(camera()->showStopTips());
}

TEST_F(CameraTabTest, RecordingClockAndARecordingEndsWithItsVideo) {
    openHome();
    // The connection has to be direct, because the clock is followed to 3661 seconds and a relayed
    // one would be stopped at 600.
    playCamA(1);
    plugin->clearCalls();
    QTest::mouseClick(find<QToolButton>("recordButton"), Qt::LeftButton);
    flush();
    ASSERT_EQ(argsOf("startRecord").size(), 1u);
    const std::string folder = argsOf("startRecord")[0]["path"];
    // The folder must exist by the time the plugin is told to record into it, and its path ends in
    // a slash.
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    EXPECT_NE(folder.find("/record/CAM-A"), std::string::npos);
    EXPECT_EQ(folder.back(), '/');
    auto* clockLabel = find<QLabel>("recordClock");
    int elapsed = 0;
    const std::pair<int, const char*> table[] = {{59, "00:00:59"},
                                                 {60, "00:01:00"},
                                                 {3599, "00:59:59"},
                                                 {3600, "01:00:00"},
                                                 {3661, "01:01:01"}};
    for (const auto& [at, text] : table) {
        // The table holds total times, so each step advances by the difference: 59, 1, 3539, 1 and
        // 61 seconds.
        tick(at - elapsed);
        elapsed = at;
        EXPECT_EQ(camera()->recordClock.get(), text);
        EXPECT_EQ(clockLabel->text().toStdString(), text);
    }
    plugin->clearCalls();
    QTest::mouseClick(find<QToolButton>("playButton"), Qt::LeftButton);  // stop the video
    flush();
    EXPECT_FALSE(camera()->recording.get());
    EXPECT_EQ(camera()->recordClock.get(), "00:00:00");
    // The order matters: the recording is closed while its video still runs, and the video is
    // stopped after that.
    EXPECT_EQ(plugin->methods(), (std::vector<std::string>{"stopRecord", "stopVideo"}));
    tick(5);
    EXPECT_EQ(camera()->recordClock.get(), "00:00:00");
}

TEST_F(CameraTabTest, ARecordFolderThatCannotBeMadeClearsTheFlagWithAnError) {
    openHome();
    playCamA(1);
    // The download folder lies under a plain file: nothing can be made there.
    std::ofstream(dir_ / "blocker") << "x";
    // A folder below a plain file cannot be made whatever rights the test runs with, which a
    // folder closed by its permissions would not guarantee.
    platform::UserDefaults::standard().set(keyAppCacheDir(), (dir_ / "blocker" / "dl").string());
    plugin->clearCalls();
    camera()->record();
    flush();
    EXPECT_FALSE(camera()->recording.get());
    // The plugin must not hear of a recording that has no folder. The ticks below then check that
    // the clock was not left running either.
    EXPECT_TRUE(plugin->callsOf("startRecord").empty());
    EXPECT_EQ(NmbToast::shown(), "Cannot create the recording folder");
    tick(3);
    EXPECT_EQ(camera()->recordClock.get(), "00:00:00");
}

TEST_F(CameraTabTest, SnapshotSuccessOnlyWhenThePluginSaysSo) {
    openHome();
    camera()->screenshot();
    EXPECT_EQ(NmbToast::shown(), "Please play the video first.");
    NmbToast::clear();
    playCamA(1);
    // Holding the plugin's answer opens the gap in which no message may show yet. An early success
    // message would be caught there.
    plugin->hold("snapshot");
    camera()->screenshot();
    flush();
    ASSERT_EQ(argsOf("snapshot").size(), 1u);
    EXPECT_NE(argsOf("snapshot")[0]["path"].get<std::string>().find("/image/CAM-A/"),
              std::string::npos);
    EXPECT_EQ(NmbToast::shown(), "");  // not before the plugin answers
    plugin->release("snapshot", nullptr);
    flush();
    EXPECT_EQ(NmbToast::shown(), "Success!");
    NmbToast::clear();
    // The plugin's own error text is not shown to the user: the message is the general one,
    // whatever the reason given.
    plugin->fail("snapshot", "io", "disk full");
    camera()->screenshot();
    flush();
    EXPECT_EQ(NmbToast::shown(), "Snapshot failed");
}

TEST_F(CameraTabTest, PanTiltPressAndCancelPayloads) {
    openHome();
    ASSERT_TRUE(find<QWidget>("ptzPad") != nullptr);
    // Not playing: each press and release is refused on its own.
    camera()->ptzControl(CameraController::kPtzUp);
    EXPECT_TRUE(plugin->callsOf("ptzControl").empty());
    plugin->answer("preparePlay", 9);
    report("CAM-B", 10, 1);
    QTest::mouseClick(row("CAM-B"), Qt::LeftButton);
    tick(2);
    flush();
    ASSERT_TRUE(camera()->cameraPlays());
    // The pad shows while the pointer is over the picture. The flag is set directly in place of a
    // real hover, and clearing it at the end must hide the pad again.
    camera()->hovering.set(true);
    auto* up = find<QToolButton>("ptzUp");
    auto* left = find<QToolButton>("ptzLeft");
    ASSERT_TRUE(up->isVisible());
    plugin->clearCalls();
    QTest::mousePress(up, Qt::LeftButton, {}, up->rect().center());
    QTest::mouseRelease(up, Qt::LeftButton, {}, up->rect().center());
    // Pressed, then slid off before release: the press is cancelled and the camera stops.
    QTest::mousePress(left, Qt::LeftButton, {}, left->rect().center());
    // A move with the left button held, far outside the arrow, stands for a finger or pointer
    // sliding off. It is sent straight to the button, so it has been handled when the call
    // returns.
    QMouseEvent move(QEvent::MouseMove, QPointF(500, 500), left->mapToGlobal(QPointF(500, 500)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(left, &move);
    QTest::mouseRelease(left, Qt::LeftButton, {}, QPoint(500, 500));
    flush();
    const auto calls = argsOf("ptzControl");
    ASSERT_EQ(calls.size(), 4u);
    // Up sends 1 and left sends 3, each followed by a 0 that stops the camera. Sliding off and
    // then releasing must give one stop between them: a fifth call would mean a double stop, and
    // three calls would leave the camera turning.
    const int64_t expected[] = {1, 0, 3, 0};
    for (size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i],
                  (Json{{"deviceId", "CAM-B"}, {"cmd", expected[i]}, {"bOneStep", false}}));
    }
    camera()->hovering.set(false);
    EXPECT_FALSE(find<QWidget>("ptzPad")->isVisible());
}

TEST_F(CameraTabTest, QualityButtonAndMenu) {
    openHome();
    auto* button = find<QualityPopMenu>("qualityButton");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), "SD");
    button->open();
    EXPECT_EQ(NmbToast::shown(), "Please play the video first.");
    playCamA(1);
    // The button is looked up again after playing starts, since the earlier pointer need not be
    // the widget now shown.
    button = find<QualityPopMenu>("qualityButton");
    EXPECT_EQ(button->text(), "HD");
    button->open();
    ASSERT_NE(button->menu(), nullptr);
    const auto actions = button->menu()->actions();
    ASSERT_EQ(actions.size(), 2);
    EXPECT_EQ(actions[0]->text(), "HD");
    EXPECT_EQ(actions[1]->text(), "SD");
    QTest::mouseClick(find<QToolButton>("playButton"), Qt::LeftButton);  // stopped
    plugin->clearCalls();
    // The actions were taken from the menu before the video was stopped, so the menu has to
    // outlive the stop. The second entry is SD, quality 1, and choosing it while stopped must
    // still reach the plugin and change the label.
    actions[1]->trigger();
    flush();
    EXPECT_EQ(argsOf("changeQuality"),
              (std::vector<Json>{{{"deviceId", "CAM-A"}, {"quality", 1}}}));
    EXPECT_EQ(camera()->quality.get(), 1);
    EXPECT_EQ(find<QualityPopMenu>("qualityButton")->text(), "SD");
}

TEST_F(CameraTabTest, LensReportsOfTheSelectedCameraOnlyAndFullScreen) {
    openHome();
    playCamA(1);
    // A lens report from a camera that is not selected must not bring up the zoom controls. The
    // same report from CAM-A then does, so the first check cannot pass because the message is
    // simply unknown.
    plugin->emitMessage("CAM-B", CameraController::kMsgLensReport, "1", "1");
    flush();
    EXPECT_FALSE(camera()->zoomLens.get());
    plugin->emitMessage("CAM-A", CameraController::kMsgLensReport, "1", "1");
    flush();
    EXPECT_TRUE(camera()->zoomLens.get());
    plugin->clearCalls();
    camera()->changeFoces(false);
    EXPECT_EQ(argsOf("changeFocus"), (std::vector<Json>{{{"deviceId", "CAM-A"}, {"focus", 0}}}));
    // Full screen: the list pane and the bars go, the exit icon comes.
    QTest::mouseClick(find<QToolButton>("fullScreenButton"), Qt::LeftButton);
    flush();
    EXPECT_FALSE(find<QWidget>("cameraListPane")->isVisible());
    EXPECT_FALSE(find<QWidget>("liveBottomBar")->isVisible());
    EXPECT_TRUE(find<QWidget>("exitFullScreen")->isVisible());
    QTest::mouseClick(find<QToolButton>("exitFullScreen"), Qt::LeftButton);
    flush();
    EXPECT_TRUE(find<QWidget>("cameraListPane")->isVisible());
    EXPECT_FALSE(find<QWidget>("exitFullScreen")->isVisible());
}

TEST_F(CameraTabTest, LivePictureShowsTheTexturesColourBars) {
    openHome();
    playCamA(1);
    // The frame goes to texture 7, the number the plugin gave when this player was prepared. A
    // frame for another number would not belong to this view.
    plugin->emitFrame(7, FakePlugin::colourBars(640, 360));
    flush();
    auto* video = find<TextureView>("textureView");
    ASSERT_NE(video, nullptr);
    ASSERT_TRUE(video->isVisible());
    const QImage shot = grabWindow();
    const QRect box(video->mapTo(window_.get(), QPoint(0, 0)), video->size());
    ASSERT_GT(box.width(), 100);
    for (int bar = 0; bar < 8; ++bar) {
        // Samples the middle of each of the eight bars, at odd sixteenths of the width, away from
        // the edges where scaling blends colours. In a 640-pixel box the first is at 640 / 16 = 40
        // and the last at 640 * 15 / 16 = 600.
        const QPoint at(box.left() + box.width() * (2 * bar + 1) / 16, box.center().y());
        EXPECT_TRUE(nearColour(shot.pixel(at), FakePlugin::kBarColours[bar]))
            << "bar " << bar << " is " << std::hex << shot.pixel(at);
    }
}

TEST_F(CameraTabTest, TheWaitForAFirstPictureEnds) {
    openHome();
    // Checks the whole outcome together: the controller's flag, the visible note with its exact
    // text, and the live picture hidden beneath it.
    const auto noAnswerShown = [&] {
        auto* note = find<QWidget>("noAnswer");
        return camera()->noAnswer.get() && note != nullptr && note->isVisible() &&
               find<QLabel>("noAnswerNote")->text() ==
                   "The camera does not answer. Try again later." &&
               !find<QWidget>("textureView")->isVisible();
    };
    // A battery camera that cannot be reached: its failure report ends the wait at once.
    plugin->answer("preparePlay", 7);
    click(row("BAT-4"));
    tick(2);
    // The battery camera is already started here although no connection has been reported, so the
    // failure below arrives in the middle of a running wait.
    ASSERT_TRUE(camera()->playing.get());
    ASSERT_TRUE(camera()->busy.get());
    plugin->clearCalls();
    report("BAT-4", 1);
    EXPECT_TRUE(camera()->busy.get()) << "connecting is no failure";
    // State 5 is a failure, while state 1 above is still an attempt. The failure ends the wait
    // without any time passing, and the camera is also disconnected.
    report("BAT-4", 5);
    EXPECT_FALSE(camera()->busy.get());
    EXPECT_FALSE(camera()->playing.get());
    EXPECT_TRUE(noAnswerShown());
    EXPECT_EQ(row("BAT-4")->stateText(), "No answer");
    EXPECT_FALSE(plugin->callsOf("stopVideo").empty());
    EXPECT_FALSE(plugin->callsOf("APP_disconnect").empty()) << "the camera was left awake";

    // An always-on camera whose picture never comes: the wait ends at the bound.
    report("CAM-A", 10);
    click(row("CAM-A"));
    EXPECT_FALSE(camera()->noAnswer.get()) << "a new selection keeps the old message";
    const int bound = static_cast<int>(kFirstPictureBound.count());
    // No time has passed since the click, so the wait is counted from the selection and includes
    // the two seconds before the player is prepared. One second short of the bound the camera must
    // still be waited for.
    tick(bound - 1);
    ASSERT_TRUE(camera()->playing.get());
    EXPECT_TRUE(camera()->busy.get());
    plugin->clearCalls();
    tick(1);
    EXPECT_FALSE(camera()->busy.get());
    EXPECT_FALSE(camera()->playing.get());
    EXPECT_TRUE(noAnswerShown());
    EXPECT_EQ(argsOf("stopVideo"), (std::vector<Json>{{{"deviceId", "CAM-A"}}}));

    // A picture in time: nothing ends.
    report("CAM-B", 10);
    click(row("CAM-B"));
    tick(3);
    plugin->emitAv("CAM-B", 1);
    flush();
    // A full bound after the picture has come, the old deadline is well past. Had the picture not
    // cancelled it, the camera would be stopped here.
    tick(bound);
    EXPECT_TRUE(camera()->playing.get());
    EXPECT_FALSE(camera()->noAnswer.get());
}

TEST_F(CameraTabTest, ACameraThatDidNotAnswerIsTriedAgainByItsRowOrItsButton) {
    openHome();
    plugin->answer("preparePlay", 7);
    const int bound = static_cast<int>(kFirstPictureBound.count());
    // Each way of trying again starts the camera's stream anew, with a full wait of its own.
    const std::vector<std::pair<const char*, std::function<void()>>> ways = {
        {"the row", [&] { click(row("CAM-A")); }},
        {"the button", [&] { click(find<QPushButton>("tryAgainButton")); }}};
    click(row("CAM-A"));
    for (const auto& [name, again] : ways) {
        SCOPED_TRACE(name);
        // Lets the current wait run out: in the first round that of the click above, in the second
        // that of the previous retry, which the last check of the round left one second short of
        // its end.
        tick(bound);
        ASSERT_TRUE(camera()->noAnswer.get());
        EXPECT_EQ(row("CAM-A")->stateText(), "No answer");
        ASSERT_TRUE(find<QWidget>("tryAgainButton")->isVisible());
        plugin->clearCalls();
        again();
        EXPECT_TRUE(camera()->busy.get());
        EXPECT_FALSE(camera()->noAnswer.get());
        EXPECT_FALSE(find<QWidget>("noAnswer")->isVisible());
        EXPECT_EQ(row("CAM-A")->stateText(), "Connecting...");
        // A retry has its player prepared within one second, where a fresh selection takes two.
        tick(1);
        flush();
        ASSERT_EQ(argsOf("preparePlay").size(), 1u);
        EXPECT_EQ(argsOf("preparePlay")[0]["deviceId"], "CAM-A");
        EXPECT_TRUE(camera()->playing.get());
        // Together with the second above this makes the bound less one since the retry, so the
        // pane must still be waiting. A deadline left over from the first try would have ended it
        // earlier.
        tick(bound - 2);
        EXPECT_TRUE(camera()->busy.get()) << "the new try was given less than its wait";
    }
    // Connected and its picture in: the row says so, the pane plays.
    report("CAM-A", 10);
    plugin->emitAv("CAM-A", 1);
    flush();
    tick(bound);
    EXPECT_FALSE(camera()->noAnswer.get());
    EXPECT_EQ(row("CAM-A")->stateText(), "Online");
}

TEST_F(CameraTabTest, TheNoAnswerNoteAndItsButtonFitTheSmallestWindowInEveryLanguage) {
    openHome();  // the window at its smallest size, 1280 x 720
    click(row("CAM-A"));
    auto* shown = find<DeviceLiveView>("deviceLiveView");
    ASSERT_NE(shown, nullptr);
    // The size is taken from the pane in the real window, so each language is measured in the
    // space that it would have there.
    const QSize paneSize = shown->size();
    for (const Locale& locale : AppLocalizationDelegate::supportedLocales()) {
        SCOPED_TRACE(locale.languageCode);
        S::load(locale);
        // A pane of its own is built after each language is loaded, so its texts are made in that
        // language. It belongs to the window but is deleted at the end of the round.
        auto* pane = new DeviceLiveView(camera(), window_.get());
        pane->resize(paneSize);
        pane->show();
        camera()->noAnswer.set(true);
        flush();
        auto* area = pane->findChild<QWidget*>("videoArea");
        auto* note = pane->findChild<QLabel*>("noAnswerNote");
        auto* retry = pane->findChild<QPushButton*>("tryAgainButton");
        ASSERT_TRUE(area && note && retry);
        ASSERT_TRUE(note->isVisible() && retry->isVisible());
        EXPECT_EQ(note->text().toStdString(), S::current().play_no_answer());
        EXPECT_EQ(retry->text().toStdString(), S::current().play_try_again());
        // The wrapped note is shown whole, the button's text is not cut, both inside the area.
        EXPECT_GE(note->height(), note->heightForWidth(note->width()));
        EXPECT_GE(retry->width(), retry->sizeHint().width());
        for (QWidget* w : {static_cast<QWidget*>(note), static_cast<QWidget*>(retry)}) {
            EXPECT_TRUE(area->rect().contains(QRect(w->mapTo(area, QPoint(0, 0)), w->size())));
        }
        // The flag is cleared so that the next round changes it from false to true again. The pane
        // is still alive at this point and goes right after.
        camera()->noAnswer.set(false);
        delete pane;
    }
    // The loaded language is shared by the whole process, and other tests compare English texts,
    // so English is put back.
    S::load(Locale{"en", std::nullopt, std::nullopt});
}

TEST_F(CameraTabTest, ASecondSelectionDuringAWaitGetsItsOwnWait) {
    openHome();
    plugin->answer("preparePlay", 7);
    const int bound = static_cast<int>(kFirstPictureBound.count());
    click(row("CAM-A"));
    tick(bound - 5);
    ASSERT_TRUE(camera()->busy.get());
    click(row("CAM-B"));
    // CAM-A's clock would now stand at the bound plus one, while CAM-B has used six seconds.
    tick(6);  // past the first camera's deadline
    EXPECT_TRUE(camera()->busy.get()) << "the second camera was given up on the first one's clock";
    EXPECT_FALSE(camera()->noAnswer.get());
    // Six seconds and the bound less seven make the bound less one for CAM-B, its last second of
    // waiting. The tick after it reaches the bound exactly.
    tick(bound - 7);
    EXPECT_TRUE(camera()->busy.get());
    tick(1);
    EXPECT_FALSE(camera()->busy.get());
    EXPECT_TRUE(camera()->noAnswer.get());
    EXPECT_EQ(row("CAM-B")->stateText(), "No answer");
    EXPECT_NE(row("CAM-A")->stateText(), "No answer") << "only the camera given up on says so";
}

TEST_F(CameraTabTest, DuringTheSelectionWaitTheOldPictureIsNotShownUnderTheNewName) {
    openHome();
    playCamA(1);
    auto* video = find<TextureView>("textureView");
    ASSERT_TRUE(video->isVisible());
    report("CAM-B", 10);
    click(row("CAM-B"));
    // The title changes with the click, but the player follows two seconds later. In between the
    // view still belongs to CAM-A, so it has to be hidden behind the busy mark.
    EXPECT_EQ(find<QLabel>("liveTitle")->text(), "CAM-B");
    EXPECT_FALSE(video->isVisible()) << "the old camera's picture shows under the new name";
    EXPECT_TRUE(find<QWidget>("busyMark")->isVisible());
    tick(2);
    flush();
    ASSERT_EQ(camera()->playingId(), "CAM-B");
    EXPECT_TRUE(video->isVisible());
}

// A camera whose picture stops while its session goes on (the plugin's av event 2): the pane
// waits for the picture again over the frozen one, takes it back when it comes, and gives up
// as for a first picture when it does not.
TEST_F(CameraTabTest, APictureThatStopsIsWaitedForAgain) {
    openHome();
    plugin->answer("preparePlay", 7);
    report("CAM-A", 10);
    click(row("CAM-A"));
    tick(2);
    plugin->emitAv("CAM-A", 1);
    flush();
    ASSERT_FALSE(camera()->busy.get());
    plugin->emitAv("OTHER", 2);
    flush();
    EXPECT_FALSE(camera()->busy.get()) << "another camera's report";
    plugin->emitAv("CAM-A", 2);
    flush();
    EXPECT_TRUE(camera()->busy.get());
    plugin->emitAv("CAM-A", 1);  // the pictures came back
    flush();
    EXPECT_FALSE(camera()->busy.get());

    // The picture stops a second time after having come back, so this also shows that the earlier
    // recovery did not use up the wait.
    plugin->emitAv("CAM-A", 2);
    flush();
    ASSERT_TRUE(camera()->busy.get());
    plugin->clearCalls();
    // No time passes between the stop and this tick, so the pane gives up within one bound of
    // losing the picture.
    tick(static_cast<int>(kFirstPictureBound.count()));
    EXPECT_FALSE(camera()->busy.get());
    EXPECT_FALSE(camera()->playing.get());
    EXPECT_TRUE(camera()->noAnswer.get()) << "the pane says the camera does not answer";
    EXPECT_EQ(find<QLabel>("noAnswerNote")->text(), "The camera does not answer. Try again later.");
    EXPECT_EQ(argsOf("stopVideo"), (std::vector<Json>{{{"deviceId", "CAM-A"}}}));
}

TEST_F(CameraTabTest, EscAndADoubleClickOnThePictureLeaveFullScreen) {
    openHome();
    playCamA(1);
    window_->show();
    window_->activateWindow();
    // Key presses are handled by the active window, so the test waits until the system has really
    // made it active before sending Esc.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    auto* home = Controllers::find<HomeController>();
    QWidget* area = find<QWidget>("videoArea");
    ASSERT_NE(area, nullptr);
    // Neither enters full screen.
    QTest::keyClick(window_.get(), Qt::Key_Escape);
    QTest::mouseDClick(area, Qt::LeftButton, {}, area->rect().center());
    flush();
    EXPECT_FALSE(home->fullScreen.get());
    // Both ways out are tried from the same start: the loop enters full screen with the button
    // each time, and the checks after leaving confirm that the bars and the list are back before
    // the next round.
    const std::vector<std::pair<const char*, std::function<void()>>> exits = {
        {"Esc", [&] { QTest::keyClick(window_.get(), Qt::Key_Escape); }},
        {"a double-click on the picture",
         [&] { QTest::mouseDClick(area, Qt::LeftButton, {}, area->rect().center()); }}};
    for (const auto& [name, leave] : exits) {
        QTest::mouseClick(find<QToolButton>("fullScreenButton"), Qt::LeftButton);
        flush();
        ASSERT_TRUE(home->fullScreen.get());
        ASSERT_FALSE(find<QWidget>("liveBottomBar")->isVisible());
        leave();
        flush();
        EXPECT_FALSE(home->fullScreen.get()) << name << " did not leave full screen";
        EXPECT_TRUE(find<QWidget>("liveBottomBar")->isVisible()) << name;
        EXPECT_TRUE(find<QWidget>("cameraListPane")->isVisible()) << name;
    }
}

TEST_F(CameraTabTest, AClickOnAButtonUnderAToastReachesTheButton) {
    openHome();
    playCamA(1);
    QTest::mouseClick(find<QToolButton>("snapshotButton"), Qt::LeftButton);
    flush();
    ASSERT_EQ(NmbToast::shown(), "Success!");
    // The message slides up over the bottom bar.
    QWidget* record = find<QToolButton>("recordButton");
    const QPoint centre = record->mapTo(window_.get(), record->rect().center());
    QWidget* toast = find<QWidget>("toast");
    ASSERT_NE(toast, nullptr);
    // The case means something only while the toast covers the middle of the record button, so the
    // test waits until the toast has slid there and fails if it does not.
    ASSERT_TRUE(pumpUntil([&] { return window_->childAt(centre) == toast; }))
        << "the message does not cover the record button: the case shows nothing";
    plugin->clearCalls();
    // The test library delivers a click to the widget it is given, so it is aimed at the toast, at
    // the point above the button. The recording then starts only if the toast passes the click on.
    QTest::mouseClick(toast, Qt::LeftButton, {}, toast->mapFrom(window_.get(), centre));
    flush();
    EXPECT_TRUE(camera()->recording.get());
    EXPECT_EQ(argsOf("startRecord").size(), 1u);
    EXPECT_EQ(NmbToast::shown(), "Success!") << "a click is not a swipe";
}

TEST_F(CameraTabTest, LeavingTheTabStopsTheCameraAndKeepsTheList) {
    openHome();
    playCamA(1);
    plugin->clearCalls();
    Controllers::find<HomeController>()->tabController.set(HomeTabs::kQuad);
    flush();
    EXPECT_FALSE(camera()->playing.get());
    EXPECT_EQ(camera()->selectedId.get(), "");
    EXPECT_FALSE(camera()->playingId());
    EXPECT_EQ(camera()->textureId.get(), 0);
    const auto methods = plugin->methods();
    // Leaving may make other plugin calls as well, so stopVideo is looked for among them rather
    // than compared with a full list.
    EXPECT_NE(std::find(methods.begin(), methods.end(), "stopVideo"), methods.end());
    EXPECT_EQ(argsOf("destroyPlay").back(), (Json{{"deviceId", ""}}));
    // Longer than the two seconds a selection needs, so a start still pending from before the tab
    // change would show up here.
    tick(3);
    EXPECT_TRUE(plugin->callsOf("preparePlay").empty());
    EXPECT_EQ(view()->rows().size(), 5u);
}

TEST_F(CameraTabTest, AWaitCutShortByLeavingTheTabGivesUpOnNobody) {
    openHome();
    plugin->answer("preparePlay", 7);
    click(row("CAM-A"));
    tick(2);
    ASSERT_TRUE(camera()->busy.get());
    Controllers::find<HomeController>()->tabController.set(HomeTabs::kQuad);
    flush();
    // Runs past the moment when the abandoned wait would have ended. If leaving the tab did not
    // cancel it, CAM-A would now be marked as not answering, in the pane as well as in its row.
    tick(static_cast<int>(kFirstPictureBound.count()));
    EXPECT_FALSE(camera()->busy.get());
    EXPECT_FALSE(camera()->noAnswer.get());
    EXPECT_TRUE(camera()->unanswered.get().empty());
    EXPECT_NE(row("CAM-A")->stateText(), "No answer");
}

}  // namespace
}  // namespace nimbrel
