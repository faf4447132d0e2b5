// Before Qt, whose "emit" keyword would empty the log's own emit().
#include "macos/support/DLog.h"

#include "macos/live/ui/PtzControlView.h"

#include <QPainter>
#include <cstdio>

#include "macos/kit/ColorHex.h"
#include "macos/kit/ZQButton.h"
#include "macos/live/DeviceSdk.h"
#include "macos/support/AppVariable.h"
#include "platform/ui/ImageAssets.h"

namespace {

// One arrow's two image names and the direction code it sends. Tags and codes differ in order: tag
// 1 (left) sends 3 and tag 2 (down) sends 2, so a tag must go through this table.
struct ArrowRow {
    const char* normal;
    const char* highlight;
    std::int32_t command;
};

// By tag: up, left, down, right.
constexpr ArrowRow kArrows[4] = {
    {"icon_direction_up_light_", "icon_direction_up_color_", 1},
    {"icon_direction_left_light_", "icon_direction_left_color_", 3},
    {"icon_direction_down_light_", "icon_direction_down_color_", 2},
    {"icon_direction_right_light_", "icon_direction_right_color_", 4},
};

// The corner radius of 14 set in the constructor is half of this, which makes the buttons circles;
// change them together.
constexpr int kArrowSize = 28;
constexpr int kInset = 5;
constexpr std::int32_t kPtzMessage = 272;
constexpr std::int32_t kPtzPayloadSize = 16;

}  // namespace

PtzControlView::PtzControlView(const QRect& frame, const std::string& cameraID, QWidget* parent,
                               std::shared_ptr<DeviceSdk> sdk)
    : QWidget(parent), cameraID_(cameraID), sdk_(sdk ? std::move(sdk) : makeDeviceSdk()) {
    if (cameraID_.empty()) {
        cameraID_ = AppVariable::sharedInstance().currentCameraId().value_or("");
    }
    setAttribute(Qt::WA_TranslucentBackground);
    // The widget is still hidden, so Qt defers the resize event until it is shown and
    // layoutArrows() does not run on arrows that are still null. The constructor calls it itself
    // once all four exist.
    setGeometry(frame);
    // Half the width makes a square frame a full circle. The value is taken once; later resizes
    // move the arrows but keep this radius.
    radius_ = frame.width() / 2.0;
    for (int tag = 0; tag < 4; ++tag) {
        auto* button = new TouchDownBtn(QString(), this);
        button->setTag(tag);
        button->setNormalImage(platform::ui::ImageAssets::image(kArrows[tag].normal));
        button->setHighlightImage(platform::ui::ImageAssets::image(kArrows[tag].highlight));
        button->setHasBorder(true);
        button->setCanSelected(false);
        button->setBackgroundNormalColor(Qt::white);
        button->setBackgroundSelectedColor(Qt::white);
        button->setCornerNormalRadius(14);
        button->setCornerHoverRadius(14);
        button->setCornerHighlightRadius(14);
        // The click and the touch-down callback both end in touchDownAction(), so either one sends
        // a full step.
        button->setAction([this](KVRBAnswerButton* sender) { directAction(sender->tag()); });
        button->setTouchDown([this](std::int64_t t) { touchDownAction(t); });
        button->updateButtonApperaceWithState(0);
        arrows_[static_cast<size_t>(tag)] = button;
    }
    layoutArrows();
}

PtzControlView::~PtzControlView() = default;

// Null for a tag outside 0 to 3. The buttons are children of the pad and are deleted with it.
TouchDownBtn* PtzControlView::arrow(int tag) const {
    return tag >= 0 && tag < 4 ? arrows_[static_cast<size_t>(tag)] : nullptr;
}

void PtzControlView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(colorWithRGB(0xFFFFFF, 0.2));
    p.drawRoundedRect(rect(), radius_, radius_);
}

void PtzControlView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutArrows();
}

void PtzControlView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Hiding is handled as if the pointer had left, for all four arrows, so there is no need to
    // know which one is held.
    for (TouchDownBtn* arrow : arrows_) {
        arrow->mouseExited();
    }
}

// Places each arrow 5 pixels from its edge and centred on the other axis. In a 100 x 100 pad the
// centred coordinate is 36, and down and right start at 100 - 5 - 28 = 67.
void PtzControlView::layoutArrows() {
    const int cx = (width() - kArrowSize) / 2, cy = (height() - kArrowSize) / 2;
    const QPoint places[4] = {
        {cx, kInset},                          // up
        {kInset, cy},                          // left
        {cx, height() - kInset - kArrowSize},  // down
        {width() - kInset - kArrowSize, cy},   // right
    };
    for (int tag = 0; tag < 4; ++tag) {
        arrows_[static_cast<size_t>(tag)]->setGeometry(
            QRect(places[tag], QSize(kArrowSize, kArrowSize)));
    }
}

void PtzControlView::touchDownAction(std::int64_t tag) {
    // The check must precede the table lookup, which would otherwise read outside the four rows.
    if (tag < 0 || tag > 3) {
        return;
    }
    turnPTZCommon(kArrows[tag].command, 0, cameraID_);
}

int PtzControlView::turnPTZCommon(std::int32_t command, std::uint8_t param,
                                  const std::string& did) {
    // Zero-filled, so bytes 2 to 15 go out as 0. Only the low byte of the command is sent.
    std::uint8_t payload[kPtzPayloadSize] = {};
    payload[0] = static_cast<std::uint8_t>(command & 0xFF);
    payload[1] = param;
    const int result = sdk_->send(did, std::nullopt, kPtzMessage, payload, kPtzPayloadSize);
    char line[16];
    // Logs just the direction byte, such as [01] for up; the text and its terminator take 5 of the
    // 16 characters.
    std::snprintf(line, sizeof line, "[%02x]", payload[0]);
    DLog("APP_send(PTZ)=" + std::to_string(result) + " 【" + did + "】" + line);
    return result;
}
