#pragma once

// The user's keyring through the freedesktop Secret Service (libsecret; served
// by gnome-keyring or KWallet). Items use a schema of their own,
// "org.zqcamera.GenericPassword", with the attributes "service" and "account",
// and are stored in the default collection. Text secrets are stored as
// "text/plain", other bytes as "application/octet-stream".
//
// Each call talks to the service synchronously over D-Bus; calls are
// serialised. An item of a locked keyring that cannot be unlocked (no prompt
// can be shown) reads as Locked, not as missing. Errors come back as a status; no secret and no
// error text that might quote one is ever logged.

#include <mutex>

#include "platform/foundation/Keychain.h"

struct _GHashTable;  // glib's, kept out of the users of this header

namespace platform {

class SecretServiceKeychain : public Keychain {
  public:
    // The schema name of our items, for tools such as `secret-tool`.
    static constexpr const char* kSchemaName = "org.zqcamera.GenericPassword";

    // A session bus to reach the service on: an address in DBUS_SESSION_BUS_ADDRESS (other
    // than "disabled:"), or the bus socket in the runtime folder. Without one every call
    // answers Unavailable at once: D-Bus would otherwise launch a bus of its own (and with it
    // a keyring daemon) that outlives the program.
    static bool sessionBusReachable();

    Status set(std::string_view service, std::string_view account,
               std::string_view secret) override;
    std::optional<std::string> get(std::string_view service, std::string_view account,
                                   Status* status = nullptr) override;
    Status remove(std::string_view service, std::string_view account) override;
    Status removeAll(std::string_view service) override;
    std::vector<std::string> accounts(std::string_view service, Status* status = nullptr) override;

  private:
    // Why a lookup found nothing: the item is missing, or it is there in a locked keyring.
    Status lockedOrMissing(::_GHashTable* attributes);
    std::mutex mutex_;
};

}  // namespace platform
