/*
 * Moves the token set, its identity and the linked sign-ins between records, JSON and archive
 * form, and derives the account's region, its Apple ally and the expiry moments. Shared field
 * lists drive reading, writing, archiving and restoring alike, while nested records and lists are
 * handled beside them by name. An archive is accepted only under its own class name. The challenge
 * record has a JSON form but no archive form.
 */
#include "macos/session/OauthModel.h"

#include <limits>

#include "macos/support/Archive.h"
#include "macos/support/DateExtensions.h"
#include "platform/dispatch/Clock.h"

// Each list is expanded once per direction and form, so a member missing from it is dropped from
// JSON and archive alike.
#define ZQ_ALLY_FIELDS(X) \
    X(allyName)           \
    X(alias)              \
    X(allyCode) X(phone) X(email) X(createTs) X(isPrivateEmail) X(isVerifiedEmail) X(username)
#define ZQ_IDENT_SCALARS(X) X(email) X(phone) X(status) X(region) X(uacNodeUrl) X(nodeName)
// The token fields are split in two around `ident`, because a nested record needs its own archive
// calls and cannot go through the plain field macros.
#define ZQ_OAUTH_BEFORE_IDENT(X) \
    X(accessExpiresIn)           \
    X(accessToken) X(refreshExpiresIn) X(refreshToken) X(scope) X(tokenType) X(signToken) X(alias)
#define ZQ_OAUTH_AFTER_IDENT(X) X(uid) X(refreshExpiresTmp) X(accessExpiresTmp)

namespace {

// Adds without wrapping round: a sum that overflows stops at the nearest limit. Overflow needs
// both operands to have the same sign, so the sign of `b` alone picks the limit; the maximum plus
// 1 stays the maximum.
std::int64_t saturatedSum(std::int64_t a, std::int64_t b) {
    std::int64_t out = 0;
    if (__builtin_add_overflow(a, b, &out)) {
        return b > 0 ? std::numeric_limits<std::int64_t>::max()
                     : std::numeric_limits<std::int64_t>::min();
    }
    return out;
}

}  // namespace

std::string_view rawValue(LoginType type) {
    switch (type) {
        case LoginType::moblie:
            return "1";
        case LoginType::email:
            return "2";
        case LoginType::apple:
            return "3";
    }
    // Reached only by a value that is none of the enumerators, such as one cast from an integer.
    return "2";
}

std::optional<LoginType> LoginTypeFromRawValue(std::string_view text) {
    if (text == "1") {
        return LoginType::moblie;
    }
    if (text == "2") {
        return LoginType::email;
    }
    if (text == "3") {
        return LoginType::apple;
    }
    return std::nullopt;
}

std::optional<std::string> OauthModel::accountRegion() const {
    // The region is itself optional, so a missing identity and an identity without a region look
    // the same to the caller.
    return ident ? ident->region : std::nullopt;
}

std::optional<AllyModel> OauthModel::getAlly(LoginType type) const {
    // The other two types get nothing, even when the identity does list an Apple ally.
    if (type != LoginType::apple || !ident || !ident->allies) {
        return std::nullopt;
    }
    for (const AllyModel& ally : *ident->allies) {
        if (ally.allyName == "appleid") {
            return ally;
        }
    }
    return std::nullopt;
}

// Turns the relative lifetimes into moments, so it must run when the tokens arrive, not later.
// With the clock at 1000, a refresh lifetime of 86400 gives 87400 and an access lifetime of 7200
// gives 1000 + 5400 = 6400. A missing lifetime counts as 0 and expires at the current moment.
void OauthModel::setExpiresTime() {
    refreshExpiresTmp = saturatedSum(nowSeconds(), refreshExpiresIn.value_or(0));
    // Three quarters of the lifetime, the division truncating towards zero.
    const __int128 quarterly = static_cast<__int128>(accessExpiresIn.value_or(0)) * 3 / 4;
    // Multiplying before dividing keeps the precision: 7 gives 21 / 4 = 5, where 7 / 4 * 3 would
    // give 3. The 128-bit type holds the tripled value, which may not fit in 64 bits.
    const auto part = static_cast<std::int64_t>(quarterly);  // |3n/4| < |n| always fits
    accessExpiresTmp = saturatedSum(nowSeconds(), part);
}

void from_json(const platform::Json& j, AllyModel& r) {
    ZQ_ALLY_FIELDS(ZQ_RECORD_READ)
}

void to_json(platform::Json& j, const AllyModel& r) {
    ZQ_ALLY_FIELDS(ZQ_RECORD_WRITE)
}

void from_json(const platform::Json& j, IdentModel& r) {
    platform::read(j, "allies", r.allies);
    ZQ_IDENT_SCALARS(ZQ_RECORD_READ)
}

void to_json(platform::Json& j, const IdentModel& r) {
    platform::write(j, "allies", r.allies);
    ZQ_IDENT_SCALARS(ZQ_RECORD_WRITE)
}

void from_json(const platform::Json& j, OauthModel& r) {
    ZQ_OAUTH_BEFORE_IDENT(ZQ_RECORD_READ)
    platform::read(j, "ident", r.ident);
    ZQ_OAUTH_AFTER_IDENT(ZQ_RECORD_READ)
}

void to_json(platform::Json& j, const OauthModel& r) {
    ZQ_OAUTH_BEFORE_IDENT(ZQ_RECORD_WRITE)
    platform::write(j, "ident", r.ident);
    ZQ_OAUTH_AFTER_IDENT(ZQ_RECORD_WRITE)
}

void from_json(const platform::Json& j, ChallengeModel& r) {
    platform::read(j, "serverPubKey", r.serverPubKey);
    platform::read(j, "clientPubKey", r.clientPubKey);
    platform::read(j, "clientSecretKey", r.clientSecretKey);
}

void to_json(platform::Json& j, const ChallengeModel& r) {
    platform::write(j, "serverPubKey", r.serverPubKey);
    platform::write(j, "clientPubKey", r.clientPubKey);
    platform::write(j, "clientSecretKey", r.clientSecretKey);
}

platform::Json encodeArchive(const AllyModel& r) {
    platform::Json a = archive::begin("AllyModel");
    ZQ_ALLY_FIELDS(ZQ_ARCHIVE_PUT)
    return a;
}

bool decodeArchive(const platform::Json& a, AllyModel& r) {
    // The class is checked before a field is touched, so a foreign archive leaves `r` as it was.
    if (!archive::isClass(a, "AllyModel")) {
        return false;
    }
    ZQ_ALLY_FIELDS(ZQ_ARCHIVE_GET)
    return true;
}

platform::Json encodeArchive(const IdentModel& r) {
    platform::Json a = archive::begin("IdentModel");
    // The allies are records in a list and need the list call, which is why ZQ_IDENT_SCALARS
    // leaves them out.
    archive::putList(a, "allies", r.allies);
    ZQ_IDENT_SCALARS(ZQ_ARCHIVE_PUT)
    return a;
}

bool decodeArchive(const platform::Json& a, IdentModel& r) {
    if (!archive::isClass(a, "IdentModel")) {
        return false;
    }
    archive::getList(a, "allies", r.allies);
    ZQ_IDENT_SCALARS(ZQ_ARCHIVE_GET)
    return true;
}

platform::Json encodeArchive(const OauthModel& r) {
    platform::Json a = archive::begin("OauthModel");
    ZQ_OAUTH_BEFORE_IDENT(ZQ_ARCHIVE_PUT)
    archive::putRecord(a, "ident", r.ident);
    ZQ_OAUTH_AFTER_IDENT(ZQ_ARCHIVE_PUT)
    return a;
}

bool decodeArchive(const platform::Json& a, OauthModel& r) {
    if (!archive::isClass(a, "OauthModel")) {
        return false;
    }
    ZQ_OAUTH_BEFORE_IDENT(ZQ_ARCHIVE_GET)
    archive::getRecord(a, "ident", r.ident);
    ZQ_OAUTH_AFTER_IDENT(ZQ_ARCHIVE_GET)
    return true;
}
