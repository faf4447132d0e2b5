// Before any Qt header: Qt defines "emit" as a macro, which the log header uses as a name.
#include "macos/support/DLog.h"
//
#include "macos/kit/SmallViews.h"

#include <QEvent>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "platform/foundation/NotificationCenter.h"

void MyPopoverBackgroundView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
}

bool MyPopoverRootView::event(QEvent* event) {
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show) {
        QWidget* frame = window();
        // A root that is its own window is skipped, and the remembered window keeps a repeated
        // Show from adding another background.
        if (frame != this && frame != lastWindow_) {
            lastWindow_ = frame;
            viewDidMoveToWindow();
        }
    }
    return QWidget::event(event);
}

void MyPopoverRootView::viewDidMoveToWindow() {
    QWidget* frame = window();
    if (frame == this) {
        return;
    }
    // Owned by the window, not by this view. It is lowered to lie beneath its siblings, and shown
    // explicitly because a child added to a visible parent stays hidden.
    auto* background = new MyPopoverBackgroundView(frame);
    background->setObjectName("MyPopoverBackgroundView");
    background->setGeometry(frame->rect());
    background->lower();
    background->show();
    frame->installEventFilter(this);
}

bool MyPopoverRootView::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize) {
        auto* frame = static_cast<QWidget*>(watched);
        // Direct children only, so backgrounds that belong to widgets nested deeper keep their
        // size.
        for (auto* background :
             frame->findChildren<MyPopoverBackgroundView*>(QString(), Qt::FindDirectChildrenOnly)) {
            background->setGeometry(frame->rect());
        }
    }
    // The base returns false, so the window still handles the event itself.
    return QWidget::eventFilter(watched, event);
}

void BaseView::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(event->rect()), 5, 5);
    painter.fillPath(path, Qt::white);
}

void BaseTableView::keyPressEvent(QKeyEvent* event) {
    const QString text = event->text();
    // Some keys carry no text, so the emptiness test has to come before at(0); 27 is the Escape
    // character.
    if (!text.isEmpty() && text.at(0) == QChar(27)) {
        DLog("ESCAPE!");
        platform::NotificationCenter::defaultCenter().post(kEscKeyDownNotificationName);
    }
    // No keyboard navigation, and no key goes on to the window.
    event->accept();
}

QRectF BaseTextFieldCell::adjustedFrameToVerticallyCenterText(const QRectF& rect,
                                                              double fontHeight) {
    // With height 60 and font height 17.2, d is floor((60 - 18) / 2) - 5 = 16. A low field, such
    // as height 22 with font height 16, gives -2, and the rectangle grows instead.
    const double d = std::floor((rect.height() - std::ceil(fontHeight)) / 2) - 5;
    return rect.adjusted(0, d, 0, -d);
}

QRectF BaseTextFieldCell::adjustedFrameToVerticallyCenterText(const QRectF& rect) const {
    return adjustedFrameToVerticallyCenterText(rect, QFontMetricsF(font()).height());
}

void BaseTextFieldCell::resizeEvent(QResizeEvent* event) {
    QLineEdit::resizeEvent(event);
    const QRectF adjusted = adjustedFrameToVerticallyCenterText(QRectF(rect()));
    // The widget's rectangle starts at 0, so its adjusted top is d itself, a whole number that the
    // cast leaves unchanged.
    const int d = static_cast<int>(adjusted.top());
    // Shown and edited text keep the same height.
    setTextMargins(0, d, 0, d);
}
