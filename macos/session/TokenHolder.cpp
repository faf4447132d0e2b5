/*
 * Holds the signed-in account's token set in memory as an unchanging shared snapshot and keeps its
 * archive as text in the keychain. The first read loads it, taking over a set left in the user
 * defaults if the keychain has none. Changes swap the snapshot first and write to the keychain
 * afterwards. The mutex guards the loaded flag, the snapshot and the remembered text, and is not
 * held during keychain calls.
 */
#include "macos/session/TokenHolder.h"

#include <string_view>
#include <utility>

#include "macos/session/SessionKeychain.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/json/Json.h"

namespace {

platform::Keychain& keychain() {
    return platform::Keychain::shared();
}

platform::UserDefaults& defaults() {
    return platform::UserDefaults::standard();
}

std::optional<OauthModel> decodeOauth(const platform::Json& archive) {
    OauthModel oauth;
    if (!decodeArchive(archive, oauth)) {
        return std::nullopt;
    }
    return oauth;
}

// Text that does not parse and JSON of another class both end as no token set.
std::optional<OauthModel> decodeOauthText(std::string_view text) {
    const auto json = platform::parse(text, nullptr, platform::UserDefaults::bounds());
    return json ? decodeOauth(*json) : std::nullopt;
}

}  // namespace

TokenHolder& TokenHolder::shared() {
    static TokenHolder holder;
    return holder;
}

void TokenHolder::load() {
    std::optional<OauthModel> oauth;
    std::string text;
    // A keychain entry takes precedence; the user defaults are looked at only when there is none.
    if (auto stored = keychain().get(sessionKeychainService(), kLoginAuthData)) {
        oauth = decodeOauthText(*stored);
        // Moved only after decoding has read it.
        text = std::move(*stored);
    } else if (const auto legacy = defaults().object(kLoginAuthData)) {
        // An earlier release kept the token set in the user defaults: move it into the keychain.
        oauth = legacy->is_string() ? decodeOauthText(legacy->get_ref<const std::string&>())
                                    : decodeOauth(*legacy);
        if (oauth) {
            text = platform::dump(encodeArchive(*oauth));
            if (keychain().set(sessionKeychainService(), kLoginAuthData, text) ==
                platform::KeychainStatus::Success) {
                // Only once the keychain holds it, so a keychain failure loses no session.
                defaults().removeObject(kLoginAuthData);
                defaults().synchronize();
            }
        }
    }
    // Locked only now, so slow storage work does not hold up readers.
    std::lock_guard guard(mutex_);
    loaded_ = true;
    tokens_ = oauth ? std::make_shared<const OauthModel>(std::move(*oauth)) : nullptr;
    storedText_ = tokens_ ? std::move(text) : std::string();
}

// The lock is released before load(), which takes the same non-recursive mutex itself.
void TokenHolder::ensureLoaded() {
    {
        std::lock_guard guard(mutex_);
        if (loaded_) {
            return;
        }
    }
    load();
}

// The caller shares ownership, so its snapshot stays valid and unchanged even if another thread
// replaces or clears the set.
std::shared_ptr<const OauthModel> TokenHolder::tokens() {
    ensureLoaded();
    std::lock_guard guard(mutex_);
    return tokens_;
}

std::optional<std::string> TokenHolder::accessToken() {
    const auto held = tokens();
    return held ? held->accessToken : std::nullopt;
}

std::optional<std::string> TokenHolder::refreshToken() {
    const auto held = tokens();
    return held ? held->refreshToken : std::nullopt;
}

// Memory comes first, so readers see the new tokens even when the keychain write fails; the status
// tells the caller about that. A set whose text equals the remembered one skips the write.
platform::KeychainStatus TokenHolder::replace(const OauthModel& oauth) {
    std::string text = platform::dump(encodeArchive(oauth));
    {
        std::lock_guard guard(mutex_);
        loaded_ = true;
        tokens_ = std::make_shared<const OauthModel>(oauth);
        if (text == storedText_) {
            return platform::KeychainStatus::Success;
        }
        storedText_ = text;
    }
    const auto status = keychain().set(sessionKeychainService(), kLoginAuthData, text);
    if (status != platform::KeychainStatus::Success) {
        // Not stored: the next replace writes again.
        std::lock_guard guard(mutex_);
        // Another thread may have put a newer text here while the lock was free; that one must
        // stay.
        if (storedText_ == text) {
            storedText_.clear();
        }
    }
    return status;
}

// The moments are computed before replace(), so both the snapshot and the stored text include
// them.
platform::KeychainStatus TokenHolder::accept(OauthModel oauth) {
    oauth.setExpiresTime();
    return replace(oauth);
}

// Both values are assigned as given: passing only an access token removes the held refresh token.
// The other fields of the held set, such as the identity, carry over.
void TokenHolder::setTokens(std::optional<std::string> access, std::optional<std::string> refresh) {
    if (!access && !refresh) {
        clear();
        return;
    }
    const auto held = tokens();
    OauthModel oauth = held ? *held : OauthModel{};
    oauth.accessToken = std::move(access);
    oauth.refreshToken = std::move(refresh);
    replace(oauth);
}

void TokenHolder::clear() {
    {
        std::lock_guard guard(mutex_);
        // Marks the empty state as known, so the next read does not go back to storage.
        loaded_ = true;
        tokens_ = nullptr;
        storedText_.clear();
    }
    // Both where the set lives and where an earlier release may have left it.
    keychain().remove(sessionKeychainService(), kLoginAuthData);
    defaults().removeObject(kLoginAuthData);
}
