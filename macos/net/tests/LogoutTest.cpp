// Local sign-out: each step in order, observed through recording stand-ins of the layers above.
#include <gtest/gtest.h>

#include "SessionFixture.h"
#include "macos/session/AppUtils.h"
#include "macos/session/EndpointTableLink.h"
#include "macos/session/Login.h"
#include "macos/session/TokenHolder.h"
#include "macos/support/AppVariable.h"
#include "macos/support/ConnectionManagerLink.h"
#include "macos/support/DevicesManagerLink.h"

// Both types are empty and sit outside the unnamed namespace, so they are the same global types
// that the AppVariable setters take. The tests need no contents, only pointers that are not null.
struct OrdersModel {};
struct CloudPlansModel {};

namespace {

class Recorder {
  public:
    void add(std::string step) { steps.push_back(std::move(step)); }
    std::vector<std::string> steps;
};

// This receives the first two steps of sign-out. It keeps a reference to the recorder, so the
// recorder has to outlive it.
class RecordingRegistry : public DevicesManagerLink {
  public:
    explicit RecordingRegistry(Recorder& r, std::function<void()> check) : r_(r), check_(check) {}
    std::optional<DeviceModeType> deviceType(const std::string&) override { return std::nullopt; }
    void setSetNickname(bool value) override {
        // Only this setter runs the check, since it is the first step expected: whatever holds
        // here already held before any other layer was reset.
        check_();
        r_.add(std::string("setNickname=") + (value ? "true" : "false"));
    }
    void setHaveLoadDevicesListSuccess(bool value) override {
        r_.add(std::string("haveLoadDevicesListSuccess=") + (value ? "true" : "false"));
    }

  private:
    Recorder& r_;
    std::function<void()> check_;
};

class RecordingEndpoints : public EndpointTableLink {
  public:
    RecordingEndpoints(Recorder& r, std::function<void()> check) : r_(r), check_(check) {}
    void setSptMallUrl(std::optional<std::string> value) override {
        check_();
        // A cleared address is written as "none", which keeps it apart from an empty text; that
        // would be recorded as "sptMallUrl=" with nothing after it.
        r_.add(value ? "sptMallUrl=" + *value : "sptMallUrl=none");
    }

  private:
    Recorder& r_;
    std::function<void()> check_;
};

class RecordingConnections : public ConnectionManagerLink {
  public:
    explicit RecordingConnections(Recorder& r) : r_(r) {}
    void Clean() override { r_.add("Clean"); }

  private:
    Recorder& r_;
};

class LocalSignOut : public SessionFixture {
  protected:
    void SetUp() override {
        SessionFixture::SetUp();
        installDevicesManager(std::make_shared<RecordingRegistry>(recorder_, [this] {
            // The session is already gone when the other layers are reset.
            EXPECT_FALSE(Login::userOauth());
            EXPECT_FALSE(Login::isLogin());
            EXPECT_EQ(TokenHolder::shared().accessToken().value_or(""), "");
        }));
        AppUtils::setTopicTransport([this](SubscribeTopicName topic, bool subscribe) {
            recorder_.add(std::string(subscribe ? "sub:" : "unsub:") +
                          std::string(rawValue(topic)));
        });
        // By the time the mall address is cleared, the cloud orders and plans must already be
        // dropped.
        endpoints_ = std::make_unique<RecordingEndpoints>(recorder_, [] {
            EXPECT_FALSE(AppVariable::sharedInstance().cloudOrdersModel());
            EXPECT_FALSE(AppVariable::sharedInstance().cloudPlansModel());
        });
        // The table is handed over as a raw pointer, so the fixture keeps ownership and TearDown()
        // has to uninstall it before endpoints_ is destroyed.
        installEndpointTable(endpoints_.get());
        installConnectionManagerProvider([this] {
            // Counting the calls shows that each sign-out asks for the connection manager once;
            // the "Clean" step alone would not reveal extra calls.
            ++shareInstanceCalls_;
            return connections_;
        });
    }

    void TearDown() override {
        // The installed callbacks capture this fixture and the links are process-wide, so they are
        // all reset before the fixture goes away.
        installDevicesManager(nullptr);
        AppUtils::setTopicTransport(nullptr);
        installEndpointTable(nullptr);
        installConnectionManagerProvider(nullptr);
        SessionFixture::TearDown();
    }

    std::vector<std::string> expectedSteps() const {
        std::vector<std::string> steps = {"setNickname=true", "haveLoadDevicesListSuccess=false"};
        // The topics come from the enumeration's own list, so a new topic is expected here without
        // an edit, in the order in which that list gives it.
        for (const auto topic : SubscribeTopicNameAllValues()) {
            steps.push_back("unsub:" + std::string(rawValue(topic)));
        }
        steps.push_back("sptMallUrl=none");
        steps.push_back("Clean");
        return steps;
    }

    Recorder recorder_;
    std::unique_ptr<RecordingEndpoints> endpoints_;
    std::shared_ptr<RecordingConnections> connections_ =
        std::make_shared<RecordingConnections>(recorder_);
    int shareInstanceCalls_ = 0;
};

TEST_F(LocalSignOut, RunsEveryStepInOrder) {
    Login::doLogin("alice", "pw");
    OauthModel oauth;
    oauth.accessToken = "a";
    oauth.refreshToken = "r";
    TokenHolder::shared().accept(oauth);
    AccessNodeModel node;
    node.uacNodeUrl = "https://node";
    Login::saveUacNode("alice", node);
    Login::saveAccountLoginType("1");
    AppVariable::sharedInstance().setCurrentCameraId("cam-1");
    AppVariable::sharedInstance().setCloudOrdersModel(std::make_shared<OrdersModel>());
    AppVariable::sharedInstance().setCloudPlansModel(std::make_shared<CloudPlansModel>());
    // Without this precondition the signed-out result at the end would prove nothing.
    ASSERT_TRUE(Login::isLogin());

    Login::doLogout();

    EXPECT_EQ(recorder_.steps, expectedSteps());
    EXPECT_EQ(shareInstanceCalls_, 1);
    EXPECT_FALSE(Login::isLogin());
    EXPECT_EQ(defaults_->object("login_status"), platform::Json(false));
    EXPECT_EQ(TokenHolder::shared().accessToken(), std::nullopt);
    EXPECT_EQ(TokenHolder::shared().refreshToken(), std::nullopt);
    // What sign-out keeps.
    EXPECT_EQ(Login::curUsername(), "alice");
    EXPECT_EQ(Login::curPassword(), "pw");
    EXPECT_TRUE(Login::getUacNode("alice"));
    EXPECT_EQ(Login::currentUacNodeAccountKey(), "alice");
    EXPECT_EQ(Login::getAccountLoginType(), LoginType::moblie);
    EXPECT_EQ(AppVariable::sharedInstance().currentCameraId(), "cam-1");
    // Sign-out keeps the camera id and AppVariable is shared by the whole process, so the test
    // resets it by hand to keep it from reaching later ones.
    AppVariable::sharedInstance().setCurrentCameraId(std::nullopt);
}

// No step depends on being signed in: two calls in a row record the full list twice, and the
// second does not stop early because the first has already cleared everything.
TEST_F(LocalSignOut, RunsAllStepsWithNobodySignedInAndTwice) {
    Login::doLogout();
    Login::doLogout();
    std::vector<std::string> twice = expectedSteps();
    // A second copy is built because a vector's insert must not be given a range of its own
    // elements.
    const auto once = expectedSteps();
    twice.insert(twice.end(), once.begin(), once.end());
    EXPECT_EQ(recorder_.steps, twice);
    EXPECT_EQ(shareInstanceCalls_, 2);
    EXPECT_FALSE(Login::isLogin());
}

// The set is placed in both stores before loading. Neither copy may survive the sign-out, or a
// later load() could bring the session back.
TEST_F(LocalSignOut, RemovesATokenSetLeftInUserDefaults) {
    OauthModel oauth;
    oauth.accessToken = "old";
    defaults_->set("login_auth_data", encodeArchive(oauth));
    keychain_->set(Login::keychainService(), "login_auth_data",
                   platform::dump(encodeArchive(oauth)));
    TokenHolder::shared().load();
    Login::doLogout();
    EXPECT_FALSE(defaults_->object("login_auth_data"));
    EXPECT_FALSE(keychain_->get(Login::keychainService(), "login_auth_data"));
    EXPECT_FALSE(Login::userOauth());
}

}  // namespace
