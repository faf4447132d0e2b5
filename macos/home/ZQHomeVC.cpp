// The home window's frame: start-up, layout, video fit, the cameras tab and tab switching, the
// loading overlay, the observers and the main window's own notices.
#include "macos/home/ZQHomeVC.h"

#include <QDesktopServices>
#include <QEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QShowEvent>
#include <any>

#include "macos/alerts/ui/AlertsVC.h"
#include "macos/app/AppDelegate.h"
#include "macos/app/SideTabView.h"
#include "macos/app/StartupManager.h"
#include "macos/home/HomeListView.h"
#include "macos/home/HomeTexts.h"
#include "macos/home/ZQNoDataView.h"
#include "macos/kit/ColorHex.h"
#include "macos/kit/MLHudAlert.h"
#include "macos/kit/NMBCameraPreviewManager.h"
#include "macos/kit/SmallViews.h"
#include "macos/live/CameraStatusManager.h"
#include "macos/live/ZQConnectionManager.h"
#include "macos/live/ui/CountDownView.h"
#include "macos/live/ui/PtzControlView.h"
#include "macos/live/ui/RecordTimeView.h"
#include "macos/live/ui/ZQIndicatorView.h"
#include "macos/live/ui/ZQResolutionView.h"
#include "macos/quad/CreatGroupCell.h"
#include "macos/quad/QuadGroupStore.h"
#include "macos/support/DLog.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/http/WebUrl.h"
#include "platform/ui/UrlOpener.h"

namespace {

// The factory sits in a function-local static, built on first use and handed out by reference, so
// setPlayerFactory can assign to it in place.
HomePlayerFactory& playerFactory() {
    static HomePlayerFactory factory = makeVideoPlayerHomePlayer;
    return factory;
}

MultiScreenFactory& multiScreenFactory() {
    static MultiScreenFactory factory = makeEmptyMultiScreenPage;
    return factory;
}

// A notification's text object, whichever string type the poster used.
std::string textOf(const std::any& object) {
    if (const auto* s = std::any_cast<std::string>(&object)) {
        return *s;
    }
    if (const auto* c = std::any_cast<const char*>(&object)) {
        // A null C string becomes empty text here, because building a std::string from a null
        // pointer is undefined.
        return *c ? std::string(*c) : std::string();
    }
    if (const auto* q = std::any_cast<QString>(&object)) {
        return q->toStdString();
    }
    // An empty object or one of another type also ends as empty text, so callers cannot tell "no
    // text" from "wrong type".
    return {};
}

// A plain child widget does not paint its own background until autoFillBackground is on. Only the
// Window role changes; the other palette colours stay as they were.
void fillBackground(QWidget* view, const QColor& color) {
    view->setAutoFillBackground(true);
    QPalette pal = view->palette();
    pal.setColor(QPalette::Window, color);
    view->setPalette(pal);
}

ZQHomeVC::FolderOpener& folderOpener() {
    static ZQHomeVC::FolderOpener opener = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    return opener;
}

}  // namespace

// An empty opener puts the desktop default back, so the stored function is always callable;
// calling an empty std::function would throw.
void ZQHomeVC::setFolderOpener(FolderOpener opener) {
    folderOpener() = opener ? std::move(opener)
                            : FolderOpener([](const QUrl& url) { QDesktopServices::openUrl(url); });
}

// The factory is used once, when initPlayerArea builds the player, so a replacement has to be set
// before viewDidLoad runs. An empty function restores the default.
void ZQHomeVC::setPlayerFactory(HomePlayerFactory factory) {
    playerFactory() = factory ? std::move(factory) : HomePlayerFactory(makeVideoPlayerHomePlayer);
}

void ZQHomeVC::setMultiScreenFactory(MultiScreenFactory factory) {
    multiScreenFactory() =
        factory ? std::move(factory) : MultiScreenFactory(makeEmptyMultiScreenPage);
}

// The first call fetches the stored factory, the second runs it. The caller owns the page that
// comes back.
std::unique_ptr<MultiScreenPage> ZQHomeVC::makeMultiScreen() {
    return multiScreenFactory()();
}

ZQHomeVC::ZQHomeVC(QWidget* parent) : ZQBaseVC(parent) {}

// The pointer inside alive_ is cleared first. The shared block itself lives until the members are
// destroyed, so a weak lock can still succeed while this body runs; the null inside is what stops
// a late block from using a half-destroyed controller.
ZQHomeVC::~ZQHomeVC() {
    *alive_ = nullptr;
    auto& center = platform::NotificationCenter::defaultCenter();
    for (const auto& token : observers_) {
        center.removeObserver(token);
    }
    // watchedWindow_ is a QPointer, so it reads as null if that window was destroyed first.
    if (watchedWindow_) {
        watchedWindow_->removeEventFilter(this);
    }
    // The quad page owns its view: take it out of the window before the window's children go.
    if (multiScreen_ && multiScreen_->view()) {
        multiScreen_->view()->setParent(nullptr);
    }
    // player_ is a member and is destroyed only after this body ends. Without a delegate it cannot
    // call back into the controller in between.
    if (player_) {
        player_->setDelegate(nullptr);
    }
}

// The order matters: initUI builds the table, the player and the labels before the device fetch
// starts and the observers are registered, since their handlers work on those views.
void ZQHomeVC::viewDidLoad() {
    ZQBaseVC::viewDidLoad();
    viewType_ = 1;
    currentSelIndex_ = currentQuadSelIndex_ = currentAlertSelIndex_ = -1;
    full_ = HomeFullScreen{};
    cameraModelList_.clear();
    CameraStatusManager::shareInstance().loadCameraStatus();
    initUI();
    fetchDeviceList();
    registerObservers();
    beginNetworkMonitor();
    repairCutOffRecordings();
    // The quad groups are kept across new builds of the program: no wipe on a first start.
    if (AppDelegate* delegate = AppDelegate::shared()) {
        std::weak_ptr<ZQHomeVC*> alive = alive_;
        // The step holds the controller weakly and calls done in either case, so a controller that
        // is already gone does not leave the step unfinished.
        delegate->addShutdownStep([alive](std::function<void()> done) {
            if (auto self = alive.lock(); self && *self) {
                (*self)->finishBeforeExit();
            }
            done();
        });
    }
}

// The window is looked up on each show and not in the constructor, because window() gives the real
// main window only once this widget has been placed inside it.
void ZQHomeVC::showEvent(QShowEvent* event) {
    ZQBaseVC::showEvent(event);
    watchWindow();
    // Spontaneous show events come from the window system, for example when a minimised window is
    // restored. They do not count as a new appearance.
    if (!event->spontaneous()) {
        viewDidAppear();
    }
}

void ZQHomeVC::viewDidAppear() {
    // The flag starts false, so the first show stops here and leaves the loading to viewDidLoad.
    // The rest resets the window for the next sign-in.
    if (!islogOut_) {
        return;
    }
    // The selections go back to -1 before the tab switch; otherwise loadCameraView would select
    // the remembered row again from the old list.
    currentSelIndex_ = currentQuadSelIndex_ = currentAlertSelIndex_ = -1;
    sideTab_->selectItmeWithIndex(0);
    loadCameraView();
    cameraModelList_.clear();
    // loadCameraView returns at once when the cameras tab is already showing, so the emptied list
    // needs its own reload to drop the old rows.
    tableView_->reloadData();
    CameraStatusManager::shareInstance().loadCameraStatus();
    if (ZQIndicatorView* status = player_->StatusView()) {
        status->hideLoadingView();
    }
    fetchDeviceList();
    repairCutOffRecordings();
    islogOut_ = false;
}

void ZQHomeVC::initUI() {
    initBackgrounds();
    initPlayerArea();
    initList();
    initListFailedBanner();
    addSideTabView();
    // These three are siblings of the player column's backgrounds and must lie above them. The
    // picker is raised last, so it also opens over the bottom bar.
    titleBar_->raise();
    controlView_->raise();
    resolutionView_->raise();
    // The minimum is 72 + 240 + 741 = 1053 wide and 32 + 552 + 48 = 632 high. Setting it may
    // resize the widget, and layoutViews then touches all the basic views, so this comes after
    // they have been built.
    setMinimumSize(kLeftWidth + kListWidth + kMinPlayerWidth,
                   kTitleHeight + kMinPlayerHeight + kBarHeight);
    layoutViews();
}

// The backgrounds of the side bar, the list and the player column, the list's header and the
// player's title bar.
void ZQHomeVC::initBackgrounds() {
    fillBackground(this, colorWithRGB(0xF0F2F2));

    leftBackgroundView_ = new QWidget(this);
    fillBackground(leftBackgroundView_, Qt::white);

    listHeader_ = new QWidget(this);
    fillBackground(listHeader_, QColor::fromRgbF(0.94f, 0.95f, 0.95f));
    deviceCountLabel_ = new QLabel(listHeader_);
    QFont countFont = deviceCountLabel_->font();
    countFont.setPixelSize(12);
    countFont.setBold(true);
    deviceCountLabel_->setFont(countFont);
    deviceCountLabel_->setStyleSheet("color: #263238;");
    centerBackgroundView_ = new QWidget(this);
    fillBackground(centerBackgroundView_, QColor::fromRgbF(0.94f, 0.95f, 0.95f));

    titleBar_ = new QWidget(this);
    fillBackground(titleBar_, colorWithRGB(0x393E40));
    deviceNameLabel_ = new QLabel(titleBar_);
    QFont nameFont = deviceNameLabel_->font();
    nameFont.setPixelSize(14);
    nameFont.setBold(true);
    deviceNameLabel_->setFont(nameFont);
    deviceNameLabel_->setStyleSheet("color: white;");
    playHolderView_ = new QWidget(this);
    fillBackground(playHolderView_, colorWithRGB(0x333333));
}

// The bottom bar, the quality picker, the player and its pan-tilt pad.
void ZQHomeVC::initPlayerArea() {
    controlView_ = new BottomControlView(this);
    controlView_->setDelegate(this);
    resolutionView_ = new ZQResolutionView(this);
    resolutionView_->hide();
    std::weak_ptr<ZQHomeVC*> alive = alive_;
    resolutionView_->setDidSel([alive](const std::string& quality) {
        if (auto self = alive.lock(); self && *self) {
            (*self)->didChangeResolution(quality);
        }
    });

    // The holder view comes from initBackgrounds, which therefore has to run before this method.
    player_ = playerFactory()(playHolderView_);
    player_->setDelegate(this);
    // This size only lasts until layoutViews, at the end of initUI, calls screenResize and fits
    // the player to its holder.
    player_->view()->setGeometry(0, 0, 100, 100);
    player_->view()->show();
    ptzView_ = new PtzControlView(QRect(0, 0, 120, 120), std::string(), playHolderView_);
    ptzView_->hide();
    // The pad lies over the player: the pointer moving onto it leaves the player.
    ptzView_->installEventFilter(this);
}

// The list column: one table for cameras, quad groups or alerts, as the side bar's tab says.
void ZQHomeVC::initList() {
    tableView_ = new HomeListView(centerBackgroundView_);
    tableView_->setObjectName("cameraList");
    HomeListView::DataSource source;
    source.numberOfRows = [this] {
        switch (viewType_) {
            case 1:
                return static_cast<int>(cameraModelList_.size());
            case 2:
                // The extra row is the "create group" row after the groups. With 3 groups there
                // are 4 rows and row 3 creates; with none, row 0 does.
                return static_cast<int>(quadLocalList_.size()) + 1;
            case 3:
                return static_cast<int>(alertSummaryList_.size());
            default:
                return 0;
        }
    };
    source.heightOfRow = [this](int row) {
        if (viewType_ == 2 && row == static_cast<int>(quadLocalList_.size())) {
            return CreatGroupCell::kRowHeight;
        }
        return viewType_ == 3 ? ZQAlertCell::kRowHeight : HomeRowCard::kRowHeight;
    };
    // The name returned here is what makeView turns into a cell class, so a new kind of row needs
    // a branch in both. The alert cell is the fallback in both.
    source.identifierOfRow = [this](int row) -> std::string {
        switch (viewType_) {
            case 1:
                return "ZQCameraCell";
            case 2:
                return row < static_cast<int>(quadLocalList_.size()) ? "QuadTableCell"
                                                                     : "CreatGroupCell";
            default:
                return "ZQAlertCell";
        }
    };
    source.makeView = [](const std::string& identifier) -> QWidget* {
        if (identifier == "ZQCameraCell") {
            return new ZQCameraCell();
        }
        if (identifier == "QuadTableCell") {
            return new QuadTableCell();
        }
        if (identifier == "CreatGroupCell") {
            return new CreatGroupCell();
        }
        return new ZQAlertCell();
    };
    // The cell's class decides which list is read, not viewType_. The index is checked again
    // because a list may have changed since the table last counted its rows; a row past the end
    // keeps what it showed.
    source.configure = [this](QWidget* view, int row) {
        const auto index = static_cast<size_t>(row);
        if (auto* camera = qobject_cast<ZQCameraCell*>(view)) {
            if (index < cameraModelList_.size()) {
                camera->setDelegate(this);
                camera->setModel(cameraModelList_[index]);
            }
        } else if (auto* quad = qobject_cast<QuadTableCell*>(view)) {
            if (index < quadLocalList_.size()) {
                quad->setDelegate(this);
                quad->setModel(quadLocalList_[index]);
            }
        } else if (auto* create = qobject_cast<CreatGroupCell*>(view)) {
            create->setTapAction([this] { addNewGroup(); });
        } else if (auto* alert = qobject_cast<ZQAlertCell*>(view)) {
            if (index < alertSummaryList_.size()) {
                alert->setDelegate(this);
                alert->setModel(alertSummaryList_[index]);
            }
        }
    };
    source.selectionDidChange = [this] { tableViewSelectionDidChange(); };
    tableView_->setDataSource(std::move(source));
}

// The banner of a failed device-list fetch, with its retry.
void ZQHomeVC::initListFailedBanner() {
    listFailedView_ = new QWidget(centerBackgroundView_);
    fillBackground(listFailedView_, Qt::white);
    auto* failedText = new QLabel(hometext::text("home_list_failed"), listFailedView_);
    failedText->setObjectName("listFailedText");
    failedText->setWordWrap(true);
    failedText->setAlignment(Qt::AlignCenter);
    QFont failedFont = failedText->font();
    failedFont.setPixelSize(12);
    failedText->setFont(failedFont);
    failedText->setStyleSheet("color: #263238;");
    failedText->setGeometry(12, 8, kListWidth - 24, 36);
    listRetryButton_ = new QPushButton(hometext::text("common_retry"), listFailedView_);
    QFont retryFont = listRetryButton_->font();
    retryFont.setPixelSize(12);
    listRetryButton_->setFont(retryFont);
    // Centred in the column: (240 - 100) / 2 = 70 from the left. The button ends at 48 + 26 = 74,
    // inside the 84 that layoutViews gives the banner.
    listRetryButton_->setGeometry((kListWidth - 100) / 2, 48, 100, 26);
    connect(listRetryButton_, &QPushButton::clicked, this, [this] { fetchDeviceList(); });
    listFailedView_->hide();
}

void ZQHomeVC::addSideTabView() {
    sideTab_ = new SideTabView(QRect(0, 20, 72, 500), leftBackgroundView_);
    sideTab_->setAvator([this] { logOut(); });
    sideTab_->setLocalFile([this](std::int64_t kind) { openLocalFileFold(kind); });
    // The actions are given in tab order: cameras, quad groups, alerts, which are viewType_ 1, 2
    // and 3.
    sideTab_->setTabActions([this] { loadCameraView(); }, [this] { loadQuadScreenView(); },
                            [this] { loadAlertView(); });
    // The cameras tab starts marked, without running the tab block.
    auto action = sideTab_->itemAction();
    sideTab_->setItemAction({});
    sideTab_->selectItmeWithIndex(0);
    sideTab_->setItemAction(std::move(action));
}

void ZQHomeVC::resizeEvent(QResizeEvent* event) {
    ZQBaseVC::resizeEvent(event);
    layoutViews();
}

void ZQHomeVC::layoutViews() {
    // A resize can arrive before initUI has run; there is nothing to place yet.
    if (!leftBackgroundView_) {
        return;
    }
    // Collapsed columns take no width, so the player column starts at 0. In a 1200 x 700 window it
    // otherwise starts at 72 + 240 = 312 and the holder is 888 x 620, the height less 32 for the
    // title and 48 for the bottom bar.
    const int left = columnsCollapsed_ ? 0 : kLeftWidth;
    const int list = columnsCollapsed_ ? 0 : kListWidth;
    const int W = width(), H = height();
    const int x0 = left + list;
    leftBackgroundView_->setGeometry(0, 0, left, H);
    leftBackgroundView_->setVisible(left > 0);
    sideTab_->setGeometry(0, 20, kLeftWidth, std::max(0, H - 20));
    // The header keeps its full width even when the columns are collapsed. It then lies under the
    // title bar, which also starts at 0 and was raised above it.
    listHeader_->setGeometry(left, 0, kListWidth, kTitleHeight);
    deviceCountLabel_->setGeometry(12, (kTitleHeight - 15) / 2, kListWidth - 24, 15);
    centerBackgroundView_->setGeometry(left, kTitleHeight, list, std::max(0, H - kTitleHeight));
    centerBackgroundView_->setVisible(list > 0);
    tableView_->setGeometry(0, 0, list, centerBackgroundView_->height());
    listFailedView_->setGeometry(0, 0, list, 84);
    titleBar_->setGeometry(x0, 0, std::max(0, W - x0), kTitleHeight);
    deviceNameLabel_->setGeometry(26, (kTitleHeight - 20) / 2, std::max(0, titleBar_->width() - 52),
                                  20);
    playHolderView_->setGeometry(x0, kTitleHeight, std::max(0, W - x0),
                                 std::max(0, H - kTitleHeight - kBarHeight));
    controlView_->setGeometry(x0, H - kBarHeight, std::max(0, W - x0), kBarHeight);
    // Right edge 245 left of the bar's right edge, bottom 12 below the bar's centre line.
    const int pickerHeight = resolutionView_->height() > 0 ? resolutionView_->height()
                                                           : ZQResolutionView::kCollapsedHeight;
    // In a 1200 x 700 window the left edge is 895 and the bottom edge 688. The bottom does not
    // depend on the picker's height, so a taller picker grows upwards.
    resolutionView_->setGeometry(W - 245 - 60, H - kBarHeight / 2 + 12 - pickerHeight, 60,
                                 pickerHeight);
    // The quad and alerts pages start at the window's top and run its full height, so they cover
    // the title bar and the bottom bar as well as the video.
    const QRect page(x0, 0, std::max(0, W - x0), H);
    if (multiScreen_ && multiScreen_->view()) {
        multiScreen_->view()->setGeometry(page);
    }
    if (alertScreen_) {
        alertScreen_->setGeometry(page);
    }
    // The empty alerts view starts right after the side bar and so covers the list column too,
    // unlike the alerts page itself.
    if (noAlertView_) {
        noAlertView_->setGeometry(left, 0, std::max(0, W - left), H);
    }
    if (noDataView_) {
        noDataView_->setGeometry(left + 5, 0, std::max(0, W - left - 5), H);
    }
    if (loadingView_) {
        loadingView_->setGeometry(rect());
    }
    // This comes last because it reads the size the holder was given above.
    screenResize();
}

// Fits the largest 16:9 picture into the holder and centres it, then places the views that float
// over it. It is also called on its own when such a view is first made.
void ZQHomeVC::screenResize() {
    if (!playHolderView_) {
        return;
    }
    const double W = playHolderView_->width();
    const double H = playHolderView_->height();
    constexpr float kRatio = 16.0f / 9.0f;
    double w = 0, h = 0;
    QRect tracking;
    // A holder wider than 16:9 is limited by its height: 1200 x 620 gives a picture of 1102 x 620
    // at x 48. Otherwise the width decides: 888 x 620 gives 888 x 499 at y 60. Testing H first
    // avoids a division by zero.
    if (H > 0 && W / H >= static_cast<double>(kRatio)) {
        h = H;
        w = H / 0.5625;
        // The tracking rectangle has the picture's size but starts at 0,0, not at the picture's
        // offset in the holder.
        tracking =
            QRect(0, 0, static_cast<int>(static_cast<double>(kRatio) * H), static_cast<int>(H));
    } else {
        w = W;
        h = 0.5625 * W;
        tracking = QRect(0, 0, static_cast<int>(W), static_cast<int>(0.5625 * W));
    }
    playerRect_ = QRect(static_cast<int>((W - w) / 2), static_cast<int>((H - h) / 2),
                        static_cast<int>(w), static_cast<int>(h));
    player_->view()->setGeometry(playerRect_);
    player_->updateTrackingArea(tracking);
    // The height is passed first and the width second, the reverse of the usual order.
    player_->resizeVideoViewHeight(static_cast<int>(h), static_cast<int>(w));
    // The pad sits 12 inside the picture's lower left corner, not the holder's. For a picture 499
    // high at y 60 its top is 60 + 499 - 132 = 427.
    ptzView_->setGeometry(playerRect_.x() + 12, playerRect_.y() + playerRect_.height() - 12 - 120,
                          120, 120);
    ptzView_->raise();
    if (countDown_) {
        countDown_->setGeometry((playHolderView_->width() - 210) / 2,
                                playHolderView_->height() - 15 - 25, 210, 25);
        countDown_->raise();
    }
    if (timeView_) {
        timeView_->setGeometry((playHolderView_->width() - 100) / 2, 15, 100, 25);
        timeView_->raise();
    }
    if (multiScreen_) {
        // The quad page also covers the title bar and the bottom bar, so their 32 + 48 = 80 is
        // added back: a holder height of 620 gives 700, the window's height.
        multiScreen_->updateVCLayout(QSizeF(W, H + 80));
    }
}

// The countdown is made on the first request, so merely asking for it creates it. Code that only
// wants to know whether it exists has to test countDown_, as screenResize does.
CountDownView* ZQHomeVC::countDown() {
    if (!countDown_) {
        countDown_ = new CountDownView(playHolderView_);
        countDown_->hide();
        std::weak_ptr<ZQHomeVC*> alive = alive_;
        countDown_->setBtnPressed([alive] {
            if (auto self = alive.lock(); self && *self) {
                (*self)->countAction();
            }
        });
        // countDown_ is already set here, so this call gives the new view its place; until then it
        // has no useful geometry.
        screenResize();
    }
    return countDown_;
}

RecordTimeView* ZQHomeVC::timeView() {
    if (!timeView_) {
        timeView_ = new RecordTimeView(playHolderView_);
        timeView_->hide();
        screenResize();
    }
    return timeView_;
}

// The tab is checked when the queued block runs, not when it is queued, so a switch to another tab
// in between drops the update. Only the selected camera's row is reloaded.
void ZQHomeVC::updateCameraPreView() {
    std::weak_ptr<ZQHomeVC*> alive = alive_;
    platform::dispatch::mainQueue().async([alive] {
        if (auto self = alive.lock(); self && *self && (*self)->viewType_ == 1) {
            (*self)->reloadCell(static_cast<int>((*self)->currentSelIndex_));
        }
    });
}

// An overlay still showing is removed first, so repeated calls do not stack overlays.
void ZQHomeVC::showLoadingView() {
    hideLoadingView();
    loadingView_ = new ZQLoadingView(this);
    loadingView_->setGeometry(rect());
    loadingView_->show();
    loadingView_->raise();
}

void ZQHomeVC::hideLoadingView() {
    if (loadingView_) {
        // The overlay disappears at once but is deleted only when control returns to the event
        // loop, so events already being handled for it can finish. Clearing the pointer keeps
        // layoutViews away from it.
        loadingView_->hide();
        loadingView_->deleteLater();
        loadingView_ = nullptr;
    }
}

// Leaves the old tab by the value viewType_ still has, then switches. The quad and alerts pages
// are stopped and hidden, not destroyed, so they can be shown again later.
void ZQHomeVC::loadCameraView() {
    if (viewType_ == 1) {
        return;
    }
    if (viewType_ == 3 && alertScreen_) {
        alertScreen_->stopPlay();
        alertScreen_->hide();
    }
    if (viewType_ == 3) {
        hideNoAlertView();
    }
    if (viewType_ == 2 && multiScreen_) {
        multiScreen_->stopAll();
        multiScreen_->view()->hide();
    }
    // The table's data source reads viewType_ for its row count, heights and cell kinds, so it has
    // to change before the reload.
    viewType_ = 1;
    tableView_->reloadData();
    updateCountStrings();
    // listFailed_ keeps its value while another tab is shown, so a failed fetch shows its banner
    // again on return.
    showListFailed(listFailed_);
    // The index is kept in a local because the member is cleared before the row is selected again.
    // A row beyond the present list is skipped: with 3 cameras only 0 to 2 qualify.
    const std::int64_t remembered = currentSelIndex_;
    if (remembered >= 0 && remembered < static_cast<std::int64_t>(cameraModelList_.size())) {
        currentSelIndex_ = -1;
        tableView_->selectRowIndexes(static_cast<int>(remembered));
    }
}

void ZQHomeVC::registerObservers() {
    auto& center = platform::NotificationCenter::defaultCenter();
    std::weak_ptr<ZQHomeVC*> alive = alive_;
    // Every handler moves to the main queue: several posters run on their own threads.
    auto on = [&](const char* name, std::function<void(ZQHomeVC&, const std::any&)> handler) {
        observers_.push_back(center.addObserver(
            name, [alive, handler = std::move(handler)](const platform::Notification& note) {
                // The notification is only borrowed for the length of the posting call, so its
                // object is copied for the later turn. A const char* is copied as a pointer, so
                // its text must still exist when the handler runs.
                std::any object = note.object;
                platform::dispatch::mainQueue().async([alive, handler, object] {
                    // Both tests are needed: the lock fails once the controller's members are
                    // gone, and the null inside covers the time while its destructor runs.
                    if (auto self = alive.lock(); self && *self) {
                        handler(**self, object);
                    }
                });
            }));
    };
    on(kCameraPreviewNeedUpdate,
       [](ZQHomeVC& home, const std::any&) { home.updateCameraPreView(); });
    on(kNeedUpdateNotificationName,
       [](ZQHomeVC& home, const std::any&) { home.appVersionUpdate(); });
    on(kShowSnapAnimationNotificationName, [](ZQHomeVC& home, const std::any& object) {
        if (const auto* picture = std::any_cast<QImage>(&object)) {
            home.snapAnimationWithNsimage(*picture);
        }
    });
    on("kAccountLoginOtherDeviceNotificationName",
       [](ZQHomeVC& home, const std::any& object) { home.logOutFromOtherDevice(textOf(object)); });
    on("kShouldchangeWindowSize", [](ZQHomeVC& home, const std::any& object) {
        // The number may come as an int, a long long or text. Text without a leading number counts
        // as 0, which is below the limit and so also resizes the window.
        long long value = 0;
        if (const auto* i = std::any_cast<int>(&object)) {
            value = *i;
        } else if (const auto* l = std::any_cast<long long>(&object)) {
            value = *l;
        } else {
            value = std::atoll(textOf(object).c_str());
        }
        if (value < 1080 && home.window()) {
            home.window()->resize(kLeftWidth + kListWidth + kMinPlayerWidth,
                                  kTitleHeight + kMinPlayerHeight + kBarHeight);
        }
    });
    on(kEscKeyDownNotificationName,
       [](ZQHomeVC& home, const std::any&) { home.escKeyDownAction(); });
    on("kShowHudMsgNotificationName",
       [](ZQHomeVC& home, const std::any& object) { home.hud(textOf(object)); });
    on(QuadGroupStore::UpdateNotification,
       [](ZQHomeVC& home, const std::any& object) { home.shouldUpadQuadTable(textOf(object)); });
    on("kquadGotoCameraDetail",
       [](ZQHomeVC& home, const std::any& object) { home.showCameraDetailView(textOf(object)); });
    on(kShouldUpdateOnlineStatusKey, [](ZQHomeVC& home, const std::any& object) {
        const std::string id = textOf(object);
        DLog("shouldUpdateCameraStatus: " + id);
        if (!id.empty()) {
            home.updateViewModel(id);
        }
    });
    // The closing window is checked on the posting turn: it is about to go.
    observers_.push_back(center.addObserver(
        kWindowWillCloseNotification, [alive](const platform::Notification& note) {
            if (auto self = alive.lock(); self && *self) {
                // any_cast matches the exact type, so the poster has to store a QWidget*; a
                // pointer to a derived class does not match and endApp then gets null.
                QWidget* const* window = std::any_cast<QWidget*>(&note.object);
                (*self)->endApp(window ? *window : nullptr);
            }
        }));
}

// Runs on each show and does nothing while the window is unchanged. If the controller has moved to
// another window, the filter moves with it. A controller that is itself the top-level window is
// not watched.
void ZQHomeVC::watchWindow() {
    QWidget* main = window();
    if (main == this || main == watchedWindow_) {
        return;
    }
    if (watchedWindow_) {
        watchedWindow_->removeEventFilter(this);
    }
    watchedWindow_ = main;
    // The present state is the starting point for eventFilter, so a window already in full screen
    // does not count as just entering it.
    wasFullScreen_ = main->isFullScreen();
    main->installEventFilter(this);
}

bool ZQHomeVC::eventFilter(QObject* watched, QEvent* event) {
    // The pad covers part of the player, so leaving the pad often means moving back onto the
    // picture. Only a pointer that has left both hides it.
    if (watched == ptzView_ && event->type() == QEvent::Leave && !pointerIsOver(player_->view())) {
        // Back onto the player, its own tracking shows the pad again where it should.
        ptzView_->hide();
    }
    if (watched == watchedWindow_) {
        if (event->type() == QEvent::WindowStateChange) {
            // This event also comes for minimising and maximising. Comparing with the remembered
            // state lets only real changes of full screen through.
            const bool fullNow = watchedWindow_->isFullScreen();
            if (fullNow && !wasFullScreen_) {
                // The flag changes before the handlers run, so a state event they cause is not
                // taken for a second entry. The "will" and "did" steps run back to back because Qt
                // reports the change only after the window state has been set.
                wasFullScreen_ = true;
                WillEnterFullScreen();
                DidEnterFullScreen();
            } else if (!fullNow && wasFullScreen_) {
                wasFullScreen_ = false;
                WillExitFullScreen();
                DidExitFullScreen();
            }
        }
    }
    // The events are only observed: the base class decides whether they go on to their target.
    return ZQBaseVC::eventFilter(watched, event);
}

// Returns as soon as the sheet is open, without waiting for the answer. Work that depends on the
// answer belongs in confirm, which runs later on the main thread.
void ZQHomeVC::showSheet(const std::string& message, const std::string& informative,
                         bool withCancel, std::function<void()> confirm) {
    auto* box = new QMessageBox(window());
    box->setWindowModality(Qt::WindowModal);
    box->setWindowTitle(QString::fromLatin1(kProductName));
    box->setIcon(QMessageBox::Warning);
    box->setText(QString::fromStdString(message));
    box->setInformativeText(QString::fromStdString(informative));
    QPushButton* first = box->addButton(hometext::text("common_confirm"), QMessageBox::AcceptRole);
    if (withCancel) {
        box->addButton(hometext::text("common_cancel"), QMessageBox::RejectRole);
    }
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Passing this as the context ends the connection when the controller is destroyed, so confirm
    // cannot run after it. Cancel does nothing beyond closing the box.
    connect(box, &QMessageBox::buttonClicked, this,
            [first, confirm = std::move(confirm)](QAbstractButton* button) {
                if (button == first && confirm) {
                    confirm();
                }
            });
    // The box deletes itself on closing, and question_, a QPointer, then becomes null by itself.
    // Opening another sheet replaces the pointer but does not close the earlier one.
    question_ = box;
    box->open();
}

void ZQHomeVC::hud(const std::string& text) {
    MLHudAlert::alertWithWindow(window(), 5, text);
}

void ZQHomeVC::hudKey(const char* key) {
    hud(hometext::text(key).toStdString());
}

void ZQHomeVC::openUrl(const std::string& address) {
    // Update addresses come from the server: only https ones are opened.
    if (!platform::isHttpsUrl(address)) {
        DLog("refused to open an update address that is not https");
        return;
    }
    platform::ui::UrlOpener::open(address);
}

// fromLocalFile turns the path into a proper file URL, so characters such as spaces or # in a
// folder name stay part of the path.
void ZQHomeVC::openFolder(const std::string& path) {
    folderOpener()(QUrl::fromLocalFile(QString::fromStdString(path)));
}
