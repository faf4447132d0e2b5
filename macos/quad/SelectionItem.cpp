/*
 * Draws one camera as a selectable card: its picture, its name on a strip and a round mark with
 * the tile number, all beneath a transparent button that takes the clicks. A click only reports
 * the camera id through the callback; the mark changes when setModel, setSelectedWithIndex or
 * unselected is called. A card can be given another camera at any time through setModel.
 */
#include "macos/quad/SelectionItem.h"

#include <algorithm>

#include <QLabel>

#include "macos/kit/ColorHex.h"
#include "macos/kit/NMBCameraPreviewManager.h"
#include "macos/kit/ZLImage.h"
#include "macos/kit/ZQButton.h"
#include "macos/quad/QuadLooks.h"
#include "macos/registry/DevicesManager.h"

SelectionItem::SelectionItem(QWidget* parent) : QWidget(parent) {
    setFixedSize(Width, Height);
    bgView_ = new QWidget(this);
    bgView_->setGeometry(0, 0, Width, Height);
    quadFill(bgView_, Qt::white);
    quadShadow(bgView_, 3);

    // Made before the name and the mark, so both are stacked above the picture.
    cover_ = new QLabel(bgView_);
    cover_->setGeometry(0, 0, Width, Height);
    name_ = new QLabel(bgView_);
    // The strip ends at most at Width - 36, which leaves 10 points before the mark's left edge at
    // Width - 26.
    name_->setGeometry(8, Height - 22, Width - 44, 18);
    // White on a dark strip: readable over any picture, the light stand-in of a camera that
    // has none yet included.
    name_->setStyleSheet(
        QStringLiteral("color: white; background: rgba(0, 0, 0, 150); border-radius: 3px;"));
    name_->setContentsMargins(4, 0, 4, 0);

    selBtn_ = new ZQButton(bgView_);
    selBtn_->setGeometry(Width - 6 - 20, (Height - 20) / 2, 20, 20);
    selBtn_->setCanSelected(false);
    selBtn_->setCannotHover(true);
    selBtn_->setTitleFontSize(12);
    // Half of the button's 20 points, which makes it a circle; all four states need it to keep the
    // shape.
    selBtn_->setCornerNormalRadius(10);
    selBtn_->setCornerHoverRadius(10);
    selBtn_->setCornerHighlightRadius(10);
    selBtn_->setCornerSelectedRadius(10);
    selBtn_->setBackgroundNormalColor(Qt::white);
    selBtn_->setBorderNormalWidth(2);
    selBtn_->setBorderNormalColor(colorWithRGB(0x5C737B));
    // White on the white fill: a number left over from an earlier selection does not show.
    selBtn_->setNormalColor(Qt::white);
    selBtn_->setBackgroundSelectedColor(mainColor());
    selBtn_->setBorderSelectedWidth(0);
    selBtn_->setSelectedColor(Qt::white);
    selBtn_->setHasBorder(true);
    selBtn_->setButtonState(0);

    // A sibling of bgView_ made after it, so it lies on top and receives the clicks, those over
    // the mark included.
    clickArea_ = new ZQButton(this);
    clickArea_->setGeometry(0, 0, Width, Height);
    clickArea_->setTitle(QString());
    clickArea_->setCanSelected(false);
    clickArea_->setFlat(true);
    clickArea_->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
    // The click area lies over the whole card: it paints nothing of its own in any state.
    clickArea_->setHasBorder(false);
    clickArea_->setBackgroundNormalColor(Qt::transparent);
    clickArea_->setBackgroundHoverColor(Qt::transparent);
    clickArea_->setBackgroundHighlightColor(Qt::transparent);
    clickArea_->setBackgroundSelectedColor(Qt::transparent);
    clickArea_->updateButtonApperaceWithState(0);
    // The id is read at click time, so a card given another camera reports the new one. Without a
    // callback the click is ignored.
    clickArea_->setAction([this] {
        if (selection_)
            selection_(cameraID_);
    });
}

void SelectionItem::setModel(const selectionModel& model) {
    model_ = model;
    setCameraID(model.cameraID);
    // Both cases are handled so that a mark left by the previous model is cleared.
    if (model.isSelected) {
        setSelectedWithIndex(model.playIndex);
    } else {
        unselected();
    }
}

void SelectionItem::setCameraID(const std::string& cameraID) {
    cameraID_ = cameraID;
    const auto info = DevicesManager::sharedInstance()->cameraInfomation(cameraID);
    // The camera list's name: the alias, else the id.
    const std::string alias = info ? info->devAliasName().value_or("") : std::string();
    name_->setText(QString::fromStdString(alias.empty() ? cameraID : alias));
    // Fits the strip to the new text: a short name gets a short strip, and a long one is cut at
    // Width - 44.
    name_->resize(std::min(Width - 44, name_->sizeHint().width()), name_->height());
    auto& previews = NMBCameraPreviewManager::sharedManager();
    const QImage picture =
        previews.previewImageWithCameraId(cameraID).value_or(ZLImage::defaultPlaceHolder());
    cover_->setPixmap(QPixmap::fromImage(previews.resizeImage(picture, QSize(Width, Height))));
}

// Calling this on a card already marked just replaces its number.
void SelectionItem::setSelectedWithIndex(std::int64_t index) {
    selBtn_->setTitle(QString::number(index));
    selBtn_->setButtonState(3);
}

void SelectionItem::unselected() {
    selBtn_->setButtonState(0);
}
