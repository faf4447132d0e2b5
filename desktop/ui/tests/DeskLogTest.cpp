// The client's log file: the debug log's lines land in it (from any thread, none lost or torn),
// the terminal stays quiet unless the switch asks for them, and a full file is turned over.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "desktop/core/Log.h"
#include "desktop/ui/DeskLog.h"

namespace nimbrel {
namespace {

namespace fs = std::filesystem;

std::string readAll(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Standard error into a file while the object lives.
class CapturedStderr {
  public:
    // Swaps descriptor 2 itself, so output written through any stdio or raw call in the process is
    // caught.
    explicit CapturedStderr(const fs::path& file) {
        // Text buffered before the swap must go to the old target, not into the capture file.
        std::fflush(stderr);
        saved_ = ::dup(2);
        std::FILE* out = std::fopen(file.c_str(), "w");
        ::dup2(::fileno(out), 2);
        // Closes only the file's own descriptor; the duplicate on 2 stays open and keeps the file
        // in use.
        std::fclose(out);
    }
    ~CapturedStderr() {
        // Flushed while 2 still points at the file, or late text would miss the capture and reach
        // the terminal.
        std::fflush(stderr);
        ::dup2(saved_, 2);
        ::close(saved_);
    }

  private:
    int saved_ = -1;
};

class DeskLogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "nimbrel-log-XXXXXX").string();
        // mkdtemp writes the final name over the X characters in place, so pattern holds the real
        // path afterwards.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        // The log is detached before its folder is deleted; a second call after a test's own
        // remove must therefore be harmless.
        desk_log::remove();
        fs::remove_all(dir_);
    }
    fs::path dir_;
};

TEST_F(DeskLogTest, LinesGoToTheFileAndToTheTerminalOnlyWithTheSwitch) {
    for (const bool terminal : {false, true}) {
        SCOPED_TRACE(terminal ? "switch on" : "switch off");
        // Neither "on" nor "off" exists yet, so install has to create the folder as well as the
        // file.
        const fs::path file = dir_ / (terminal ? "on" : "off") / "nimbrel_desk.log";
        const fs::path captured = dir_ / (terminal ? "on.err" : "off.err");
        {
            CapturedStderr capture(captured);
            desk_log::install(file, terminal);
            std::vector<std::thread> writers;
            // Four threads of 200 lines each make the 800 lines expected below; a lost line lowers
            // the count and a torn one breaks the prefix check.
            for (int t = 0; t < 4; ++t) {
                writers.emplace_back([t] {
                    for (int i = 0; i < 200; ++i)
                        debugLog("--> POST https://example.test/api/" + std::to_string(t) + "/" +
                                 std::to_string(i));
                });
            }
            for (auto& writer : writers)
                writer.join();
            // Called after the joins and before the reads, so the file is complete when it is
            // counted.
            desk_log::remove();
        }
        const auto lines = linesOf(readAll(file));
        ASSERT_EQ(lines.size(), 800u);
        // The date, time and milliseconds take 23 characters, so the six from index 23 are "Z -->
        // ". A line of 25 characters or fewer is compared whole and fails with its text shown.
        for (const std::string& line : lines) {
            // "2026-12-19T06:00:00.123Z --> POST ..."
            ASSERT_EQ(line.size() > 25 ? line.substr(23, 6) : line, "Z --> ") << line;
        }
        const auto echoed = linesOf(readAll(captured));
        EXPECT_EQ(echoed.size(), terminal ? 800u : 0u);
    }
}

TEST_F(DeskLogTest, AFullFileIsTurnedOverAndAFileThatCannotBeWrittenLeavesTheTerminal) {
    const fs::path file = dir_ / "nimbrel_desk.log";
    // With the time stamp a line is about 65 bytes, so 40 lines make some 2600 and pass the limit
    // of 1000 more than once.
    desk_log::install(file, false, 1000);
    for (int i = 0; i < 40; ++i)
        debugLog("line " + std::to_string(i) + " of some forty bytes of text....");
    desk_log::remove();
    ASSERT_TRUE(fs::exists(fs::path(file.string() + ".1")));
    // The 100 bytes of slack leave room for one line that crosses the limit.
    EXPECT_LE(fs::file_size(file), 1100u);
    EXPECT_LE(fs::file_size(fs::path(file.string() + ".1")), 1100u);
    const auto last = linesOf(readAll(file));
    ASSERT_FALSE(last.empty());
    // The newest line must be in the current file, not in the ".1" file.
    EXPECT_NE(last.back().find("line 39 "), std::string::npos);

    // A folder where the file should be: nothing is written there, the lines stay visible.
    fs::create_directories(dir_ / "blocked" / "nimbrel_desk.log");
    const fs::path captured = dir_ / "blocked.err";
    {
        CapturedStderr capture(captured);
        desk_log::install(dir_ / "blocked" / "nimbrel_desk.log", false);
        debugLog("still seen");
        desk_log::remove();
    }
    EXPECT_NE(readAll(captured).find("still seen"), std::string::npos);
}

}  // namespace
}  // namespace nimbrel
