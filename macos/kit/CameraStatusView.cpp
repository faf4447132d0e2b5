/*
 * Turns a status number into a colour and a word through one table, and keeps the coloured box in
 * the widget's bottom right corner. A new word and a new size both lead to layoutBox, which may
 * widen the widget itself; the resize event from that brings control back to it.
 */
#include "macos/kit/CameraStatusView.h"

#include <algorithm>
#include <array>

#include "macos/support/CameraUtils.h"

namespace {

struct Badge {
    unsigned status;
    unsigned rgb;
    const char* key;
};

// Rows are found by their status value, not by position. 5 and 7 share a word and differ only in
// colour.
constexpr std::array<Badge, 7> kBadges{{
    {1, 0x68BF39, "home_online"},
    {2, 0x95A5AD, "home_offline"},
    {3, 0x61727A, "set_off"},
    {4, 0xFBB507, "set_upgrading"},
    {5, 0x95A5AD, "home_connecting"},
    {6, 0x95A5AD, "common_deleted"},
    {7, 0xFFB74D, "home_connecting"},
}};

}  // namespace

CameraStatusView::CameraStatusView(QWidget* parent) : QWidget(parent) {
    statusBGView_ = new QWidget(this);
    statusBGView_->setObjectName("statusBG");
    statusLabel_ = new QLabel(this);
    QFont font = statusLabel_->font();
    font.setPixelSize(10);
    font.setBold(true);
    statusLabel_->setFont(font);
    statusLabel_->setAlignment(Qt::AlignCenter);
    statusLabel_->setStyleSheet("color: white; background: transparent;");
    resize(64, 20);
    // Gives the box its first look directly, so status_ stays 0 until updateStatus finds a row.
    show(0x95A5AD, "home_connecting");
}

void CameraStatusView::updateStatus(long long status) {
    for (const Badge& badge : kBadges) {
        if (badge.status == status) {
            status_ = badge.status;
            show(badge.rgb, badge.key);
            return;
        }
    }
}

void CameraStatusView::show(unsigned rgb, const char* key) {
    boxColor_ = rgb;
    // The colour is padded to six hex digits, so 0x00BF39 becomes "00bf39" and keeps its leading
    // zeros.
    statusBGView_->setStyleSheet(
        QStringLiteral("#statusBG { background: #%1; border-radius: 2px; }")
            .arg(rgb, 6, 16, QLatin1Char('0')));
    statusLabel_->setText(QString::fromStdString(CameraLocalizedString(key)));
    updateGeometry();
    layoutBox();
}

int CameraStatusView::boxWidth() const {
    // At least the badge's own 64, and wide enough for the word with room on both sides.
    return std::max(64, statusLabel_->fontMetrics().horizontalAdvance(statusLabel_->text()) + 12);
}

QSize CameraStatusView::sizeHint() const {
    return {boxWidth(), 20};
}

void CameraStatusView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutBox();
}

void CameraStatusView::layoutBox() {
    const int w = boxWidth();
    if (width() < w && parentWidget()) {
        // Placed narrower than its word: it grows to the left, keeping its right edge.
        setGeometry(x() - (w - width()), y(), w, height());
        return;
    }
    statusBGView_->setGeometry(width() - w, height() - 20, w, 20);
    statusLabel_->setGeometry(statusBGView_->geometry());
}
