// The device-alerts pane: a header with the device name, the edit switch, the selected day
// (which opens the seven-day strip) and the filter menu; below it the clip player with the
// alert strip, covered by the edit grid in edit mode and by the day strip while it is open.
#pragma once

#include <QWidget>
#include <string>

class QLabel;
class QPushButton;
class QToolButton;

namespace nimbrel {

class AlertEditView;
class AlertLiveController;
class AlertPlayView;
class CalendarView;
class SortPopMenu;

class AlertLiveView : public QWidget {
    Q_OBJECT
  public:
    AlertLiveView(const std::string& deviceId, const std::string& day, QWidget* parent = nullptr);

    AlertLiveController* controller() const { return controller_; }
    AlertPlayView* playView() const { return play_; }
    CalendarView* calendar() const { return calendar_; }

  protected:
    bool eventFilter(QObject* watched, class QEvent* event) override;

  private:
    void layoutBody();
    AlertLiveController* controller_;
    QWidget* header_;
    QLabel* name_;
    QToolButton* editSwitch_;
    QPushButton* day_;
    SortPopMenu* sort_ = nullptr;
    QWidget* body_;
    AlertPlayView* play_;
    AlertEditView* edit_;
    CalendarView* calendar_;
    QWidget* veil_;
    QLabel* loading_;
};

}  // namespace nimbrel
