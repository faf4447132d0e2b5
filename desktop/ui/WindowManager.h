// The main window as the client manages it: its start size and place, the interception of
// close requests, maximising for full screen, and the notices its listeners receive. The host
// owns the window; this only drives it.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <vector>

namespace nimbrel {

class WindowListener {
  public:
    virtual ~WindowListener() = default;
    // The user asked to close the window (only while close interception is on).
    virtual void onWindowClose() {}
    // The window left the maximised state, whoever asked for it.
    virtual void onWindowUnmaximize() {}
};

class WindowManager : public QObject {
    Q_OBJECT
  public:
    static WindowManager& instance();

    // Takes the host's window: brings it back to a normal 1280 x 720 window, centred on the
    // primary screen's work area, with that as its minimum size, then shows and focuses it.
    void attach(QWidget* window);
    QWidget* window() const { return window_; }

    void setPreventClose(bool prevent) { preventClose_ = prevent; }
    bool isPreventClose() const { return preventClose_; }
    void maximize();
    void unmaximize();
    bool isMaximized() const;

    void addListener(WindowListener* listener);
    void removeListener(WindowListener* listener);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QPointer<QWidget> window_;
    bool preventClose_ = false;
    std::vector<WindowListener*> listeners_;
};

}  // namespace nimbrel
