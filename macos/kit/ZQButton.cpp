/*
 * Applies corner, border and colour presets to a push button and adds a button that repeats a
 * callback while held. The corner presets share one helper that differs only by radius and width.
 * The holding button creates its timer at the first paint and keeps it paused; press and release
 * then only switch whether ticks reach the callback.
 */
#include "macos/kit/ZQButton.h"

#include "macos/kit/XTimer.h"

void ZQButton::applyCorners(double radius, double width) {
    setHasBorder(true);
    setCanSelected(false);
    cornerRadius_.fill(radius);
    borderWidth_.fill(width);
}

void ZQButton::setCorRadis(double radius) {
    corRadis_ = radius;
    applyCorners(radius, 0);
}

void ZQButton::setCorRadisWithBord(double radius) {
    corRadisWithBord_ = radius;
    applyCorners(radius, 1);
}

void ZQButton::setCorRadisWithBord(double radius, std::int64_t width) {
    corRadisWithBord_ = radius;
    applyCorners(radius, static_cast<double>(width));
}

void ZQButton::setBgColor(const QColor& color) {
    bgColor_ = color;
    background_.fill(color);
}

void ZQButton::setTitleColor(const QColor& color) {
    titleColorPreset_ = color;
    titleColor_.fill(color);
}

TouchDownBtn::~TouchDownBtn() {
    // The loop would otherwise tick on for nothing until the process ends.
    if (timer_) {
        timer_->stop();
        timer_->invalidate();
    }
}

void TouchDownBtn::paintEvent(QPaintEvent* event) {
    KVRBAnswerButton::paintEvent(event);
    if (!timer_) {
        // The anchor stores the button's address, so the callback dereferences twice; once the
        // button is gone the weak pointer is empty and no call is made.
        timer_ = XTimer::scheduledTimerWithTimeInterval(
            0.7, std::weak_ptr<void>(anchor_),
            [](const std::shared_ptr<void>& target, const std::any&) {
                (*static_cast<TouchDownBtn**>(target.get()))->TimerSelector();
            },
            {}, true);
        // A new timer starts unpaused; without this it would call before any press.
        timer_->stop();
    }
}

void TouchDownBtn::mouseDown() {
    if (timer_) {
        timer_->reStart();
    }
    KVRBAnswerButton::mouseDown();
}

void TouchDownBtn::mouseUp() {
    if (timer_) {
        timer_->stop();
    }
    KVRBAnswerButton::mouseUp();
}

void TouchDownBtn::mouseExited() {
    // Only the repeat stops; hover and the look stay as they were.
    if (timer_) {
        timer_->stop();
    }
}

void TouchDownBtn::TimerSelector() {
    if (touchDown_) {
        touchDown_(tag());
    }
}
