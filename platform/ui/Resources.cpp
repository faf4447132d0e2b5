/*
 * Maps a relative name to an existing file below a process-wide root. find first checks the name
 * with isSafeName, then takes one copy of the root and probes the candidates in order. The root is
 * read and replaced under a mutex.
 */
#include "platform/ui/Resources.h"

#include <mutex>
#include <string>
#include <system_error>

namespace platform::ui {

namespace {

std::mutex& rootMutex() {
    static std::mutex mutex;
    return mutex;
}

std::filesystem::path& rootSlot() {
    static std::filesystem::path root;
    return root;
}

}  // namespace

std::filesystem::path Resources::root() {
    std::lock_guard lock(rootMutex());
    // Returned by value, since a reference would be read after the lock is gone.
    return rootSlot();
}

void Resources::setRoot(std::filesystem::path root) {
    std::lock_guard lock(rootMutex());
    rootSlot() = std::move(root);
}

bool Resources::isSafeName(std::string_view name) {
    if (name.empty() || name.front() == '/' || name.find('\0') != std::string_view::npos ||
        name.find('\\') != std::string_view::npos) {
        return false;
    }
    size_t start = 0;
    // The bound is inclusive so that a trailing slash is caught: for "a/", start reaches 2, equal
    // to the size, and the empty last part is refused.
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string_view::npos) {
            end = name.size();
        }
        const auto part = name.substr(start, end - start);
        if (part.empty() || part == "." || part == "..") {
            return false;
        }
        start = end + 1;
    }
    return true;
}

std::optional<std::filesystem::path> Resources::find(
    std::string_view name, std::initializer_list<std::string_view> folders,
    std::initializer_list<std::string_view> extensions) {
    if (!isSafeName(name)) {
        return std::nullopt;
    }
    // A single copy keeps all candidates of this call under the same root, even if setRoot runs
    // meanwhile.
    const auto base = root();
    for (auto folder : folders) {
        for (auto extension : extensions) {
            auto candidate = base / std::filesystem::path(std::string(folder)) /
                             (std::string(name) + std::string(extension));
            std::error_code error;
            // The error_code overload returns false for a missing or unreadable path instead of
            // throwing, so the search moves on.
            if (std::filesystem::is_regular_file(candidate, error)) {
                return candidate;
            }
        }
    }
    return std::nullopt;
}

}  // namespace platform::ui
