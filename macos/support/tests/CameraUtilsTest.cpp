// Emptiness, device kinds through the registry link, country codes, sizes and text lookup.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "macos/support/AppConstants.h"
#include "macos/support/CameraUtils.h"

namespace {

// Only the exact lower-case "null" counts as empty next to the absent and the zero-length text. A
// single space does not, unlike with the free function isEmptyStr, which trims first.
TEST(CameraUtils, EmptyServerTexts) {
    EXPECT_TRUE(CameraUtils::isEmptyStr(std::optional<std::string>()));
    EXPECT_TRUE(CameraUtils::isEmptyStr(""));
    EXPECT_TRUE(CameraUtils::isEmptyStr("null"));
    EXPECT_FALSE(CameraUtils::isEmptyStr("NULL"));
    EXPECT_FALSE(CameraUtils::isEmptyStr(" "));
    EXPECT_FALSE(CameraUtils::isEmptyStr(std::string("null ")));
}

// Zeros fill up to four characters, not four bytes: "é" takes two bytes in UTF-8 and still gets
// three zeros. Longer codes stay uncut.
TEST(CameraUtils, PadsCountryCodesToFourCharacters) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {{"", "0000"},     {"1", "0001"},      {"44", "0044"}, {"358", "0358"},
                 {"1264", "1264"}, {"12345", "12345"}, {"ab", "00ab"}, {"\u00e9", "000\u00e9"}};
    for (const auto& c : cases) {
        EXPECT_EQ(CameraUtils::getCountryCode(c.in), c.out) << c.in;
    }
}

// The next unit is taken only above 1024, not at it: "1024" stays in B, and 1048576 is divided
// once to exactly 1024.00 KB, while 1073741825 just passes the limit and reaches GB. Text that is
// no number counts as 0. For "1e30", 807.79 is what remains after nine divisions by 1024.
TEST(CameraUtils, WritesByteSizes) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {{"1024", "1024.00 B"},
                 {"1536", "1.50 KB"},
                 {"1048576", "1024.00 KB"},
                 {"abc", "0.00 B"},
                 {"0", "0.00 B"},
                 {"1073741825", "1.00 GB"},
                 // Past the last unit the text falls back to "MB".
                 {"1e30", "807.79 MB"}};
    for (const auto& c : cases) {
        EXPECT_EQ(CameraUtils::conver(c.in), c.out) << c.in;
    }
}

class DeviceKinds : public ::testing::Test {
  protected:
    void SetUp() override {
        registry_ = std::make_shared<DevicesManagerStandIn>();
        installDevicesManager(registry_);
    }
    void TearDown() override { installDevicesManager(nullptr); }
    std::shared_ptr<DevicesManagerStandIn> registry_;
};

TEST_F(DeviceKinds, ClassifiesByTheRegistrysKind) {
    struct Case {
        std::optional<DeviceModeType> kind;
        bool battery, wake;
        std::int64_t support;
        DeviceModeType mode;
        const char* name;
    } cases[] = {
        {std::nullopt, false, false, IPCSupportDevType, DeviceModeType::ipc, "Common_camera"},
        {DeviceModeType::ipc, false, false, 1, DeviceModeType::ipc, "Common_camera"},
        {DeviceModeType::kind2, false, false, 1, DeviceModeType::kind2, "Common_camera"},
        {DeviceModeType::stationBattery, true, false, 3, DeviceModeType::stationBattery,
         "Common_camera"},
        {DeviceModeType::battery, true, true, 3, DeviceModeType::battery, "Common_camera"},
        {DeviceModeType::batteryDoorbell, true, true, 3, DeviceModeType::batteryDoorbell,
         "Doorbell"},
        {DeviceModeType::stationDoorbell, true, false, 3, DeviceModeType::stationDoorbell,
         "Doorbell"},
        {DeviceModeType::gateway, false, false, 1, DeviceModeType::gateway, "add_device_gateway"},
    };
    // Only the doorbell key gets a text, so the other expected names are the bare keys, which is
    // what a lookup without an entry returns.
    setLocalizedStringsTable({{"common_doorbell", "Doorbell"}});
    for (const auto& c : cases) {
        // The same id changes its kind in each round, so an answer remembered from an earlier
        // round would fail the test.
        registry_->setDeviceType("dev", c.kind);
        // Used only to label a failure; 0 stands for a device without a kind.
        const int k = c.kind ? static_cast<int>(*c.kind) : 0;
        // Both overloads must agree: this one finds the kind through the registry by id, the next
        // is handed the kind directly.
        EXPECT_EQ(CameraUtils::isBatteryType(std::string("dev")), c.battery) << k;
        EXPECT_EQ(CameraUtils::isBatteryType(c.kind), c.battery) << k;
        EXPECT_EQ(CameraUtils::settingNeedWakeUp("dev"), c.wake) << k;
        EXPECT_EQ(CameraUtils::getSupportDevType("dev"), c.support) << k;
        EXPECT_EQ(CameraUtils::getDeviceModeType("dev"), c.mode) << k;
        EXPECT_EQ(CameraUtils::deviceTypeName("dev"), c.name) << k;
    }
    setLocalizedStringsTable({});
}

TEST_F(DeviceKinds, UnknownDeviceIsNoBatteryAndKindOne) {
    EXPECT_FALSE(CameraUtils::isBatteryType(std::string("never-seen")));
    EXPECT_EQ(CameraUtils::getDeviceModeType("never-seen"), DeviceModeType::ipc);
    EXPECT_EQ(CameraUtils::getSupportDevType("never-seen"), IPCSupportDevType);
}

TEST(CameraUtils, LocalisedTextFallsBackToTheKey) {
    // The process id in the name keeps test runs going on at the same time out of each other's
    // files.
    const auto dir =
        std::filesystem::temp_directory_path() / ("strings-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    {
        // Each stream is a temporary that closes at the end of its statement, so the contents are
        // written out before the load below.
        std::ofstream(dir / "strings.json") << R"({"home_online": "Online", "n": 3})";
        std::ofstream(dir / "bad.json") << "[1]";
    }
    ASSERT_TRUE(loadLocalizedStringsTable(dir / "strings.json"));
    EXPECT_EQ(CameraLocalizedString("home_online"), "Online");
    EXPECT_EQ(CameraUtils::localizedString("home_online"), "Online");
    EXPECT_EQ(CommonCameraLocalizedString("home_online"), "Online");
    EXPECT_EQ(CameraLocalizedString("n"), "n");  // not a text
    EXPECT_EQ(CameraLocalizedString("missing_key"), "missing_key");
    // "[1]" is valid JSON but not an object, so it is refused just like the file that does not
    // exist.
    EXPECT_FALSE(loadLocalizedStringsTable(dir / "bad.json"));
    EXPECT_FALSE(loadLocalizedStringsTable(dir / "absent.json"));
    EXPECT_EQ(CameraLocalizedString("home_online"), "Online");  // a failed load keeps the table
    setLocalizedStringsTable({});
    std::filesystem::remove_all(dir);
}

TEST(CameraUtils, CurrentLanguageIsATag) {
    const std::string language = CameraUtils::currentLanguage();
    EXPECT_FALSE(language.empty());
    // Language and region are joined by a hyphen, as in "en-US", not by the underscore of locale
    // names such as "en_US".
    EXPECT_EQ(language.find('_'), std::string::npos);
}

}  // namespace

namespace {

// Inside a fresh network namespace only a loopback interface exists: no network at all.
TEST(CameraUtilsReachability, NoNetworkInALoopbackOnlyNamespace) {
    // The test starts its own program a second time; this branch is the child's part. The variable
    // tells the child apart and returns early, so it does not start yet another copy.
    if (std::getenv("ZQ_IN_EMPTY_NETNS")) {
        EXPECT_FALSE(CameraUtils::isNetworkConnect());
        EXPECT_FALSE(CameraUtils::isReachableOnWWAN());
        EXPECT_FALSE(CameraUtils::isReachableOnEthernetOrWiFi());
        return;
    }
    // Tries the command on its own first: where namespaces are not permitted, the test is skipped
    // instead of failing.
    if (std::system("unshare -n true >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "cannot make a network namespace here";
    }
    // Resolved here because inside the shell command /proc/self would mean another process, not
    // this test program.
    const std::string self = std::filesystem::read_symlink("/proc/self/exe");
    const std::string command =
        "ZQ_IN_EMPTY_NETNS=1 unshare -n '" + self +
        "' --gtest_filter=CameraUtilsReachability.NoNetworkInALoopbackOnlyNamespace >/dev/null "
        "2>&1";
    // The filter limits the child to this one test, and Google Test exits with 0 only if it
    // passed, so a failed expectation in the child shows up here.
    EXPECT_EQ(std::system(command.c_str()), 0);
    // Here the answers agree with each other, whatever this machine's network is.
    EXPECT_EQ(CameraUtils::isNetworkConnect(),
              CameraUtils::isReachableOnWWAN() || CameraUtils::isReachableOnEthernetOrWiFi());
}

}  // namespace
