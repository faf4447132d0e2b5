/*
 * Works out the signed-in account's folders, creates them, and names the recordings stored there.
 * The shared instance is made on demand: shareInstance builds it and runs loadUserData, and the
 * path getters then join fixed names onto the stored strings. These do not follow a change of user
 * by themselves, so resetInstance or another loadUserData has to come between two accounts.
 * Media-player recordings take a second path: renameVideoFileName schedules moveRecordings, which
 * asks finalRecordingName about each file and moves the matches.
 */
#include "macos/kit/UserProfileManager.h"

#include <fcntl.h>
#include <stdio.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <mutex>

#include "macos/kit/DQCacheFileManager.h"
#include "macos/session/Login.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/StandardPaths.h"

namespace fs = std::filesystem;

namespace {

// The preview cache reaches the manager from background queues, so the pointer is guarded.
std::mutex g_instanceMutex;
std::shared_ptr<UserProfileManager> g_instance;
// An empty folder stays empty, so signed-out paths do not turn into relative ones such as "temp".
std::string join(const std::string& folder, std::string_view name) {
    if (folder.empty()) {
        return {};
    }
    return (fs::path(folder) / std::string(name)).string();
}

void makeIfMissing(const std::string& folder, const std::string& name) {
    if (!folder.empty() && !DQCacheFileManager::isFileExists(join(folder, name))) {
        DQCacheFileManager::newFilePathWithPath(folder, name);
    }
}

// Moves without ever replacing what is at the target.
bool moveNoReplace(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return true;
    }
    // Other errors, an existing target (EEXIST) among them, are final; just a missing feature
    // leads to the fallback.
    if (errno != EINVAL && errno != ENOSYS) {
        return false;
    }
    // A file system without the no-replace flag: a hard link fails on an existing target.
    if (::link(from.c_str(), to.c_str()) != 0) {
        return false;
    }
    ::unlink(from.c_str());
    return true;
}

}  // namespace

std::shared_ptr<UserProfileManager> UserProfileManager::shareInstance() {
    std::lock_guard guard(g_instanceMutex);
    if (!g_instance) {
        // Plain new, since make_shared cannot reach the private constructor.
        g_instance = std::shared_ptr<UserProfileManager>(new UserProfileManager());
        g_instance->loadUserData();
    }
    return g_instance;
}

void UserProfileManager::resetInstance() {
    // Declared before the guard so that it is destroyed after it: the reference given up here is
    // released once the mutex is free.
    std::shared_ptr<UserProfileManager> dropped;
    std::lock_guard guard(g_instanceMutex);
    dropped.swap(g_instance);
}

void UserProfileManager::loadUserData() {
    const auto user = Login::curUsername();
    if (!user || user->empty()) {
        personalPath_.clear();
        personalPicturePath_.clear();
        personalMoviePath_.clear();
        return;
    }
    const std::string documents = DQCacheFileManager::documentDirectoryPath();
    const std::string folderName = platform::safeFileName(*user);
    const std::string base = join(documents, folderName);
    if (!DQCacheFileManager::isFileExists(base)) {
        DQCacheFileManager::newFilePathDocumentWithName(folderName);
        makeIfMissing(base, "coverImage");
        makeIfMissing(join(base, "coverImage"), "temp");
    }
    personalPath_ = base;
    personalPicturePath_ = join(base, "Pictures");
    personalMoviePath_ = join(base, "Movies");
    // Repeated for a base folder that already existed, so a single deleted subfolder comes back;
    // parents go before their children.
    makeIfMissing(base, "Pictures");
    makeIfMissing(base, "Movies");
    makeIfMissing(personalMoviePath_, ".temp");
    makeIfMissing(base, "coverImage");
    makeIfMissing(join(base, "coverImage"), "temp");
}

std::string UserProfileManager::cameraPreviewPath() const {
    return join(personalPath_, "coverImage");
}

std::string UserProfileManager::cameraPreviewPathTemp() const {
    return join(cameraPreviewPath(), "temp");
}

std::string UserProfileManager::cameraVideoRecordTempPath() const {
    return join(personalMoviePath_, ".temp");
}

std::string UserProfileManager::cameraVideoRecordPathWithFileName() const {
    return join(personalMoviePath_, std::string(kRecordFilePrefix) + dateStringWithDate() + ".mp4");
}

std::string UserProfileManager::dateStringWithDate() {
    const std::time_t now = std::chrono::system_clock::to_time_t(platform::Clock::wall());
    std::tm local{};
    localtime_r(&now, &local);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H-%M-%S", &local);
    return buffer;
}

std::optional<std::string> UserProfileManager::finalRecordingName(std::string_view name) {
    constexpr std::string_view marker = "vlc-record-";
    const auto at = name.find(marker);
    if (at == std::string_view::npos) {
        return std::nullopt;
    }
    // 20 characters (not bytes), so a multi-byte character is never cut in two.
    std::string_view rest = name.substr(at + marker.size());
    // Counts UTF-8 characters by skipping continuation bytes (10xxxxxx), so a two-byte letter
    // counts once. A rest of "abcdefghijklmnopqrstuvwxyz.ts" is cut after "t" and yields the
    // prefix + "abcdefghijklmnopqrst.mov".
    size_t end = 0;
    int count = 0;
    while (end < rest.size() && count < 20) {
        ++end;
        while (end < rest.size() && (static_cast<unsigned char>(rest[end]) & 0xC0) == 0x80) {
            ++end;
        }
        ++count;
    }
    // A shorter name carries no whole time stamp; it stays where it is.
    if (count < 20) {
        return std::nullopt;
    }
    return std::string(kRecordFilePrefix) + std::string(rest.substr(0, end)) + ".mov";
}

void UserProfileManager::renameVideoFileName() const {
    const std::string movies = personalMoviePath_;
    if (movies.empty()) {
        return;
    }
    // The path is captured by value, so the move still works on this account's folder if the
    // manager is dropped within the second.
    platform::dispatch::after(std::chrono::seconds(1), platform::dispatch::mainQueue(),
                              [movies] { moveRecordings(movies); });
}

void UserProfileManager::moveRecordings(const std::string& movies) {
    const std::string temp = join(movies, ".temp");
    // When no listing comes back, the loop has nothing to do.
    for (const auto& name :
         DQCacheFileManager::subFilesPathsWithFilePath(temp).value_or(std::vector<std::string>{})) {
        if (auto final = finalRecordingName(name)) {
            // On a clash, for example two names with the same 20 characters after the marker, the
            // later file stays in ".temp".
            moveNoReplace(join(temp, name), join(movies, *final));
        }
    }
}
