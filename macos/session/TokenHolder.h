#pragma once
// The signed-in account's token set: the one place the program holds it.
//
// The set is read from the keychain once, when the program starts (`load`), and from then on
// lives in memory: every request reads the held set, no request reads the keychain. Sign-in and
// refresh replace the set whole (`replace`), sign-out drops it (`clear`); each change is written
// to the keychain at once, so the next start finds it there. Readers on any thread get a
// snapshot that no later change alters.
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "macos/session/OauthModel.h"
#include "platform/foundation/Keychain.h"

class TokenHolder {
  public:
    static TokenHolder& shared();

    // Reads the stored set into memory, replacing what is held. A set an earlier release left
    // in the user defaults moves into the keychain (removed there only once the keychain holds
    // it). Called once at start; a test calls it after installing its own keychain.
    void load();

    // The held set, or null when signed out. Loads first if nothing was ever loaded.
    std::shared_ptr<const OauthModel> tokens();
    std::optional<std::string> accessToken();
    std::optional<std::string> refreshToken();

    // A new set: held at once, written to the keychain when it differs from the held one.
    platform::KeychainStatus replace(const OauthModel& oauth);
    // A set the service just issued: its expiry times counted from now, then replaced.
    platform::KeychainStatus accept(OauthModel oauth);
    // The held set with these two tokens (a new set when none is held); both none is `clear`.
    void setTokens(std::optional<std::string> access, std::optional<std::string> refresh);
    // Sign-out: nothing held, the stored set (and any earlier release's copy) deleted.
    void clear();

  private:
    TokenHolder() = default;
    void ensureLoaded();

    std::mutex mutex_;
    bool loaded_ = false;
    std::shared_ptr<const OauthModel> tokens_;
    std::string storedText_;  // the archive text last read or written; "" for none
};
