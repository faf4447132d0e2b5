#pragma once
// The alerts pane: one camera's alerts of one day. A title bar with the camera's name; the day
// with a date strip for another of the last seven days; the day's alerts as a horizontal strip
// of cards; and the clip player with its control bar and rate picker. A card's clip plays when
// the camera is not of kind 1, when its plan is in force, or when the day is today or yesterday
// in the camera's zone; otherwise (and for a card without a clip) its cover takes the player's
// place.
//
// Everything comes through the facade link (AlertsDataLink) on the main thread. The pane keeps
// each camera's calendar (today's answer for at most a minute) and, once, the account's
// orders; sign-out drops both and the kept cover pictures. A reply for a camera or day that is no
// longer shown is dropped.

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSizeF>
#include <QWidget>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "macos/alerts/AlarmModel.h"
#include "macos/alerts/AlertsDataLink.h"
#include "macos/alerts/ui/AlertSummarModel.h"
#include "macos/live/ui/BottomControlView.h"
#include "macos/live/ui/VideoPlayerVC.h"

class AlertDateSelector;
class AlertDetailCell;
class ZQLoadingView;
class ZQResolutionView;

class AlertsVC : public QWidget, public BottomControlViewDelegate, public VideoPlayerDelegate {
    Q_OBJECT
  public:
    static constexpr int kTitleHeight = 32;
    static constexpr int kStripHeight = 180;
    static constexpr int kBarHeight = 48;
    static constexpr int kRowWidth = 200;

    explicit AlertsVC(QWidget* parent = nullptr);
    ~AlertsVC() override;

    // ---- the owner's operations
    void setHolderSize(QSizeF size);
    void setFullAction(std::function<void()> action) { fullAction_ = std::move(action); }
    void loadAlertViewWithCameraID(const AlertSummarModel& model);
    bool playerIsplaying() const;
    void playerStopPlaying();
    void stopPlay();
    void updateFullscreenIcon();
    void playerFullscreenModel(bool) {}
    void logoutAction();

    // ---- the strip and the player
    void didSelectedModel(const AlarmModel& model);
    bool currentDateIsVaildDate() const;
    static std::string coverImageUrl(const std::optional<std::vector<AlarmSummaryModel>>& images);
    void playRate(const std::string& text);
    void screenResize();
    // Selecting a row of the strip; the same row again does nothing.
    void selectRow(int row);

    // ---- the date strip
    void dateSelectedAction();
    void dismisDateSelectorAction();
    void selectorDidsel(const std::string& day);

    // ---- BottomControlViewDelegate
    void BottomControlViewPlayAction() override;
    void BottomControlViewSnapAction() override;
    void BottomControlViewMuteAction() override;
    void BottomControlViewFullScreenAction() override;
    // ---- VideoPlayerDelegate
    void VideoPlayerEventVideoStart() override;
    void VideoPlayerEventVideoStoped() override;
    void VideoPlayerEventRetryAction() override;

    // ---- what is shown (for the owner and tests)
    const std::string& deviceId() const { return deviceId_; }
    const std::string& currentDateStr() const { return currentDateStr_; }
    const std::vector<AlarmModel>& currentDataSource() const { return currentDataSource_; }
    int numberOfRows() const { return static_cast<int>(currentDataSource_.size()); }
    AlertDetailCell* cellAt(int row) const;
    int selectedRow() const { return selectedRow_; }
    QLabel* deviceNameLabel() const { return deviceNameLabel_; }
    QLabel* dateStrLabel() const { return dateStrLabel_; }
    BottomControlView* controlView() const { return controlView_; }
    ZQResolutionView* playRateView() const { return playRateView_; }
    QWidget* playHolderView() const { return playHolderView_; }
    VideoPlayerVC* player() const { return player_; }
    QWidget* tableHolderView() const { return tableHolderView_; }
    ZQLoadingView* loadingView() const { return loadingView_; }
    QWidget* NoAlertView() const { return noAlertView_; }
    QLabel* previewImage() const { return previewImage_; }
    AlertDateSelector* DateSelector() const { return dateSelector_; }
    QPushButton* dismissBtn() const { return dismissBtn_; }
    bool hasStoredCalendar(const std::string& deviceId) const;
    bool hasOwnerOrders() const { return ownerOrdersSet_; }
    const std::optional<AlarmModel>& curAlarmModel() const { return curAlarmModel_; }

    // Today and its neighbours in the shown camera's zone.
    std::string currentDate() const;
    bool istoday(const std::string& day) const;
    static std::int64_t nextDayCTime(const std::string& day);

  protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    struct StoredCalendar {
        std::vector<std::string> days;
        std::chrono::steady_clock::time_point storedAt;
    };

    void configView();
    void placeStrip(double w, double h);
    void layoutPane();
    void updateDateStrLabel();
    void requestAlarmCalendar();
    void getAlarmList();
    void showAlarmList(const AlarmListModel& list);
    void reloadStrip();
    void showLoadingView();
    void hideLoadingView();
    void showNoAlertView();
    void hideNoAlertView();
    void message(const std::string& text);
    // The stored calendar of the shown camera when it may answer for the shown day.
    const std::vector<std::string>* usableCalendar() const;
    // A token of the request about to go; its reply applies only while it is the newest.
    std::uint64_t nextRequest();
    bool isCurrent(std::uint64_t token) const { return token == requestToken_; }

    std::function<void()> fullAction_;
    QWidget* titleBar_ = nullptr;
    QLabel* deviceNameLabel_ = nullptr;
    QLabel* dateStrLabel_ = nullptr;
    QLabel* dateArrow_ = nullptr;
    QPushButton* dateButton_ = nullptr;
    BottomControlView* controlView_ = nullptr;
    ZQResolutionView* playRateView_ = nullptr;
    QWidget* playHolderView_ = nullptr;
    VideoPlayerVC* player_ = nullptr;
    QWidget* tableHolderView_ = nullptr;
    QWidget* tableViewSep_ = nullptr;
    QScrollArea* tableView_ = nullptr;
    QWidget* rowsView_ = nullptr;
    std::vector<AlertDetailCell*> cells_;
    int selectedRow_ = -1;
    std::string deviceId_;
    ZQLoadingView* loadingView_ = nullptr;
    std::string currentDateStr_;
    bool ownerOrdersSet_ = false;
    std::shared_ptr<const OrdersModel> ownerOrders_;
    std::vector<AlarmModel> allAlerts_;
    unsigned alertType_ = 0;
    std::vector<AlarmModel> currentDataSource_;
    std::vector<AlarmModel> alertDataSource_;
    AlertDateSelector* dateSelector_ = nullptr;
    QPushButton* dismissBtn_ = nullptr;
    std::map<std::string, StoredCalendar> calendarMap_;
    QLabel* previewImage_ = nullptr;
    QWidget* noAlertView_ = nullptr;
    std::optional<AlarmModel> curAlarmModel_;
    QSizeF holderSize_;
    std::uint64_t requestToken_ = 0;
};
