/*
 * Shows a brief message box at the bottom of a window, and a dimming overlay with a looping
 * animation for loading. One shared MLHudAlert serves all messages: alertWithWindow creates it on
 * first use, rebuilds the box if it died with its window, attaches it to the given window, and
 * then showWindow places it and fades it in. The timer, a click and dismisWindow all end in
 * dismiss, which fades it out. ZQLoadingView stands apart: it covers its parent and follows the
 * parent's size through an event filter.
 */
#include "macos/kit/MLHudAlert.h"

#include <algorithm>

#include <QApplication>
#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QVBoxLayout>
#include <chrono>
#include <cmath>

#include "macos/kit/ColorHex.h"
#include "platform/dispatch/Timer.h"
#include "platform/ui/AnimationView.h"

namespace {

// Null until the first alert and again once the application object is destroyed, so shared() can
// return null.
MLHudAlert* g_shared = nullptr;

// The box's size before any fitted message changes it.
constexpr int kInitialWidth = 300;
// Serves later as the least height of the box, and as the floor for its greatest width.
constexpr int kInitialHeight = 40;

}  // namespace

// --- MLHudAlertWindow

MLHudAlertWindow::MLHudAlertWindow(QWidget* parent) : QWidget(parent) {
    // Leaves the area outside the rounded corners unpainted, so the window behind shows there.
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
}

void MLHudAlertWindow::setCornerRadius(float radius) {
    cornerRadius_ = radius;
    update();
}

void MLHudAlertWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), cornerRadius_, cornerRadius_);
    // Painted fully opaque; the see-through look comes from the opacity effect on the box.
    painter.fillPath(path, Qt::black);
}

void MLHudAlertWindow::mousePressEvent(QMouseEvent* event) {
    // The views inside pass the click up to the box and on to its controller.
    event->accept();
    emit clicked();
}

// --- MLHudAlert

MLHudAlert::MLHudAlert() {
    buildWindow();
}

// Runs at construction and again whenever the box was destroyed along with its window, so
// everything that belonged to the old box is made anew.
void MLHudAlert::buildWindow() {
    window_ = new MLHudAlertWindow();
    window_->resize(kInitialWidth, kInitialHeight);
    messageField_ = new QLabel(window_);
    messageField_->setAlignment(Qt::AlignCenter);
    // Lets clicks on the text reach the box itself, which emits clicked().
    messageField_->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* layout = new QVBoxLayout(window_);
    // The 10 on the left and right are the 20 that updateWindowPosition adds to the text width.
    layout->setContentsMargins(10, 0, 10, 0);
    layout->addWidget(messageField_);
    opacity_ = new QGraphicsOpacityEffect(window_);
    opacity_->setOpacity(0);
    window_->setGraphicsEffect(opacity_);
    // The animation belongs to this object rather than to the box, so on a rebuild the old one is
    // still here and has to be deleted.
    delete fade_;
    fade_ = new QPropertyAnimation(opacity_, "opacity", this);
    fade_->setDuration(kFadeMilliseconds);
    connect(window_, &MLHudAlertWindow::clicked, this, &MLHudAlert::mouseDown);
    awakeFromNib();
}

MLHudAlert::~MLHudAlert() {
    removeClickWatcher();
    if (dismissTimer_) {
        dismissTimer_->invalidate();
    }
    // Null if the parent window already destroyed the box, in which case the delete does nothing.
    delete window_.data();
}

void MLHudAlert::awakeFromNib() {
    window_->setCornerRadius(4);
    QPalette palette = messageField_->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    messageField_->setPalette(palette);
}

MLHudAlert* MLHudAlert::shared() {
    return g_shared;
}

void MLHudAlert::alertWithWindow(QWidget* window, std::int32_t type,
                                 const std::optional<std::string>& message) {
    if (!g_shared) {
        g_shared = new MLHudAlert();
        // Kept for the rest of the run, but gone before the application object.
        QObject::connect(qApp, &QObject::destroyed, [] {
            delete g_shared;
            g_shared = nullptr;
        });
    }
    MLHudAlert& alert = *g_shared;
    if (!alert.window_) {
        // The box went down with the window it was shown on; a new one takes its place.
        alert.removeClickWatcher();
        alert.parent_ = nullptr;
        alert.buildWindow();
    }
    alert.alertType_ = type;
    alert.messageField_->setText(QString::fromStdString(message.value_or("")));
    // Any view will do: the box attaches to the top-level window holding it. With null it stays on
    // the window used last.
    QWidget* parent = window ? window->window() : nullptr;
    if (parent && parent != alert.window_->parentWidget()) {
        // Detached from the last window, attached over the new one.
        alert.followParent(parent);
    }
    alert.showWindow(parent);
}

void MLHudAlert::dismisWindow() {
    if (g_shared && g_shared->window_) {
        g_shared->dismiss();
    }
}

void MLHudAlert::followParent(QWidget* parent) {
    // Stops the former window's resizes from moving a box that is no longer on it.
    if (parent_) {
        parent_->removeEventFilter(this);
    }
    parent_ = parent;
    // Qt hides a widget when it is reparented; showWindow makes it visible again.
    window_->setParent(parent);
    parent->installEventFilter(this);
}

void MLHudAlert::showWindow(QWidget*) {
    // Drawn inside a window only: with no window ever given there is nowhere to show it.
    if (!window_->parentWidget()) {
        return;
    }
    // Comes before show(), so the box does not flash at the opacity left by an earlier alert.
    opacity_->setOpacity(0);
    window_->show();
    window_->raise();
    updateWindowPosition();
    // An earlier fade-out may still be running and would carry on towards 0.
    fade_->stop();
    fade_->setStartValue(0.0);
    fade_->setEndValue(0.5);
    targetOpacity_ = 0.5;
    fade_->start();
    // Type 4 arms neither the timer nor the click watcher here, and mouseDown ignores clicks on
    // it.
    if (alertType_ != 4) {
        if (dismissTimer_) {
            // Restarts the wait: an alert at 0 ms followed by another at 2000 ms is dismissed at
            // 5000 ms, not at 3000.
            dismissTimer_->invalidate();
        }
        // The timer may fire after the alert is gone; the guarded pointer is null by then.
        QPointer<MLHudAlert> self(this);
        dismissTimer_ =
            platform::dispatch::Timer::scheduled(std::chrono::milliseconds(3000), false, [self] {
                if (self) {
                    self->dismiss();
                }
            });
        removeClickWatcher();
        qApp->installEventFilter(this);
        clickEvent_ = true;
    }
}

void MLHudAlert::updateWindowPosition() {
    QWidget* parent = window_->parentWidget();
    if (!parent) {
        return;
    }
    // Type 5 takes the width of its text; any other keeps the box's width while its text fits
    // and widens when it does not. Never wider than the window: a longer text wraps, and the
    // box grows to hold its lines.
    const QString text = messageField_->text();
    const QFontMetricsF metrics(messageField_->font());
    const int oneLine = static_cast<int>(std::ceil(metrics.horizontalAdvance(text))) + 20;
    // The floor keeps the width usable when the parent is very narrow or has no size yet.
    const int widest = std::max(kInitialHeight, parent->width() - 10);
    // Starts from the current width, so a box widened by one message stays wide for the next,
    // unless that one is of type 5.
    int width = alertType_ == 5 ? oneLine : std::max(window_->width(), oneLine);
    width = std::min(width, widest);
    messageField_->setWordWrap(true);
    // The height of 10000 is just room enough for the wrapped lines to be measured without a
    // limit.
    const int textHeight = static_cast<int>(std::ceil(
        metrics.boundingRect(QRectF(0, 0, width - 20, 10000), Qt::TextWordWrap, text).height()));
    // In an 800x600 window, text 100 wide and 18 high gives 120x40 for type 5 and 300x40 for other
    // types in a fresh box, since 18 + 16 is below the minimum. The 300-wide box lands at x 250, y
    // 555.
    window_->resize(width, std::max(kInitialHeight, textHeight + 16));
    const int x = static_cast<int>(parent->width() * 0.5 - window_->width() / 2.0);
    const int y = parent->height() - 5 - window_->height();
    window_->move(x, y);
}

void MLHudAlert::fadeTo(double opacity) {
    fade_->stop();
    // Starting from the present opacity avoids a jump: a fade-in cut off at 0.3 goes from 0.3 to
    // 0.
    fade_->setStartValue(opacity_->opacity());
    fade_->setEndValue(opacity);
    targetOpacity_ = opacity;
    fade_->start();
}

void MLHudAlert::dismiss() {
    fadeTo(0);
}

void MLHudAlert::mouseDown() {
    if (alertType_ != 4) {
        dismiss();
    }
}

bool MLHudAlert::hasPendingDismissal() const {
    return dismissTimer_ && dismissTimer_->isValid();
}

void MLHudAlert::removeClickWatcher() {
    // Once the application object is being destroyed qApp is null, and there is nothing left to
    // remove the filter from.
    if (clickEvent_ && qApp) {
        qApp->removeEventFilter(this);
    }
    clickEvent_ = false;
}

bool MLHudAlert::eventFilter(QObject* watched, QEvent* event) {
    if (!window_) {
        removeClickWatcher();
        return false;
    }
    // With the click watcher on, the filter sits on both the window and the application, so one
    // resize can arrive twice; placing the box again gives the same result.
    if (watched == parent_ && event->type() == QEvent::Resize) {
        updateWindowPosition();
    }
    // Qt delivers a press to the native window object as well as to the widget; the type test
    // counts it once.
    if (clickEvent_ && event->type() == QEvent::MouseButtonPress && watched->isWidgetType()) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton || mouse->button() == Qt::RightButton) {
            const QPoint global = mouse->globalPosition().toPoint();
            const QRect frame(window_->mapToGlobal(QPoint(0, 0)), window_->size());
            // A press inside the visible box is left to its own clicked() signal, where mouseDown
            // decides.
            if (!window_->isVisible() || !frame.contains(global)) {
                // One outside click is enough, so the watcher goes before the fade begins.
                removeClickWatcher();
                dismiss();
            }
        }
    }
    // The click always goes on to its target.
    return false;
}

// --- ZQLoadingView

ZQLoadingView::ZQLoadingView(QWidget* parent) : QWidget(parent) {
    initUI();
    // The event() override cannot see a parent handed to the base constructor, so the same pinning
    // is done here.
    if (parent) {
        setGeometry(parent->rect());
        parent->installEventFilter(this);
    }
}

void ZQLoadingView::initUI() {
    setAttribute(Qt::WA_StyledBackground, false);
    // Called for its side effect of creating the box.
    bgView();
    AnimationView()->play();
}

QWidget* ZQLoadingView::bgView() {
    if (!bgView_) {
        bgView_ = new QWidget(this);
        bgView_->setObjectName("bgView");
        bgView_->setAutoFillBackground(false);
        bgView_->setAttribute(Qt::WA_StyledBackground, true);
        // Naming the object in the selector keeps the style from spreading to child widgets.
        bgView_->setStyleSheet("QWidget#bgView { background: white; border-radius: 4px; }");
        bgView_->setFixedSize(80, 80);
        auto* shadow = new QGraphicsDropShadowEffect(bgView_);
        shadow->setColor(colorWithRGB(0x263238, 0.3));
        shadow->setBlurRadius(6);
        shadow->setOffset(0, 0);
        bgView_->setGraphicsEffect(shadow);
        layoutChildren();
    }
    return bgView_;
}

platform::ui::AnimationView* ZQLoadingView::AnimationView() {
    if (!animationView_) {
        // bgView() creates the box if needed, so the animation has a parent in whatever order the
        // two getters are first called.
        animationView_ = new platform::ui::AnimationView(bgView());
        animationView_->loadNamed("OVN_quor_loading");
        // Inside this class the plain name AnimationView means the method, hence the full
        // qualification of the type.
        animationView_->setContentMode(platform::ui::AnimationView::ContentMode::AspectFill);
        animationView_->setLoop(true);
        animationView_->setSpeed(1.0);
        animationView_->setFixedSize(40, 40);
        layoutChildren();
    }
    return animationView_;
}

void ZQLoadingView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), colorWithRGB(0x263238, 0.35));
}

void ZQLoadingView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutChildren();
}

bool ZQLoadingView::event(QEvent* event) {
    if (event->type() == QEvent::ParentChange && parentWidget()) {
        // Pinned to all four edges of what it covers.
        setGeometry(parentWidget()->rect());
        parentWidget()->installEventFilter(this);
    }
    if (event->type() == QEvent::Show) {
        // Brings the overlay above siblings added since it was last shown.
        raise();
    }
    return QWidget::event(event);
}

bool ZQLoadingView::eventFilter(QObject* watched, QEvent* event) {
    // Compares with the current parent, so resizes from a former parent that still carries the
    // filter are passed over.
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
    }
    return QWidget::eventFilter(watched, event);
}

// Centres the box in the overlay and the animation in the box. Both getters call it while
// building, so either child may still be null. In a 400x300 overlay the 80x80 box goes to (160,
// 110) and the 40x40 animation to (20, 20) within it.
void ZQLoadingView::layoutChildren() {
    if (bgView_) {
        bgView_->move((width() - bgView_->width()) / 2, (height() - bgView_->height()) / 2);
    }
    if (animationView_ && bgView_) {
        animationView_->move((bgView_->width() - animationView_->width()) / 2,
                             (bgView_->height() - animationView_->height()) / 2);
    }
}
