#pragma once
// The account service client's held tokens: the access token that every request carries as its
// bearer token and the refresh token of the token refresh. Request threads read them while reply
// handlers and the session store write them, so both sit behind one lock.
//
// The account service operations themselves (node query, challenges, sign-in, ...) join this
// class with the request road.

#include <mutex>
#include <optional>
#include <string>

#include "macos/account/OauthModel.h"

class UACNetManager {
  public:
    // Made on first use, with the tokens of the stored token set.
    static UACNetManager& sharedInstance();

    std::optional<std::string> mAccessToken() const;
    void setMAccessToken(std::optional<std::string> token);
    std::optional<std::string> mRefreshToken() const;
    void setMRefreshToken(std::optional<std::string> token);
    // Both at once, so no reader sees one from each set.
    void setTokens(std::optional<std::string> access, std::optional<std::string> refresh);
    // Sign-out: no later request carries the previous account's tokens.
    void dropTokens();

    // The held token, or the empty text.
    std::string accessToken() const;
    std::string refreshToken() const;

    // A new token set from the service: expiry times from now, held tokens, then stored.
    void acceptTokenSet(OauthModel oauth);

  private:
    UACNetManager();

    mutable std::mutex mutex_;
    std::optional<std::string> accessToken_;
    std::optional<std::string> refreshToken_;
};
