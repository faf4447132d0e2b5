// The windows on a real X server (Xvfb), grabbed from the screen into PNG artefacts in the
// build folder: the login window (its white page with the green sign-in button, not a blank or
// single-coloured picture; and in both modes its texts whole), the country picker and the
// account pop-over. A text is whole when its drawn pixels lie inside its box without touching
// either side and are about as wide as its font measures it.
#include <QAbstractButton>
#include <QApplication>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QScreen>
#include <QWindow>
#include <set>

#include "LoginFixture.h"
#include "macos/app/AboutMeVC.h"
#include "macos/app/LoginTypeView.h"
#include "macos/app/ShellHomeVC.h"
#include "macos/app/SideTabView.h"
#include "macos/kit/KVRBAnswerButton.h"
#include "platform/foundation/UserDefaults.h"

namespace {

std::string g_folder = std::string(ZQ_BINARY_DIR) + "/macos/app/tests";
std::string g_output = g_folder + "/login-window.png";

// The whole screen, popups included, as it is now.
QImage grabScreen(const std::string& file) {
    QScreen* screen = QGuiApplication::primaryScreen();
    const QPixmap shot = screen->grabWindow(0);
    shot.save(QString::fromStdString(g_folder + "/" + file), "PNG");
    return shot.toImage().convertToFormat(QImage::Format_RGB32);
}

int distance(QRgb a, QRgb b) {
    return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) +
           std::abs(qBlue(a) - qBlue(b));
}

// Checks that `widget`'s text is drawn whole inside it on the screen picture.
void expectWholeText(const QImage& screen, QWidget* widget, const QString& text) {
    SCOPED_TRACE(text.toStdString());
    ASSERT_TRUE(widget->isVisible());
    const QRect box(widget->mapToGlobal(QPoint(0, 0)), widget->size());
    ASSERT_TRUE(screen.rect().contains(box));
    // The background: the box's most common colour (a text covers less than its box).
    QHash<QRgb, int> counts;
    for (int y = box.top(); y <= box.bottom(); ++y) {
        for (int x = box.left(); x <= box.right(); ++x) {
            ++counts[screen.pixel(x, y)];
        }
    }
    QRgb background = 0;
    int most = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            background = it.key();
        }
    }
    // Rounded corners are not text: the top and bottom rows are left out.
    QRect ink;
    for (int y = box.top() + 3; y <= box.bottom() - 3; ++y) {
        for (int x = box.left(); x <= box.right(); ++x) {
            if (distance(screen.pixel(x, y), background) > 90) {
                ink |= QRect(x, y, 1, 1);
            }
        }
    }
    ASSERT_FALSE(ink.isEmpty()) << "no text drawn";
    // A text starts at the side it is aligned to; the side it runs towards must stay clear.
    auto* label = qobject_cast<QLabel*>(widget);
    const Qt::Alignment align = label ? label->alignment() : Qt::AlignHCenter;
    if (!(align & Qt::AlignLeft)) {
        EXPECT_GT(ink.left(), box.left()) << "the text runs into the left side";
    }
    if (!(align & Qt::AlignRight)) {
        EXPECT_LT(ink.right(), box.right()) << "the text runs into the right side";
    }
    const int measured = QFontMetrics(widget->font()).horizontalAdvance(text);
    EXPECT_GE(ink.width(), measured * 7 / 10) << "drawn " << ink.width() << " of " << measured;
}

QAbstractButton* buttonTitled(QWidget* parent, const QString& title) {
    for (QAbstractButton* b : parent->findChildren<QAbstractButton*>()) {
        if (b->text() == title && b->isVisible()) {
            return b;
        }
    }
    return nullptr;
}

class Screenshot : public LoginTest {
  protected:
    // Waits until `window` is on the screen, then a moment more for its first drawing.
    static bool shownOnScreen(QWidget* window) {
        const bool exposed = waitFor(
            [window] { return window->windowHandle() && window->windowHandle()->isExposed(); },
            std::chrono::seconds(30));
        settle(std::chrono::milliseconds(300));
        return exposed;
    }

    // The main window on the screen, as after a sign-in; null when it did not show.
    ShellHomeVC* shownHome() {
        ZQWindow* main = delegate_->mainWindow()->window();
        main->move(20, 20);
        main->makeKeyAndOrderFront();
        return shownOnScreen(main) ? qobject_cast<ShellHomeVC*>(main->contentViewController())
                                   : nullptr;
    }
};

TEST_F(Screenshot, TheLoginWindowIsDrawnAndSaved) {
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    start();
    vc_->AccountTextField()->setText("demo@example.com");
    ZQWindow* window = login_->window();
    window->move(20, 20);
    window->raise();
    ASSERT_TRUE(shownOnScreen(window));

    QScreen* screen = window->screen();
    ASSERT_NE(screen, nullptr);
    const QPixmap shot = screen->grabWindow(window->winId());
    ASSERT_FALSE(shot.isNull());
    ASSERT_TRUE(shot.save(QString::fromStdString(g_output), "PNG"));

    const QImage image =
        QImage(QString::fromStdString(g_output)).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(image.isNull());
    EXPECT_GE(image.width(), 300);
    std::set<QRgb> colours;
    int green = 0;
    int white = 0;
    for (int y = 0; y < image.height(); y += 2) {
        for (int x = 0; x < image.width(); x += 2) {
            const QColor c = QColor::fromRgb(image.pixel(x, y));
            colours.insert(image.pixel(x, y));
            green += c.green() > 150 && c.red() > 80 && c.red() < 130 && c.blue() < 90;
            white += c.red() > 245 && c.green() > 245 && c.blue() > 245;
        }
    }
    EXPECT_GT(colours.size(), 20u) << "the picture is nearly blank";
    // The sign-in button is drawn in the main colour (0x68BF39) where the window put it.
    const QPoint button =
        vc_->loginBtn()->mapTo(window, vc_->loginBtn()->rect().center()) * shot.devicePixelRatio();
    const QColor middle = QColor::fromRgb(image.pixel(button.x(), button.y() - 12));
    EXPECT_NEAR(middle.red(), 0x68, 12) << middle.name().toStdString();
    EXPECT_NEAR(middle.green(), 0xBF, 12) << middle.name().toStdString();
    EXPECT_NEAR(middle.blue(), 0x39, 12) << middle.name().toStdString();
    EXPECT_GT(green, 200) << "no sign-in button in the picture";
    EXPECT_GT(white, image.width() * image.height() / 16) << "no white page in the picture";
}

TEST_F(Screenshot, TheLoginWindowsTextsAreWholeInBothModes) {
    start();
    ZQWindow* window = login_->window();
    delegate_->addApplicationMenu(window);  // as the program shows it
    window->move(20, 20);
    ASSERT_TRUE(shownOnScreen(window));
    QImage screen = grabScreen("login-email.png");
    expectWholeText(screen, vc_->loginBtn(), vc_->loginBtn()->text());
    expectWholeText(screen, vc_->welcomeTitle(), vc_->welcomeTitle()->text());

    vc_->loginTYpe()->phoneType();
    settle(std::chrono::milliseconds(300));
    screen = grabScreen("login-phone.png");
    EXPECT_EQ(vc_->switchButton()->text(), "United States");
    expectWholeText(screen, vc_->switchButton(), "United States");
    expectWholeText(screen, vc_->RegionNum(), "+1");
}

TEST_F(Screenshot, TheCountryPickersTitleAndButtonsAreWhole) {
    start();
    ZQWindow* window = login_->window();
    window->move(20, 20);
    vc_->showContrySelectionView();
    ASSERT_TRUE(shownOnScreen(window));
    const QImage screen = grabScreen("country-picker.png");
    QWidget* picker = vc_->contrySelectionView();
    ASSERT_NE(picker, nullptr);
    for (const QString& title : {QStringLiteral("Cancel"), QStringLiteral("Done")}) {
        QAbstractButton* button = buttonTitled(picker, title);
        ASSERT_NE(button, nullptr) << title.toStdString();
        expectWholeText(screen, button, title);
    }
    // The first rows: name and calling code.
    bool afghanistan = false;
    for (QLabel* label : picker->findChildren<QLabel*>()) {
        if (label->text() == "Afghanistan" && label->isVisible()) {
            afghanistan = true;
            expectWholeText(screen, label, label->text());
        }
    }
    EXPECT_TRUE(afghanistan);
}

TEST_F(Screenshot, TheAccountPopOverShowsTheWholeAccountName) {
    platform::UserDefaults::standard().set("login_username", platform::Json("demo@example.com"));
    ShellHomeVC* home = shownHome();
    ASSERT_NE(home, nullptr);
    SideTabView* bar = home->sideTabView();
    bar->avtorClick(bar->avatarBtn());
    QWidget* popover = bar->popOver();
    ASSERT_TRUE(shownOnScreen(popover));
    const QImage screen = grabScreen("account-popover.png");
    QLabel* account = bar->aboutMe()->AccountLabel();
    EXPECT_EQ(account->text(), "demo@example.com");
    expectWholeText(screen, account, account->text());
    popover->hide();
}

TEST_F(Screenshot, TheSignOutQuestionShowsTheWarningIcon) {
    ShellHomeVC* home = shownHome();
    ASSERT_NE(home, nullptr);
    home->logOut();
    QWidget* question = home->signOutQuestion();
    ASSERT_NE(question, nullptr);
    ASSERT_TRUE(shownOnScreen(question));
    const QImage screen = grabScreen("sign-out-question.png");
    QLabel* icon = nullptr;
    for (QLabel* label : question->findChildren<QLabel*>()) {
        if (label->isVisible() && !label->pixmap().isNull()) {
            icon = label;
        }
    }
    ASSERT_NE(icon, nullptr) << "no icon in the question";
    // The warning sign is drawn in warm colours (yellow to orange) where its label is.
    const QRect box(icon->mapToGlobal(QPoint(0, 0)), icon->size());
    int warm = 0;
    for (int y = box.top(); y <= box.bottom(); ++y) {
        for (int x = box.left(); x <= box.right(); ++x) {
            const QColor c = QColor::fromRgb(screen.pixel(x, y));
            warm += c.red() > 180 && c.green() > 90 && c.blue() < 110;
        }
    }
    EXPECT_GT(warm, box.width() * box.height() / 10) << "no warning sign drawn";
    question->close();
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (argc > 1) {
        g_folder = argv[1];
        g_output = g_folder + "/login-window.png";
    }
    return RUN_ALL_TESTS();
}
