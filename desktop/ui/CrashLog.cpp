/*
 * Turns an error text and a stack trace into one new file. catchError finds or makes the folder,
 * reads the clock once, and tries names built from that time and a process-wide counter until one
 * is free. The clock and folder overrides are shared state behind one mutex, while the counter is
 * atomic, so several threads may report failures at once.
 */
#include "desktop/ui/CrashLog.h"

#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <mutex>
#include <system_error>

#include "desktop/ui/PathUtil.h"

namespace nimbrel {

namespace fs = std::filesystem;

namespace {

std::mutex& stateMutex() {
    static std::mutex mutex;
    return mutex;
}
CrashLog::Clock& clockSlot() {
    static CrashLog::Clock clock;
    return clock;
}
std::optional<fs::path>& folderSlot() {
    static std::optional<fs::path> folder;
    return folder;
}
std::atomic<unsigned> counter{0};

// The clock runs with the mutex held, and the mutex is not recursive: a clock that calls setClock,
// setFolder or folder() would deadlock.
std::chrono::system_clock::time_point now() {
    std::lock_guard<std::mutex> lock(stateMutex());
    return clockSlot() ? clockSlot()() : std::chrono::system_clock::now();
}

// write may take only part of the data: if 4 of 10 bytes go out, the loop goes on with the
// remaining 6. A signal that interrupts it leads to a retry; another error ends it with false.
bool writeAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

}  // namespace

void CrashLog::setClock(Clock clock) {
    std::lock_guard<std::mutex> lock(stateMutex());
    clockSlot() = std::move(clock);
}

void CrashLog::setFolder(std::optional<fs::path> folder) {
    std::lock_guard<std::mutex> lock(stateMutex());
    folderSlot() = std::move(folder);
}

fs::path CrashLog::folder() {
    std::lock_guard<std::mutex> lock(stateMutex());
    return folderSlot() ? *folderSlot() : Config::logCacheDir();
}

std::string CrashLog::fileName(std::chrono::system_clock::time_point at, unsigned count) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(at);
    std::tm local{};
    localtime_r(&seconds, &local);
    const auto sinceEpoch = at.time_since_epoch();
    // The part below a full second: 1500 ms less 1000 ms leaves 500. Before 1970 the remainder can
    // be negative, which the name corrects by adding 1000.
    const long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch).count() -
                         std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::duration_cast<std::chrono::seconds>(sinceEpoch))
                             .count();
    // tm_year counts from 1900 and tm_mon from 0, so 125 and 0 become 2025 and 1.
    return "crash-" + std::to_string(local.tm_year + 1900) + "-" +
           std::to_string(local.tm_mon + 1) + "-" + std::to_string(local.tm_mday) + "-" +
           std::to_string(local.tm_hour) + "-" + std::to_string(local.tm_min) + "-" +
           std::to_string(local.tm_sec) + "-" + std::to_string(ms < 0 ? ms + 1000 : ms) + "-" +
           std::to_string(count) + ".txt";
}

std::string CrashLog::currentStack() {
    void* frames[64];
    const int count = ::backtrace(frames, 64);
    // backtrace_symbols returns one block for all the names, so a single free releases it. It is
    // null when memory runs out, and each frame then shows as "?".
    std::unique_ptr<char*, decltype(&std::free)> names(::backtrace_symbols(frames, count),
                                                       &std::free);
    std::string text;
    for (int i = 1; i < count; ++i) {  // leave out this function's own frame
        text += "#" + std::to_string(i - 1) + " ";
        text += names ? names.get()[i] : "?";
        text += "\n";
    }
    return text;
}

std::optional<fs::path> catchError(std::string_view error, std::string_view stackTrace) {
    const fs::path dir = CrashLog::folder();
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) {
        fs::create_directories(dir, ec);
        // A failed create still counts as success if the folder exists by now, as when another
        // process made it in between.
        if (ec && !fs::is_directory(dir, ec)) {
            return std::nullopt;
        }
    }
    const auto at = now();
    std::string content = "error: ";
    content.append(error);
    content += "\nstack:";
    content.append(stackTrace);
    // A name already taken (another process, a clock set back) takes the next count.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path path = dir / CrashLog::fileName(at, ++counter);
        // O_EXCL makes the open fail with EEXIST rather than reuse a file, so an earlier report is
        // never overwritten. Mode 0600 keeps it to the user's account.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) {
                continue;
            }
            return std::nullopt;
        }
        const bool ok = writeAll(fd, content);
        ::close(fd);
        if (!ok) {
            return std::nullopt;
        }
        return path;
    }
    return std::nullopt;
}

}  // namespace nimbrel
