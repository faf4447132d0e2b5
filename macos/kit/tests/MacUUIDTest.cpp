// The machine identifier and the registry-dump reader.
#include <gtest/gtest.h>

#include <regex>

#include "macos/kit/MacUUID.h"
#include "macos/net/MacUUIDLink.h"
#include "macos/net/NetAdapter.h"
#include "macos/support/AppConstants.h"
#include "platform/foundation/MachineId.h"

namespace {

// The identifier is compared with itself, with the upper-case 8-4-4-4-12 hex shape, and with what
// the platform derives from the bundle identifier.
TEST(MacUUIDTest, DerivedIdentifierIsStableAndUuidShaped) {
    const std::string id = MacUUID::uuidForDevice();
    // An empty string is how a machine without an id answers; the shape check would fail on it, so
    // the test is skipped.
    if (id.empty()) {
        GTEST_SKIP() << "this machine has no machine id";
    }
    EXPECT_EQ(id, MacUUID::uuidForDevice());
    EXPECT_TRUE(std::regex_match(
        id, std::regex("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}")))
        << id;
    EXPECT_EQ(id, platform::machineIdentifier(kAppBundleIdentifier));
}

// The kit's name, the request road's agent token and the road's own door give one value, worked
// out in one place: a provider a test installs there answers through all three.
TEST(MacUUIDTest, OneIdentifierThroughEveryDoor) {
    EXPECT_EQ(MacUUID::uuidForDevice(), MacUUIDLink::uuidForDevice());
    EXPECT_EQ(NetAdapter::agentToken(), MacUUIDLink::uuidForDevice());
    // From here the provider replaces the derived value, and both other names have to return the
    // very same text.
    MacUUIDLink::setProvider([] { return std::string("6F9619FF-8B86-D011-B42D-00C04FC964FF"); });
    EXPECT_EQ(MacUUID::uuidForDevice(), "6F9619FF-8B86-D011-B42D-00C04FC964FF");
    EXPECT_EQ(NetAdapter::agentToken(), "6F9619FF-8B86-D011-B42D-00C04FC964FF");
    // An empty function takes the provider out again. The provider outlives the test body, so
    // leaving it set would hand the fixed value to later tests.
    MacUUIDLink::setProvider({});
    EXPECT_EQ(MacUUID::uuidForDevice(), platform::machineIdentifier(kAppBundleIdentifier));
}

// When the key occurs twice the first value wins, as 1A2B3C4D does over FFFFFFFF. Letter case is
// kept as found, and a missing key or a value cut short gives an empty string.
TEST(MacUUIDTest, RegistryDumpReader) {
    struct Case {
        const char* output;
        const char* uuid;
    } cases[] = {
        {"+-o Mac  <class IOPlatformExpertDevice>\n"
         "    \"IOPlatformSerialNumber\" = \"C02XXXX\"\n"
         "    \"IOPlatformUUID\" = \"1A2B3C4D-0000-1111-2222-333344445555\"\n"
         "    \"IOPlatformUUID\" = \"FFFFFFFF-0000-1111-2222-333344445555\"\n",
         "1A2B3C4D-0000-1111-2222-333344445555"},
        {"\"IOPlatformUUID\" = \"abcdef01-0000-1111-2222-333344445555\"",
         "abcdef01-0000-1111-2222-333344445555"},
        {"no such key here", ""},
        {"\"IOPlatformUUID\" = \"1A2B3C4D-0000\"", ""},  // too short
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MacUUID::platformUUIDFromRegistryOutput(c.output), c.uuid) << c.output;
    }
}

}  // namespace
