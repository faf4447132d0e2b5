/*
 * Shows one group on the shared card, with a delete button that reports to the delegate.
 * setModel() keeps a copy of the group, and deleAction() later takes the id from it.
 */
#include "macos/home/QuadTableCell.h"

#include "macos/home/QuadCoverView.h"
#include "platform/ui/ImageAssets.h"

QuadTableCell::QuadTableCell(QWidget* parent) : HomeRowCard(parent) {
    image_ = new QuadCoverView(cellBackground());
    // Put below its siblings so that the card's name label stays visible.
    image_->lower();
    attachPicture(image_);
    deleBtn_ = new QPushButton(cellBackground());
    deleBtn_->setFlat(true);
    deleBtn_->setIcon(platform::ui::ImageAssets::icon("icon_delete_mid_small"));
    deleBtn_->setIconSize(QSize(20, 20));
    deleBtn_->setStyleSheet("border: none; background: transparent;");
    connect(deleBtn_, &QPushButton::clicked, this, [this] { deleAction(); });
}

void QuadTableCell::setModel(const QuadTableModel& model) {
    model_ = model;
    cameraName()->setText(QString::fromStdString(model.groupName.value_or("")));
    showSelected(model.isSelected);
    image_->setCameraList(model.cameraList);
}

void QuadTableCell::deleAction() {
    if (delegate_) {
        // The group is identified by its time stamp, not its name.
        delegate_->QuadTableCellDeleAction(model_.timeStamp);
    }
}

void QuadTableCell::resizeEvent(QResizeEvent* event) {
    HomeRowCard::resizeEvent(event);
    // Leaves 4 pixels between the name and the 20-wide button.
    placeCard(image_, 24);
    const QWidget* card = cellBackground();
    // Flush with the card's right edge, centred on the name's line.
    deleBtn_->setGeometry(card->width() - 20, card->height() - 5 - 20, 20, 20);
}
