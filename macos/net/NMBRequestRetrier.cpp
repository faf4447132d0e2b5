/*
 * Holds back requests until the startup configuration is loaded and the access token is current,
 * then releases them together. shouldRetry queues a request's completion and starts at most one
 * startup fetch and one token refresh at a time; the replies come back through startUpCompletion
 * and tokenCompletion, which empty the queues. After a startup fetch a signed-in user's waiters
 * move on to the refresh queue. A reply with a session-ending code instead drops both queues, logs
 * out and fails the waiters. lock_ guards the queues and flags, clientLock_ the gate's own client.
 */
#include "macos/net/NMBRequestRetrier.h"

#include <array>

#include "macos/net/BaseNetManager.h"
#include "macos/net/NetAPI.h"
#include "macos/net/NetPaths.h"
#include "macos/session/AccessNodeModel.h"
#include "macos/session/AppUtils.h"
#include "macos/session/Login.h"
#include "macos/session/OauthModel.h"
#include "macos/session/StartUpModel.h"
#include "macos/session/TokenHolder.h"
#include "macos/support/AppVariable.h"
#include "macos/support/CameraUtils.h"
#include "macos/support/DateExtensions.h"
#include "macos/support/NumberExtensions.h"
#include "platform/dispatch/Clock.h"
#include "platform/foundation/Locale.h"

namespace {

// These two codes mean the session is over; other errors merely fail the requests that were
// waiting.
bool endsSession(const std::optional<ErrorModel>& error) {
    return error && (error->eCode == LogoutCode || error->eCode == BeingKicked);
}

}  // namespace

// The gate must be owned by a shared_ptr: its callbacks hold weak_from_this(), which is empty
// otherwise, and the waiters would then never be released.
NMBRequestRetrier::NMBRequestRetrier(NetClientSettings settings, std::function<void()> logout)
    : nmbNetClient_(std::make_unique<AFNetClient>(std::move(settings))),
      logout_(std::move(logout)) {}

// Compares whole paths, so a longer path that merely begins with an exempt one is not exempt. The
// refresh call is in the list because it cannot wait for its own result.
bool NMBRequestRetrier::notRefreshToken(std::string_view path) {
    static constexpr std::array<std::string_view, 6> exempt = {
        RefreshTokenApi, ChallenageApi, SignUpApi, SignInApi, AccountActiveApi, FastSignInApi};
    for (std::string_view p : exempt) {
        if (path == p) {
            return true;
        }
    }
    return false;
}

bool NMBRequestRetrier::isTokenExpired() const {
    const auto oauth = TokenHolder::shared().tokens();
    // Without tokens or an expiry there is nothing to compare, so the request goes ahead and the
    // server decides.
    if (!oauth || !oauth->accessExpiresTmp) {
        return false;
    }
    const auto now = toInt(timeStamp(platform::Clock::wall()));
    if (!now) {
        return false;
    }
    // The comparison is strict: with an expiry of 1000 the token still counts as current at 1000
    // and as expired at 1001.
    return *oauth->accessExpiresTmp < *now;
}

template <class Req, class Handler>
void NMBRequestRetrier::sendOwn(const Req& request, Handler handler) {
    // The client builds its next request with the adapter last installed, so installing and
    // sending stay under one lock; otherwise two sends at once could go out with each other's
    // adapter. The handler runs later on the main queue, outside this lock.
    std::lock_guard guard(clientLock_);
    nmbNetClient_->setAdapter(std::make_shared<const NetAdapter>(request));
    nmbNetClient_->send(request, std::move(handler));
}

// Startup is tested first and holds back even the paths exempt from the token test. The completion
// is queued before the fetch or refresh begins, so the reply cannot miss it. A request that needs
// neither is let through at once, with lock_ still held during the call.
void NMBRequestRetrier::shouldRetry(const NetRequest& request, NetRetryCompletion completion) {
    std::lock_guard guard(lock_);
    if (!NetAPI::shared().haveLoadAppStartUpRequestSuccess()) {
        afterStartupToRetry_.push_back(std::move(completion));
        if (!isFetchingAppStartup_) {
            std::weak_ptr<NMBRequestRetrier> weak = weak_from_this();
            refreshAppStartup([weak](bool ok) {
                if (auto self = weak.lock()) {
                    self->startUpCompletion(ok);
                }
            });
        }
        return;
    }
    if (!notRefreshToken(request.path()) && isTokenExpired()) {
        afterRefreshTokenToRetry_.push_back(std::move(completion));
        if (!isRefreshingToken_) {
            std::weak_ptr<NMBRequestRetrier> weak = weak_from_this();
            refreshToken([weak](bool ok) {
                if (auto self = weak.lock()) {
                    self->tokenCompletion(ok);
                }
            });
        }
        return;
    }
    completion(true, 0, std::nullopt);
}

// For a signed-in user ok is not looked at: a refresh follows even after a failed startup fetch,
// and its outcome decides for the waiters. Without a login the waiters get ok directly.
void NMBRequestRetrier::startUpCompletion(bool ok) {
    if (Login::isLogin()) {
        // The waiters go out with the token refresh that follows. They join the refresh list
        // (ahead of those that came later), so a refresh that is already running releases them
        // too instead of leaving them behind.
        std::lock_guard guard(lock_);
        // With A and B waiting for startup and C for the refresh, the joined list is A, B, C.
        Waiters waiting = std::move(afterStartupToRetry_);
        afterStartupToRetry_.clear();
        for (auto& w : afterRefreshTokenToRetry_) {
            waiting.push_back(std::move(w));
        }
        afterRefreshTokenToRetry_ = std::move(waiting);
        // A refresh already under way will empty the joined list when it ends, so a second one is
        // not started.
        if (!isRefreshingToken_) {
            std::weak_ptr<NMBRequestRetrier> weak = weak_from_this();
            refreshToken([weak](bool refreshed) {
                if (auto self = weak.lock()) {
                    self->tokenCompletion(refreshed);
                }
            });
        }
        return;
    }
    std::lock_guard guard(lock_);
    for (auto& waiter : afterStartupToRetry_) {
        waiter(ok, 0, std::nullopt);
    }
    afterStartupToRetry_.clear();
}

void NMBRequestRetrier::tokenCompletion(bool ok) {
    std::lock_guard guard(lock_);
    for (auto& waiter : afterRefreshTokenToRetry_) {
        waiter(ok, 0, std::nullopt);
    }
    afterRefreshTokenToRetry_.clear();
}

// Hands the waiters over uncalled, startup ones first; the caller must call each, or its request
// never finishes. The running flags stay as they are.
NMBRequestRetrier::Waiters NMBRequestRetrier::clearRequestQueue() {
    std::lock_guard guard(lock_);
    Waiters dropped = std::move(afterStartupToRetry_);
    afterStartupToRetry_.clear();
    for (auto& w : afterRefreshTokenToRetry_) {
        dropped.push_back(std::move(w));
    }
    afterRefreshTokenToRetry_.clear();
    return dropped;
}

// Both queues are emptied before the logout, so no later completion can release these requests.
// The logout and the waiters run without lock_ held, and the waiters learn of the failure only
// once the logout call has returned.
void NMBRequestRetrier::endSession(const ErrorModel& error) {
    Waiters dropped = clearRequestQueue();
    if (logout_) {
        logout_();
    }
    for (auto& waiter : dropped) {
        waiter(false, 0, error);
    }
}

void NMBRequestRetrier::refreshAppStartup(Done completion) {
    // Set while shouldRetry still holds lock_, so a request arriving next joins the queue instead
    // of starting another fetch.
    isFetchingAppStartup_ = true;
    platform::Json data = platform::Json::object();
    data["appVendorCode"] = std::string(AppUtils::appVendorCode);
    DynamicUrlNetRequest<StartUpModel> request(NetAPI::shared().sdcPortalUrl(),
                                               std::string(AppStartupApi),
                                               SDCNetManager::sharedInstance().basicParams(data));
    std::weak_ptr<NMBRequestRetrier> weak = weak_from_this();
    sendOwn(request, [weak, completion = std::move(completion)](std::optional<StartUpModel> record,
                                                                std::optional<ErrorModel> error) {
        auto self = weak.lock();
        if (!self) {
            return;
        }
        // The flag is cleared before the waiters are released: a request that arrives after
        // the release must start a new fetch rather than wait for this finished one.
        {
            std::lock_guard guard(self->lock_);
            self->isFetchingAppStartup_ = false;
        }
        if (endsSession(error)) {
            self->endSession(*error);
            return;
        }
        if (error) {
            completion(false);
        } else {
            // The addresses are installed before the waiters are released, so the retried requests
            // can use them. appConfig is copied out here because the record is moved away below.
            NetAPI::shared().setNetInfo(record ? record->appConfig : std::nullopt);
            completion(true);
            AppVariable::sharedInstance().setStartUpModel(
                record ? std::make_shared<const StartUpModel>(std::move(*record)) : nullptr);
        }
    });
}

// Finds the account service's address for the current login: a saved node is used when there is
// one, otherwise the portal is asked and a found node is saved for next time.
void NMBRequestRetrier::accessUacNode(Done completion) {
    const LoginType type = Login::getAccountLoginType();
    const std::string typeText = Login::loginStringType(type);
    std::string name = Login::curUsername().value_or("");
    // The key is settled before the switch alters name, so lookup and saving use the same key for
    // every login type.
    std::string nodeKey = Login::currentUacNodeAccountKey();
    if (CameraUtils::isEmptyStr(nodeKey)) {
        nodeKey = name;
    }
    std::optional<platform::Json> ext;
    switch (type) {
        case LoginType::moblie: {
            const auto country = Login::loginCountry(name);
            name =
                CameraUtils::getCountryCode(country && country->code ? *country->code : "") + name;
            break;
        }
        case LoginType::email:
            break;
        case LoginType::apple:
            // This login type sends no user name; the account key travels in "ext" instead.
            name.clear();
            ext = platform::Json::object();
            (*ext)["allyName"] = "appleid";
            (*ext)["allyToken"] = Login::currentUacNodeAccountKey();
            break;
    }
    // With a saved node the completion runs before this function returns, so refreshToken's
    // continuation then runs while its caller still holds lock_.
    if (const auto node = Login::getUacNode(nodeKey); node && node->isFound()) {
        NetAPI::shared().setUacUrl(*node->uacNodeUrl);
        completion(true);
        return;
    }

    // The node query goes out on the gate's own client: through the gate it would wait behind
    // the very refresh that needs it.
    platform::Json data = platform::Json::object();
    data["username"] = name;
    data["crCode"] = platform::regionCode();
    data["ctCode"] = platform::localeIdentifier();
    data["accountType"] = typeText;
    if (ext) {
        data["ext"] = *ext;
    }
    DynamicUrlNetRequest<AccessNodeModel> request(
        NetAPI::shared().uacPortalUrl(), std::string(AccountNodeQueryApi),
        SDCNetManager::sharedInstance().basicParams(data));
    // The error is not examined: a failed query and a reply without a node both end in false, and
    // neither ends the session.
    sendOwn(request, [nodeKey, completion = std::move(completion)](
                         std::optional<AccessNodeModel> record, std::optional<ErrorModel>) {
        if (record && record->isFound()) {
            NetAPI::shared().setUacUrl(*record->uacNodeUrl);
            Login::saveUacNode(nodeKey, *record);
            completion(true);
        } else {
            completion(false);
        }
    });
}

void NMBRequestRetrier::refreshToken(Done completion) {
    // Set before the node lookup, so the flag covers both steps and requests arriving during
    // either one wait for the same refresh.
    isRefreshingToken_ = true;
    std::weak_ptr<NMBRequestRetrier> weak = weak_from_this();
    // The lookup's result is ignored: the refresh is sent whether or not a node was found, and its
    // own reply decides.
    accessUacNode([weak, completion = std::move(completion)](bool) mutable {
        auto self = weak.lock();
        if (!self) {
            return;
        }
        const SDCNetManager& base = SDCNetManager::sharedInstance();
        // The tokens are read after the lookup, not at the start, so a pair replaced in the
        // meantime is the one sent. Missing tokens go out as empty strings.
        const auto tokens = TokenHolder::shared().tokens();
        platform::Json data = platform::Json::object();
        data["osName"] = "osx";
        data["agentName"] = base.agentName();
        data["agentToken"] = base.agentToken();
        data["refreshToken"] = tokens ? tokens->refreshToken.value_or("") : "";
        data["accessToken"] = tokens ? tokens->accessToken.value_or("") : "";
        data["origin"] = base.origin();
        UACNetRequest<OauthModel> request(std::string(RefreshTokenApi), base.basicParams(data));
        self->sendOwn(request,
                      [weak, completion = std::move(completion)](std::optional<OauthModel> record,
                                                                 std::optional<ErrorModel> error) {
                          auto gate = weak.lock();
                          if (!gate) {
                              return;
                          }
                          {
                              std::lock_guard guard(gate->lock_);
                              gate->isRefreshingToken_ = false;
                          }
                          if (endsSession(error)) {
                              gate->endSession(*error);
                              return;
                          }
                          if (error) {
                              completion(false);
                          } else {
                              // New tokens are handed over before the release, so retried requests
                              // do not read the old pair. A reply with neither error nor record
                              // leaves the tokens alone and still counts as success.
                              if (record) {
                                  TokenHolder::shared().accept(std::move(*record));
                              }
                              completion(true);
                          }
                      });
    });
}
