/*
 * Turns a list of recorded days and one selected day, as yyyyMMdd texts, into the state of seven
 * day cells and the month line above them. CalendarView::showDays rebuilds the cells when the
 * local date has moved on since they were built, then hands both values to them, where flags are
 * stored and a repaint is requested. A click travels the other way: the cell emits its own date
 * and the strip passes it on as dateChosen. The strip does not mark the clicked cell itself; the
 * mark changes at the next showDays.
 */
#include "desktop/ui/CalendarView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <cstdio>

#include "desktop/texts/l10n.h"
#include "desktop/ui/Design.h"
#include "desktop/ui/date_util.h"

namespace nimbrel {

namespace {

const QColor kStripGround = QColor::fromRgb(0x39, 0x3E, 0x40);
const QColor kSelectedGround = QColor::fromRgb(0x60, 0x65, 0x66);

// Noon of the local day `offset` days from `now`, normalised by mktime (DST-safe).
std::tm localDay(int offset, std::time_t now) {
    // On 1 March of a common year offset -6 gives tm_mday -5, which mktime turns into 23 February,
    // setting tm_wday to match. Noon keeps a one-hour clock change from moving the result to a
    // neighbouring date, and tm_isdst -1 makes mktime work out summer time for the target day.
    std::tm day{};
    localtime_r(&now, &day);
    day.tm_mday += offset;
    day.tm_hour = 12;
    day.tm_min = 0;
    day.tm_sec = 0;
    day.tm_isdst = -1;
    std::mktime(&day);
    return day;
}

}  // namespace

std::string CalendarView::localDate(int offset, std::time_t now) {
    const std::tm day = localDay(offset, now);
    char text[48];
    // tm_year counts from 1900 and tm_mon from 0, so 125, 2 and 5 become 20250305. isSameDate
    // relies on the fixed width of eight, and buildItem cuts the day out at position 6.
    std::snprintf(text, sizeof text, "%04d%02d%02d", day.tm_year + 1900, day.tm_mon + 1,
                  day.tm_mday);
    return text;
}

std::string CalendarView::weekdayLabel(int offset, std::time_t now) {
    static const char* const kNames[] = {"Sun", "Mon", "Tue", "Wed", "Thur", "Fri", "Sat"};
    return kNames[localDay(offset, now).tm_wday];
}

bool CalendarView::isSameDate(const std::string& day, const std::string& cdate) {
    // An empty text matches too: as selectDay it lights up the whole strip, and as an entry of
    // recordDays it gives all the cells a dot.
    return day.size() != 8 || day == cdate;
}

CalendarItemView::CalendarItemView(std::string cdate, std::string label, int dayOfMonth,
                                   QWidget* parent)
    : QWidget(parent), cdate_(std::move(cdate)), label_(std::move(label)), day_(dayOfMonth) {
    setObjectName("calendarItem");
    setProperty("cdate", QString::fromStdString(cdate_));
    setProperty("label", QString::fromStdString(label_));
    setProperty("day", day_);
    setCursor(Qt::PointingHandCursor);
}

bool CalendarItemView::hasRecord(const std::vector<std::string>& recordDays) const {
    for (const std::string& day : recordDays) {
        if (CalendarView::isSameDate(day, cdate_)) {
            return true;
        }
    }
    return false;
}

void CalendarItemView::showDays(const std::vector<std::string>& recordDays,
                                const std::string& selectDay) {
    dot_ = hasRecord(recordDays);
    selected_ = CalendarView::isSameDate(selectDay, cdate_);
    setProperty("hasRecord", dot_);
    setProperty("selectedDay", selected_);
    update();
}

void CalendarItemView::mouseReleaseEvent(QMouseEvent* event) {
    // Qt sends the release to the widget that took the press even when the pointer has left it, so
    // the rectangle test lets the user cancel a click by dragging off the cell.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        emit clicked(cdate_);
    }
}

void CalendarItemView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), selected_ ? kSelectedGround : kStripGround);
    painter.setPen(Qt::white);
    // The bands are fractions of the height, multiplied before dividing because 3 / 10 alone is 0
    // in integers. At 50 pixels the label takes 0 to 15, the day number 15 to 35, and the dot is
    // centred at 40.
    const int h = height();
    painter.setFont(Design::font(10));
    painter.drawText(QRect(0, 0, width(), h * 3 / 10), Qt::AlignCenter,
                     QString::fromStdString(label_));
    painter.setFont(Design::font(16, QFont::Bold));
    painter.drawText(QRect(0, h * 3 / 10, width(), h * 4 / 10), Qt::AlignCenter,
                     QString::number(day_));
    if (dot_) {
        const int d = std::max(2, Design::r(6));
        painter.setPen(Qt::NoPen);
        painter.setBrush(theme::kGreen);
        painter.drawEllipse(QRect(width() / 2 - d / 2, h * 8 / 10 - d / 2, d, d));
    }
}

CalendarView::CalendarView(QWidget* parent)
    : QWidget(parent),
      monthLeft_(new QLabel(this)),
      monthRight_(new QLabel(this)),
      monthCentre_(new QLabel(this)),
      cells_(new QHBoxLayout) {
    setObjectName("calendarView");
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, kStripGround);
    palette.setColor(QPalette::WindowText, Qt::white);
    setPalette(palette);
    monthLeft_->setObjectName("calendarMonthLeft");
    monthRight_->setObjectName("calendarMonthRight");
    monthCentre_->setObjectName("calendarMonth");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* months = new QHBoxLayout;
    months->addWidget(monthLeft_);
    months->addStretch();
    months->addWidget(monthCentre_);
    months->addStretch();
    months->addWidget(monthRight_);
    column->addLayout(months);
    cells_->setSpacing(0);
    column->addLayout(cells_, 1);
    for (QLabel* label : {monthLeft_, monthRight_, monthCentre_}) {
        label->setStyleSheet("color: white;");
    }
}

CalendarItemView* CalendarView::buildItem(int offset) {
    // The clock is read once, so the date and the weekday label agree even when midnight passes
    // during the call.
    const std::time_t now = std::time(nullptr);
    const std::string cdate = localDate(offset, now);
    const std::string label = offset == 0 ? S::current().common_today() : weekdayLabel(offset, now);
    return new CalendarItemView(cdate, label, std::stoi(cdate.substr(6, 2)), this);
}

void CalendarView::rebuild() {
    for (CalendarItemView* item : items_) {
        delete item;
    }
    items_.clear();
    for (int offset = -6; offset <= 0; ++offset) {
        CalendarItemView* item = buildItem(offset);
        connect(item, &CalendarItemView::clicked, this,
                [this](const std::string& cdate) { emit dateChosen(cdate); });
        cells_->addWidget(item, 1);
        items_.push_back(item);
    }
    builtFor_ = localDate(0);
}

void CalendarView::showDays(const std::vector<std::string>& recordDays,
                            const std::string& selectDay) {
    // builtFor_ is empty at first, so the first call builds the cells; later calls keep them until
    // the local date changes.
    if (builtFor_ != localDate(0)) {
        rebuild();
    }
    for (CalendarItemView* item : items_) {
        item->showDays(recordDays, selectDay);
    }
    const bool oneMonth = date_util::isSameMonthWithin5Days(selectDay);
    const QString current =
        QString::fromStdString(date_util::formatCdateYearMonth(selectDay).value_or(""));
    // A hidden label takes no room in the layout, so a single month sits between the stretches and
    // two months sit at the edges.
    monthCentre_->setVisible(oneMonth);
    monthLeft_->setVisible(!oneMonth);
    monthRight_->setVisible(!oneMonth);
    monthCentre_->setText(current);
    monthRight_->setText(current);
    monthLeft_->setText(
        QString::fromStdString(date_util::formatCdateYearMonth(selectDay, -1).value_or("")));
    for (QLabel* label : {monthLeft_, monthRight_, monthCentre_}) {
        label->setFont(Design::font(10));
    }
}

}  // namespace nimbrel
