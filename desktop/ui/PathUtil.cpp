/*
 * Works out where the client keeps its files. The two Config folders are computed once and held in
 * statics, while the download base is read from the user defaults on each call, so a changed
 * setting counts from the next call on. The account folders hang off that base and the current
 * user name, and the per-device getters create theirs before returning them.
 */
#include "desktop/ui/PathUtil.h"

#include <cstdlib>
#include <system_error>

#include "desktop/core/AppSession.h"
#include "desktop/ui/Env.h"
#include "platform/foundation/StandardPaths.h"
#include "platform/foundation/UserDefaults.h"

namespace nimbrel {

namespace fs = std::filesystem;

namespace {

fs::path currentDir() {
    std::error_code ec;
    fs::path dir = fs::current_path(ec);
    // The working directory can be unreadable, for instance after it was deleted; the relative "."
    // stands in then.
    return ec ? fs::path(".") : dir;
}

fs::path accountDir() {
    return PathUtil::appCacheDir() / platform::safeFileName(AppSession::userName);
}

// A trailing separator, as callers join file names straight onto the folder.
fs::path asFolder(fs::path path) {
    return path / "";
}

}  // namespace

const fs::path& Config::defaultCacheDir() {
    static const fs::path dir = currentDir() / "cache";
    return dir;
}

const fs::path& Config::logCacheDir() {
    static const fs::path dir = [] {
        const char* state = std::getenv("XDG_STATE_HOME");
        // A relative value is ignored just like a missing one, and the folder under the home
        // directory is used.
        fs::path base = state != nullptr && fs::path(state).is_absolute()
                            ? fs::path(state)
                            : platform::homeDir() / ".local" / "state";
        return base / "nimbrel_desk" / "crash";
    }();
    return dir;
}

fs::path PathUtil::appCacheDir() {
    const std::string stored = platform::UserDefaults::standard().stringForKey(keyAppCacheDir());
    return stored.empty() ? Config::defaultCacheDir() : fs::path(stored);
}

std::optional<fs::path> PathUtil::createCacheDir(const fs::path& path) {
    std::error_code ec;
    if (fs::is_directory(path, ec)) {
        return path;
    }
    fs::create_directories(path, ec);
    // The result of create_directories() is no guide, as it is also false when nothing had to be
    // created, so the folder itself is checked.
    if (ec || !fs::is_directory(path, ec)) {
        return std::nullopt;
    }
    return path;
}

fs::path PathUtil::accountRecordDir() {
    return asFolder(accountDir() / "record");
}

fs::path PathUtil::accountImageDir() {
    return asFolder(accountDir() / "image");
}

std::optional<fs::path> PathUtil::getRecordCacheDir(const std::string& deviceId) {
    return createCacheDir(asFolder(accountDir() / "record" / platform::safeFileName(deviceId)));
}

std::optional<fs::path> PathUtil::getImageCacheDir(const std::string& deviceId) {
    return createCacheDir(asFolder(accountDir() / "image" / platform::safeFileName(deviceId)));
}

}  // namespace nimbrel
