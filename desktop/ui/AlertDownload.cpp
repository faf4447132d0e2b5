/*
 * Turns an alert's clip into a local MP4 through a chain of callbacks: start() settles the address
 * and file names, Api::download fills the .ts file, NimbrelP2p::ts2Mp4 writes the work file, and a
 * rename gives it its final name. Whichever step ends the chain calls finish(), which clears up
 * and tells the user. The set behind inFlight() links the two ends: start() enters the .ts path
 * and finish() takes it out.
 */
#include "desktop/ui/AlertDownload.h"

#include <set>
#include <system_error>

#include "desktop/core/Api.h"
#include "desktop/core/Log.h"
#include "desktop/core/NimbrelP2p.h"
#include "desktop/ui/NmbToast.h"
#include "desktop/ui/PathUtil.h"
#include "platform/crypto/Crypto.h"
#include "platform/foundation/StandardPaths.h"

namespace nimbrel {

namespace {

namespace fs = std::filesystem;

constexpr const char* kSuccess = "Download success!";
constexpr const char* kFailure = "Download failed!";
// File names of at most 255 bytes: "alert-" and ".mp4" leave room for this much of the cts.
constexpr size_t kMaxStem = 200;

// The transport-stream paths whose downloads run now (everything runs on the main queue).
std::set<std::string>& inFlight() {
    static std::set<std::string> paths;
    return paths;
}

// The folder without a trailing separator.
fs::path folderOf(const fs::path& path) {
    // lexically_normal() keeps a trailing separator, which leaves the file name empty: "rec/7/"
    // becomes "rec/7" through parent_path(), while "rec/7" is returned as it is.
    fs::path normal = path.lexically_normal();
    return normal.has_filename() ? normal : normal.parent_path();
}

// Compares the paths as text, without touching the disk: the file must sit directly in the folder,
// not deeper.
bool inside(const fs::path& folder, const fs::path& file) {
    return folderOf(file.parent_path()) == folderOf(folder) && file.filename() != "." &&
           file.filename() != "..";
}

void removeQuietly(const fs::path& path) {
    std::error_code ignored;
    fs::remove(path, ignored);
}

void finish(const AlertDownload::Paths& paths, const std::string& failure) {
    inFlight().erase(paths.ts.string());
    // The downloaded transport stream was only the converter's input: it goes either way.
    removeQuietly(paths.ts);
    if (failure.empty()) {
        NmbToast::showTip(kSuccess);
        return;
    }
    debugLog("alert download: " + failure);
    removeQuietly(paths.work);
    NmbToast::showTip(kFailure);
}

}  // namespace

std::optional<AlertDownload::Paths> AlertDownload::pathsFor(const fs::path& recordDir,
                                                            const std::string& cts) {
    std::string stem = platform::safeFileName(cts);
    if (stem.empty()) {
        stem = "%00";
    }
    // A shortened stem has exactly 200 bytes: 135 of the name, a dash and the 64 hex digits of the
    // SHA-256. The digest covers the whole cts, so long values with the same beginning still get
    // different files.
    if (stem.size() > kMaxStem) {
        stem = stem.substr(0, kMaxStem - 65) + "-" + platform::sha256Hex(cts);
    }
    const fs::path folder = folderOf(recordDir);
    const fs::path temp = folder / "Temp";
    Paths paths{temp / ("alert-" + stem + ".ts"), folder / ("alert-" + stem + ".mp4"),
                temp / ("alert-" + stem + ".mp4")};
    if (!inside(temp, paths.ts) || !inside(folder, paths.mp4) || !inside(temp, paths.work)) {
        return std::nullopt;
    }
    return paths;
}

std::optional<std::string> AlertDownload::videoUrl(const Alarms& alarm) {
    if (!alarm.avs) {
        return std::nullopt;
    }
    for (const Avs& entry : *alarm.avs) {
        if (entry.tags == "video") {
            if (entry.url.empty() || entry.url == "null") {
                return std::nullopt;
            }
            return entry.url;
        }
    }
    return std::nullopt;
}

bool AlertDownload::start(const std::string& deviceId, const Alarms& alarm) {
    const auto url = videoUrl(alarm);
    if (!url) {
        return false;
    }
    const auto recordDir = PathUtil::getRecordCacheDir(deviceId);
    const auto paths = recordDir ? pathsFor(*recordDir, alarm.cts) : std::nullopt;
    if (!paths) {
        debugLog("alert download: no record folder for the clip");
        NmbToast::showTip(kFailure);
        return false;
    }
    // insert() yields false when the path is already there, so the test and the entry are one
    // step. From here on each way out has to pass through finish(), or this clip stays blocked.
    if (!inFlight().insert(paths->ts.string()).second) {
        debugLog("alert download: the same clip is still being downloaded");
        return false;
    }
    const Paths files = *paths;
    Api::download(
        *url, files.ts.string(), [files](const std::string& error) { finish(files, error); },
        [files] {
            // A work file left from an earlier run would otherwise pass the size check below even
            // if the converter wrote nothing.
            removeQuietly(files.work);
            NimbrelP2p::ts2Mp4(
                files.ts.string(), files.work.string(),
                [files](std::optional<int64_t> value, std::optional<std::string> error) {
                    std::error_code sizeError;
                    const auto size = fs::file_size(files.work, sizeError);
                    // Success takes no error, an answer of 0 or more and a work file that is not
                    // empty. An answer of -3 without an error text is logged as "conversion
                    // failed: -3".
                    if (error || !value || *value < 0 || sizeError || size == 0) {
                        return finish(files, "conversion failed: " +
                                                 error.value_or(value ? std::to_string(*value)
                                                                      : "no answer"));
                    }
                    std::error_code renameError;
                    fs::rename(files.work, files.mp4, renameError);
                    if (renameError) {
                        return finish(files, "cannot place the clip: " + renameError.message());
                    }
                    finish(files, "");
                });
        });
    return true;
}

size_t AlertDownload::running() {
    return inFlight().size();
}

}  // namespace nimbrel
