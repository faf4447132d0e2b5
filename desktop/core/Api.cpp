/*
 * Turns calls of the client into JSON posts through DioManager and hands each answer back as a
 * typed record or a failure text. Sign-in and the device list are chains in which one reply starts
 * the next request, and both fill AppSession: sign-in leaves the account node, the regions and the
 * tokens; the device list needs the node and regions and leaves configurations and device records.
 * The alarm and preview calls find their addresses in those, so they fail or do nothing until a
 * device list has loaded. Large replies are decoded off the main queue and delivered on it.
 */
#include "desktop/core/Api.h"

#include <chrono>
#include <regex>
#include <set>

#include "desktop/core/AppSession.h"
#include "desktop/core/Log.h"
#include "desktop/core/NimbrelP2p.h"
#include "desktop/core/Time.h"
#include "desktop/core/Url.h"
#include "desktop/core/crypto_util.h"
#include "platform/crypto/Crypto.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/http/HttpClient.h"
#include "platform/json/Json.h"

namespace nimbrel {

namespace {

using std::chrono::milliseconds;

// Puts off a callback to a later turn of the main queue. Failures found before any request is sent
// go through here, so a caller's callback does not run while the call that takes it is still on
// the stack.
void later(std::function<void()> fn) {
    platform::dispatch::mainQueue().async(std::move(fn));
}

// What the user is told of a failure the client made itself (no reply, a reply it cannot read,
// a record it cannot use): the description is for the log only, never for a window.
std::string localFailure(std::string_view description) {
    // The description ends here, in the log; the caller gets the one fixed text whatever went
    // wrong.
    debugLog("failure: " + std::string(description));
    return Api::kRequestFailed;
}

// A service's own failure message, cut at a character boundary when it is longer than any
// sentence.
std::optional<std::string> serviceMessage(const std::optional<std::string>& message) {
    constexpr size_t kMaxBytes = 300;
    if (!message || message->size() <= kMaxBytes) {
        return message;
    }
    // Reading the byte at index 300 is in bounds because the message is longer than 300 bytes
    // here. UTF-8 continuation bytes have the form 10xxxxxx, so the loop steps back until the cut
    // falls before a first byte. A three-byte character at bytes 299 to 301 makes byte 300 a
    // continuation byte; end drops to 299 and the whole character goes, not a third of it.
    size_t end = kMaxBytes;
    while (end > 0 && (static_cast<unsigned char>((*message)[end]) & 0xC0) == 0x80) {
        --end;
    }
    // The ellipsis comes on top of the limit: it takes three bytes in UTF-8, so the text returned
    // can reach 303 bytes.
    return message->substr(0, end) + "\u2026";
}

// The failure text of a reply that is no success.
std::optional<std::string> failureOf(const ResponseBean& reply) {
    // A reply marked local was made by the client, so its message is logged and replaced by the
    // general text. A service's message is passed on and may be absent, which leaves the caller
    // with a failure that has no text.
    return reply.local ? localFailure(reply.message.value_or("")) : serviceMessage(reply.message);
}

// Decodes the `result` of a successful reply as record R; a missing result is an error.
template <class R>
std::optional<R> decodeResult(const ResponseBean& reply, std::string& error) {
    // A reply can be a success and still carry no result. That is turned into an error here,
    // before the dereference below, which needs a value.
    if (!reply.result) {
        error = "Null check operator used on a null value: the reply has no result";
        return std::nullopt;
    }
    return R::fromJson(*reply.result, &error);
}

// The record R a reply carries; none, with `failure` saying why, when the reply failed (the
// service's own message, or a short text when the client failed) or its result does not read as
// R (a short text; the decoding error goes to the log).
template <class R>
std::optional<R> replyRecord(const ResponseBean& reply, std::optional<std::string>& failure) {
    // Callers must test the returned record, not `failure`: a service that fails without a message
    // leaves both empty.
    if (!reply.isSuccess()) {
        failure = failureOf(reply);
        return std::nullopt;
    }
    std::string error;
    auto record = decodeResult<R>(reply, error);
    if (!record) {
        failure = localFailure(error);
    }
    return record;
}

// Posts `data` and reads the reply as R off the main queue (a day of alarms is thousands of
// records); `then` runs on the main queue with the record, or with none and the failure's text.
// The record is freed off the main queue too.
template <class R>
void postForRecord(
    const std::string& url, const Json& data,
    std::function<void(const std::optional<R>&, const std::optional<std::string>&)> then,
    std::shared_ptr<CancelToken> cancelToken = nullptr) {
    // The first lambda runs off the main queue and does the decoding; the function it returns is
    // what runs on the main queue. Code that touches AppSession or a window belongs in the second
    // one.
    DioManager::getInstance().postReading(
        url, data,
        [then](ResponseBean reply) {
            // The pair is shared because std::function copies what it holds; copying the pointer
            // spares a copy of thousands of records.
            auto read = std::make_shared<std::pair<std::optional<R>, std::optional<std::string>>>();
            read->first = replyRecord<R>(reply, read->second);
            // The lambda is mutable so that `read` can be moved out of it below. A const capture
            // would be copied instead, and the main queue would keep a reference to the records.
            return std::function<void()>([then, read]() mutable {
                then(read->first, read->second);
                // An empty task that only owns the records: when it is destroyed on the background
                // queue, the last reference goes there and not on the main queue. It must come
                // after `then`, which still reads the pair.
                platform::dispatch::globalQueue(platform::dispatch::Priority::Background)
                    .async([read = std::move(read)] {});
            });
        },
        std::move(cancelToken));
}

// Sends every request of a step at once and hands the replies on, in request order, once all
// of them have arrived.
// The replies of a step, in request order; `then` runs once all have come (at once, a turn later,
// for none). Main queue only.
template <class T>
struct Join {
    // Sized up front so that each reply has its own slot and arrival order does not matter. This
    // needs a T that can be default constructed.
    std::vector<T> replies;
    // A plain counter without a lock, so arrivals from two threads at once could lose a decrement
    // and `then` would not run.
    size_t pending = 0;
    std::function<void(std::vector<T>)> then;

    // The join is owned by the callbacks that capture it, so it lives until the last of them is
    // gone and the caller need not keep it.
    static std::shared_ptr<Join> of(size_t count, std::function<void(std::vector<T>)> then) {
        auto join = std::make_shared<Join>();
        join->replies.resize(count);
        join->pending = count;
        join->then = std::move(then);
        // With nothing to wait for, arrive is not called and would never start `then`. An account
        // without devices therefore still gets through its chain, by this path.
        if (count == 0) {
            later([join] { join->then({}); });
        }
        return join;
    }
    // Each index must arrive exactly once, failed requests included. An index left out keeps
    // pending above zero and stalls the chain. With three requests, arrivals 2, 0, 1 take pending
    // from 3 to 0, and `then` gets the replies as 0, 1, 2.
    void arrive(size_t i, T reply) {
        replies[i] = std::move(reply);
        if (--pending == 0) {
            then(std::move(replies));
        }
    }
};

// Starts the requests without waiting between them. A failed reply is stored like any other, so
// `then` has to check each one.
void postAll(std::vector<std::function<void(DioManager::PostDone)>> requests,
             std::function<void(std::vector<ResponseBean>)> then) {
    auto join = Join<ResponseBean>::of(requests.size(), std::move(then));
    for (size_t i = 0; i < requests.size(); ++i) {
        requests[i]([join, i](const ResponseBean& reply) { join->arrive(i, reply); });
    }
}

// Whether the session that started a chain is still the current one.
std::function<bool()> sessionGuard() {
    // The token is copied, not referenced, since the guard runs long after the session may have
    // been replaced. No session at all is a state of its own: the guard of a signed-out start
    // stays true while nobody signs in.
    const std::optional<std::string> token =
        AppSession::signInBean ? std::optional<std::string>(AppSession::signInBean->accessToken)
                               : std::nullopt;
    return [token] {
        const std::optional<std::string> now =
            AppSession::signInBean ? std::optional<std::string>(AppSession::signInBean->accessToken)
                                   : std::nullopt;
        // Compares two optionals: equal when both are absent or both hold the same token. A
        // sign-out that empties signInBean makes this false, and so does a new sign-in with
        // another token, even for the same user.
        return now == token;
    };
}

// An absent value becomes a JSON null, so the member is still sent, not left out.
Json orNull(const std::optional<std::string>& value) {
    return value ? Json(*value) : Json();
}
Json orNull(const std::optional<int64_t>& value) {
    return value ? Json(*value) : Json();
}

// A device without a conType counts as the account's own, not as shared.
bool isShare(const ConDevices& device) {
    return device.conType && *device.conType == 1;
}

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    // Division in C++ rounds toward zero, so a negative year is shifted by 399 first to land in
    // the era below it. yoe then stays between 0 and 399 and fits the unsigned type.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// The inverse of daysFromCivil. Day 0 becomes 719468, which gives era 4, doe 135080, yoe 369, doy
// 306, mp 10, then day 1 and month 1. The year found is 1969, counted from March, and the month
// being at most 2 turns it into 1970.
std::string civilFromDays(int64_t z) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Takes the leap days out of the day count before dividing by 365: one per 1460 days, less the
    // one missing per century, with the last day of the era handled by the final term. Without
    // this the last days of an era would come out as year 400.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t y = static_cast<int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    char text[48];
    // Zero padding keeps the text at eight characters for years 0 to 9999, the same form that
    // dayNumber reads.
    std::snprintf(text, sizeof text, "%04lld%02u%02u", static_cast<long long>(y + (m <= 2)), m, d);
    return text;
}

// The day of a "YYYYMMDD" text in days since the epoch.
std::optional<int64_t> dayNumber(const std::string& cdate) {
    // Length and digits are checked before the conversions because std::stoll and std::stoul
    // accept leading spaces and signs, and throw when they find no number. After these checks the
    // three substrings are pure digits and cannot throw.
    if (cdate.size() != 8) {
        return std::nullopt;
    }
    for (char c : cdate) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
    }
    const int64_t y = std::stoll(cdate.substr(0, 4));
    const unsigned m = static_cast<unsigned>(std::stoul(cdate.substr(4, 2)));
    const unsigned d = static_cast<unsigned>(std::stoul(cdate.substr(6, 2)));
    if (m < 1 || m > 12 || d < 1 || d > 31) {
        return std::nullopt;
    }
    return daysFromCivil(y, m, d);
}

// The following day as "YYYYMMDD" followed by "000000"; nothing for a day text that is not
// eight digits.
std::optional<std::string> tomorrowTime(const std::string& cdate) {
    const auto day = dayNumber(cdate);
    if (!day) {
        return std::nullopt;
    }
    // Going through the day number makes month and year ends come out right: 31 December of one
    // year yields 1 January of the next, followed by six zeros for midnight.
    return civilFromDays(*day + 1) + "000000";
}

// Fewer than two whole days have passed since 00:00 UTC of the day (a day to come included).
bool isToday(const std::string& cdate) {
    const auto day = dayNumber(cdate);
    if (!day) {
        return false;
    }
    const int64_t dayStart = *day * 86400000LL;
    // For a day that starts at 0, any time up to 172799999 ms counts and 172800000 does not, so
    // the day before the present UTC day still passes. A future day gives a negative difference
    // and passes too.
    return nowMillis() - dayStart < 2 * 86400000LL;
}

struct AlarmTarget {
    std::string url;
    std::shared_ptr<DeviceInfo> info;
};

// Gathers what an alarm request needs, or nothing when either part is missing. The shared pointer
// keeps the record alive for the caller even if the session's list is reloaded.
std::optional<AlarmTarget> alarmTarget(const std::string& deviceId, const std::string& path) {
    auto url = Api::alarmUrl(deviceId, path);
    auto info = AppSession::findDeviceInfo(deviceId);
    if (!url || !info) {
        return std::nullopt;
    }
    return AlarmTarget{*url, info};
}

// The pointer leads into `info` and is good only as long as that record lives and its base is not
// reset. Null means that the reply for this device held no base section.
const Base* baseOf(const DeviceInfo& info) {
    return info.info && info.info->base ? &*info.info->base : nullptr;
}

const TimeConfig* timeOf(const DeviceInfo& info) {
    return info.info && info.info->timeConfig ? &*info.info->timeConfig : nullptr;
}

Json accessKeyOf(const DeviceInfo& info) {
    const Base* base = baseOf(info);
    return base != nullptr ? orNull(base->accessKey) : Json();
}

Json tzValueOf(const DeviceInfo& info) {
    const TimeConfig* time = timeOf(info);
    return time != nullptr ? orNull(time->tzValue) : Json();
}

// One round of fetching a device's snapshot address. `then` continues the caller's sequence; it
// runs after a failed reply as well as after a good one, but not when the device is gone or the
// reply cannot be decoded.
void refreshPreview(const std::string& deviceId, const std::string& gatewayUrl,
                    std::function<void()> then) {
    const auto info = AppSession::findDeviceInfo(deviceId);
    const ConDevices* device = AppSession::findConDevice(deviceId);
    // The device may have left the session during the delay before this round, so both lookups are
    // repeated here. Returning without `then` ends the sequence.
    if (!info || device == nullptr) {
        return;
    }
    Json entry = Json::object();
    entry["did"] = deviceId;
    entry["deviceType"] = orNull(info->deviceType);
    entry["isShare"] = isShare(*device);
    Json data = {{"devices", Json::array({entry})}};
    DioManager::getInstance().post(
        gatewayUrl + Url::fetchInfos, data, [deviceId, then](const ResponseBean& reply) {
            if (!reply.isSuccess()) {
                // One failed round does not cost the next one: the address held stays as it is and
                // the sequence goes on.
                return then();
            }
            std::string error;
            auto bean = decodeResult<DeviceInfoBean>(reply, error);
            if (!bean) {
                // Ends the sequence; nobody waits for it.
                reportUnhandledError("requestPreview: " + error);
                return;
            }
            // Looked up again after the reply, because a device list loaded in the meantime
            // replaces the session's records with new objects. Writing to the earlier `info` would
            // change a record that the session no longer holds.
            const auto current = AppSession::findDeviceInfo(deviceId);
            if (current && current->info && current->info->base) {
                std::optional<std::string> url;
                if (bean->infos) {
                    for (const DeviceInfo& fresh : *bean->infos) {
                        // An absent deviceId compares unequal to any text, so such an entry is
                        // passed over. The first match decides, even when it has no base.
                        if (fresh.deviceId == deviceId) {
                            if (fresh.info && fresh.info->base) {
                                url = fresh.info->base->snapshotUrl;
                            }
                            break;
                        }
                    }
                }
                // When the reply names no address for the device, the old one is cleared and not
                // kept, and the shown address becomes an empty text.
                current->info->base->snapshotUrl = url;
                current->info->base->shownSnapshotUrl.set(url.value_or(""));
            }
            then();
        });
}

// How the alarm calls answer: a failure reaches onError, a success the record's member through
// onSuccess, and onComplete runs after either, once.
struct AlarmAnswer {
    Api::OnComplete onComplete;
    Api::OnError onError;
    std::string name;  // logged with a failure when set

    // The order is fixed: log, then onError, then onComplete. Each callback is tested because
    // calling an empty std::function throws.
    void fail(const std::optional<std::string>& error) const {
        if (!name.empty()) {
            debugLog(name + ": " + error.value_or("failed"));
        }
        if (onError) {
            onError(error);
        }
        if (onComplete) {
            onComplete();
        }
    }

    // Posts `data`; the reply is read into Bean off the main queue and its `member` handed to
    // onSuccess.
    template <class Bean, class Value>
    void post(const std::string& url, const Json& data, std::function<void(const Value&)> onSuccess,
              Value Bean::*member, std::shared_ptr<CancelToken> cancelToken = nullptr) const {
        // The lambda takes a copy of the whole answer since the callers build theirs as a local
        // variable that is gone before the reply comes.
        postForRecord<Bean>(
            url, data,
            [answer = *this, onSuccess = std::move(onSuccess), member](
                const std::optional<Bean>& bean, const std::optional<std::string>& failure) {
                if (!bean) {
                    return answer.fail(failure);
                }
                if (onSuccess) {
                    // The member is passed as it was decoded, so for a member that is an optional
                    // a success can still bring an empty value, and onSuccess has to allow for
                    // that.
                    onSuccess((*bean).*member);
                }
                if (answer.onComplete) {
                    answer.onComplete();
                }
            },
            std::move(cancelToken));
    }
};

// A service address from a reply replaces the one held only when it is an https URL; an
// absent or malformed one never replaces a working one.
void adoptAddress(std::optional<std::string>& held, const std::string& value) {
    if (platform::isHttpsUrl(value)) {
        held = value;
    }
}

}  // namespace

std::string Api::accountType(const std::string& userName) {
    static const std::regex email(
        R"(^(([^<>()\[\]\\.,;:\s@"]+(\.[^<>()\[\]\\.,;:\s@"]+)*)|(".+"))@)"
        R"(((\[[0-9]{1,3}\.[0-9]{1,3}\.[0-9]{1,3}\.[0-9]{1,3}\])|(([a-zA-Z\-0-9]+\.)+[a-zA-Z]{2,}))$)");
    return std::regex_match(userName, email) ? "email" : "phone";
}

// Four posts, each sent from the reply to the one before: start-up, account node, challenge,
// sign-in. The first failure calls onError and stops the chain. Steps already taken keep their
// effect on AppSession, so a wrong password still leaves the new regions and node behind.
void Api::signIn(const std::string& userName, const std::string& password,
                 const std::string& crCode, const std::string& ctCode, OnError onError,
                 std::function<void(const SignInBean&)> onSuccess) {
    auto fail = [onError](const std::optional<std::string>& message) {
        if (onError) {
            onError(message);
        }
    };
    auto& dio = DioManager::getInstance();
    // The lambdas capture by value throughout, because the parameters are references and signIn
    // has returned long before the first reply.
    dio.post(Url::appStartUp(), std::nullopt, [=](const ResponseBean& reply) {
        std::optional<std::string> failure;
        auto startUp = replyRecord<AppStartUpBean>(reply, failure);
        if (!startUp) {
            return fail(failure);
        }
        if (startUp->appConfig) {
            adoptAddress(AppSession::emcPortalUrl, startUp->appConfig->emcPortalUrl);
            adoptAddress(AppSession::agreementUrl, startUp->appConfig->agreementUrl);
            adoptAddress(AppSession::privacyUrl, startUp->appConfig->privacyUrl);
        }
        // Assigned even when absent, so regions of an earlier start-up do not linger.
        // groupByConfigService later looks up the region names of the devices in this list.
        AppSession::regions = startUp->multiSdc;

        Json node = Json::object();
        node["username"] = userName;
        node["accountType"] = accountType(userName);
        node["crCode"] = crCode;
        node["ctCode"] = ctCode;
        DioManager::getInstance().post(
            Url::accountNodeQuery(), node, [=](const ResponseBean& reply) {
                std::optional<std::string> failure;
                auto account = replyRecord<AccountNodeBean>(reply, failure);
                if (!account) {
                    return fail(failure);
                }
                if (!platform::isHttpsUrl(account->uacNodeUrl)) {
                    // Without a usable node there is nobody to ask for the challenge; an earlier
                    // node of another sign-in is not this account's.
                    return fail(localFailure("Invalid account node address \"" +
                                             account->uacNodeUrl +
                                             "\": only https addresses are used"));
                }
                // Stored only once it has passed the check above. The two posts below, signout and
                // getDeviceList read it from here.
                AppSession::uacNodeUrl = account->uacNodeUrl;

                Json challenge = Json::object();
                challenge["username"] = userName;
                challenge["action"] = "signin";
                challenge["agentName"] = AppSession::agentName;
                challenge["agentToken"] = AppSession::agentToken;
                DioManager::getInstance().post(
                    *AppSession::uacNodeUrl + Url::outerChallenge, challenge,
                    [=](const ResponseBean& reply) {
                        std::optional<std::string> failure;
                        auto keys = replyRecord<ChallengeBean>(reply, failure);
                        if (!keys) {
                            return fail(failure);
                        }
                        // Both keys are dereferenced in the call below, and a challenge can decode
                        // well without them.
                        if (!keys->clientSecretKey || !keys->serverPubKey) {
                            return fail(localFailure("the challenge holds no keys"));
                        }
                        // Made anew for each attempt. The same nonce has to go into the encryption
                        // and into the request, raw in the first and as base64 in the second,
                        // since raw bytes do not fit a JSON text.
                        const std::string nonce = crypto_util::newNonce();
                        std::string error;
                        auto sealed = crypto_util::encrypt(password, nonce, *keys->clientSecretKey,
                                                           *keys->serverPubKey, &error);
                        if (!sealed) {
                            return fail(localFailure(error));
                        }
                        Json signin = Json::object();
                        signin["username"] = userName;
                        signin["password"] = *sealed;
                        signin["nonce"] = platform::base64Encode(nonce);
                        signin["agentName"] = AppSession::agentName;
                        signin["agentToken"] = AppSession::agentToken;
                        signin["osName"] = "windows";
                        signin["grantType"] = "password";
                        signin["origin"] = "PC";
                        signin["scope"] = "scope";
                        DioManager::getInstance().post(*AppSession::uacNodeUrl + Url::signIn,
                                                       signin, [=](const ResponseBean& reply) {
                                                           std::optional<std::string> failure;
                                                           auto bean = replyRecord<SignInBean>(
                                                               reply, failure);
                                                           if (!bean) {
                                                               return fail(failure);
                                                           }
                                                           // Set before onSuccess runs, so that a callback
                                                           // which starts getDeviceList at once already finds
                                                           // the new session, and the guard made there captures
                                                           // the new token.
                                                           AppSession::signInBean = *bean;
                                                           if (onSuccess) {
                                                               onSuccess(*bean);
                                                           }
                                                       });
                    });
            });
    });
}

// Tells the account node that the session ends. `done` runs whatever the reply says, so a failed
// request does not hold up the caller. AppSession is only read here; its sign-in data is still in
// place when `done` runs.
void Api::signout(std::function<void()> done) {
    // Without tokens or a node there is nothing to send. The caller still gets its `done`, a turn
    // later.
    if (!AppSession::signInBean || !AppSession::uacNodeUrl) {
        later([done] {
            if (done) {
                done();
            }
        });
        return;
    }
    Json data = Json::object();
    data["agentName"] = AppSession::agentName;
    data["agentToken"] = AppSession::agentToken;
    data["osName"] = "windows";
    data["refreshToken"] = AppSession::signInBean->refreshToken;
    DioManager::getInstance().post(*AppSession::uacNodeUrl + Url::signOut, data,
                                   [done](const ResponseBean&) {
                                       if (done) {
                                           done();
                                       }
                                   });
}

// Builds one entry per id from the first DevGenerals with that id. An id without a match adds no
// entry, so the service may be asked for fewer devices than were named.
void Api::requestDeviceConfig(const std::string& url, const std::vector<std::string>& ids,
                              const std::vector<DevGenerals>& generals, DioManager::PostDone done) {
    Json entries = Json::array();
    for (const std::string& id : ids) {
        for (const DevGenerals& general : generals) {
            if (general.deviceId == id) {
                Json entry = Json::object();
                entry["deviceId"] = id;
                entry["deviceType"] = orNull(general.deviceType);
                entry["deviceMode"] = orNull(general.deviceMode);
                entries.push_back(std::move(entry));
                // Stops at the first match, otherwise a device listed twice in `generals` would be
                // asked for twice.
                break;
            }
        }
    }
    DioManager::getInstance().post(url, Json{{"devices", entries}}, std::move(done));
}

namespace {

// The one place where the body of a device record request is built, used by both requestDeviceInfo
// and readDeviceInfos. An empty device list still gives a body, with an empty array.
Json deviceInfoBody(const std::vector<ConDevices>& devices) {
    Json entries = Json::array();
    for (const ConDevices& device : devices) {
        Json entry = Json::object();
        entry["did"] = orNull(device.deviceId);
        entry["deviceType"] = orNull(device.deviceType);
        entry["isShare"] = isShare(device);
        entries.push_back(std::move(entry));
    }
    return Json{{"devices", entries}};
}

// The device records of one gateway, read off the main queue, or the failure's text.
struct InfoRead {
    std::optional<DeviceInfoBean> bean;
    std::optional<std::string> failure;
};

// Asks every gateway for its devices' records at once; each reply is read into records off the
// main queue (an account's devices are thousands of records), and `then` runs on the main queue
// with them all, in request order, once every reply is read.
void readDeviceInfos(const std::vector<std::pair<std::string, std::vector<ConDevices>>>& requests,
                     std::function<void(std::vector<std::shared_ptr<InfoRead>>)> then) {
    auto join = Join<std::shared_ptr<InfoRead>>::of(requests.size(), std::move(then));
    for (size_t i = 0; i < requests.size(); ++i) {
        // Decoding happens in the outer lambda, but arrive is called only in the returned one.
        // That keeps the counter of the join on the main queue.
        DioManager::getInstance().postReading(
            requests[i].first, deviceInfoBody(requests[i].second), [join, i](ResponseBean reply) {
                auto read = std::make_shared<InfoRead>();
                read->bean = replyRecord<DeviceInfoBean>(reply, read->failure);
                return std::function<void()>([join, i, read] { join->arrive(i, read); });
            });
    }
}

}  // namespace

void Api::requestDeviceInfo(const std::string& url, const std::vector<ConDevices>& devices,
                            DioManager::PostDone done) {
    DioManager::getInstance().post(url, deviceInfoBody(devices), std::move(done));
}

namespace {

// A step of the device list's chain: done, or failed with what the user is told (none where the
// reply said nothing).
struct StepResult {
    // The flag is needed next to the text because a step can fail without one. A value-initialised
    // result, as in `return {}`, means success.
    bool ok = true;
    std::optional<std::string> failure;
    static StepResult failed(std::optional<std::string> text) { return {false, std::move(text)}; }
};

using ConfigGroups = std::vector<std::pair<std::string, std::vector<std::string>>>;

// The devices grouped by the configuration service their context names (a region's, else the
// default portal's), in order of first appearance.
StepResult groupByConfigService(const std::vector<DevGenerals>& generals, ConfigGroups& groups) {
    for (const DevGenerals& general : generals) {
        const std::string id = general.deviceId.value_or("null");
        if (!general.context) {
            return StepResult::failed(localFailure("the context of device " + id + " is missing"));
        }
        // The checks go from the outside in: a text that does not parse, a value that is no object
        // and a missing config are all caught before config is read below.
        const auto context = platform::parse(*general.context);
        if (!context || !context->is_object() || !context->contains("config") ||
            !(*context)["config"].is_object()) {
            return StepResult::failed(
                localFailure("the context of device " + id + " holds no config object"));
        }
        std::string url;
        const Json& config = (*context)["config"];
        if (config.contains("sdcName")) {
            const std::string name = jsonTextForm(config["sdcName"]);
            const MultiSdc* region = nullptr;
            if (AppSession::regions) {
                for (const MultiSdc& candidate : *AppSession::regions) {
                    if (candidate.name == name) {
                        region = &candidate;
                        break;
                    }
                }
            }
            // A name that is in none of the regions is an error and does not fall back to the
            // default portal. The same happens to every named region when sign-in brought no
            // regions.
            if (region == nullptr) {
                return StepResult::failed(
                    localFailure("Bad state: no region named \"" + name + "\""));
            }
            // The two addresses are built differently: the region's appUrl is followed directly by
            // the path, while the default portal needs "/api" in between.
            url = region->appUrl + Url::devConfig;
        } else {
            url = Url::baseSdcPortal() + "/api" + Url::devConfig;
        }
        auto it = std::find_if(groups.begin(), groups.end(),
                               [&url](const auto& group) { return group.first == url; });
        if (it == groups.end()) {
            groups.push_back({url, {}});
            // push_back may move the elements and leave `it` dangling, so it is set again to the
            // new last group.
            it = groups.end() - 1;
        }
        it->second.push_back(id);
    }
    return {};
}

// The configuration services' replies into the session's device configurations.
StepResult takeDeviceConfigs(const std::vector<ResponseBean>& replies) {
    if (AppSession::deviceConfigs) {
        AppSession::deviceConfigs->clear();
    }
    for (const ResponseBean& reply : replies) {
        std::optional<std::string> failure;
        auto bean = replyRecord<DeviceConfigBean>(reply, failure);
        if (!bean) {
            return StepResult::failed(failure);
        }
        const auto devices = bean->devices.value_or(std::vector<DeviceConfig>{});
        if (!AppSession::deviceConfigs) {
            AppSession::deviceConfigs = devices;
        } else {
            // Later replies are appended, so the order is that of the requests. The first good
            // reply creates the vector when the session had none, even if it names no devices.
            AppSession::deviceConfigs->insert(AppSession::deviceConfigs->end(), devices.begin(),
                                              devices.end());
        }
    }
    return {};
}

using GatewayGroups = std::vector<std::pair<std::string, std::vector<ConDevices>>>;

// The gateways of the session's configurations, in order of first appearance, each with the
// devices of the account it answers for.
StepResult groupByGateway(GatewayGroups& groups) {
    if (!AppSession::deviceConfigs) {
        return {};
    }
    for (const DeviceConfig& config : *AppSession::deviceConfigs) {
        // This pass checks every configuration before the second pass runs, which is why that one
        // can dereference deviceId without a test.
        if (!config.gatewayUrl || !config.deviceId) {
            return StepResult::failed(
                localFailure("a device configuration has no gatewayUrl or deviceId"));
        }
        auto it = std::find_if(groups.begin(), groups.end(), [&config](const auto& group) {
            return group.first == *config.gatewayUrl;
        });
        if (it == groups.end()) {
            groups.push_back({*config.gatewayUrl, {}});
        }
    }
    for (auto& [gateway, devices] : groups) {
        for (const DeviceConfig& config : *AppSession::deviceConfigs) {
            if (config.gatewayUrl != gateway) {
                continue;
            }
            // A configuration for a device that is not in the account's list is left out. Its
            // gateway stays in the groups and is then asked with an empty array.
            if (const ConDevices* device = AppSession::findConDevice(*config.deviceId)) {
                devices.push_back(*device);
            }
        }
    }
    return {};
}

// The gateways' records, read off the main queue, into the session's device records.
StepResult takeDeviceInfos(const std::vector<std::shared_ptr<InfoRead>>& reads) {
    if (AppSession::deviceInfos) {
        AppSession::deviceInfos->clear();
    } else {
        // The vector is created even when no reply follows, because getDeviceList dereferences
        // deviceInfos as soon as this step succeeds.
        AppSession::deviceInfos.emplace();
    }
    for (const auto& read : reads) {
        if (!read->bean) {
            return StepResult::failed(read->failure);
        }
        if (read->bean->infos) {
            for (DeviceInfo& info : *read->bean->infos) {
                // Every load makes new objects, also for devices known before. Whoever holds an
                // older shared pointer keeps a valid but outdated record and has to look the
                // device up again.
                AppSession::deviceInfos->push_back(std::make_shared<DeviceInfo>(std::move(info)));
            }
        }
    }
    return {};
}

// A static inside the function is built at its first use, so the hook can be installed from any
// place without depending on the order in which files are initialised.
std::function<void()>& connectDevicesSlot() {
    static std::function<void()> connect;
    return connect;
}

}  // namespace

// Replaces the hook installed before; an empty function removes it, and getDeviceList then only
// logs that nothing connects the devices. Install it before the first list is loaded.
void Api::setConnectDevices(std::function<void()> connectDevices) {
    connectDevicesSlot() = std::move(connectDevices);
}

// The device list in four steps: the account's devices, their configurations from each
// configuration service, their records from each gateway, then the connections. A step that
// fails, or a sign-out meanwhile, ends the chain with the failure.
void Api::getDeviceList(OnComplete onComplete, OnError onError,
                        std::function<void(const DeviceInfoList&)> onSuccess) {
    // The common end of every failing path: onError first, then onComplete. The success path does
    // not come through here and calls onComplete itself, so it runs once either way.
    auto finish = [onComplete, onError](const std::optional<std::string>& error) {
        if (onError) {
            onError(error);
        }
        if (onComplete) {
            onComplete();
        }
    };
    if (!AppSession::uacNodeUrl) {
        later([finish] { finish(localFailure("no account node address: not signed in")); });
        return;
    }
    // Taken at the start and copied into each step. The steps test it before they write to
    // AppSession, so late replies of an old session do not end up in the data of a new one.
    const auto sameSession = sessionGuard();
    const std::string signedOut = "the session ended while the device list was loading";

    // The steps are written last to first because each lambda captures the next by value:
    // fetchConfigs holds fetchInfos, and fetchInfos holds connect. A variable must exist before it
    // can be captured.
    auto connect = [=](std::vector<std::shared_ptr<InfoRead>> reads) {
        if (!sameSession()) {
            return finish(localFailure(signedOut));
        }
        if (const StepResult taken = takeDeviceInfos(reads); !taken.ok) {
            return finish(taken.failure);
        }
        debugLog("getDeviceList: connect");
        // The list is handed over before the connections start, so the caller has the devices when
        // connectDevices begins its work.
        if (onSuccess) {
            onSuccess(*AppSession::deviceInfos);
        }
        if (const auto& connectDevices = connectDevicesSlot()) {
            connectDevices();
        } else {
            debugLog("getDeviceList: no connection manager is installed to connect the devices");
        }
        if (onComplete) {
            onComplete();
        }
    };
    auto fetchInfos = [=](std::vector<ResponseBean> replies) {
        if (!sameSession()) {
            return finish(localFailure(signedOut));
        }
        if (const StepResult taken = takeDeviceConfigs(replies); !taken.ok) {
            return finish(taken.failure);
        }
        debugLog("getDeviceList: fetch-infos");
        GatewayGroups gateways;
        if (const StepResult grouped = groupByGateway(gateways); !grouped.ok) {
            return finish(grouped.failure);
        }
        // The path is added only now, since groupByGateway matches the groups against the bare
        // gatewayUrl of each configuration.
        for (auto& [gateway, devices] : gateways) {
            gateway += Url::fetchInfos;
        }
        readDeviceInfos(gateways, connect);
    };
    auto fetchConfigs = [=](const ResponseBean& reply) {
        if (!sameSession()) {
            return finish(localFailure(signedOut));
        }
        std::optional<std::string> failure;
        auto list = replyRecord<DeviceListBean>(reply, failure);
        if (!list) {
            return finish(failure);
        }
        // Stored before the checks below, so a later failure leaves the session with the new
        // device list but not yet with configurations to match. groupByGateway looks the devices
        // up in conDevices.
        AppSession::conDevices = list->conDevices;
        AppSession::devGenerals = list->devGenerals;

        debugLog("getDeviceList: dev-config");
        if (!AppSession::devGenerals) {
            return finish(localFailure("the device list has no devGenerals"));
        }
        ConfigGroups groups;
        if (const StepResult grouped = groupByConfigService(*AppSession::devGenerals, groups);
            !grouped.ok) {
            return finish(grouped.failure);
        }
        const std::vector<DevGenerals> generals = *AppSession::devGenerals;
        std::vector<std::function<void(DioManager::PostDone)>> configRequests;
        for (const auto& group : groups) {
            configRequests.push_back([group, generals](DioManager::PostDone done) {
                Api::requestDeviceConfig(group.first, group.second, generals, std::move(done));
            });
        }
        // An account without devices has no groups here; fetchInfos then still runs, with no
        // replies, and the chain ends as a success with an empty list.
        postAll(configRequests, fetchInfos);
    };
    debugLog("getDeviceList: device-list");
    DioManager::getInstance().post(*AppSession::uacNodeUrl + Url::deviceList, Json::object(),
                                   fetchConfigs);
}

void Api::wakeUp(const std::string& appKeepAliveUrl, const std::string& deviceId,
                 const std::string& deviceMode, const std::string& vendorCode) {
    Json data = Json::object();
    data["deviceId"] = deviceId;
    data["deviceMode"] = deviceMode;
    data["vendorCode"] = vendorCode;
    const std::string url = appKeepAliveUrl + Url::wakeup;
    // Post k leaves 3 * k seconds after post k - 1: at 0, 3, 9, 18, ... 135 seconds.
    auto send = std::make_shared<std::function<void(int)>>();
    // A series ends with the session that started it: nothing is sent for a signed-out account.
    *send = [url, data, sameSession = sessionGuard(),
             weak = std::weak_ptr<std::function<void(int)>>(send)](int k) {
        if (!sameSession()) {
            return;
        }
        DioManager::getInstance().post(url, data, [](const ResponseBean&) {});
        // k runs from 0 to 9, so ten posts go out in all. Their replies are ignored, and neither a
        // failure nor a woken device shortens the series.
        if (k + 1 >= 10) {
            return;
        }
        // The lock succeeds because the function is running: the first time `send` holds it, later
        // the timer's lambda does. The strong pointer passed to the timer keeps it alive until the
        // next call, and the last call makes none.
        auto next = weak.lock();
        platform::dispatch::after(milliseconds(3000 * (k + 1)), platform::dispatch::mainQueue(),
                                  [next, k] { (*next)(k + 1); });
    };
    (*send)(0);
}

// Asks the camera for a new picture and then fetches its address twice, 2 seconds after the reply
// and 4 seconds after the first fetch has ended. The result shows only in the device's record;
// there is no callback, and a device not fully known is passed over silently.
void Api::requestPreview(const std::string& deviceId) {
    const DeviceConfig* config = AppSession::findDeviceConfig(deviceId);
    if (config == nullptr || !config->gatewayUrl || !AppSession::findDeviceInfo(deviceId) ||
        AppSession::findConDevice(deviceId) == nullptr) {
        return;
    }
    // Copied because `config` points into session data that a reload can replace before the
    // delayed steps run.
    const std::string gateway = *config->gatewayUrl;
    NimbrelP2p::sendEmptyCommand(deviceId);
    Json data = Json::object();
    data["agentName"] = AppSession::agentName;
    data["agentToken"] = AppSession::agentToken;
    data["deviceId"] = deviceId;
    // The reply is not looked at: the address is fetched even when the snapshot request failed.
    DioManager::getInstance().post(
        gateway + Url::snapshot, data, [deviceId, gateway](const ResponseBean&) {
            platform::dispatch::after(milliseconds(2000), platform::dispatch::mainQueue(), [=] {
                refreshPreview(deviceId, gateway, [=] {
                    platform::dispatch::after(milliseconds(4000), platform::dispatch::mainQueue(),
                                              [=] { refreshPreview(deviceId, gateway, [] {}); });
                });
            });
        });
}

// One request covers the alarms of all devices: the body lists the event addresses found in the
// configurations. Any problem found beforehand goes to the log, and the caller gets the general
// failure text.
void Api::getAlarmSurvey(std::shared_ptr<CancelToken> cancelToken, OnComplete onComplete,
                         OnError onError,
                         std::function<void(const std::optional<std::vector<Alarms>>&)> onSuccess) {
    const AlarmAnswer answer{onComplete, onError, {}};
    std::optional<std::string> problem;
    Json urls = Json::array();
    if (!AppSession::deviceConfigs) {
        problem = "no device configurations";
    } else {
        std::vector<std::string> seen;
        for (const DeviceConfig& config : *AppSession::deviceConfigs) {
            if (!config.devEmcUrl) {
                problem = "a device configuration has no devEmcUrl";
                break;
            }
            // Devices often share an address, so each goes in once, in order of first appearance:
            // a, b, a gives a, b.
            if (std::find(seen.begin(), seen.end(), *config.devEmcUrl) == seen.end()) {
                seen.push_back(*config.devEmcUrl);
                urls.push_back(*config.devEmcUrl);
            }
        }
    }
    // Tested only when nothing failed before, so the first problem is the one logged. It also
    // guards the dereference of emcPortalUrl below.
    if (!problem && !AppSession::emcPortalUrl) {
        problem = "no event portal address";
    }
    if (problem) {
        later([answer, problem] { answer.fail(localFailure(*problem)); });
        return;
    }
    answer.post(*AppSession::emcPortalUrl + Url::alarmsSurvey, Json{{"devEmcUrls", urls}},
                std::move(onSuccess), &AlarmsSurveyBean::alarms, std::move(cancelToken));
}

// Returns nothing unless the device has both a configuration with an emcUrl and an entry in the
// account's list.
std::optional<std::string> Api::alarmUrl(const std::string& deviceId, const std::string& path) {
    const DeviceConfig* config = AppSession::findDeviceConfig(deviceId);
    const ConDevices* device = AppSession::findConDevice(deviceId);
    if (config == nullptr || !config->emcUrl || device == nullptr) {
        return std::nullopt;
    }
    const auto type = device->deviceType;
    if (type && (*type == 5 || *type == 6) && path.rfind("/v1", 0) == 0) {
        // Types 5 and 6 have the type put in after the version: for type 5, "/v1/alarms-list"
        // becomes "/v1/5/alarms-list". substr(3) drops the leading "/v1" and keeps the slash
        // behind it. Paths that do not begin with "/v1" stay unchanged for these types too.
        return *config->emcUrl + "/v1/" + std::to_string(*type) + path.substr(3);
    }
    return *config->emcUrl + path;
}

void Api::getAlarmList(const std::string& deviceId, const std::string& cdate, OnComplete onComplete,
                       OnError onError,
                       std::function<void(const std::optional<std::vector<Alarms>>&)> onSuccess) {
    const AlarmAnswer answer{onComplete, onError, {}};
    const auto target = alarmTarget(deviceId, Url::alarmsList);
    if (!target) {
        // This text reaches onError as it is, without going through localFailure, and is not
        // logged since the answer has no name.
        later([answer] { answer.fail(std::string("param info error")); });
        return;
    }
    const auto tomorrow = tomorrowTime(cdate);
    Json data = Json::object();
    data["deviceId"] = deviceId;
    data["accessKey"] = accessKeyOf(*target->info);
    data["tzValue"] = tzValueOf(*target->info);
    data["cdate"] = cdate;
    // The start of the day after cdate. A cdate that is not a valid eight-digit day gives null
    // here and 0 for today, and the request is still sent.
    data["ctime"] = orNull(tomorrow);
    data["today"] = isToday(cdate) ? 1 : 0;
    data["todayFirst"] = 1;
    data["limit"] = -1;
    answer.post(target->url, data, std::move(onSuccess), &AlarmsSurveyBean::alarms);
}

void Api::getAlarmCalendar(const std::string& deviceId,
                           std::function<void(const std::vector<std::string>&)> onSuccess,
                           OnError onError) {
    // There is no onComplete for this call, so a caller learns of the end through onSuccess or
    // onError. The name makes failures show up in the log even when onError is empty.
    const AlarmAnswer answer{{}, onError, "getAlarmCalendar"};
    const auto target = alarmTarget(deviceId, Url::alarmsCalendar);
    if (!target) {
        later([answer] { answer.fail(std::string("param info error")); });
        return;
    }
    Json data = Json::object();
    data["deviceId"] = deviceId;
    data["accessKey"] = accessKeyOf(*target->info);
    data["tzValue"] = tzValueOf(*target->info);
    answer.post(target->url, data, std::move(onSuccess), &AlarmsCalendarBean::cdates);
}

// For callers that do not wait for the outcome; a failure is then seen only in the log.
void Api::deleteAlarms(const std::string& deviceId, const std::string& cdate,
                       const std::vector<std::string>& ctss) {
    deleteAlarms(deviceId, cdate, ctss, {});
}

void Api::deleteAlarms(const std::string& deviceId, const std::string& cdate,
                       const std::vector<std::string>& ctss,
                       std::function<void(const std::optional<std::string>& error)> done) {
    auto finish = [done](const std::optional<std::string>& error) {
        if (error) {
            debugLog("deleteAlarms: " + *error);
        }
        if (done) {
            done(error);
        }
    };
    const auto target = alarmTarget(deviceId, Url::alarmsRemove);
    if (!target) {
        later([finish] { finish(std::string("param info error")); });
        return;
    }
    const TimeConfig* time = timeOf(*target->info);
    Json data = Json::object();
    data["deviceId"] = deviceId;
    data["accessKey"] = accessKeyOf(*target->info);
    // This request carries the name of the time zone, where the list and the calendar send
    // tzValue. A device without a time section sends null.
    data["devTzName"] = time != nullptr ? orNull(time->tzName) : Json();
    data["cdate"] = cdate;
    data["ctss"] = ctss;
    DioManager::getInstance().post(target->url, data, [finish](const ResponseBean& reply) {
        if (!reply.isSuccess()) {
            // `done` takes an absent error as success, so a failure without a message must be
            // given a text here. Otherwise a refused deletion would be reported as done.
            return finish(failureOf(reply).value_or("failed"));
        }
        finish(std::nullopt);
    });
}

// Without an error callback a failed download is only logged, and `done` does not run. A caller
// that waits for an end in both cases needs the longer form.
void Api::download(const std::string& url, const std::string& path, std::function<void()> done) {
    download(url, path, {}, std::move(done));
}

void Api::download(const std::string& url, const std::string& path,
                   std::function<void(const std::string& error)> onError,
                   std::function<void()> done) {
    DioManager::getInstance().download(
        url, path,
        [onError](const std::string& error) {
            debugLog("download: " + error);
            if (onError) {
                onError(error);
            }
        },
        [done] {
            if (done) {
                done();
            }
        });
}

}  // namespace nimbrel
