#pragma once
// Remembers, per signed-in user, the stream quality the user last chose for each camera. One JSON
// object per user (device id → quality number text) in the folder "CameraStatus" of the
// Documents folder, named after the user (made safe for a file name), written whole and
// atomically after each change. SDK threads read it, so every access takes the store's lock.

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>

class CameraStatusManager {
  public:
    static CameraStatusManager& shareInstance();

    // Loads the current user's file (made empty at once when absent). Without a signed-in user
    // the store holds nothing.
    void loadCameraStatus();
    // Loads the file of `userName` (the part of loading that does not ask the session store).
    void loadCameraStatusForUser(const std::optional<std::string>& userName);
    // The stored quality when the camera still offers it; none otherwise.
    std::optional<std::string> readResolutionWithDid(const std::string& did);
    bool currentResolutionIsAvailable(const std::string& resolution, const std::string& did);
    // Both texts must be non-empty; writes the file.
    void updateResolution(const std::string& resolution, const std::string& did);

    std::optional<std::filesystem::path> curCameraStatusPlistPath() const;
    std::optional<std::map<std::string, std::string>> curCameraStatusDictionary() const;

    CameraStatusManager();

  private:
    bool writeLocked() const;

    mutable std::mutex mutex_;
    std::optional<std::map<std::string, std::string>> dictionary_;
    std::optional<std::filesystem::path> path_;
};
