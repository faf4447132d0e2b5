#pragma once
// The application delegate: the hub of the window layer. It owns the long-lived windows (main,
// about and the two web-page windows, each made at its first use), the 300 s timer that runs
// while someone is signed in, and the tray item (where the desktop offers one). `autoClose`
// says which window is the program's: the login window (YES, closing it ends the program) or
// the main window (NO).
//
// Activating the tray item or launching the program a second time brings the program's window
// forward, as a click on the status item or the Dock icon does.
//
// The application menu (About, Quit) sits in a menu bar of each of the program's windows; its
// two actions are the delegate's, so Ctrl+Q has one owner and works from whichever window is
// active. Quitting runs the shutdown steps in the order they were added (each calls its `done`
// when finished, possibly later), then ends the program with status 0. Main thread only.

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <vector>

#include "macos/app/WindowClasses.h"

#include <QSystemTrayIcon>
class QAction;
class QMenuBar;
class XTimer;

// The product's name: window titles, the application menu, the about page.
inline constexpr const char* kProductName = "Ostrevanlive";

class AppDelegate : public QObject {
    Q_OBJECT
  public:
    // The main window's content: what `mainContent` makes, once. The program hands it the
    // home window's factory; the shell's tests their own content.
    using MainContentFactory = std::function<ZQBaseVC*()>;
    explicit AppDelegate(MainContentFactory mainContent);
    ~AppDelegate() override;

    // The delegate of the running application, or null before one is made.
    static AppDelegate* shared();

    void applicationDidFinishLaunching();
    void applicationWillTerminate();
    bool applicationShouldTerminateAfterLastWindowClosed() const { return autoClose_; }
    bool applicationShouldHandleReopen(bool hasVisibleWindows);
    void itemAction();

    // The main window, made on first use with the content the factory makes.
    ZQHomeWindowController* mainWindow();
    void setMainWindow(std::unique_ptr<ZQHomeWindowController> controller);
    WindowController* loginWindow() const { return loginWindow_.get(); }
    // After a sign-out: the login window comes to the front, centred, its form cleared of a
    // password that was not to be remembered.
    void showLoginAfterSignOut();
    void setLoginWindow(std::shared_ptr<WindowController> controller) {
        loginWindow_ = std::move(controller);
    }
    WindowController* appAboutWindow();
    void setAppAboutWindow(std::unique_ptr<WindowController> controller);
    WindowController* privacyWindow();
    void setPrivacyWindow(std::unique_ptr<WindowController> controller);
    WindowController* termofUseWindow();
    void setTermofUseWindow(std::unique_ptr<WindowController> controller);

    bool autoClose() const { return autoClose_; }
    void setAutoClose(bool value);

    void beginRefreshToken();
    void stopRefreshToken();
    void TimerSelector() {}
    const std::shared_ptr<XTimer>& timer() const { return timer_; }
    void setTimer(std::shared_ptr<XTimer> timer) { timer_ = std::move(timer); }
    QSystemTrayIcon* item() const { return item_; }

    void ShowAboutView();
    // Puts the application menu into `window`'s menu bar, keeping its content area's size.
    QMenuBar* addApplicationMenu(ZQWindow* window);
    QAction* aboutAction() const { return aboutAction_; }
    QAction* quitAction() const { return quitAction_; }

    // Something that must finish before the program ends; it calls `done` once it has.
    using ShutdownStep = std::function<void(std::function<void()> done)>;
    void addShutdownStep(ShutdownStep step);
    // Runs the shutdown steps, then ends the program with status 0. A second call while the
    // steps run does nothing more.
    void terminate();
    bool terminating() const { return terminating_; }
    // What ends the program (tests record the status instead).
    void setExitHandler(std::function<void(int)> handler) { exit_ = std::move(handler); }
    void showAppAboutInCurrentWindow();
    void showPrivacyWindow();
    void showTermoOfUseWindow();

  private:
    // The window the tray item and a second launch bring forward.
    ZQWindow* frontWindow();
    std::unique_ptr<WindowController> makePageWindow(const char* titleKey, bool privacy);
    void runShutdownStep(size_t index);

    bool autoClose_ = true;
    std::unique_ptr<ZQHomeWindowController> mainWindow_;
    MainContentFactory mainContent_;
    std::shared_ptr<WindowController> loginWindow_;
    std::unique_ptr<WindowController> appAboutWindow_;
    std::unique_ptr<WindowController> privacyWindow_;
    std::unique_ptr<WindowController> termofUseWindow_;
    std::shared_ptr<XTimer> timer_;
    std::shared_ptr<int> timerTarget_ = std::make_shared<int>(0);
    QPointer<QSystemTrayIcon> item_;
    QAction* aboutAction_ = nullptr;
    QAction* quitAction_ = nullptr;
    std::vector<ShutdownStep> shutdownSteps_;
    bool terminating_ = false;
    std::function<void(int)> exit_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};
