// How the program ends and what its windows carry: the application menu (About, Quit) in every
// window with one Ctrl+Q, quitting through the shutdown steps, closing the main window, the main
// window centred at the size it is shown with, titles, the application icon and the warning
// icon of the sign-out question.
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QTest>

#include "LoginFixture.h"
#include "macos/app/ShellHomeVC.h"

namespace {

class ProgramEndTest : public LoginTest {
  protected:
    void SetUp() override {
        LoginTest::SetUp();
        delegate_->setExitHandler([this](int status) { exits_.push_back(status); });
    }

    // The login window as the program shows it: titled, with the application menu.
    ZQWindow* loginWindow() {
        start();
        ZQWindow* window = login_->window();
        window->setWindowTitle(QString::fromLatin1(kProductName));
        delegate_->addApplicationMenu(window);
        delegate_->setLoginWindow(login_);
        return window;
    }

    // The main window as a sign-in leaves it: shown, and the login window hidden.
    ZQWindow* signedInMainWindow() {
        loginWindow();
        ZQWindow* main = delegate_->mainWindow()->window();
        delegate_->setAutoClose(false);
        main->center();
        main->makeKeyAndOrderFront();
        login_->window()->hide();
        settle();
        return main;
    }

    static void pressCtrlQ(QWidget* window) {
        window->activateWindow();
        QApplication::setActiveWindow(window);
        settle();
        QTest::keyClick(window, Qt::Key_Q, Qt::ControlModifier);
        settle();
    }

    std::vector<int> exits_;
};

TEST_F(ProgramEndTest, EveryWindowCarriesTheApplicationMenuAndKeepsItsContentSize) {
    struct Case {
        const char* name;
        ZQWindow* window;
        QSize content;
    };
    ZQWindow* login = loginWindow();
    const Case cases[] = {
        {"login", login, QSize(360, 500)},
        {"main", delegate_->mainWindow()->window(), QSize(400, 200)},
        {"about", delegate_->appAboutWindow()->window(), QSize(400, 400)},
        {"privacy", delegate_->privacyWindow()->window(), QSize(400, 400)},
        {"terms", delegate_->termofUseWindow()->window(), QSize(400, 400)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QMenuBar* bar = c.window->menuBar();
        ASSERT_NE(bar, nullptr);
        QList<QAction*> items;
        for (QAction* menu : bar->actions()) {
            ASSERT_NE(menu->menu(), nullptr);
            items += menu->menu()->actions();
            // A menu bar, not a second title bar repeating the window's title.
            EXPECT_NE(QString(menu->text()).remove('&'), c.window->windowTitle());
        }
        // The delegate's own two actions, not copies: one shortcut owner.
        EXPECT_TRUE(items.contains(delegate_->quitAction()));
        EXPECT_TRUE(items.contains(delegate_->aboutAction()));
        EXPECT_EQ(c.window->size(), c.content + QSize(0, c.window->menuBarHeight()));
        EXPECT_GT(c.window->menuBarHeight(), 0);  // offscreen: no desktop-wide menu bar
        // Titled with the product or with its own title.
        EXPECT_FALSE(c.window->windowTitle().isEmpty());
    }
    EXPECT_EQ(delegate_->quitAction()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    EXPECT_EQ(login->windowTitle(), "Ostrevanlive");
    EXPECT_EQ(delegate_->appAboutWindow()->window()->windowTitle(), "About Ostrevanlive");
    EXPECT_FALSE(QApplication::windowIcon().isNull());

    // The content lays out in its full area below the menu bar.
    login->show();
    settle();
    EXPECT_EQ(vc_->size(), QSize(360, 500));
    EXPECT_EQ(vc_->geometry().top(), login->menuBarHeight());
}

TEST_F(ProgramEndTest, CtrlQEndsTheProgramFromTheLoginMainAndAboutWindows) {
    ZQWindow* login = loginWindow();
    login->show();
    pressCtrlQ(login);
    EXPECT_EQ(exits_, std::vector<int>{0});

    // A fresh run: signed in, Ctrl+Q from the main window and from the about window.
    const std::vector<std::function<QWidget*(AppDelegate&)>> windows = {
        [](AppDelegate& d) { return d.mainWindow()->window(); },
        [](AppDelegate& d) {
            d.ShowAboutView();
            return d.appAboutWindow()->window();
        },
    };
    for (size_t i = 0; i < windows.size(); ++i) {
        SCOPED_TRACE(i);
        login_.reset();
        delegate_ = std::make_unique<AppDelegate>(shellHomeFactory());
        delegate_->applicationDidFinishLaunching();
        exits_.clear();
        delegate_->setExitHandler([this](int status) { exits_.push_back(status); });
        signedInMainWindow();
        QWidget* window = windows[i](*delegate_);
        ASSERT_TRUE(window->isVisible());
        pressCtrlQ(window);
        EXPECT_EQ(exits_, std::vector<int>{0});
    }
}

TEST_F(ProgramEndTest, QuitRunsTheShutdownStepsInOrderAndEndsOnlyWhenTheyHaveFinished) {
    std::vector<std::string> ran;
    std::function<void()> finishRecording;
    delegate_->addShutdownStep([&](std::function<void()> done) {
        ran.push_back("recording");
        finishRecording = done;  // finishes later, as a file being closed would
    });
    delegate_->addShutdownStep([&](std::function<void()> done) {
        ran.push_back("second");
        done();
    });
    delegate_->quitAction()->trigger();
    EXPECT_EQ(ran, std::vector<std::string>{"recording"});
    EXPECT_TRUE(exits_.empty());
    EXPECT_TRUE(delegate_->terminating());
    // A second Quit while the first step runs starts nothing again.
    delegate_->quitAction()->trigger();
    EXPECT_EQ(ran.size(), 1u);

    finishRecording();
    EXPECT_EQ(ran, (std::vector<std::string>{"recording", "second"}));
    EXPECT_EQ(exits_, std::vector<int>{0});
    // A step that reports twice does not end the program twice.
    finishRecording();
    EXPECT_EQ(exits_, std::vector<int>{0});
}

TEST_F(ProgramEndTest, ClosingTheMainWindowEndsTheProgramOtherWindowsDoNot) {
    ZQWindow* main = signedInMainWindow();
    delegate_->ShowAboutView();
    delegate_->appAboutWindow()->window()->close();
    delegate_->showPrivacyWindow();
    delegate_->privacyWindow()->window()->close();
    settle();
    EXPECT_TRUE(exits_.empty());

    // In full screen the close ends nothing.
    main->showFullScreen();
    settle();
    main->close();
    EXPECT_TRUE(exits_.empty());

    main->showNormal();
    main->makeKeyAndOrderFront();
    settle();
    main->close();
    EXPECT_EQ(exits_, std::vector<int>{0});
    // The login window's own close is still its own business (status 0, once).
    EXPECT_FALSE(exitStatus_.has_value());
}

TEST_F(ProgramEndTest, TheMainWindowIsCentredAtItsShownSizeOnTheFirstSignIn) {
    ZQWindow* main = signedInMainWindow();
    const QRect screen = main->screen()->availableGeometry();
    // Shown at the home content's minimum size, not at the 400 x 200 it was made with.
    EXPECT_GE(main->height(), 560);
    // Within the few pixels of a frame added once the window is shown.
    EXPECT_LE(std::abs(main->frameGeometry().center().x() - screen.center().x()), 4);
    EXPECT_LE(std::abs(main->frameGeometry().center().y() - screen.center().y()), 4);
}

TEST_F(ProgramEndTest, TheSignOutQuestionIsAWarningTitledWithTheProduct) {
    ZQWindow* main = signedInMainWindow();
    auto* home = qobject_cast<ShellHomeVC*>(main->contentViewController());
    ASSERT_NE(home, nullptr);
    home->logOut();
    settle();
    auto* box = qobject_cast<QMessageBox*>(home->signOutQuestion());
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(box->icon(), QMessageBox::Warning);
    EXPECT_EQ(box->windowTitle(), "Ostrevanlive");
    // The icon is really drawn: its label holds a picture of the icon's size.
    bool shown = false;
    for (QLabel* label : box->findChildren<QLabel*>()) {
        shown |= label->isVisible() && !label->pixmap().isNull() && label->pixmap().width() >= 16;
    }
    EXPECT_TRUE(shown);
    box->reject();
}

}  // namespace
