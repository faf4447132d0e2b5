/*
 * Finds a name for this computer by trying a machine-info file, then gethostname, then the
 * caller's fallback, moving on when a source fails or gives an empty name. The short form of
 * hostName only supplies the usual path. The file is read again on each call, so nothing is
 * cached.
 */
#include "platform/foundation/Host.h"

#include <limits.h>
#include <unistd.h>

#include <fstream>
#include <optional>

namespace platform {
namespace {

// The value of KEY=value in an environment-style file: the value may be
// double- or single-quoted; backslash escapes apply outside single quotes.
std::optional<std::string> readAssignment(const std::filesystem::path& file, std::string_view key) {
    std::ifstream in(file);
    if (!in) {
        return std::nullopt;
    }
    std::optional<std::string> result;
    std::string line;
    while (std::getline(in, line)) {
        std::string_view rest(line);
        while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) {
            rest.remove_prefix(1);
        }
        // The "=" test keeps a longer key with the same beginning from matching. It runs only
        // after the prefix matched, so the substr position is within the line.
        if (rest.substr(0, key.size()) != key || rest.substr(key.size(), 1) != "=") {
            continue;
        }
        rest.remove_prefix(key.size() + 1);
        std::string value;
        char quote = 0;
        for (size_t i = 0; i < rest.size(); ++i) {
            const char c = rest[i];
            if (quote == '\'') {
                if (c == '\'') {
                    quote = 0;
                } else {
                    value += c;
                }
            } else if (c == '\\' && i + 1 < rest.size()) {
                // A backslash at the very end of the line has nothing to escape and is kept as it
                // is.
                value += rest[++i];
            } else if (quote == '"') {
                if (c == '"') {
                    quote = 0;
                } else {
                    value += c;
                }
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == ' ' || c == '\t') {
                break;  // an unquoted blank ends the value
            } else {
                value += c;
            }
        }
        // A line with an unclosed quote is ignored, and an earlier good assignment stays in force.
        const bool ok = quote == 0;
        if (ok) {
            result = value;  // the last assignment wins
        }
    }
    return result;
}

}  // namespace

std::string hostName(std::string_view fallback) {
    return hostName(fallback, "/etc/machine-info");
}

std::string hostName(std::string_view fallback, const std::filesystem::path& machineInfoFile) {
    if (auto pretty = readAssignment(machineInfoFile, "PRETTY_HOSTNAME")) {
        if (!pretty->empty()) {
            return *pretty;
        }
    }
    // The zeroed buffer and the length of one less keep the name terminated even if gethostname
    // cuts it short.
    char name[HOST_NAME_MAX + 1] = {};
    if (::gethostname(name, sizeof name - 1) == 0 && name[0] != '\0') {
        return name;
    }
    return std::string(fallback);
}

}  // namespace platform
