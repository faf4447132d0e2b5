/*
 * Wires the client's account, device, event and connection layers to a test world described by
 * environment variables, and takes them down again. World parses the JSON facts in ZQ_WORLD and
 * asks the control listeners for live state; WorldSession points the process-wide settings, stores
 * and links at that world and builds the registry, facade and connection manager on top. Since
 * much of this is shared by the whole process, two sessions must not overlap. Sign-in and the
 * device list are asynchronous: each method starts a request and pumps the main queue until its
 * callback has run or the time is up.
 */
#include "testbed/world/WorldSession.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>

#include "macos/account/UACNetManager.h"
#include "macos/device/CameraModel.h"
#include "macos/facade/DeviceServiceLink.h"
#include "macos/facade/EventServiceLink.h"
#include "macos/facade/NetDeviceService.h"
#include "macos/facade/NetEventService.h"
#include "macos/facade/PlayViewDataManager.h"
#include "macos/live/CameraFacadeLink.h"
#include "macos/live/DeviceSdk.h"
#include "macos/live/FacadeCameraLink.h"
#include "macos/live/ZQConnectionManager.h"
#include "macos/net/AFNetClient.h"
#include "macos/net/NetAPI.h"
#include "macos/net/NetManager.h"
#include "macos/registry/DevicesManager.h"
#include "macos/registry/RegistryLinks.h"
#include "macos/session/TokenHolder.h"
#include "macos/support/AppVariable.h"
#include "macos/support/ConnectionManagerLink.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/Keychain.h"
#include "platform/foundation/MemoryKeychain.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"

namespace world {

namespace {

size_t collect(char* data, size_t size, size_t count, void* out) {
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

// One plain-HTTP request to a control listener of the world (loopback only).
nlohmann::json control(const std::string& url, const char* method) {
    CURL* curl = curl_easy_init();
    // A failed request gives null and unreadable text gives a discarded value. The callers test
    // for an object or array, so both end up as an empty result. The HTTP status is not looked at.
    if (curl == nullptr)
        return nullptr;
    std::string body;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    if (std::string(method) == "POST") {
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, "{}");
    }
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 30L);
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
    const CURLcode result = curl_easy_perform(curl);
    curl_easy_cleanup(curl);
    if (result != CURLE_OK)
        return nullptr;
    return nlohmann::json::parse(body, nullptr, false);
}

std::string env(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

}  // namespace

bool World::present() {
    // Being set is what counts, even with an empty value, whereas env() cannot tell an unset
    // variable from an empty one.
    return std::getenv("ZQ_WORLD") != nullptr;
}

World::World() {
    facts_ = nlohmann::json::parse(env("ZQ_WORLD"), nullptr, false);
    // value() throws on anything but an object, so missing or broken facts become an empty object
    // and the getters fall back to their defaults.
    if (!facts_.is_object()) {
        facts_ = nlohmann::json::object();
    }
}

std::string World::email() const {
    return facts_.value("email", "");
}
std::string World::password() const {
    return facts_.value("password", "");
}
std::string World::domain() const {
    return facts_.value("domain", "");
}
int World::port() const {
    return facts_.value("port", 0);
}
std::filesystem::path World::certs() const {
    return facts_.value("certs", "");
}

std::string World::url(const std::string& name) const {
    return "https://" + name + "." + domain() + ":" + std::to_string(port()) + "/api";
}

nlohmann::json World::camera(const std::string& did) const {
    // Asks the running world on each call instead of using facts_, so the result shows the
    // camera's state now. An unknown id and an unreachable world both give an empty object.
    const auto now = control(env("ZQ_WORLD_CONTROL") + "/world", "GET");
    if (now.is_object()) {
        for (const auto& c : now.value("cameras", nlohmann::json::array())) {
            if (c.value("id", "") == did)
                return c;
        }
    }
    return nlohmann::json::object();
}

nlohmann::json World::command(const std::string& verb, const std::string& did) const {
    // verb and did go into the URL unescaped, so they must not hold characters with a meaning
    // there, such as "/" or "?".
    auto reply = control(env("ZQ_WORLD_CONTROL") + "/world/" + verb + "/" + did, "POST");
    return reply.is_object() ? reply : nlohmann::json::object();
}

nlohmann::json World::cloudRequests(const std::string& path) const {
    // The path is not escaped: slashes are fine in a query value, but a "&" would end it early.
    auto reply = control(env("ZQ_WORLD_CLOUD_CONTROL") + "/control/requests?path=" + path, "GET");
    return reply.is_array() ? reply : nlohmann::json::array();
}

WorldSession::WorldSession(bool programWide) : programWide_(programWide) {
    // The random suffix gives each session its own folder, so one session's defaults do not reach
    // another.
    dir_ = std::filesystem::temp_directory_path() /
           ("zq-world-session-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(dir_);
    defaults_ = std::make_shared<platform::UserDefaults>(dir_ / "defaults.json");
    // The stores are replaced before any client object is built, so what those objects read and
    // write through the shared defaults and keychain stays within this session.
    platform::UserDefaults::setStandard(defaults_);
    platform::Keychain::setShared(std::make_shared<platform::MemoryKeychain>());

    // The road: no resolve entries; the world's name server answers for every service host.
    NetClientSettings settings;
    settings.serviceDomain = world_.domain();
    std::ifstream pin(world_.certs() / "pinned-key.txt");
    std::string key;
    std::getline(pin, key);
    settings.pinnedPublicKeys = {key};
    settings.extraCaFiles = {(world_.certs() / "ca.pem").string()};
    settings.timeout = std::chrono::seconds(30);
    // The settings become current before the shared NetManager is made from the same values, so
    // code that reads either one sees the same domain, pin and CA.
    NetClientSettings::setCurrent(settings);
    NetManager::setShared(NetManager::make(settings));
    NetAPI& api = NetAPI::shared();
    api.setUacPortalUrl(world_.url("uac-portal"));
    api.setSdcPortalUrl(world_.url("sdc-portal"));
    api.setUacUrl(world_.url("uac"));
    // The first request loads the start-up record (its configuration regions) first.
    api.setHaveLoadAppStartUpRequestSuccess(false);
    // These singletons outlive a session, so tokens from an earlier one in this process could
    // otherwise be used against the new world.
    TokenHolder::shared().clear();
    UACNetManager::sharedInstance().dropTokens();

    registry_ = DevicesManager::make();
    // The registry is shared before the services and the facade are created, and the facade
    // receives the same object, so they all work on one device list.
    DevicesManager::setSharedInstance(registry_);
    installDeviceServiceLink(std::make_shared<NetDeviceService>());
    installEventServiceLink(std::make_shared<NetEventService>());
    facade_ = std::make_shared<PlayViewDataManager>(registry_);
    // The session layer's camera facts from the facade, as the program's main installs them:
    // the rendezvous servers are each camera's own.
    installCameraFacade(std::make_shared<FacadeCameraLink>(facade_));
    // A program-wide session makes the facade and manager the process's shared ones and returns
    // early. Otherwise neither is installed as shared, and the manager gets a notification center
    // that belongs to this session.
    if (programWide_) {
        PlayViewDataManager::setSharedInstance(facade_);
        facade_->installAsLinks();
        manager_ = ZQConnectionManager::make(makeDeviceSdk());
        ZQConnectionManager::install(manager_);
        return;
    }
    center_ = std::make_unique<platform::NotificationCenter>();
    manager_ = ZQConnectionManager::make(makeDeviceSdk(), *center_);
}

// Takes down roughly in reverse of the constructor: the manager goes first, then the links, the
// facade and the registry it was built on, and last the network settings and stores they used.
WorldSession::~WorldSession() {
    // The shared pointers are cleared first, so that nothing picks up the manager or facade while
    // they are being taken down.
    if (programWide_) {
        ZQConnectionManager::setShareInstance(nullptr);
        installConnectionManagerProvider(nullptr);
        installCameraListLink(nullptr);
        PlayViewDataManager::setSharedInstance(nullptr);
    }
    manager_->Clean();
    // The SDK's threads end before the session object they call goes.
    APP_uninit();
    manager_.reset();
    // The condition is never true, so this drains the main queue for the full 50 ms. Tasks left
    // there by the manager run while the facade and registry still exist.
    pump([] { return false; }, std::chrono::milliseconds(50));
    installCameraFacade(nullptr);
    installEventServiceLink(nullptr);
    installDeviceServiceLink(nullptr);
    facade_.reset();
    DevicesManager::setSharedInstance(nullptr);
    registry_.reset();
    UACNetManager::sharedInstance().dropTokens();
    NetManager::setShared(nullptr);
    NetClientSettings::setCurrent(std::nullopt);
    AppVariable::sharedInstance().setStartUpModel(nullptr);
    platform::UserDefaults::setStandard(nullptr);
    platform::Keychain::setShared(nullptr);
    std::error_code ec;
    // The error_code overload reports failure without throwing; an exception leaving a destructor
    // would end the process.
    std::filesystem::remove_all(dir_, ec);
}

bool WorldSession::pump(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    return platform::dispatch::runUntil(done, timeout);
}

bool WorldSession::signIn(std::chrono::milliseconds timeout) {
    bool finished = false;
    bool signedIn = false;
    lastError_.clear();
    UACNetManager::sharedInstance().signIn(
        world_.email(), world_.password(), "US", "2",
        [&](bool ok, std::optional<ErrorModel> error) {
            finished = true;
            // Success needs both the flag and the absence of an error.
            signedIn = ok && !error;
            if (error) {
                // A missing code is shown as -1: an error with only the message "busy" reads
                // "sign-in: -1 busy".
                lastError_ = "sign-in: " + std::to_string(error->eCode.value_or(-1)) + " " +
                             error->eMessage.value_or("");
            }
        });
    if (!pump([&] { return finished; }, timeout)) {
        lastError_ = "sign-in: no answer";
    }
    return signedIn;
}

// Waits twice, first for the list and then for the device records. Each wait gets the whole
// timeout, so the call can take twice as long as the value passed in.
bool WorldSession::fetchCameraList(std::chrono::milliseconds timeout) {
    bool finished = false;
    bool listed = false;
    lastError_.clear();
    registry_->fetchCamerasList([&](const std::string& what, std::optional<ErrorModel> error) {
        if (what != DevicesManager::FetchDeviceList) {
            return;  // one device's record; the list's own answer ends the chain
        }
        finished = true;
        listed = !error;
        if (error) {
            lastError_ = "device list: " + std::to_string(error->eCode.value_or(-1)) + " " +
                         error->eMessage.value_or("");
        }
    });
    if (!pump([&] { return finished; }, timeout)) {
        lastError_ = "device list: no answer";
        return false;
    }
    // The device records arrive gateway by gateway after the list: wait for those of the
    // world's cameras (and base stations).
    std::vector<std::string> ids;
    // The expected ids come from the facts given at start, not from the list just fetched, so a
    // device that the reply leaves out is noticed. Sub-devices are plain id strings.
    for (const auto& camera : world_.facts().value("cameras", nlohmann::json::array())) {
        ids.push_back(camera.value("id", ""));
        for (const auto& sub : camera.value("subDevices", nlohmann::json::array())) {
            ids.push_back(sub.get<std::string>());
        }
    }
    const bool recorded = pump(
        [&] {
            // With no expected ids all_of is true at once, so an empty world does not wait. A
            // record that has no base yet does not count as arrived.
            return std::all_of(ids.begin(), ids.end(), [&](const std::string& id) {
                auto record = registry_->cameraInfo(id);
                return record && record->base;
            });
        },
        timeout);
    // Written only when the list itself succeeded, so that an error from the list request is not
    // replaced by this one.
    if (listed && !recorded) {
        lastError_ = "device list: no device record of";
        for (const auto& id : ids) {
            auto record = registry_->cameraInfo(id);
            if (!record || !record->base)
                lastError_ += " " + id;
        }
    }
    return listed && recorded;
}

std::string runTool(const std::string& command, int* status) {
    std::string out;
    // The redirection is added to the end of the text, so in "a; b" it silences only b. A caller
    // who chains commands has to group them.
    FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r");
    if (pipe == nullptr) {
        if (status)
            *status = -1;
        return out;
    }
    char buffer[4096];
    size_t n;
    // fread with an explicit count keeps zero bytes in the output, which line-based string reading
    // would cut off.
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        out.append(buffer, n);
    }
    const int rc = ::pclose(pipe);
    if (status)
        *status = rc;
    return out;
}

}  // namespace world
