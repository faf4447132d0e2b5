// The seven-day strip of the device-alerts pane: the month line, and one cell for each of the
// last seven local calendar days, today at the right. A cell shows its weekday (or "Today"),
// its day of the month, a dot when the device recorded alerts that day, and a lighter ground
// when it is the selected day. Days are compared as calendar dates (year, month, day) of the
// computer's local time, never as instants.
#pragma once

#include <QWidget>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

class QLabel;
class QHBoxLayout;

namespace nimbrel {

class CalendarItemView : public QWidget {
    Q_OBJECT
  public:
    CalendarItemView(std::string cdate, std::string label, int dayOfMonth, QWidget* parent);
    const std::string& cdate() const { return cdate_; }
    // Whether one of `recordDays` is this cell's date (a day text that is not eight
    // characters long counts as every date).
    bool hasRecord(const std::vector<std::string>& recordDays) const;
    void showDays(const std::vector<std::string>& recordDays, const std::string& selectDay);

  signals:
    void clicked(const std::string& cdate);

  protected:
    void mouseReleaseEvent(class QMouseEvent* event) override;
    void paintEvent(class QPaintEvent* event) override;

  private:
    std::string cdate_;
    std::string label_;
    int day_;
    bool dot_ = false;
    bool selected_ = false;
};

class CalendarView : public QWidget {
    Q_OBJECT
  public:
    explicit CalendarView(QWidget* parent = nullptr);

    // Redraws the cells for these days; the cells are made anew when the local date changed.
    void showDays(const std::vector<std::string>& recordDays, const std::string& selectDay);
    // The cell of the date `offset` days from today (-6 to 0).
    CalendarItemView* buildItem(int offset);

    // The local calendar date `offset` days from `now`, as "yyyyMMdd".
    static std::string localDate(int offset, std::time_t now = std::time(nullptr));
    // "Mon" ... "Sun" of that local date (Thursday is "Thur").
    static std::string weekdayLabel(int offset, std::time_t now = std::time(nullptr));
    // Whether the day text names that date; a text that is not eight characters long names
    // every date.
    static bool isSameDate(const std::string& day, const std::string& cdate);

  signals:
    void dateChosen(const std::string& cdate);

  private:
    void rebuild();
    std::string builtFor_;
    QLabel* monthLeft_;
    QLabel* monthRight_;
    QLabel* monthCentre_;
    QHBoxLayout* cells_;
    std::vector<CalendarItemView*> items_;
};

}  // namespace nimbrel
