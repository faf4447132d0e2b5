/*
 * Draws a placeholder and brings in an image supplied later. paintEvent() records the first frame
 * in drawn_, and setImage() decides by it whether to show the image at once or to animate opacity_
 * from 0 to 1, repainting at each step.
 */
#include "desktop/ui/FadeInImagePlaceholder.h"

#include <QPainter>
#include <QVariantAnimation>

namespace nimbrel {

FadeInImagePlaceholder::FadeInImagePlaceholder(QImage placeholder,
                                               std::chrono::milliseconds duration, QWidget* parent)
    : QWidget(parent), placeholder_(std::move(placeholder)), duration_(duration) {}

void FadeInImagePlaceholder::setImage(QImage image) {
    if (image.isNull()) {
        return;
    }
    image_ = std::move(image);
    if (!drawn_) {
        opacity_ = 1;  // ready before the first frame: no fade
        update();
        return;
    }
    // A later image starts its own fade. Deleting the old animation stops it, so two never drive
    // opacity_ together.
    delete fade_;
    fade_ = new QVariantAnimation(this);
    fade_->setStartValue(0.0);
    fade_->setEndValue(1.0);
    fade_->setDuration(static_cast<int>(duration_.count()));
    connect(fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        opacity_ = value.toDouble();
        update();
    });
    fade_->start();
}

void FadeInImagePlaceholder::paintEvent(QPaintEvent*) {
    drawn_ = true;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // At opacity 0.3 the placeholder is drawn at 0.7 and the image over it at 0.3.
    if (opacity_ < 1 && !placeholder_.isNull()) {
        painter.setOpacity(1 - opacity_);
        painter.drawImage(rect(), placeholder_);
    }
    if (!image_.isNull() && opacity_ > 0) {
        painter.setOpacity(opacity_);
        painter.drawImage(rect(), image_);
    }
}

}  // namespace nimbrel
