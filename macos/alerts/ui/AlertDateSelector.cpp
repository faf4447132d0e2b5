/*
 * Builds a strip of seven day cells with a transparent button over each, and reports the chosen
 * day to a callback. The constructor makes the day models, marks those found in the record list,
 * and only then hands each cell its copy. Days are matched by comparing their "yyyyMMdd" texts, so
 * both sides must be made with the same camera's offset. A click runs through dateSelectedAction()
 * and updateSelectedDate(), which marks the matching cell before the callback is called.
 */
#include "macos/alerts/ui/AlertDateSelector.h"

#include <QGraphicsDropShadowEffect>
#include <algorithm>

#include "macos/alerts/AlertsDataLink.h"
#include "macos/device/MediaConfigs.h"
#include "macos/kit/CalenderUtil.h"
#include "macos/kit/ZQDateFormatter.h"
#include "platform/dispatch/Clock.h"

namespace {

constexpr const char* kMainColor = "#68BF39";
constexpr const char* kLabelColor = "#61727A";

// The parent owns the label. The transparent background lets the dark strip behind the text show
// through.
QLabel* plainLabel(QWidget* parent, int pixelSize, bool bold, const char* colour,
                   Qt::Alignment alignment) {
    auto* label = new QLabel(parent);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    label->setFont(font);
    label->setAlignment(alignment);
    label->setStyleSheet(QString("color: %1; background: transparent;").arg(colour));
    return label;
}

}  // namespace

// The zone is looked up at each call and not kept, so a caller that needs one offset for several
// steps should hold on to the result.
std::int64_t alertCameraOffsetMinutes(const std::string& cameraId) {
    return timeZoneOffsetMinutes(alertsDataLink()->getCameraTzvalue(cameraId));
}

// Two moments fall on the same camera day exactly when these texts are equal, which is how the
// strip finds today, the recorded days and the selection.
std::string alertDayText(const std::string& cameraId, std::chrono::system_clock::time_point date) {
    return CalenderUtil::DateFormatterWithOffset(alertCameraOffsetMinutes(cameraId), "yyyyMMdd")
        .stringFromDate(date);
}

DropDownCalendarView::DropDownCalendarView(const std::string& cameraId, QWidget* parent)
    : QWidget(parent), cameraId_(cameraId) {
    weekLabel_ = plainLabel(this, 14, false, kLabelColor, Qt::AlignCenter);
    dayLabel_ = plainLabel(this, 20, false, "white", Qt::AlignCenter);
    recordIndicator_ = new QWidget(this);
    recordIndicator_->setStyleSheet(QString("background: %1; border-radius: 3px;").arg(kMainColor));
    recordIndicator_->hide();
}

// The cell keeps its own copy of the model, and its texts are worked out here once; a later
// midnight or a change to the caller's model shows only after another call.
void DropDownCalendarView::setModel(const DropDownCalendarModel& model) {
    model_ = model;
    // The formatter takes seconds while the camera's offset is in minutes: 480 becomes 28800.
    const int offsetSeconds = static_cast<int>(alertCameraOffsetMinutes(cameraId_) * 60);
    std::string week =
        CalenderUtil::daysWithNumber(ZQDateFormatter::weekday(model.date, offsetSeconds));
    const std::string day = alertDayText(cameraId_, model.date);
    if (day == alertDayText(cameraId_, platform::Clock::wall())) {
        week = "today";
    }
    weekLabel_->setText(QString::fromStdString(week));
    recordIndicator_->setVisible(model.haveRecord);
    // Characters 6 and 7 are the day of the month, so "20240305" shows "05" with its zero. A
    // shorter text is shown whole, because substr() would throw if it started past the end.
    dayLabel_->setText(QString::fromStdString(day.size() >= 8 ? day.substr(6, 2) : day));
}

// A new style sheet replaces the old one entirely, so the transparent background has to be given
// again with the colour.
void DropDownCalendarView::loadSelectMode() {
    selectMode_ = true;
    const QString style = QString("color: %1; background: transparent;").arg(kMainColor);
    weekLabel_->setStyleSheet(style);
    dayLabel_->setStyleSheet(style);
}

void DropDownCalendarView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const int w = width();
    weekLabel_->setGeometry(0, 5, w, 18);
    dayLabel_->setGeometry(0, 5 + 18 + 10, w, 20);
    // The dot is 6 by 6 with a corner radius of 3, which makes it round. In a cell 103 wide it
    // starts at x = 48.
    recordIndicator_->setGeometry((w - 6) / 2, 5 + 18 + 10 + 20 + 8, 6, 6);
}

// With no record list the strip looks the same as with an empty one: seven days and no dots.
AlertDateSelector::AlertDateSelector(std::optional<std::vector<std::string>> recordList,
                                     std::string cameraId, QWidget* parent)
    : QWidget(parent), recordList_(std::move(recordList)), cameraId_(std::move(cameraId)) {
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(0x26, 0x32, 0x38));
    setPalette(p);

    containter_ = new QWidget(this);
    containter_->setAutoFillBackground(true);
    containter_->setPalette(p);
    leftMon_ = plainLabel(containter_, 16, true, kLabelColor, Qt::AlignLeft | Qt::AlignVCenter);
    rightMon_ = plainLabel(containter_, 16, true, kLabelColor, Qt::AlignRight | Qt::AlignVCenter);

    // The seven days, oldest first.
    const auto now = platform::Clock::wall();
    const int offsetSeconds = static_cast<int>(alertCameraOffsetMinutes(cameraId_) * 60);
    for (int i = 0; i < 7; ++i) {
        DropDownCalendarModel model;
        // Index 0 is six days back and index 6 is today. All seven are counted from a single
        // reading of the clock, so they stay consecutive even if midnight passes during the loop.
        model.date = ZQDateFormatter::addDays(now, -(6 - i), offsetSeconds);
        dateArray_.push_back(model);
    }
    // Days with alerts: the first day of each recorded text.
    if (recordList_) {
        for (const std::string& text : *recordList_) {
            for (DropDownCalendarModel& model : dateArray_) {
                // The seven texts differ, so one match is enough. Repeated entries do no harm, and
                // a day outside the strip marks nothing.
                if (dayText(model.date) == text) {
                    model.haveRecord = true;
                    break;
                }
            }
        }
    }
    for (int i = 0; i < 7; ++i) {
        auto* cell = new DropDownCalendarView(cameraId_, containter_);
        // haveRecord must be final by now, since the cell takes a copy.
        cell->setModel(dateArray_[static_cast<size_t>(i)]);
        dateViewArray_.push_back(cell);
        auto* button = new QPushButton(containter_);
        button->setFlat(true);
        button->setStyleSheet("border: none; background: transparent;");
        button->setFocusPolicy(Qt::NoFocus);
        // The index is captured by value, so each button keeps its own tag.
        connect(button, &QPushButton::clicked, this, [this, i] { dateSelectedAction(i); });
        buttons_.push_back(button);
    }
    const std::string first = CalenderUtil::dateMonAndYear(dayText(dateArray_.front().date));
    const std::string last = CalenderUtil::dateMonAndYear(dayText(dateArray_.back().date));
    leftMon_->setText(QString::fromStdString(first));
    rightMon_->setText(QString::fromStdString(last));
    // The left month appears only when the strip spans two months, as from 28 October to 3
    // November; otherwise the right one speaks for all seven days.
    leftMon_->setVisible(first != last);

    bottomLine_ = new QWidget(containter_);
    bottomLine_->setAutoFillBackground(true);
    bottomLine_->setPalette(p);
    auto* shadow = new QGraphicsDropShadowEffect(bottomLine_);
    shadow->setColor(Qt::darkGray);
    shadow->setBlurRadius(3);
    shadow->setOffset(0, 4);
    bottomLine_->setGraphicsEffect(shadow);
    // Must come last, as the layout uses every child made above.
    layoutUI();
}

std::string AlertDateSelector::dayText(std::chrono::system_clock::time_point date) const {
    return alertDayText(cameraId_, date);
}

void AlertDateSelector::setSelectedDate(const std::string& day) {
    selectedDate_ = day;
    updateSelectedDate();
}

void AlertDateSelector::updateSelectedDate() {
    // With no day chosen yet, today in the camera's zone becomes the selection. A day outside the
    // strip is still kept as the selected date, but no cell matches it.
    if (selectedDate_.empty()) {
        selectedDate_ = dayText(platform::Clock::wall());
    }
    for (DropDownCalendarView* cell : dateViewArray_) {
        if (dayText(cell->model().date) == selectedDate_) {
            cell->loadSelectMode();
            break;
        }
    }
}

void AlertDateSelector::dateSelectedAction(int tag) {
    // Without a callback a click changes nothing, not even the selection.
    if (!didTap_ || tag < 0 || tag >= static_cast<int>(dateArray_.size())) {
        return;
    }
    selectedDate_ = dayText(dateArray_[static_cast<size_t>(tag)].date);
    updateSelectedDate();
    // The copy keeps the function alive while it runs, even if it installs another one through
    // setDidTap().
    auto block = didTap_;
    block(selectedDate_);
}

void AlertDateSelector::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutUI();
}

void AlertDateSelector::layoutUI() {
    // The content has a fixed width and is centred: a 901 wide selector puts it at x = 80, and one
    // narrower than 741 cuts off both sides equally.
    containter_->setGeometry((width() - 741) / 2, 0, 741, 100);
    leftMon_->setGeometry(24, 5, 100, 18);
    rightMon_->setGeometry(741 - 24 - 100, 5, 100, 18);
    // Ten pixels stay free at each end: 721 / 7 gives 103 with no remainder, so the cells run from
    // x = 10 to 731.
    const int cellWidth = (741 - 20) / 7;
    for (size_t i = 0; i < dateViewArray_.size(); ++i) {
        const QRect frame(10 + static_cast<int>(i) * cellWidth, 5 + 18 + 5, cellWidth, 80);
        dateViewArray_[i]->setGeometry(frame);
        buttons_[i]->setGeometry(frame);
        // The button has the same frame as its cell and must lie above it to receive the click.
        buttons_[i]->raise();
    }
    bottomLine_->setGeometry(0, 100 - 1, 741, 1);
}
