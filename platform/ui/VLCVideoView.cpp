/*
 * Paints the newest picture of a shared sink and asks for a repaint when the sink's handler runs;
 * update() only schedules the paint, so several requests can merge into one.
 */
#include "platform/ui/VLCVideoView.h"

#include <QPainter>
#include <QPointer>

VLCVideoView::VLCVideoView(QWidget* parent)
    : QWidget(parent), sink_(std::make_shared<VLCPictureSink>()) {
    // Qt does not erase the background with this attribute, so paintEvent has to fill the whole
    // widget itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    QPointer<VLCVideoView> self(this);
    sink_->setPictureHandler([self] {
        if (self) {
            self->update();
        }
    });
}

VLCVideoView::~VLCVideoView() {
    // A player may outlive the view and keep the sink: it must not reach the view any more.
    sink_->setPictureHandler({});
}

void VLCVideoView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    const QImage picture = sink_->picture();
    if (picture.isNull()) {
        return;
    }
    // A 1920 x 1080 picture in a 400 x 400 widget is fitted to 400 x 225 and placed at y = (400 -
    // 225) / 2 = 87.
    QSize fitted = picture.size().scaled(size(), Qt::KeepAspectRatio);
    const QRect target(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2),
                       fitted);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, picture);
}
