// The download of an alert's clip: the transport stream the service delivers goes into the
// "Temp" folder of the device's record folder, the native plugin converts it into an MP4 in the
// record folder, and only then does the user hear of success. One download per file runs at a
// time; a failure leaves no file of it behind and says so.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "desktop/core/AlarmRecords.h"

namespace nimbrel {

class AlertDownload {
  public:
    struct Paths {
        std::filesystem::path ts;    // <record>/Temp/alert-<cts>.ts
        std::filesystem::path mp4;   // <record>/alert-<cts>.mp4
        std::filesystem::path work;  // <record>/Temp/alert-<cts>.mp4, the conversion's output
    };

    // The files of the alert with that `cts` in `recordDir`. The `cts` goes through the
    // safe-name rule and is shortened (with a digest of the whole) when the name would be too
    // long for the file system; nothing when the names would leave the folder all the same.
    static std::optional<Paths> pathsFor(const std::filesystem::path& recordDir,
                                         const std::string& cts);
    // The address of the alert's first "video" media entry, or nothing.
    static std::optional<std::string> videoUrl(const Alarms& alarm);

    // Starts the download of the alert's clip; an alert without a clip does nothing. Returns
    // whether a download was started (false too while one of the same file still runs).
    static bool start(const std::string& deviceId, const Alarms& alarm);
    // Downloads under way.
    static size_t running();
};

}  // namespace nimbrel
