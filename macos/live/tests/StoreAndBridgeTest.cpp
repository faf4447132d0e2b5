// The resolution store on real files in a private home, and the camera data bridge's
// adaptations of the facade's answers.
#include <gtest/gtest.h>

#include <cstdlib>

#include "LiveTestSupport.h"
#include "ToolSupport.h"
#include "macos/live/CameraDataBridge.h"
#include "macos/live/CameraStatusManager.h"
#include "macos/support/AppVariable.h"
#include "macos/support/CameraUtils.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/json/Json.h"

using namespace livetest;

namespace {

// Each number also gets a name, "5" becoming "Q5"; the tests go by the numbers alone.
std::vector<QualityModel> qualities(std::initializer_list<const char*> numbers) {
    std::vector<QualityModel> out;
    for (const char* n : numbers)
        out.emplace_back(std::string("Q") + n, n);
    return out;
}

class Store : public ::testing::Test {
  protected:
    // The home has to be in place before a test makes its store, since the store's constructor
    // already creates its folder there.
    void SetUp() override {
        home_ = makeTempDir("live-store");
        ::setenv("HOME", home_.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (home_ / ".config").c_str(), 1);
        facade_ = std::make_shared<FakeFacade>();
        installCameraFacade(facade_);
    }
    void TearDown() override {
        installCameraFacade(nullptr);
        std::filesystem::remove_all(home_);
    }
    // Spelled out here instead of asked of the store, so a change of the store's location makes
    // these tests fail.
    std::filesystem::path folder() const { return home_ / "Documents" / "CameraStatus"; }

    std::filesystem::path home_;
    std::shared_ptr<FakeFacade> facade_;
};

TEST_F(Store, FirstLoadMakesAnEmptyFileNamedAfterTheUser) {
    CameraStatusManager store;
    // The folder is there before a user is loaded: the constructor alone makes it.
    EXPECT_TRUE(std::filesystem::is_directory(folder()));
    store.loadCameraStatusForUser(std::string("ann@example.com"));
    const auto file = folder() / "ann@example.com.json";
    ASSERT_TRUE(std::filesystem::exists(file));
    // The new file holds an empty JSON object, not zero bytes, so it can be parsed on the next
    // load.
    EXPECT_EQ(platform::Json::parse(readFile(file)), platform::Json::object());
}

TEST_F(Store, ReadGivesTheChoiceOnlyWhileTheCameraOffersIt) {
    Cam cam;
    cam.qualities = qualities({"2", "5"});
    facade_->set("D", cam);
    CameraStatusManager store;
    store.loadCameraStatusForUser(std::string("ann"));
    // The quality comes first and the camera id second; both are texts, so the compiler does not
    // notice a swap.
    store.updateResolution("5", "D");
    EXPECT_EQ(store.readResolutionWithDid("D"), "5");
    cam.qualities = qualities({"2", "6"});
    facade_->set("D", cam);
    // The camera now offers 2 and 6, so the stored 5 is withheld. It is not erased, as the file
    // shows next, and it counts again once the camera offers 5.
    EXPECT_FALSE(store.readResolutionWithDid("D"));
    EXPECT_EQ(platform::Json::parse(readFile(folder() / "ann.json")), platform::Json({{"D", "5"}}));
    // A new store reads the file back.
    cam.qualities = qualities({"5"});
    facade_->set("D", cam);
    CameraStatusManager again;
    again.loadCameraStatusForUser(std::string("ann"));
    EXPECT_EQ(again.readResolutionWithDid("D"), "5");
}

TEST_F(Store, EmptyTextsChangeNothingAndUsersKeepSeparateFiles) {
    Cam cam;
    cam.qualities = qualities({"1", "2"});
    facade_->set("D", cam);
    CameraStatusManager store;
    store.loadCameraStatusForUser(std::string("ann"));
    // The time of the last write is compared as well as the content, so even rewriting the same
    // content would be noticed.
    const auto before = std::filesystem::last_write_time(folder() / "ann.json");
    store.updateResolution("", "D");
    store.updateResolution("2", "");
    EXPECT_EQ(store.curCameraStatusDictionary()->size(), 0u);
    EXPECT_EQ(std::filesystem::last_write_time(folder() / "ann.json"), before);
    store.updateResolution("2", "D");
    store.loadCameraStatusForUser(std::string("bob"));
    // Loading another user replaces the choices in memory, so nothing of ann's shows through for
    // the same camera.
    EXPECT_FALSE(store.readResolutionWithDid("D"));
    // Bob's different choice for the same camera makes the last check meaningful: ann's file must
    // still say 2.
    store.updateResolution("1", "D");
    store.loadCameraStatusForUser(std::string("ann"));
    EXPECT_EQ(store.readResolutionWithDid("D"), "2");
}

TEST_F(Store, UnsafeUserNamesStayInTheFolderAndBadFilesAreLeftAlone) {
    CameraStatusManager store;
    store.loadCameraStatusForUser(std::string("../../evil"));
    ASSERT_TRUE(store.curCameraStatusPlistPath());
    // Only the parent folder is checked, which leaves the store free in how it rewrites the name.
    EXPECT_EQ(store.curCameraStatusPlistPath()->parent_path(), folder());
    // Taken literally, "../../evil" climbs from Documents/CameraStatus to the home folder, so this
    // is where the file would have landed.
    EXPECT_FALSE(std::filesystem::exists(home_ / "evil.json"));

    // A file it cannot read (broken, or nested deeper than the guarded parser reads) is left
    // alone.
    std::string deep;
    // Builds 600 nested objects around one text, with the braces balanced. It is well-formed JSON,
    // so only its depth can make the parser refuse it.
    for (int i = 0; i < 600; ++i) {
        deep += "{\"a\":";
    }
    deep += "\"x\"" + std::string(600, '}');
    const std::pair<std::string, std::string> unreadable[] = {{"broken", "[not an object"},
                                                              {"deep", deep}};
    for (const auto& [name, text] : unreadable) {
        writeFile(folder() / (name + ".json"), text);
        store.loadCameraStatusForUser(name);
        // The dictionary is absent, not empty. That difference keeps the update that follows from
        // writing over a file whose content was not understood.
        EXPECT_FALSE(store.curCameraStatusDictionary()) << name;
        store.updateResolution("2", "D");
        EXPECT_EQ(readFile(folder() / (name + ".json")), text) << name;
    }

    // Signed out: nothing is kept.
    store.loadCameraStatusForUser(std::nullopt);
    store.updateResolution("2", "D");
    EXPECT_FALSE(store.readResolutionWithDid("D"));
}

TEST_F(Store, BridgeStoresTheDefaultQualityBeforeATokenRequest) {
    Cam cam;
    cam.priv = false;
    cam.qualities = qualities({"1", "2", "5"});
    facade_->set("T", cam);
    facade_->setToken(std::string("relay"), std::string("rtsp://10.1.1.1/live/1"), std::nullopt);
    // The bridge works with the shared store, not with one made by the test, so the user has to be
    // loaded into this instance for the choice to be kept.
    auto& store = CameraStatusManager::shareInstance();
    store.loadCameraStatusForUser(std::string("carol"));
    std::optional<std::string> relay, local;
    bool done = false;
    CameraDataBridge::sendP2PCommandToIPC("T", [&](auto r, auto l) {
        relay = r;
        local = l;
        done = true;
    });
    // Checked before the queue is pumped: the default, 5 out of 1, 2 and 5, is stored within the
    // call itself and not when the answer arrives.
    EXPECT_EQ(store.readResolutionWithDid("T"), "5");
    ASSERT_TRUE(platform::dispatch::runUntil([&] { return done; }, std::chrono::seconds(2)));
    // The request carries the same quality that was stored.
    EXPECT_EQ(facade_->tokenRequests().at(0).second, "5");
    EXPECT_EQ(relay, "relay");
    EXPECT_EQ(local, "rtsp://10.1.1.1/live/1");

    // An answer without a relay gives nothing.
    facade_->setToken(std::string(""), std::string("x"), std::nullopt);
    // Without this reset the next wait would end at once. `relay` and `local` keep their old
    // values, so finding them empty afterwards proves that the second callback cleared them.
    done = false;
    CameraDataBridge::sendP2PCommandToIPC("T", [&](auto r, auto l) {
        relay = r;
        local = l;
        done = true;
    });
    ASSERT_TRUE(platform::dispatch::runUntil([&] { return done; }, std::chrono::seconds(2)));
    EXPECT_FALSE(relay);
    EXPECT_FALSE(local);
    // The shared store outlives this test, so it is signed out to leave carol's choices to no
    // later one.
    store.loadCameraStatusForUser(std::nullopt);
}

TEST_F(Store, BridgeKindsNamesAndZoomPoint) {
    for (const char* type : {"1", "2", "3", "4", "5", "6", "8"}) {
        Cam cam;
        cam.type = type;
        facade_->set(std::string("K") + type, cam);
        // Types 3 and 6 are the battery cameras; the other types in the list must answer false.
        const bool battery = std::string(type) == "3" || std::string(type) == "6";
        EXPECT_EQ(CameraDataBridge::isBatteryCam(std::string("K") + type), battery) << type;
    }
    // An unknown id counts as type 1, which is not a battery type, and has an empty parent.
    EXPECT_EQ(CameraDataBridge::CameraType("unknown"), 1);
    EXPECT_EQ(CameraDataBridge::batteryParentID("unknown"), "");

    // The names come from this table, so it has to be installed before the loop below asks for
    // them.
    setLocalizedStringsTable({{"play_quality_sd", "SD"},
                              {"play_quality_hd", "HD"},
                              {"play_quality_fhd", "Full HD"},
                              {"play_quality_2k", "2K"}});
    // 6 and 7 share one name, while an unknown number and an empty text both give an empty name.
    const std::vector<std::pair<std::string, std::string>> names = {
        {"1", "SD"}, {"2", "HD"}, {"5", "Full HD"}, {"6", "2K"}, {"7", "2K"}, {"8", ""}, {"", ""}};
    for (const auto& [number, text] : names) {
        EXPECT_EQ(CameraDataBridge::resolutionDisplayNameWithQualityNum(number), text) << number;
    }

    // The setting maps to a zoom factor that is not the number itself: "5" gives 2.2 * 2.2 = 4.84
    // and "2" gives 1.4 * 1.4 = 1.96, while "4" gives 4. "0" and no setting both give 0.
    const std::vector<std::pair<std::optional<std::string>, float>> zoom = {
        {"5", 2.2f * 2.2f}, {"4", 4.0f}, {"2", 1.4f * 1.4f}, {"0", 0.0f}, {std::nullopt, 0.0f}};
    for (const auto& [verge, expected] : zoom) {
        Cam cam;
        cam.zoomVerge = verge;
        facade_->set("Z", cam);
        EXPECT_FLOAT_EQ(CameraDataBridge::DuoLensCamZoomVerge("Z"), expected)
            << verge.value_or("none");
    }

    // K3 was put into the facade by the first loop with type "3", which is the type expected here.
    AppVariable::sharedInstance().setCurrentCameraId(std::string("K3"));
    EXPECT_EQ(CameraDataBridge::currentCameraID(), "K3");
    EXPECT_EQ(CameraDataBridge::currentCameraType(), 3);
}

}  // namespace
