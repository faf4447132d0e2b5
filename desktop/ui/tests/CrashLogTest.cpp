/*
 * Checks how crash reports are named, written and stored in a temporary folder. The fixture pins
 * the time zone, the folder and the clock, so the time part of a report's name is known in
 * advance. Reports are made through catchError, which gives back the path of the new file, or
 * nothing when the folder cannot be made.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "desktop/ui/CrashLog.h"

namespace nimbrel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;

class CrashLogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ::setenv("TZ", "UTC", 1);
        ::tzset();
        // The process id and test name keep tests that run at the same time out of each other's
        // folders.
        dir_ = fs::temp_directory_path() /
               ("nimbrel-crash-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        // Neither level exists yet, so the first report has to create both.
        CrashLog::setFolder(dir_ / "state" / "crash");
        // 9 January 2025, 00:05:07.042 UTC.
        CrashLog::setClock([] {
            return system_clock::time_point(sys_days(year(2025) / 1 / 9) + minutes(5) + seconds(7) +
                                            milliseconds(42));
        });
    }
    // The clock and folder overrides are static and outlive the fixture, so they are reset here.
    // The time zone stays changed until the next SetUp sets it again.
    void TearDown() override {
        CrashLog::setClock({});
        CrashLog::setFolder(std::nullopt);
        fs::remove_all(dir_);
    }
    static std::string read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    fs::path dir_;
};

TEST_F(CrashLogTest, NameCarriesTheLocalTimeWithoutLeadingZerosThenMillisecondsAndACounter) {
    const auto at = system_clock::time_point(sys_days(year(2024) / 3 / 5) + hours(9) + minutes(7) +
                                             seconds(3) + milliseconds(5));
    EXPECT_EQ(CrashLog::fileName(at, 1), "crash-2024-3-5-9-7-3-5-1.txt");
    ::setenv("TZ", "Asia/Tokyo", 1);  // the local time, not UTC
    ::tzset();
    // Tokyo is nine hours ahead of UTC, so hour 9 becomes 18 on the same day.
    EXPECT_EQ(CrashLog::fileName(at, 12), "crash-2024-3-5-18-7-3-5-12.txt");
}

TEST_F(CrashLogTest, FirstFailureMakesTheFolderAndEachFailureGetsItsOwnFile) {
    const std::string error = "first line\nsecond line of the failure";
    const auto first = catchError(error, "#0 frame\n#1 frame\n");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->parent_path(), dir_ / "state" / "crash");
    // Compares only the time part, 00:05:07.042 written as 0-5-7-42, and leaves the counter open.
    EXPECT_EQ(first->filename().string().rfind("crash-2025-1-9-0-5-7-42-", 0), 0u)
        << first->filename();
    EXPECT_EQ(read(*first),
              "error: first line\nsecond line of the failure\nstack:#0 frame\n#1 frame\n");

    // Same millisecond: a second file, the first one untouched.
    const auto second = catchError("other", "");
    ASSERT_TRUE(second);
    // The clock is fixed, so only the counter can tell the two names apart.
    EXPECT_NE(*first, *second);
    EXPECT_EQ(read(*second), "error: other\nstack:");
    EXPECT_EQ(read(*first).rfind("error: first line", 0), 0u);
    std::set<fs::path> files;
    for (const auto& entry : fs::directory_iterator(dir_ / "state" / "crash")) {
        files.insert(entry.path());
        EXPECT_EQ(fs::status(entry.path()).permissions() & fs::perms::others_read, fs::perms::none);
    }
    EXPECT_EQ(files.size(), 2u);
}

TEST_F(CrashLogTest, AFolderThatCannotBeMadeEndsTheReportQuietly) {
    fs::create_directories(dir_);
    // The temporary stream closes at the end of this statement, leaving a regular file where a
    // parent folder is needed.
    std::ofstream(dir_ / "state") << "a file where the folder should be";
    EXPECT_EQ(catchError("lost", ""), std::nullopt);
}

TEST_F(CrashLogTest, TheStackNamesTheCallingFunctions) {
    const std::string stack = CrashLog::currentStack();
    EXPECT_NE(stack.find("#0 "), std::string::npos);
    EXPECT_NE(stack.find('\n'), std::string::npos);
}

}  // namespace
}  // namespace nimbrel
