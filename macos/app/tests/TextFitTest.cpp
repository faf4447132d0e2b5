// Every text the program shows fits its box: each window the program can show is opened in
// turn (login in both modes, country picker, account and local-files pop-overs, about window,
// sign-out question, home window), and every visible label and button of every visible window
// is measured with its own font's metrics, in a real font, against the room its widget gives it.
#include <QAbstractButton>
#include <QApplication>
#include <QFontDatabase>
#include <QLabel>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QTextDocument>
#include <sstream>

#include "LoginFixture.h"
#include "TextFit.h"
#include "macos/app/LoginTypeView.h"
#include "macos/app/ShellHomeVC.h"
#include "macos/app/SideTabView.h"
#include "platform/foundation/UserDefaults.h"

namespace {

class TextFitTest : public LoginTest {
  protected:
    void SetUp() override {
        LoginTest::SetUp();
        delegate_->setExitHandler([](int) {});
        platform::UserDefaults::standard().set("login_username",
                                               platform::Json("demo@example.com"));
    }

    // The home window after a sign-in, the login window hidden.
    ShellHomeVC* home() {
        ZQWindow* main = delegate_->mainWindow()->window();
        main->setWindowTitle("Home");
        main->center();
        main->makeKeyAndOrderFront();
        settle();
        return qobject_cast<ShellHomeVC*>(main->contentViewController());
    }

    void expectAllFit(const char* scene) {
        settle();
        std::string found = overflows();
        EXPECT_EQ(found, "") << "in the " << scene;
    }
};

TEST_F(TextFitTest, EveryTextOfEveryWindowFitsItsBox) {
    // The fonts are the real ones of the desktop, not a stand-in.
    ASSERT_TRUE(QFontDatabase::families().contains("DejaVu Sans"));

    start();
    delegate_->addApplicationMenu(login_->window());
    login_->window()->setWindowTitle(QString::fromLatin1(kProductName));
    expectAllFit("login window, e-mail mode");

    vc_->loginTYpe()->phoneType();
    expectAllFit("login window, phone mode");

    vc_->showContrySelectionView();
    expectAllFit("country picker");
    ASSERT_NE(vc_->contrySelectionView(), nullptr);
    vc_->contrySelectionView()->deleteLater();
    settle();

    delegate_->setLoginWindow(login_);
    delegate_->ShowAboutView();
    expectAllFit("about window over the login window");
    delegate_->appAboutWindow()->window()->hide();

    login_->window()->hide();
    ShellHomeVC* homeVC = home();
    ASSERT_NE(homeVC, nullptr);
    expectAllFit("home window");

    SideTabView* bar = homeVC->sideTabView();
    bar->avtorClick(bar->avatarBtn());
    ASSERT_TRUE(bar->popOver()->isVisible());
    expectAllFit("account pop-over");
    bar->popOver()->hide();

    bar->localFileAction(bar->localBtn());
    ASSERT_TRUE(bar->localPopOver()->isVisible());
    expectAllFit("local-files pop-over");
    bar->localPopOver()->hide();

    homeVC->logOut();
    expectAllFit("sign-out question");
    ASSERT_NE(homeVC->signOutQuestion(), nullptr);
    homeVC->signOutQuestion()->close();
}

// The check itself finds a text that does not fit: "United States" in a button half its width.
TEST_F(TextFitTest, ATextWiderThanItsButtonIsReported) {
    QWidget window;
    window.setWindowTitle("probe");
    auto* button = new QPushButton(QStringLiteral("United States"), &window);
    button->setGeometry(0, 0, 50, 25);
    auto* label = new QLabel(QStringLiteral("Cancel"), &window);
    label->setGeometry(0, 30, 200, 20);
    window.show();
    settle();
    const std::string found = overflows();
    EXPECT_NE(found.find("button \"United States\""), std::string::npos) << found;
    EXPECT_EQ(found.find("Cancel"), std::string::npos) << found;
}

}  // namespace
