/*
 * Draws one alert as a card: the cover on top, the camera's name and the time beneath, and a shade
 * with a looping animation over the cover while the row is selected. The constructor builds the
 * parts and lays them out; setModel() then fills them and can be called again for another alert.
 * Covers go through the shared AlertImageCache, with a placeholder cropped by the same class for
 * the start. The context menu passes a refresh on to the delegate.
 */
#include "macos/alerts/ui/ZQAlertCell.h"

#include <QContextMenuEvent>
#include <QGraphicsDropShadowEffect>
#include <QPainter>
#include <cmath>

#include "macos/alerts/ui/AlertImageCache.h"
#include "macos/kit/ColorHex.h"
#include "macos/kit/RowCard.h"
#include "macos/support/CameraUtils.h"
#include "platform/ui/AnimationView.h"
#include "platform/ui/ImageAssets.h"

namespace {

const QColor kShade(0x26, 0x32, 0x38, 77);  // 0x263238 at 30 %

QImage placeholder() {
    return platform::ui::ImageAssets::image("default_image_");
}

}  // namespace

ZQAlertCell::ZQAlertCell(QWidget* parent) : QWidget(parent) {
    const RowCardParts card = buildRowCard(this);
    shadowStrip_ = card.shadowStrip;
    cellBackground_ = card.cellBackground;
    cameraName_ = card.cameraName;
    cameraName_->setText("Camera");
    // These getters create their part on first use, and the order counts: image() also makes the
    // shade that AnimationView() takes as its parent. layoutCard() needs all of them and so comes
    // last.
    image();
    alertTimeLabel();
    AnimationView();

    menu_ = new QMenu("cell's menu", this);
    QAction* refresh =
        menu_->addAction(QString::fromStdString(CameraLocalizedString("common_refresh")));
    connect(refresh, &QAction::triggered, this, [this] { refreshAction(); });
    setFixedHeight(kRowHeight);
    layoutCard();
}

QLabel* ZQAlertCell::image() {
    if (!image_) {
        image_ = new QLabel(cellBackground_);
        image_->setScaledContents(true);
        image_->setPixmap(QPixmap::fromImage(resizeImage(placeholder(), QSize(213, 86))));
        playShaowView_ = new QWidget(image_);
        playShaowView_->setAutoFillBackground(true);
        QPalette p = playShaowView_->palette();
        p.setColor(QPalette::Window, kShade);
        playShaowView_->setPalette(p);
        playShaowView_->hide();
    }
    return image_;
}

QLabel* ZQAlertCell::alertTimeLabel() {
    if (!alertTimeLabel_) {
        alertTimeLabel_ = new QLabel(cellBackground_);
        QFont font = alertTimeLabel_->font();
        font.setPixelSize(12);
        alertTimeLabel_->setFont(font);
        alertTimeLabel_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        alertTimeLabel_->setStyleSheet("color: #80868B; background: transparent;");
    }
    return alertTimeLabel_;
}

platform::ui::AnimationView* ZQAlertCell::AnimationView() {
    if (!animationView_) {
        animationView_ = new platform::ui::AnimationView(playShaowView_);
        animationView_->loadNamed("NMBPlaying");
        animationView_->setLoop(true);
        animationView_->setSpeed(1.0);
    }
    return animationView_;
}

void ZQAlertCell::setModel(const AlertSummarModel& model) {
    model_ = model;
    // Name and time change together: a model without a name leaves both texts as they were, while
    // selection and cover are still updated.
    if (model.cameraName && !model.cameraName->empty()) {
        cameraName_->setText(QString::fromStdString(*model.cameraName));
        alertTimeLabel_->setText(QString::fromStdString(model.alertTime.value_or("")));
    }
    if (model.isSelected) {
        cameraName_->setStyleSheet("color: #68BF39;");
        playShaowView_->show();
        AnimationView()->play();
    } else {
        cameraName_->setStyleSheet("color: black;");
        playShaowView_->hide();
        AnimationView()->stop();
    }
    AlertImageCache::shared().setImage(image_, model.coverImageURL.value_or(""), placeholder());
}

void ZQAlertCell::refreshAction() {
    if (delegate_) {
        delegate_->ZQAlertCellRefreshAction();
    }
}

// Finds the centred part of the source with the target's proportions, so that scaling fills the
// target without distortion. The larger of the two ratios decides. For 1920 x 1080 into 213 x 86
// the width ratio wins, the height is cut to 775, and the result starts at (0, 152). The source
// must not be empty, since both its sides are divisors.
QRect ZQAlertCell::resizeImageCut(QSize source, QSize target) {
    const int w = source.width(), h = source.height();
    const float rh = static_cast<float>(target.height()) / static_cast<float>(h);
    const float rw = static_cast<float>(target.width()) / static_cast<float>(w);
    int cutW = w, cutH = h;
    if (rh >= rw) {
        cutW = static_cast<int>(std::floor(static_cast<float>(target.width()) / rh));
    } else {
        cutH = static_cast<int>(std::floor(static_cast<float>(target.height()) / rw));
    }
    return QRect((w - cutW) / 2, (h - cutH) / 2, cutW, cutH);
}

QImage ZQAlertCell::resizeImage(const QImage& image, QSize size) {
    QImage out(size, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    // This test also protects the divisions in resizeImageCut(); the caller gets a transparent
    // picture of the requested size.
    if (image.isNull() || size.isEmpty()) {
        return out;
    }
    QPainter painter(&out);
    // Source mode copies the pixels with their alpha instead of blending them.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(QRect(QPoint(0, 0), size), image, resizeImageCut(image.size(), size));
    return out;
}

void ZQAlertCell::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutCard();
}

void ZQAlertCell::contextMenuEvent(QContextMenuEvent* event) {
    menu_->popup(event->globalPos());
}

void ZQAlertCell::layoutCard() {
    const QRect card = rect().adjusted(12, 7, -12, -7);
    cellBackground_->setGeometry(card);
    // QRect::bottom() is the last row inside the card, hence the + 1; the 20 px strip ends level
    // with the card's lower edge and lies behind it.
    shadowStrip_->setGeometry(card.x(), card.bottom() + 1 - 20, card.width(), 20);
    shadowStrip_->lower();
    const int w = card.width(), h = card.height();
    // The lowest 48 px are kept for the texts: the name takes 5 to 25 below the picture and the
    // time 25 to 40.
    image_->setGeometry(0, 0, w, std::max(0, h - 48));
    playShaowView_->setGeometry(image_->rect());
    animationView_->setGeometry((image_->width() - 24) / 2, (image_->height() - 24) / 2, 24, 24);
    cameraName_->setGeometry(15, image_->height() + 5, std::max(0, w - 20), 20);
    alertTimeLabel_->setGeometry(15, image_->height() + 25, 200, 15);
}
