// The camera tab: the list of the account's cameras on the left, the live pane of the selected
// camera on the right, both drawn from the tab's one controller.
#pragma once

#include <QFrame>
#include <QImage>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "desktop/core/DeviceInfo.h"
#include "desktop/ui/CameraItem.h"

class QLabel;
class QScrollArea;
class QVBoxLayout;
class QProgressBar;
class QStackedWidget;
class QToolButton;

namespace platform::ui {
class AnimationView;
}

namespace nimbrel {

class CameraController;
class HomeController;
class LazyRows;
class CountdownTips;
class IconButton;
class BusyMark;
class PlayingMark;
class QualityPopMenu;
class TextureView;

// One row of the camera list.
class CameraItem : public QFrame {
    Q_OBJECT
  public:
    CameraItem(CameraController* controller, std::shared_ptr<DeviceInfo> info, QWidget* parent);
    const std::string& deviceId() const { return deviceId_; }
    QString stateText() const;
    camera_item::State state() const;
    QString nameText() const;
    bool selectedLook() const;
    // The charging animation of the status strip (none unless the camera charges), and the
    // playing mark over the selected row's picture.
    platform::ui::AnimationView* chargingAnimation() const { return charging_; }
    PlayingMark* playingMark() const { return playing_; }

  protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    CameraController* controller_;
    std::shared_ptr<DeviceInfo> info_;
    std::string deviceId_;
    QLabel* name_;
    QWidget* preview_;
    QImage picture_;
    platform::ui::AnimationView* charging_ = nullptr;
    PlayingMark* playing_ = nullptr;
};

// The pan-tilt pad: four arrows that move the camera while held.
class PtzControlView : public QWidget {
    Q_OBJECT
  public:
    PtzControlView(CameraController* controller, QWidget* parent);
    void relayout();

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    std::vector<IconButton*> buttons_;
};

class DeviceLiveView : public QWidget {
    Q_OBJECT
  public:
    DeviceLiveView(CameraController* controller, QWidget* parent);
    // The video box of the last layout.
    QRect videoBox() const;

  protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // The steps of the constructor, in their order.
    void buildTitleBar();
    void buildVideoArea(HomeController* home);
    void buildNoAnswerNote();
    void buildRecordIndicator();
    void buildBottomBar(HomeController* home);
    void buildLensSwitch();
    void bindToControllers(HomeController* home);

    void relayout();
    void updateOverlays();
    void rebuildQuality();

    CameraController* controller_;
    QWidget* topBar_;
    QLabel* title_;
    QWidget* videoArea_;
    TextureView* video_;
    BusyMark* busy_;
    // Why the selected camera shows nothing, with the way to try it again.
    QWidget* noAnswer_;
    QLabel* noAnswerNote_;
    PtzControlView* pad_;
    QWidget* recordIndicator_;
    QLabel* recordClock_;
    IconButton* exitFull_;
    CountdownTips* tips_;
    QWidget* bottomBar_;
    IconButton* play_;
    QWidget* lens_;
    QToolButton* lens1_;
    QToolButton* lens2_;
    QualityPopMenu* quality_ = nullptr;
    IconButton* snapshot_;
    IconButton* record_;
    IconButton* sound_;
    IconButton* full_;
};

class CameraView : public QWidget {
    Q_OBJECT
  public:
    explicit CameraView(QWidget* parent = nullptr);
    CameraController* controller() const { return controller_; }
    std::vector<CameraItem*> rows() const;

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    // The steps of the constructor, in their order.
    QWidget* buildListPane();
    QWidget* buildRightPane();
    void bindToControllers();

    void rebuildList();
    // The count line and the right pane for the list as it stands (or is still on its way).
    void showListState();
    void relayout();

    CameraController* controller_;
    QWidget* listPane_;
    QLabel* count_;
    QProgressBar* loading_;
    QScrollArea* scroll_;
    QWidget* rowsHost_;
    QVBoxLayout* rowsLayout_;
    LazyRows* rowsMade_;
    QStackedWidget* right_;
    DeviceLiveView* live_;
    // The right pane while the list is on its way: nothing is said about it yet.
    QWidget* waiting_;
};

}  // namespace nimbrel
