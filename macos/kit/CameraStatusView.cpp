#include "macos/kit/CameraStatusView.h"

#include <array>

#include "macos/support/CameraUtils.h"

namespace {

struct Badge {
    unsigned status;
    unsigned rgb;
    const char* key;
};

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
    statusBGView_->setStyleSheet(
        QStringLiteral("#statusBG { background: #%1; border-radius: 2px; }")
            .arg(rgb, 6, 16, QLatin1Char('0')));
    statusLabel_->setText(QString::fromStdString(CameraLocalizedString(key)));
}

void CameraStatusView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    statusBGView_->setGeometry(width() - 64, height() - 20, 64, 20);
    // The word may run a little past the box on either side.
    statusLabel_->setGeometry(statusBGView_->x() - 5, statusBGView_->y(), 74, 20);
}
