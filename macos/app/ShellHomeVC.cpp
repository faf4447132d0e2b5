/*
 * Fills the main window with a white left column holding the side bar, and a centred label showing
 * the current tab's title. viewDidLoad builds the widgets and hands the side bar its callbacks;
 * from then on clicks come back here as tab changes, folder openings or a sign-out question.
 * Signing out ends the session, hides the window, has the delegate bring up the login window, and
 * clears the flag so that the next show selects the first tab again. A window-closing notification
 * can end the program through the delegate.
 */
#include "macos/app/ShellHomeVC.h"

#include <QDesktopServices>
#include <QMessageBox>
#include <QPushButton>
#include <QShowEvent>

#include "macos/account/UACNetManager.h"
#include "macos/app/AppDelegate.h"
#include "macos/app/SideTabView.h"
#include "macos/kit/ColorHex.h"
#include "macos/kit/UserProfileManager.h"
#include "macos/session/Login.h"
#include "macos/support/CameraUtils.h"
#include "platform/foundation/NotificationCenter.h"

namespace {
// Returns a reference to a function-local static, so setFolderOpener replaces the very object that
// openLocalFileFold calls.
ShellHomeVC::FolderOpener& folderOpener() {
    static ShellHomeVC::FolderOpener opener = [](const QUrl& url) {
        QDesktopServices::openUrl(url);
    };
    return opener;
}

QString localized(const char* key) {
    return QString::fromStdString(CameraLocalizedString(key));
}
}  // namespace

// An empty opener puts the desktop's own handler back, so the stored function can be called
// without a check.
void ShellHomeVC::setFolderOpener(FolderOpener opener) {
    folderOpener() =
        opener ? std::move(opener) : [](const QUrl& url) { QDesktopServices::openUrl(url); };
}

ShellHomeVC::ShellHomeVC(QWidget* parent) : ZQBaseVC(parent) {}

ShellHomeVC::~ShellHomeVC() {
    // The observer's block holds a bare this, so it must be unregistered before the object is
    // gone.
    platform::NotificationCenter::defaultCenter().removeObserver(closeObserver_);
}

void ShellHomeVC::viewDidLoad() {
    ZQBaseVC::viewDidLoad();
    closeObserver_ = platform::NotificationCenter::defaultCenter().addObserver(
        kWindowWillCloseNotification, [this](const platform::Notification& note) {
            // The pointer form of any_cast gives null instead of throwing when the note carries
            // something other than a QWidget*, and endApp ignores null.
            QWidget* const* window = std::any_cast<QWidget*>(&note.object);
            endApp(window ? *window : nullptr);
        });
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, colorWithRGB(0xF0F2F2));
    setPalette(pal);
    setMinimumSize(400, 560);
    leftColumn_ = new QWidget(this);
    leftColumn_->setAutoFillBackground(true);
    QPalette columnPal = leftColumn_->palette();
    columnPal.setColor(QPalette::Window, Qt::white);
    leftColumn_->setPalette(columnPal);
    content_ = new QLabel(this);
    content_->setAlignment(Qt::AlignCenter);
    QFont f = content_->font();
    f.setPixelSize(16);
    content_->setFont(f);
    addSideTabView();
}

void ShellHomeVC::addSideTabView() {
    sideTabView_ = new SideTabView(QRect(0, 20, 72, 500), leftColumn_);
    sideTabView_->setAvator([this] { logOut(); });
    sideTabView_->setLocalFile([this](std::int64_t kind) { openLocalFileFold(kind); });
    sideTabView_->setTabActions([this] { loadCameraView(); }, [this] { loadQuadScreenView(); },
                                [this] { loadAlertView(); });
}

void ShellHomeVC::resizeEvent(QResizeEvent* event) {
    ZQBaseVC::resizeEvent(event);
    // A resize can arrive before viewDidLoad has made the children.
    if (!leftColumn_) {
        return;
    }
    leftColumn_->setGeometry(0, 0, 72, height());
    // Pinned 20 below the column's top and to its other three edges.
    sideTabView_->setGeometry(0, 20, 72, std::max(0, height() - 20));
    // At the minimum size of 400 by 560 the label gets 328 by 560, and the side bar above is 540
    // high.
    content_->setGeometry(72, 0, std::max(0, width() - 72), height());
}

void ShellHomeVC::showEvent(QShowEvent* event) {
    ZQBaseVC::showEvent(event);
    // Spontaneous shows come from the window system, such as a restore from minimized, and must
    // not send the user back to the first tab. The flag gives the same protection when the program
    // hides and shows the window within one session.
    if (!event->spontaneous() && !shownSinceSignIn_ && sideTabView_) {
        shownSinceSignIn_ = true;
        sideTabView_->selectItmeWithIndex(0);
    }
}

void ShellHomeVC::show(const std::string& name, const char* titleKey) {
    currentView_ = name;
    content_->setText(localized(titleKey));
}

void ShellHomeVC::loadCameraView() {
    show("cameras", "home_tab_cameras");
}

void ShellHomeVC::loadQuadScreenView() {
    show("quad", "home_tab_quad");
}

void ShellHomeVC::loadAlertView() {
    show("alerts", "home_tab_alerts");
}

void ShellHomeVC::endApp(QWidget* closingWindow) {
    if (!closingWindow || !dynamic_cast<BaseWindow*>(closingWindow) ||
        closingWindow->isFullScreen()) {
        return;
    }
    // Nothing is signed out or saved; the delegate's shutdown steps still run first.
    if (AppDelegate* delegate = AppDelegate::shared()) {
        delegate->terminate();
    }
}

void ShellHomeVC::logOut() {
    auto* box = new QMessageBox(window());
    box->setWindowModality(Qt::WindowModal);
    box->setWindowTitle(QString::fromLatin1(kProductName));
    box->setIcon(QMessageBox::Warning);
    box->setText(localized("signout_confirm_msg"));
    box->setInformativeText(localized("signout_confirm_desc"));
    QPushButton* confirm = box->addButton(localized("common_confirm"), QMessageBox::AcceptRole);
    box->addButton(localized("common_cancel"), QMessageBox::RejectRole);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // open() does not block, so the answer arrives here later; using this as context drops the
    // connection if the view goes first.
    connect(box, &QMessageBox::buttonClicked, this, [this, confirm](QAbstractButton* button) {
        if (button == confirm) {
            signOut();
        }
    });
    // A QPointer, so it turns null by itself once closing has deleted the box.
    question_ = box;
    box->open();
}

void ShellHomeVC::signOut() {
    Login::doLogout();
    UACNetManager::sharedInstance().dropTokens();
    UserProfileManager::resetInstance();
    shownSinceSignIn_ = false;
    AppDelegate* delegate = AppDelegate::shared();
    if (delegate) {
        delegate->stopRefreshToken();
        delegate->setAutoClose(true);
    }
    window()->hide();
    if (delegate) {
        delegate->showLoginAfterSignOut();
    }
}

void ShellHomeVC::openLocalFileFold(std::int64_t kind) {
    if (const auto folder = localFolderOfKind(kind)) {
        folderOpener()(QUrl::fromLocalFile(QString::fromStdString(*folder)));
    }
}
