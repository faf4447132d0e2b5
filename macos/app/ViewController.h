#pragma once
// The login window's content. A user signs in with an e-mail address or with a phone number and
// its country calling code; the last account of each kind and, when asked to, its password are
// remembered; on success the main window takes over.
//
// The sign-in road: check the input, ask the account portal for the account's node, point the
// account requests at it, sign in with a sealed password, then record the session, hand the
// start-up data to the update policy, show the main window, make the per-user folders and
// remember the account. Every run starts signed out; the remembered account only fills the form.
// Neither the account nor the password is ever logged.

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Keychain.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/json/Json.h"

class KVRBAnswerButton;
class LoginTypeView;
class ZQButton;
#include "macos/kit/MLHudAlert.h"
class WindowController;

inline constexpr const char* kLoginEmailKey = "login_email";
inline constexpr const char* kLoginPhoneNumKey = "login_phoneNum";
inline constexpr const char* kPhoneNumTypeKey = "phoneNumTypeKey";
inline constexpr const char* kRememberPWDKey = "krememberPWDKey";
inline constexpr const char* kLocalCountryCodeKey = "local_country_code";
inline constexpr const char* kLocalCountryNameKey = "local_country_name";

class ViewController : public QWidget {
    Q_OBJECT
  public:
    explicit ViewController(QWidget* parent = nullptr);
    ~ViewController() override;

    void viewDidLoad();
    void viewWillAppear();
    void OKbtnClick();
    static bool isPureInt(const std::string& text);
    static bool validateEmail(const std::string& text);
    void showLoadingView();
    void loadingStatus();
    void retryStatus();
    void loginSuccess();
    // The account signed out: a password that was not to be remembered leaves the form (a
    // remembered one stays, as the next start would fill it in).
    Q_INVOKABLE void signedOut();
    void autoClose(bool flag);
    // Return in the password field signs in; the field's own handling runs too.
    bool controlDoCommandBySelector(QWidget* control, const char* selector);
    void emailBtnPressed();
    void phoneNumBtnPressed();
    void rememberAction();
    void loadSavePassword();
    void sayIfLocked(platform::KeychainStatus status);
    void showContrySelectionView();
    void loadContryCode();
    void windowCloseAction(QWidget* closingWindow);
    void saveAccountPassword(const std::string& account, const std::string& password);

    // The window's controller, recorded with the delegate at sign-in.
    void setWindowController(std::shared_ptr<WindowController> controller) {
        windowController_ = std::move(controller);
    }
    // How the process ends when the login window closes (tests catch it).
    void setExitHandler(std::function<void(int)> handler) { exit_ = std::move(handler); }

    bool isPhoneMode() const;
    QLineEdit* AccountTextField() const { return AccountTextField_; }
    QLineEdit* PasswordTextField() const { return PasswordTextField_; }
    QLabel* welcomeTitle() const { return welcomeTitle_; }
    QLabel* loginICon() const { return loginICon_; }
    KVRBAnswerButton* loginBtn();
    ZQLoadingView* loadingView() const { return loadingView_; }
    ZQButton* rememberBtn() const { return rememberBtn_; }
    LoginTypeView* loginTYpe() const { return loginTYpe_; }
    KVRBAnswerButton* switchButton() const { return switchButton_; }
    KVRBAnswerButton* RegionNum() const { return RegionNum_; }
    int leftOffset() const { return leftOffset_; }
    QWidget* contrySelectionView() const { return contrySelectionView_; }

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void makeLoginTypeView();
    void makeSwitchRegionBtn();
    void makeRegionNum();
    void makeRememberBtn();
    void makeUnderLine();
    void layoutControls();
    void setSwitchButtonName(const QString& name);
    void removeLoadingView();
    void showMessage(const std::string& text);
    std::string fullAccount(const std::string& account) const;
    void fillFromMode(const std::string& defaultsKey, bool phone);

    QPointer<QLineEdit> AccountTextField_;
    QPointer<QLineEdit> PasswordTextField_;
    KVRBAnswerButton* loginBtn_ = nullptr;
    QPointer<ZQLoadingView> loadingView_;
    QPointer<QLabel> welcomeTitle_;
    ZQButton* rememberBtn_ = nullptr;
    QLabel* rememberLabel_ = nullptr;
    LoginTypeView* loginTYpe_ = nullptr;
    QPointer<QLabel> loginICon_;
    KVRBAnswerButton* switchButton_ = nullptr;
    KVRBAnswerButton* regionButton_ = nullptr;
    KVRBAnswerButton* RegionNum_ = nullptr;
    QWidget* accountLine_ = nullptr;
    QWidget* passwordLine_ = nullptr;
    QPointer<QWidget> contrySelectionView_;
    int leftOffset_ = 36;
    int switchWidth_ = 100;
    bool loaded_ = false;
    platform::ObserverToken closeObserver_;
    std::shared_ptr<WindowController> windowController_;
    std::function<void(int)> exit_;
    // Lets completions that arrive after the window is gone do nothing.
    std::shared_ptr<ViewController*> alive_ = std::make_shared<ViewController*>(this);
};
