/*
 * Draws a row of flat icon buttons and turns clicks into delegate calls. Two numberings run
 * through it: a button's tag fixes its action and its place, while its position in buttons_ picks
 * its look. build() fills buttons_ from one of the two look lists, and a click goes through
 * dispatch() to the delegate. Icons change only through the position-based update, play and pause
 * methods, so a caller working on an alert bar must count positions without the record button.
 */
#include "macos/live/ui/BottomControlView.h"

#include "macos/kit/ColorHex.h"
#include "platform/ui/ImageAssets.h"

// Indexed by position, in the order build() creates the buttons. The snapshot entry has the same
// picture twice, so toggling it flips the flag with no visible change.
const std::vector<BottomControlView::Look>& BottomControlView::liveLooks() {
    static const std::vector<Look> looks{
        {"icon_speaker-on_dark_", "icon_speaker-off_dark_"},
        {"icon_screenshots_dark_", "icon_screenshots_dark_"},
        {"icon_stop_dark_", "icon_play_dark_"},
        {"icon_record_dark_", "icon_record_color_"},
        {"icon_full-screen_white_", "icon_small-screen_white_"},
    };
    return looks;
}

// With no record entry, index 3 is full screen here. Reading the live list for an alert bar would
// put the record picture on that button.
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
    // A child widget paints its palette's Window colour only with this switched on.
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, colorWithRGB(0x393E40));
    setPalette(p);
    build(false);
}

void BottomControlView::initAlertMode() {
    build(true);
}

// Can run again on a bar in use: the old buttons are deleted first, the delegate stays, and every
// new button starts unselected.
void BottomControlView::build(bool alertmode) {
    for (Button& b : buttons_) {
        delete b.view;
    }
    buttons_.clear();
    alertmode_ = alertmode;
    const std::vector<Look>& looks = alertmode ? alertLooks() : liveLooks();
    for (int tag = 0; tag < 5; ++tag) {
        if (alertmode && tag == 3) {
            continue;  // the alert bar has no record button
        }
        Button b;
        b.tag = tag;
        b.view = new QPushButton(this);
        b.view->setFlat(true);
        b.view->setFocusPolicy(Qt::NoFocus);
        b.view->setIconSize(QSize(kButtonSize, kButtonSize));
        b.view->setStyleSheet("border: none; background: transparent;");
        // The tag is captured by value, so a click keeps its meaning even where tag and position
        // differ.
        connect(b.view, &QPushButton::clicked, this, [this, tag] { dispatch(tag); });
        // A child added to a widget already on screen stays hidden until shown, which matters when
        // initAlertMode() rebuilds a visible bar.
        b.view->show();
        buttons_.push_back(b);
        // Taken after the push, so skipped tags leave no gap: in the alert bar tag 4 gets position
        // 3 and reads looks[3].
        const size_t position = buttons_.size() - 1;
        setLook(static_cast<int>(position), looks[position].normal);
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
        case 3:
            delegate_->BottomControlViewRecordAction();
            break;
        case 4:
            delegate_->BottomControlViewFullScreenAction();
            break;
        default:
            break;
    }
}

// Checks the position against both the buttons and the list, as their lengths can differ: position
// 4 exists in the live list but not on an alert bar.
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

// Sets the state outright instead of toggling, so repeated calls do no harm. Position 2 is the
// play button in both modes.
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

// Does no range check; callers pass a position they have already checked. The name is kept because
// lookAt() can't read it back from the icon.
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
    // Play / stop alone at the left end; record, snapshot, speaker and full screen towards the
    // right, each placed by its tag from the strip's edges. The strip is the bar's top 48.
    const int y = (kStripHeight - kButtonSize) / 2;
    // In a bar 400 wide, y is 12 and x is 25 for tag 2, 186 for tag 3, 241 for tag 1, 296 for tag
    // 0 and 351 for full screen.
    for (const Button& b : buttons_) {
        int x = 0;
        switch (b.tag) {
            case 0:
                x = width() - 80 - kButtonSize;
                break;
            case 1:
                x = width() - 135 - kButtonSize;
                break;
            case 2:
                x = 25;
                break;
            case 3:
                x = width() - 190 - kButtonSize;
                break;
            default:
                x = width() - 25 - kButtonSize;
                break;
        }
        b.view->setGeometry(x, y, kButtonSize, kButtonSize);
    }
}
