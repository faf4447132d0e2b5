/*
 * Shows a running recording time and a blinking dot, both driven by one repeating timer of one
 * second. showRecordView() creates the widgets and the timer but parks it; beginSecondsAdd()
 * releases it, and each tick then counts, toggles the dot and updates the text.
 * disMissRecordView() ends the timer and deletes the widgets, which their accessors build again on
 * demand. beginSecondsAdd() has no effect unless showRecordView() has run since the last
 * dismissal.
 */
#include "macos/live/ui/RecordTimeView.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <chrono>
#include <cstdio>

#include "macos/kit/ColorHex.h"
#include "macos/live/ui/OverlayLook.h"
#include "platform/dispatch/Clock.h"

namespace {

using namespace std::chrono_literals;

// A fire date that never comes while the program runs, and one that is already due.
std::chrono::steady_clock::time_point distantFuture() {
    // About 50 years ahead, 438000 hours or 1.58e18 nanoseconds, which leaves ample room in a
    // signed 64-bit count where the largest time point could overflow on further arithmetic.
    return platform::Clock::monotonic() + std::chrono::hours(24 * 365 * 50);
}
std::chrono::steady_clock::time_point distantPast() {
    return platform::Clock::monotonic();
}

// A view painted as a rounded rectangle of one colour.
class RoundedPatch : public QWidget {
  public:
    RoundedPatch(QWidget* parent, QColor color, double radius)
        : QWidget(parent), color_(color), radius_(radius) {}

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(color_);
        p.drawRoundedRect(rect(), radius_, radius_);
    }

  private:
    QColor color_;
    double radius_;
};

}  // namespace

RecordTimeView::RecordTimeView(QWidget* parent) : QWidget(parent) {
    initUI();
}

RecordTimeView::~RecordTimeView() {
    if (timer_) {
        timer_->invalidate();
    }
}

void RecordTimeView::initUI() {
    setAttribute(Qt::WA_TranslucentBackground);
}

void RecordTimeView::paintEvent(QPaintEvent*) {
    paintOverlayBackground(this);
}

// Built on first use and laid out at once, because no resize event need follow.
QLabel* RecordTimeView::timeLabel() {
    if (!timeLabel_) {
        timeLabel_ = overlayLabel(this, QStringLiteral("00:00:00"), Qt::AlignCenter);
        layoutElements();
    }
    return timeLabel_;
}

QWidget* RecordTimeView::recordIndicator() {
    if (!recordIndicator_) {
        recordIndicator_ = new RoundedPatch(this, colorWithRGB(0xFF5252), 4);
        layoutElements();
    }
    return recordIndicator_;
}

void RecordTimeView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutElements();
}

// Centres each child vertically: at a height of 30 the label starts at y = 7 and the dot at y =
// 11. Either may not exist yet.
void RecordTimeView::layoutElements() {
    if (timeLabel_) {
        timeLabel_->setGeometry(5, (height() - 15) / 2, std::max(0, width() - 5), 15);
    }
    if (recordIndicator_) {
        recordIndicator_->setGeometry(5, (height() - 8) / 2, 8, 8);
        recordIndicator_->raise();  // the dot lies above the text
    }
}

void RecordTimeView::showRecordView() {
    timeLabel()->show();
    recordIndicator()->show();
    seconds_ = 0;
    indicatorFlag_ = false;
    // A second call restarts the count; the old timer must end first, or both would tick and the
    // time would run double.
    if (timer_) {
        timer_->invalidate();
    }
    // The guarded pointer turns null when the view is destroyed, so a late tick does nothing.
    QPointer<RecordTimeView> self(this);
    timer_ = platform::Timer::scheduled(1000ms, true, [self] {
        if (self) {
            self->timerAction();
        }
    });
    timer_->setFireDate(distantFuture());
}

void RecordTimeView::beginSecondsAdd() {
    if (timer_ && timer_->isValid()) {
        timer_->setFireDate(distantPast());
    }
}

void RecordTimeView::timerAction() {
    ++seconds_;
    indicatorFlag_ = !indicatorFlag_;
    indicatorViewAnimationHide(indicatorFlag_);
    updateTimelabel();
}

// The first two ticks leave the text alone and the third shows 00:00:01. At seconds_ = 3727, t is
// 3725 and the text is 01:02:05.
void RecordTimeView::updateTimelabel() {
    if (seconds_ <= 2) {
        return;
    }
    const std::int32_t t = seconds_ - 2;
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", t / 3600, (t % 3600) / 60, t % 60);
    timeLabel()->setText(QString::fromLatin1(text));
}

void RecordTimeView::indicatorViewAnimationHide(bool hide) {
    recordIndicator()->setVisible(!hide);
}

void RecordTimeView::disMissRecordView() {
    if (timer_) {
        timer_->setFireDate(distantFuture());
        timer_->invalidate();
        timer_.reset();
    }
    // The dot stands for both widgets, since showRecordView() creates them together. Clearing the
    // pointers lets layoutElements() skip them and the accessors create new ones.
    if (recordIndicator_) {
        delete recordIndicator_;
        recordIndicator_ = nullptr;
        delete timeLabel_;
        timeLabel_ = nullptr;
    }
}
