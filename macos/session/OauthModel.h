#pragma once
// The token set of a signed-in account, its identity and linked outside sign-ins, and the key
// material of a sign-in challenge.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "macos/session/LoginType.h"
#include "macos/support/ResultModel.h"

struct AllyModel : ResultModel {
    std::optional<std::string> allyName;  // "appleid" marks the Apple one
    std::optional<std::string> alias;
    std::optional<std::string> allyCode;
    std::optional<std::string> phone;
    std::optional<std::string> email;
    std::optional<std::string> createTs;
    std::optional<bool> isPrivateEmail;
    std::optional<std::string> isVerifiedEmail;
    std::optional<std::string> username;
};

struct IdentModel : ResultModel {
    std::optional<std::vector<AllyModel>> allies;
    std::optional<std::string> email;
    std::optional<std::string> phone;
    std::optional<std::string> status;
    std::optional<std::string> region;
    std::optional<std::string> uacNodeUrl;
    std::optional<std::string> nodeName;
};

struct OauthModel : ResultModel {
    std::optional<std::int64_t> accessExpiresIn;
    std::optional<std::string> accessToken;
    std::optional<std::int64_t> refreshExpiresIn;
    std::optional<std::string> refreshToken;
    std::optional<std::string> scope;
    std::optional<std::string> tokenType;
    std::optional<std::string> signToken;
    std::optional<std::string> alias;
    std::optional<IdentModel> ident;
    std::optional<std::string> uid;
    // Moments, in whole seconds since 1970, at which the refresh token expires and after which
    // the access token counts as expired; computed by setExpiresTime().
    std::optional<std::int64_t> refreshExpiresTmp;
    std::optional<std::int64_t> accessExpiresTmp;

    std::optional<std::string> accountRegion() const;
    // The first "appleid" ally, for the Apple type only. For the stored account's type, the
    // session store's Login::appleAlly() (the record does not read the store).
    std::optional<AllyModel> getAlly(LoginType type) const;
    // The refresh token expires at the end of its lifetime; the access token counts as expired
    // after three quarters of its own. Reads the clock of platform::Clock.
    void setExpiresTime();
};

// Key material of a challenge, used once to seal a password and never stored.
struct ChallengeModel : ResultModel {
    std::optional<std::string> serverPubKey;
    std::optional<std::string> clientPubKey;
    std::optional<std::string> clientSecretKey;
};

void from_json(const platform::Json& j, AllyModel& r);
void to_json(platform::Json& j, const AllyModel& r);
void from_json(const platform::Json& j, IdentModel& r);
void to_json(platform::Json& j, const IdentModel& r);
void from_json(const platform::Json& j, OauthModel& r);
void to_json(platform::Json& j, const OauthModel& r);
void from_json(const platform::Json& j, ChallengeModel& r);
void to_json(platform::Json& j, const ChallengeModel& r);

platform::Json encodeArchive(const AllyModel& r);
bool decodeArchive(const platform::Json& a, AllyModel& r);
platform::Json encodeArchive(const IdentModel& r);
bool decodeArchive(const platform::Json& a, IdentModel& r);
platform::Json encodeArchive(const OauthModel& r);
bool decodeArchive(const platform::Json& a, OauthModel& r);
