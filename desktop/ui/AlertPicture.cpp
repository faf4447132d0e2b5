#include "desktop/ui/AlertPicture.h"

#include <QPainter>
#include <filesystem>

#include "desktop/core/DioManager.h"
#include "desktop/ui/PlayingMark.h"
#include "platform/crypto/Crypto.h"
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

AlertPicture::~AlertPicture() {
    *alive_ = false;
}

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
    const std::filesystem::path file = platform::cachesDir() / "nimbrel_desk" / "alert-pictures" /
                                       (platform::sha256Hex(url) + ".img");
    std::weak_ptr<bool> alive = alive_;
    auto show = [this, alive, url, file] {
        if (!alive.lock() || url_ != url) {
            return;
        }
        image_ = QImage(QString::fromStdString(file.string()));
        setProperty("loaded", !image_.isNull());
        update();
    };
    std::error_code error;
    if (std::filesystem::exists(file, error)) {
        show();
        return;
    }
    DioManager::getInstance().download(
        url, file.string(), [](const std::string&) {}, show);
}

void AlertPicture::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0x26, 0x32, 0x38));
    const QImage& shown = image_.isNull() ? defaultPicture() : image_;
    if (!shown.isNull()) {
        // Scaled to cover the box, centred.
        const QSize size = shown.size().scaled(this->size(), Qt::KeepAspectRatioByExpanding);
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
