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
#include "macos/app/LoginTypeView.h"
#include "macos/app/SideTabView.h"
#include "macos/app/ZQHomeVC.h"
#include "platform/foundation/UserDefaults.h"

namespace {

// The widest line of `text` in `font`.
int textWidth(const QFont& font, const QString& text) {
    const QFontMetrics metrics(font);
    int widest = 0;
    for (const QString& line : text.split('\n')) {
        widest = std::max(widest, metrics.horizontalAdvance(line));
    }
    return widest;
}

// A button's title without its mnemonic marks ("&Quit" reads "Quit", "&&" reads "&").
QString withoutMnemonics(QString text) {
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove('&');
    text.replace(QStringLiteral("\x01"), QStringLiteral("&"));
    return text;
}

// The room a button's title has: a plain push button draws inside its style's contents rect,
// beside its icon; the program's own buttons draw their titles across their whole face.
int buttonRoom(QAbstractButton* button) {
    auto* push = qobject_cast<QPushButton*>(button);
    if (push && push->metaObject() == &QPushButton::staticMetaObject) {
        QStyleOptionButton option;
        option.initFrom(push);
        option.text = push->text();
        option.icon = push->icon();
        option.iconSize = push->iconSize();
        int room =
            push->style()->subElementRect(QStyle::SE_PushButtonContents, &option, push).width();
        if (!push->icon().isNull()) {
            room -= push->iconSize().width() + 4;
        }
        return room;
    }
    return button->width();
}

// Every label and button of every visible window whose text is wider than its room.
std::string overflows() {
    std::ostringstream out;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible()) {
            continue;
        }
        const std::string where = window->metaObject()->className() + std::string(" '") +
                                  window->windowTitle().toStdString() + "'";
        for (QLabel* label : window->findChildren<QLabel*>()) {
            const QString text = label->text();
            if (!label->isVisibleTo(window) || text.isEmpty() || label->wordWrap() ||
                Qt::mightBeRichText(text)) {
                continue;
            }
            const int room =
                label->contentsRect().width() - 2 * label->margin() - std::max(0, label->indent());
            const int needed = textWidth(label->font(), text);
            if (needed > room) {
                out << where << ": label \"" << text.toStdString() << "\" needs " << needed
                    << " px, has " << room << "\n";
            }
        }
        for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
            const QString text = withoutMnemonics(button->text());
            if (!button->isVisibleTo(window) || text.isEmpty()) {
                continue;
            }
            const int room = buttonRoom(button);
            const int needed = textWidth(button->font(), text);
            if (needed > room) {
                out << where << ": button \"" << text.toStdString() << "\" needs " << needed
                    << " px, has " << room << "\n";
            }
        }
    }
    return out.str();
}

class TextFitTest : public LoginTest {
  protected:
    void SetUp() override {
        LoginTest::SetUp();
        delegate_->setExitHandler([](int) {});
        platform::UserDefaults::standard().set("login_username",
                                               platform::Json("demo@example.com"));
    }

    // The home window after a sign-in, the login window hidden.
    ZQHomeVC* home() {
        ZQWindow* main = delegate_->mainWindow()->window();
        main->setWindowTitle("Home");
        main->center();
        main->makeKeyAndOrderFront();
        settle();
        return qobject_cast<ZQHomeVC*>(main->contentViewController());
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
    ZQHomeVC* homeVC = home();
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
