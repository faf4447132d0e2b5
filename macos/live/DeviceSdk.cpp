/*
 * Forwards each session-layer call to the matching C function of the SDK and hands its result code
 * back unchanged. The class holds no state of its own, so the order of init, connect and send is
 * up to the caller. Strings are passed as pointers into the caller's arguments.
 */
#include "macos/live/DeviceSdk.h"

namespace {

class ChannelSdk : public DeviceSdk {
  public:
    int init(const tagAPP_ENV& env) override { return APP_init(env); }
    void uninit() override { APP_uninit(); }
    uint32_t apiVersion() override { return APP_getAPIVersion(); }
    int setServInfo(const std::string& did, const std::string& servers) override {
        return APP_setServInfo(did.c_str(), servers.c_str(), nullptr);
    }
    int connect(const std::string& did, const std::string& key,
                const std::array<uint8_t, APP_AUTH_SIZE>& auth, int32_t flags,
                const std::optional<std::string>& lanAddr) override {
        // The key goes with its explicit length, so a zero byte inside it does not shorten it. A
        // missing LAN address becomes a null pointer, not an empty string.
        return APP_connect(did.c_str(), reinterpret_cast<const uint8_t*>(key.c_str()),
                           static_cast<int>(key.size()), auth.data(), flags,
                           lanAddr ? lanAddr->c_str() : nullptr);
    }
    int disconnect(const std::string& did) override { return APP_disconnect(did.c_str()); }
    int send(const std::string& did, const std::optional<std::string>& subDid, int32_t type,
             const uint8_t* data, int32_t length) override {
        return APP_send(did.c_str(), subDid ? subDid->c_str() : nullptr, type,
                        reinterpret_cast<const char*>(data), length, APP_CHANNEL_FRAMED);
    }
    int tsend(const std::string& did, uint8_t flag) override {
        return APPT_send(did.c_str(), nullptr, 0, flag);
    }
};

}  // namespace

std::shared_ptr<DeviceSdk> makeDeviceSdk() {
    return std::make_shared<ChannelSdk>();
}
