// The alert clip player of the device-alerts pane: the strip of the shown alerts, the video
// area with its display box (the largest 16:9 box that fits), and the control bar.
#pragma once

#include "desktop/core/AlarmRecords.h"

#include <QPointer>
#include <QWidget>
#include <string>
#include <vector>

class QHBoxLayout;
class QLabel;
class QScrollArea;
class QToolButton;
class QTimer;
class VLCVideoView;

namespace nimbrel {

class AlertLiveController;
class AlertPlayController;
class AlertPicture;
class LazyRows;
class HomeController;

class AlertPlayView : public QWidget {
    Q_OBJECT
  public:
    AlertPlayView(AlertLiveController* live, QWidget* parent = nullptr);
    ~AlertPlayView() override;

    // The display box for a video area of that size: the largest 16:9 box that fits, centred.
    static QRect initSize(int maxWidth, int maxHeight);
    AlertPlayController* controller() const { return controller_; }
    // What a click on the strip item at `index` does.
    void clickItem(int index);
    // The kind label of an alert and its second line.
    static std::string getAlarmType(const Alarms& alarm);
    static std::string getAlarmTypeSecond(const Alarms& alarm);

  protected:
    void showEvent(class QShowEvent* event) override;
    void resizeEvent(class QResizeEvent* event) override;

  private:
    void bindController();
    void rebuildStrip();
    void markPlaying();
    void generateDisplayView();
    void layoutVideo();
    void redrawControls();

    AlertLiveController* live_;
    AlertPlayController* controller_ = nullptr;
    QWidget* strip_;
    QScrollArea* stripScroll_;
    QHBoxLayout* stripRow_;
    LazyRows* stripMade_ = nullptr;
    QWidget* videoArea_;
    VLCVideoView* video_;
    AlertPicture* picture_;
    QWidget* progress_;
    QLabel* loading_;
    QToolButton* exitFull_;
    QWidget* controls_;
    QToolButton* play_;
    QToolButton* speed_;
    QToolButton* snapshot_;
    QToolButton* mute_;
    QToolButton* full_;
    QTimer* progressTimer_;
    double played_ = 0;
    double buffered_ = 0.0;
};

}  // namespace nimbrel
