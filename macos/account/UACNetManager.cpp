/*
 * Passes the account client's token calls to the shared TokenHolder and keeps no copy, so a change
 * made through either is seen by both.
 */
#include "macos/account/UACNetManager.h"

#include <utility>

#include "macos/session/TokenHolder.h"

// The tokens are the token holder's; these are the account client's names for them.

UACNetManager& UACNetManager::sharedInstance() {
    // Initialisation of a local static runs once, even when several threads make the first call
    // together.
    static UACNetManager instance;
    return instance;
}

UACNetManager::UACNetManager() = default;

std::optional<std::string> UACNetManager::mAccessToken() const {
    return TokenHolder::shared().accessToken();
}

void UACNetManager::setMAccessToken(std::optional<std::string> token) {
    // The holder takes tokens as a pair, so the refresh token is read and handed back unchanged.
    setTokens(std::move(token), mRefreshToken());
}

std::optional<std::string> UACNetManager::mRefreshToken() const {
    return TokenHolder::shared().refreshToken();
}

void UACNetManager::setMRefreshToken(std::optional<std::string> token) {
    setTokens(mAccessToken(), std::move(token));
}

void UACNetManager::setTokens(std::optional<std::string> access,
                              std::optional<std::string> refresh) {
    TokenHolder::shared().setTokens(std::move(access), std::move(refresh));
}

void UACNetManager::dropTokens() {
    TokenHolder::shared().clear();
}

std::string UACNetManager::accessToken() const {
    // An absent token and an empty one look alike here; mAccessToken tells them apart.
    return mAccessToken().value_or("");
}

std::string UACNetManager::refreshToken() const {
    return mRefreshToken().value_or("");
}

void UACNetManager::acceptTokenSet(OauthModel oauth) {
    TokenHolder::shared().accept(std::move(oauth));
}
