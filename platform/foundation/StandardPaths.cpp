/*
 * Finds the user's folders from environment variables, each with a fallback. Variables count only
 * when absolute; otherwise the path is built on the home folder, which itself falls back to the
 * password database and then to "/". The documents folder needs one step more, a small parser for
 * user-dirs.dirs in the config folder. Nothing is cached, so a changed environment or file shows
 * in the next call. The file-name encoder is independent of all this.
 */
#include "platform/foundation/StandardPaths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <vector>

namespace platform {
namespace {

std::optional<std::filesystem::path> absoluteEnv(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') {
        return std::nullopt;
    }
    std::filesystem::path path(value);
    // Relative values are invalid by the base-directory rules and are ignored.
    if (!path.is_absolute()) {
        return std::nullopt;
    }
    return path;
}

// The value of XDG_<key>_DIR in a user-dirs.dirs file: a double-quoted text,
// "$HOME" or "$HOME/..." or an absolute path, with backslash escapes.
std::optional<std::filesystem::path> userDir(const std::filesystem::path& file,
                                             std::string_view key) {
    std::ifstream in(file);
    if (!in) {
        return std::nullopt;
    }
    const std::string wanted = "XDG_" + std::string(key) + "_DIR";
    std::optional<std::filesystem::path> result;
    std::string line;
    while (std::getline(in, line)) {
        std::string_view rest(line);
        while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) {
            rest.remove_prefix(1);
        }
        // Only a prefix test: XDG_DOCUMENTS_DIR_OLD passes it too, but is dropped below, where "="
        // must follow.
        if (rest.substr(0, wanted.size()) != wanted) {
            continue;
        }
        rest.remove_prefix(wanted.size());
        while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) {
            rest.remove_prefix(1);
        }
        if (rest.empty() || rest.front() != '=') {
            continue;
        }
        rest.remove_prefix(1);
        if (rest.empty() || rest.front() != '"') {
            continue;
        }
        rest.remove_prefix(1);
        std::string value;
        bool closed = false;
        for (size_t i = 0; i < rest.size(); ++i) {
            char c = rest[i];
            // A backslash makes the next character literal, so an escaped quote does not end the
            // value. One at the very end of the line stands for itself.
            if (c == '\\' && i + 1 < rest.size()) {
                value += rest[++i];
            } else if (c == '"') {
                closed = true;
                break;
            } else {
                value += c;
            }
        }
        // A line without its closing quote is ignored, and an earlier valid assignment stands.
        if (!closed) {
            continue;
        }
        std::filesystem::path path;
        if (value == "$HOME") {
            path = homeDir();
        } else if (value.rfind("$HOME/", 0) == 0) {
            // Drops the six characters of "$HOME/", so "$HOME/Docs" becomes Docs under the home
            // folder.
            path = homeDir() / value.substr(6);
        } else if (!value.empty() && value.front() == '/') {
            path = value;
        } else {
            continue;
        }
        result = path.lexically_normal();  // the last assignment wins, as in the shell
    }
    return result;
}

}  // namespace

std::filesystem::path homeDir() {
    if (auto home = absoluteEnv("HOME")) {
        return *home;
    }
    std::vector<char> buffer(16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    // A user without an entry gives 0 with a null result, so both are tested. pw_dir points into
    // the buffer, and the returned path copies it before the buffer goes.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
        found != nullptr && found->pw_dir != nullptr && found->pw_dir[0] == '/') {
        return found->pw_dir;
    }
    return "/";
}

std::filesystem::path configHome() {
    if (auto dir = absoluteEnv("XDG_CONFIG_HOME")) {
        return *dir;
    }
    return homeDir() / ".config";
}

std::filesystem::path cachesDir() {
    if (auto dir = absoluteEnv("XDG_CACHE_HOME")) {
        return *dir;
    }
    return homeDir() / ".cache";
}

std::filesystem::path configDir(std::string_view program) {
    return configHome() / std::filesystem::path(std::string(program));
}

std::filesystem::path documentsDir() {
    if (auto dir = userDir(configHome() / "user-dirs.dirs", "DOCUMENTS")) {
        return *dir;
    }
    return homeDir() / "Documents";
}

std::string safeFileName(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // Stays true until the first character that is not a dot, so "..a.b" becomes "%2E%2Ea.b".
    bool leadingDots = true;
    for (char c : text) {
        if (c != '.') {
            leadingDots = false;
        }
        switch (c) {
            case '/':
                out += "%2F";
                break;
            case '\0':
                out += "%00";
                break;
            // Without this, "/" and the literal text "%2F" would both give "%2F"; the latter now
            // becomes "%252F".
            case '%':
                out += "%25";
                break;
            case '.':
                out += leadingDots ? "%2E" : ".";
                break;
            default:
                out += c;
        }
    }
    return out;
}

}  // namespace platform
