/*
 * Gives the device tests their inputs and surroundings. Fixture text is parsed into JSON, and a
 * reply is reduced to pairs of device id and info object; a parse failure or an unsuccessful reply
 * marks the test failed and yields a null value or an empty list. Around each case, SetUp installs
 * a new lookup, kind registry and strings table, and TearDown uninstalls them so that nothing
 * carries over to the next case.
 */
#include "DeviceTestSupport.h"

#include <fstream>
#include <sstream>

#include "macos/support/CameraUtils.h"
#include "macos/support/ResultModel.h"

platform::Json loadFixture(const std::string& name) {
    const std::string path = std::string(ZQ_SOURCE_DIR) + "/macos/device/tests/fixtures/" + name;
    std::ifstream in(path);
    std::stringstream buffer;
    buffer << in.rdbuf();
    const std::optional<platform::Json> parsed = platform::parse(buffer.str());
    if (!parsed) {
        ADD_FAILURE() << "fixture does not parse: " << path;
        return platform::Json();
    }
    return *parsed;
}

std::vector<std::pair<std::string, platform::Json>> fetchInfos(const platform::Json& reply) {
    std::vector<std::pair<std::string, platform::Json>> out;
    const envelope::Reading reading = envelope::read(reply);
    EXPECT_EQ(reading.kind, envelope::Kind::Success);
    if (reading.kind != envelope::Kind::Success || !reading.result) {
        return out;
    }
    for (const platform::Json& entry : reading.result->at("infos")) {
        out.emplace_back(entry.at("did").get<std::string>(), entry.at("info"));
    }
    return out;
}

std::string text(const std::string& key) {
    return "<" + key + ">";
}

std::optional<DeviceModeType> KindRegistry::deviceType(const std::string& deviceId) {
    std::lock_guard guard(mutex_);
    // The subscript adds an entry with no kind for an unknown id; that insertion is how holds()
    // later sees that the id was asked about. An id given to setKind counts as held too.
    return kinds_[deviceId];
}

void KindRegistry::setKind(const std::string& deviceId, std::optional<DeviceModeType> kind) {
    std::lock_guard guard(mutex_);
    kinds_[deviceId] = kind;
}

bool KindRegistry::holds(const std::string& deviceId) const {
    std::lock_guard guard(mutex_);
    return kinds_.count(deviceId) > 0;
}

void DeviceRecordTest::SetUp() {
    lookup_ = std::make_shared<DeviceLookupStandIn>();
    kinds_ = std::make_shared<KindRegistry>();
    installDeviceLookup(lookup_);
    installDevicesManager(kinds_);
    std::map<std::string, std::string, std::less<>> table;
    for (const char* key :
         {"home_online", "home_offline", "set_4g_iot_card", "set_wire", "set_privacy_camera_off",
          "add_wifi_signal_poor", "add_wifi_signal_weak", "add_wifi_signal_good",
          "set_tfcard_full_action_cover", "set_tfcard_full_action_stop", "set_sim_no",
          "set_unknown", "set_sim_normal", "set_sim_unusual", "set_out_of_data"}) {
        table[key] = text(key);
    }
    setLocalizedStringsTable(std::move(table));
}

void DeviceRecordTest::TearDown() {
    installDeviceLookup(nullptr);
    installDevicesManager(nullptr);
    setLocalizedStringsTable({});
}

void DeviceRecordTest::hold(const std::shared_ptr<const CameraModel>& camera) {
    // The camera, its base and the id are each dereferenced below, so all three are needed; a
    // failed ASSERT leaves this helper, not the calling test.
    ASSERT_TRUE(camera && camera->base && camera->base->deviceId);
    lookup_->setCamera(*camera->base->deviceId, camera);
}
