// A machine without a sound device: every stream's sink stays silent, and the terminal is told
// once, not at every stream. openal-soft is given a driver list that names no driver it has.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "desktop/runner/SoundOut.h"

namespace {

namespace fs = std::filesystem;

TEST(SoundMissing, AMissingDeviceIsSaidOnceAndEverySinkStaysSilent) {
    ::setenv("ALSOFT_DRIVERS", "no-such-driver", 1);
    const fs::path captured =
        fs::temp_directory_path() / ("nimbrel-sound-" + std::to_string(::getpid()) + ".err");
    std::fflush(stderr);
    const int saved = ::dup(2);
    std::FILE* out = std::fopen(captured.c_str(), "w");
    ASSERT_NE(out, nullptr);
    ::dup2(::fileno(out), 2);
    std::fclose(out);
    for (int stream = 0; stream < 5; ++stream) {
        nimbrel::runner::SoundOut sink(8000, 1);
        EXPECT_FALSE(sink.ready()) << "stream " << stream << " found a device";
    }
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    std::ifstream in(captured);
    std::stringstream text;
    text << in.rdbuf();
    fs::remove(captured);
    const std::string said = text.str();
    size_t count = 0;
    for (size_t at = said.find("no sound device"); at != std::string::npos;
         at = said.find("no sound device", at + 1))
        ++count;
    EXPECT_EQ(count, 1u) << said;
}

}  // namespace
