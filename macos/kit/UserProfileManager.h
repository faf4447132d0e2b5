#pragma once
// The signed-in account's own folders under the user's documents folder, and the names of the
// files the program writes there:
//
//   <Documents>/<user name>/coverImage        preview pictures, "<device id>.jpg"
//   <Documents>/<user name>/coverImage/temp   scratch pictures of the preview cache
//   <Documents>/<user name>/Pictures          snapshots
//   <Documents>/<user name>/Movies            recordings
//   <Documents>/<user name>/Movies/.temp      media-player recordings awaiting their final name
//
// The user name is used as one folder name as stored (an e-mail address keeps its dots and
// "@"); a name that could leave the documents folder ("/", NUL, a leading "." or "..") is
// percent-encoded. With no signed-in user name, every path is empty and nothing is created.
//
// One manager exists at a time: made by the first `shareInstance` after a sign-in, dropped by
// `resetInstance` at sign-out. Main thread only.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

inline constexpr std::string_view kRecordFilePrefix = "Ostrevanlive-record-";

class UserProfileManager {
  public:
    static std::shared_ptr<UserProfileManager> shareInstance();
    // Drops the manager; the next `shareInstance` reads the user name the session store
    // holds then.
    static void resetInstance();

    // Sets the paths and creates the missing folders.
    void loadUserData();

    std::string cameraPreviewPath() const;
    std::string cameraPreviewPathTemp() const;
    std::string cameraSnapPath() const { return personalPicturePath_; }
    std::string cameraVideoRecordPath() const { return personalMoviePath_; }
    std::string cameraVideoRecordTempPath() const;
    // "Movies"/Ostrevanlive-record-<local time>.mp4
    std::string cameraVideoRecordPathWithFileName() const;
    // The current local time as "yyyy-MM-dd HH-mm-ss".
    static std::string dateStringWithDate();
    // One second later on the main queue, moves the media player's recordings out of ".temp"
    // into "Movies" under their final names; an existing file is never replaced.
    void renameVideoFileName() const;
    // The final name of a media-player recording ("vlc-record-" + 20 characters of time
    // stamp); none when the name is not one.
    static std::optional<std::string> finalRecordingName(std::string_view name);

    const std::string& personalPath() const { return personalPath_; }
    void setPersonalPath(std::string path) { personalPath_ = std::move(path); }
    const std::string& personalPicturePath() const { return personalPicturePath_; }
    void setPersonalPicturePath(std::string path) { personalPicturePath_ = std::move(path); }
    const std::string& personalMoviePath() const { return personalMoviePath_; }
    void setPersonalMoviePath(std::string path) { personalMoviePath_ = std::move(path); }

  private:
    UserProfileManager() = default;
    static void moveRecordings(const std::string& movies);

    std::string personalPath_;
    std::string personalPicturePath_;
    std::string personalMoviePath_;
};
