/*
 * Drives one window through an event filter installed on it. Attaching sets up the window and
 * starts the filtering; from then on the filter passes size changes to Design, turns close
 * requests into listener calls while interception is on, and reports the end of the maximised
 * state. With no window attached, maximising and restoring do nothing.
 */
#include "desktop/ui/WindowManager.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWindowStateChangeEvent>
#include <algorithm>

#include "desktop/ui/Design.h"

namespace nimbrel {

WindowManager& WindowManager::instance() {
    static WindowManager* manager = new WindowManager;  // lives as long as the process
    return *manager;
}

void WindowManager::attach(QWidget* window) {
    if (window_) {
        window_->removeEventFilter(this);
    }
    window_ = window;
    // Passing null only detaches the previous window.
    if (!window) {
        return;
    }
    window->installEventFilter(this);
    window->setWindowState(window->windowState() &
                           ~(Qt::WindowFullScreen | Qt::WindowMaximized | Qt::WindowMinimized));
    const QSize size(1280, 720);
    window->resize(size);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // For a work area of 1920 x 1040 at 0,0 the centre is 959,519; taking off 640,360 puts the
        // window's corner at 319,159.
        window->move(area.center() - QPoint(size.width() / 2, size.height() / 2));
    }
    window->setMinimumSize(size);
    Design::setWindowSize(window->size());
    window->show();
    window->activateWindow();
    window->setFocus();
}

void WindowManager::maximize() {
    if (window_) {
        window_->showMaximized();
    }
}

void WindowManager::unmaximize() {
    if (window_) {
        window_->showNormal();
    }
}

bool WindowManager::isMaximized() const {
    return window_ && window_->isMaximized();
}

void WindowManager::addListener(WindowListener* listener) {
    // A second registration is ignored, so a listener gets each notice once.
    if (std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end()) {
        listeners_.push_back(listener);
    }
}

void WindowManager::removeListener(WindowListener* listener) {
    listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), listener), listeners_.end());
}

bool WindowManager::eventFilter(QObject* watched, QEvent* event) {
    if (watched != window_) {
        return QObject::eventFilter(watched, event);
    }
    switch (event->type()) {
        case QEvent::Close:
            if (preventClose_) {
                event->ignore();
                // Loops over a copy because a listener may add or remove entries while it is
                // called. One removed midway is still called in this round, so it must live until
                // the round ends.
                for (WindowListener* listener : std::vector<WindowListener*>(listeners_)) {
                    listener->onWindowClose();
                }
                // Returning true keeps the close event from reaching the window.
                return true;
            }
            break;
        case QEvent::Resize:
            Design::setWindowSize(window_->size());
            break;
        case QEvent::WindowStateChange: {
            auto* change = static_cast<QWindowStateChangeEvent*>(event);
            // Maximised to normal passes this test; normal to minimised does not, as the old state
            // lacks the flag.
            if ((change->oldState() & Qt::WindowMaximized) && !window_->isMaximized()) {
                for (WindowListener* listener : std::vector<WindowListener*>(listeners_)) {
                    listener->onWindowUnmaximize();
                }
            }
            break;
        }
        default:
            break;
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace nimbrel
