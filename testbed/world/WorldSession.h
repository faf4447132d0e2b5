#pragma once
// For programs run as the command of testbed/world/world.py (tests, benchmarks): the world's
// facts and control, and the program's own layers set up in process against it, as main.cpp
// sets them up: the request road (service names resolved by the world's name server, the fake
// cloud's key pinned, its test CA trusted), the device registry, the camera data facade with the
// device and event services, and the connection manager over the real device SDK with the
// registry's camera facts (wake-ups and live-stream tokens through the facade).
//
// User defaults live in a temporary folder and the keychain in memory, so nothing touches the
// user's own settings or keyring.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

class DevicesManager;
class PlayViewDataManager;
class ZQConnectionManager;
namespace platform {
class NotificationCenter;
class UserDefaults;
}  // namespace platform

namespace world {

// The world this process runs in (ZQ_WORLD* of its environment).
class World {
  public:
    static bool present();
    World();

    const nlohmann::json& facts() const { return facts_; }
    std::string email() const;
    std::string password() const;
    std::string domain() const;
    int port() const;
    std::filesystem::path certs() const;
    // "https://<name>.<domain>:<port>/api"
    std::string url(const std::string& name) const;

    // The world's facts of a camera as they are now (its "state": online, offline, asleep).
    nlohmann::json camera(const std::string& did) const;
    // "kill" or "start" a camera; its facts after the command.
    nlohmann::json command(const std::string& verb, const std::string& did) const;
    // What the fake cloud received on a path (its control's record).
    nlohmann::json cloudRequests(const std::string& path) const;

  private:
    nlohmann::json facts_;
};

class WorldSession {
  public:
    // `programWide`: the session's layers become the program's own, as main.cpp installs them
    // for the windows (the connection manager on the default notification center and installed,
    // the facade the shared one); otherwise they stay private to the session.
    explicit WorldSession(bool programWide = false);
    ~WorldSession();
    WorldSession(const WorldSession&) = delete;
    WorldSession& operator=(const WorldSession&) = delete;

    const World& world() const { return world_; }
    const std::filesystem::path& dir() const { return dir_; }
    std::shared_ptr<DevicesManager> registry() const { return registry_; }
    std::shared_ptr<PlayViewDataManager> facade() const { return facade_; }
    std::shared_ptr<ZQConnectionManager> manager() const { return manager_; }

    // The login window's sign-in with the demo account (node, challenge, sealed password).
    bool signIn(std::chrono::milliseconds timeout = std::chrono::seconds(60));
    // The registry's whole refresh chain: list, service addresses, device records.
    bool fetchCameraList(std::chrono::milliseconds timeout = std::chrono::seconds(60));
    const std::string& lastError() const { return lastError_; }

    nlohmann::json cloudRequests(const std::string& path) const {
        return world_.cloudRequests(path);
    }
    // Runs the main queue until `done` or the time-out.
    static bool pump(const std::function<bool()>& done, std::chrono::milliseconds timeout);

  private:
    World world_;
    bool programWide_ = false;
    std::filesystem::path dir_;
    std::shared_ptr<platform::UserDefaults> defaults_;
    std::unique_ptr<platform::NotificationCenter> center_;
    std::shared_ptr<DevicesManager> registry_;
    std::shared_ptr<PlayViewDataManager> facade_;
    std::shared_ptr<ZQConnectionManager> manager_;
    std::string lastError_;
};

// The standard output of a shell command (its error output is dropped).
std::string runTool(const std::string& command, int* status = nullptr);

}  // namespace world
