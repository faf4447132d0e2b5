#pragma once
// Small helpers of the live layer: the audio-session hooks (the platform has no audio session to
// set up, so they only answer true), the per-camera folder in the user's Documents folder with
// its recording names, and two text preferences in the program's user-defaults store.

#include <filesystem>
#include <optional>
#include <string>

class TQCommonTool {
  public:
    static bool initAudioSessionForRecord();
    static bool initAudioSessionForPlayer();
    static bool exitAudioSession();

    // Documents/<device id>, made (with any missing parents) when it is not a folder. The id is
    // made safe as a file name first, so it never leaves Documents. Empty when the folder cannot
    // be made (a file of that name is never removed).
    static std::filesystem::path getCameraFolder(const std::string& did);
    // "<device id>_<yyyy-MM-dd_HH-mm-ss>.mp4" at the current local time.
    static std::string GetRecordFileNameWithSnCode(const std::string& did);
    // The file name inside getCameraFolder(did).
    static std::filesystem::path GetRecordPathWithSNCode(const std::string& did,
                                                         const std::string& fileName);

    static void saveNSStringToUserDefaultsWithKey(const std::string& key, const std::string& value);
    // The text stored under the key, or none.
    static std::optional<std::string> getNSStringValueWithKey(const std::string& key);
};
