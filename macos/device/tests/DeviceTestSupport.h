#pragma once
// Shared helpers of the device record tests: fixture replies, a registry stand-in that records
// its lookups, and a strings table whose texts show their keys.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "macos/device/CameraModel.h"
#include "macos/device/DeviceLookup.h"
#include "macos/support/DevicesManagerLink.h"
#include "platform/json/Json.h"

// The reply text of a fixture file in tests/fixtures, parsed.
platform::Json loadFixture(const std::string& name);

// The `info` objects of a "v1/fetch-infos" reply, each with its "did", read through the reply
// envelope as the sender does.
std::vector<std::pair<std::string, platform::Json>> fetchInfos(const platform::Json& reply);

// The text the test strings table gives a key: "<key>".
std::string text(const std::string& key);

// A registry that knows the kinds a test gives it and remembers every id it was asked about.
class KindRegistry : public DevicesManagerLink {
  public:
    std::optional<DeviceModeType> deviceType(const std::string& deviceId) override;
    void setSetNickname(bool) override {}
    void setHaveLoadDevicesListSuccess(bool) override {}

    void setKind(const std::string& deviceId, std::optional<DeviceModeType> kind);
    bool holds(const std::string& deviceId) const;

  private:
    mutable std::mutex mutex_;
    std::map<std::string, std::optional<DeviceModeType>> kinds_;
};

// Installs a fresh device lookup, a fresh kind registry and the test strings table for each case.
class DeviceRecordTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Makes `camera` the registry's record for its base's device id.
    void hold(const std::shared_ptr<const CameraModel>& camera);

    std::shared_ptr<DeviceLookupStandIn> lookup_;
    std::shared_ptr<KindRegistry> kinds_;
};
