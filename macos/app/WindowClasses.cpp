/*
 * Top-level windows that each show one content widget across the whole client area, and the
 * controller that owns such a window and brings it forward. The shared base does the layout,
 * sizing, centring, dragging and closing notice; the derived classes choose their buttons in the
 * constructor and may take over key presses. A drag by the background runs through press, move and
 * release, which share dragging_ and dragOffset_.
 */
#include "macos/app/WindowClasses.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QMenuBar>
#include <QMouseEvent>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

#include "macos/kit/SmallViews.h"
#include "macos/support/DLog.h"
#include "platform/foundation/NotificationCenter.h"

ZQWindow::ZQWindow(int width, int height, QWidget* parent) : QWidget(parent, Qt::Window) {
    // Closing must only hide the window: WindowController holds it in a unique_ptr, so a deletion
    // by Qt as well would free it twice.
    setAttribute(Qt::WA_DeleteOnClose, false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    resize(width, height);
    move(0, 0);
}

void ZQWindow::setContentViewController(QWidget* content) {
    // Without this test, installing the current content again would schedule the very widget being
    // installed for deletion.
    if (content_ == content) {
        return;
    }
    if (content_) {
        layout()->removeWidget(content_);
        // Deletion waits for the event loop, because the old content may itself be the caller, for
        // instance from one of its button handlers.
        content_->deleteLater();
    }
    content_ = content;
    if (content) {
        content->setParent(this);
        layout()->addWidget(content);
        // A child given to a window that is already visible stays hidden until it is shown
        // explicitly.
        content->show();
    }
}

void ZQWindow::setMenuBar(QMenuBar* bar) {
    // Measured while menuBar_ is still the old bar. A 360 x 500 window without a bar that gets one
    // 22 high becomes 360 x 522; replacing that with one 30 high gives 522 - 22 + 30 = 530.
    const QSize content(width(), height() - menuBarHeight());
    layout()->setMenuBar(bar);
    menuBar_ = bar;
    resize(content.width(), content.height() + menuBarHeight());
}

int ZQWindow::menuBarHeight() const {
    return menuBar_ && !menuBar_->isNativeMenuBar() ? menuBar_->sizeHint().height() : 0;
}

void ZQWindow::center() {
    // Before the first showing the content's minimum size is not applied yet; the window would
    // be centred at a size it does not keep.
    if (layout()) {
        layout()->activate();
    }
    QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen) {
        return;
    }
    // The frame includes the title bar, and move() places the frame's corner too. On an available
    // area of 1920 x 1080 at the origin, a 360 x 500 frame lands at (780, 290).
    QRect frame = frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
}

void ZQWindow::makeKeyAndOrderFront() {
    show();
    raise();
    activateWindow();
}

void ZQWindow::hideZoomAndMinimise() {
    // CustomizeWindowHint drops the default decorations, so the title and close button are asked
    // for by name. Changing the flags hides a visible window, so call this before showing it, as
    // the constructors do.
    setWindowFlags((windowFlags() | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                    Qt::WindowCloseButtonHint) &
                   ~(Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
}

void ZQWindow::closeEvent(QCloseEvent* event) {
    platform::NotificationCenter::defaultCenter().post(kWindowWillCloseNotification,
                                                       static_cast<QWidget*>(this));
    event->accept();
}

void ZQWindow::mousePressEvent(QMouseEvent* event) {
    // Only presses that no child widget accepted arrive here, so controls keep their clicks.
    if (movable_ && event->button() == Qt::LeftButton) {
        // A window manager that moves windows itself does it best; otherwise follow the pointer.
        if (windowHandle() && windowHandle()->startSystemMove()) {
            return;
        }
        dragging_ = true;
        // The pointer's distance from the frame's corner stays fixed during the drag: frame at
        // (100, 100), press at (130, 110), offset (30, 10); a pointer at (200, 150) then puts the
        // frame at (170, 140).
        dragOffset_ = event->globalPosition().toPoint() - frameGeometry().topLeft();
        return;
    }
    QWidget::mousePressEvent(event);
}

void ZQWindow::mouseMoveEvent(QMouseEvent* event) {
    if (dragging_) {
        move(event->globalPosition().toPoint() - dragOffset_);
        return;
    }
    QWidget::mouseMoveEvent(event);
}

void ZQWindow::mouseReleaseEvent(QMouseEvent* event) {
    dragging_ = false;
    QWidget::mouseReleaseEvent(event);
}

BaseWindow::BaseWindow(int width, int height, QWidget* parent) : ZQWindow(width, height, parent) {
    setMovableByWindowBackground(true);
}

void BaseWindow::keyPressEvent(QKeyEvent* event) {
    // Keys no control took end here and go no further.
    const QString characters = event->text();
    // Keys such as Shift or the arrows carry no text, so the emptiness test must come before
    // at(0).
    if (!characters.isEmpty() && characters.at(0).unicode() == 27) {
        DLog("ESCAPE!");
        platform::NotificationCenter::defaultCenter().post(kEscKeyDownNotificationName);
    }
    event->accept();
}

ZQAboutBaseWindow::ZQAboutBaseWindow(int width, int height, QWidget* parent)
    : ZQWindow(width, height, parent) {
    setMovableByWindowBackground(true);
    hideZoomAndMinimise();
}

void ZQAboutBaseWindow::keyPressEvent(QKeyEvent* event) {
    event->accept();
}

CustomWindow::CustomWindow(int width, int height, QWidget* parent)
    : ZQWindow(width, height, parent) {
    setMovableByWindowBackground(true);
    hideZoomAndMinimise();
}

WindowController::WindowController(std::unique_ptr<ZQWindow> window) : window_(std::move(window)) {}

WindowController::~WindowController() = default;

void WindowController::showWindow(QWidget* /*sender*/) {
    if (window_) {
        window_->makeKeyAndOrderFront();
    }
}

ZQBaseVC::ZQBaseVC(QWidget* parent) : QWidget(parent) {
    DLog("load view");
}

// The constructor does not call this; whoever builds the page does. A virtual call from the
// constructor would reach this version and not an override.
void ZQBaseVC::viewDidLoad() {
    DLog("base view did load");
}
