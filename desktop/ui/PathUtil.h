// The folders of the client: the download folder (chosen in the settings dialog) with each
// account's recordings and pictures below it, and the crash folder. Names that come from outside
// (account names, device ids) are made safe before they become folder names, so none can leave
// its folder.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace nimbrel {

struct Config {
    // The working directory followed by "cache", fixed at first use.
    static const std::filesystem::path& defaultCacheDir();
    // "$XDG_STATE_HOME/nimbrel_desk/crash" (~/.local/state when unset), fixed at first use.
    static const std::filesystem::path& logCacheDir();
};

class PathUtil {
  public:
    // The stored download folder, or the default one.
    static std::filesystem::path appCacheDir();
    // Creates `path` with its missing parents; the path, or nothing when that failed.
    static std::optional<std::filesystem::path> createCacheDir(const std::filesystem::path& path);
    // <base>/<account>/record/<device>/ and <base>/<account>/image/<device>/, created.
    static std::optional<std::filesystem::path> getRecordCacheDir(const std::string& deviceId);
    static std::optional<std::filesystem::path> getImageCacheDir(const std::string& deviceId);
    // <base>/<account>/record/ and <base>/<account>/image/, not created.
    static std::filesystem::path accountRecordDir();
    static std::filesystem::path accountImageDir();
};

}  // namespace nimbrel
