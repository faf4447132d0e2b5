#pragma once
// The date strip of the alerts pane: the last seven days of the camera's calendar, six days ago
// on the left and today on the right, with the month and year above and a dot under each day
// that has alerts. Every day can be chosen. Days are "yyyyMMdd" texts in the camera's time zone
// (one zone for the whole view); "now" is the program's clock.

#include <QLabel>
#include <QPushButton>
#include <QWidget>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

struct DropDownCalendarModel {
    bool haveRecord = false;
    std::chrono::system_clock::time_point date;
};

class DropDownCalendarView : public QWidget {
    Q_OBJECT
  public:
    explicit DropDownCalendarView(const std::string& cameraId, QWidget* parent = nullptr);

    void setModel(const DropDownCalendarModel& model);
    void loadSelectMode();

    const DropDownCalendarModel& model() const { return model_; }
    QLabel* weekLabel() const { return weekLabel_; }
    QLabel* dayLabel() const { return dayLabel_; }
    QWidget* recordIndicator() const { return recordIndicator_; }
    bool isSelectMode() const { return selectMode_; }

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    std::string cameraId_;
    DropDownCalendarModel model_;
    QLabel* weekLabel_ = nullptr;
    QLabel* dayLabel_ = nullptr;
    QWidget* recordIndicator_ = nullptr;
    bool selectMode_ = false;
};

class AlertDateSelector : public QWidget {
    Q_OBJECT
  public:
    AlertDateSelector(std::optional<std::vector<std::string>> recordList, std::string cameraId,
                      QWidget* parent = nullptr);

    void setSelectedDate(const std::string& day);
    const std::string& selectedDate() const { return selectedDate_; }
    void setDidTap(std::function<void(const std::string&)> block) { didTap_ = std::move(block); }
    // The action of the seven day buttons (tags 0 to 6).
    void dateSelectedAction(int tag);
    void updateSelectedDate();

    const std::vector<DropDownCalendarModel>& dateArray() const { return dateArray_; }
    const std::vector<DropDownCalendarView*>& dateViewArray() const { return dateViewArray_; }
    QLabel* leftMon() const { return leftMon_; }
    QLabel* rightMon() const { return rightMon_; }
    QWidget* containter() const { return containter_; }
    // The "yyyyMMdd" text of a moment in the camera's zone.
    std::string dayText(std::chrono::system_clock::time_point date) const;

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void layoutUI();

    std::optional<std::vector<std::string>> recordList_;
    std::string cameraId_;
    std::string selectedDate_;
    std::function<void(const std::string&)> didTap_;
    std::vector<DropDownCalendarModel> dateArray_;
    std::vector<DropDownCalendarView*> dateViewArray_;
    std::vector<QPushButton*> buttons_;
    QWidget* containter_ = nullptr;
    QWidget* bottomLine_ = nullptr;
    QLabel* leftMon_ = nullptr;
    QLabel* rightMon_ = nullptr;
};

// "yyyyMMdd" of a moment in a camera's zone (the facade's offset; "480" when unknown).
std::string alertDayText(const std::string& cameraId, std::chrono::system_clock::time_point date);
// The camera's offset east of UTC in minutes.
std::int64_t alertCameraOffsetMinutes(const std::string& cameraId);
