/*
 * Provides a picker button that shows the current choice and opens a column of the other choices
 * above it, either a camera's qualities or play rates. The column holds ResolutionArray_ without
 * the selected entry, and a click's index is looked up in that same filtered list before the
 * string goes to didSel_. The click itself does not change the selection; loadResolution does.
 * Opening and closing change only the widget's height, and the resize places the buttons again.
 */
#include "macos/live/ui/ZQResolutionView.h"

#include <algorithm>

#include "macos/kit/ColorHex.h"
#include "macos/kit/DisplayUtils.h"
#include "macos/kit/ZQButton.h"
#include "macos/live/CameraFacadeLink.h"
#include "macos/live/CameraStatusManager.h"

namespace {

constexpr int kButtonWidth = 48;
constexpr int kButtonHeight = 24;
constexpr int kGap = 5;

ZQButton* pickerButton(QWidget* parent, const QColor& background) {
    auto* button = new ZQButton(QString(), parent);
    button->setTitleColor(Qt::white);
    button->setTitleFontSize(12);
    button->setCorRadis(2);
    button->setBgColor(background);
    button->updateButtonApperaceWithState(0);
    return button;
}

}  // namespace

ZQResolutionView::ZQResolutionView(QWidget* parent) : QWidget(parent) {
    build();
}

ZQResolutionView::ZQResolutionView(const std::string& cameraID, QWidget* parent)
    : QWidget(parent), cameraID_(cameraID) {
    build();
}

void ZQResolutionView::build() {
    // Children outside the bounds are clipped: the options hide while collapsed.
    SelBtn_ = pickerButton(this, colorWithRGB(0xFFFFFF, 0.4));
    SelBtn_->setTitle(QStringLiteral("x1"));
    SelBtn_->setAction([this] { toggleAction(); });
    // SelBtn_ must exist by now, since the layout uses it without a check.
    layoutButtons();
}

void ZQResolutionView::initWithPlayRateMode() {
    // In this mode the entries are their own titles, so no quality name is looked up.
    playRateMode_ = true;
    ResolutionArray_ = {"x1", "x2", "x4"};
    selectedQuliNum_ = "x1";
    SelBtn_->setTitle(QStringLiteral("x1"));
}

void ZQResolutionView::loadCameraParamWithCameraID(const std::string& cameraID) {
    show();
    setHeight(kCollapsedHeight);
    isExpand_ = false;
    // Another camera may offer a different number of choices, and toggleAction creates buttons
    // only while the list is empty.
    clearOptions();
    cameraID_ = cameraID;
    ResolutionArray_.clear();
    const auto facade = cameraFacade();
    if (const auto qualities = facade->getCameraReslutionArray(cameraID)) {
        for (const QualityModel& q : *qualities) {
            ResolutionArray_.push_back(q.number);
        }
    }
    // A choice stored for this camera wins; the facade's default is asked for only without one.
    std::optional<std::string> choice =
        CameraStatusManager::shareInstance().readResolutionWithDid(cameraID);
    if (!choice) {
        choice = facade->getDefaultCameraReslutionNum(cameraID);
    }
    loadResolution(choice.value_or(""));
}

void ZQResolutionView::loadResolution(const std::string& text) {
    selectedQuliNum_ = text;
    SelBtn_->setTitle(QString::fromStdString(getResolutionName(text)));
}

std::string ZQResolutionView::getResolutionName(const std::string& text) const {
    if (playRateMode_) {
        return text;
    }
    // A quality missing from the loaded list gives an empty title, so the list has to be filled
    // before loadResolution is called.
    const bool listed =
        std::find(ResolutionArray_.begin(), ResolutionArray_.end(), text) != ResolutionArray_.end();
    return listed ? DisplayUtils::resolutionDisplayNameWithQualityNum(text) : std::string();
}

// Keeps the order of ResolutionArray_, since positions here serve as button tags. With x1, x2 and
// x4 and x2 selected, x1 is 0 and x4 is 1.
std::vector<std::string> ZQResolutionView::offered() const {
    std::vector<std::string> out;
    for (const std::string& choice : ResolutionArray_) {
        if (choice != selectedQuliNum_) {
            out.push_back(choice);
        }
    }
    return out;
}

void ZQResolutionView::toggleAction() {
    if (isExpand_) {
        // Collapsing keeps the option buttons for the next opening.
        setHeight(kCollapsedHeight);
        isExpand_ = false;
        return;
    }
    const std::vector<std::string> choices = offered();
    // Buttons are made at the first opening and reused. A tag stands for a position, not a choice,
    // so the titles are set again at each opening to follow the current selection.
    if (btnArray_.empty()) {
        for (size_t i = 0; i < choices.size(); ++i) {
            ZQButton* button = pickerButton(this, colorWithRGB(0x263238, 0.6));
            button->setTag(static_cast<std::int64_t>(i));
            button->setAction(
                [this](KVRBAnswerButton* sender) { SelAction(static_cast<int>(sender->tag())); });
            button->show();
            btnArray_.push_back(button);
        }
    }
    for (size_t i = 0; i < choices.size() && i < btnArray_.size(); ++i) {
        btnArray_[i]->setTitle(
            QString::fromStdString(playRateMode_ ? choices[i] : getResolutionName(choices[i])));
    }
    // Two choices give 24 * 2 + 24 + 5 = 77.
    setHeight(kButtonHeight * static_cast<int>(choices.size()) + kButtonHeight + kGap);
    isExpand_ = true;
}

void ZQResolutionView::SelAction(int tag) {
    // A local copy, so the string passed to the callback stays valid even if the callback changes
    // the selection or reloads the list.
    const std::vector<std::string> choices = offered();
    if (tag < 0 || tag >= static_cast<int>(choices.size()) || !didSel_) {
        return;
    }
    didSel_(choices[static_cast<size_t>(tag)]);
    // The callback may already have collapsed the picker; toggling without this check would open
    // it again.
    if (isExpand_) {
        toggleAction();
    }
}

// Takes the same path as a click. The current selection and unknown texts are not in the offered
// list, so they do nothing.
void ZQResolutionView::choose(const std::string& text) {
    const std::vector<std::string> choices = offered();
    const auto at = std::find(choices.begin(), choices.end(), text);
    if (at != choices.end()) {
        SelAction(static_cast<int>(at - choices.begin()));
    }
}

std::string ZQResolutionView::shown() const {
    return SelBtn_->title().toStdString();
}

void ZQResolutionView::clearOptions() {
    for (ZQButton* button : btnArray_) {
        delete button;
    }
    // An empty list is what makes toggleAction build new buttons, and it keeps the layout off the
    // deleted ones.
    btnArray_.clear();
}

void ZQResolutionView::setHeight(int height) {
    // The bottom edge stays where the owner pinned it: the selector grows upward.
    const QRect g = geometry();
    // QRect::bottom() is y + height - 1, hence the + 1. At y 100 and height 24, growing to 77
    // gives y 47, and the lower edge stays at 124.
    setGeometry(g.x(), g.bottom() + 1 - height, g.width(), height);
}

void ZQResolutionView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutButtons();
}

void ZQResolutionView::layoutButtons() {
    const int x = (width() - kButtonWidth) / 2;
    const int selTop = height() - kButtonHeight;
    SelBtn_->setGeometry(x, selTop, kButtonWidth, kButtonHeight);
    // Options stack upward from the main button. At height 77 the main button is at y 53 and the
    // options at 24 and 0; at height 24 they would land at -29 and -53, out of sight.
    int bottom = selTop - kGap;
    for (ZQButton* button : btnArray_) {
        button->setGeometry(x, bottom - kButtonHeight, kButtonWidth, kButtonHeight);
        bottom -= kButtonHeight;
    }
}
