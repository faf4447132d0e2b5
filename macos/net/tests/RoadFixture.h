#pragma once
// The request road against a private fake cloud: user defaults in a temporary file, an
// in-memory keychain, service host names mapped to the cloud's loopback listeners, and a
// shared sender that pins the cloud's key and trusts its test CA.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <random>
#include <string>

#include "macos/net/AFNetClient.h"
#include "macos/net/NetAPI.h"
#include "macos/net/NetManager.h"
#include "macos/session/Login.h"
#include "macos/session/TokenHolder.h"
#include "macos/support/AppVariable.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/Keychain.h"
#include "platform/foundation/MemoryKeychain.h"
#include "platform/foundation/UserDefaults.h"
#include "testbed/Patience.h"
#include "testbed/cloud/CloudServer.h"

class RoadFixture : public ::testing::Test {
  protected:
    static constexpr const char* kDomain = "zqcloud.test";

    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("zq-road-" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(dir_);
        defaults_ = std::make_shared<platform::UserDefaults>(dir_ / "defaults.json");
        platform::UserDefaults::setStandard(defaults_);
        defaults_->set("AppleLanguages", platform::Json::array({"en-US", "fr-FR"}));
        platform::Keychain::setShared(std::make_shared<platform::MemoryKeychain>());
        cloud_ = std::make_unique<testbed::CloudServer>();
        install(settings());
        NetAPI& table = NetAPI::shared();
        table.setSdcPortalUrl(url("sdc-portal"));
        table.setUacPortalUrl(url("uac-portal"));
        table.setUacUrl(url("uac"));
        table.setHaveLoadAppStartUpRequestSuccess(false);
        TokenHolder::shared().clear();
    }

    void TearDown() override {
        // Let what is still on its way finish before the sender goes.
        platform::dispatch::runUntil([] { return false; }, std::chrono::milliseconds(50));
        NetManager::setShared(nullptr);
        NetClientSettings::setCurrent(std::nullopt);
        AppVariable::sharedInstance().setStartUpModel(nullptr);
        cloud_.reset();
        platform::UserDefaults::setStandard(nullptr);
        platform::Keychain::setShared(nullptr);
        std::filesystem::remove_all(dir_);
    }

    NetClientSettings settings() const {
        NetClientSettings s;
        s.serviceDomain = kDomain;
        s.pinnedPublicKeys = {cloud_->pinnedKey()};
        s.extraCaFiles = {cloud_->caFile()};
        s.resolve =
            cloud_->resolveEntries({"sdc-portal.zqcloud.test", "uac.zqcloud.test",
                                    "uac-portal.zqcloud.test", "echo.zqcloud.test", "other.test"});
        // Generous, and more so in the sanitizer trees: a test that wants a time-out sets its own.
        s.timeout = testbed::patience(std::chrono::seconds(20));
        return s;
    }

    void install(const NetClientSettings& s) {
        NetClientSettings::setCurrent(s);
        NetManager::setShared(NetManager::make(s));
    }

    // "https://<name>.zqcloud.test:<pinned port>/api"
    std::string url(const std::string& name) const {
        return cloud_->url(name + "." + kDomain) + "/api";
    }

    // Where the service clients' tests begin: the road reaching these service hosts of the fake
    // cloud too, start-up data loaded, and a user signed in for an hour.
    void signedInReaching(std::initializer_list<std::string> hosts) {
        NetClientSettings s = settings();
        for (const auto& entry : cloud_->resolveEntries(hosts)) {
            s.resolve.push_back(entry);
        }
        install(s);
        startUpLoaded();
        signIn(now() + 3600);
    }

    static void startUpLoaded() { NetAPI::shared().setHaveLoadAppStartUpRequestSuccess(true); }

    static std::int64_t now() {
        return std::chrono::duration_cast<std::chrono::seconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
    }

    // An e-mail account signed in with a token set whose access token counts as expired after
    // accessExpiresTmp; the cloud knows its tokens.
    void signIn(std::int64_t accessExpiresTmp, bool nodeStored = true) {
        Login::doLogin(kUser, kPassword);
        Login::saveAccountLoginType("2");
        OauthModel oauth;
        oauth.accessToken = "access-0";
        oauth.refreshToken = "refresh-0";
        oauth.signToken = "sign-0";
        oauth.accessExpiresTmp = accessExpiresTmp;
        oauth.refreshExpiresTmp = now() + 86400;
        Login::saveOauth(oauth);
        cloud_->control("account", {{"accessToken", "access-0"},
                                    {"refreshToken", "refresh-0"},
                                    {"signToken", "sign-0"},
                                    {"uacNodeUrl", url("uac")}});
        if (nodeStored) {
            AccessNodeModel node;
            node.uacNodeUrl = url("uac");
            Login::saveUacNode(kUser, node);
        }
    }

    // Runs the main queue until `done`; the bound grows in the sanitizer trees.
    static bool pump(const std::function<bool()>& done,
                     std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
        return platform::dispatch::runUntil(done, testbed::patience(timeout));
    }
    // Runs the main queue for a while, so a second completion would have had time to come.
    static void settle() {
        platform::dispatch::runUntil([] { return false; }, std::chrono::milliseconds(300));
    }

    // The first label of the Host header of a recorded request ("gw1" of "gw1.zqcloud.test:443").
    static std::string hostName(const nlohmann::json& request) {
        for (const auto& header : request["headers"]) {
            std::string name = header[0];
            std::transform(name.begin(), name.end(), name.begin(), ::tolower);
            if (name == "host") {
                const std::string value = header[1];
                return value.substr(0, value.find('.'));
            }
        }
        return "";
    }

    // Every verifier verdict of the recorded requests of a path.
    std::vector<bool> verdicts(const std::string& path) const {
        std::vector<bool> out;
        for (const auto& r : cloud_->requests(path)) {
            bool ok = true;
            for (const auto& v : r.value("verification", nlohmann::json::array())) {
                ok = ok && v.value("ok", false);
            }
            out.push_back(ok);
        }
        return out;
    }

    static constexpr const char* kUser = "alice@example.test";
    static constexpr const char* kPassword = "pw-Secret-7f3a";

    std::filesystem::path dir_;
    std::shared_ptr<platform::UserDefaults> defaults_;
    std::unique_ptr<testbed::CloudServer> cloud_;
};
