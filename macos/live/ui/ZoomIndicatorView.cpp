/*
 * Shows either two lens buttons or one framed zoom label, a choice the constructor makes once; the
 * widgets of the other mode stay null. In dual-lens mode clicks, the camera's answers and zoom
 * values all end in one selected-lens number, from which the borders are redrawn. Clicks and lens
 * changes found while zooming go on to the delegate, the camera's answer does not. In single-lens
 * mode a zoom value brings the label up, and a timer that the owner starts separately hides it
 * again.
 */
#include "macos/live/ui/ZoomIndicatorView.h"

#include <QFont>

#include "macos/kit/ColorHex.h"

namespace {
constexpr int kLensWidth = 40, kLensHeight = 21, kGap = 4;

QFont lensFont() {
    QFont font;
    font.setPixelSize(12);
    font.setWeight(QFont::Medium);
    return font;
}

QString lensStyle(const QColor& border) {
    return QStringLiteral(
               "QPushButton { background-color: rgba(255, 255, 255, 77); color: white;"
               " border: 2px solid %1; padding: 0px; }")
        .arg(border.name());
}
}  // namespace

ZoomIndicatorView::ZoomIndicatorView(const std::string& cameraID,
                                     const ZoomIndicatorCapability& capability, QWidget* parent)
    : QWidget(parent), cameraID_(cameraID), switchPoint_(capability.switchPoint) {
    // Single shot: each start gives one hide, and starting it again while it runs begins the wait
    // anew.
    hideTimer_.setSingleShot(true);
    connect(&hideTimer_, &QTimer::timeout, this, &QWidget::hide);
    if (capability.dualLens) {
        verge_ = capability.dualLensZoomVerge;
        selTpye_ = 1;
        isDuoLens_ = true;
        for (QPushButton** button : {&sLens_, &lLens_}) {
            *button = new QPushButton(this);
            (*button)->setFlat(true);
            (*button)->setFont(lensFont());
            (*button)->setFixedSize(kLensWidth, kLensHeight);
        }
        sLens_->setObjectName("SLensBtn");
        lLens_->setObjectName("LLensBtn");
        connect(sLens_, &QPushButton::clicked, this, [this] { lensPressed(1); });
        connect(lLens_, &QPushButton::clicked, this, [this] { lensPressed(2); });
        resetTitles();
        updateUI();
    } else {
        zoomLabel_ = new QLabel(QStringLiteral("1X"), this);
        zoomLabel_->setAlignment(Qt::AlignCenter);
        zoomLabel_->setFont(lensFont());
        zoomLabel_->setTextInteractionFlags(Qt::NoTextInteraction);
        zoomLabel_->setFixedSize(kLensWidth, kLensHeight);
        zoomLabel_->setStyleSheet(
            "QLabel { color: white; background: transparent; border: 2px solid white;"
            " border-radius: 2px; }");
    }
    // Qt may hold back the first resize event until the widget is shown, so the children are
    // placed for the current size here as well.
    layoutChildren();
}

void ZoomIndicatorView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutChildren();
}

void ZoomIndicatorView::layoutChildren() {
    // With a width of 100 and a height of 31 the centre is 50 and the top 5: the buttons start at
    // 6 and 54, the single label at 30.
    const int centreX = width() / 2, top = (height() - kLensHeight) / 2;
    if (sLens_) {
        sLens_->move(centreX - kGap - kLensWidth, top);
        lLens_->move(centreX + kGap, top);
    }
    if (zoomLabel_)
        zoomLabel_->move(centreX - kLensWidth / 2, top);
}

void ZoomIndicatorView::resetTitles() {
    if (!sLens_)
        return;
    sLens_->setText(QStringLiteral("1X"));
    lLens_->setText(QStringLiteral("%1X").arg(verge_));
}

void ZoomIndicatorView::updateUI() {
    if (!sLens_)
        return;
    const QColor white(Qt::white);
    sLens_->setStyleSheet(lensStyle(selTpye_ == 1 ? mainColor() : white));
    lLens_->setStyleSheet(lensStyle(selTpye_ == 1 ? white : mainColor()));
}

// The delegate is not called, so the camera's answer is not sent back as a new selection. A live
// zoom figure in a title gives way to the base magnification.
void ZoomIndicatorView::currentType(int type) {
    selTpye_ = type == 1 ? 1 : 2;
    updateUI();
    resetTitles();
}

// State and borders change before the call, so a delegate that asks for the selected lens gets the
// new one. A click on the lens already selected is reported too.
void ZoomIndicatorView::lensPressed(int lens) {
    selTpye_ = lens;
    updateUI();
    resetTitles();
    if (delegate_)
        delegate_->ZoomIndicatorViewDidSeledtedIndex(selTpye_, true);
}

void ZoomIndicatorView::deleCallBack() {
    if (delegate_)
        delegate_->ZoomIndicatorViewDidSeledtedIndex(selTpye_, false);
}

void ZoomIndicatorView::deleCallBackWithType(int type) {
    if (delegate_)
        delegate_->ZoomIndicatorViewDidSeledtedIndex(type, false);
}

// The zoom factor grows with the square of the value, and type 2 scales it by the switch point.
// With a switch point of 4, value 1.2 of type 1 gives 1.44, so the wide lens shows "1.4X"; value 1
// of type 2 gives exactly 4, which already counts as the long lens.
void ZoomIndicatorView::zoomScales(double value, int type) {
    const float v = static_cast<float>(value);
    const float c = switchPoint_;
    const float z = type == 2 ? v * v * c : v * v;
    if (isDuoLens_) {
        if (z < c) {
            // Only a change of lens is reported, not each zoom step. The call comes before the
            // member changes, so during it selTpye() still returns the old lens.
            if (selTpye_ != 1)
                deleCallBackWithType(1);
            selTpye_ = 1;
            updateUI();
            sLens_->setText(QString::asprintf("%.1fX", z));
            lLens_->setText(QStringLiteral("%1X").arg(verge_));
        } else {
            if (selTpye_ != 2)
                deleCallBackWithType(2);
            selTpye_ = 2;
            updateUI();
            // The long lens's figure is based on its own magnification: value 1 with a
            // magnification of 6 reads "6.0X".
            lLens_->setText(QString::asprintf("%.1fX", v * v * static_cast<float>(verge_)));
            sLens_->setText(QStringLiteral("1X"));
        }
        return;
    }
    // A hide still pending from an earlier zoom would take the label away in the middle of this
    // one.
    hideTimer_.stop();
    show();
    // Exactly 1.0 means no zoom, so the label goes at once instead of waiting for the timer.
    if (value == 1.0)
        hide();
    zoomLabel_->setText(QString::asprintf("%.1fX", z));
}

void ZoomIndicatorView::beginTimeTask() {
    if (!isDuoLens_)
        hideTimer_.start(2000);
}
