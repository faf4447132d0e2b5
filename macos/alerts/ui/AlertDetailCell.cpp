/*
 * Draws one alert as a fixed-size card and turns the alert's time text into the line under the
 * cover. The constructor places all children once at fixed positions and fills in a stand-by
 * picture and text. setModel() then passes the cover address to the shared image cache, which may
 * fill in the picture later, and sets the time text at once.
 */
#include "macos/alerts/ui/AlertDetailCell.h"

#include "macos/alerts/ui/AlertImageCache.h"
#include "macos/kit/CalenderUtil.h"
#include "platform/ui/ImageAssets.h"

AlertDetailCell::AlertDetailCell(QWidget* parent) : QWidget(parent) {
    setFixedSize(kRowWidth, 148);
    cellBackground_ = new QWidget(this);
    cellBackground_->setGeometry(rect());
    cellBackground_->setStyleSheet("background: white;");
    // The tile stands upright in the strip; 115.5 pt high rounds to 116 pixels.
    tile_ = new QWidget(cellBackground_);
    // Centred in the 200 by 148 card: 10 pixels are left at each side and 16 above and below.
    tile_->setGeometry(10, 16, 180, 116);
    tile_->setAutoFillBackground(true);
    QPalette p = tile_->palette();
    p.setColor(QPalette::Window, QColor(0x26, 0x32, 0x38));
    tile_->setPalette(p);
    cellBackground_->setStyleSheet("");
    cellBackground_->setAutoFillBackground(false);

    coverImage_ = new QLabel(tile_);
    coverImage_->setGeometry(0, 0, 180, 90);
    coverImage_->setScaledContents(true);
    coverImage_->setPixmap(QPixmap::fromImage(platform::ui::ImageAssets::image("default_image_")));

    alertTimeLabel_ = new QLabel(tile_);
    alertTimeLabel_->setGeometry(0, 93, 180, 15);
    QFont font = alertTimeLabel_->font();
    font.setPixelSize(14);
    font.setBold(true);
    alertTimeLabel_->setFont(font);
    alertTimeLabel_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    alertTimeLabel_->setStyleSheet("color: white; background: transparent;");
    alertTimeLabel_->setText("NOV.12-15");
}

void AlertDetailCell::setModel(const AlarmModel& model) {
    coverUrl_ = coverImageUrl(model.images);
    // The default image stays until the cover is there. If the card gets another alert meanwhile,
    // the cache drops the late picture of the earlier address.
    AlertImageCache::shared().setImage(coverImage_, coverUrl_,
                                       platform::ui::ImageAssets::image("default_image_"));
    // An alert without a time passes an empty text, which gives an empty label.
    alertTimeLabel_->setText(QString::fromStdString(timeDescWithString(model.ctime.value_or(""))));
}

std::string AlertDetailCell::timeDescWithString(std::string_view ctime) {
    // Fixed positions: a shorter text has no day and time to show.
    if (ctime.size() < 12) {
        return {};
    }
    // "20231112083000" splits into the day "20231112" and the clock "08:30"; the seconds are not
    // used.
    const std::string day = CalenderUtil::dateDescMonAndDay(ctime.substr(0, 8));
    const std::string clock =
        std::string(ctime.substr(8, 2)) + ":" + std::string(ctime.substr(10, 2));
    std::string shown = CalenderUtil::timeStrWith12Format(clock);
    // The hour after midnight reads "12:05 am" on a 12-hour clock.
    if (shown.size() == 8 && shown.compare(0, 3, "00:") == 0 && shown.compare(5, 3, " am") == 0) {
        shown.replace(0, 2, "12");
    }
    return day + " " + shown;
}
