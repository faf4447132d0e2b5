#pragma once
// The two SIM-card slots of a cellular camera (`simsConfig` of its device record) with the rules
// derived from them, and one card's online and data-flow state (`SimStatusModel`).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "macos/support/ResultModel.h"
#include "platform/json/Json.h"

enum class SimOnlineStatus { Unknow, Normal, Offline };
enum class SimFlowStatus { Unknow, Normal, NoData };

// Exact raw texts "0", "1", "2"; none for any other text.
std::optional<SimOnlineStatus> SimOnlineStatusFromRawValue(std::string_view raw);
std::optional<SimFlowStatus> SimFlowStatusFromRawValue(std::string_view raw);
std::string_view rawValue(SimOnlineStatus status);
std::string_view rawValue(SimFlowStatus status);

// Every rule that concerns one slot takes `isSim1`: true for slot 1, false for slot 2. A text is
// empty when absent, "" or "null".
struct SimsConfig : ResultModel {
    std::optional<std::string> carrier1;
    std::optional<std::string> carrier2;
    bool enable1 = false;
    bool enable2 = false;
    std::optional<std::string> iccid1;
    std::optional<std::string> iccid2;
    std::optional<std::string> networkMode1;
    std::optional<std::string> networkMode2;
    std::optional<std::string> status1;
    std::optional<std::string> status2;
    std::optional<std::string> supplier1;
    std::optional<std::string> supplier2;
    std::optional<std::string> tag1;
    std::optional<std::string> tag2;
    std::optional<std::string> webMgtUrl1;
    std::optional<std::string> webMgtUrl2;
    std::optional<std::string> src1;
    std::optional<std::string> src2;

    // The ICCID of the enabled slot (slot 1 when `enable1`, else slot 2).
    std::optional<std::string> enableSimIccid() const;
    bool showNativeNav() const;
    bool isUnauthorizationSim(bool isSim1) const;
    bool isAuthorizationSim(bool isSim1) const;
    SimOnlineStatus simOnlineStatus(bool isSim1) const;
    std::string simOnlineStatusString(bool isSim1) const;
    bool haveNoSimCard(bool isSim1) const;
    // Slots with a card that is not unauthorised: 0, 1 or 2.
    std::int64_t haveSimsCount() const;
};

struct SimStatusModel : ResultModel {
    std::optional<std::string> onlineStatus;
    std::optional<std::string> flowStatus;

    SimOnlineStatus simOnlineStatus() const;
    SimFlowStatus simFlowStatus() const;
    std::string simOnlineStatusString() const;
    std::string simFlowtatusString() const;
};

void from_json(const platform::Json& j, SimsConfig& r);
void to_json(platform::Json& j, const SimsConfig& r);
void from_json(const platform::Json& j, SimStatusModel& r);
void to_json(platform::Json& j, const SimStatusModel& r);
