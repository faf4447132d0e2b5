#include "macos/support/DLog.h"

#include <unistd.h>
#include <cstdio>
#include <mutex>

namespace dlog {

namespace {
// The extension word of the service layer's sources; removed wherever it occurs in the base
// name, which keeps the dot in front of it.
constexpr std::string_view kExtensionWord = "cpp";
}  // namespace

std::string location(std::string_view fileName, std::string_view methodName, long lineNumber) {
    const auto slash = fileName.find_last_of('/');
    std::string file(slash == std::string_view::npos ? fileName : fileName.substr(slash + 1));
    for (auto at = file.find(kExtensionWord); at != std::string::npos;
         at = file.find(kExtensionWord, at)) {
        file.erase(at, kExtensionWord.size());
    }
    return file + std::string(methodName) + "[" + std::to_string(lineNumber) + "]:";
}

std::string methodOf(std::string_view name) {
    // Find the parameter list that closes the name: the last top-level "(...)" group.
    int depth = 0;
    size_t open = std::string_view::npos, close = std::string_view::npos;
    for (size_t i = name.size(); i-- > 0;) {
        if (name[i] == ')') {
            if (depth++ == 0 && close == std::string_view::npos) {
                close = i;
            }
        } else if (name[i] == '(') {
            if (--depth == 0 && close != std::string_view::npos) {
                open = i;
                break;
            }
        }
    }
    if (open == std::string_view::npos) {
        return std::string(name);
    }
    // The bare name runs back from "(" to the last space or "::" outside template brackets.
    size_t start = 0;
    int angle = 0;
    for (size_t i = open; i-- > 0;) {
        const char c = name[i];
        if (c == '>') {
            ++angle;
        } else if (c == '<') {
            --angle;
        } else if (angle == 0 && (c == ' ' || c == ':' || c == '*' || c == '&')) {
            start = i + 1;
            break;
        }
    }
    return std::string(name.substr(start, close + 1 - start));
}

void emit(std::string_view header, std::string_view message) {
    std::string record;
    record.reserve(header.size() + message.size() + 2);
    record.append(header).append("\n").append(message).append("\n");
    static std::mutex lock;
    std::lock_guard guard(lock);
    std::fflush(stdout);  // keep order with anything printed through stdio before
    const char* p = record.data();
    size_t left = record.size();
    while (left > 0) {
        const ssize_t n = ::write(STDOUT_FILENO, p, left);
        if (n <= 0) {
            break;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
}

}  // namespace dlog
