#include "desktop/core/Log.h"

#include <cstdio>
#include <mutex>

namespace nimbrel {

namespace {

std::mutex& sinkMutex() {
    static std::mutex mutex;
    return mutex;
}

std::function<void(const std::string&)>& logSink() {
    static std::function<void(const std::string&)> sink;
    return sink;
}

std::function<void(const std::string&)>& errorSink() {
    static std::function<void(const std::string&)> sink;
    return sink;
}

}  // namespace

void debugLog(std::string_view line) {
    std::function<void(const std::string&)> sink;
    {
        std::lock_guard<std::mutex> lock(sinkMutex());
        sink = logSink();
    }
    if (sink) {
        sink(std::string(line));
    } else {
        std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
    }
}

void setDebugLogSink(std::function<void(const std::string&)> sink) {
    std::lock_guard<std::mutex> lock(sinkMutex());
    logSink() = std::move(sink);
}

void reportUnhandledError(std::string_view description) {
    std::function<void(const std::string&)> sink;
    {
        std::lock_guard<std::mutex> lock(sinkMutex());
        sink = errorSink();
    }
    if (sink) {
        sink(std::string(description));
    } else {
        debugLog(std::string("unhandled error: ") + std::string(description));
    }
}

void setUnhandledErrorHandler(std::function<void(const std::string&)> handler) {
    std::lock_guard<std::mutex> lock(sinkMutex());
    errorSink() = std::move(handler);
}

}  // namespace nimbrel
