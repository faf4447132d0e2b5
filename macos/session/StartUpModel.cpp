/*
 * Carries the start-up reply to and from JSON and answers questions about it: the region in use,
 * ONVIF support, the first banner's details and the mall address. The answers come from the record
 * itself, except that getMallUrl takes the account's region from the shared TokenHolder. The
 * archive holds just the banners, so a restored record has no server addresses, capabilities or
 * regions until a reply is read again.
 */
#include "macos/session/StartUpModel.h"

#include "macos/session/TokenHolder.h"
#include "macos/support/Archive.h"
#include "macos/support/CameraUtils.h"
#include "macos/support/TextExtensions.h"

#define ZQ_MULTI_FIELDS(X) \
    X(appUrl) X(defaultOpt) X(devUrl) X(name) X(portalMgrUrl) X(serverOpt) X(regionOpts)
#define ZQ_STARTUP_FIELDS(X) \
    X(appConfig) X(appVersion) X(appActivity) X(modeCapabilities) X(multiSdc)

void from_json(const platform::Json& j, MultiSdcModel& r) {
    ZQ_MULTI_FIELDS(ZQ_RECORD_READ)
}

void to_json(platform::Json& j, const MultiSdcModel& r) {
    ZQ_MULTI_FIELDS(ZQ_RECORD_WRITE)
}

void from_json(const platform::Json& j, StartUpModel& r) {
    ZQ_STARTUP_FIELDS(ZQ_RECORD_READ)
}

void to_json(platform::Json& j, const StartUpModel& r){ZQ_STARTUP_FIELDS(ZQ_RECORD_WRITE)}

platform::Json encodeArchive(const StartUpModel& r) {
    platform::Json a = archive::begin("StartUpModel");
    archive::putList(a, "appActivity", r.appActivity);
    return a;
}

bool decodeArchive(const platform::Json& a, StartUpModel& r) {
    if (!archive::isClass(a, "StartUpModel")) {
        return false;
    }
    // Clears the members the archive does not carry, so none of them survives from what `r` held
    // before.
    r = StartUpModel{};
    archive::getList(a, "appActivity", r.appActivity);
    return true;
}

// Two passes make `serverOpt` win whatever the order: with a default region first and a server
// region second, the second is returned. An absent flag counts as false.
std::optional<MultiSdcModel> StartUpModel::curMultiSdc() const {
    if (!multiSdc) {
        return std::nullopt;
    }
    for (const MultiSdcModel& region : *multiSdc) {
        if (region.serverOpt.value_or(false)) {
            return region;
        }
    }
    for (const MultiSdcModel& region : *multiSdc) {
        if (region.defaultOpt.value_or(false)) {
            return region;
        }
    }
    return std::nullopt;
}

bool StartUpModel::supportOnvif(const std::optional<std::string>& deviceMode) const {
    // The leading `::` selects the free function; without it the name would find this one-argument
    // member and not compile.
    return ::supportOnvif(modeCapabilities, deviceMode);
}

bool StartUpModel::isChina() const {
    // An absent country compares unequal, so it gives false, as does "cn" in lower case.
    return appConfig && appConfig->country == "CN";
}

namespace {
// Null for both a missing and an empty list. The pointer goes into the record's own vector, so it
// must not outlive the record or a change to that list; the getters below copy what they need at
// once.
const ActivityModel* firstBanner(const StartUpModel& m) {
    return m.appActivity && !m.appActivity->empty() ? &m.appActivity->front() : nullptr;
}
}  // namespace

std::optional<std::string> StartUpModel::navTitle() const {
    const auto* banner = firstBanner(*this);
    return banner ? banner->clickUrlTitle : std::nullopt;
}

std::optional<std::string> StartUpModel::clickedUrl() const {
    const auto* banner = firstBanner(*this);
    return banner ? banner->clickUrl : std::nullopt;
}

std::optional<std::string> StartUpModel::startTimeStamp() const {
    const auto* banner = firstBanner(*this);
    return banner ? banner->startTimestamp : std::nullopt;
}

std::optional<std::string> StartUpModel::endTimeStamp() const {
    const auto* banner = firstBanner(*this);
    return banner ? banner->endTimestamp : std::nullopt;
}

std::int64_t StartUpModel::duration() const {
    const auto* banner = firstBanner(*this);
    // The 3 also stands in for a banner that gives no duration, whereas an explicit 0 is returned
    // as 0.
    return banner ? banner->durationSec.value_or(3) : 3;
}

std::optional<std::string> StartUpModel::imageUrl() const {
    const auto* banner = firstBanner(*this);
    if (!banner || !banner->iosAdvUrls) {
        return std::nullopt;
    }
    return banner->iosAdvUrls->large;
}

std::optional<std::string> StartUpModel::getMallUrl() const {
    // The signed-in account's token set, as the session store's userOauth() reads it: the held
    // one (the store sits above these records).
    const auto oauth = TokenHolder::shared().tokens();
    // The local `oauth` keeps the token set alive during the lookup. Signed out, the region is
    // absent and so is the result.
    return mallUrlForRegion(oauth ? oauth->accountRegion() : std::nullopt);
}

// Walks the table once. With "US=u;O1=o;DE=d", region "DE" passes "O1", remembers o and returns d,
// while "FR" reaches the end and returns o. Without an "O1" entry an unlisted region gets nothing.
std::optional<std::string> StartUpModel::mallUrlForRegion(
    const std::optional<std::string>& region) const {
    if (CameraUtils::isEmptyStr(region) || !appConfig || !appConfig->mallUrl) {
        return std::nullopt;
    }
    std::optional<std::string> fallback;
    std::string_view rest = *appConfig->mallUrl;
    while (true) {
        const auto cut = rest.find(';');
        const std::string_view entry = rest.substr(0, cut);
        const auto code = subStringTo(entry, "=");
        if (code) {
            const auto address = subStringFrom(entry, "=");
            if (*code == *region) {
                return address;
            }
            if (*code == "O1") {
                // A repeated "O1" overwrites the earlier one, while for the region itself the
                // first entry wins.
                fallback = address;
            }
        }
        // Tested after the entry is handled, so a last entry without a closing ";" still counts,
        // and the step below never adds 1 to npos.
        if (cut == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(cut + 1);
    }
    return fallback;
}
