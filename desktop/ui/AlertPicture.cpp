/*
 * Draws an alert's picture with an optional veil over it. setUrl() drops the old picture and asks
 * PreviewImages for the new one; the reply fills image_ and repaints, and until then paintEvent()
 * draws the default picture. The veil's alpha switches both the tint and the playing mark.
 */
#include "desktop/ui/AlertPicture.h"

#include <QPainter>
#include <filesystem>

#include "desktop/ui/PlayingMark.h"
#include "desktop/ui/PreviewImages.h"
#include "platform/foundation/StandardPaths.h"
#include "platform/http/WebUrl.h"
#include "platform/ui/ImageAssets.h"

namespace nimbrel {

AlertPicture::AlertPicture(QWidget* parent) : QWidget(parent) {
    setObjectName("alertPicture");
    playing_ = new PlayingMark(this);
    playing_->hide();
}

void AlertPicture::resizeEvent(QResizeEvent*) {
    playing_->centreIn(rect());
}

AlertPicture::~AlertPicture() = default;

QImage AlertPicture::defaultPicture() {
    return platform::ui::ImageAssets::image("ostrevanlive/ic_device_default");
}

std::string AlertPicture::firstImageUrl(const Alarms& alarm) {
    if (!alarm.images || alarm.images->empty() || alarm.images->front().url == "null") {
        return "";
    }
    return alarm.images->front().url;
}

void AlertPicture::setVeil(QColor veil) {
    veil_ = veil;
    playing_->setVisible(veil_.alpha() != 0);
    update();
}

void AlertPicture::setUrl(const std::string& url) {
    if (url == url_) {
        return;
    }
    url_ = url;
    image_ = QImage();
    update();
    if (!platform::isWebUrl(url)) {
        return;
    }
    const std::filesystem::path folder = platform::cachesDir() / "nimbrel_desk" / "alert-pictures";
    PreviewImages::load(
        url, this,
        [this, url](QImage image) {
            // The address may have changed while the picture was on its way: if A is asked for and
            // then B, the reply for A finds B in url_ and is dropped.
            if (url_ != url) {
                return;
            }
            image_ = std::move(image);
            setProperty("loaded", !image_.isNull());
            update();
        },
        folder);
}

void AlertPicture::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0x26, 0x32, 0x38));
    const QImage& shown = image_.isNull() ? defaultPicture() : image_;
    if (!shown.isNull()) {
        // Scaled to cover the box, centred.
        const QSize size = shown.size().scaled(this->size(), Qt::KeepAspectRatioByExpanding);
        // The scaled picture is at least as large as the box, so these offsets are zero or
        // negative. A 400 by 300 picture in a 160 by 90 box becomes 160 by 120 and starts at y =
        // -15.
        const QRect target(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2),
                           size);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, shown);
    }
    if (veil_.alpha() != 0) {
        painter.fillRect(rect(), veil_);
    }
}

}  // namespace nimbrel
