#pragma once
// The main window after sign-in: the side bar, the list column (the account's cameras, the quad
// groups or the latest alerts, by tab) and the player column with the selected camera's live
// view, its bottom bar, quality picker, pan-tilt pad, countdown and recording timer. The quad
// and alerts pages cover the player column while their tab is shown.
//
// Everything runs on the main thread; observers whose notifications may come from other threads
// move their work to the main queue first. The controller lives as long as the program.
//
// Window notices (resize, full screen) are taken from the main window itself, not from other
// windows of the program.

#include <QLabel>
#include <QPointer>
#include <QUrl>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "macos/alerts/ui/AlertSummarModel.h"
#include "macos/alerts/ui/ZQAlertCell.h"
#include "macos/app/WindowClasses.h"
#include "macos/home/CameraViewModel.h"
#include "macos/home/HomeFullScreen.h"
#include "macos/home/HomePlayer.h"
#include "macos/home/MultiScreenPage.h"
#include "macos/home/QuadTableCell.h"
#include "macos/home/ZQCameraCell.h"
#include "macos/live/ui/BottomControlView.h"
#include "macos/live/ui/VideoPlayerVC.h"
#include "macos/quad/QuadTableModel.h"
#include "platform/foundation/NotificationCenter.h"

class AlertsVC;
class CountDownView;
class HomeListView;
class PtzControlView;
class RecordTimeView;
class SideTabView;
class ZQLoadingView;
class ZQNoDataView;
class ZQResolutionView;

class ZQHomeVC : public ZQBaseVC,
                 public BottomControlViewDelegate,
                 public ZQCameraCellDelegate,
                 public VideoPlayerDelegate,
                 public QuadTableCellDelegate,
                 public ZQAlertCellDelegate {
    Q_OBJECT
  public:
    static constexpr int kLeftWidth = 72;
    static constexpr int kListWidth = 240;
    static constexpr int kTitleHeight = 32;
    static constexpr int kBarHeight = 48;
    static constexpr int kMinPlayerWidth = 741;
    static constexpr int kMinPlayerHeight = 552;

    explicit ZQHomeVC(QWidget* parent = nullptr);
    ~ZQHomeVC() override;

    // What the window is made with; tests replace them.
    static void setPlayerFactory(HomePlayerFactory factory);
    static void setMultiScreenFactory(MultiScreenFactory factory);
    // What reveals a local folder in the file viewer (tests record it instead).
    using FolderOpener = std::function<void(const QUrl&)>;
    static void setFolderOpener(FolderOpener opener);

    // ---- structure, tabs and layout
    void viewDidLoad() override;
    void viewDidAppear();
    // Finishes, off the main thread, the signed-in user's recordings that a crash cut off.
    static void repairCutOffRecordings();
    void initUI();
    void initBackgrounds();
    void initPlayerArea();
    void initList();
    void initListFailedBanner();
    void addSideTabView();
    void loadCameraView();
    void screenResize();
    void updateCameraPreView();
    void showLoadingView();
    void hideLoadingView();

    // ---- camera list and selection
    void fetchDeviceList();
    void loadData();
    CameraViewModel* modelWitHCameraID(const std::string& id);
    void updateViewModel(const std::string& id);
    std::string deviceCountValue(size_t count) const;
    std::string groupCountValue(size_t count) const;
    std::string alertCountValue(size_t count) const;
    void updateCountStrings();
    void tableViewSelectionDidChange();
    void updateSelectionState(int row);
    void SetSelectStatus(int row);
    void reloadCell(int row);
    void addNewGroup();
    void ZQCameraCellRefreshAction() override;
    void ZQAlertCellRefreshAction() override;
    bool cameraStatusIsOK(const std::string& id);
    bool cameraIsOnline(const std::string& id);
    void ShowNodataView();

    // ---- live view
    void getPlayUrlWithCameraID(const std::string& id);
    void getPlayUrlWithCameraIDOnMainThread(const std::string& id);
    void cameraRetryAction();
    void BottomControlViewPlayAction() override;
    void BottomControlViewSnapAction() override;
    void BottomControlViewMuteAction() override;
    void BottomControlViewRecordAction() override;
    void didChangeResolution(const std::string& quality);
    void VideoPlayerEventMouseIn() override;
    void VideoPlayerEventMouseOut() override;
    void VideoPlayerEventVideoStart() override;
    void VideoPlayerEventVideoStoped() override;
    void VideoPlayerEventRetryAction() override;
    void VideoPlayerEventRecordFailed() override;
    bool currentCamIsBatteryDevice() const;
    void beginCountDown();
    void countAction();
    void openLocalFileFold(std::int64_t kind);
    void snapAnimationWithNsimage(const QImage& picture);

    // ---- sign-out, network and update prompts
    void logOut();
    void logOutAction();
    void logOutFromOtherDevice(const std::string& message);
    void appVersionUpdate();
    void beginNetworkMonitor();
    void processWifiStatus(int status);
    void networkDown();
    void networkRecovery();
    // A window is about to close: the main window (outside full screen) ends the program.
    void endApp(QWidget* closingWindow);
    // What must happen before the program ends: a recording finished, the players stopped.
    void finishBeforeExit();

    // ---- full screen and resizing
    void BottomControlViewFullScreenAction() override;
    void updateFullscreenStatus();
    void playerIsEnterFull(bool full);
    void WillEnterFullScreen();
    void DidEnterFullScreen();
    void WillExitFullScreen();
    void DidExitFullScreen();
    void escKeyDownAction();
    void windowBeginResize();
    void windowEndResize();
    void notifyQuadPlayer(bool stop);

    // ---- alerts tab
    void loadAlertView();
    void fetchAlertSummary();
    void loadFirstDeviceAlert();
    void showNoAlertView();
    void hideNoAlertView();

    // ---- quad tab
    void loadQuadScreenView();
    void loadLocalQuadFile();
    bool cameraIDisExists(const std::string& id) const;
    void QuadTableCellDeleAction(const std::string& groupId) override;
    void shouldUpadQuadTable(const std::string& object);
    void showCameraDetailView(const std::string& cameraId);

    // ---- state (for the shell and tests)
    std::uint64_t viewType() const { return viewType_; }
    std::int64_t currentSelIndex() const { return currentSelIndex_; }
    std::int64_t currentQuadSelIndex() const { return currentQuadSelIndex_; }
    std::int64_t currentAlertSelIndex() const { return currentAlertSelIndex_; }
    const HomeFullScreen& fullScreen() const { return full_; }
    bool columnsCollapsed() const { return columnsCollapsed_; }
    bool islogOut() const { return islogOut_; }
    bool networkMonitorBegin() const { return networkMonitorBegin_; }
    const std::vector<CameraViewModel>& cameraModelList() const { return cameraModelList_; }
    const std::vector<QuadTableModel>& quadLocalList() const { return quadLocalList_; }
    const std::vector<AlertSummarModel>& alertSummaryList() const { return alertSummaryList_; }
    bool deviceListFailed() const { return listFailed_; }
    std::int32_t liveType() const { return liveType_; }

    SideTabView* sideTabView() const { return sideTab_; }
    QWidget* leftColumn() const { return leftBackgroundView_; }
    QWidget* listColumn() const { return centerBackgroundView_; }
    QWidget* playHolderView() const { return playHolderView_; }
    QWidget* titleBar() const { return titleBar_; }
    QLabel* deviceCountLabel() const { return deviceCountLabel_; }
    QLabel* deviceNameLabel() const { return deviceNameLabel_; }
    HomeListView* tableView() const { return tableView_; }
    HomePlayer* player() const { return player_.get(); }
    BottomControlView* controlView() const { return controlView_; }
    ZQResolutionView* resolutionView() const { return resolutionView_; }
    PtzControlView* ptzView() const { return ptzView_; }
    CountDownView* countDown();
    RecordTimeView* timeView();
    ZQLoadingView* loadingView() const { return loadingView_; }
    MultiScreenPage* multiScreen() const { return multiScreen_.get(); }
    AlertsVC* alertScreen() const { return alertScreen_; }
    QWidget* NoAlertView() const { return noAlertView_; }
    ZQNoDataView* noDataView() const { return noDataView_; }
    // The banner over the list after a failed device-list fetch, with its retry button.
    QWidget* listFailedView() const { return listFailedView_; }
    QPushButton* listRetryButton() const { return listRetryButton_; }
    // The open question sheet (sign-out, update, delete group), or null.
    QWidget* signOutQuestion() const { return question_; }
    QWidget* activeSheet() const { return question_; }

  protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    static std::unique_ptr<MultiScreenPage> makeMultiScreen();
    // The pointer (as the window system places it) is over the shown widget.
    static bool pointerIsOver(const QWidget* widget);
    // A warning sheet on the window; `confirm` runs for the first button.
    void showSheet(const std::string& message, const std::string& informative, bool withCancel,
                   std::function<void()> confirm);
    void hud(const std::string& text);
    void hudKey(const char* key);
    void layoutViews();
    void registerObservers();
    void watchWindow();
    void pauseSignals(bool on);
    void hideCountDownIfShown();
    void resetRecordingLook();
    void flipPageIcons(bool fullModeOff);
    void showListFailed(bool failed);
    std::string selectedCameraID() const;
    void openUrl(const std::string& address);
    void openFolder(const std::string& path);

    // state
    std::int64_t currentSelIndex_ = -1;
    std::int64_t currentQuadSelIndex_ = -1;
    std::int64_t currentAlertSelIndex_ = -1;
    HomeFullScreen full_;
    bool networkMonitorBegin_ = false;
    bool islogOut_ = false;
    bool listFailed_ = false;
    bool fetchFailedSinceStart_ = false;
    std::uint64_t viewType_ = 1;
    std::int32_t liveType_ = 0;
    std::vector<CameraViewModel> cameraModelList_;
    std::vector<QuadTableModel> quadLocalList_;
    std::vector<AlertSummarModel> alertSummaryList_;

    // views
    QWidget* leftBackgroundView_ = nullptr;
    QWidget* listHeader_ = nullptr;
    QWidget* centerBackgroundView_ = nullptr;
    QWidget* titleBar_ = nullptr;
    QWidget* playHolderView_ = nullptr;
    QLabel* deviceCountLabel_ = nullptr;
    QLabel* deviceNameLabel_ = nullptr;
    HomeListView* tableView_ = nullptr;
    std::unique_ptr<HomePlayer> player_;
    BottomControlView* controlView_ = nullptr;
    ZQResolutionView* resolutionView_ = nullptr;
    PtzControlView* ptzView_ = nullptr;
    CountDownView* countDown_ = nullptr;
    RecordTimeView* timeView_ = nullptr;
    SideTabView* sideTab_ = nullptr;
    ZQLoadingView* loadingView_ = nullptr;
    ZQNoDataView* noDataView_ = nullptr;
    QWidget* noAlertView_ = nullptr;
    QWidget* listFailedView_ = nullptr;
    QPushButton* listRetryButton_ = nullptr;
    std::unique_ptr<MultiScreenPage> multiScreen_;
    AlertsVC* alertScreen_ = nullptr;
    QPointer<QWidget> question_;
    QRect playerRect_;
    QPointer<QWidget> watchedWindow_;
    bool wasFullScreen_ = false;
    bool columnsCollapsed_ = false;

    std::vector<platform::ObserverToken> observers_;
    // Blocks queued for later hold this weakly: they do nothing once the window is gone.
    std::shared_ptr<ZQHomeVC*> alive_ = std::make_shared<ZQHomeVC*>(this);
};
