/*
 * Appends debug log lines to a file, each behind a UTC stamp with milliseconds, and starts a fresh
 * file once the bytes written pass a bound. install() hands the debug log a callback that shares
 * ownership of an opened Sink, so the Sink and its file last as long as a copy of that callback
 * does; remove() puts an empty callback in its place. With no file open, lines go to standard
 * error.
 */
#include "desktop/ui/DeskLog.h"

#include <sys/time.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>

#include "desktop/core/Log.h"
#include "desktop/ui/PathUtil.h"

namespace nimbrel::desk_log {

namespace {

namespace fs = std::filesystem;

struct Sink {
    std::mutex lock;
    fs::path path;
    std::FILE* file = nullptr;
    bool terminal = false;
    std::uintmax_t bound = 0;
    std::uintmax_t written = 0;

    ~Sink() {
        if (file != nullptr)
            std::fclose(file);
    }
    bool open() {
        std::error_code ec;
        fs::create_directories(path.parent_path(), ec);
        const std::uintmax_t size = fs::file_size(path, ec);
        // The file is opened for appending, so what it already holds counts toward the bound. A
        // size that cannot be read, as for a file not there yet, counts as 0.
        written = ec ? 0 : size;
        file = std::fopen(path.c_str(), "ae");
        return file != nullptr;
    }
    // A file over its bound becomes "<name>.1" (replacing the one before) and a new one starts.
    void turnOver() {
        std::fclose(file);
        file = nullptr;
        std::error_code ec;
        // A failed rename is ignored: open() then appends to the same file and counts its full
        // size, so the next line tries the turn again.
        fs::rename(path, fs::path(path.string() + ".1"), ec);
        open();
    }
    void write(const std::string& line) {
        timeval now{};
        ::gettimeofday(&now, nullptr);
        std::tm utc{};
        ::gmtime_r(&now.tv_sec, &utc);
        char stamp[40];
        const size_t length = std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &utc);
        std::snprintf(stamp + length, sizeof stamp - length, ".%03dZ ",
                      static_cast<int>(now.tv_usec / 1000));
        std::lock_guard<std::mutex> guard(lock);
        if (file != nullptr) {
            std::fprintf(file, "%s%s\n", stamp, line.c_str());
            std::fflush(file);
            // The 1 is the newline: a 25-byte stamp and a 10-byte line add 36.
            written += std::strlen(stamp) + line.size() + 1;
            if (written > bound)
                turnOver();
        }
        if (terminal || file == nullptr)
            std::fprintf(stderr, "%s\n", line.c_str());
    }
};

}  // namespace

fs::path defaultFile() {
    return Config::logCacheDir().parent_path() / "nimbrel_desk.log";
}

bool traceSwitchOn() {
    const char* value = std::getenv("NIMBREL_DESK_TRACE");
    return value != nullptr && std::strcmp(value, "1") == 0;
}

void install(const fs::path& file, bool alsoToTerminal, std::uintmax_t bound) {
    auto sink = std::make_shared<Sink>();
    sink->path = file;
    sink->terminal = alsoToTerminal;
    sink->bound = bound;
    if (!sink->open()) {
        std::fprintf(stderr, "nimbrel_desk: cannot write the log %s; its lines stay here\n",
                     file.c_str());
    }
    setDebugLogSink([sink](const std::string& line) { sink->write(line); });
}

void remove() {
    setDebugLogSink({});
}

}  // namespace nimbrel::desk_log
