// The device-alerts pane: a header with the device name, the edit switch, the selected day
// (which opens the seven-day strip) and the filter menu; below it the clip player with the
// alert strip, covered by the edit grid in edit mode and by the day strip while it is open.
#pragma once

#include <QWidget>
#include <string>

class QLabel;
class QPushButton;
class QToolButton;
class QPaintEvent;
class QVariantAnimation;

namespace nimbrel {

class AlertEditView;
class AlertLiveController;
class AlertPlayView;
class CalendarView;
class SortPopMenu;

// The header's white down arrow. While the day strip opens it turns half a turn counter-clockwise
// over 200 ms; while the strip closes it turns back.
class DayArrow : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kDurationMs = 200;
    explicit DayArrow(QWidget* parent);
    // Runs the turn forward (opening) or in reverse (closing); nothing when it is there already.
    void turn(bool open);
    // Degrees counter-clockwise: 0 pointing down, 180 pointing up.
    double angle() const { return angle_; }
    QVariantAnimation* animation() const { return dateAnimController_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QVariantAnimation* dateAnimController_;
    double angle_ = 0.0;
};

class AlertLiveView : public QWidget {
    Q_OBJECT
  public:
    AlertLiveView(const std::string& deviceId, const std::string& day, QWidget* parent = nullptr);

    AlertLiveController* controller() const { return controller_; }
    AlertPlayView* playView() const { return play_; }
    CalendarView* calendar() const { return calendar_; }
    DayArrow* dayArrow() const { return arrow_; }

  protected:
    bool eventFilter(QObject* watched, class QEvent* event) override;

  private:
    void layoutBody();
    AlertLiveController* controller_;
    QWidget* header_;
    QLabel* name_;
    QToolButton* editSwitch_;
    QPushButton* day_;
    DayArrow* arrow_;
    SortPopMenu* sort_ = nullptr;
    QWidget* body_;
    AlertPlayView* play_;
    AlertEditView* edit_;
    CalendarView* calendar_;
    QWidget* veil_;
    QLabel* loading_;
};

}  // namespace nimbrel
