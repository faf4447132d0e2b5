/*
 * Shows one row over a painted overlay background: info button, message and continue button. The
 * host pushes text in through setCountMsg(), which rewrites the message and lays the row out
 * again, since the label widths come from their size hints. Clicks leave through btnAction(),
 * which runs the host's callback, and infoAction(), which places a pop-over window made on demand.
 */
#include "macos/live/ui/CountDownView.h"

#include <cstdint>
#include <cstdio>

#include "macos/kit/ColorHex.h"
#include "macos/kit/DisplayUtils.h"
#include "macos/kit/KVRBAnswerButton.h"
#include "macos/live/ui/OverlayLook.h"
#include "macos/live/ui/WhyStopVC.h"
#include "macos/support/CameraUtils.h"
#include "platform/foundation/Text.h"
#include "platform/ui/ImageAssets.h"

namespace {

// The localised format of `key` with its one "%@" replaced by `argument` (never read as a
// format itself).
std::string fill(std::string_view key, const std::string& argument) {
    std::string format = CameraLocalizedString(key);
    // A translation without the placeholder comes back unchanged, and the argument is then not
    // shown.
    if (const size_t at = format.find("%@"); at != std::string::npos) {
        format.replace(at, 2, argument);
    }
    return format;
}

// Clear in every state, in the main colour, not selectable, no border.
void clearButton(KVRBAnswerButton* button) {
    button->setNormalColor(mainColor());
    button->setBackgroundNormalColor(Qt::transparent);
    button->setBackgroundHoverColor(Qt::transparent);
    button->setBackgroundSelectedColor(Qt::transparent);
    button->setBackgroundHighlightColor(Qt::transparent);
    button->setCanSelected(false);
    button->setHasBorder(false);
}

}  // namespace

CountDownView::CountDownView(QWidget* parent) : QWidget(parent) {
    initUI();
}

CountDownView::~CountDownView() {
    // The guarded pointer is null if the window was never made or is already gone, and deleting
    // null does nothing.
    delete popOver_.data();  // a top-level window, not our child
}

void CountDownView::initUI() {
    setAttribute(Qt::WA_TranslucentBackground);

    infoButton_ = new KVRBAnswerButton(QString(), this);
    clearButton(infoButton_);
    const QImage tip = platform::ui::ImageAssets::image("icon_tip_mid-white");
    // One picture serves all four states, so the icon stays the same on hover and press.
    infoButton_->setNormalImage(tip);
    infoButton_->setHoverImage(tip);
    infoButton_->setHighlightImage(tip);
    infoButton_->setSelectedImage(tip);
    infoButton_->setAction([this](KVRBAnswerButton* sender) { infoAction(sender); });
    infoButton_->updateButtonApperaceWithState(0);

    // Both texts are placeholders until the first setCountMsg().
    stopLabel_ = overlayLabel(this, QStringLiteral("Stop after"), Qt::AlignLeft | Qt::AlignVCenter);
    timeLabel_ = overlayLabel(this, QStringLiteral("10s"), Qt::AlignLeft | Qt::AlignVCenter);

    continueButton_ = new KVRBAnswerButton(
        QString::fromStdString(CameraLocalizedString("common_continue")), this);
    continueButton_->setTitleFontSize(12);
    clearButton(continueButton_);
    continueButton_->setAction([this] { btnAction(); });
    continueButton_->updateButtonApperaceWithState(0);
    layoutElements();
}

void CountDownView::paintEvent(QPaintEvent*) {
    paintOverlayBackground(this);
}

void CountDownView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutElements();
}

// With height 40 the middle is 20: the info button spans y 8 to 32 and the texts start at y 13.
// The message starts at x 37; if it is 90 wide, the time label starts at 129. The continue button
// ends 5 from the right edge.
void CountDownView::layoutElements() {
    const int mid = height() / 2;
    infoButton_->setGeometry(8, mid - 12, 24, 24);
    const int stopLeft = 8 + 24 + 5;
    const int stopWidth = stopLabel_->sizeHint().width();
    stopLabel_->setGeometry(stopLeft, mid - 7, stopWidth, 15);
    timeLabel_->setGeometry(stopLeft + stopWidth + 2, mid - 7, timeLabel_->sizeHint().width(), 15);
    continueButton_->setGeometry(width() - 5 - 80, mid - 7, 80, 15);
}

void CountDownView::setCountMsg(const std::string& text) {
    countMsg_ = text;
    const std::int64_t n = platform::integerValue(text);
    // Room for the longest 64-bit number (20 characters with its sign), the "s" and the
    // terminator.
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%llds", static_cast<long long>(n));
    timeLabel_->setText(QString::fromLatin1(seconds));
    // The message shows the host's text as given, while the parsed number only decides which
    // message is used.
    const std::string message =
        n > 0 ? fill("countDown_stopAfter", text) : CameraLocalizedString("countDown_haveStopped");
    stopLabel_->setText(QString::fromStdString(message));
    // The label keeps its text for timeLabel() but stays out of sight; while time is left, the
    // message carries the count.
    timeLabel_->hide();
    layoutElements();
}

void CountDownView::btnAction() {
    if (btnPressed_) {
        btnPressed_();
    }
}

// If the window has been destroyed, the guarded pointer reads null and a new window and content
// are built. popOverContent() is null until the first call.
QWidget* CountDownView::popOver() {
    if (!popOver_) {
        // A pop-up window closes itself at a click outside it.
        popOver_ = new QWidget(nullptr, Qt::Popup | Qt::FramelessWindowHint);
        popOver_->setAutoFillBackground(true);
        QPalette pal = popOver_->palette();
        pal.setColor(QPalette::Window, Qt::white);
        popOver_->setPalette(pal);
        popOverContent_ = new WhyStopVC(popOver_);
        popOver_->resize(popOverContent_->sizeHint());
    }
    return popOver_;
}

void CountDownView::infoAction(QWidget* sender) {
    QWidget* pop = popOver();
    if (!sender) {
        return;
    }
    // Attached below the sender's bounds, centred on it.
    const QPoint anchor = sender->mapToGlobal(QPoint(sender->width() / 2, sender->height()));
    // A sender 24 x 24 at screen position (100, 200) gives the anchor (112, 224); a pop-over 200
    // wide then opens at (12, 224).
    pop->move(anchor.x() - pop->width() / 2, anchor.y());
    pop->show();
}
