#pragma once
// The pre-send gate. Every request of the sender passes shouldRetry before it is built:
//  - until the start-up data of this run has arrived, requests wait while the gate fetches it
//    ("v1/app-startup"), and, when an account is signed in, refreshes its token before letting
//    them go;
//  - a request whose path is not one of the sign-in and token paths waits while an expired
//    access token is refreshed (the account node first, then "v1/refresh-token").
// However many requests wait, one start-up fetch and one token refresh run at a time. The gate
// sends its own requests (start-up, account node, refresh) on a client of its own, so they never
// wait behind themselves. When one of them is answered with 1008 or 1011 the session is ended
// locally and every waiting request is completed with that error instead of being sent.
//
// Waiters run with the gate's lock held (at once on the caller's thread, or on the main thread
// when released), so a waiter must not call back into the gate.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "macos/net/AFNetClient.h"
#include "macos/net/NetRequest.h"
#include "macos/support/ErrorModel.h"

// ok: the request may go, or what it waited for succeeded (false: that failed; the request is
// sent all the same). delay: always 0. dropped: the session ended while it waited; the request
// must not be sent and its caller gets this error.
using NetRetryCompletion =
    std::function<void(bool ok, double delay, std::optional<ErrorModel> dropped)>;

class NMBRequestRetrier : public std::enable_shared_from_this<NMBRequestRetrier> {
  public:
    // logout ends the local session (the sender's logout()).
    NMBRequestRetrier(NetClientSettings settings, std::function<void()> logout);

    void shouldRetry(const NetRequest& request, NetRetryCompletion completion);

    // Exposed for tests.
    bool isTokenExpired() const;
    static bool notRefreshToken(std::string_view path);

  private:
    using Done = std::function<void(bool ok)>;
    using Waiters = std::vector<NetRetryCompletion>;

    void accessUacNode(Done completion);
    // Both start with the lock held.
    void refreshToken(Done completion);
    void refreshAppStartup(Done completion);
    // Takes both lists out under the lock.
    Waiters clearRequestQueue();
    // 1008/1011 on the gate's own request: end the session, then complete every waiter with it.
    void endSession(const ErrorModel& error);
    void startUpCompletion(bool ok);
    void tokenCompletion(bool ok);
    template <class Req, class Handler>
    void sendOwn(const Req& request, Handler handler);

    std::mutex lock_;
    bool isRefreshingToken_ = false;
    bool isFetchingAppStartup_ = false;
    Waiters afterStartupToRetry_;
    Waiters afterRefreshTokenToRetry_;
    // Installing the adapter and building a request of the gate's client form one step.
    std::mutex clientLock_;
    std::unique_ptr<AFNetClient> nmbNetClient_;
    std::function<void()> logout_;
};
