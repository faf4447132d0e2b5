/*
 * Builds recording paths under the user's Documents folder and keeps text settings in the
 * user-defaults store, while the audio-session hooks simply succeed. Asking for a recording path
 * also creates the device's folder when needed, and an empty path means there is nowhere to write.
 */
#include "macos/live/TQCommonTool.h"

#include <ctime>
#include <system_error>

#include "macos/support/DLog.h"
#include "platform/foundation/StandardPaths.h"
#include "platform/foundation/UserDefaults.h"

namespace fs = std::filesystem;

bool TQCommonTool::initAudioSessionForRecord() {
    return true;
}

bool TQCommonTool::initAudioSessionForPlayer() {
    return true;
}

bool TQCommonTool::exitAudioSession() {
    return true;
}

fs::path TQCommonTool::getCameraFolder(const std::string& did) {
    const fs::path path = platform::documentsDir() / platform::safeFileName(did);
    // With an error code passed in, these filesystem calls report failure without throwing.
    std::error_code ec;
    if (!fs::is_directory(path, ec)) {
        // A file of that name is left alone (it is the user's): then there is no folder.
        fs::create_directories(path, ec);
        // Checks the outcome rather than ec, so a folder that someone else created meanwhile still
        // counts.
        if (!fs::is_directory(path, ec)) {
            DLog("PP path=" + path.string() + " could not be made");
            return {};
        }
    }
    DLog("PP path=" + path.string());
    return path;
}

std::string TQCommonTool::GetRecordFileNameWithSnCode(const std::string& did) {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    // The stamp takes 19 characters plus the terminator, so it fits.
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d_%H-%M-%S", &tm);
    return did + "_" + stamp + ".mp4";
}

fs::path TQCommonTool::GetRecordPathWithSNCode(const std::string& did,
                                               const std::string& fileName) {
    const fs::path folder = getCameraFolder(did);
    // Joining the name to an empty folder would give a relative path in the working directory.
    if (folder.empty())
        return {};
    return folder / platform::safeFileName(fileName);
}

void TQCommonTool::saveNSStringToUserDefaultsWithKey(const std::string& key,
                                                     const std::string& value) {
    platform::UserDefaults& defaults = platform::UserDefaults::standard();
    defaults.set(key, value);
    defaults.synchronize();
}

std::optional<std::string> TQCommonTool::getNSStringValueWithKey(const std::string& key) {
    const auto value = platform::UserDefaults::standard().object(key);
    // A stored value that is not text counts as absent.
    if (!value || !value->is_string())
        return std::nullopt;
    return value->get<std::string>();
}
