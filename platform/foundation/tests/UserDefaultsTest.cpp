/*
 * Checks a key-value store that keeps its values as one JSON object in a file. set and
 * removeObject change memory and file together, the typed readers convert on the way out, and
 * synchronize reports whether the store could be saved. Many tests write through one UserDefaults
 * and open another on the same path, so that the values must come from the file. Others damage the
 * file, exceed its size limit, block its folder or write from several threads. The fixture gives
 * each test a temporary folder of its own.
 */
#include "platform/foundation/UserDefaults.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <thread>

#include "TestSupport.h"

namespace platform {
namespace {

using Json = UserDefaults::Json;
using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;

class UserDefaultsTest : public ::testing::Test {
  protected:
    // The fixture does not create the "prog" folder, so a test that does not call writeFile relies
    // on the store to make it.
    std::filesystem::path file() const { return dir_.path() / "prog" / "defaults.json"; }

    // Throws if the folder does not exist, so call it only after something has been written there.
    std::vector<std::string> filesInFolder() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(file().parent_path())) {
            names.push_back(entry.path().filename().string());
        }
        // A directory iterator has no fixed order; sorting makes the list comparable.
        std::sort(names.begin(), names.end());
        return names;
    }

    TempDir dir_;
};

TEST_F(UserDefaultsTest, TypedValuesSurviveTheFileAndAnotherProgramReadsThem) {
    {
        // The inner scope destroys this store before the next one opens the file, so nothing below
        // can come from its memory.
        UserDefaults defaults(file());
        defaults.set("login_status", true);
        defaults.set("login_username", "anna@example.com");
        defaults.set("count", 42);
        // 2 to the power of 40 does not fit in 32 bits, so a narrowing anywhere on the way would
        // change it.
        defaults.set("big", std::int64_t{1} << 40);
        defaults.set("ratio", 0.25);
        defaults.set("login_username_array", Json::array({"anna@example.com", "13800000000"}));
        defaults.set("node", Json{{"uacUrl", "https://uac.example"}, {"port", 443}});
    }
    UserDefaults again(file());
    EXPECT_TRUE(again.boolForKey("login_status"));
    EXPECT_EQ(again.stringForKey("login_username"), "anna@example.com");
    EXPECT_EQ(again.integerForKey("count"), 42);
    EXPECT_EQ(again.integerForKey("big"), std::int64_t{1} << 40);
    EXPECT_DOUBLE_EQ(again.doubleForKey("ratio"), 0.25);
    EXPECT_EQ(again.stringArrayForKey("login_username_array"),
              (std::vector<std::string>{"anna@example.com", "13800000000"}));
    EXPECT_EQ(again.object("node"), (Json{{"uacUrl", "https://uac.example"}, {"port", 443}}));

    // The file is plain JSON another tool can read.
    std::string out;
    // The path goes in as an argument of the script, not as part of its text, so it needs no
    // quoting.
    ASSERT_EQ(testsupport::run({ZQ_PYTHON3, "-c",
                                "import json,sys; d=json.load(open(sys.argv[1])); "
                                "print(d['login_username'], d['count'], d['login_status'])",
                                file().string()},
                               &out),
              0);
    // Python prints the JSON value true as True, and print puts spaces between the values and a
    // line end after them.
    EXPECT_EQ(out, "anna@example.com 42 True\n");
}

TEST_F(UserDefaultsTest, RegisteredDefaultsApplyUntilAValueIsSetAndAreNeverWritten) {
    UserDefaults defaults(file());
    defaults.registerDefaults(Json{{"sd_certificate_enabled", true}, {"volume", 7}});
    defaults.registerDefaults(Json{{"volume", 8}});  // merges; the later value wins
    defaults.registerDefaults(Json::array({1, 2}));  // not an object: ignored
    EXPECT_TRUE(defaults.boolForKey("sd_certificate_enabled"));
    // The two objects were merged key by key: volume took the later 8, and sd_certificate_enabled
    // from the first call is still there.
    EXPECT_EQ(defaults.integerForKey("volume"), 8);

    defaults.set("volume", 3);
    EXPECT_EQ(defaults.integerForKey("volume"), 3);
    defaults.removeObject("volume");
    // Removing the stored 3 uncovers the registered 8 again, so a removed key can still have a
    // value.
    EXPECT_EQ(defaults.integerForKey("volume"), 8);

    // Setting an unrelated key makes the store write its file, which would then show any
    // registered default that leaked into it.
    defaults.set("other", 1);
    const Json onDisk = Json::parse(readFile(file()));
    EXPECT_FALSE(onDisk.contains("volume"));
    EXPECT_FALSE(onDisk.contains("sd_certificate_enabled"));
    // A new store on the same file knows nothing of the registered defaults: they belong to the
    // instance they were given to.
    EXPECT_FALSE(UserDefaults(file()).object("sd_certificate_enabled").has_value());
}

TEST_F(UserDefaultsTest, RemovalAndNullValuesDeleteTheKeyOnDisk) {
    UserDefaults defaults(file());
    defaults.set("a", "x");
    defaults.set("b", "y");
    defaults.removeObject("a");
    // nullptr becomes a JSON null, which deletes the key instead of being stored.
    defaults.set("b", nullptr);
    EXPECT_FALSE(defaults.object("a"));
    // Read while the store is still open and without synchronize, so each change must already be
    // on disk. With the last key gone the file still holds an empty object.
    EXPECT_EQ(Json::parse(readFile(file())), Json::object());
}

// One stored value and what each of the four typed readers must make of it.
struct Conversion {
    const char* name;
    Json stored;
    std::string asString;
    bool asBool;
    std::int64_t asInteger;
    double asDouble;
};

void PrintTo(const Conversion& c, std::ostream* os) {
    *os << c.name;
}

// Takes the temporary folder from the fixture and adds only the parameter.
class UserDefaultsConversion : public UserDefaultsTest,
                               public ::testing::WithParamInterface<Conversion> {};

TEST_P(UserDefaultsConversion, TypedReadsConvertUnambiguousValues) {
    const Conversion& c = GetParam();
    UserDefaults defaults(file());
    defaults.set("k", c.stored);
    EXPECT_EQ(defaults.stringForKey("k"), c.asString);
    EXPECT_EQ(defaults.boolForKey("k"), c.asBool);
    EXPECT_EQ(defaults.integerForKey("k"), c.asInteger);
    EXPECT_DOUBLE_EQ(defaults.doubleForKey("k"), c.asDouble);
}

// Text counts as a number only if all of it is one: " 3" gives 0 here, whereas
// platform::integerValue skips blanks. Fractions are cut toward zero, so -2.75 reads as -2. Any
// number but zero is true, yet the text "12" is false, while "yes", "true" and "1" are true. A
// whole double prints without a fraction, and arrays and objects give the empty value of each
// type.
INSTANTIATE_TEST_SUITE_P(Table, UserDefaultsConversion,
                         ::testing::Values(Conversion{"text", "hello", "hello", false, 0, 0},
                                           Conversion{"numeric_text", "12", "12", false, 12, 12},
                                           Conversion{"fraction_text", "2.5", "2.5", false, 2, 2.5},
                                           Conversion{"padded_text", " 3", " 3", false, 0, 0},
                                           Conversion{"yes_text", "yes", "yes", true, 0, 0},
                                           Conversion{"true_text", "true", "true", true, 0, 0},
                                           Conversion{"one_text", "1", "1", true, 1, 1},
                                           Conversion{"bool_true", true, "1", true, 1, 1},
                                           Conversion{"bool_false", false, "0", false, 0, 0},
                                           Conversion{"integer", -5, "-5", true, -5, -5},
                                           Conversion{"whole_double", 480.0, "480", true, 480, 480},
                                           Conversion{"fraction", -2.75, "-2.75", true, -2, -2.75},
                                           Conversion{"zero", 0, "0", false, 0, 0},
                                           Conversion{"array", Json::array({1}), "", false, 0, 0},
                                           Conversion{"object", Json{{"a", 1}}, "", false, 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(UserDefaultsTest, AbsentKeysGiveEmptyValues) {
    UserDefaults defaults(file());
    // Only object tells an absent key from a stored 0, false or empty text; the typed readers give
    // the same answer for both.
    EXPECT_FALSE(defaults.object("missing"));
    EXPECT_EQ(defaults.stringForKey("missing"), "");
    EXPECT_FALSE(defaults.boolForKey("missing"));
    EXPECT_EQ(defaults.integerForKey("missing"), 0);
    EXPECT_TRUE(defaults.stringArrayForKey("missing").empty());
}

TEST_F(UserDefaultsTest, TwoLiveInstancesOfOneFileKeepEachOthersChanges) {
    UserDefaults first(file());
    UserDefaults second(file());
    first.set("a", 1);
    second.set("b", 2);  // must not drop "a", which second has not read yet
    // The same the other way round: first has not read "b" yet and must keep it.
    first.set("c", 3);
    EXPECT_TRUE(first.synchronize());
    // second made its last change before first set "c", so it has to read the file again to learn
    // of it.
    EXPECT_TRUE(second.synchronize());
    for (UserDefaults* d : {&first, &second}) {
        EXPECT_EQ(d->integerForKey("a"), 1);
        EXPECT_EQ(d->integerForKey("b"), 2);
        EXPECT_EQ(d->integerForKey("c"), 3);
    }
    EXPECT_EQ(UserDefaults(file()).integerForKey("b"), 2);
}

TEST_F(UserDefaultsTest, WritesAreAtomicPrivateAndLeaveNoTemporaryFiles) {
    UserDefaults defaults(file());  // the folder does not exist yet
    // Each of the twenty changes may write the file, so a temporary file left by one of them would
    // show in the folder list below.
    for (int i = 0; i < 20; ++i) {
        defaults.set("k" + std::to_string(i), i);
    }
    EXPECT_TRUE(defaults.synchronize());
    EXPECT_EQ(filesInFolder(), (std::vector<std::string>{"defaults.json"}));
    struct stat st {};
    ASSERT_EQ(::stat(file().c_str(), &st), 0);
    // The mask keeps the permission bits, which must be exactly read and write for the owner.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(file().parent_path().c_str(), &st), 0);
    // For the folder only the group and other bits are checked, and none of them may be set.
    EXPECT_EQ(st.st_mode & 0077, 0u);
}

TEST_F(UserDefaultsTest, ACorruptFileIsKeptAsideAndTheStoreStartsEmpty) {
    // Cut off after the first pair. The name is readable in it, but the text as a whole is not
    // JSON, so the store takes nothing from it.
    const std::string damaged = "{\"login_username\": \"anna\", ";
    writeFile(file(), damaged);
    UserDefaults defaults(file());
    EXPECT_FALSE(defaults.object("login_username"));

    auto names = filesInFolder();
    // A single entry means the damaged file was renamed, not copied, and that opening a store does
    // not write a new file.
    ASSERT_EQ(names.size(), 1u);
    // The ending after "corrupt-" is not fixed, so only the start of the name is compared.
    EXPECT_EQ(names[0].rfind("defaults.json.corrupt-", 0), 0u) << names[0];
    EXPECT_EQ(readFile(file().parent_path() / names[0]), damaged);

    defaults.set("fresh", true);
    EXPECT_TRUE(UserDefaults(file()).boolForKey("fresh"));
    EXPECT_EQ(filesInFolder().size(), 2u);  // the damaged copy is still there
}

TEST_F(UserDefaultsTest, AFileDamagedWhileOpenDoesNotCostTheStoresValues) {
    UserDefaults defaults(file());
    defaults.set("login_username", "anna");
    writeFile(file(), "{\"login_username\": ");
    // This change meets the damaged file. The store has to move it aside and write from the values
    // it holds in memory, or the name set earlier would be lost.
    defaults.set("count", 2);
    UserDefaults again(file());
    EXPECT_EQ(again.stringForKey("login_username"), "anna");
    EXPECT_EQ(again.integerForKey("count"), 2);
    EXPECT_EQ(filesInFolder().size(), 2u);  // the damaged copy is kept aside
}

TEST_F(UserDefaultsTest, AFileHoldingAnotherKindOfJsonIsAlsoKeptAside) {
    // Valid JSON, but a list has no keys, so the store cannot use it.
    writeFile(file(), "[1, 2, 3]\n");
    UserDefaults defaults(file());
    EXPECT_FALSE(std::filesystem::exists(file()));
    EXPECT_EQ(filesInFolder().size(), 1u);
}

// What the program itself writes is read back whole, however many entries: the file is not read
// with a server reply's bounds.
TEST_F(UserDefaultsTest, LargeSettingsTheProgramWroteAreReadBack) {
    Json groups = Json::object();  // the quad groups' shape: id -> {"ZQC": name, device: tile}
    for (int i = 0; i < 5001; ++i) {
        // Each inner pair is a key and its value, so every group becomes an object with four
        // members.
        groups[std::to_string(1700000000 + i)] = {
            {"ZQC", "Group " + std::to_string(i)}, {"c1", "1"}, {"c2", "2"}, {"c3", "3"}};
    }
    Json names = Json::array();  // the remembered account names
    for (int i = 0; i < 6000; ++i) {
        names.push_back("user" + std::to_string(i) + "@example.com");
    }
    {
        UserDefaults defaults(file());
        defaults.set("quadScreenLocalKeyann@example.com", groups);
        defaults.set("login_username_array", names);
        defaults.set("login_username", "ann@example.com");
    }
    ::testing::internal::CaptureStderr();
    UserDefaults again(file());
    // The capture began after the writing store was gone, so it holds only what opening the file
    // printed. Empty text means the file was read without complaint.
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(log, "");
    EXPECT_EQ(again.object("quadScreenLocalKeyann@example.com"), groups);
    EXPECT_EQ(again.stringArrayForKey("login_username_array").size(), 6000u);
    EXPECT_EQ(again.stringForKey("login_username"), "ann@example.com");
    // No second name in the folder, so the file was not moved aside as unreadable.
    EXPECT_EQ(filesInFolder(), std::vector<std::string>{"defaults.json"});
}

// A file that cannot be read is kept aside, and the log says why.
TEST_F(UserDefaultsTest, AnUnreadableFileIsKeptAsideAndTheLogSaysWhy) {
    // The limit comes from the store, so the oversized case follows it when it changes. The
    // expected message spells out 16 MiB and would have to be changed by hand.
    const std::size_t max = UserDefaults::bounds().maxBytes;
    // Each text breaks one rule only. The deep one has 600 balanced brackets, so it is well formed
    // and fails just on depth. The large one is valid JSON of max letters plus 9 bytes around
    // them, just past the limit.
    const struct {
        const char* name;
        std::string text;
        const char* why;
    } cases[] = {
        {"cut short", "{\"login_username\": ", "it is not JSON"},
        {"a list", "[1, 2, 3]\n", "it does not hold a JSON object"},
        {"too deep", "{\"a\":" + std::string(600, '[') + std::string(600, ']') + "}",
         "it nests deeper than 512 levels"},
        {"too large", "{\"a\": \"" + std::string(max, 'x') + "\"}", "it is larger than 16 MiB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the copy that the previous case left behind, since the check below expects
        // exactly one file. writeFile makes the folder again.
        std::filesystem::remove_all(file().parent_path());
        writeFile(file(), c.text);
        ::testing::internal::CaptureStderr();
        // Opening the store is enough to read the file, move it and log the reason, so the capture
        // covers just this step.
        UserDefaults defaults(file());
        const std::string log = ::testing::internal::GetCapturedStderr();
        EXPECT_FALSE(defaults.object("login_username"));
        EXPECT_FALSE(std::filesystem::exists(file()));
        // The reason is matched together with the text on both sides of it, so nothing may stand
        // between them. The new path is left out because its ending varies.
        EXPECT_NE(log.find(std::string("cannot be read: ") + c.why + "; moved it to"),
                  std::string::npos)
            << log;
        const auto names = filesInFolder();
        ASSERT_EQ(names.size(), 1u);
        EXPECT_EQ(names[0].rfind("defaults.json.corrupt-", 0), 0u) << names[0];
    }
}

// Nothing is written that could not be read back: a value that would make the file too large is
// refused, and what the store held before stays, in memory and on disk.
TEST_F(UserDefaultsTest, AValueThatWouldMakeTheFileTooLargeIsNotKept) {
    UserDefaults defaults(file());
    defaults.set("login_username", "anna");
    defaults.set("big", "small");
    ::testing::internal::CaptureStderr();
    // The text alone is as long as the whole file may be, so with its key and quotes it cannot
    // fit. This call tries to replace a value and the next one to add a key, so the refusal must
    // restore the old value in one case and leave no entry in the other.
    defaults.set("big", std::string(UserDefaults::bounds().maxBytes, 'x'));
    defaults.set("huge", std::string(UserDefaults::bounds().maxBytes, 'y'));
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("larger than 16 MiB"), std::string::npos) << log;
    EXPECT_EQ(defaults.stringForKey("big"), "small");
    EXPECT_FALSE(defaults.object("huge"));
    // A refused value leaves nothing unsaved, so the store still reports success.
    EXPECT_TRUE(defaults.synchronize());
    UserDefaults again(file());
    EXPECT_EQ(again.stringForKey("login_username"), "anna");
    EXPECT_EQ(again.stringForKey("big"), "small");
    EXPECT_FALSE(again.object("huge"));
    EXPECT_EQ(filesInFolder(), std::vector<std::string>{"defaults.json"});
}

TEST_F(UserDefaultsTest, AnUnwritableLocationIsReportedBySynchronize) {
    // A regular file in the folder's place makes writing fail for every user. Permission bits
    // would not do, because root passes over them.
    writeFile(dir_.path() / "blocker", "a file where a folder should be");
    UserDefaults defaults(dir_.path() / "blocker" / "defaults.json");
    defaults.set("k", 1);
    EXPECT_EQ(defaults.integerForKey("k"), 1);  // still readable in memory
    // set reports no failure, so a caller that must know whether its values reached the disk has
    // to ask here.
    EXPECT_FALSE(defaults.synchronize());
}

TEST_F(UserDefaultsTest, ConcurrentWritersFromManyThreadsLoseNothing) {
    {
        UserDefaults defaults(file());
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            // t is copied because the loop changes it while the threads start. The store is
            // captured by reference and outlives them, as they are joined inside the same block.
            threads.emplace_back([&, t] {
                for (int i = 0; i < 25; ++i) {
                    // Each thread has 25 keys of its own, from t0-0 to t3-24, 100 in all, so no
                    // thread may overwrite another's value. The read after each write mixes
                    // readers in with the writers.
                    defaults.set("t" + std::to_string(t) + "-" + std::to_string(i), i);
                    (void)defaults.integerForKey("t0-0");
                }
            });
        }
        for (auto& t : threads) {
            t.join();
        }
    }
    // Opened after the joins and after the shared store is gone, so the values come from the file.
    UserDefaults again(file());
    for (int t = 0; t < 4; ++t) {
        for (int i = 0; i < 25; ++i) {
            EXPECT_EQ(again.integerForKey("t" + std::to_string(t) + "-" + std::to_string(i)), i);
        }
    }
}

TEST_F(UserDefaultsTest, StandardStoreLivesInTheProgramsConfigFolder) {
    // Set before the standard store is used, so that its path lies in the test's folder and not in
    // the user's own config folder.
    testsupport::ScopedEnv config("XDG_CONFIG_HOME", dir_.path().string());
    // program_invocation_short_name is a glibc variable with the program's name without its
    // folder, so each program gets a config folder of its own.
    EXPECT_EQ(UserDefaults::standardFile(),
              dir_.path() / program_invocation_short_name / "defaults.json");
    UserDefaults& standard = UserDefaults::standard();
    EXPECT_EQ(&standard, &UserDefaults::standard());
    standard.set("macuuidkey", "X");
    EXPECT_EQ(UserDefaults(UserDefaults::standardFile()).stringForKey("macuuidkey"), "X");

    auto replacement = std::make_shared<UserDefaults>(file());
    UserDefaults::setStandard(replacement);
    // Comparing addresses shows that standard() hands out the very object that was installed, not
    // a copy.
    EXPECT_EQ(&UserDefaults::standard(), replacement.get());
    EXPECT_EQ(standard.stringForKey("macuuidkey"), "X");  // the old reference stays valid
    // The replacement's file lies in dir_, which is deleted with the fixture, so it must not stay
    // the standard store for later tests in this process.
    UserDefaults::setStandard(nullptr);
}

}  // namespace
}  // namespace platform
