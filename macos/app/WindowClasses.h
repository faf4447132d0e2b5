#pragma once
// The program's window classes and their controllers.
//
// A window holds one content view (the "content view controller"), laid over its whole client
// area. Every window of these classes announces that it is about to close with
// "NSWindowWillCloseNotification" (object: the window as QWidget*), which the login window
// watches to end the program when it is closed.
//
//  - BaseWindow, the main window: movable by dragging its background; Esc that no control
//    handled posts "kEscKeyDownNotificationName"; other keys are swallowed.
//  - ZQAboutBaseWindow, the about window: movable by its background, no zoom or minimise
//    buttons, every key press that reaches it dropped.
//  - CustomWindow, the login window: movable by its background, no zoom or minimise buttons.

#include <QMenuBar>
#include <QPoint>
#include <QPointer>
#include <QSize>
#include <QWidget>
#include <memory>

inline constexpr const char* kWindowWillCloseNotification = "NSWindowWillCloseNotification";

class ZQWindow : public QWidget {
    Q_OBJECT
  public:
    // A titled, closable, minimisable, resizable window whose content area is `width` x
    // `height`, placed at the origin.
    ZQWindow(int width, int height, QWidget* parent = nullptr);

    QWidget* contentViewController() const { return content_; }
    // Installs the content unchanged, over the whole content area; the window owns it.
    void setContentViewController(QWidget* content);
    bool canBecomeKeyWindow() const { return true; }
    bool canBecomeMainWindow() const { return true; }

    // Places `bar` above the content; the content area keeps its size.
    void setMenuBar(QMenuBar* bar);
    QMenuBar* menuBar() const { return menuBar_; }
    // The height the menu bar takes from the window (none when the desktop shows it elsewhere).
    int menuBarHeight() const;

    // Centres the window on its screen, at the size it will be shown with.
    void center();
    // Shows it, raises it and gives it the keyboard.
    void makeKeyAndOrderFront();
    // Hides it, keeping everything in it.
    void orderOut() { hide(); }
    bool movableByWindowBackground() const { return movable_; }

  protected:
    void setMovableByWindowBackground(bool movable) { movable_ = movable; }
    void hideZoomAndMinimise();
    void closeEvent(QCloseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    QPointer<QWidget> content_;
    QPointer<QMenuBar> menuBar_;
    bool movable_ = false;
    bool dragging_ = false;
    QPoint dragOffset_;
};

class BaseWindow : public ZQWindow {
    Q_OBJECT
  public:
    BaseWindow(int width, int height, QWidget* parent = nullptr);

  protected:
    void keyPressEvent(QKeyEvent* event) override;
};

class ZQAboutBaseWindow : public ZQWindow {
    Q_OBJECT
  public:
    ZQAboutBaseWindow(int width, int height, QWidget* parent = nullptr);

  protected:
    void keyPressEvent(QKeyEvent* event) override;
};

class CustomWindow : public ZQWindow {
    Q_OBJECT
  public:
    CustomWindow(int width, int height, QWidget* parent = nullptr);
};

// Owns one window for the rest of the run; closing the window keeps it and its content.
class WindowController {
  public:
    explicit WindowController(std::unique_ptr<ZQWindow> window);
    virtual ~WindowController();
    WindowController(const WindowController&) = delete;
    WindowController& operator=(const WindowController&) = delete;

    ZQWindow* window() const { return window_.get(); }
    // Shows the window in front; `sender` is the window it was asked from (may be null).
    void showWindow(QWidget* sender);

  private:
    std::unique_ptr<ZQWindow> window_;
};

class ZQMainWindowController : public WindowController {
  public:
    using WindowController::WindowController;
};

class ZQHomeWindowController : public ZQMainWindowController {
  public:
    using ZQMainWindowController::ZQMainWindowController;
};

// Base of the main window's content: logs the two loading steps.
class ZQBaseVC : public QWidget {
    Q_OBJECT
  public:
    explicit ZQBaseVC(QWidget* parent = nullptr);
    virtual void viewDidLoad();
};
