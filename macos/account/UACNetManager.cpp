#include "macos/account/UACNetManager.h"

#include <utility>

#include "macos/account/Login.h"

UACNetManager& UACNetManager::sharedInstance() {
    static UACNetManager instance;
    return instance;
}

UACNetManager::UACNetManager() {
    if (const auto oauth = Login::userOauth()) {
        accessToken_ = oauth->accessToken;
        refreshToken_ = oauth->refreshToken;
    }
}

std::optional<std::string> UACNetManager::mAccessToken() const {
    std::lock_guard guard(mutex_);
    return accessToken_;
}

void UACNetManager::setMAccessToken(std::optional<std::string> token) {
    std::lock_guard guard(mutex_);
    accessToken_ = std::move(token);
}

std::optional<std::string> UACNetManager::mRefreshToken() const {
    std::lock_guard guard(mutex_);
    return refreshToken_;
}

void UACNetManager::setMRefreshToken(std::optional<std::string> token) {
    std::lock_guard guard(mutex_);
    refreshToken_ = std::move(token);
}

void UACNetManager::setTokens(std::optional<std::string> access,
                              std::optional<std::string> refresh) {
    std::lock_guard guard(mutex_);
    accessToken_ = std::move(access);
    refreshToken_ = std::move(refresh);
}

void UACNetManager::dropTokens() {
    setTokens(std::nullopt, std::nullopt);
}

std::string UACNetManager::accessToken() const {
    return mAccessToken().value_or("");
}

std::string UACNetManager::refreshToken() const {
    return mRefreshToken().value_or("");
}

void UACNetManager::acceptTokenSet(OauthModel oauth) {
    oauth.setExpiresTime();
    setTokens(oauth.accessToken, oauth.refreshToken);
    Login::saveOauth(oauth);
}
