/*
 * Keeps one map of camera id to quality number in memory for the loaded user and mirrors it to
 * that user's JSON file. A load decides whether the store is active: until one succeeds, reads
 * give none and updates are dropped. Updates change the map and rewrite the whole file under the
 * same lock, while reads also check the stored number against the camera's present quality list.
 */
#include "macos/live/CameraStatusManager.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "macos/live/CameraFacadeLink.h"
#include "macos/session/Login.h"
#include "platform/foundation/StandardPaths.h"
#include "platform/json/Json.h"

namespace {

std::filesystem::path folder() {
    return platform::documentsDir() / "CameraStatus";
}

}  // namespace

CameraStatusManager& CameraStatusManager::shareInstance() {
    static CameraStatusManager instance;
    return instance;
}

CameraStatusManager::CameraStatusManager() {
    std::error_code ec;
    std::filesystem::create_directories(folder(), ec);
}

void CameraStatusManager::loadCameraStatus() {
    loadCameraStatusForUser(Login::curUsername());
}

void CameraStatusManager::loadCameraStatusForUser(const std::optional<std::string>& userName) {
    std::lock_guard guard(mutex_);
    // Cleared before anything can fail, so an early return never leaves the previous user's
    // choices readable or writable.
    dictionary_.reset();
    path_.reset();
    if (!userName || userName->empty()) {
        return;
    }
    std::error_code ec;
    std::filesystem::create_directories(folder(), ec);
    path_ = folder() / (platform::safeFileName(*userName) + ".json");
    if (!std::filesystem::exists(*path_, ec)) {
        // An empty map differs from none: it marks the store as loaded, so updateResolution may
        // add to it.
        dictionary_.emplace();
        writeLocked();
        return;
    }
    std::ifstream in(*path_, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const auto json = platform::parse(text.str());
    if (!in || !json || !json->is_object()) {
        // Unreadable: nothing is kept or written until the next load.
        return;
    }
    std::map<std::string, std::string> values;
    // Values that are not text are skipped and so vanish from the file at the next write:
    // {"a":"2","b":3} loads only a.
    for (const auto& [key, value] : json->items()) {
        if (value.is_string()) {
            values[key] = value.get<std::string>();
        }
    }
    dictionary_ = std::move(values);
}

std::optional<std::string> CameraStatusManager::readResolutionWithDid(const std::string& did) {
    std::optional<std::string> value;
    {
        std::lock_guard guard(mutex_);
        if (!dictionary_) {
            return std::nullopt;
        }
        auto it = dictionary_->find(did);
        if (it == dictionary_->end() || it->second.empty()) {
            return std::nullopt;
        }
        value = it->second;
    }
    // The facade is asked outside the lock.
    if (!currentResolutionIsAvailable(*value, did)) {
        // The entry stays stored, so it counts again if the camera later offers that quality.
        return std::nullopt;
    }
    return value;
}

bool CameraStatusManager::currentResolutionIsAvailable(const std::string& resolution,
                                                       const std::string& did) {
    auto list = cameraFacade()->getCameraReslutionArray(did);
    if (!list) {
        return false;
    }
    for (const auto& entry : *list) {
        // Compared as text, so "2" does not match "02".
        if (entry.number == resolution) {
            return true;
        }
    }
    return false;
}

void CameraStatusManager::updateResolution(const std::string& resolution, const std::string& did) {
    if (resolution.empty() || did.empty()) {
        return;
    }
    std::lock_guard guard(mutex_);
    if (!dictionary_) {
        return;
    }
    (*dictionary_)[did] = resolution;
    writeLocked();
}

// The caller must hold mutex_, which is not recursive and so is not taken again here. After an
// unreadable file path_ is set but dictionary_ is not, and the check below keeps that file from
// being overwritten.
bool CameraStatusManager::writeLocked() const {
    if (!path_ || !dictionary_) {
        return false;
    }
    platform::Json json = platform::Json::object();
    for (const auto& [key, value] : *dictionary_) {
        json[key] = value;
    }
    const std::string text = json.dump(2);
    auto temp = *path_;
    // The process id keeps two running copies of the program from sharing one temporary file.
    temp += ".tmp-" + std::to_string(::getpid());
    {
        // The inner scope closes the stream before the rename, which then replaces the old file in
        // one step.
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << text;
        out.flush();
        if (!out) {
            std::error_code ec;
            std::filesystem::remove(temp, ec);
            return false;
        }
    }
    std::error_code ec;
    std::filesystem::rename(temp, *path_, ec);
    if (ec) {
        std::filesystem::remove(temp, ec);
        return false;
    }
    return true;
}

std::optional<std::filesystem::path> CameraStatusManager::curCameraStatusPlistPath() const {
    std::lock_guard guard(mutex_);
    return path_;
}

std::optional<std::map<std::string, std::string>> CameraStatusManager::curCameraStatusDictionary()
    const {
    std::lock_guard guard(mutex_);
    return dictionary_;
}
