#include "desktop/core/Log.h"

#include <cstdio>
#include <mutex>

namespace nimbrel {

namespace {

// Held while a sink runs, so the sinks see one line at a time whatever thread logs (replies are
// read, and logged, off the main queue), and a sink replaced is no longer running once the
// call returns. Recursive: a sink may itself log.
// Never destroyed, nor the sinks: threads that outlive the exit handlers may still log.
std::recursive_mutex& sinkMutex() {
    static auto* const mutex = new std::recursive_mutex;
    return *mutex;
}

std::function<void(const std::string&)>& logSink() {
    static auto* const sink = new std::function<void(const std::string&)>;
    return *sink;
}

std::function<void(const std::string&)>& errorSink() {
    static auto* const sink = new std::function<void(const std::string&)>;
    return *sink;
}

}  // namespace

void debugLog(std::string_view line) {
    std::lock_guard<std::recursive_mutex> lock(sinkMutex());
    const auto& sink = logSink();
    if (sink) {
        sink(std::string(line));
    } else {
        std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
    }
}

void setDebugLogSink(std::function<void(const std::string&)> sink) {
    std::lock_guard<std::recursive_mutex> lock(sinkMutex());
    logSink() = std::move(sink);
}

void reportUnhandledError(std::string_view description) {
    std::lock_guard<std::recursive_mutex> lock(sinkMutex());
    const auto& sink = errorSink();
    if (sink) {
        sink(std::string(description));
    } else {
        debugLog(std::string("unhandled error: ") + std::string(description));
    }
}

void setUnhandledErrorHandler(std::function<void(const std::string&)> handler) {
    std::lock_guard<std::recursive_mutex> lock(sinkMutex());
    errorSink() = std::move(handler);
}

}  // namespace nimbrel
