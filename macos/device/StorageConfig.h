#pragma once
// How a camera records (to its memory card or network storage, and to the cloud) and the state of
// its memory card, as its device record reports them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "macos/device/SettingsRecords.h"
#include "macos/support/ResultModel.h"
#include "platform/json/Json.h"

enum class TFStatus { NoCard, Normal, Error, Deleting, Formatting, NotSupportFileSystem };

// The case whose raw text ("1" to "6") equals `rawValue` exactly; none for any other text.
std::optional<TFStatus> TFStatusFromRawValue(std::string_view rawValue);
std::string_view rawValue(TFStatus status);

struct LocalStorConfig : ResultModel {
    std::optional<bool> enable;
    std::optional<std::string> storageType;
    std::optional<std::string> writeMode;
    std::optional<std::string> triggerMode;
    std::optional<std::string> nasPath;
    std::optional<std::string> playUrlRoot;
    std::optional<std::vector<Policy>> policies;
    std::optional<std::string> quality;
    std::optional<std::int64_t> ecoRecordDurationLimit;
    std::optional<std::string> remoteTFUrl;

    // The localised text of what the camera does when its storage is full: overwrite for exactly
    // "1", stop for anything else. Reads the argument only, never the record's `writeMode`.
    static std::string cardWriteMode(const std::optional<std::string>& writeMode);
};

struct CloudStorConfig : ResultModel {
    std::optional<bool> enable;
    std::optional<std::string> quality;
    std::optional<std::int64_t> ecoRecordDurationLimit;
    std::optional<std::vector<Policy>> policies;
};

struct TfCardConfig : ResultModel {
    std::optional<std::string> status;
    std::optional<std::string> label;
    std::optional<std::string> serialNo;
    std::optional<std::string> manufacturerId;
    std::optional<std::string> manufactureDate;
    std::optional<std::string> oemId;
    std::optional<std::string> hwReversion;
    std::optional<std::string> fwReversion;
    std::optional<std::string> capacityBytes;
    std::optional<std::string> freespaceBytes;

    // The card's state; an absent or unknown status is no card.
    TFStatus tfCardStatus() const;
};

void from_json(const platform::Json& j, LocalStorConfig& r);
void to_json(platform::Json& j, const LocalStorConfig& r);
void from_json(const platform::Json& j, CloudStorConfig& r);
void to_json(platform::Json& j, const CloudStorConfig& r);
void from_json(const platform::Json& j, TfCardConfig& r);
void to_json(platform::Json& j, const TfCardConfig& r);
