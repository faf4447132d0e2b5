/*
 * Maps memory-card status texts to TFStatus and back through one table, and picks the localised
 * text for the full-storage mode; tfCardStatus sends the record's raw status through the same
 * table.
 */
#include "macos/device/StorageConfig.h"

#include <array>

#include "macos/device/RecordIO.h"
#include "macos/support/CameraUtils.h"

// clang-format off
#define ZQ_LOCAL_STOR_FIELDS(X) \
    X(enable) X(storageType) X(writeMode) X(triggerMode) X(nasPath) X(playUrlRoot) X(policies) \
    X(quality) X(ecoRecordDurationLimit) X(remoteTFUrl)
// clang-format on
// clang-format off
#define ZQ_CLOUD_STOR_FIELDS(X) \
    X(enable) X(quality) X(ecoRecordDurationLimit) X(policies)
// clang-format on
// clang-format off
#define ZQ_TF_CARD_FIELDS(X) \
    X(status) X(label) X(serialNo) X(manufacturerId) X(manufactureDate) X(oemId) X(hwReversion) \
    X(fwReversion) X(capacityBytes) X(freespaceBytes)
// clang-format on

ZQ_RECORD_IO(LocalStorConfig, ZQ_LOCAL_STOR_FIELDS)
ZQ_RECORD_IO(CloudStorConfig, ZQ_CLOUD_STOR_FIELDS)
ZQ_RECORD_IO(TfCardConfig, ZQ_TF_CARD_FIELDS)

namespace {
// Position i holds the raw text of enumerator i, so the digit is one more than the enum value: "1"
// is index 0, NoCard, and "6" is index 5, NotSupportFileSystem. Both directions rely on this
// order.
constexpr std::array<std::string_view, 6> kTFStatusRaw = {"1", "2", "3", "4", "5", "6"};
}

std::optional<TFStatus> TFStatusFromRawValue(std::string_view raw) {
    for (std::size_t i = 0; i < kTFStatusRaw.size(); ++i) {
        if (kTFStatusRaw[i] == raw) {
            return static_cast<TFStatus>(i);
        }
    }
    return std::nullopt;
}

std::string_view rawValue(TFStatus status) {
    return kTFStatusRaw[static_cast<std::size_t>(status)];
}

std::string LocalStorConfig::cardWriteMode(const std::optional<std::string>& writeMode) {
    return CameraLocalizedString(writeMode == "1" ? "set_tfcard_full_action_cover"
                                                  : "set_tfcard_full_action_stop");
}

TFStatus TfCardConfig::tfCardStatus() const {
    // Two fallbacks meet in NoCard: an absent status becomes "1", which the table maps there,
    // while a text such as "7" matches no entry and takes the second value_or.
    return TFStatusFromRawValue(status.value_or("1")).value_or(TFStatus::NoCard);
}
