/*
 * Builds the sign-in form and runs it from the typed account to the hand-over to the main window.
 * The constructor makes the bare fields; viewDidLoad must run once after it to add the other
 * controls, restore the remembered state and start listening for closing windows. OKbtnClick
 * checks the input, locks the form and starts the request, whose completion either unlocks the
 * form or goes through loginSuccess. The user defaults carry the last accounts, the sign-in kind,
 * the remember choice and the country between runs. Whether the form is in phone or e-mail mode is
 * held only by the visibility of RegionNum_.
 */
#include "macos/app/ViewController.h"
#include "platform/foundation/Text.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QShowEvent>
#include <cctype>
#include <cstdio>
#include <regex>

#include "macos/account/UACNetManager.h"
#include "macos/app/AppDelegate.h"
#include "macos/app/ContrySelectionView.h"
#include "macos/app/CountryFile.h"
#include "macos/app/LoginTypeView.h"
#include "macos/app/StartupManager.h"
#include "macos/app/WindowClasses.h"
#include "macos/facade/PlayViewDataManager.h"
#include "macos/kit/ColorHex.h"
#include "macos/kit/KVRBAnswerButton.h"
#include "macos/kit/MLHudAlert.h"
#include "macos/kit/PWDManager.h"
#include "macos/kit/UserProfileManager.h"
#include "macos/kit/ZQButton.h"
#include "macos/net/BaseNetManager.h"
#include "macos/net/SDCPortalNetManager.h"
#include "macos/session/Login.h"
#include "macos/support/CameraUtils.h"
#include "macos/support/DLog.h"
#include "platform/foundation/Keychain.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/ImageAssets.h"

namespace {

platform::UserDefaults& defaults() {
    return platform::UserDefaults::standard();
}

std::string stored(const char* key) {
    return defaults().stringForKey(key);
}

void store(const char* key, const std::string& value) {
    defaults().set(key, platform::Json(value));
}

QString localized(const char* key) {
    return QString::fromStdString(CameraLocalizedString(key));
}

// Makes the button look like plain text: no background, and one title colour for the normal, hover
// and highlight states.
void styleRegionButton(KVRBAnswerButton* b, const QColor& title, const QString& text) {
    b->setHasBorder(false);
    b->setNoSep(true);
    b->setCanSelected(false);
    b->setBackgroundNormalColor(Qt::transparent);
    b->setBackgroundHoverColor(Qt::transparent);
    b->setBackgroundHighlightColor(Qt::transparent);
    b->setNormalColor(title);
    b->setHoverColor(title);
    b->setHighlightColor(title);
    b->setTitleFontSize(13);
    b->setTitle(text);
    b->updateButtonApperaceWithState(b->buttonState());
}

// A plain QWidget paints its palette's Window colour only with autoFillBackground on. The two
// underlines are such views, one pixel high.
QWidget* filledView(QWidget* parent, const QColor& color) {
    auto* v = new QWidget(parent);
    v->setAutoFillBackground(true);
    QPalette pal = v->palette();
    pal.setColor(QPalette::Window, color);
    v->setPalette(pal);
    return v;
}

}  // namespace

ViewController::ViewController(QWidget* parent) : QWidget(parent) {
    // What the login scene of the main storyboard holds.
    welcomeTitle_ = new QLabel(this);
    welcomeTitle_->setAlignment(Qt::AlignCenter);
    QFont titleFont = welcomeTitle_->font();
    titleFont.setPixelSize(18);
    titleFont.setBold(true);
    welcomeTitle_->setFont(titleFont);
    loginICon_ = new QLabel(this);
    loginICon_->setScaledContents(true);
    AccountTextField_ = new QLineEdit(this);
    PasswordTextField_ = new QLineEdit(this);
    PasswordTextField_->setEchoMode(QLineEdit::Password);
    for (QLineEdit* field : {AccountTextField_.data(), PasswordTextField_.data()}) {
        field->setFrame(false);
        QFont f = field->font();
        f.setPixelSize(14);
        field->setFont(f);
    }
    // The default way out; setExitHandler can replace it, and windowCloseAction is where it runs.
    exit_ = [](int status) { QCoreApplication::exit(status); };
    resize(360, 500);
}

ViewController::~ViewController() {
    // The observer goes first, then the shared cell is emptied. Callbacks hold that cell weakly
    // and test both the lock and the pointer inside, so one that runs later returns without
    // touching this object.
    platform::NotificationCenter::defaultCenter().removeObserver(closeObserver_);
    *alive_ = nullptr;
}

void ViewController::viewDidLoad() {
    // The device identifier is made once and kept; later runs find it stored and leave it alone.
    if (stored(kMacUUIDKey).empty()) {
        store(kMacUUIDKey, PlayViewDataManager::sharedInstance()->uuidForDevice());
    }
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    welcomeTitle_->setText(localized("login_welcome_to_quorvane"));

    makeLoginTypeView();
    makeSwitchRegionBtn();

    for (QLineEdit* field : {AccountTextField_.data(), PasswordTextField_.data()}) {
        QPalette fp = field->palette();
        fp.setColor(QPalette::Text, colorWithRGB(0x223239));
        fp.setColor(QPalette::Base, Qt::transparent);
        field->setPalette(fp);
        field->setAttribute(Qt::WA_MacShowFocusRect, false);
        field->installEventFilter(this);
    }
    AccountTextField_->setPlaceholderText(localized("login_email"));
    PasswordTextField_->setPlaceholderText(localized("login_password"));
    AccountTextField_->setFocus();
    // With this as the context object, Qt drops the connection when the view is destroyed.
    connect(PasswordTextField_, &QLineEdit::returnPressed, this,
            [this] { controlDoCommandBySelector(PasswordTextField_, "insertNewline:"); });

    // Every control has to exist before the saved state is loaded: loadSavePassword changes the
    // remember box, and loadContryCode reaches layoutControls, which uses the lines, the buttons
    // and the label without null checks.
    makeUnderLine();
    loginBtn()->setAction([this] { OKbtnClick(); });
    makeRememberBtn();

    Login::doLogout();
    loadSavePassword();
    loadContryCode();

    std::weak_ptr<ViewController*> alive = alive_;
    closeObserver_ = platform::NotificationCenter::defaultCenter().addObserver(
        kWindowWillCloseNotification, [alive](const platform::Notification& note) {
            auto self = alive.lock();
            if (!self || !*self) {
                return;
            }
            // The pointer form of any_cast gives null instead of throwing when the notification
            // carries something else; windowCloseAction then does nothing.
            QWidget* const* window = std::any_cast<QWidget*>(&note.object);
            (*self)->windowCloseAction(window ? *window : nullptr);
        });

    // The form starts in e-mail mode, with RegionNum_ already hidden by makeRegionNum. The phone
    // side is chosen afterwards, and only if the last successful sign-in was by phone number.
    switchButton_->hide();
    if (stored(kPhoneNumTypeKey) == "yes") {
        loginTYpe_->phoneType();
    }
    loginICon_->setPixmap(platform::ui::ImageAssets::pixmap("loginIcon-OVN"));
    // Until this is set, showEvent does not call viewWillAppear.
    loaded_ = true;
    layoutControls();
}

void ViewController::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimised window is
    // restored. Skipping them keeps text the user is typing from being replaced by the stored
    // account.
    if (loaded_ && !event->spontaneous()) {
        viewWillAppear();
    }
}

void ViewController::viewWillAppear() {
    // loginSuccess hides the window with the fields and button still disabled by loadingStatus, so
    // enabling them here is what makes the form usable when it is shown again after a sign-in.
    PasswordTextField_->setEnabled(true);
    AccountTextField_->setEnabled(true);
    loginBtn()->setEnabled(true);
    const std::string account =
        stored(kPhoneNumTypeKey) == "yes" ? stored(kLoginPhoneNumKey) : stored(kLoginEmailKey);
    if (!account.empty()) {
        AccountTextField_->setText(QString::fromStdString(account));
        PasswordTextField_->setFocus();
    }
}

KVRBAnswerButton* ViewController::loginBtn() {
    // Created on first use, so each caller gets the same button whatever the order of calls.
    // layoutControls reads the member directly and therefore relies on viewDidLoad having called
    // this.
    if (!loginBtn_) {
        loginBtn_ = new KVRBAnswerButton(this);
        loginBtn_->setHasBorder(false);
        loginBtn_->setCanSelected(false);
        loginBtn_->setBackgroundNormalColor(mainColor());
        loginBtn_->setBackgroundHoverColor(mainColor());
        loginBtn_->setBackgroundHighlightColor(mainColor());
        loginBtn_->setNormalColor(Qt::white);
        loginBtn_->setHoverColor(Qt::white);
        loginBtn_->setCornerNormalRadius(2);
        loginBtn_->setTitle(localized("login_sign_in"));
        loginBtn_->updateButtonApperaceWithState(loginBtn_->buttonState());
        loginBtn_->resize(256, 40);
    }
    return loginBtn_;
}

void ViewController::makeLoginTypeView() {
    loginTYpe_ = new LoginTypeView(this);
    loginTYpe_->setEmail([this] { emailBtnPressed(); });
    loginTYpe_->setPhoneNum([this] { phoneNumBtnPressed(); });
}

void ViewController::makeSwitchRegionBtn() {
    switchButton_ = new KVRBAnswerButton(this);
    styleRegionButton(switchButton_, mainColor(), QStringLiteral("United States"));
    switchButton_->setAction([this] { showContrySelectionView(); });
    // A starting width only; setSwitchButtonName replaces it with one measured from the country
    // name.
    switchWidth_ = 100;
    makeRegionNum();
}

void ViewController::makeRegionNum() {
    RegionNum_ = new KVRBAnswerButton(this);
    styleRegionButton(RegionNum_, QColor(Qt::lightGray), QStringLiteral("+1"));
    // Hidden means e-mail mode: isPhoneMode reads this state, so showing or hiding the button for
    // any other reason would change how accounts are checked, stored and sent.
    RegionNum_->hide();
}

void ViewController::makeRememberBtn() {
    rememberBtn_ = new ZQButton(this);
    rememberBtn_->setHasBorder(false);
    rememberBtn_->setCanSelected(false);
    rememberBtn_->setBackgroundNormalColor(Qt::transparent);
    rememberBtn_->setNormalImage(platform::ui::ImageAssets::image("icon_unselected"));
    rememberBtn_->setAction([this] { rememberAction(); });
    // The box starts unticked even if the stored choice is "yes"; loadSavePassword ticks it later
    // by calling rememberAction.
    rememberBtn_->updateButtonApperaceWithState(0);
    rememberLabel_ = new QLabel(localized("login_remember"), this);
    QFont f = rememberLabel_->font();
    f.setPixelSize(14);
    rememberLabel_->setFont(f);
    rememberLabel_->setStyleSheet(QStringLiteral("color: #223239; background: transparent;"));
}

void ViewController::makeUnderLine() {
    accountLine_ = filledView(this, colorWithRGB(0xACBEC6));
    passwordLine_ = filledView(this, colorWithRGB(0xACBEC6));
}

void ViewController::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutControls();
}

void ViewController::layoutControls() {
    // A resize can arrive before viewDidLoad has built the controls; loginTYpe_ is the first of
    // them and is null until then.
    if (!loginTYpe_) {
        return;
    }
    const int w = width();
    loginICon_->setGeometry(w / 2 - 32, 36, 64, 64);
    welcomeTitle_->setGeometry(0, 112, w, 28);
    // QRect::bottom() and right() name the last pixel inside, hence the "+ 1" here and below: the
    // title covers rows 112 to 139, so this view starts at 140.
    loginTYpe_->setGeometry(0, welcomeTitle_->geometry().bottom() + 1, w, 44);
    const int fieldRight = w - 36;
    // Only the left edge depends on the mode. In a 360 wide window the field ends at 324, which
    // makes it 288 wide for e-mail (offset 36) and 240 wide for a phone number (offset 84).
    AccountTextField_->setGeometry(leftOffset_, 212, fieldRight - leftOffset_, 26);
    PasswordTextField_->setGeometry(36, 262, fieldRight - 36, 26);
    const QRect account = AccountTextField_->geometry();
    const QRect password = PasswordTextField_->geometry();
    RegionNum_->setGeometry(password.left(), account.center().y() - 10, 50, 20);
    // The line starts at 31 in both modes, so for a phone number it also runs under the calling
    // code. In a 360 wide window it covers 31 to 328, five pixels past the field on the right.
    accountLine_->setGeometry(31, account.bottom() + 1 + 5, account.right() + 5 - 31 + 1, 1);
    passwordLine_->setGeometry(31, password.bottom() + 1 + 5, account.right() + 5 - 31 + 1, 1);
    // Centred under the password field by taking half of its width of 256. The remember box and
    // its label hang from this button in turn, so moving the password field moves all of them.
    loginBtn_->setGeometry(password.center().x() - 128, password.bottom() + 1 + 40, 256, 40);
    const QRect button = loginBtn_->geometry();
    rememberBtn_->setGeometry(button.left(), button.bottom() + 1 + 16, 16, 16);
    const QRect box = rememberBtn_->geometry();
    rememberLabel_->setGeometry(box.right() + 1 + 10, box.center().y() - 3 - 9,
                                std::max(0, w - box.right() - 20), 18);
    // Anchored on the right: a longer country name grows to the left and keeps the 10 pixel
    // margin.
    switchButton_->setGeometry(w - 10 - switchWidth_, 10, switchWidth_, 25);
    // The loading view and the country picker cover the whole form and belong to no layout, so
    // they have to follow each resize here.
    if (loadingView_) {
        loadingView_->setGeometry(rect());
    }
    if (contrySelectionView_) {
        contrySelectionView_->setGeometry(rect());
    }
}

bool ViewController::isPhoneMode() const {
    // isHidden() reports an explicit hide(), while isVisible() would also be false whenever the
    // window itself is not on screen, as during viewDidLoad.
    return RegionNum_ && !RegionNum_->isHidden();
}

bool ViewController::isPureInt(const std::string& text) {
    // A decimal-integer scanner that skips blanks and line breaks: optional sign, at least one
    // digit, then nothing but blanks.
    auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    size_t i = 0;
    while (i < text.size() && blank(text[i])) {
        ++i;
    }
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        ++i;
    }
    const size_t digits = i;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
        ++i;
    }
    // Nothing was consumed since the sign, so blanks alone or a lone "+" fail. " +12 " passes and
    // "12-3" fails at the second sign. No value is computed, so a number of any length passes.
    if (i == digits) {
        return false;
    }
    while (i < text.size() && blank(text[i])) {
        ++i;
    }
    return i == text.size();
}

bool ViewController::validateEmail(const std::string& text) {
    // Compiled once and kept. regex_match has to cover the whole text, so surrounding blanks fail,
    // and the part after the last dot must be two to four letters.
    static const std::regex pattern(R"([A-Z0-9a-z._%+-]+@[A-Za-z0-9.-]+\.[A-Za-z]{2,4})");
    return std::regex_match(text, pattern);
}

void ViewController::showMessage(const std::string& text) {
    MLHudAlert::alertWithWindow(window(), 3, text);
}

void ViewController::showLoadingView() {
    // Removing an earlier overlay first keeps at most one on the form, so one removeLoadingView
    // call is enough to clear it.
    removeLoadingView();
    loadingView_ = new ZQLoadingView(this);
    loadingView_->setGeometry(rect());
    loadingView_->show();
    loadingView_->raise();
}

void ViewController::removeLoadingView() {
    if (loadingView_) {
        loadingView_->hide();
        // Deletion waits for the event loop, so this may be called while the overlay is still
        // handling an event. The pointer is cleared at once, and a following showLoadingView
        // starts afresh.
        loadingView_->deleteLater();
        loadingView_ = nullptr;
    }
}

void ViewController::loadingStatus() {
    // With the password field and the button disabled, neither Return nor a click can start a
    // second sign-in while one is running. retryStatus undoes this after a failure, viewWillAppear
    // at the next showing.
    PasswordTextField_->setEnabled(false);
    AccountTextField_->setEnabled(false);
    loginBtn()->setEnabled(false);
}

void ViewController::retryStatus() {
    PasswordTextField_->setEnabled(true);
    AccountTextField_->setEnabled(true);
    loginBtn()->setEnabled(true);
    AccountTextField_->setFocus();
}

std::string ViewController::fullAccount(const std::string& account) const {
    if (!isPhoneMode()) {
        return account;
    }
    // The calling code loses its plus and is padded with zeros to four digits before the number:
    // "+1" and "5550100" give "00015550100", "+44" gives the prefix "0044". The buffer holds the
    // longest 64-bit value with its sign.
    std::string code = RegionNum_->title().toStdString();
    std::erase(code, '+');
    char prefix[32];
    std::snprintf(prefix, sizeof prefix, "%04lld",
                  static_cast<long long>(platform::integerValue(code)));
    const std::string full = prefix + account;
    return full.empty() ? account : full;
}

void ViewController::OKbtnClick() {
    const std::string account = AccountTextField_->text().toStdString();
    const std::string password = PasswordTextField_->text().toStdString();
    const bool phone = isPhoneMode();
    // Stored before any check, so the form offers the last typed account again even after a failed
    // attempt, and an empty field empties the stored one.
    store(phone ? kLoginPhoneNumKey : kLoginEmailKey, account);
    if (account.empty() || (phone && !isPureInt(account))) {
        showMessage(CameraLocalizedString("login_enter_username"));
        return;
    }
    if (password.empty()) {
        showMessage(CameraLocalizedString("me_enter_password"));
        return;
    }
    showLoadingView();
    loadingStatus();
    const std::string full = fullAccount(account);
    // Type "2" goes with an e-mail address and "1" with everything else. A phone account holds no
    // "@" and so gets "1", as does a name typed in e-mail mode that is not an address.
    const std::string type = validateEmail(full) ? "2" : "1";
    const std::string region = platform::regionCode();

    // The answer may arrive after the view is gone, so the completion holds only the weak cell.
    // Account, password and mode are copied at the click, and what is stored later belongs to this
    // attempt whatever the form shows by then.
    std::weak_ptr<ViewController*> alive = alive_;
    UACNetManager::sharedInstance().signIn(
        full, password, region, type,
        [alive, account, password, phone](bool signedIn, std::optional<ErrorModel> error) {
            auto self = alive.lock();
            if (!self || !*self) {
                return;
            }
            ViewController* vc = *self;
            // An error is looked at before signedIn. It gives the form back with its message and
            // also drops the remembered passwords, whatever kind of error it is.
            if (error) {
                vc->removeLoadingView();
                vc->showMessage(error->eMessage.value_or(""));
                vc->retryStatus();
                PWDManager::Manager().removeAll();
                return;
            }
            if (!signedIn) {
                // No node for the account: give the form back.
                vc->removeLoadingView();
                vc->retryStatus();
                return;
            }
            vc->loginSuccess();
            if (stored(kRememberPWDKey) == "yes") {
                // Filed under the account as typed, without the calling code prefix, and by kind.
                // loadSavePassword and fillFromMode look it up with the same text and kind, so the
                // three must change together.
                if (phone) {
                    PWDManager::Manager().savePasswordWithPhoneNum(account, password);
                } else {
                    PWDManager::Manager().savePasswordWithAccount(account, password);
                }
            }
            // Written only after a successful sign-in; the next start takes the mode from it.
            store(kPhoneNumTypeKey, phone ? "yes" : "no");
        });
}

void ViewController::signedOut() {
    if (stored(kRememberPWDKey) != "yes") {
        PasswordTextField_->clear();
    }
}

void ViewController::loginSuccess() {
    removeLoadingView();
    // The completion captures nothing and talks only to the shared StartupManager, so it needs no
    // check that this view still exists. An absent model is passed on too and clears both update
    // flags.
    SDCPortalNetManager::sharedInstance().appStartUp(
        [](std::optional<StartUpModel> model, std::optional<ErrorModel>) {
            StartupManager::shareInstance().setModel(model);
        });
    autoClose(false);
    AppDelegate* delegate = AppDelegate::shared();
    if (delegate) {
        delegate->beginRefreshToken();
    }
    ZQHomeWindowController* main = delegate ? delegate->mainWindow() : nullptr;
    // The folders are named after the user name stored now: the full account.
    UserProfileManager::shareInstance();
    // From here on the stored user name is the account as typed (for a phone account, the
    // number without its calling code).
    Login::doLogin(AccountTextField_->text().toStdString());
    if (delegate) {
        delegate->setLoginWindow(windowController_);
    }
    if (main) {
        main->window()->setWindowTitle(QStringLiteral("Home"));
        main->window()->center();
        main->window()->makeKeyAndOrderFront();
    }
    window()->hide();
}

void ViewController::autoClose(bool flag) {
    if (AppDelegate* delegate = AppDelegate::shared()) {
        delegate->setAutoClose(flag);
    }
}

bool ViewController::controlDoCommandBySelector(QWidget* control, const char* selector) {
    // The string_view compares the characters of the selector; comparing the two pointers would
    // depend on where each literal is stored.
    if (control == PasswordTextField_ && std::string_view(selector) == "insertNewline:") {
        OKbtnClick();
    }
    return false;
}

bool ViewController::eventFilter(QObject* watched, QEvent* event) {
    // The filter installed on both text fields passes each event on unchanged.
    return QWidget::eventFilter(watched, event);
}

void ViewController::fillFromMode(const std::string& defaultsKey, bool phone) {
    const std::string account = stored(defaultsKey.c_str());
    // With no account stored for this mode both fields are emptied, so nothing typed for the other
    // mode stays behind.
    if (account.empty()) {
        AccountTextField_->clear();
        PasswordTextField_->clear();
        return;
    }
    AccountTextField_->setText(QString::fromStdString(account));
    if (stored(kRememberPWDKey) == "yes") {
        platform::KeychainStatus status = platform::KeychainStatus::Success;
        const auto password = phone
                                  ? PWDManager::Manager().getPasswordWithPhoneNum(account, &status)
                                  : PWDManager::Manager().getPasswordWithAccount(account, &status);
        // A missing password clears the field, or the one belonging to the other mode's account
        // would remain next to the new account.
        PasswordTextField_->setText(password ? QString::fromStdString(*password) : QString());
        sayIfLocked(status);
    }
}

void ViewController::emailBtnPressed() {
    RegionNum_->hide();
    // Lines the account field up with the password field. The offset takes effect only through the
    // layoutControls call below.
    leftOffset_ = 36;
    AccountTextField_->setPlaceholderText(localized("login_email"));
    switchButton_->hide();
    layoutControls();
    fillFromMode(kLoginEmailKey, false);
}

void ViewController::phoneNumBtnPressed() {
    // Showing the code is what switches the form to phone mode. The offset of 84 makes room for
    // it, since it starts at 36, and fillFromMode then brings in the account and password of this
    // kind.
    RegionNum_->show();
    leftOffset_ = 84;
    AccountTextField_->setPlaceholderText(localized("login_phone_number"));
    switchButton_->show();
    layoutControls();
    fillFromMode(kLoginPhoneNumKey, true);
}

void ViewController::rememberAction() {
    if (rememberBtn_->isSelected()) {
        rememberBtn_->setIsSelected(false);
        rememberBtn_->setNormalImage(platform::ui::ImageAssets::image("icon_unselected"));
        store(kRememberPWDKey, "no");
        // Unticking takes effect at once: the saved passwords of both kinds go, not just the one
        // on the form.
        PWDManager::Manager().removeAll();
    } else {
        rememberBtn_->setIsSelected(true);
        rememberBtn_->setNormalImage(platform::ui::ImageAssets::image("icon_selected"));
        store(kRememberPWDKey, "yes");
    }
    rememberBtn_->updateButtonApperaceWithState(0);
}

void ViewController::loadSavePassword() {
    if (stored(kRememberPWDKey) != "yes") {
        return;
    }
    const bool phone = stored(kPhoneNumTypeKey) == "yes";
    const std::string account = stored(phone ? kLoginPhoneNumKey : kLoginEmailKey);
    // Stays Success when no account is stored and no lookup is made, so sayIfLocked keeps quiet.
    platform::KeychainStatus status = platform::KeychainStatus::Success;
    const auto password =
        account.empty() ? std::nullopt
                        : (phone ? PWDManager::Manager().getPasswordWithPhoneNum(account, &status)
                                 : PWDManager::Manager().getPasswordWithAccount(account, &status));
    if (!account.empty() && password && !password->empty()) {
        PasswordTextField_->setText(QString::fromStdString(*password));
    }
    // This toggles the box, which makeRememberBtn left unticked, so it ends up ticked and "yes" is
    // stored again. Calling loadSavePassword a second time would untick it and remove the saved
    // passwords.
    rememberAction();
    sayIfLocked(status);
}

// A remembered password that the keyring holds but, locked, does not hand out leaves the field
// empty with the box ticked: the message says why.
void ViewController::sayIfLocked(platform::KeychainStatus status) {
    if (status == platform::KeychainStatus::Locked) {
        showMessage(localized("login_keyring_locked").toStdString());
    }
}

void ViewController::setSwitchButtonName(const QString& name) {
    switchButton_->setTitle(name);
    // The extra 30 pixels are room around the text: a name 70 pixels wide gives a button of 100.
    switchWidth_ = QFontMetrics(QApplication::font()).horizontalAdvance(name) + 30;
    layoutControls();
}

void ViewController::loadContryCode() {
    const std::string code = stored(kLocalCountryCodeKey);
    // A stored choice, picked by the user or found on an earlier run, wins over the system's
    // region.
    if (!code.empty()) {
        RegionNum_->setTitle(QString::fromStdString(code));
        setSwitchButtonName(QString::fromStdString(stored(kLocalCountryNameKey)));
        return;
    }
    std::string foundCode, foundName;
    const std::string region = platform::regionCode();
    if (auto file = CountryFile::dictionaryWithJsonString(CountryFile::text());
        file && file->is_object() && file->contains("countrycodes") &&
        (*file)["countrycodes"].is_array()) {
        for (const auto& entry : (*file)["countrycodes"]) {
            // The loop does not stop at a match, so if a region is listed twice the last entry
            // counts.
            if (CountryFile::textMember(entry, "locale") == region) {
                foundCode = std::to_string(CountryFile::codeValue(entry));
                foundName = CountryFile::textMember(entry, "en");
            }
        }
    }
    if (!foundCode.empty() && !foundName.empty()) {
        RegionNum_->setTitle(QString::fromStdString("+" + foundCode));
        setSwitchButtonName(QString::fromStdString(foundName));
        store(kLocalCountryCodeKey, "+" + foundCode);
        store(kLocalCountryNameKey, foundName);
    } else {
        // The buttons need no change here, because they were created with these same two texts.
        store(kLocalCountryCodeKey, "+1");
        store(kLocalCountryNameKey, "United States");
    }
}

void ViewController::showContrySelectionView() {
    auto* picker = new ContrySelectionView(rect(), this);
    // The picker is a child of this view and is destroyed with it, which is why its callback can
    // hold a plain this.
    picker->setDidselContry([this](const std::string& code, const std::string& name) {
        RegionNum_->setTitle(QString::fromStdString(code));
        store(kLocalCountryCodeKey, code);
        store(kLocalCountryNameKey, name);
        setSwitchButtonName(QString::fromStdString(name));
    });
    // Kept in a QPointer, so it turns null when the picker is deleted and layoutControls stops
    // resizing it.
    contrySelectionView_ = picker;
    picker->setGeometry(rect());
    picker->show();
    picker->raise();
}

void ViewController::windowCloseAction(QWidget* closingWindow) {
    // The notification can come from other windows too; only a CustomWindow ends the process.
    // exit_ is tested because calling an empty std::function throws.
    if (closingWindow && dynamic_cast<CustomWindow*>(closingWindow) && exit_) {
        exit_(0);
    }
}

void ViewController::saveAccountPassword(const std::string& account, const std::string& password) {
    // Writes straight to the keychain under a fixed service name, without going through PWDManager
    // or looking at the remember choice.
    platform::Keychain::shared().set("smb.nqccukvzwzv.xwtzoowp", account, password);
}
