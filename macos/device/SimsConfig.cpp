/*
 * Derives card presence, authorisation and display texts from the raw text fields of the SIM
 * records. A slot's ICCID comes first: haveNoSimCard reads it, and both authorisation rules, the
 * slot's status text and the card count build on that answer before they look at src or carrier.
 * Statuses pass through statusOf, which turns absent and unrecognised text alike into Unknow, so
 * the switches need no case for bad input. Nothing is cached; the fields are read anew at each
 * call.
 */
#include "macos/device/SimsConfig.h"

#include "macos/device/RecordIO.h"
#include "macos/support/CameraUtils.h"

// clang-format off
#define ZQ_SIMS_FIELDS(X) \
    X(carrier1) X(carrier2) X(enable1) X(enable2) X(iccid1) X(iccid2) X(networkMode1) \
    X(networkMode2) X(status1) X(status2) X(supplier1) X(supplier2) X(tag1) X(tag2) \
    X(webMgtUrl1) X(webMgtUrl2) X(src1) X(src2)
// clang-format on
// clang-format off
#define ZQ_SIM_STATUS_FIELDS(X) \
    X(onlineStatus) X(flowStatus)
// clang-format on

ZQ_RECORD_IO(SimsConfig, ZQ_SIMS_FIELDS)
ZQ_RECORD_IO(SimStatusModel, ZQ_SIM_STATUS_FIELDS)

namespace {

// The digit is cast straight to the enumerator at that position, so the order of cases in E
// matters: "2" gives Offline for SimOnlineStatus and NoData for SimFlowStatus. Reordering either
// enum changes the meaning of the raw texts.
template <class E>
std::optional<E> fromRaw(std::string_view raw) {
    if (raw == "0") {
        return static_cast<E>(0);
    }
    if (raw == "1") {
        return static_cast<E>(1);
    }
    if (raw == "2") {
        return static_cast<E>(2);
    }
    return std::nullopt;
}

template <class E>
E statusOf(const std::optional<std::string>& raw) {
    // An absent field and a text such as "7" both end as Unknow, the latter through value_or.
    return raw ? fromRaw<E>(*raw).value_or(E::Unknow) : E::Unknow;
}

// Indexed by enumerator value in both rawValue overloads, so a new enum case needs an entry here,
// or the lookup reads past the end.
constexpr std::string_view kRaw[] = {"0", "1", "2"};

}  // namespace

std::optional<SimOnlineStatus> SimOnlineStatusFromRawValue(std::string_view raw) {
    return fromRaw<SimOnlineStatus>(raw);
}

std::optional<SimFlowStatus> SimFlowStatusFromRawValue(std::string_view raw) {
    return fromRaw<SimFlowStatus>(raw);
}

std::string_view rawValue(SimOnlineStatus status) {
    return kRaw[static_cast<int>(status)];
}

std::string_view rawValue(SimFlowStatus status) {
    return kRaw[static_cast<int>(status)];
}

std::optional<std::string> SimsConfig::enableSimIccid() const {
    return enable1 ? iccid1 : iccid2;
}

bool SimsConfig::showNativeNav() const {
    const std::optional<std::string>& supplier = enable1 ? supplier1 : supplier2;
    // An absent supplier also differs from "tuge", so it gives true.
    return supplier != "tuge";
}

bool SimsConfig::haveNoSimCard(bool isSim1) const {
    return CameraUtils::isEmptyStr(isSim1 ? iccid1 : iccid2);
}

bool SimsConfig::isUnauthorizationSim(bool isSim1) const {
    return !haveNoSimCard(isSim1) && CameraUtils::isEmptyStr(isSim1 ? src1 : src2);
}

bool SimsConfig::isAuthorizationSim(bool isSim1) const {
    const std::optional<std::string>& src = isSim1 ? src1 : src2;
    // The emptiness test must come before the dereference, since it rules out an absent src. A
    // card whose src starts with "1p:" is neither authorised here nor unauthorised in
    // isUnauthorizationSim.
    return !haveNoSimCard(isSim1) && !CameraUtils::isEmptyStr(src) &&
           !device_io::hasPrefix(*src, "1p:");
}

SimOnlineStatus SimsConfig::simOnlineStatus(bool isSim1) const {
    return statusOf<SimOnlineStatus>(isSim1 ? status1 : status2);
}

std::string SimsConfig::simOnlineStatusString(bool isSim1) const {
    if (haveNoSimCard(isSim1)) {
        return CameraLocalizedString("set_sim_no");
    }
    // A card without a carrier reads as unknown even when its status is "1".
    if (CameraUtils::isEmptyStr(isSim1 ? carrier1 : carrier2)) {
        return CameraLocalizedString("set_unknown");
    }
    switch (simOnlineStatus(isSim1)) {
        case SimOnlineStatus::Normal:
            return CameraLocalizedString("set_sim_normal");
        case SimOnlineStatus::Offline:
            return CameraLocalizedString("set_sim_unusual");
        case SimOnlineStatus::Unknow:
            break;
    }
    return CameraLocalizedString("set_unknown");
}

std::int64_t SimsConfig::haveSimsCount() const {
    std::int64_t count = 0;
    for (const bool isSim1 : {true, false}) {
        // The first test is needed because isUnauthorizationSim is false for an empty slot, which
        // would otherwise be counted. A card with a "1p:" src does count.
        if (!haveNoSimCard(isSim1) && !isUnauthorizationSim(isSim1)) {
            ++count;
        }
    }
    return count;
}

SimOnlineStatus SimStatusModel::simOnlineStatus() const {
    return statusOf<SimOnlineStatus>(onlineStatus);
}

SimFlowStatus SimStatusModel::simFlowStatus() const {
    return statusOf<SimFlowStatus>(flowStatus);
}

std::string SimStatusModel::simOnlineStatusString() const {
    switch (simOnlineStatus()) {
        case SimOnlineStatus::Normal:
            return CameraLocalizedString("set_sim_normal");
        case SimOnlineStatus::Offline:
            return CameraLocalizedString("home_offline");
        case SimOnlineStatus::Unknow:
            break;
    }
    return CameraLocalizedString("set_unknown");
}

std::string SimStatusModel::simFlowtatusString() const {
    switch (simFlowStatus()) {
        case SimFlowStatus::Normal:
            return CameraLocalizedString("set_sim_normal");
        case SimFlowStatus::NoData:
            return CameraLocalizedString("set_out_of_data");
        case SimFlowStatus::Unknow:
            break;
    }
    return CameraLocalizedString("set_unknown");
}
