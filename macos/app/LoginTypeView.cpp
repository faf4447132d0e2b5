/*
 * Shows two text buttons, email and phone, of which one is chosen, with a bar under the chosen
 * one. A press calls the owner's callback and then select, which switches buttons and bars
 * together. The selected flag of the buttons is the only record of the current choice.
 */
#include "macos/app/LoginTypeView.h"

#include "macos/kit/ColorHex.h"
#include "macos/kit/KVRBAnswerButton.h"
#include "macos/support/CameraUtils.h"

LoginTypeView::LoginTypeView(QWidget* parent) : QWidget(parent) {
    loadNib();
}

void LoginTypeView::loadNib() {
    makeBtns();
}

void LoginTypeView::makeBtns() {
    auto make = [this](const char* key) {
        auto* b = new KVRBAnswerButton(this);
        b->setHasBorder(false);
        b->setNoSep(true);
        b->setCanSelected(false);
        b->setBackgroundNormalColor(Qt::transparent);
        b->setBackgroundHoverColor(Qt::transparent);
        b->setBackgroundHighlightColor(Qt::transparent);
        b->setBackgroundSelectedColor(Qt::transparent);
        b->setNormalColor(QColor(Qt::lightGray));
        b->setHoverColor(mainColorWithAlpha(0.4));
        b->setHighlightColor(mainColor());
        b->setSelectedColor(mainColor());
        b->setTitleFontSize(13);
        b->setTitle(QString::fromStdString(CameraLocalizedString(key)));
        b->updateButtonApperaceWithState(b->buttonState());
        return b;
    };
    emailBtn_ = make("login_email");
    phoneBtn_ = make("login_phone_number");
    emailBtn_->setAction([this](KVRBAnswerButton* b) { EmailBtnPress(b); });
    phoneBtn_->setAction([this](KVRBAnswerButton* b) { PhoneBtnPress(b); });
    auto bar = [this] {
        auto* v = new QWidget(this);
        v->setAutoFillBackground(true);
        QPalette pal = v->palette();
        pal.setColor(QPalette::Window, mainColor());
        v->setPalette(pal);
        v->resize(40, 2);
        return v;
    };
    indicatorView_ = bar();
    indicatorViewRight_ = bar();
    indicatorViewRight_->hide();
    // Email is the starting choice. It is set directly, so email_ is not called for it.
    emailBtn_->setIsSelected(true);
    emailBtn_->setButtonState(3);
    layoutChildren();
}

// Sets both sides in one go, so that exactly one button is selected and only its bar is visible.
void LoginTypeView::select(KVRBAnswerButton* chosen, KVRBAnswerButton* other, QWidget* bar,
                           QWidget* otherBar) {
    chosen->setIsSelected(true);
    chosen->setButtonState(3);
    other->setIsSelected(false);
    other->setButtonState(0);
    bar->show();
    otherBar->hide();
}

void LoginTypeView::EmailBtnPress(KVRBAnswerButton*) {
    // Pressing the chosen button again must not repeat the callback.
    if (emailBtn_->isSelected()) {
        return;
    }
    // The callback is optional and runs before the switch, so while it runs the buttons still show
    // the former choice.
    if (email_) {
        email_();
    }
    select(emailBtn_, phoneBtn_, indicatorView_, indicatorViewRight_);
}

void LoginTypeView::PhoneBtnPress(KVRBAnswerButton*) {
    if (phoneBtn_->isSelected()) {
        return;
    }
    if (phoneNum_) {
        phoneNum_();
    }
    select(phoneBtn_, emailBtn_, indicatorViewRight_, indicatorView_);
}

// Chooses phone from code by the same path as a click, callback included; nothing happens if phone
// is already chosen.
void LoginTypeView::phoneType() {
    PhoneBtnPress(phoneBtn_);
}

void LoginTypeView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutChildren();
}

// Keeps 10 below the buttons for the bars and centres each bar under its half. At 300 by 40 the
// buttons are 150 by 30 and the bars start at 55 and 205, at height 32. With an odd width the
// right button takes the extra pixel.
void LoginTypeView::layoutChildren() {
    const int half = width() / 2;
    const int h = std::max(0, height() - 10);
    emailBtn_->setGeometry(0, 0, half, h);
    phoneBtn_->setGeometry(half, 0, width() - half, h);
    indicatorView_->setGeometry(half / 2 - 20, h + 2, 40, 2);
    indicatorViewRight_->setGeometry(half + (width() - half) / 2 - 20, h + 2, 40, 2);
}
