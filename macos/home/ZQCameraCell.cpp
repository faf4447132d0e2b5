/*
 * Shows one camera on the shared card, with its preview, name, status badge and a refresh menu.
 * setModel() updates the first three from a copied model, and showPicture() is the one place that
 * scales and sets the picture. Refresh requests go to the delegate and carry no camera id.
 */
#include "macos/home/ZQCameraCell.h"

#include <QContextMenuEvent>

#include "macos/kit/CameraStatusView.h"
#include "macos/kit/NMBCameraPreviewManager.h"
#include "macos/kit/ZLImage.h"
#include "macos/support/CameraUtils.h"

ZQCameraCell::ZQCameraCell(QWidget* parent) : HomeRowCard(parent) {
    image_ = new QLabel(cellBackground());
    image_->setScaledContents(true);
    image_->lower();
    attachPicture(image_);
    // Gives the row a picture before its first setModel().
    showPicture(ZLImage::defaultPlaceHolder());
    statusView_ = new CameraStatusView(cellBackground());
    cameraName()->setText(QStringLiteral("Camera"));
    menu_ = new QMenu(QStringLiteral("cell's menu"), this);
    QAction* refresh =
        menu_->addAction(QString::fromStdString(CameraLocalizedString("common_refresh")));
    connect(refresh, &QAction::triggered, this, [this] { refreshAction(); });
}

void ZQCameraCell::setModel(const CameraViewModel& model) {
    model_ = model;
    // Rows are reused: the name is always set, an unnamed camera's to its id.
    cameraName()->setText(QString::fromStdString(model.shownName()));
    statusView_->updateStatus(model.status);
    showSelected(model.isSelected);
    auto preview =
        NMBCameraPreviewManager::sharedManager().previewImageWithCameraId(model.cameraID);
    // A missing or null preview falls back to the placeholder, so a reused row does not keep
    // another camera's picture.
    showPicture(preview && !preview->isNull() ? *preview : ZLImage::defaultPlaceHolder());
}

void ZQCameraCell::showPicture(const QImage& picture) {
    shownImage_ = NMBCameraPreviewManager::sharedManager().resizeImage(picture, kPictureSize);
    image_->setPixmap(QPixmap::fromImage(shownImage_));
}

void ZQCameraCell::refreshAction() {
    if (delegate_) {
        delegate_->ZQCameraCellRefreshAction();
    }
}

void ZQCameraCell::resizeEvent(QResizeEvent* event) {
    HomeRowCard::resizeEvent(event);
    placeCard(image_, 5);
    const QWidget* card = cellBackground();
    // On the picture's lower right corner: 8 in from the card's right, 36 above its bottom.
    statusView_->setGeometry(card->width() - 8 - 64, card->height() - 36 - 20, 64, 20);
    // The badge overlaps the picture, in a 114-high card from 58 to 78 of the picture's 86, so it
    // has to stay on top.
    statusView_->raise();
}

void ZQCameraCell::contextMenuEvent(QContextMenuEvent* event) {
    // popup() returns at once, so the menu has to outlive this call; it is a child of the cell.
    menu_->popup(event->globalPos());
}
