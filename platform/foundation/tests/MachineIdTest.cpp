/*
 * Checks that machineIdentifier derives a UUID-shaped identifier from a machine-id file and an app
 * id. The expected value is computed by the openssl program, so the code is compared with an
 * independent HMAC. The other tests cover the line end, missing and empty files, and the real file
 * of the machine that runs them.
 */
#include "platform/foundation/MachineId.h"

#include <gtest/gtest.h>

#include <cctype>

#include "TestSupport.h"

namespace platform {
namespace {

// The identifier as `openssl dgst -sha256 -hmac <appId>` computes it over the
// machine id without its line end.
std::string expectedFromOpenssl(const std::string& appId, const std::string& machineId) {
    testsupport::TempDir dir;
    const auto input = dir.path() / "id";
    testsupport::writeFile(input, machineId);
    std::string out;
    // With -r the digest comes first in the output, before the file name, so the first 32
    // characters are hex digits. The size check keeps shorter output from being cut up as if it
    // were a digest.
    if (testsupport::run({ZQ_OPENSSL, "dgst", "-sha256", "-hmac", appId, "-r", input.string()},
                         &out) != 0 ||
        out.size() < 32) {
        ADD_FAILURE() << "openssl failed: " << out;
        return {};
    }
    // These 32 digits are the first 16 of the 32 bytes of the HMAC; the rest is not used.
    std::string hex = out.substr(0, 32);
    for (char& c : hex) {
        // toupper is undefined for negative values, hence the step through unsigned char.
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    // Groups of 8, 4, 4, 4 and 12 digits with four hyphens make 36 characters. The digits go in as
    // they are, with no UUID version or variant bits set.
    return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" +
           hex.substr(16, 4) + "-" + hex.substr(20, 12);
}

struct IdCase {
    const char* appId;
    const char* machineId;
};

void PrintTo(const IdCase& c, std::ostream* os) {
    *os << c.appId << " / " << c.machineId;
}

class MachineIdentifier : public ::testing::TestWithParam<IdCase> {};

TEST_P(MachineIdentifier, IsHmacOfTheMachineIdKeyedByTheAppFormattedAsUuid) {
    const auto& c = GetParam();
    testsupport::TempDir dir;
    const auto file = dir.path() / "machine-id";
    // The file gets a line end but openssl hashes the id without one, so the results match only if
    // it is stripped before hashing.
    testsupport::writeFile(file, std::string(c.machineId) + "\n");
    const std::string id = machineIdentifier(c.appId, file);
    EXPECT_EQ(id, expectedFromOpenssl(c.appId, c.machineId));
    EXPECT_EQ(id.size(), 36u);
}

// The second row changes only the machine id and the third only the app id, each compared with the
// first.
INSTANTIATE_TEST_SUITE_P(
    Table, MachineIdentifier,
    ::testing::Values(IdCase{"com.zqcamera.demo", "3d1219c7c4c5404aaa1f6d2a48adfda4"},
                      IdCase{"com.zqcamera.demo", "00000000000000000000000000000001"},
                      IdCase{"org.nimbrel.desk", "3d1219c7c4c5404aaa1f6d2a48adfda4"}));

TEST(MachineIdentifierFile, LineEndDoesNotMatterAndAppsGetUnrelatedIds) {
    testsupport::TempDir dir;
    testsupport::writeFile(dir.path() / "a", "3d1219c7c4c5404aaa1f6d2a48adfda4\n");
    testsupport::writeFile(dir.path() / "b", "3d1219c7c4c5404aaa1f6d2a48adfda4");
    const auto a = machineIdentifier("app.one", dir.path() / "a");
    EXPECT_EQ(a, machineIdentifier("app.one", dir.path() / "b"));
    EXPECT_NE(a, machineIdentifier("app.two", dir.path() / "a"));
    // These are the first eight digits of the machine id in the upper case the identifier uses, so
    // a raw id showing through would be found.
    EXPECT_EQ(a.find("3D1219C7"), std::string::npos);
}

TEST(MachineIdentifierFile, MissingOrEmptyFileGivesEmptyText) {
    testsupport::TempDir dir;
    testsupport::writeFile(dir.path() / "empty", "\n");
    EXPECT_EQ(machineIdentifier("app", dir.path() / "missing"), "");
    EXPECT_EQ(machineIdentifier("app", dir.path() / "empty"), "");
}

TEST(MachineIdentifierFile, ThisMachineHasOneStableIdentifier) {
    if (!std::filesystem::exists("/etc/machine-id")) {
        GTEST_SKIP() << "this machine has no /etc/machine-id";
    }
    // The value depends on the machine, so only its length and its repeatability can be checked.
    const auto id = machineIdentifier("com.zqcamera.demo");
    EXPECT_EQ(id.size(), 36u);
    EXPECT_EQ(id, machineIdentifier("com.zqcamera.demo"));
}

}  // namespace
}  // namespace platform
