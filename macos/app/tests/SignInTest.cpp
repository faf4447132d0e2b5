// The login window against the fake cloud, through the real request road: the input checks
// (what is refused, and what the portal receives for what is accepted), sign-in by e-mail and by
// phone end to end (node, challenge, sealed password opened by the fake, session stored, main
// window, per-user folders, remembered account on the next start), and a wrong password.
#include <QApplication>
#include <filesystem>

#include "LoginFixture.h"
#include "macos/account/UACNetManager.h"
#include "macos/app/LoginTypeView.h"
#include "macos/app/StartupManager.h"
#include "macos/kit/KVRBAnswerButton.h"
#include "macos/kit/PWDManager.h"
#include "macos/kit/ZQButton.h"
#include "macos/net/AFNetClient.h"
#include "macos/net/NetAPI.h"
#include "macos/net/NetManager.h"
#include "macos/session/Login.h"
#include "macos/support/CameraUtils.h"
#include "platform/foundation/UserDefaults.h"
#include "testbed/cloud/CloudServer.h"

namespace {

using nlohmann::json;

// Runs the login window against one CloudServer that the whole suite shares and each test resets,
// with network settings that send the service host names to it. A test prepares the fake, types
// into the form and waits until the form is usable again or the login window hides. It then
// compares the requests the fake recorded with what Login, PWDManager and the user defaults hold.
// The settings, the shared NetManager and the tokens belong to the process, so SetUp installs them
// before a request can go out and TearDown clears them. Whether a node is offered decides how far
// a sign-in gets.
const std::string kDomain = testbed::CloudServer::kServiceDomain;
// The host names are built from kDomain when the program loads, in the order written here, so
// kDomain has to stay above them.
const std::string kPortalHost = "uac-portal." + kDomain;
const std::string kNodeHost = "uac." + kDomain;
const std::string kSdcPortalHost = "sdc-portal." + kDomain;

class SignInTest : public LoginTest {
  protected:
    // The server is started once for the suite; the reset in SetUp is what separates one test from
    // the next.
    static void SetUpTestSuite() { cloud_ = std::make_unique<testbed::CloudServer>(); }
    static void TearDownTestSuite() { cloud_.reset(); }

    void SetUp() override {
        LoginTest::SetUp();
        cloud_->reset();
        NetClientSettings settings;
        settings.serviceDomain = kDomain;
        settings.pinnedPublicKeys = {cloud_->pinnedKey()};
        settings.extraCaFiles = {cloud_->caFile()};
        // Only these three hosts are pointed at the fake. A test that needs another service host
        // has to add it here.
        settings.resolve = cloud_->resolveEntries({kPortalHost, kNodeHost, kSdcPortalHost});
        settings.timeout = std::chrono::seconds(30);
        NetClientSettings::setCurrent(settings);
        // Dropped after the new settings are in place, so that a manager made with earlier
        // settings is not used again.
        NetManager::setShared(nullptr);
        NetAPI& api = NetAPI::shared();
        // Marks the start-up request as already successful and supplies the portal addresses by
        // hand, so a sign-in does not depend on a start-up answer.
        api.setHaveLoadAppStartUpRequestSuccess(true);
        api.setUacPortalUrl(cloud_->url(kPortalHost) + "/api");
        api.setSdcPortalUrl(cloud_->url(kSdcPortalHost) + "/api");
        UACNetManager::sharedInstance().dropTokens();
    }
    // The base class goes first, while the network settings are still there for whatever it takes
    // down. The process-wide state is cleared after that, so it does not leak into other suites.
    void TearDown() override {
        LoginTest::TearDown();
        NetManager::setShared(nullptr);
        NetClientSettings::setCurrent(std::nullopt);
        UACNetManager::sharedInstance().dropTokens();
    }

    // A function and not a constant, because the address comes from the running server.
    std::string nodeUrl() const { return cloud_->url(kNodeHost) + "/api"; }
    // Both route modules that answer the node query are told the node.
    void offerNode() {
        cloud_->control("set-node", {{"url", nodeUrl()}});
        cloud_->control("account", {{"uacNodeUrl", nodeUrl()}});
    }
    // The name must be the full account as the client sends it, for a phone 008613800138000 and
    // not the number as typed.
    void addAccount(const std::string& name, const std::string& password) {
        cloud_->control("add-account", {{"username", name}, {"password", password}});
    }
    // A sign-in counts as done when the login window hides. After a failed one the window stays,
    // the wait runs out and the result is false.
    bool signedIn() {
        return waitFor([this] { return !login_->window()->isVisible(); });
    }
    // The account field is disabled while a request is under way, so it serves as the sign that
    // the form is waiting. It is enabled again after a failure.
    bool busy() const { return !vc_->AccountTextField()->isEnabled(); }

    static std::unique_ptr<testbed::CloudServer> cloud_;
};

std::unique_ptr<testbed::CloudServer> SignInTest::cloud_;

// One row of the input table: what the window is set to, what is typed, and either the refusal or
// the account the portal must receive. A refused row leaves both sent fields null.
struct InputCase {
    const char* name;
    bool phone;
    const char* code;  // calling code on the window in the phone mode
    const char* account;
    const char* password;
    const char* messageKey;  // the refusal, or null when the input goes out
    const char* sentUsername;
    const char* sentType;
};

TEST_F(SignInTest, InputChecksRefuseOrSendTheFullAccount) {
    // For a phone, the name sent is the calling code without its plus, filled up with zeros to
    // four digits, followed by the number as typed: +86 gives 0086, +1 gives 0001 and +1234 stays
    // 1234. Blanks around the number and a leading sign pass the check and are sent along
    // unchanged, while a blank between digits or a letter is refused.
    const InputCase cases[] = {
        {"empty e-mail", false, "+1", "", "pw", "login_enter_username", nullptr, nullptr},
        {"e-mail, empty password", false, "+1", "user@example.com", "", "me_enter_password",
         nullptr, nullptr},
        {"empty phone", true, "+1", "", "pw", "login_enter_username", nullptr, nullptr},
        {"phone in groups", true, "+1", "555 1234", "pw", "login_enter_username", nullptr, nullptr},
        {"phone with letters", true, "+1", "555abc", "pw", "login_enter_username", nullptr,
         nullptr},
        {"phone, empty password", true, "+1", "5551234", "", "me_enter_password", nullptr, nullptr},
        {"e-mail", false, "+1", "user@example.com", "pw", nullptr, "user@example.com", "2"},
        {"e-mail with a one-letter ending", false, "+1", "user@example.c", "pw", nullptr,
         "user@example.c", "1"},
        {"e-mail without an at sign", false, "+1", "not-an-email", "pw", nullptr, "not-an-email",
         "1"},
        {"phone +86", true, "+86", "13800138000", "pw", nullptr, "008613800138000", "1"},
        {"phone with blanks around it", true, "+86", " 13800138000 ", "pw", nullptr,
         "0086 13800138000 ", "1"},
        {"phone +1 with a sign", true, "+1", "+5551234", "pw", nullptr, "0001+5551234", "1"},
        {"phone +1234", true, "+1234", "5551234", "pw", nullptr, "12345551234", "1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        cloud_->reset();  // no node offered: the road stops after the node query
        // Stored before start(), because the window takes its mode and calling code from the
        // defaults when it opens.
        defaults_->set(kLocalCountryCodeKey, platform::Json(c.code));
        defaults_->set(kLocalCountryNameKey, platform::Json("Somewhere"));
        defaults_->set(kPhoneNumTypeKey, platform::Json(c.phone ? "yes" : "no"));
        start();
        ASSERT_EQ(vc_->isPhoneMode(), c.phone);
        // Clears a message left by the previous case, so message() below can only find the one
        // this click caused.
        MLHudAlert::dismisWindow();
        type(c.account, c.password);
        vc_->OKbtnClick();
        // The account text is kept as typed before any check.
        EXPECT_EQ(defaults_->stringForKey(c.phone ? kLoginPhoneNumKey : kLoginEmailKey), c.account);
        if (c.messageKey) {
            EXPECT_EQ(message(), CameraLocalizedString(c.messageKey));
            EXPECT_FALSE(busy());
            // Gives a request sent by mistake time to arrive, so the empty list means something.
            settle();
            EXPECT_TRUE(cloud_->requests().empty());
            continue;
        }
        // The form is locked before the click handler returns. With no node on offer the query
        // fails, and the form opens again.
        EXPECT_TRUE(busy());
        ASSERT_TRUE(waitFor([this] { return !busy(); }));
        const json sent = cloud_->requests("/api/v1/account-node-query");
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0]["json"]["data"]["username"], c.sentUsername);
        EXPECT_EQ(sent[0]["json"]["data"]["accountType"], c.sentType);
        // The country code is the same in each accepted case: a +86 number also goes out with
        // "US".
        EXPECT_EQ(sent[0]["json"]["data"]["crCode"], "US");
        EXPECT_EQ(sent[0]["json"]["data"]["ctCode"], "");
        // The node query is the only request: without a node neither a challenge nor a sign-in may
        // follow.
        EXPECT_EQ(cloud_->requests().size(), 1u);
    }
}

TEST_F(SignInTest, SignsInByEmailEndToEndAndFillsTheFormOnTheNextStart) {
    addAccount("demo@example.com", "Secret-1");
    offerNode();
    // Set before the window starts, so the answer is ready whenever the client asks. It carries
    // the address and the release entry that the StartupManager checks further down expect.
    cloud_->control("startup",
                    {{"result",
                      {{"appConfig", {{"wanIp", "203.0.113.9"}}},
                       {"appVersion",
                        {{"apps", json::array({{{"os", "macos"},
                                                {"releaseDate", "20991231"},
                                                {"priority", "9"},
                                                {"url", "https://dl.example/x"}}})}}}}}});
    start();
    EXPECT_FALSE(Login::isLogin());
    EXPECT_FALSE(vc_->isPhoneMode());
    EXPECT_FALSE(defaults_->stringForKey("macuuidkey").empty());
    vc_->rememberAction();  // tick "remember"
    type("demo@example.com", "Secret-1");
    vc_->OKbtnClick();
    ASSERT_TRUE(signedIn());

    // What the fake saw: node, a challenge and the sealed sign-in it could open.
    EXPECT_EQ(cloud_->requests("/api/v1/account-node-query").size(), 1u);
    // Either kind of challenge will do, so the two counts are added.
    EXPECT_GE(cloud_->requests("/api/v3/outer-challenge").size() +
                  cloud_->requests("/api/v3/inner-challenge").size(),
              1u);
    const json signin = cloud_->requests("/api/v1/signin");
    ASSERT_EQ(signin.size(), 1u);
    EXPECT_NE(signin[0]["json"]["data"]["password"], "Secret-1");
    bool opened = false;
    // Lists the texts the fake managed to unseal. Finding the password under the sign-in path
    // shows that it was sealed in a form the service can open, which the inequality above cannot
    // show.
    for (const auto& entry : cloud_->control("opened")) {
        opened = opened || (entry["path"] == "v1/signin" && entry["text"] == "Secret-1");
    }
    EXPECT_TRUE(opened);
    // The address for account requests now comes from the node answer; SetUp set only the portals.
    EXPECT_EQ(NetAPI::shared().uacUrl(), nodeUrl());

    // The session, the windows, the folders, the remembered account.
    EXPECT_TRUE(Login::isLogin());
    EXPECT_EQ(Login::curUsername(), "demo@example.com");
    // With autoClose off, hiding the login window does not count as a reason to end the program.
    EXPECT_FALSE(delegate_->autoClose());
    EXPECT_EQ(delegate_->loginWindow(), login_.get());
    ZQWindow* main = delegate_->mainWindow()->window();
    EXPECT_TRUE(main->isVisible());
    EXPECT_EQ(main->windowTitle(), "Home");
    const auto folder = home_ / "Documents" / "demo@example.com";
    EXPECT_TRUE(std::filesystem::is_directory(folder / "Pictures"));
    EXPECT_TRUE(std::filesystem::is_directory(folder / "Movies"));
    EXPECT_EQ(defaults_->stringForKey(kPhoneNumTypeKey), "no");
    EXPECT_EQ(PWDManager::Manager().getPasswordWithAccount("demo@example.com"), "Secret-1");

    // The start-up data reached the update policy.
    ASSERT_TRUE(waitFor([] { return StartupManager::shareInstance().isForceUpdate(); }));
    EXPECT_EQ(StartupManager::shareInstance().latestWanIp(), "203.0.113.9");

    // Nothing secret went to the user defaults.
    const std::string stored = defaults_->object("login_username")
                                   ? defaults_->object("login_username")->dump()
                                   : std::string();
    EXPECT_EQ(stored.find("Secret-1"), std::string::npos);

    // Next start: signed out, the form filled with the remembered account and password.
    delegate_ = std::make_unique<AppDelegate>(shellHomeFactory());
    // A new delegate and window play the part of a new process, while the defaults and saved
    // passwords stay as the first run left them.
    delegate_->applicationDidFinishLaunching();
    start();
    EXPECT_FALSE(Login::isLogin());
    EXPECT_EQ(vc_->AccountTextField()->text(), "demo@example.com");
    EXPECT_EQ(vc_->PasswordTextField()->text(), "Secret-1");
    EXPECT_TRUE(vc_->rememberBtn()->isSelected());
}

TEST_F(SignInTest, SignsInByPhoneAndOpensInThePhoneModeNextTime) {
    // Registered under the name the form will build: 0086 from +86, then the number typed below.
    addAccount("008613800138000", "Phone-pass");
    offerNode();
    defaults_->set(kLocalCountryCodeKey, platform::Json("+86"));
    defaults_->set(kLocalCountryNameKey, platform::Json("China"));
    start();
    EXPECT_EQ(vc_->RegionNum()->title(), "+86");
    // Nothing stored asks for the phone mode yet, so the test switches by hand. The second start
    // has to find it without help.
    vc_->loginTYpe()->phoneType();
    ASSERT_TRUE(vc_->isPhoneMode());
    EXPECT_EQ(vc_->leftOffset(), 84);
    EXPECT_FALSE(vc_->switchButton()->isHidden());
    vc_->rememberAction();
    type("13800138000", "Phone-pass");
    // Return in the password field signs in.
    Q_EMIT vc_->PasswordTextField()->returnPressed();
    ASSERT_TRUE(signedIn());
    EXPECT_TRUE(Login::isLogin());
    // From here on the stored user name is the number as typed.
    EXPECT_EQ(Login::curUsername(), "13800138000");
    // The folder carries the full account, while curUsername() gives the number as typed. Code
    // that builds a path from curUsername() would end up in a different folder.
    EXPECT_TRUE(
        std::filesystem::is_directory(home_ / "Documents" / "008613800138000" / "Pictures"));
    EXPECT_EQ(defaults_->stringForKey(kPhoneNumTypeKey), "yes");
    // Phone passwords are looked up by the number as typed, without the calling code.
    EXPECT_EQ(PWDManager::Manager().getPasswordWithPhoneNum("13800138000"), "Phone-pass");

    delegate_ = std::make_unique<AppDelegate>(shellHomeFactory());
    delegate_->applicationDidFinishLaunching();
    start();
    // The mode comes back from the "yes" stored under kPhoneNumTypeKey, without a call to
    // phoneType().
    EXPECT_TRUE(vc_->isPhoneMode());
    EXPECT_EQ(vc_->AccountTextField()->text(), "13800138000");
    EXPECT_EQ(vc_->PasswordTextField()->text(), "Phone-pass");
}

TEST_F(SignInTest, AWrongPasswordShowsTheServiceMessageAndForgetsRememberedPasswords) {
    addAccount("demo@example.com", "Secret-1");
    offerNode();
    // Belongs to an account that takes no part in this sign-in. Its loss below shows that a
    // failure clears the remembered passwords of others too, not just the one typed.
    PWDManager::Manager().savePasswordWithAccount("other@example.com", "kept-before");
    start();
    vc_->rememberAction();
    type("demo@example.com", "wrong");
    vc_->OKbtnClick();
    // Waits for the form and not for the window to hide, since the window stays open after a
    // failure.
    ASSERT_TRUE(waitFor([this] { return !busy(); }));
    EXPECT_NE(message().find("The account or password is incorrect"), std::string::npos)
        << message();
    EXPECT_TRUE(login_->window()->isVisible());
    EXPECT_FALSE(Login::isLogin());
    EXPECT_TRUE(delegate_->autoClose());
    // The tick itself stays, although the passwords are gone, so the next attempt is remembered if
    // it succeeds.
    EXPECT_TRUE(vc_->rememberBtn()->isSelected());
    EXPECT_FALSE(PWDManager::Manager().getPasswordWithAccount("other@example.com"));
    EXPECT_EQ(vc_->loadingView(), nullptr);
    // The node stays stored after a failed sign-in.
    EXPECT_TRUE(Login::getUacNode("demo@example.com"));
}

TEST_F(SignInTest, AFailedNodeQueryDeletesTheStoredNode) {
    AccessNodeModel node;
    node.uacNodeUrl = nodeUrl();
    // Planted so that its removal can be seen. Its address is a working one, yet the client must
    // not fall back on it when the query fails.
    Login::saveUacNode("demo@example.com", node);
    cloud_->script("/api/v1/account-node-query",
                   {{"json", {{"code", 1500}, {"message", "Node service unavailable"}}}});
    start();
    type("demo@example.com", "Secret-1");
    vc_->OKbtnClick();
    ASSERT_TRUE(waitFor([this] { return !busy(); }));
    EXPECT_NE(message().find("Node service unavailable"), std::string::npos) << message();
    // The failing step makes the difference: a failed node query drops the stored node, while a
    // wrong password at that node leaves it in place.
    EXPECT_FALSE(Login::getUacNode("demo@example.com"));
    EXPECT_TRUE(cloud_->requests("/api/v1/signin").empty());
}

}  // namespace
