// The two-line log record: place, then message, written whole.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "macos/support/DLog.h"

namespace {

// Sends standard output to a file while alive, and gives back what was written.
class CapturedStdout {
  public:
    CapturedStdout() {
        // The process id separates test programs running at once, and the counter separates
        // captures within one program, so no two share a file.
        path_ = std::filesystem::temp_directory_path() /
                ("dlog-" + std::to_string(::getpid()) + "-" + std::to_string(counter_++));
        // Text already buffered for the real output has to leave first; otherwise it would be
        // flushed later into the capture file and show up as logged text.
        std::fflush(stdout);
        saved_ = ::dup(STDOUT_FILENO);
        const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(fd, STDOUT_FILENO);
        ::close(fd);
    }
    // Restoring first is harmless after text(), which has already reset saved_, and it puts
    // standard output back when a test ends early.
    ~CapturedStdout() {
        restore();
        std::filesystem::remove(path_);
    }
    // Ends the capture: output is restored before the file is read, so the buffer has been flushed
    // into it. Anything logged afterwards goes to the real output.
    std::string text() {
        restore();
        std::ifstream in(path_);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

  private:
    // saved_ doubles as the flag for an active capture. The flush must come before dup2, while
    // descriptor 1 still points at the file, and setting -1 makes a second call do nothing.
    void restore() {
        if (saved_ >= 0) {
            std::fflush(stdout);
            ::dup2(saved_, STDOUT_FILENO);
            ::close(saved_);
            saved_ = -1;
        }
    }
    static inline int counter_ = 0;
    std::filesystem::path path_;
    int saved_ = -1;
};

// The dot before the method is what is left of the file name: NetManager.cpp without its directory
// and "cpp" is "NetManager.". An empty file name therefore gives no dot at all.
TEST(DLog, FirstLineNamesFileMethodAndLine) {
    struct Case {
        const char* file;
        const char* method;
        long line;
        const char* expected;
    } cases[] = {
        {"/src/macos/net/NetManager.cpp", "logout()", 126, "NetManager.logout()[126]:"},
        {"NetManager.cpp", "logout()", 7, "NetManager.logout()[7]:"},
        // Every occurrence of the extension word goes, in the same letter case only.
        {"/a/cppHelper.cpp", "run()", 1, "Helper.run()[1]:"},
        {"/a/CppHelper.cpp", "run()", 1, "CppHelper.run()[1]:"},
        {"", "isLogin()", 12, "isLogin()[12]:"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dlog::location(c.file, c.method, c.line), c.expected) << c.file;
    }
}

TEST(DLog, MethodNameKeepsItsParameterList) {
    EXPECT_EQ(dlog::methodOf("static bool Login::isLogin()"), "isLogin()");
    EXPECT_EQ(dlog::methodOf("void NetManager::logout()"), "logout()");
    // The "::" inside the parameter list must not be taken for the class qualifier, and the
    // trailing const is dropped.
    EXPECT_EQ(dlog::methodOf("std::optional<int> Foo::bar(int, const std::string&) const"),
              "bar(int, const std::string&)");
    EXPECT_EQ(dlog::methodOf("void f(std::function<void(int)>)"), "f(std::function<void(int)>)");
}

TEST(DLog, WritesTwoLinesWithTheMessage) {
    CapturedStdout out;
    DLog(42);
    DLog("text message");
    DLog(std::string("a\nb"));
    const std::string text = out.text();
    const std::string file = "DLogTest.";
    // TestBody is the method gtest generates for a TEST, so this shows that the place defaults to
    // the caller's. The line number is left open so that edits above do not break the check.
    EXPECT_NE(text.find(file + "TestBody()["), std::string::npos) << text;
    EXPECT_NE(text.find("]:\n42\n"), std::string::npos) << text;
    EXPECT_NE(text.find("]:\ntext message\n"), std::string::npos) << text;
    EXPECT_NE(text.find("]:\na\nb\n"), std::string::npos) << text;
}

// Thread t writes the letter 'a' + t and passes t as the line number, so each header foretells its
// message: "F.m()[3]:" must be followed by fifty "d".
TEST(DLog, RecordsFromManyThreadsNeverInterleave) {
    CapturedStdout out;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 200; ++i) {
                DLog(std::string(50, static_cast<char>('a' + t)), "F.cpp", "m()", t);
            }
        });
    }
    for (auto& th : threads) {
        th.join();
    }
    std::istringstream lines(out.text());
    std::string header, message;
    int records = 0;
    while (std::getline(lines, header) && std::getline(lines, message)) {
        ASSERT_EQ(header.substr(0, 6), "F.m()[");
        // The prefix is six characters long, so the digit sits at index 6. This reads one digit
        // only, which holds for up to ten threads.
        const int t = header[6] - '0';
        ASSERT_EQ(message, std::string(50, static_cast<char>('a' + t)));
        ++records;
    }
    // The loop stops quietly when lines run out, so the count is what reveals lost records.
    EXPECT_EQ(records, 8 * 200);
}

}  // namespace
