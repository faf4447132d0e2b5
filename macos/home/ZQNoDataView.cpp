/*
 * Builds a white panel with a picture above a centred line of text, and places both by hand on
 * each resize.
 */
#include "macos/home/ZQNoDataView.h"

#include "macos/support/CameraUtils.h"
#include "platform/ui/ImageAssets.h"

ZQNoDataView::ZQNoDataView(QWidget* parent) : QWidget(parent) {
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    picture_ = new QLabel(this);
    picture_->setScaledContents(true);
    picture_->setPixmap(platform::ui::ImageAssets::pixmap("device_empty_"));
    info_ = new QLabel(QString::fromStdString(CameraLocalizedString("home_no_device_info")), this);
    QFont font = info_->font();
    font.setPixelSize(12);
    info_->setFont(font);
    info_->setAlignment(Qt::AlignCenter);
    info_->setStyleSheet("color: #263238; background: transparent;");
}

void ZQNoDataView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // At a width of 400 the picture starts at x = 160; the text begins at y = 232, 32 below the
    // picture's lower edge.
    picture_->setGeometry((width() - 80) / 2, 120, 80, 80);
    info_->setGeometry(0, 120 + 80 + 32, width(), 20);
}
