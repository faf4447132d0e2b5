/*
 * Turns pointer events into a button state and draws the look belonging to it. Qt's enter, leave,
 * press, move and release events reach the mouse handlers, which update hover_ and selected_ and
 * pass a state to setButtonState. From there updateButtonApperaceWithState copies that state's
 * slot of the attribute arrays into look_ and defaultImage_, and paintEvent draws from these two.
 * A left release also queues the action, normally only if the pointer is still over the button.
 */
#include "macos/kit/KVRBAnswerButton.h"

#include <QApplication>
#include <QEnterEvent>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include "macos/kit/ColorHex.h"
#include "platform/dispatch/Dispatch.h"

namespace {

// Defaults indexed by button state, so slot 3 gives the selected button a border 2 wide against 1
// elsewhere.
constexpr std::array<double, 4> kBorderWidths = {1, 1, 1, 2};
constexpr std::array<std::uint32_t, 4> kBorderColors = {0xC4C5CC, 0xC4C5CC, 0xC4C5CC, 0x6482FA};
constexpr std::array<std::uint32_t, 4> kTitleColors = {0x616266, 0x616266, 0x616266, 0x5574F2};
constexpr std::array<std::uint32_t, 4> kBackgrounds = {0xF2F3FA, 0xF2F3FA, 0xE8E9EB, 0xE0E7FF};

}  // namespace

KVRBAnswerButton::KVRBAnswerButton(QWidget* parent) : QPushButton(parent) {
    commonInitialize();
    // While the base class is being constructed, this class's event() override cannot receive
    // ParentChange, so a parent passed in needs the look applied here. Without a parent, event()
    // does it later.
    if (parent) {
        // Made inside a view: its first full look is due now.
        updateButtonApperaceWithState(buttonState_);
    }
}

KVRBAnswerButton::KVRBAnswerButton(const QString& title, QWidget* parent) : QPushButton(parent) {
    commonInitialize();
    setTitle(title);
    if (parent) {
        updateButtonApperaceWithState(buttonState_);
    }
}

KVRBAnswerButton::~KVRBAnswerButton() = default;

// Fills unset slots only, so attributes already customised survive another call, though
// canSelected_ is switched back on.
void KVRBAnswerButton::commonInitialize() {
    // A width of 0 and an absent colour count as unset.
    for (size_t i = 0; i < 4; ++i) {
        if (borderWidth_[i] == 0) {
            borderWidth_[i] = kBorderWidths[i];
        }
        if (!borderColor_[i].isValid()) {
            borderColor_[i] = colorWithRGB(kBorderColors[i]);
        }
        if (!titleColor_[i].isValid()) {
            titleColor_[i] = colorWithRGB(kTitleColors[i]);
        }
        if (!background_[i].isValid()) {
            background_[i] = colorWithRGB(kBackgrounds[i]);
        }
    }
    canSelected_ = true;
    // Must follow the loop, because initializeUI reads normalColor().
    initializeUI();
}

void KVRBAnswerButton::initializeUI() {
    setFlat(true);
    // Selection is kept in selected_, not in Qt's checked state.
    setCheckable(false);
    setAttribute(Qt::WA_Hover, true);
    setFontColor(normalColor());
}

void KVRBAnswerButton::setButtonState(unsigned state) {
    // Asking for the current state does nothing, so attributes edited for that state need
    // updateButtonApperaceWithState to show.
    if (state == buttonState_) {
        return;
    }
    buttonState_ = state;
    // Keeps selected_ in step when the state is set from outside: setButtonState(3) selects, any
    // other value deselects.
    selected_ = state == 3;
    updateButtonApperaceWithState(state);
}

void KVRBAnswerButton::updateButtonApperaceWithState(unsigned state) {
    // The arrays have four slots; a larger value leaves the previous look in place.
    if (state > 3) {
        return;
    }
    // A state without an image keeps the one last applied, so a button given just a normalImage
    // shows it in all four states.
    if (!image_[state].isNull()) {
        defaultImage_ = image_[state];
    }
    setFontColor(titleColor_[state]);
    if (hasBorder_) {
        look_.cornerRadius = cornerRadius_[state];
        look_.borderWidth = borderWidth_[state];
        look_.borderColor = borderColor_[state];
    } else {
        // Without a border the corners are square too, whatever radius the state has.
        look_.cornerRadius = 0;
        look_.borderWidth = 0;
        look_.borderColor = Qt::transparent;
    }
    look_.backgroundColor = background_[state];
    update();
}

// Sets the title's font along with its colour. Both early returns skip the font as well, so a
// changed titleFontSize_ or noSep_ shows at the next differing colour or the next setTitle.
void KVRBAnswerButton::setFontColor(const QColor& color) {
    if (text().isEmpty()) {
        return;
    }
    if (look_.titleColor.isValid() && look_.titleColor == color) {
        return;
    }
    look_.titleColor = color;
    QFont font = QApplication::font();
    double spacing = 0;
    if (titleFontSize_ > 0) {
        spacing = 0.4;
        font.setPixelSize(qRound(titleFontSize_));
        font.setBold(false);
    } else {
        font.setPixelSize(16);
        font.setBold(true);
    }
    // Overrides the spacing chosen above. Size 14 gives 14 pixels, not bold, spaced 0.4 with
    // noSep_ and 2 without; no size gives 16 pixels, bold, spaced 0 or 2.
    if (!noSep_) {
        spacing = 2;
    }
    font.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
    look_.letterSpacing = spacing;
    setFont(font);
    update();
}

void KVRBAnswerButton::setTitle(const QString& title) {
    setText(title);
    // A new title carries no colour of its own yet.
    look_.titleColor = QColor();
    // The colour reset above defeats setFontColor's equality check, so the font is rebuilt even if
    // the colour is the same as before.
    setFontColor(normalColor());
}

void KVRBAnswerButton::setAction(std::function<void()> action) {
    action_ = std::move(action);
    // Storing one kind of action drops the other, so sendAction finds at most one.
    senderAction_ = nullptr;
}

void KVRBAnswerButton::setAction(std::function<void(KVRBAnswerButton*)> action) {
    senderAction_ = std::move(action);
    action_ = nullptr;
}

void KVRBAnswerButton::setCanSelected(bool value) {
    // A button already selected stays selected when this is turned off; mouseUp then neither
    // toggles nor resets it.
    canSelected_ = value;
    updateButtonApperaceWithState(buttonState_);
}

void KVRBAnswerButton::setHasBorder(bool value) {
    hasBorder_ = value;
    updateButtonApperaceWithState(buttonState_);
}

void KVRBAnswerButton::mouseEntered() {
    if (cannotHover_) {
        return;
    }
    hover_ = true;
    if (!selected_) {
        setButtonState(1);
    }
}

void KVRBAnswerButton::mouseExited() {
    if (cannotHover_) {
        return;
    }
    // Updated even while selected, since mouseUp uses hover_ to tell whether the release landed
    // inside.
    hover_ = false;
    if (!selected_) {
        setButtonState(0);
    }
}

void KVRBAnswerButton::mouseDown() {
    if (cannotHover_) {
        return;
    }
    mouseUp_ = false;
    if (isEnabled() && !selected_) {
        setButtonState(2);
    }
}

void KVRBAnswerButton::mouseUp() {
    // hover_ is not tracked in this mode, so the action is sent without consulting it.
    if (cannotHover_) {
        sendAction();
        return;
    }
    mouseUp_ = true;
    if (isEnabled()) {
        // An unselected button goes 1, 2 on press, 3 on release; the next click keeps 3 during the
        // press and ends at 0, even with the pointer still over it. Dragging out first clears
        // hover_, so the release neither toggles nor sends.
        if (canSelected_ && hover_) {
            selected_ = !selected_;
            setButtonState(selected_ ? 3 : 0);
        } else if (!selected_) {
            setButtonState(0);
        }
    }
    if (hover_ && isEnabled()) {
        sendAction();
    }
}

void KVRBAnswerButton::sendAction() {
    if (action_) {
        // The closure holds its own copy, so replacing the action or deleting the button before
        // the queue runs does not cancel this call.
        platform::dispatch::mainQueue().async([action = action_] { action(); });
    } else if (senderAction_) {
        platform::dispatch::mainQueue().async(
            [action = senderAction_, self = QPointer<KVRBAnswerButton>(this)] {
                // A button that is gone by then has nobody to report.
                if (self) {
                    action(self.data());
                }
            });
    }
}

void KVRBAnswerButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double w = look_.borderWidth;
    // A stroke is centred on its path; insetting by half its width, 1 for a width of 2, keeps it
    // inside the widget.
    const QRectF box = QRectF(rect()).adjusted(w / 2, w / 2, -w / 2, -w / 2);
    QPainterPath path;
    path.addRoundedRect(box, look_.cornerRadius, look_.cornerRadius);
    painter.fillPath(path, look_.backgroundColor);
    // Qt draws a pen of width 0 as a one-pixel line, so no border must mean no drawPath.
    if (w > 0) {
        painter.setPen(QPen(look_.borderColor, w));
        painter.drawPath(path);
    }
    QRect content = rect();
    // The button's own image; else the icon set on it, at its icon size.
    QImage image = defaultImage_;
    if (image.isNull() && !icon().isNull()) {
        image = icon()
                    .pixmap(iconSize(), devicePixelRatioF(),
                            isEnabled() ? QIcon::Normal : QIcon::Disabled)
                    .toImage();
    }
    if (!image.isNull()) {
        // Converts to logical size: 32 pixels at ratio 2 count as 16.
        const QSize imageSize = image.size() / image.devicePixelRatio();
        QSize size = imageSize.scaled(content.size(), Qt::KeepAspectRatio);
        // Images are shrunk to fit but not enlarged: in a 100x32 button, 64x64 becomes 32x32 while
        // 16x16 stays.
        if (imageSize.width() <= content.width() && imageSize.height() <= content.height()) {
            size = imageSize;
        }
        QRect target(QPoint(0, 0), size);
        target.moveCenter(content.center());
        if (!text().isEmpty()) {
            target.moveLeft(content.left() + 4);
            // QRect::right() is left + width - 1, so a 16-wide image at 4 ends at 19 and the
            // title's area starts at 23.
            content.setLeft(target.right() + 4);
        }
        painter.drawImage(target, image);
    }
    if (!text().isEmpty()) {
        painter.setFont(font());
        // The colour is still invalid if the text was set through setText before any styling.
        painter.setPen(look_.titleColor.isValid() ? look_.titleColor : normalColor());
        painter.drawText(content, Qt::AlignCenter, text());
    }
}

void KVRBAnswerButton::enterEvent(QEnterEvent*) {
    mouseEntered();
}

void KVRBAnswerButton::leaveEvent(QEvent*) {
    mouseExited();
}

void KVRBAnswerButton::mousePressEvent(QMouseEvent* event) {
    // The button tracks the press itself; the platform's press handling does not run.
    if (event->button() == Qt::LeftButton) {
        mouseDown();
    }
    // Other buttons are accepted as well, so their presses do not travel on to the parent.
    event->accept();
}

void KVRBAnswerButton::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        mouseUp();
    }
    event->accept();
}

void KVRBAnswerButton::mouseMoveEvent(QMouseEvent* event) {
    // While the button holds the pointer, leaving and coming back are tracked here.
    if (event->buttons() & Qt::LeftButton) {
        // Qt holds back enter and leave events during a press. Comparing with hover_ calls a
        // handler only when the edge is crossed.
        const bool inside = rect().contains(event->position().toPoint());
        if (inside && !hover_) {
            mouseEntered();
        } else if (!inside && hover_) {
            mouseExited();
        }
    }
    event->accept();
}

void KVRBAnswerButton::keyPressEvent(QKeyEvent* event) {
    // No keyboard clicks: the button answers the pointer only, as its looks assume.
    QWidget::keyPressEvent(event);
}

void KVRBAnswerButton::keyReleaseEvent(QKeyEvent* event) {
    QWidget::keyReleaseEvent(event);
}

bool KVRBAnswerButton::event(QEvent* event) {
    const bool handled = QPushButton::event(event);
    if (event->type() == QEvent::ParentChange) {
        // Put into a view: show the full look of the current state.
        updateButtonApperaceWithState(buttonState_);
    }
    return handled;
}
