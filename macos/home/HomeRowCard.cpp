/*
 * Builds the card that camera and group rows derive from, and lays it out. A subclass makes its
 * picture, hands it to attachPicture() in its constructor, and calls placeCard() from its
 * resizeEvent(). Both showSelected() and placeCard() use the dimming layer that attachPicture()
 * creates, so that call must come first.
 */
#include "macos/home/HomeRowCard.h"

#include "macos/kit/RowCard.h"
#include "platform/ui/AnimationView.h"

HomeRowCard::HomeRowCard(QWidget* parent) : QWidget(parent) {
    const RowCardParts card = buildRowCard(this);
    shadowStrip_ = card.shadowStrip;
    cellBackground_ = card.cellBackground;
    cameraName_ = card.cameraName;
    cameraName_->setStyleSheet("color: palette(placeholder-text); background: transparent;");

    setFixedHeight(kRowHeight);
}

void HomeRowCard::attachPicture(QWidget* picture) {
    playShaowView_ = new QWidget(picture);
    // Drawn by the style sheet: the card's sheet would override a palette colour.
    playShaowView_->setAttribute(Qt::WA_StyledBackground);
    playShaowView_->setStyleSheet(QStringLiteral("background: rgba(38, 50, 56, 77);"));
    playShaowView_->hide();
}

// Made on first use; even showSelected(false) makes it, since stopping asks for it too. As a child
// of the dimming layer it is shown and hidden with that layer.
platform::ui::AnimationView* HomeRowCard::AnimationView() {
    if (!animationView_) {
        animationView_ = new platform::ui::AnimationView(playShaowView_);
        animationView_->loadNamed("NMBPlaying");
        animationView_->setContentMode(platform::ui::AnimationView::ContentMode::AspectFill);
        animationView_->setLoop(true);
        animationView_->setSpeed(1.0);
        animationView_->setGeometry((playShaowView_->width() - 24) / 2,
                                    (playShaowView_->height() - 24) / 2, 24, 24);
    }
    return animationView_;
}

void HomeRowCard::showSelected(bool selected) {
    cameraName_->setStyleSheet(selected ? "color: #68BF39; background: transparent;"
                                        : "color: #80868B; background: transparent;");
    playShaowView_->setVisible(selected);
    if (selected) {
        AnimationView()->play();
    } else {
        AnimationView()->stop();
    }
}

void HomeRowCard::placeCard(QWidget* picture, int nameRightInset) {
    // The card sits 7 in from the top and bottom and 12 from the sides.
    const QRect card(12, 7, std::max(0, width() - 24), std::max(0, height() - 14));
    cellBackground_->setGeometry(card);
    // The strip covers the card's last 20 pixels: in a 128-high row the card spans 7 to 120, so
    // the strip starts at 101.
    shadowStrip_->setGeometry(card.x(), card.bottom() + 1 - 20, card.width(), 20);
    shadowStrip_->lower();
    // From here on, positions count from the card's corner: a 114-high card gets an 86-high
    // picture above the footer, with the name at 89.
    const QRect pictureRect(0, 0, card.width(), std::max(0, card.height() - 28));
    picture->setGeometry(pictureRect);
    playShaowView_->setGeometry(0, 0, pictureRect.width(), pictureRect.height());
    if (animationView_) {
        animationView_->setGeometry((pictureRect.width() - 24) / 2, (pictureRect.height() - 24) / 2,
                                    24, 24);
    }
    cameraName_->setGeometry(15, card.height() - 5 - 20,
                             std::max(0, card.width() - 15 - nameRightInset), 20);
}
