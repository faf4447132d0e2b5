/*
 * Shows a player status as a message below either an animation or a retry button. Each accepted
 * status deletes the old elements, has the getters build the needed ones, sets the text, then
 * sizes the overlay and places its children. A null element pointer means the element does not
 * exist, and the getters, the layout and the fitting all go by that.
 */
#include "macos/live/ui/ZQIndicatorView.h"

#include <QFont>
#include <QResizeEvent>
#include <algorithm>

#include <QFontMetrics>

#include "macos/kit/ZQButton.h"
#include "platform/ui/AnimationView.h"
#include "platform/ui/ImageAssets.h"

ZQIndicatorView::ZQIndicatorView(QWidget* parent) : QWidget(parent) {
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(0x33, 0x33, 0x33));
    setPalette(p);
    hide();
}

void ZQIndicatorView::showStatus(std::int32_t status, const std::string& msg) {
    if (status == 1 || status == 2) {
        removeAll();
        AnimationView()->play();
    } else if (status == 4) {
        removeAll();
        retryBtn()->show();
    } else {
        // Any other status returns before anything is removed, so the current display stays as it
        // is.
        return;
    }
    statusLabel()->setText(QString::fromStdString(msg));
    // Has to follow setText, because the overlay is measured from the label's text. The explicit
    // layout after it covers the case where the size stays the same and Qt sends no resize event.
    refit();
    layoutElements();
    show();
    raise();
}

void ZQIndicatorView::hideLoadingView() {
    removeAll();
}

void ZQIndicatorView::removeAll() {
    // Deleting a child also takes it out of its parent's list, so Qt will not delete it again. The
    // pointers are nulled so the getters build new elements.
    delete retryBtn_;
    retryBtn_ = nullptr;
    delete statusLabel_;
    statusLabel_ = nullptr;
    delete animationView_;
    animationView_ = nullptr;
    hide();
}

void ZQIndicatorView::retryBtnPressed() {
    if (BtnPressed_) {
        // The callback may replace itself.
        auto callback = BtnPressed_;
        callback();
    }
}

KVRBAnswerButton* ZQIndicatorView::retryBtn() {
    // Calling this creates the button; hasRetryBtn only asks whether it exists.
    if (!retryBtn_) {
        // The kit's button draws its own look: a white disc with the refresh icon.
        auto* button = new ZQButton(QString(), this);
        button->setBgColor(Qt::white);
        button->setCorRadis(25);
        button->setIcon(platform::ui::ImageAssets::icon("icon_refresh_"));
        button->setIconSize(QSize(30, 30));
        button->updateButtonApperaceWithState(0);  // made inside its view: no later parent change
        retryBtn_ = button;
        // The press reads BtnPressed_ at that moment, so a callback set after the button was made
        // still works.
        retryBtn_->setAction([this] { retryBtnPressed(); });
        retryBtn_->show();
        layoutElements();
    }
    return retryBtn_;
}

QLabel* ZQIndicatorView::statusLabel() {
    if (!statusLabel_) {
        statusLabel_ = new QLabel(this);
        statusLabel_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        statusLabel_->setWordWrap(true);
        QFont font = statusLabel_->font();
        font.setPixelSize(kLargestTextPx);
        statusLabel_->setFont(font);
        statusLabel_->setStyleSheet("color: white; background: transparent;");
        statusLabel_->show();
        layoutElements();
    }
    return statusLabel_;
}

platform::ui::AnimationView* ZQIndicatorView::AnimationView() {
    if (!animationView_) {
        // Inside this class the plain name AnimationView finds this method, so the type is written
        // with its namespace.
        animationView_ = new platform::ui::AnimationView(this);
        animationView_->loadNamed("OVN_quor_loading");
        animationView_->setContentMode(platform::ui::AnimationView::ContentMode::AspectFill);
        animationView_->setLoop(true);
        animationView_->setSpeed(1.0);
        animationView_->show();
        layoutElements();
    }
    return animationView_;
}

void ZQIndicatorView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutElements();
}

void ZQIndicatorView::layoutElements() {
    const int w = width();
    if (retryBtn_) {
        // In a 260 wide overlay the button starts at x 105 and the animation at x 95; the text
        // starts at y 75 and takes the remaining height.
        retryBtn_->setGeometry((w - 50) / 2, 10, 50, 50);
    }
    if (animationView_) {
        animationView_->setGeometry((w - 70) / 2, 0, 70, 70);
    }
    if (statusLabel_) {
        statusLabel_->setGeometry(0, kTopHeight + 5, w, std::max(0, height() - kTopHeight - 5));
    }
}

void ZQIndicatorView::fitInto(const QRect& area) {
    // The area is kept so that a later message can be fitted again without the host's help.
    area_ = area;
    refit();
}

void ZQIndicatorView::refit() {
    // Until an area is given, the overlay keeps the geometry it has.
    if (area_.isEmpty())
        return;
    constexpr int kMargin = 8, kPadding = 6;
    const int widest = std::max(0, area_.width() - 2 * kMargin);
    // A 400x300 area gives a widest of 384 and 300 - 16 - 70 - 5 = 209 for the text.
    const int roomForText = std::max(0, area_.height() - 2 * kMargin - kTopHeight - 5);
    const QString text = statusLabel_ ? statusLabel_->text() : QString();
    QFont font = statusLabel_ ? statusLabel_->font() : this->font();
    int w = std::min(widest, 260);
    int textHeight = 25;
    // The largest type whose wrapped text fits the area; the smallest one otherwise.
    for (int px = kLargestTextPx; px >= kSmallestTextPx; --px) {
        font.setPixelSize(px);
        const QFontMetrics metrics(font);
        const int oneLine = metrics.horizontalAdvance(text) + 2 * kPadding;
        // Text 300 wide plus padding asks for 312, which lies between 260 and 384 and is taken.
        // The lower bound shrinks with a narrow area because std::clamp needs it no greater than
        // the upper one.
        w = std::clamp(oneLine, std::min(widest, 260), widest);
        // The 10000 only gives the wrapped text room to grow downward; the height returned is that
        // of the text.
        textHeight = metrics
                         .boundingRect(QRect(0, 0, std::max(1, w - 2 * kPadding), 10000),
                                       Qt::TextWordWrap | Qt::AlignHCenter, text)
                         .height() +
                     kPadding;
        if (textHeight <= roomForText)
            break;
    }
    if (statusLabel_) {
        statusLabel_->setFont(font);
        // The label's side margins match the padding taken off when measuring, so the text wraps
        // as it was measured.
        statusLabel_->setContentsMargins(kPadding, 0, kPadding, 0);
    }
    const int h = kTopHeight + 5 + textHeight;
    setGeometry(area_.x() + (area_.width() - w) / 2, area_.y() + (area_.height() - h) / 2, w, h);
}
