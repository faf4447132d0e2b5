// The crash log: every failure that nothing else handles ends up in one file of its own in the
// crash folder (Config::logCacheDir). The program goes on.
//
// A file is named "crash-" + year-month-day-hour-minute-second of the local time, then the
// milliseconds and a counter of this process ("crash-2025-1-9-0-5-7-42-1.txt", no leading
// zeros), so two failures in one second never overwrite each other. Its content is
// "error: " + the failure's text + "\n" + "stack:" + the stack trace, UTF-8.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace nimbrel {

class CrashLog {
  public:
    using Clock = std::function<std::chrono::system_clock::time_point()>;

    // The clock the names are read from; an empty function restores the system clock.
    static void setClock(Clock clock);
    // The folder the files go to (Config::logCacheDir unless a test moved it).
    static void setFolder(std::optional<std::filesystem::path> folder);
    static std::filesystem::path folder();

    // The file name for the local time `now`, with counter `count`.
    static std::string fileName(std::chrono::system_clock::time_point now, unsigned count);
    // The stack of the calling thread, one frame a line.
    static std::string currentStack();
};

// Writes one crash file; the path written, or nothing when the folder or the file could not be
// made (nothing else is tried).
std::optional<std::filesystem::path> catchError(std::string_view error,
                                                std::string_view stackTrace);

}  // namespace nimbrel
