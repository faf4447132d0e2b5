// The per-user folders and recording names, made under a temporary home.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "KitTestEnv.h"
#include "macos/kit/DQCacheFileManager.h"
#include "macos/kit/UserProfileManager.h"
#include "platform/foundation/UserDefaults.h"

namespace fs = std::filesystem;

namespace {

using namespace std::chrono_literals;

// Every test starts in the empty temporary home that TempHomeTest makes, with no user name stored
// and the shared profile manager already reset. A test therefore stores a name with signIn()
// before its first shareInstance(), and calls resetInstance() before it changes accounts.
class FoldersTest : public TempHomeTest {
  protected:
    void signIn(const std::string& user) {
        platform::UserDefaults::standard().set("login_username", user);
    }
    fs::path documents() const { return home_ / "Documents"; }
    // Creates the file or truncates an old one, but makes no folders. With a missing parent the
    // stream fails silently, so callers pass paths inside folders the manager has already created.
    static void touch(const fs::path& path, const std::string& text = "x") {
        std::ofstream(path, std::ios::binary) << text;
    }
};

TEST_F(FoldersTest, FreshAccountGetsItsFolderAndTheFiveBelow) {
    signIn("ann@example.com");
    auto manager = UserProfileManager::shareInstance();
    const fs::path base = documents() / "ann@example.com";
    // The empty entry stands for the account folder itself, since joining an empty path to `base`
    // still names that folder.
    for (const auto& sub :
         {"", "coverImage", "coverImage/temp", "Pictures", "Movies", "Movies/.temp"}) {
        EXPECT_TRUE(fs::is_directory(base / sub)) << sub;
    }
    EXPECT_EQ(manager->personalPath(), base.string());
    EXPECT_EQ(manager->cameraPreviewPath(), (base / "coverImage").string());
    EXPECT_EQ(manager->cameraPreviewPathTemp(), (base / "coverImage/temp").string());
    EXPECT_EQ(manager->cameraSnapPath(), (base / "Pictures").string());
    EXPECT_EQ(manager->cameraVideoRecordPath(), (base / "Movies").string());
    EXPECT_EQ(manager->cameraVideoRecordTempPath(), (base / "Movies/.temp").string());
    EXPECT_EQ(UserProfileManager::shareInstance(), manager);  // one manager until reset
}

TEST_F(FoldersTest, SecondSignInKeepsWhatTheFoldersHold) {
    signIn("ann@example.com");
    auto first = UserProfileManager::shareInstance();
    touch(fs::path(first->cameraSnapPath()) / "snap.jpg");
    UserProfileManager::resetInstance();
    // Capturing begins after the first manager has created its folders, so output from that first
    // creation cannot reach `log`.
    testing::internal::CaptureStdout();
    auto second = UserProfileManager::shareInstance();
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(second, first);
    EXPECT_TRUE(fs::exists(fs::path(second->cameraSnapPath()) / "snap.jpg"));
    EXPECT_EQ(log, "");  // nothing created, nothing logged
}

TEST_F(FoldersTest, ResetThenAnotherAccountAnswersTheOtherFolders) {
    signIn("ann@example.com");
    UserProfileManager::shareInstance();
    // Without this reset shareInstance() would go on answering the manager made for the first
    // account, and the second name would have no effect.
    UserProfileManager::resetInstance();
    signIn("+86 13800000000");
    EXPECT_EQ(UserProfileManager::shareInstance()->cameraSnapPath(),
              (documents() / "+86 13800000000" / "Pictures").string());
}

// The expected names show the rule: a slash becomes %2F wherever it stands, while dots are encoded
// just in the run that opens the name. In "../../etc" the first two dots become %2E%2E, and the
// later ".." stays because it no longer begins the name. Without slashes the result is one path
// component under the documents folder.
TEST_F(FoldersTest, UserNamesThatWouldLeaveTheDocumentsFolderAreEncoded) {
    struct Case {
        std::string user, folder;
    } cases[] = {
        {"../../etc", "%2E%2E%2F..%2Fetc"},
        {"a/b", "a%2Fb"},
        {".hidden", "%2Ehidden"},
        {"first.last@mail.example", "first.last@mail.example"},
    };
    for (const auto& c : cases) {
        UserProfileManager::resetInstance();
        signIn(c.user);
        auto manager = UserProfileManager::shareInstance();
        EXPECT_EQ(manager->personalPath(), (documents() / c.folder).string()) << c.user;
        EXPECT_TRUE(fs::is_directory(documents() / c.folder / "Movies/.temp")) << c.user;
    }
    // Nothing was made beside the documents folder.
    std::set<std::string> top;
    for (const auto& entry : fs::directory_iterator(home_)) {
        top.insert(entry.path().filename().string());
    }
    EXPECT_EQ(top.count("etc"), 0u);
}

TEST_F(FoldersTest, WithoutUserNameNothingIsMade) {
    auto manager = UserProfileManager::shareInstance();
    EXPECT_EQ(manager->personalPath(), "");
    EXPECT_EQ(manager->cameraPreviewPath(), "");
    EXPECT_EQ(manager->cameraVideoRecordPathWithFileName(), "");
    // Even the parent folder must be absent, so asking for paths before sign-in leaves no trace on
    // disk.
    EXPECT_FALSE(fs::exists(documents()));
}

TEST_F(FoldersTest, DocumentsFolderFollowsUserDirs) {
    // The test environment points XDG_CONFIG_HOME at this folder. The file has to be there before
    // the manager is first asked for.
    fs::create_directories(home_ / ".config");
    // The temporary stream closes at the end of the statement, so the whole line is on disk before
    // it is read. $HOME stands for the temporary home, which makes the expected base
    // home_/Dokumente.
    std::ofstream(home_ / ".config/user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n";
    signIn("bob");
    EXPECT_EQ(UserProfileManager::shareInstance()->personalPath(),
              (home_ / "Dokumente" / "bob").string());
}

TEST_F(FoldersTest, NewRecordingIsNamedByLocalTime) {
    signIn("bob");
    // 2024-03-05 14:07:09 in New York (the pinned zone) is 19:07:09 UTC.
    kitClock().setWall(std::chrono::system_clock::time_point(std::chrono::seconds(1709665629)));
    // Early March is still standard time in New York, five hours behind UTC, so 19:07:09 becomes
    // 14:07:09.
    EXPECT_EQ(UserProfileManager::dateStringWithDate(), "2024-03-05 14-07-09");
    EXPECT_EQ(UserProfileManager::shareInstance()->cameraVideoRecordPathWithFileName(),
              (documents() / "bob/Movies/Ostrevanlive-record-2024-03-05 14-07-09.mp4").string());
}

TEST_F(FoldersTest, MediaPlayerRecordingsAreMovedOneSecondLater) {
    signIn("bob");
    auto manager = UserProfileManager::shareInstance();
    const fs::path temp = manager->cameraVideoRecordTempPath();
    const fs::path movies = manager->cameraVideoRecordPath();
    // The 20 characters after "vlc-record-", here 2024-03-05-14h07m09s, are carried into the new
    // name. The "-cam.mp4" tail is dropped and the extension becomes .mov.
    touch(temp / "vlc-record-2024-03-05-14h07m09s-cam.mp4", "video");
    touch(temp / "notes.txt");
    touch(temp / "vlc-record-short.mp4");  // no whole time stamp: stays
    // A target that exists already is never replaced.
    touch(temp / "vlc-record-2024-03-06-10h00m00s-cam.mp4", "new");
    touch(movies / "Ostrevanlive-record-2024-03-06-10h00m00s.mov", "old");

    manager->renameVideoFileName();
    // The move waits on the virtual clock: nothing may happen at 900 ms, and the further 200 ms
    // bring the total to 1100, past the one-second mark.
    advance(900ms);
    EXPECT_TRUE(fs::exists(temp / "vlc-record-2024-03-05-14h07m09s-cam.mp4"));
    advance(200ms);
    EXPECT_EQ(readFile(movies / "Ostrevanlive-record-2024-03-05-14h07m09s.mov"), "video");
    EXPECT_FALSE(fs::exists(temp / "vlc-record-2024-03-05-14h07m09s-cam.mp4"));
    EXPECT_TRUE(fs::exists(temp / "notes.txt"));
    EXPECT_TRUE(fs::exists(temp / "vlc-record-short.mp4"));
    // On a name clash both files survive: the old recording keeps its content and the new one
    // stays in the temporary folder.
    EXPECT_EQ(readFile(movies / "Ostrevanlive-record-2024-03-06-10h00m00s.mov"), "old");
    EXPECT_TRUE(fs::exists(temp / "vlc-record-2024-03-06-10h00m00s-cam.mp4"));
}

TEST(RecordingNameTest, FinalNames) {
    struct Case {
        const char* name;
        std::optional<std::string> final;
    } cases[] = {
        {"vlc-record-2024-03-05-14h07m09s-cam.mp4", "Ostrevanlive-record-2024-03-05-14h07m09s.mov"},
        {"x-vlc-record-2024-03-05-14h07m09s.mp4", "Ostrevanlive-record-2024-03-05-14h07m09s.mov"},
        {"notes.txt", std::nullopt},
        {"vlc-record-2024", std::nullopt},
        // Twenty characters, not bytes: "é" is one.
        {"vlc-record-éééééééééééééééééééé.mp4", "Ostrevanlive-record-éééééééééééééééééééé.mov"},
    };
    // The second case shows that the prefix may stand anywhere in the name, with what precedes it
    // dropped. "vlc-record-2024" has just four characters after the prefix, so it has no final
    // name. The accented case takes 40 bytes in UTF-8, and a cut after 20 bytes would keep only
    // ten letters.
    for (const auto& c : cases) {
        EXPECT_EQ(UserProfileManager::finalRecordingName(c.name), c.final) << c.name;
    }
}

}  // namespace
