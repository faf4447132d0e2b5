/*
 * Checks how the documents, cache and config folders follow HOME, the XDG variables and
 * user-dirs.dirs, and how arbitrary text is encoded into one file name. The fixture points the
 * variables into a temporary folder and restores them after each test. The folder functions take
 * no environment argument, so the tests change the variables of the whole process and must not run
 * in parallel threads of it.
 */
#include "platform/foundation/StandardPaths.h"

#include <gtest/gtest.h>

#include <set>

#include "TestSupport.h"

namespace platform {
namespace {

using testsupport::ScopedEnv;
using testsupport::TempDir;
using testsupport::writeFile;

// The order of the members matters. dir_ comes first because the variables after it are built from
// its path, and destruction in reverse restores the environment before the folder is deleted. home
// and config are only paths here; writeFile creates the folders it needs.
class StandardPathsTest : public ::testing::Test {
  protected:
    std::filesystem::path home() const { return dir_.path() / "home"; }
    std::filesystem::path config() const { return dir_.path() / "config"; }

    TempDir dir_;
    ScopedEnv home_{"HOME", (dir_.path() / "home").string()};
    ScopedEnv config_{"XDG_CONFIG_HOME", (dir_.path() / "config").string()};
    // Unset, so that a value from the user's session cannot reach the tests.
    ScopedEnv cache_{"XDG_CACHE_HOME", std::nullopt};
};

struct UserDirsCase {
    const char* name;
    std::optional<std::string> file;  // content of user-dirs.dirs; none: no file
    std::string expected;             // "~" stands for $HOME
};

void PrintTo(const UserDirsCase& c, std::ostream* os) {
    *os << c.name;
}

// WithParamInterface adds only the parameter. TestWithParam would bring in a second
// ::testing::Test base beside the fixture's.
class DocumentsDir : public StandardPathsTest,
                     public ::testing::WithParamInterface<UserDirsCase> {};

TEST_P(DocumentsDir, FollowsUserDirsLikeXdgUserDir) {
    const auto& c = GetParam();
    if (c.file) {
        writeFile(config() / "user-dirs.dirs", *c.file);
    }
    std::string expected = c.expected;
    // rfind with position 0 can match only at the start, so this is a prefix test. "~/Dokumente"
    // becomes the path of home() followed by "/Dokumente".
    if (expected.rfind("~", 0) == 0) {
        expected = home().string() + expected.substr(1);
    }
    EXPECT_EQ(documentsDir(), std::filesystem::path(expected));
}

// A value counts only if it is quoted and either absolute or starts with $HOME. The relative,
// unquoted and command rows all fall back to Documents in the home folder. Of two assignments the
// later one wins, and a backslash before a quote is removed.
INSTANTIATE_TEST_SUITE_P(
    Table, DocumentsDir,
    ::testing::Values(
        UserDirsCase{"NoFile", std::nullopt, "~/Documents"},
        UserDirsCase{"HomeRelative",
                     "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                     "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n",
                     "~/Dokumente"},
        UserDirsCase{"Absolute", "XDG_DOCUMENTS_DIR=\"/srv/shared docs\"\n", "/srv/shared docs"},
        UserDirsCase{"EscapedQuote", "XDG_DOCUMENTS_DIR=\"$HOME/My \\\"Docs\\\"\"\n",
                     "~/My \"Docs\""},
        UserDirsCase{"CommentedOut", "#XDG_DOCUMENTS_DIR=\"$HOME/Old\"\n", "~/Documents"},
        UserDirsCase{"LastAssignmentWins",
                     "XDG_DOCUMENTS_DIR=\"$HOME/A\"\nXDG_DOCUMENTS_DIR=\"$HOME/B\"\n", "~/B"},
        UserDirsCase{"RelativeIgnored", "XDG_DOCUMENTS_DIR=\"Documents2\"\n", "~/Documents"},
        UserDirsCase{"UnquotedIgnored", "XDG_DOCUMENTS_DIR=$HOME/X\n", "~/Documents"},
        UserDirsCase{"CommandNeverRun", "XDG_DOCUMENTS_DIR=\"$(touch /tmp/zq-pwned)\"\n",
                     "~/Documents"},
        UserDirsCase{"OtherKeyOnly", "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n", "~/Documents"}),
    [](const auto& info) { return std::string(info.param.name); });

// xdg-user-dir itself (the shell tool) must agree with us on a real file.
TEST_F(StandardPathsTest, DocumentsDirAgreesWithXdgUserDir) {
    writeFile(config() / "user-dirs.dirs",
              "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOCUMENTS_DIR=\"$HOME/Papiers perso\"\n");
    std::string out;
    // The child process inherits HOME and XDG_CONFIG_HOME from the fixture, so the tool and
    // documentsDir read the same file. Status 127 is what run's child exits with when the program
    // cannot be started.
    const int status = testsupport::run({"xdg-user-dir", "DOCUMENTS"}, &out);
    if (status == 127) {
        GTEST_SKIP() << "xdg-user-dir is not installed (package xdg-user-dirs)";
    }
    ASSERT_EQ(status, 0);
    while (!out.empty() && out.back() == '\n') {
        out.pop_back();
    }
    EXPECT_EQ(documentsDir(), std::filesystem::path(out));
}

TEST_F(StandardPathsTest, CachesAndConfigFollowTheBaseDirectoryVariables) {
    EXPECT_EQ(cachesDir(), home() / ".cache");
    EXPECT_EQ(configHome(), config());
    EXPECT_EQ(configDir("ZQCameraDemo"), config() / "ZQCameraDemo");
    {
        // Overrides the fixture's setting for this block only; its destructor unsets the variable
        // again.
        ScopedEnv cache("XDG_CACHE_HOME", "/var/tmp/cache-here");
        EXPECT_EQ(cachesDir(), std::filesystem::path("/var/tmp/cache-here"));
    }
    {
        ScopedEnv cache("XDG_CACHE_HOME", "relative/cache");  // invalid, ignored
        // Empty text counts as unset, so the config folder falls back to .config in the home
        // folder.
        ScopedEnv cfg("XDG_CONFIG_HOME", "");
        EXPECT_EQ(cachesDir(), home() / ".cache");
        EXPECT_EQ(configDir("p"), home() / ".config" / "p");
    }
}

struct SafeNameCase {
    std::string input;
    std::string expected;
};

void PrintTo(const SafeNameCase& c, std::ostream* os) {
    *os << ::testing::PrintToString(c.input);
}

class SafeFileName : public ::testing::TestWithParam<SafeNameCase> {};

TEST_P(SafeFileName, EncodesOnlyWhatCouldLeaveTheFolder) {
    const auto& c = GetParam();
    const std::string name = safeFileName(c.input);
    EXPECT_EQ(name, c.expected);
    // front() needs at least one character, and empty input stays empty.
    if (!name.empty()) {
        const std::filesystem::path folder = "/data/Documents";
        // Resolves "." and ".." by text alone, without touching the disk, so a name that climbed
        // out of the folder would show a different parent.
        const auto joined = (folder / name).lexically_normal();
        EXPECT_EQ(joined.parent_path(), folder) << name;
        EXPECT_EQ(name.find('/'), std::string::npos);
        EXPECT_EQ(name.find('\0'), std::string::npos);
        EXPECT_NE(name.front(), '.');
    }
}

// A slash, a NUL and a percent sign are encoded wherever they stand, dots only in the leading run.
// So "../../etc/passwd" becomes "%2E%2E%2F..%2Fetc%2Fpasswd", with the later dots kept. The NUL
// row passes its length because a plain literal would end at the NUL.
INSTANTIATE_TEST_SUITE_P(
    Table, SafeFileName,
    ::testing::Values(SafeNameCase{"anna@example.com", "anna@example.com"},
                      SafeNameCase{"13800000000", "13800000000"},
                      SafeNameCase{"VSTC-123456-ABCDE", "VSTC-123456-ABCDE"},
                      SafeNameCase{"Zoë 例え", "Zoë 例え"}, SafeNameCase{"a.b.", "a.b."},
                      SafeNameCase{"a/b", "a%2Fb"}, SafeNameCase{".", "%2E"},
                      SafeNameCase{"..", "%2E%2E"}, SafeNameCase{".hidden", "%2Ehidden"},
                      SafeNameCase{"../../etc/passwd", "%2E%2E%2F..%2Fetc%2Fpasswd"},
                      SafeNameCase{"/etc", "%2Fetc"}, SafeNameCase{std::string("a\0b", 3), "a%00b"},
                      SafeNameCase{"100%", "100%25"}, SafeNameCase{"a%2Fb", "a%252Fb"},
                      SafeNameCase{"", ""}));

// Encoding the percent sign itself keeps the names apart: "a/b" gives "a%2Fb", while the text
// "a%2Fb" gives "a%252Fb". The set drops duplicates, so a collision would make it smaller than the
// list.
TEST(SafeFileNameMapping, DifferentTextsNeverShareAName) {
    const std::vector<std::string> texts = {"a/b",  "a%2Fb", "a%252Fb", ".x",
                                            "%2Ex", "..",    "%2E.",    "%2E%2E"};
    std::set<std::string> names;
    for (const auto& text : texts) {
        names.insert(safeFileName(text));
    }
    EXPECT_EQ(names.size(), texts.size());
}

}  // namespace
}  // namespace platform
