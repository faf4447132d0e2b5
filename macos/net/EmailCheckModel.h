#pragma once
// Replies of the account service's e-mail check and camera invitation.

#include <optional>
#include <string>

#include "macos/support/ResultModel.h"

struct EmailStatusModel : ResultModel {
    bool isAccount = false;
    bool hasDevice = false;
};

// The signed-in account's state and that of the account the checked address names.
struct EmailCheckModel : ResultModel {
    std::optional<EmailStatusModel> curAccount;
    std::optional<EmailStatusModel> emailAccount;
};

struct BindInviteCameraModel : ResultModel {
    std::optional<std::string> deviceId;
};

void from_json(const platform::Json& j, EmailStatusModel& r);
void to_json(platform::Json& j, const EmailStatusModel& r);
void from_json(const platform::Json& j, EmailCheckModel& r);
void to_json(platform::Json& j, const EmailCheckModel& r);
void from_json(const platform::Json& j, BindInviteCameraModel& r);
void to_json(platform::Json& j, const BindInviteCameraModel& r);
