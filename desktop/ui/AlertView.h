// The alerts tab: at the left the survey of the devices that recorded alerts, each with the
// picture and time of its latest alert; at the right the device-alerts pane of the selected
// one, or "No alert". The tab's controller is made when the tab is first shown.
#pragma once

#include <QWidget>
#include <string>
#include <vector>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace nimbrel {

class AlertController;
class AlertLiveView;
class LazyRows;

class AlertView : public QWidget {
    Q_OBJECT
  public:
    explicit AlertView(QWidget* parent = nullptr);

    AlertController* controller() const { return controller_; }
    AlertLiveView* pane() const { return pane_; }
    // Installs this screen as the home frame's alerts tab.
    static void install();

  protected:
    void showEvent(class QShowEvent* event) override;
    void contextMenuEvent(class QContextMenuEvent* event) override;

  private:
    void build();
    void _buildAlarmList();
    void showCount();
    void markSelected();
    void scheduleRight();
    void refreshRight();

    AlertController* controller_ = nullptr;
    QWidget* left_ = nullptr;
    QLabel* count_ = nullptr;
    QLabel* loading_ = nullptr;
    QWidget* list_ = nullptr;
    QVBoxLayout* rows_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    LazyRows* rowsMade_ = nullptr;
    QWidget* right_ = nullptr;
    QVBoxLayout* rightLayout_ = nullptr;
    AlertLiveView* pane_ = nullptr;
    QWidget* empty_ = nullptr;
    std::string paneDevice_;
    bool refreshQueued_ = false;
};

}  // namespace nimbrel
