/*
 * Checks the folders that PathUtil builds from the stored download folder, the signed-in account
 * and a device id, and the preference keys that carry the edition name. The folder tests set the
 * account and the stored setting first, then call PathUtil, because both are read at the time of
 * the call.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "desktop/core/AppSession.h"
#include "desktop/ui/Env.h"
#include "desktop/ui/PathUtil.h"
#include "desktop/ui/tests/UiTestSupport.h"

namespace nimbrel {
namespace {

namespace fs = std::filesystem;
using testsupport::UiFixture;

class PathUtilTest : public UiFixture {};

TEST_F(PathUtilTest, NothingStoredPutsDeviceFoldersUnderTheWorkingDirectorysCache) {
    AppSession::userName = "anna";
    const auto record = PathUtil::getRecordCacheDir("D1");
    ASSERT_TRUE(record);
    EXPECT_EQ(Config::defaultCacheDir(), dir_ / "cache");
    // The trailing empty part makes the expected path end in a separator; path equality compares
    // element by element, so a result without it would not match.
    EXPECT_EQ(*record, dir_ / "cache" / "anna" / "record" / "D1" / "");
    EXPECT_TRUE(fs::is_directory(*record));
}

TEST_F(PathUtilTest, ChangedDownloadFolderTakesEffectAtTheNextOperation) {
    AppSession::userName = "anna";
    defaults_->set(keyAppCacheDir(), (dir_ / "first").string());
    const auto before = PathUtil::getImageCacheDir("D1");
    defaults_->set(keyAppCacheDir(), (dir_ / "second").string());
    const auto after = PathUtil::getImageCacheDir("D1");
    ASSERT_TRUE(before && after);
    // The first result is kept by value, so the same call made after the setting changed can be
    // compared with it.
    EXPECT_EQ(*before, dir_ / "first" / "anna" / "image" / "D1" / "");
    EXPECT_EQ(*after, dir_ / "second" / "anna" / "image" / "D1" / "");
    EXPECT_TRUE(fs::is_directory(*before));  // nothing moves
}

TEST_F(PathUtilTest, AccountsKeepSeparateFoldersAndQuadGroupKeys) {
    defaults_->set(keyAppCacheDir(), dir_.string());
    AppSession::userName = "anna";
    const auto anna = PathUtil::getRecordCacheDir("D1");
    const std::string annaKey = keyQuadList();
    AppSession::userName = "ben";
    const auto ben = PathUtil::getRecordCacheDir("D1");
    EXPECT_NE(*anna, *ben);
    EXPECT_EQ(annaKey, "KEY_QUAD_LIST_Ostrevanlive_anna");
    EXPECT_EQ(keyQuadList(), "KEY_QUAD_LIST_Ostrevanlive_ben");
}

TEST_F(PathUtilTest, OutsideNamesNeverLeaveTheDownloadFolder) {
    defaults_->set(keyAppCacheDir(), (dir_ / "base").string());
    AppSession::userName = "../../escape";
    const auto folder = PathUtil::getRecordCacheDir("../x/../../y");
    ASSERT_TRUE(folder);
    const fs::path canonical = fs::weakly_canonical(*folder);
    const fs::path base = fs::weakly_canonical(dir_ / "base");
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The ".." parts are resolved beforehand; otherwise a path that climbs out could still begin
    // with the base.
    EXPECT_EQ(canonical.string().rfind(base.string(), 0), 0u) << canonical;
    EXPECT_FALSE(fs::exists(dir_ / "escape"));
}

TEST_F(PathUtilTest, AFolderThatCannotBeCreatedGivesNothing) {
    // A plain file stands where the base folder should be, so no folder can be created below it.
    std::ofstream(dir_ / "file") << "not a folder";
    defaults_->set(keyAppCacheDir(), (dir_ / "file").string());
    AppSession::userName = "anna";
    EXPECT_EQ(PathUtil::getRecordCacheDir("D1"), std::nullopt);
    EXPECT_EQ(PathUtil::createCacheDir(dir_ / "file" / "x"), std::nullopt);
}

TEST(Env, EditionNameReplacesEveryQuorvaneAndTheKeysCarryIt) {
    EXPECT_EQ(Env::getFlavorStringAll("Welcome to Quorvane"), "Welcome to Ostrevanlive");
    // Adjacent matches are both replaced, while the lower-case word stays because the match is
    // case-sensitive.
    EXPECT_EQ(Env::getFlavorStringAll("QuorvaneQuorvane quorvane"),
              "OstrevanliveOstrevanlive quorvane");
    EXPECT_EQ(Env::getFlavorStringAll(""), "");
    EXPECT_EQ(keyRememberUsername(), "KEY_REMEMBER_USERNAME_Ostrevanlive");
    EXPECT_EQ(keyRememberPassword(), "KEY_REMEMBER_PASSWORD_Ostrevanlive");
    EXPECT_EQ(keyAppCacheDir(), "APP_CACHE_DIR_Ostrevanlive");
}

}  // namespace
}  // namespace nimbrel
