// The login window without the cloud: modes, the remember box, the default country from the
// system region, the country picker on the window, Return, and closing the window.
#include <QApplication>
#include <QMessageBox>

#include "LoginFixture.h"
#include "TextFit.h"
#include "macos/app/ContrySelectionView.h"
#include "macos/app/LoginTypeView.h"
#include "macos/app/ShellHomeVC.h"
#include "macos/kit/KVRBAnswerButton.h"
#include "macos/kit/PWDManager.h"
#include "macos/kit/ZQButton.h"
#include "platform/foundation/SecretServiceKeychain.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/tests/TestSupport.h"

namespace {

TEST_F(LoginTest, PatternsOfTheInputChecks) {
    // The number check ignores outer spaces, takes one leading sign and has no upper limit, so
    // digits too many for a 64-bit integer still pass, while an inner space or a lone sign fails.
    // The email check does not trim, and it accepts the four letters of "info" as an ending but
    // neither the one of "c" nor the six of "museum".
    struct {
        const char* text;
        bool pureInt;
        bool email;
    } const cases[] = {
        {"5551234", true, false},
        {" 5551234 ", true, false},
        {"+86", true, false},
        {"-1", true, false},
        {"99999999999999999999999", true, false},
        {"555 1234", false, false},
        {"", false, false},
        {"+", false, false},
        {"12a", false, false},
        {"a@b.co", false, true},
        {"first.last+tag@sub.example.info", false, true},
        {"a@b.museum", false, false},
        {"a@b.c", false, false},
        {"a@b", false, false},
        {" a@b.com", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ViewController::isPureInt(c.text), c.pureInt);
        EXPECT_EQ(ViewController::validateEmail(c.text), c.email);
    }
}

TEST_F(LoginTest, FirstStartTakesTheCountryOfTheSystemRegion) {
    start();
    EXPECT_EQ(defaults_->stringForKey(kLocalCountryCodeKey), "+1");
    EXPECT_EQ(defaults_->stringForKey(kLocalCountryNameKey), "United States");
    // The title is filled in although the button is hidden: the window opens in email mode, and
    // the country belongs to phone mode.
    EXPECT_EQ(vc_->RegionNum()->title(), "+1");
    EXPECT_TRUE(vc_->RegionNum()->isHidden());
    EXPECT_TRUE(vc_->switchButton()->isHidden());
    // Later starts keep the stored pair whatever the region.
    defaults_->set(kLocalCountryCodeKey, platform::Json("+44"));
    // Code and name are separate keys shown on separate buttons, so both are replaced together
    // before the restart.
    defaults_->set(kLocalCountryNameKey, platform::Json("United Kingdom"));
    start();
    EXPECT_EQ(vc_->RegionNum()->title(), "+44");
    EXPECT_EQ(vc_->switchButton()->title(), "United Kingdom");
    EXPECT_GT(vc_->switchButton()->width(), 30);
}

TEST_F(LoginTest, ModesSwapPlaceholderOffsetAndRememberedAccount) {
    defaults_->set(kLoginEmailKey, platform::Json("mail@example.com"));
    defaults_->set(kLoginPhoneNumKey, platform::Json("5551234"));
    defaults_->set(kRememberPWDKey, platform::Json("yes"));
    // Email and phone passwords are saved through separate calls, and everything is stored before
    // start(), because loading the view is what fills the fields.
    PWDManager::Manager().savePasswordWithAccount("mail@example.com", "mail-pw");
    PWDManager::Manager().savePasswordWithPhoneNum("5551234", "phone-pw");
    start();
    EXPECT_EQ(vc_->AccountTextField()->text(), "mail@example.com");
    EXPECT_EQ(vc_->PasswordTextField()->text(), "mail-pw");
    EXPECT_TRUE(vc_->rememberBtn()->isSelected());

    vc_->loginTYpe()->phoneType();
    EXPECT_TRUE(vc_->isPhoneMode());
    // Phone mode moves the offset from 36 to 84, and the way back below must restore 36.
    EXPECT_EQ(vc_->leftOffset(), 84);
    EXPECT_EQ(vc_->AccountTextField()->placeholderText(), "Phone number");
    EXPECT_EQ(vc_->AccountTextField()->text(), "5551234");
    EXPECT_EQ(vc_->PasswordTextField()->text(), "phone-pw");
    EXPECT_TRUE(vc_->loginTYpe()->indicatorView()->isHidden());

    // A click on the selected button does nothing.
    vc_->AccountTextField()->setText("edited");
    // "edited" is a marker: if this click ran the mode switch again, the stored "5551234" would
    // overwrite it.
    vc_->loginTYpe()->PhoneBtnPress(vc_->loginTYpe()->phoneBtn());
    EXPECT_EQ(vc_->AccountTextField()->text(), "edited");

    vc_->loginTYpe()->EmailBtnPress(vc_->loginTYpe()->emailBtn());
    EXPECT_FALSE(vc_->isPhoneMode());
    EXPECT_EQ(vc_->leftOffset(), 36);
    EXPECT_EQ(vc_->AccountTextField()->text(), "mail@example.com");

    // Nothing remembered for the mode: both fields empty.
    defaults_->set(kLoginPhoneNumKey, platform::Json(""));
    // The password "phone-pw" is still stored under "5551234", but with an empty remembered number
    // there is no account to look it up by, so it must not appear.
    vc_->loginTYpe()->phoneType();
    EXPECT_TRUE(vc_->AccountTextField()->text().isEmpty());
    EXPECT_TRUE(vc_->PasswordTextField()->text().isEmpty());
}

TEST_F(LoginTest, UntickingRememberForgetsEveryEmailPassword) {
    defaults_->set(kRememberPWDKey, platform::Json("yes"));
    // Neither address is set as the remembered login, so both passwords can vanish only if
    // unticking clears all email entries and not just the one in the form.
    PWDManager::Manager().savePasswordWithAccount("a@example.com", "1");
    PWDManager::Manager().savePasswordWithAccount("b@example.com", "2");
    PWDManager::Manager().savePasswordWithPhoneNum("5551234", "3");
    start();
    ASSERT_TRUE(vc_->rememberBtn()->isSelected());
    vc_->rememberAction();
    EXPECT_FALSE(vc_->rememberBtn()->isSelected());
    EXPECT_EQ(defaults_->stringForKey(kRememberPWDKey), "no");
    EXPECT_FALSE(PWDManager::Manager().getPasswordWithAccount("a@example.com"));
    EXPECT_FALSE(PWDManager::Manager().getPasswordWithAccount("b@example.com"));
    // The phone password survives, since unticking in email mode clears email entries only.
    EXPECT_EQ(PWDManager::Manager().getPasswordWithPhoneNum("5551234"), "3");
    vc_->rememberAction();
    EXPECT_EQ(defaults_->stringForKey(kRememberPWDKey), "yes");
}

// Sign out, then Confirm: the password typed for this session leaves the login window unless
// it is to be remembered; a remembered one stays, in the form and in the keychain.
TEST_F(LoginTest, SignOutForgetsThePasswordUnlessItIsRemembered) {
    // The order matters: the pass that does not remember runs first, while the keychain has no
    // entry for this account. After the other pass, the saved password would still be found by the
    // last check.
    for (const bool remember : {false, true}) {
        SCOPED_TRACE(remember ? "remembered" : "not remembered");
        defaults_->set(kRememberPWDKey, platform::Json(remember ? "yes" : "no"));
        if (remember)
            PWDManager::Manager().savePasswordWithAccount("a@example.com", "secret-1");
        start();
        type("a@example.com", "secret-1");
        delegate_->setLoginWindow(login_);  // as a sign-in hands it over
        ShellHomeVC home;
        home.viewDidLoad();
        // logOut() returns with the question still open, which is why the test can look up its
        // button and click it.
        home.logOut();
        auto* box = qobject_cast<QMessageBox*>(home.signOutQuestion());
        ASSERT_NE(box, nullptr);
        QAbstractButton* confirm = nullptr;
        // The button is found by its role, so the test does not depend on the wording or language
        // of its title.
        for (QAbstractButton* button : box->buttons())
            if (box->buttonRole(button) == QMessageBox::AcceptRole)
                confirm = button;
        ASSERT_NE(confirm, nullptr);
        confirm->click();
        settle(std::chrono::milliseconds(10));
        EXPECT_EQ(vc_->PasswordTextField()->text().toStdString(), remember ? "secret-1" : "");
        EXPECT_EQ(vc_->AccountTextField()->text().toStdString(), "a@example.com");
        // The lookup gives an optional, so having a value must match `remember` exactly: false in
        // the first pass, true in the second.
        EXPECT_EQ(PWDManager::Manager().getPasswordWithAccount("a@example.com").has_value(),
                  remember);
    }
}

// A remembered password in a keyring the user locked, which cannot be unlocked here (no prompt
// can be shown): the account comes back with the box ticked, the password field stays empty,
// and the message says why, whole, in its box.
TEST_F(LoginTest, ALockedKeyringIsSaidWhenTheRememberedPasswordCannotBeRead) {
    // The test locks the default keyring, so it runs only where that keyring was made for it and
    // not on the one of the user's session.
    if (!::testsupport::ownKeyring()) {
        GTEST_SKIP() << "needs a keyring of its own (the test zq_app_locked_keyring)";
    }
    // Puts the real Secret Service store behind the shared keychain, since the lock below acts on
    // a real keyring.
    platform::Keychain::setShared(std::make_shared<platform::SecretServiceKeychain>());
    defaults_->set(kLoginEmailKey, platform::Json("mail@example.com"));
    defaults_->set(kRememberPWDKey, platform::Json("yes"));
    PWDManager::Manager().savePasswordWithAccount("mail@example.com", "mail-pw");
    // Locked after the save, which needs an open keyring, and before start(), which reads the
    // password.
    ASSERT_TRUE(::testsupport::lockDefaultKeyring());

    start();
    EXPECT_EQ(vc_->AccountTextField()->text(), "mail@example.com");
    EXPECT_EQ(vc_->PasswordTextField()->text(), "");
    EXPECT_TRUE(vc_->rememberBtn()->isSelected());
    const std::string said = "Keyring locked: saved password not read";
    ASSERT_TRUE(waitFor([&] { return message() == said; }));
    // Once it has faded in, the window shows it over its foot, and the text fits its box.
    MLHudAlert* hud = MLHudAlert::shared();
    ASSERT_TRUE(waitFor([&] { return hud->messageField()->isVisible(); }));
    // message() already answers at the start of the fade, so this extra wait lets the text reach a
    // readable strength before the picture is taken.
    settle(std::chrono::milliseconds(400));
    EXPECT_EQ(overflows(), "");
    QWidget* window = login_->window();
    const QImage shot = window->grab().toImage();
    shot.save(QString::fromStdString(std::string(ZQ_BINARY_DIR) +
                                     "/macos/app/tests/login-locked-keyring.png"));
    // The label's box is mapped into window coordinates, which match the picture's pixels at a
    // device pixel ratio of 1. The containment check below also keeps the pixel loop inside the
    // image.
    const QRect box(hud->messageField()->mapTo(window, QPoint()), hud->messageField()->size());
    ASSERT_TRUE(shot.rect().contains(box));
    EXPECT_GT(box.top(), window->height() / 2);
    // Counts pixels with a grey value above 180 of 255. The text is lighter than its box, so more
    // than 100 of them mean that letters were really drawn, which the label's text alone could not
    // prove.
    int light = 0;
    for (int y = box.top(); y <= box.bottom(); ++y) {
        for (int x = box.left(); x <= box.right(); ++x) {
            light += qGray(shot.pixel(x, y)) > 180 ? 1 : 0;
        }
    }
    EXPECT_GT(light, 100) << "no text in the message box";
}

TEST_F(LoginTest, ThePickedCountryGoesOnTheButtonsAndIsStored) {
    start();
    vc_->loginTYpe()->phoneType();
    vc_->showContrySelectionView();
    auto* picker = qobject_cast<ContrySelectionView*>(vc_->contrySelectionView());
    ASSERT_NE(picker, nullptr);
    // The picker lies over the whole login view, not in a window of its own.
    EXPECT_EQ(picker->geometry(), vc_->rect());
    picker->searchField()->setText("kingdom");
    // The search must leave exactly one row, so that row 0 below is surely the United Kingdom. The
    // lower-case "kingdom" also shows that the search ignores case.
    ASSERT_EQ(picker->numberOfRowsInTableView(), 1);
    picker->loadSelection(0);
    // Selecting a row does not finish the choice; Done does, and it also takes the picker away.
    // After settle() the `picker` pointer must not be used.
    picker->doneAction();
    settle();
    EXPECT_EQ(vc_->contrySelectionView(), nullptr);
    EXPECT_EQ(vc_->RegionNum()->title(), "+44");
    EXPECT_EQ(vc_->switchButton()->title(), "United Kingdom");
    EXPECT_EQ(defaults_->stringForKey(kLocalCountryCodeKey), "+44");
    EXPECT_EQ(defaults_->stringForKey(kLocalCountryNameKey), "United Kingdom");
}

TEST_F(LoginTest, ClosingTheLoginWindowEndsTheProgramButOtherWindowsDoNot) {
    start();
    delegate_->mainWindow()->window()->show();
    delegate_->mainWindow()->window()->close();
    // Tests that no status was recorded at all, which the optional keeps apart from the status 0
    // expected after the login window closes.
    EXPECT_FALSE(exitStatus_);
    login_->window()->close();
    EXPECT_EQ(exitStatus_, 0);
}

}  // namespace
