#include "macos/kit/CameraStatusView.h"

#include <QPainter>
#include <array>

#include "macos/kit/ColorHex.h"
#include "macos/support/CameraUtils.h"

namespace {

struct StatusLook {
    const char* key;
    std::uint32_t colour;
};

// Index = status − 1.
constexpr std::array<StatusLook, 7> kLooks{{
    {"home_online", 0x2BB673},
    {"home_offline", 0x9AA5AA},
    {"set_off", 0x61727A},
    {"set_upgrading", 0x2196F3},
    {"home_connecting", 0xF5A623},
    {"common_deleted", 0xE53935},
    {"home_connecting", 0xF5A623},
}};

}  // namespace

CameraStatusView::CameraStatusView(QWidget* parent) : QLabel(parent) {
    setAlignment(Qt::AlignCenter);
    QFont f = font();
    f.setPixelSize(11);
    f.setBold(true);
    setFont(f);
    QPalette p = palette();
    p.setColor(QPalette::WindowText, Qt::white);
    setPalette(p);
}

void CameraStatusView::updateStatus(std::int64_t status) {
    if (status < 1 || status > static_cast<std::int64_t>(kLooks.size())) {
        return;
    }
    const StatusLook& look = kLooks[static_cast<std::size_t>(status - 1)];
    status_ = status;
    fill_ = colorWithRGB(look.colour);
    setText(QString::fromStdString(CameraUtils::localizedString(look.key)));
    update();
}

void CameraStatusView::paintEvent(QPaintEvent* event) {
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill_);
        const double radius = height() / 2.0;
        painter.drawRoundedRect(QRectF(rect()), radius, radius);
    }
    QLabel::paintEvent(event);
}
