// The test peers' process helper: a child's output never fills its pipe.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "TestSupport.h"

namespace {

// A peer that prints far more than a pipe holds (64 KiB) and only then leaves a mark must
// get to the mark while the test reads nothing: an undrained pipe would block it in print.
TEST(Child, OutputNobodyReadsNeverBlocksTheChild) {
    const auto mark = std::filesystem::path(::testing::TempDir()) / "child-wrote-everything";
    std::filesystem::remove(mark);
    p2ptest::Child child({ZQ_PYTHON3, "-c",
                          "import sys\n"
                          "print('READY', flush=True)\n"
                          "for i in range(4000):\n"
                          "    print('%05d' % i + 'x' * 250, flush=True)\n"
                          "open(sys.argv[1], 'w').close()\n"
                          "print('END', flush=True)\n",
                          mark.string()});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!std::filesystem::exists(mark) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(std::filesystem::exists(mark)) << "the child blocked on its output";
    // Nothing was lost meanwhile: lines come in order, then the rest.
    EXPECT_EQ(child.readLine(5000), "READY");
    EXPECT_EQ(child.readLine(5000).substr(0, 5), "00000");
    std::string rest;
    EXPECT_EQ(child.finish(&rest, 10000), 0);
    EXPECT_EQ(rest.size(), 3999u * 256 + 4);
    EXPECT_TRUE(rest.ends_with("END\n"));
    std::filesystem::remove(mark);
}

TEST(Child, ReadLineTimesOutAndEndsWithTheOutput) {
    p2ptest::Child child({ZQ_PYTHON3, "-c", "import time; print('a'); time.sleep(0.5)"});
    EXPECT_EQ(child.readLine(5000), "a");
    // No second line: empty once the child has ended, well before the long time-out.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(child.readLine(20000), "");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
}

}  // namespace
