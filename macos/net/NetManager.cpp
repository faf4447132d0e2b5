/*
 * Takes a request through the gate to the HTTP client and decides what a failed reply turns into.
 * road() waits for the retrier's answer, then installs the request's adapter and starts the call
 * under one lock. policy() edits the error afterwards and may return another host, which makes
 * send() go round once more.
 */
#include "macos/net/NetManager.h"

#include <utility>

#include "macos/net/NetPaths.h"
#include "macos/session/Login.h"
#include "macos/support/CameraUtils.h"
#include "macos/support/DLog.h"

namespace {
std::mutex& sharedMutex() {
    static std::mutex mutex;
    return mutex;
}
std::shared_ptr<NetManager>& sharedSlot() {
    static std::shared_ptr<NetManager> manager;
    return manager;
}
}  // namespace

// settings is copied to the base because later members still read it. The domain "example.com"
// gives the suffixes ".example.com" and "-acc.example.com".
NetManager::NetManager(NetClientSettings settings)
    : AFNetClient(settings),
      nmbNet_("." + settings.serviceDomain),
      aacNmbNet_("-acc." + settings.serviceDomain),
      requestRetrier_(std::make_shared<NMBRequestRetrier>(settings, [this] { logout(); })) {}

std::shared_ptr<NetManager> NetManager::make(NetClientSettings settings) {
    return std::make_shared<NetManager>(std::move(settings));
}

std::shared_ptr<NetManager> NetManager::sharedPtr() {
    std::lock_guard guard(sharedMutex());
    if (!sharedSlot()) {
        sharedSlot() = make();
    }
    return sharedSlot();
}

NetManager& NetManager::shared() {
    return *sharedPtr();
}

void NetManager::setShared(std::shared_ptr<NetManager> manager) {
    // Declared outside the locked block so that the old manager is released after the mutex; a
    // teardown that reached shared() would otherwise deadlock.
    std::shared_ptr<NetManager> previous;
    {
        std::lock_guard guard(sharedMutex());
        previous = std::exchange(sharedSlot(), std::move(manager));
    }
}

void NetManager::logout() {
    Login::doLogout();
    DLog("setupLoginViewController");
}

void NetManager::road(std::shared_ptr<NetRequest> request, const char* operation,
                      JsonReading onReply, DropHandler onDropped) {
    // Keeps the manager alive until the gate answers; it must already be owned by a shared_ptr.
    auto self = shared_from_this();
    requestRetrier_->shouldRetry(
        *request,
        [self, request, operation, onReply = std::move(onReply), onDropped = std::move(onDropped)](
            bool, double, std::optional<ErrorModel> dropped) mutable {
            if (dropped) {
                onDropped(std::move(dropped));
                return;
            }
            // Whatever the gate answered, the request goes out.
            std::lock_guard guard(self->buildLock_);
            // The client has one adapter slot, so without the lock another request could replace
            // the adapter before readJson() uses it.
            self->setAdapter(std::make_shared<const NetAdapter>(*request));
            self->readJson(*request, operation, std::move(onReply));
        });
}

std::optional<std::string> NetManager::acceleratedHost(const std::string& url) const {
    // The host name part of the URL: after "scheme://" and any user part, before port or path.
    const size_t scheme = url.find("://");
    const size_t start = scheme == std::string::npos ? 0 : scheme + 3;
    size_t end = url.find_first_of("/?#", start);
    if (end == std::string::npos) {
        end = url.size();
    }
    size_t hostStart = start;
    if (const size_t at = url.rfind('@', end); at != std::string::npos && at >= start) {
        hostStart = at + 1;
    }
    size_t hostEnd = url.find(':', hostStart);
    if (hostEnd == std::string::npos || hostEnd > end) {
        hostEnd = end;
    }
    const std::string host = url.substr(hostStart, hostEnd - hostStart);
    // The size test demands a name before the suffix and keeps the subtraction below from
    // wrapping. An accelerated host gives none, which is what limits the resend to one.
    if (host.size() <= nmbNet_.size() ||
        host.compare(host.size() - nmbNet_.size(), nmbNet_.size(), nmbNet_) != 0 ||
        host.find(aacNmbNet_) != std::string::npos) {
        return std::nullopt;
    }
    const std::string accelerated = host.substr(0, host.size() - nmbNet_.size()) + aacNmbNet_;
    return url.substr(0, hostStart) + accelerated + url.substr(hostEnd);
}

std::optional<std::string> NetManager::policy(const NetRequest& request,
                                              std::optional<ErrorModel>& error) {
    if (!error) {
        return std::nullopt;
    }
    if (error->eCode == LogoutCode) {
        logout();
        return std::nullopt;
    }
    if (error->eCode == -999) {
        if (auto host = acceleratedHost(request.host())) {
            return host;
        }
        // No return here: the proxy text goes on to receive the suffix too.
        error->eMessage = CameraLocalizedString("login_network_error_proxy");
    }
    const std::string& path = request.path();
    if (path == AccountActiveApi) {
        return std::nullopt;
    }
    std::string digit;
    if (path.find(DeviceListApi) != std::string::npos) {
        digit = "4";
    } else if (path.find(DevConfigApi) != std::string::npos) {
        digit = "5";
    } else if (path.find(FetchInfosApi) != std::string::npos) {
        digit = "6";
    }
    // On "v3/device-list", message "Timeout" with code 1005 becomes "Timeout (41005)"; a missing
    // code is written as -1, and other paths have no digit.
    error->eMessage = error->eMessage.value_or("") + " (" + digit +
                      std::to_string(error->eCode.value_or(-1)) + ")";
    return std::nullopt;
}
