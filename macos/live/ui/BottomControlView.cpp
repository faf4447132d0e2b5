#include "macos/live/ui/BottomControlView.h"

#include "platform/ui/ImageAssets.h"

const std::vector<BottomControlView::Look>& BottomControlView::liveLooks() {
    static const std::vector<Look> looks{
        {"icon_speaker-on_dark_", "icon_speaker-off_dark_"},
        {"icon_screenshots_dark_", "icon_screenshots_dark_"},
        {"icon_stop_dark_", "icon_play_dark_"},
        {"icon_record_dark_", "icon_record_dark_"},
        {"icon_full-screen_white_", "icon_small-screen_white_"},
    };
    return looks;
}

const std::vector<BottomControlView::Look>& BottomControlView::alertLooks() {
    static const std::vector<Look> looks{
        {"icon_speaker-on_dark_", "icon_speaker-off_dark_"},
        {"icon_screenshots_dark_", "icon_screenshots_dark_"},
        {"icon_stop_dark_", "icon_play_dark_"},
        {"icon_full-screen_white_", "icon_small-screen_white_"},
    };
    return looks;
}

BottomControlView::BottomControlView(QWidget* parent) : QWidget(parent) {
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(0x26, 0x32, 0x38));
    setPalette(p);
}

void BottomControlView::initAlertMode() {
    for (Button& b : buttons_) {
        delete b.view;
    }
    buttons_.clear();
    const int tags[] = {0, 1, 2, 4};
    for (int position = 0; position < 4; ++position) {
        Button b;
        b.tag = tags[position];
        b.view = new QPushButton(this);
        b.view->setFlat(true);
        b.view->setFocusPolicy(Qt::NoFocus);
        b.view->setIconSize(QSize(24, 24));
        b.view->setStyleSheet("border: none; background: transparent;");
        const int tag = b.tag;
        connect(b.view, &QPushButton::clicked, this, [this, tag] { dispatch(tag); });
        b.view->show();
        buttons_.push_back(b);
        setLook(position, alertLooks()[static_cast<size_t>(position)].normal);
    }
    layoutButtons();
}

void BottomControlView::dispatch(int tag) {
    if (!delegate_) {
        return;
    }
    switch (tag) {
        case 0:
            delegate_->BottomControlViewMuteAction();
            break;
        case 1:
            delegate_->BottomControlViewSnapAction();
            break;
        case 2:
            delegate_->BottomControlViewPlayAction();
            break;
        case 4:
            delegate_->BottomControlViewFullScreenAction();
            break;
        default:
            break;
    }
}

void BottomControlView::updateIcon(int position, const std::vector<Look>& looks) {
    if (position < 0 || position >= buttonCount() || position >= static_cast<int>(looks.size())) {
        return;
    }
    Button& b = buttons_[static_cast<size_t>(position)];
    b.selected = !b.selected;
    const Look& look = looks[static_cast<size_t>(position)];
    setLook(position, b.selected ? look.selected : look.normal);
}

void BottomControlView::updateIconAtIndex(int position) {
    updateIcon(position, liveLooks());
}

void BottomControlView::updateAlertIconAtIndex(int position) {
    updateIcon(position, alertLooks());
}

void BottomControlView::playIcon() {
    if (buttonCount() > 2) {
        buttons_[2].selected = true;
        setLook(2, "icon_play_dark_");
    }
}

void BottomControlView::pauseIcon() {
    if (buttonCount() > 2) {
        buttons_[2].selected = false;
        setLook(2, "icon_stop_dark_");
    }
}

QPushButton* BottomControlView::buttonAt(int position) const {
    return position >= 0 && position < buttonCount() ? buttons_[static_cast<size_t>(position)].view
                                                     : nullptr;
}

int BottomControlView::tagAt(int position) const {
    return position >= 0 && position < buttonCount() ? buttons_[static_cast<size_t>(position)].tag
                                                     : -1;
}

bool BottomControlView::isSelectedAt(int position) const {
    return position >= 0 && position < buttonCount() &&
           buttons_[static_cast<size_t>(position)].selected;
}

std::string BottomControlView::lookAt(int position) const {
    return position >= 0 && position < buttonCount() ? buttons_[static_cast<size_t>(position)].look
                                                     : std::string();
}

void BottomControlView::setLook(int position, const std::string& look) {
    Button& b = buttons_[static_cast<size_t>(position)];
    b.look = look;
    b.view->setIcon(platform::ui::ImageAssets::icon(look));
}

void BottomControlView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutButtons();
}

void BottomControlView::layoutButtons() {
    // Speaker, snapshot and play from the left; full screen at the right.
    const int size = 32, y = (height() - size) / 2;
    for (int position = 0; position < buttonCount(); ++position) {
        QPushButton* view = buttons_[static_cast<size_t>(position)].view;
        if (buttons_[static_cast<size_t>(position)].tag == 4) {
            view->setGeometry(width() - 20 - size, y, size, size);
        } else {
            view->setGeometry(20 + position * (size + 16), y, size, size);
        }
    }
}
