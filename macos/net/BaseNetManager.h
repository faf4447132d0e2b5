#pragma once
// Base of the cloud managers: the body envelope {"meta": ..., "data": ...} that every POST body
// is, the client identity values the account operations send, the path rewrite of the event and
// recording operations for the device kinds the service addresses under their own path, and the
// error for a device without a service address. It holds no state; every value is computed at
// the call (user defaults, host name, time zone and languages may change between calls).

#include <optional>
#include <string>

#include "macos/support/ErrorModel.h"
#include "platform/json/Json.h"

// User-defaults key under which the login window keeps the machine identifier.
inline constexpr const char* kMacUUIDKey = "macuuidkey";

class BaseNetManager {
  public:
    virtual ~BaseNetManager() = default;

    std::string modelName() const;
    // The name the user gave this computer, or "Mac".
    std::string agentName() const;
    // The machine identifier stored under "macuuidkey"; when the login window has not stored it
    // yet, the identifier itself, so no request goes out with an empty agent token.
    std::string agentToken() const;
    std::string origin() const;
    std::string localeParam() const;
    // {"meta": meta object, "data": data or {}}.
    platform::Json basicParams(std::optional<platform::Json> data = std::nullopt) const;
    // The path for a device: kinds 5 and 6 put "/<kind>/" in place of every "/".
    std::string apiAdapter(const std::string& deviceId, const std::string& path) const;
    // The envelope with "deviceId" added to the meta object.
    platform::Json basicParams(const std::string& deviceId,
                               std::optional<platform::Json> dataDic) const;
    // Seconds east of UTC of the machine's time zone now (daylight saving included).
    long defaultTimezone() const;
    ErrorModel noSuchDeviceError() const;

  private:
    platform::Json metaParams() const;
};

// The configuration-service client as far as the request road uses it: its inherited body
// builder. The settings service replaces nothing here; it derives from the same base.
class SDCNetManager : public BaseNetManager {
  public:
    static SDCNetManager& sharedInstance();
};
