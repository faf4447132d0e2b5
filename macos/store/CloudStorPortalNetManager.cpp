/*
 * Builds the JSON body of each recording request, picks the host it may go to and hands it to the
 * network manager. The public operations differ in body and path, then meet in dispatchRequest,
 * which adds the common parameters, resolves the host by Form and either sends the request or
 * queues an error for the main queue. Local hosts must also pass isLocalDeviceUrl, which matches
 * the URL against the device's known addresses. The device registry, the kept order list and the
 * current local link are read again on each call.
 */
#include "macos/store/CloudStorPortalNetManager.h"

#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

#include "macos/net/NetManager.h"
#include "macos/net/NetRequest.h"
#include "macos/registry/DevicesManager.h"
#include "macos/store/LocalRecordingLink.h"
#include "macos/store/OrderRecords.h"
#include "macos/support/AppVariable.h"
#include "macos/support/UrlExtensions.h"
#include "platform/dispatch/Dispatch.h"

namespace {

// ---- addresses -------------------------------------------------------------------------------

struct IpAddress {
    // An IPv4 address fills the first four bytes and the other twelve stay zero, which the default
    // comparison of all sixteen relies on.
    int family = 0;
    std::array<unsigned char, 16> bytes{};
    bool operator==(const IpAddress&) const = default;
};

// Accepts numeric addresses only and never looks up a name, so a host name gives no value.
std::optional<IpAddress> parseIp(const std::string& text) {
    IpAddress address;
    if (inet_pton(AF_INET, text.c_str(), address.bytes.data()) == 1) {
        address.family = AF_INET;
        return address;
    }
    if (inet_pton(AF_INET6, text.c_str(), address.bytes.data()) == 1) {
        address.family = AF_INET6;
        return address;
    }
    return std::nullopt;
}

// The masks cover whole ranges. For 172.20, 20 & 0xF0 is 16 and passes, while 32 & 0xF0 is 32 and
// fails. For IPv6, 0xFE admits both fc and fd as first byte, and 0xC0 admits fe80 to febf.
bool isPrivateOrLinkLocal(const IpAddress& a) {
    const auto& b = a.bytes;
    if (a.family == AF_INET) {
        return b[0] == 10 || (b[0] == 172 && (b[1] & 0xF0) == 16) || (b[0] == 192 && b[1] == 168) ||
               (b[0] == 169 && b[1] == 254);
    }
    return (b[0] & 0xFE) == 0xFC || (b[0] == 0xFE && (b[1] & 0xC0) == 0x80);
}

// The host part of an "http://" URL; none for another scheme or a user part.
std::optional<std::string> httpHost(const std::string& url) {
    constexpr std::string_view scheme = "http://";
    // A URL no longer than the scheme has no host, and this check also keeps the loop below within
    // the text.
    if (url.size() <= scheme.size()) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < scheme.size(); ++i) {
        // The scheme is matched without regard to case. The cast is needed because tolower is
        // undefined for negative char values.
        if (std::tolower(static_cast<unsigned char>(url[i])) != scheme[i]) {
            return std::nullopt;
        }
    }
    const std::string rest = url.substr(scheme.size());
    // The authority ends at the first slash, question mark or hash, or at the end of the text:
    // "cam:8080/api" gives "cam:8080".
    const std::string authority = rest.substr(0, rest.find_first_of("/?#"));
    if (authority.find('@') != std::string::npos || authority.empty()) {
        return std::nullopt;
    }
    std::string host;
    std::string port;
    // An IPv6 host stands in brackets because its own colons would be taken for the port
    // separator. They are stripped here so that parseIp can read the result: "[fe80::1]:80" gives
    // "fe80::1" and "80".
    if (authority[0] == '[') {
        const auto close = authority.find(']');
        if (close == std::string::npos) {
            return std::nullopt;
        }
        host = authority.substr(1, close - 1);
        const std::string after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after[0] != ':') {
                return std::nullopt;
            }
            port = after.substr(1);
        }
    } else {
        // The first colon splits host and port. A bare "fe80::1" would give the port ":1", which
        // the digit check below refuses, so IPv6 without brackets yields no host.
        const auto colon = authority.find(':');
        host = authority.substr(0, colon);
        if (colon != std::string::npos) {
            port = authority.substr(colon + 1);
        }
    }
    // An absent or empty port passes, since all_of is true for an empty range.
    if (!std::all_of(port.begin(), port.end(), [](unsigned char c) { return std::isdigit(c); }) ||
        port.size() > 5) {
        return std::nullopt;
    }
    // The host can still be empty, as with ":80"; parseIp then turns it down.
    return host;
}

// ---- bodies ----------------------------------------------------------------------------------

platform::Json spanEnd(const CloudStorageDeleModel& end) {
    platform::Json out = platform::Json::object();
    // The key is written even without a group id, as null, so a span end has the same three keys
    // in each request.
    out["groupId"] = end.groupId ? platform::Json(*end.groupId) : platform::Json(nullptr);
    out["tsStart"] = recordingNumberJson(end.tsStart);
    out["tsEnd"] = recordingNumberJson(end.tsEnd);
    return out;
}

platform::Json relDaysArray(const CloudStorageDeleRealDayModel& day) {
    platform::Json element = platform::Json::object();
    element["dayStartTs"] = recordingNumberJson(day.dayStartTs);
    element["dayEndTs"] = recordingNumberJson(day.dayEndTs);
    // The service takes a list of days, so the single day is wrapped in an array of one.
    return platform::Json::array({element});
}

platform::Json keyed(const std::string& deviceId, const std::optional<std::string>& accessKey) {
    platform::Json data = platform::Json::object();
    data["deviceId"] = deviceId;
    // An absent access key is sent as empty text, not left out.
    data["accessKey"] = accessKey.value_or("");
    return data;
}

// A day bound as the caller gave it: whole values go as integers (the same JSON number).
platform::Json boundJson(double value) {
    // 2^63 is the first double outside the signed 64-bit range.
    if (std::isfinite(value) && std::trunc(value) == value && value < 9223372036854775808.0 &&
        value >= -9223372036854775808.0) {
        // The range test has to come before this cast, because converting a double outside the
        // 64-bit range is undefined. 1705276800.0 goes out as 1705276800.
        return static_cast<std::int64_t>(value);
    }
    // Fractions, values out of range, infinities and NaN stay doubles.
    return value;
}

// ---- sending ---------------------------------------------------------------------------------

enum class Form { cloud, local };

// Queues the error instead of calling back directly, so the caller never sees its completion run
// inside its own call. Completion and error are moved into the block, which therefore refers to
// nothing on the caller's stack.
template <class R>
void fail(std::function<void(std::optional<R>, std::optional<ErrorModel>)> complete,
          ErrorModel error) {
    platform::dispatch::mainQueue().async(
        [complete = std::move(complete), error = std::move(error)] {
            complete(std::nullopt, error);
        });
}

// The form for operations that report only an error. dispatchRequest calls fail by one name, and
// the type of the completion selects the overload.
inline void fail(std::function<void(std::optional<ErrorModel>)> complete, ErrorModel error) {
    platform::dispatch::mainQueue().async(
        [complete = std::move(complete), error = std::move(error)] { complete(error); });
}

}  // namespace

bool isLocalDeviceUrl(const std::string& url, const std::vector<std::string>& addresses) {
    const auto host = httpHost(url);
    if (!host) {
        return false;
    }
    // Only a numeric host gets further. A name could resolve to a different machine when the
    // request is sent, so it is refused here.
    const auto address = parseIp(*host);
    if (!address || !isPrivateOrLinkLocal(*address)) {
        return false;
    }
    // Both sides are parsed before comparing, so different spellings of one IPv6 address match. An
    // empty or unreadable entry matches nothing, which lets localHost pass addresses it does not
    // have.
    return std::any_of(addresses.begin(), addresses.end(), [&](const std::string& text) {
        const auto allowed = parseIp(text);
        return allowed && *allowed == *address;
    });
}

CloudStorPortalNetManager& CloudStorPortalNetManager::shared() {
    // The instance is created on first use, in a thread-safe way, and never destroyed, so code
    // running late at program exit can still call it.
    static CloudStorPortalNetManager* const instance = new CloudStorPortalNetManager();
    return *instance;
}

std::string CloudStorPortalNetManager::tzValue(const std::string& deviceId) const {
    const auto camera = DevicesManager::sharedInstance()->cameraInfo(deviceId);
    // Each level of the record may be missing, so all are tested before the value is read; a gap
    // at any level moves on to the order list.
    if (camera && camera->timeConfig && camera->timeConfig->tzValue) {
        return *camera->timeConfig->tzValue;
    }
    if (const auto orders = AppVariable::sharedInstance().cloudOrdersModel()) {
        if (auto value = orders->devTzValue(deviceId)) {
            return *value;
        }
    }
    // The fallback is text like the other two sources, because tzValue goes into the body as a
    // string.
    return "480";
}

std::optional<std::string> CloudStorPortalNetManager::cloudHost(const std::string& deviceId) const {
    std::optional<std::string> host;
    if (const auto summary = DevicesManager::sharedInstance()->cameraSummary(deviceId)) {
        // A summary settles the choice even when it holds no usable address: the order list is
        // asked only if there is no summary at all.
        host = summary->cloudStorUrl;
    } else if (const auto orders = AppVariable::sharedInstance().cloudOrdersModel()) {
        host = orders->devCloudStorUrl(deviceId);
    }
    // An address from a reply is a request host only as an https URL.
    if (!host || !isHttpsUrl(*host)) {
        return std::nullopt;
    }
    return host;
}

std::optional<std::string> CloudStorPortalNetManager::localHost(const std::string& deviceId) const {
    const auto registry = DevicesManager::sharedInstance();
    // The link is fetched once, so all decisions within this call rest on the same one.
    const auto link = LocalRecordingLink::current();
    const auto camera = registry->cameraInfo(deviceId);
    // Gives empty text when the record, its network settings or the address is missing, so callers
    // need no null checks.
    const auto localIpOf = [&](const std::shared_ptr<const CameraModel>& record) {
        return record && record->networkConfig && record->networkConfig->localIp
                   ? *record->networkConfig->localIp
                   : std::string();
    };
    std::optional<std::string> host;
    // Collects the addresses the final host may equal, beginning with the camera's own.
    std::vector<std::string> addresses{localIpOf(camera)};
    if (link->DeviceIsBatteryCam(deviceId)) {
        const std::string parentId = link->getBatteryParentDId(deviceId);
        const std::string stationIp = localIpOf(registry->cameraInfo(parentId));
        // For a battery camera the station's address is allowed as well, whichever branch below
        // supplies the host.
        addresses.push_back(stationIp);
        if (link->isUsingTfLcalURL()) {
            if (camera && camera->localStorConfig) {
                host = camera->localStorConfig->remoteTFUrl;
            }
        } else if (!stationIp.empty()) {
            // A colon marks an IPv6 address, which needs brackets inside a URL: "fe80::1" becomes
            // "[fe80::1]".
            const bool v6 = stationIp.find(':') != std::string::npos;
            host = "http://" + (v6 ? "[" + stationIp + "]" : stationIp) + "/api";
        }
    } else if (camera && camera->localStorConfig) {
        // Other cameras use an address from their own storage settings; the link decides which of
        // the two.
        host = link->isUsingTfLcalURL() ? camera->localStorConfig->remoteTFUrl
                                        : camera->localStorConfig->playUrlRoot;
    }
    // Stored and built URLs pass the same check. A stored URL that names another host than the
    // listed addresses gives none, and so does a station address outside the private and
    // link-local ranges.
    if (!host || !isLocalDeviceUrl(*host, addresses)) {
        return std::nullopt;
    }
    return host;
}

namespace {

// Builds the request of one operation and sends it, or completes with "camera info error".
template <class R, class Completion>
void dispatchRequest(const CloudStorPortalNetManager& client, Form form,
                     const std::string& deviceId, const char* path, platform::Json data,
                     NetQuery query, Completion complete) {
    platform::Json body = client.basicParams(std::move(data));
    const auto host = form == Form::cloud ? client.cloudHost(deviceId) : client.localHost(deviceId);
    // Without a host the completion goes to fail and the function returns at once, as complete has
    // been moved from and must not be used again.
    if (!host) {
        fail(std::move(complete), client.noSuchDeviceError());
        return;
    }
    // Only cloud paths pass through apiAdapter; a local service gets the path as written.
    const std::string finalPath =
        form == Form::cloud ? client.apiAdapter(deviceId, path) : std::string(path);
    CloudStorNetRequest<R> request(*host, finalPath, std::move(body), std::move(query));
    if (form == Form::local) {
        // Must be set before the request is moved into send below.
        request.setFollowsRedirects(false);
    }
    NetManager::shared().send(std::move(request), std::move(complete));
}

}  // namespace

void CloudStorPortalNetManager::getVideoList(const std::string& deviceId, const AccessKey& acessKey,
                                             double dayStartTs, double dayEndTs,
                                             Complete<CloudStorageGroupModel> complete) {
    // The body starts from the device id and access key, then gains the time zone and the two day
    // bounds. The bounds are passed on in the caller's own unit, without conversion.
    platform::Json data = keyed(deviceId, acessKey);
    data["tzValue"] = tzValue(deviceId);
    data["dayStartTs"] = boundJson(dayStartTs);
    data["dayEndTs"] = boundJson(dayEndTs);
    dispatchRequest<CloudStorageGroupModel>(
        *this, Form::cloud, deviceId, "v1/group-list", std::move(data), {},
        NetManager::Completion<CloudStorageGroupModel>(std::move(complete)));
}

void CloudStorPortalNetManager::getVideoList_ex(const std::string& masterUid,
                                                const std::string& deviceId,
                                                const AccessKey& acessKey, double dayStartTs,
                                                double dayEndTs,
                                                Complete<CloudStorageGroupModel> complete) {
    platform::Json data = platform::Json::object();
    data["masterUid"] = masterUid;
    // Merges the device keys into the object that already holds masterUid; the names do not
    // overlap, so nothing is overwritten.
    data.update(keyed(deviceId, acessKey));
    data["tzValue"] = tzValue(deviceId);
    data["dayStartTs"] = boundJson(dayStartTs);
    data["dayEndTs"] = boundJson(dayEndTs);
    dispatchRequest<CloudStorageGroupModel>(
        *this, Form::cloud, deviceId, "v1/group-list-ex", std::move(data), {},
        NetManager::Completion<CloudStorageGroupModel>(std::move(complete)));
}

void CloudStorPortalNetManager::getLocalVideoList(const std::string& deviceId,
                                                  const AccessKey& acessKey, double dayStartTs,
                                                  double dayEndTs, const std::string& localAddress,
                                                  Complete<CloudStorageGroupModel> complete) {
    // Unlike the cloud lists, this body carries no tzValue.
    platform::Json data = keyed(deviceId, acessKey);
    data["dayStartTs"] = boundJson(dayStartTs);
    data["dayEndTs"] = boundJson(dayEndTs);
    // localAddress travels only as a query value. The host still comes from localHost, so this
    // argument cannot redirect the request.
    dispatchRequest<CloudStorageGroupModel>(
        *this, Form::local, deviceId, "v1/group-list", std::move(data),
        NetQuery{{"proxy", localAddress}},
        NetManager::Completion<CloudStorageGroupModel>(std::move(complete)));
}

void CloudStorPortalNetManager::getGroupVideoCalendar(const std::string& deviceId,
                                                      const AccessKey& acessKey,
                                                      Complete<GroupCalendarModel> complete) {
    // A calendar request has no day bounds; the time zone is its only addition to the device keys.
    platform::Json data = keyed(deviceId, acessKey);
    data["tzValue"] = tzValue(deviceId);
    dispatchRequest<GroupCalendarModel>(
        *this, Form::cloud, deviceId, "v1/group-calendar", std::move(data), {},
        NetManager::Completion<GroupCalendarModel>(std::move(complete)));
}

void CloudStorPortalNetManager::getGroupVideoCalendar_ex(const std::string& masterUid,
                                                         const std::string& deviceId,
                                                         const AccessKey& acessKey,
                                                         Complete<GroupCalendarModel> complete) {
    platform::Json data = platform::Json::object();
    data["masterUid"] = masterUid;
    data.update(keyed(deviceId, acessKey));
    data["tzValue"] = tzValue(deviceId);
    dispatchRequest<GroupCalendarModel>(
        *this, Form::cloud, deviceId, "v1/group-calendar-ex", std::move(data), {},
        NetManager::Completion<GroupCalendarModel>(std::move(complete)));
}

void CloudStorPortalNetManager::getLocalGroupVideoCalendar(const std::string& deviceId,
                                                           const AccessKey& acessKey,
                                                           Complete<GroupCalendarModel> complete) {
    // The local calendar needs just the device id and access key.
    dispatchRequest<GroupCalendarModel>(
        *this, Form::local, deviceId, "v1/group-calendar", keyed(deviceId, acessKey), {},
        NetManager::Completion<GroupCalendarModel>(std::move(complete)));
}

namespace {

// Cloud and local span deletions share this body, so a change here reaches both services.
platform::Json spanBody(const std::string& deviceId, const std::optional<std::string>& accessKey,
                        const CloudStorageDeleModel& start, const CloudStorageDeleModel& end,
                        const CloudStorageDeleRealDayModel& relDays, std::string tz) {
    platform::Json data = keyed(deviceId, accessKey);
    data["start"] = spanEnd(start);
    data["end"] = spanEnd(end);
    data["tzValue"] = std::move(tz);
    data["relDays"] = relDaysArray(relDays);
    return data;
}

}  // namespace

void CloudStorPortalNetManager::deleteVideoList(const std::string& deviceId,
                                                const AccessKey& acessKey,
                                                const CloudStorageDeleModel& start,
                                                const CloudStorageDeleModel& end,
                                                const CloudStorageDeleRealDayModel& relDays,
                                                ErrorComplete complete) {
    // ResultModel serves as the reply type because the caller receives only an error or none, not
    // a record.
    dispatchRequest<ResultModel>(
        *this, Form::cloud, deviceId, "v1/remove-groups",
        spanBody(deviceId, acessKey, start, end, relDays, tzValue(deviceId)), {},
        NetManager::ErrorCompletion(std::move(complete)));
}

void CloudStorPortalNetManager::deleteLocalVideoList(const std::string& deviceId,
                                                     const AccessKey& acessKey,
                                                     const CloudStorageDeleModel& start,
                                                     const CloudStorageDeleModel& end,
                                                     const CloudStorageDeleRealDayModel& relDays,
                                                     ErrorComplete complete) {
    // The local deletion does send tzValue, although the local list and calendar do not.
    dispatchRequest<ResultModel>(
        *this, Form::local, deviceId, "v1/remove-groups",
        spanBody(deviceId, acessKey, start, end, relDays, tzValue(deviceId)), {},
        NetManager::ErrorCompletion(std::move(complete)));
}

void CloudStorPortalNetManager::deleteBatteryCamLocalVideoList(
    const std::string& deviceId, const AccessKey& acessKey,
    const std::optional<std::vector<BatteryCamDeleModel>>& deleteList, ErrorComplete complete) {
    platform::Json data = keyed(deviceId, acessKey);
    platform::Json entries = platform::Json::array();
    // An absent list and an empty one produce the same request, with an empty deleteList array.
    if (deleteList) {
        for (const BatteryCamDeleModel& entry : *deleteList) {
            // Entries keep their order, and one without a start time is sent with empty text
            // rather than skipped.
            entries.push_back(platform::Json{{"tsStart", entry.tsStart.value_or("")}});
        }
    }
    data["deleteList"] = std::move(entries);
    data["tzValue"] = tzValue(deviceId);
    // Uses the same path as the span deletion; the body differs by having deleteList in place of
    // start, end and relDays.
    dispatchRequest<ResultModel>(*this, Form::local, deviceId, "v1/remove-groups", std::move(data),
                                 {}, NetManager::ErrorCompletion(std::move(complete)));
}
