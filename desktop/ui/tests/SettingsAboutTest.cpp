/*
 * Tests the settings dialog, the about dialog and the keyboard behaviour that dialog pages share.
 * The folder opener, the folder picker and the address opener are replaced by functions that
 * record or answer at once, so a click can be checked without leaving the test. These replacements
 * are global, and the recording ones hold a pointer to the fixture, so each fixture removes its
 * own before it is torn down.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QUrl>

#include "desktop/ui/AboutNimbrelDialog.h"
#include "desktop/ui/DialogPage.h"
#include "desktop/ui/Env.h"
#include "desktop/ui/FolderLauncher.h"
#include "desktop/ui/PathUtil.h"
#include "desktop/ui/SettingDialog.h"
#include "desktop/ui/tests/UiTestSupport.h"
#include "platform/ui/UrlOpener.h"

namespace nimbrel {
namespace {

namespace fs = std::filesystem;
using testsupport::pumpUntil;
using testsupport::settle;
using testsupport::UiFixture;

class SettingsTest : public UiFixture {
  protected:
    void SetUp() override {
        UiFixture::SetUp();
        openApp();
        AppSession::userName = "anna";
        // Returning true reports the folder as opened, while the test merely notes which one was
        // asked for.
        FolderLauncher::setOpener([this](const fs::path& folder) {
            opened.push_back(folder);
            return true;
        });
    }
    void TearDown() override {
        // An empty function removes the replacement. The opener captures `this`, so it must not
        // outlive the fixture.
        FolderLauncher::setOpener({});
        FolderLauncher::setPicker({});
        UiFixture::TearDown();
    }
    // Reads the tooltip because it holds the full path; the label's own text may be shortened to
    // fit.
    QString shownFolder() { return find<QLabel>("cacheDir")->toolTip(); }
    std::vector<fs::path> opened;
};

TEST_F(SettingsTest, WithNothingStoredShowsTheDefaultAndGoToCheckOpensTheAccountsVideos) {
    new SettingDialog;
    EXPECT_EQ(shownFolder().toStdString(), (dir_ / "cache").string());
    QTest::mouseClick(find<QPushButton>("videoButton"), Qt::LeftButton);
    ASSERT_EQ(opened.size(), 1u);
    // The button opens the account's folder for all devices, so the path stops at "record" with no
    // device id below it. The click also creates the folder, as the next check shows.
    EXPECT_EQ(opened[0], dir_ / "cache" / "anna" / "record" / "");
    EXPECT_TRUE(fs::is_directory(opened[0]));
    QTest::mouseClick(find<QPushButton>("photoButton"), Qt::LeftButton);
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[1], dir_ / "cache" / "anna" / "image" / "");
}

TEST_F(SettingsTest, ChangePicksAFolderStoresItAndTheNextFolderGoesBelowIt) {
    std::string initial, confirm;
    // Answers inside the call instead of later, so the new folder is already stored and shown when
    // the click returns.
    FolderLauncher::setPicker([&](const std::string& text, const std::string& start, auto done) {
        confirm = text;
        initial = start;
        done((dir_ / "picked").string());
    });
    new SettingDialog;
    QTest::mouseClick(find<QPushButton>("changeButton"), Qt::LeftButton);
    EXPECT_EQ(confirm, "Confirm");
    EXPECT_EQ(initial, (dir_ / "cache").string());
    EXPECT_EQ(shownFolder().toStdString(), (dir_ / "picked").string());
    EXPECT_EQ(defaults_->stringForKey(keyAppCacheDir()), (dir_ / "picked").string());
    // PathUtil reads the same stored setting, so the picked folder applies to the next device
    // folder without a restart.
    const auto images = PathUtil::getImageCacheDir("CAM-A");
    ASSERT_TRUE(images);
    EXPECT_EQ(*images, dir_ / "picked" / "anna" / "image" / "CAM-A" / "");
}

TEST_F(SettingsTest, ACancelledPickerWritesTheUnchangedFolderBack) {
    defaults_->set(keyAppCacheDir(), (dir_ / "kept").string());
    FolderLauncher::setPicker(
        [](const std::string&, const std::string&, auto done) { done(std::nullopt); });
    new SettingDialog;
    EXPECT_EQ(shownFolder().toStdString(), (dir_ / "kept").string());
    defaults_->removeObject(keyAppCacheDir());  // shows that the cancel wrote it back
    QTest::mouseClick(find<QPushButton>("changeButton"), Qt::LeftButton);
    EXPECT_EQ(defaults_->stringForKey(keyAppCacheDir()), (dir_ / "kept").string());
}

TEST_F(SettingsTest, ALongFolderIsShownOnOneLineWithAnEllipsis) {
    // A name of 300 characters is far wider than the dialog, which forces the label to shorten it.
    defaults_->set(keyAppCacheDir(), (dir_ / std::string(300, 'x')).string());
    auto* dialog = new SettingDialog;
    settle(std::chrono::milliseconds(50));
    auto* label = dialog->findChild<QLabel*>("cacheDir");
    EXPECT_TRUE(label->text().endsWith(QChar(0x2026))) << label->text().toStdString();
    EXPECT_FALSE(label->text().contains('\n'));
}

TEST_F(SettingsTest, AFolderThatCannotBeMadeIsNotOpened) {
    // With a file in place of the base folder the account's folder cannot be created, and the
    // opener must then not be called at all.
    std::ofstream(dir_ / "file") << "x";
    defaults_->set(keyAppCacheDir(), (dir_ / "file").string());
    new SettingDialog;
    QTest::mouseClick(find<QPushButton>("videoButton"), Qt::LeftButton);
    EXPECT_TRUE(opened.empty());
}

class AboutTest : public UiFixture {
  protected:
    void SetUp() override {
        UiFixture::SetUp();
        openApp();
        // Records the address and reports it as handled, so no browser starts during the tests.
        platform::ui::UrlOpener::setHandler([this](const QUrl& url) {
            urls.push_back(url.toString().toStdString());
            return true;
        });
    }
    void TearDown() override {
        platform::ui::UrlOpener::setHandler({});
        UiFixture::TearDown();
    }
    std::vector<std::string> urls;
};

TEST_F(AboutTest, ShowsTheEditionAndVersionAndOpensTheSignInsLinks) {
    AppSession::agreementUrl = "https://sdc.example/terms.html";
    AppSession::privacyUrl = "https://sdc.example/privacy.html";
    new AboutNimbrelDialog;
    EXPECT_EQ(find<QLabel>("appName")->text(), "Ostrevanlive");
    EXPECT_EQ(find<QLabel>("version")->text(), "1.0.14.0");
    QTest::mouseClick(find<QPushButton>("termsLink"), Qt::LeftButton);
    QTest::mouseClick(find<QPushButton>("privacyLink"), Qt::LeftButton);
    EXPECT_EQ(urls, (std::vector<std::string>{"https://sdc.example/terms.html",
                                              "https://sdc.example/privacy.html"}));
    QTest::mouseClick(find<QToolButton>("closeButton"), Qt::LeftButton);
    // The dialog goes away through the event loop and not within the click, so the test pumps
    // events until it can no longer be found.
    ASSERT_TRUE(pumpUntil([&] { return find<QWidget>("AboutNimbrelDialog") == nullptr; }));
}

TEST_F(AboutTest, ThePanelShowsItsBackgroundPictureAndTheLinksTheirArrows) {
    auto* dialog = new AboutNimbrelDialog;
    // Gives the dialog a known size before the panel is drawn; the sample points below are shares
    // of the panel's own size.
    dialog->resize(960, 540);
    settle(std::chrono::milliseconds(20));
    QWidget* panel = dialog->panel();
    const QImage drawn = panel->grab().toImage();
    ASSERT_GT(drawn.width(), 300);
    // Adds up the differences of the three channels and allows 45 in total. A pixel of (10, 160,
    // 90) against the green (0, 170, 79) differs by 10 + 10 + 11 = 31 and passes.
    auto near = [](QRgb c, int r, int g, int b) {
        return std::abs(qRed(c) - r) + std::abs(qGreen(c) - g) + std::abs(qBlue(c) - b) <= 45;
    };
    // The left third is the picture's green; the texts stand on its white part.
    const QRgb left = drawn.pixel(drawn.width() * 3 / 100, drawn.height() / 10);
    EXPECT_TRUE(near(left, 0x00, 0xAA, 0x4F)) << std::hex << left;
    const QRgb right = drawn.pixel(drawn.width() * 97 / 100, drawn.height() * 95 / 100);
    EXPECT_TRUE(near(right, 0xFF, 0xFF, 0xFF)) << std::hex << right;
    // The camera mark in the picture's middle: white.
    const QRgb mark = drawn.pixel(drawn.width() * 60 / 530, drawn.height() * 105 / 240);
    EXPECT_TRUE(near(mark, 0xFF, 0xFF, 0xFF)) << std::hex << mark;
    for (const char* link : {"termsLink", "privacyLink"}) {
        auto* arrow = dialog->findChild<QPushButton*>(link)->findChild<QLabel*>("linkArrow");
        ASSERT_NE(arrow, nullptr) << link;
        EXPECT_FALSE(arrow->pixmap().isNull()) << link;
        // The arrow's position is relative to its button, so a centre beyond half the width means
        // that it sits on the right.
        EXPECT_GT(arrow->geometry().center().x(),
                  dialog->findChild<QPushButton*>(link)->width() / 2);
    }
    // The arrow is a picture in its own label, so the button's text must not carry an arrow
    // character as well.
    EXPECT_FALSE(dialog->findChild<QPushButton*>("termsLink")->text().contains(QChar(0x203A)));
    dialog->closePage();
    settle(std::chrono::milliseconds(20));
}

TEST_F(AboutTest, AddressesThatAreNotWebPagesNeverReachTheBrowser) {
    // Covers a script, a local file and an empty address, with the second link having no address
    // at all. The handler would record whatever was passed on, so the empty list at the end proves
    // that nothing was.
    for (const char* address : {"javascript:alert(1)", "file:///etc/passwd", ""}) {
        AppSession::agreementUrl = address;
        AppSession::privacyUrl = std::nullopt;
        auto* dialog = new AboutNimbrelDialog;
        QTest::mouseClick(dialog->findChild<QPushButton*>("termsLink"), Qt::LeftButton);
        QTest::mouseClick(dialog->findChild<QPushButton*>("privacyLink"), Qt::LeftButton);
        dialog->closePage();
        settle(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(urls.empty());
}

// Every dialog page shows its way out and keeps the keyboard while it is open: its close mark
// (or its buttons) on the screen, Esc closes it, Tab goes round its own controls only, and the
// keyboard goes back to where it was.
class DialogPagesTest : public UiFixture {
  protected:
    // Puts a text field in the window behind the pages and gives it the focus, so the tests can
    // see whether a page takes the keyboard and later hands it back.
    void SetUp() override {
        UiFixture::SetUp();
        openApp();
        window_->resize(960, 540);
        MyApp::instance()->setGeometry(window_->rect());
        behind_ = new QLineEdit(window_.get());
        behind_->setObjectName("behind");
        behind_->setGeometry(0, 0, 100, 20);
        behind_->show();
        // Places the field beneath its siblings; it can still take the focus there.
        behind_->lower();
        window_->show();
        window_->activateWindow();
        // Focus works only in the active window, so the test stops here if the window is not
        // activated.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
        behind_->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), behind_);
    }
    QLineEdit* behind_ = nullptr;
};

TEST_F(DialogPagesTest, EachPageShowsItsWayOutClosesWithEscAndKeepsTheKeyboard) {
    struct Case {
        const char* name;
        std::function<DialogPage*()> open;
        const char* wayOut;
    };
    int cancelled = 0;
    const Case cases[] = {
        {"about", [] { return new AboutNimbrelDialog; }, "closeButton"},
        {"settings", [] { return new SettingDialog; }, "closeButton"},
        {"confirm",
         [&] {
             return ConfirmDialog::show(
                 "Sure?", "Yes", "No", [] {}, [&] { ++cancelled; });
         },
         "cancelButton"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The guarded pointer turns null when the page is deleted, so it can still be asked after
        // Esc whether the page is gone.
        QPointer<DialogPage> page = c.open();
        settle(std::chrono::milliseconds(20));
        auto* way = page->findChild<QWidget*>(c.wayOut);
        ASSERT_NE(way, nullptr);
        EXPECT_TRUE(way->isVisible()) << "no visible way out";
        // The way out is mapped into the page's coordinates, the same ones the panel's geometry
        // uses; being visible is not enough if it lies outside the panel.
        EXPECT_TRUE(page->panel()->geometry().contains(
            QRect(way->mapTo(page.data(), QPoint(0, 0)), way->size())));
        // Tab and Shift+Tab, many times round: the keyboard never leaves the page.
        for (int i = 0; i < 12; ++i) {
            // Every third press goes backwards, so the twelve make eight steps forward and four
            // back, enough to pass the ends of a short focus chain.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab,
                            i % 3 == 2 ? Qt::ShiftModifier : Qt::NoModifier);
            QWidget* focus = QApplication::focusWidget();
            ASSERT_TRUE(focus == page || page->isAncestorOf(focus))
                << "Tab reached " << (focus ? focus->objectName().toStdString() : "nothing");
        }
        // Focus given to a widget behind the page comes back to it.
        behind_->setFocus();
        // Lets pending events run, so the page has the chance to take the focus back.
        settle(std::chrono::milliseconds(20));
        QWidget* focus = QApplication::focusWidget();
        EXPECT_TRUE(focus == page || page->isAncestorOf(focus)) << "the keyboard stayed behind";
        // The key goes to whichever widget has the focus, so Esc has to work from inside the
        // page's controls too.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        settle(std::chrono::milliseconds(20));
        // A page may be deleted or just hidden when it closes; either counts as closed.
        EXPECT_TRUE(page.isNull() || !page->isVisible()) << "Esc did not close it";
        EXPECT_EQ(QApplication::focusWidget(), behind_) << "the keyboard did not come back";
    }
    // One of the three pages is a confirmation, so Esc must have run its cancel function exactly
    // once.
    EXPECT_EQ(cancelled, 1) << "Esc on the confirmation answers as its cancel button";
}

}  // namespace
}  // namespace nimbrel
