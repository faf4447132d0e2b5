#pragma once
// A quad group store as the program's user defaults, with "ann" signed in and a registry
// listing the account's cameras: the fixture of the quad widgets' tests.

#include "QuadStoreFixture.h"
#include "macos/registry/DevicesManager.h"
#include "macos/session/Login.h"

// The same store as the program's user defaults, with "ann" signed in and a registry listing
// the account's cameras.
class SignedInQuadTest : public QuadStoreTest {
  protected:
    void SetUp() override {
        QuadStoreTest::SetUp();
        defaultsHandle_ = std::make_shared<platform::UserDefaults>(file());
        platform::UserDefaults::setStandard(defaultsHandle_);
        defaultsHandle_->set("login_username", "ann");
        ASSERT_EQ(Login::curUsername(), "ann");
        registry_ = DevicesManager::make();
        DevicesManager::setSharedInstance(registry_);
    }
    void TearDown() override {
        DevicesManager::setSharedInstance(nullptr);
        platform::UserDefaults::setStandard(nullptr);
        QuadStoreTest::TearDown();
    }
    QuadGroupStore groups() { return QuadGroupStore(*defaultsHandle_, "ann"); }

    std::shared_ptr<platform::UserDefaults> defaultsHandle_;
    std::shared_ptr<DevicesManager> registry_;
};
