/*
 * Draws a fixed-height row with a centred label on a white rounded card, and passes a tap to the
 * tap_ callback when one is set.
 */
#include "macos/home/CreatGroupCell.h"

#include "macos/support/CameraUtils.h"

CreatGroupCell::CreatGroupCell(QWidget* parent) : QWidget(parent) {
    card_ = new QWidget(this);
    card_->setObjectName("createCard");
    // The object-name selector keeps this style from cascading to the title inside the card.
    card_->setStyleSheet("#createCard { background: white; border-radius: 5px; }");
    title_ = new QLabel(QStringLiteral("+ ") +
                            QString::fromStdString(CameraLocalizedString("quadScreen_creatGroup")),
                        card_);
    QFont font = title_->font();
    font.setPixelSize(13);
    font.setBold(true);
    title_->setFont(font);
    title_->setAlignment(Qt::AlignCenter);
    title_->setStyleSheet("color: #68BF39; background: transparent;");
    setFixedHeight(kRowHeight);
}

void CreatGroupCell::tap() {
    if (tap_) {
        tap_();
    }
}

void CreatGroupCell::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A 300-pixel-wide row gives a 276-pixel card; the clamp prevents negative sizes. The title is
    // sized from the card, so the card goes first.
    card_->setGeometry(12, 5, std::max(0, width() - 24), std::max(0, height() - 10));
    title_->setGeometry(0, 0, card_->width(), card_->height());
}
