// The alerts tab in the home frame beside the camera tab, when the user opens it before the
// camera tab's device list has arrived: the survey names the event services of that list.

// First: the plugin stand-in names a method "emit", which Qt's headers make a macro.
#include "desktop/ui/tests/LiveTestSupport.h"
// (after it) The alarm records as the service sends them.
#include "desktop/ui/tests/AlertTestSupport.h"

#include <QLabel>
#include <algorithm>
#include <string>
#include <vector>

#include "desktop/ui/AlertController.h"
#include "desktop/ui/AlertLiveController.h"
#include "desktop/ui/AlertView.h"
#include "desktop/ui/CameraController.h"

namespace nimbrel::testsupport {
namespace {

using AlertTabStartTest = LiveFixture;

TEST_F(AlertTabStartTest, TabOpenedBeforeTheDeviceListShowsTheDevicesOnceTheListArrives) {
    signIn();
    cloud->control("nimbrel-alarms",
                   {{"alarms",
                     {{"CAM-A", {alarm("CAM-A", "100", "20240305", "5010")}},
                      {"BELL-5", {alarm("BELL-5", "200", "20240301", "6010")}}}}});
    AlertView::install();
    openApp();
    MyApp::instance()->replaceRoutes(AppPages::kHome);
    auto* home = Controllers::find<HomeController>();
    auto* camera = Controllers::find<CameraController>();
    ASSERT_TRUE(home && camera);
    // The camera tab has asked for the device list; no answer has been read yet.
    ASSERT_TRUE(camera->listLoading.get());
    home->tabController.set(HomeTabs::kAlert);
    auto* controller = Controllers::find<AlertController>();
    auto* alerts = find<AlertView>("alertView");
    ASSERT_TRUE(controller && alerts);
    ASSERT_FALSE(AppSession::deviceConfigs) << "the device list came before the tab opened";
    EXPECT_TRUE(controller->loading.get());

    // Once the list is in, the survey is asked and each device shows under its name.
    auto names = [&] {
        std::vector<std::string> out;
        for (QLabel* name : alerts->findChildren<QLabel*>("alertSurveyName")) {
            out.push_back(name->text().toStdString());
        }
        std::sort(out.begin(), out.end());
        return out;
    };
    ASSERT_TRUE(
        pumpUntil([&] { return !camera->listLoading.get() && !controller->loading.get(); }));
    auto* count = alerts->findChild<QLabel*>("alertSummaryCount");
    ASSERT_TRUE(pumpUntil([&] { return names().size() == 2; })) << count->text().toStdString();
    EXPECT_EQ(names(), (std::vector<std::string>{"Doorbell", "Front door"}));
    EXPECT_EQ(count->text().toStdString(), "2 device(s) recorded alert clips");
    EXPECT_EQ(cloud->requests("/nimbrel/emc/v1/alarms-survey").size(), 1u);
    ASSERT_TRUE(pumpUntil([&] { return Controllers::find<AlertLiveController>() != nullptr; }));
}

}  // namespace
}  // namespace nimbrel::testsupport
