/*
 * Drives the login screen through its real widgets against a scripted cloud, and checks the
 * account rules on their own first. Remembered data is stored before the screen opens, because
 * opening reads it; the tests then type, tick and click, and wait for the loading flag, the route
 * or a message to change. Results are read from the session, the stored settings, the keychain and
 * the requests the cloud saw. Other tests measure drawn pixels, since a label or bar can exist
 * without being readable.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMovie>
#include <QPushButton>

#include "desktop/core/Log.h"
#include "desktop/ui/Design.h"
#include "desktop/ui/Env.h"
#include "desktop/ui/FloatingLabel.h"
#include "desktop/ui/LoginController.h"
#include "desktop/ui/tests/UiTestSupport.h"
#include "platform/foundation/SecretServiceKeychain.h"
#include "platform/foundation/tests/TestSupport.h"

namespace nimbrel {
namespace {

using testsupport::CloudUiFixture;
using testsupport::pumpUntil;
using testsupport::settle;

// The text must have 9 to 16 characters, counted with signs and blanks: "+49 170 1234567" has 15
// and passes. Digits are needed too, as nine plus signs fail, and a blank is refused at the start
// but allowed further in.
TEST(LoginRules, PhoneNumberTestRunsOnTheTextAsTyped) {
    struct Case {
        const char* text;
        bool phone;
    } cases[] = {
        {"15550001111", true},      {"12345678", false},  // 8 characters: too short
        {"123456789", true},        {"1234567890123456", true}, {"12345678901234567", false},
        {"+49 170 1234567", true},  {"+8613800138000", true},   {"(030)1234-5678", true},
        {" 15550001111", false},  // a leading blank
        {"ann@example.com", false}, {"1555000111a", false},     {"+++++++++", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LoginController::isPhoneNumber(c.text), c.phone) << '"' << c.text << '"';
    }
}

// Zeros fill the code to four digits: "1" becomes "0001" and "420" becomes "0420", while "1684"
// stays. The number is appended untouched, so a plus sign or calling code typed into it is sent
// along.
TEST(LoginRules, CallingCodeIsPaddedToFourDigitsBeforeTheNumberAsTyped) {
    EXPECT_EQ(LoginController::phoneUserName("1", "5550001111"), "00015550001111");
    EXPECT_EQ(LoginController::phoneUserName("86", "13800138000"), "008613800138000");
    EXPECT_EQ(LoginController::phoneUserName("420", "+420 601"), "0420+420 601");
    EXPECT_EQ(LoginController::phoneUserName("1684", "5551234"), "16845551234");
}

class LoginTest : public CloudUiFixture {
  protected:
    // Anything the screen should find, such as a remembered account, a region or a keychain, has
    // to be in place before this call.
    LoginController* open() {
        openApp();
        auto* login = Controllers::find<LoginController>();
        settle(std::chrono::milliseconds(50));  // onReady attaches the field listeners
        return login;
    }
    void type(const char* field, const std::string& text) {
        auto* edit = find<QLineEdit>(field);
        edit->setFocus();
        // Selecting first makes the insert replace a remembered text instead of adding to it.
        edit->selectAll();
        edit->insert(QString::fromStdString(text));
    }
    void setRemember(bool on) {
        auto* box = find<QCheckBox>("rememberBox");
        // A click toggles the box, so it is made only when the state differs; setting the box
        // directly would skip the click path.
        if (box->isChecked() != on) {
            QTest::mouseClick(box, Qt::LeftButton);
        }
    }
    // Prepares what an earlier sign-in would have left. An empty password stores the name alone,
    // with no keychain entry at all.
    void remembered(const std::string& user, const std::string& password) {
        defaults_->set(keyRememberUsername(), user);
        if (!password.empty()) {
            keychain_->set(kRememberedPasswordService, keyRememberPassword(), password);
        }
    }
    // A missing entry and an empty password both read as "" here; a test that must tell them apart
    // asks the keychain itself.
    std::string storedPassword() {
        return keychain_->get(kRememberedPasswordService, keyRememberPassword()).value_or("");
    }
};

TEST_F(LoginTest, ButtonFollowsBothFieldsAndRememberedNameAloneTicksTheBox) {
    remembered("anna@example.com", "");
    LoginController* login = open();
    EXPECT_TRUE(login->remember.get());
    // The name is filled in, but without a password the button stays off.
    EXPECT_FALSE(login->canLogin.get());
    EXPECT_EQ(find<QLineEdit>("userNameField")->text(), "anna@example.com");
    auto* button = find<QPushButton>("signInButton");
    EXPECT_FALSE(button->isEnabled());

    QTest::keyClicks(find<QLineEdit>("passwordField"), "x");
    EXPECT_TRUE(button->isEnabled());
    QTest::keyClick(find<QLineEdit>("passwordField"), Qt::Key_Backspace);
    EXPECT_FALSE(button->isEnabled());
    QTest::keyClicks(find<QLineEdit>("passwordField"), " ");  // blanks count as text
    EXPECT_TRUE(button->isEnabled());
    // Enter in a field never signs in.
    QTest::keyClick(find<QLineEdit>("passwordField"), Qt::Key_Return);
    settle(std::chrono::milliseconds(50));
    EXPECT_FALSE(login->loading.get());
    EXPECT_TRUE(cloud->requests().empty());
}

// A remembered sign-in in a keyring the user locked, which cannot be unlocked here (no prompt
// can be shown): the name comes back with the box ticked, the password field stays empty, and
// the screen says why, in a bar that holds the whole text in every language.
TEST_F(LoginTest, ALockedKeyringIsSaidWhenTheRememberedPasswordCannotBeRead) {
    // The test locks the default keyring, so it runs only where that keyring belongs to the test.
    if (!::testsupport::ownKeyring()) {
        GTEST_SKIP() << "needs a keyring of its own (the test nimbrel_ui_locked_keyring)";
    }
    auto keyring = std::make_shared<platform::SecretServiceKeychain>();
    // Replaces the shared keychain before the screen opens, so that the screen reads from the real
    // service.
    platform::Keychain::setShared(keyring);
    ASSERT_EQ(keyring->set(kRememberedPasswordService, keyRememberPassword(), "correct horse"),
              platform::KeychainStatus::Success);
    defaults_->set(keyRememberUsername(), "anna@example.com");
    // Locked only after the password is stored, since the entry must exist and be unreadable, not
    // missing.
    ASSERT_TRUE(::testsupport::lockDefaultKeyring());

    LoginController* login = open();
    ASSERT_NE(login, nullptr);
    EXPECT_TRUE(login->remember.get());
    EXPECT_EQ(find<QLineEdit>("userNameField")->text(), "anna@example.com");
    EXPECT_EQ(find<QLineEdit>("passwordField")->text(), "");
    const QString said = QString::fromStdString(S::current().login_keyring_locked());
    ASSERT_TRUE(pumpUntil([&] { return NmbToast::shown() == said.toStdString(); },
                          std::chrono::seconds(30)));
    // The bar once it has slid in: it stops moving, inside the window.
    QLabel* bar = nullptr;
    QPoint last(-1, -1);
    ASSERT_TRUE(pumpUntil(
        [&] {
            // Looked up anew on each pass, because the bar may not exist yet.
            bar = find<QLabel>("toast");
            if (bar == nullptr) {
                return false;
            }
            const QPoint now = bar->pos();
            // At rest means the same place on two passes, 20 ms apart, and inside the window. The
            // second condition keeps a bar that still waits below the edge from counting.
            const bool resting = now == last && bar->geometry().bottom() < window_->height();
            last = now;
            settle(std::chrono::milliseconds(20));
            return resting;
        },
        std::chrono::seconds(30)));
    EXPECT_EQ(bar->text(), said);
    const QImage shot = window_->grab().toImage();
    shot.save(QString::fromStdString(std::string(ZQ_BINARY_DIR) +
                                     "/desktop/ui/tests/login-locked-keyring.png"));
    // The bar lies across the window's foot, its text drawn: white letters on its dark ground.
    const QRect box(bar->mapTo(window_.get(), QPoint(16, 8)), bar->size() - QSize(32, 16));
    // The box is the bar less 16 pixels at each side and 8 above and below, in window coordinates.
    // It must lie inside the picture before pixels are read from it.
    ASSERT_TRUE(shot.rect().contains(box));
    EXPECT_GT(box.width(), window_->width() / 2);
    EXPECT_GT(box.top(), window_->height() / 2);
    // Greys from 120 to 200 count for neither side, so the smoothed edges of letters do not blur
    // the result.
    int white = 0, ground = 0;
    for (int y = box.top(); y <= box.bottom(); ++y) {
        for (int x = box.left(); x <= box.right(); ++x) {
            const int grey = qGray(shot.pixel(x, y));
            white += grey > 200 ? 1 : 0;
            ground += grey < 120 ? 1 : 0;
        }
    }
    // Over half of the box must be dark, which shows a real bar behind the letters and not just
    // text on the page.
    EXPECT_GT(ground, box.width() * box.height() / 2) << "no bar";
    EXPECT_GT(white, 200) << "no text in the bar";
    // The text's width is measured against the bar less 16 pixels of padding on each side; a label
    // cuts longer text without any error.
    EXPECT_GE(bar->contentsRect().width() - 2 * 16,
              QFontMetrics(bar->font()).horizontalAdvance(said))
        << "the text is cut";

    // The text fits the bar at the smallest window in each language.
    const int room = 1280 - 20 - 2 * 16;
    // The room is 1280 - 20 - 32 = 1228 pixels. The bar's own font is used to measure, so a change
    // of font size is covered as well.
    for (const auto& locale : AppLocalizationDelegate::supportedLocales()) {
        AppLocalizationDelegate().load(locale);
        const std::string text = S::current().login_keyring_locked();
        EXPECT_LE(QFontMetrics(bar->font()).horizontalAdvance(QString::fromStdString(text)), room)
            << text;
    }
    // The loaded language is shared by the whole process, so English is put back for the tests
    // that follow.
    AppLocalizationDelegate().load(Locale{"en", std::nullopt, std::nullopt});
}

TEST_F(LoginTest, FieldLabelsRestInsideEmptyFieldsAndFloatOntoTheBorderOnceUsed) {
    open();
    auto* field = find<QLineEdit>("passwordField");
    auto* label = find<FloatingLabel>("passwordFieldLabel");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), "Password");
    EXPECT_TRUE(field->placeholderText().isEmpty());  // the label names it, once
    // A focused field floats its label even when empty, so focus and text both have to go to see
    // the resting state.
    field->clearFocus();
    field->setText("");
    // Empty and without focus: inside the field, in the field's own size.
    EXPECT_FALSE(label->floating());
    EXPECT_TRUE(field->geometry().contains(label->geometry())) << label->geometry().y();
    EXPECT_EQ(label->font().pixelSize(), field->font().pixelSize());

    QTest::keyClicks(field, "s");
    ASSERT_TRUE(label->floating());
    EXPECT_LT(label->font().pixelSize(), field->font().pixelSize());
    // The label's middle sits on the field's top edge, give or take one pixel of rounding.
    EXPECT_LE(std::abs(label->geometry().center().y() - field->geometry().top()), 1);
    // Drawn over the border: the label's ground breaks the grey line, which goes on beside it.
    QWidget* form = field->parentWidget();
    // The parent is grabbed, not the field, because the floating label reaches above the field's
    // own area.
    const QImage drawn = form->grab().toImage();
    const int top = field->geometry().top();
    // One pixel in from the label's left edge shows its ground rather than a letter; the border is
    // sampled near the field's right end, clear of the label.
    const QRgb onLabel = drawn.pixel(label->geometry().left() + 1, top);
    const QRgb border = drawn.pixel(field->geometry().right() - Design::w(8), top);
    EXPECT_EQ(QColor(onLabel), QColor(Qt::white)) << std::hex << onLabel;
    EXPECT_NE(QColor(border), QColor(Qt::white)) << std::hex << border;
    EXPECT_LT(qGray(border), 200);
    // Something of the label's text is drawn on its ground.
    int ink = 0;
    for (int x = label->geometry().left(); x <= label->geometry().right(); ++x) {
        for (int y = label->geometry().top(); y <= label->geometry().bottom(); ++y) {
            // Counts dark pixels only, so the white ground and the lighter border do not pass for
            // text.
            ink += qGray(drawn.pixel(x, y)) < 160 ? 1 : 0;
        }
    }
    EXPECT_GT(ink, 5);

    // The way back has to work too: without focus and text the label returns into the field.
    field->clearFocus();
    field->setText("");
    EXPECT_FALSE(label->floating());
    EXPECT_TRUE(field->geometry().contains(label->geometry()));
}

TEST_F(LoginTest, WhileSigningInOnlyTheBusyAnimationShowsAndItTurns) {
    LoginController* login = open();
    auto* busy = find<QLabel>("busy");
    ASSERT_NE(busy, nullptr);
    QMovie* movie = busy->movie();
    ASSERT_NE(movie, nullptr);
    ASSERT_TRUE(movie->isValid());
    EXPECT_EQ(movie->frameCount(), 12);
    // Set directly, without a request, so the busy state lasts until the test ends it.
    login->loading.set(true);
    // Asks about visibility relative to the window, so the answer depends on the page's own hiding
    // and showing.
    EXPECT_TRUE(busy->isVisibleTo(busy->window()));
    EXPECT_FALSE(find<QWidget>("form")->isVisibleTo(busy->window()));
    EXPECT_EQ(movie->state(), QMovie::Running);
    const int first = movie->currentFrameNumber();
    // A running state alone could still show a frozen picture, so the frame number has to change.
    EXPECT_TRUE(pumpUntil([&] { return movie->currentFrameNumber() != first; },
                          std::chrono::milliseconds(2000)));
    // Our green dots on the page's white.
    const QImage frame = movie->currentImage();
    int green = 0;
    for (int y = 0; y < frame.height(); ++y) {
        for (int x = 0; x < frame.width(); ++x) {
            const QRgb c = frame.pixel(x, y);
            // Green must exceed red by more than 60 in a nearly opaque pixel; white has equal
            // channels and is not counted.
            green += qAlpha(c) > 200 && qGreen(c) > qRed(c) + 60 ? 1 : 0;
        }
    }
    EXPECT_GT(green, 100);
    login->loading.set(false);
    // Stopped when idle, so a hidden animation does not keep its timer going.
    EXPECT_EQ(movie->state(), QMovie::NotRunning);
}

TEST_F(LoginTest, FailedSignInShowsTheServicesTextAndKeepsTheRememberedAccount) {
    remembered("old@example.com", "old secret");
    LoginController* login = open();
    type("userNameField", "ann@example.com");
    type("passwordField", "wrong");
    // Ticked on purpose: the old account must survive because the sign-in failed, not because
    // remembering was off.
    setRemember(true);
    QTest::mouseClick(find<QPushButton>("signInButton"), Qt::LeftButton);
    EXPECT_TRUE(login->loading.get());
    // The flag falls once the answer has been handled, so message and stored data are final from
    // here.
    ASSERT_TRUE(pumpUntil([&] { return !login->loading.get(); }));
    EXPECT_NE(NmbToast::shown().find("wrong"), std::string::npos) << NmbToast::shown();
    EXPECT_EQ(defaults_->stringForKey(keyRememberUsername()), "old@example.com");
    EXPECT_EQ(storedPassword(), "old secret");
    EXPECT_EQ(AppPages::current(), AppPages::kLogin);
    EXPECT_EQ(find<QLineEdit>("passwordField")->text(), "wrong");  // the fields keep their texts
}

TEST_F(LoginTest, PhoneNumberWithoutRegionStopsBeforeAnyRequest) {
    LoginController* login = open();
    // An empty region clears whatever the system's locale preselected on opening.
    login->selectRegion(Region{});  // nothing selected
    type("userNameField", "15550001111");
    type("passwordField", "phone-pass");
    QTest::mouseClick(find<QPushButton>("signInButton"), Qt::LeftButton);
    // Leaves time for a request that should not exist to reach the cloud.
    settle(std::chrono::milliseconds(200));
    EXPECT_EQ(NmbToast::shown(), "Please select an countryCode first");
    EXPECT_FALSE(login->loading.get());
    EXPECT_TRUE(cloud->requests().empty());
}

TEST_F(LoginTest, PhoneSignInSendsThePaddedNameAndRemembersItAsTyped) {
    // The account is entered under the name the service must receive: "0001" for code 1, then the
    // number with its trailing blank.
    cloud->control("nimbrel-accounts", {{"accounts", {{"000115550001111 ", "phone-pass"}}}});
    LoginController* login = open();
    Region usa;
    usa.code = 1;
    usa.en = "United States";
    usa.locale = "US";
    usa.continent = "NA";
    login->selectRegion(usa);
    EXPECT_EQ(find<QLineEdit>("regionField")->text(), "United States +1");
    type("userNameField", "15550001111 ");  // a trailing blank: still a phone number
    type("passwordField", "phone-pass");
    setRemember(true);
    QTest::mouseClick(find<QPushButton>("signInButton"), Qt::LeftButton);
    ASSERT_TRUE(pumpUntil([&] { return AppPages::current() == AppPages::kHome; }))
        << NmbToast::shown();
    const auto state = cloud->control("nimbrel-state", nlohmann::json::object());
    ASSERT_FALSE(state["opened"].empty());
    EXPECT_EQ(state["opened"].back()["username"], "000115550001111 ");
    // Three forms of one name are checked: padded for the service, trimmed for the session, and
    // exactly as typed for the next visit.
    EXPECT_EQ(AppSession::userName, "15550001111");
    EXPECT_EQ(defaults_->stringForKey(keyRememberUsername()), "15550001111 ");
    EXPECT_EQ(storedPassword(), "phone-pass");
    const auto startup = cloud->requests("/nimbrel/node/v1/signin");
    ASSERT_FALSE(startup.empty());
}

TEST_F(LoginTest, SigningInWithTheBoxUntickedForgetsTheRememberedAccount) {
    remembered("ann@example.com", "correct horse \xC3\xBC");
    LoginController* login = open();
    // The remembered name and password fill both fields, so signing in is possible without typing.
    EXPECT_TRUE(login->canLogin.get());
    setRemember(false);
    QTest::mouseClick(find<QPushButton>("signInButton"), Qt::LeftButton);
    ASSERT_TRUE(pumpUntil([&] { return AppPages::current() == AppPages::kHome; }))
        << NmbToast::shown();
    EXPECT_EQ(defaults_->stringForKey(keyRememberUsername()), "");
    // Asked directly, since the entry must be gone and not merely empty.
    EXPECT_EQ(keychain_->get(kRememberedPasswordService, keyRememberPassword()), std::nullopt);
    EXPECT_FALSE(AppSession::agentToken.empty());
}

TEST_F(LoginTest, EachVisitMakesANewAgentTokenAndPreselectsTheSystemsRegion) {
    ::setenv("LC_ALL", "de_DE.UTF-8", 1);
    // The locale is set before opening, because the region is chosen from it while the screen
    // starts.
    LoginController* login = open();
    EXPECT_EQ(login->regionCode.get(), "49");
    EXPECT_EQ(login->regionLocale.get(), "DE");
    EXPECT_EQ(login->regionContinent.get(), "EU");
    EXPECT_EQ(find<QLineEdit>("regionField")->text(), "Germany +49");
    ASSERT_TRUE(pumpUntil([] { return !AppSession::agentToken.empty(); }));
    const std::string first = AppSession::agentToken;
    // The UUID text form has 32 hex digits and 4 hyphens. Index 14 follows groups of 8 and 4 with
    // their hyphens, and holds the version digit.
    EXPECT_EQ(first.size(), 36u);
    EXPECT_EQ(first[14], '4');  // version 4
    MyApp::instance()->replaceRoutes(AppPages::kLogin);
    // The token is made anew some time after the route change, so the test waits for a different
    // value.
    ASSERT_TRUE(pumpUntil([&] { return AppSession::agentToken != first; }));
    ::unsetenv("LC_ALL");
}

TEST_F(LoginTest, UnreadableRegionAssetReachesTheCrashHandlerAndLeavesTheListEmpty) {
    std::vector<std::string> reported;
    setUnhandledErrorHandler([&](const std::string& e) { reported.push_back(e); });
    // Changed before the screen opens, since the region list is loaded then.
    platform::ui::Resources::setRoot(dir_);  // no assets here
    LoginController* login = open();
    EXPECT_TRUE(login->regionsList.empty());
    EXPECT_EQ(login->regionCode.get(), "");
    // One report, not several, and the screen still opens with an empty list and no region.
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_NE(reported[0].find("countrycode.json"), std::string::npos);
    // The handler refers to the local list above, so it is removed before that list goes away.
    setUnhandledErrorHandler({});
}

}  // namespace
}  // namespace nimbrel
