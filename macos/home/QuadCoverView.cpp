/*
 * Draws up to four camera previews as labels split by white lines. The constructor creates tiles
 * and lines, setCameraList() refills the tiles from the preview manager, and resizeEvent() alone
 * positions them.
 */
#include "macos/home/QuadCoverView.h"

#include "macos/kit/NMBCameraPreviewManager.h"
#include "macos/kit/ZLImage.h"

QuadCoverView::QuadCoverView(QWidget* parent) : QWidget(parent) {
    const QPixmap placeholder = QPixmap::fromImage(ZLImage::defaultPlaceHolder());
    for (int i = 0; i < 4; ++i) {
        auto* tile = new QLabel(this);
        tile->setScaledContents(true);
        tile->setPixmap(placeholder);
        picArray_.push_back(tile);
    }
    hLine_ = new QWidget(this);
    vLine_ = new QWidget(this);
    for (QWidget* line : {hLine_, vLine_}) {
        line->setStyleSheet("background: white;");
    }
}

void QuadCoverView::setCameraList(const std::vector<singleCameraModel>& cameras) {
    cameraList_ = cameras;
    // The tiles are emptied first, so a reused cover keeps no picture from its former group.
    for (QLabel* tile : picArray_) {
        tile->clear();
        tile->setStyleSheet("background: #CFD8DC;");
    }
    auto& previews = NMBCameraPreviewManager::sharedManager();
    for (const singleCameraModel& camera : cameras) {
        // Positions 1 to 4 become indices 0 to 3; others are skipped to stay inside picArray_. Of
        // two cameras with the same position, the later one wins.
        if (camera.viewINndex < 1 || camera.viewINndex > 4) {
            continue;
        }
        auto preview = previews.previewImageWithCameraId(camera.cameraID);
        const QImage picture =
            preview && !preview->isNull() ? *preview : ZLImage::defaultPlaceHolder();
        picArray_[static_cast<size_t>(camera.viewINndex - 1)]->setPixmap(
            QPixmap::fromImage(previews.resizeImage(picture, kTileSize)));
    }
}

void QuadCoverView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // One pixel is left for each line: a 197 x 85 cover gives midX 98 and midY 42, and four tiles
    // of 98 x 42.
    const int midX = width() / 2;
    const int midY = height() / 2;
    picArray_[0]->setGeometry(0, 0, midX, midY);
    picArray_[1]->setGeometry(midX + 1, 0, width() - midX - 1, midY);
    picArray_[2]->setGeometry(0, midY + 1, midX, height() - midY - 1);
    picArray_[3]->setGeometry(midX + 1, midY + 1, width() - midX - 1, height() - midY - 1);
    hLine_->setGeometry(0, midY, width(), 1);
    vLine_->setGeometry(midX, 0, 1, height());
    hLine_->raise();
    vLine_->raise();
}
