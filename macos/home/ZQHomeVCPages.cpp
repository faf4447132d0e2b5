// The alerts and quad tabs: their pages over the player column, the alert summaries with their
// empty view, and the quad groups from the per-user store.
#include <QEvent>
#include <QMessageBox>

#include "macos/alerts/ui/AlertsVC.h"
#include "macos/app/SideTabView.h"
#include "macos/facade/PlayViewDataManager.h"
#include "macos/home/HomeListView.h"
#include "macos/home/HomeTexts.h"
#include "macos/home/ZQHomeVC.h"
#include "macos/kit/MLHudAlert.h"
#include "macos/quad/QuadGroupStore.h"
#include "macos/registry/DevicesManager.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/ui/ImageAssets.h"

// Switches the player column to the alerts or the quad page and fills the list that goes with it.
// Both switches stop what the tab being left was playing, and set viewType_ before the list is
// redrawn, because counts, rows and selection are read through it. Alert summaries arrive later by
// callback and are kept for the next visit, while quad groups are read again from the store each
// time. Selecting a row is what starts a page, so methods that need a restart set the remembered
// index to -1 and select again.
void ZQHomeVC::loadAlertView() {
    if (viewType_ == 3) {
        return;
    }
    // The quad page is stopped as well as hidden; hiding alone would leave its streams to it.
    if (viewType_ == 2 && multiScreen_) {
        multiScreen_->stopAll();
        multiScreen_->view()->hide();
    }
    if (viewType_ == 1) {
        player_->PlayerStop();
    }
    viewType_ = 3;
    // Applied again for the new tab: the failure notice hides and the table takes its full height.
    showListFailed(listFailed_);
    updateCountStrings();
    tableView_->reloadData();
    // Built on the first visit and kept, owned by the window, so later visits find the page as it
    // was left.
    if (!alertScreen_) {
        alertScreen_ = new AlertsVC(this);
        alertScreen_->setHolderSize(QSizeF(playHolderView_->width(), height()));
    }
    std::weak_ptr<ZQHomeVC*> alive = alive_;
    alertScreen_->setFullAction([alive] {
        if (auto self = alive.lock(); self && *self) {
            (*self)->BottomControlViewFullScreenAction();
        }
    });
    alertScreen_->show();
    alertScreen_->raise();
    layoutViews();
    // The empty view goes up before the answer is known. It is taken down when there are rows, and
    // stays when the fetch fails or brings none.
    showNoAlertView();
    fetchAlertSummary();
}

void ZQHomeVC::fetchAlertSummary() {
    // Rows from an earlier fetch are shown again without asking the service.
    // ZQAlertCellRefreshAction clears the list first to get past this.
    if (!alertSummaryList_.empty()) {
        tableView_->reloadData();
        hideNoAlertView();
        updateCountStrings();
        return;
    }
    alertSummaryList_.clear();
    showLoadingView();
    std::weak_ptr<ZQHomeVC*> alive = alive_;
    PlayViewDataManager::sharedInstance()->loadAlertsWithComplete(
        [alive](std::optional<std::vector<AlarmModel>> alerts, std::optional<std::string> error) {
            auto self = alive.lock();
            if (!self || !*self) {
                return;
            }
            ZQHomeVC& home = **self;
            home.hideLoadingView();
            if (error) {
                home.hud(*error);
                return;
            }
            if (!alerts || alerts->empty()) {
                home.hudKey("alert_empty_tips");
                return;
            }
            auto facade = PlayViewDataManager::sharedInstance();
            for (const AlarmModel& alarm : *alerts) {
                // Named as the camera list names it: the alias, else the id.
                const std::string did = alarm.did.value_or("");
                const std::string alias = facade->getCameraName(did).value_or("");
                home.alertSummaryList_.push_back(
                    AlertSummarModel::fromAlarm(alarm, alias.empty() ? did : alias));
            }
            // The user may have changed tabs while the answer was on its way. The rows are kept
            // for the next visit, but the table now shows another list.
            if (home.viewType_ == 3) {
                home.tableView_->reloadData();
            }
            home.updateCountStrings();
            // Starts the first camera's alerts by selecting its row; the method checks the tab
            // itself, so nothing is selected in another list.
            home.loadFirstDeviceAlert();
            home.hideNoAlertView();
        });
}

void ZQHomeVC::loadFirstDeviceAlert() {
    if (viewType_ == 3 && !alertSummaryList_.empty()) {
        tableView_->selectRowIndexes(0);
    }
}

void ZQHomeVC::showNoAlertView() {
    // Removes an earlier one first, so there is at most one empty view at a time.
    hideNoAlertView();
    auto* view = new QWidget(this);
    // A plain child widget paints no background, and the page underneath would show through.
    view->setAutoFillBackground(true);
    QPalette pal = view->palette();
    pal.setColor(QPalette::Window, Qt::white);
    view->setPalette(pal);
    auto* picture = new QLabel(view);
    picture->setObjectName("alertEmptyPicture");
    picture->setPixmap(platform::ui::ImageAssets::pixmap("alert_empty_"));
    picture->adjustSize();
    auto* text = new QLabel(hometext::text("alert_empty_tips"), view);
    text->setObjectName("alertEmptyText");
    QFont font = text->font();
    font.setPixelSize(16);
    font.setBold(true);
    text->setFont(font);
    text->setAlignment(Qt::AlignCenter);
    text->resize(200, 20);
    // Centred, the text 10 under the picture.
    struct Centre : QObject {
        QLabel* picture;
        QLabel* text;
        Centre(QWidget* parent, QLabel* p, QLabel* t) : QObject(parent), picture(p), text(t) {}
        bool eventFilter(QObject* watched, QEvent* event) override {
            if (event->type() == QEvent::Resize) {
                auto* view = static_cast<QWidget*>(watched);
                // Recomputed at each resize. In a view of 600 by 400, a picture of 200 by 100 goes
                // to 200, 150, and the text to 200, 260.
                picture->move((view->width() - picture->width()) / 2,
                              (view->height() - picture->height()) / 2);
                text->move((view->width() - 200) / 2, picture->y() + picture->height() + 10);
            }
            // The event is only watched; true would keep the resize from the view itself.
            return false;
        }
    };
    // installEventFilter does not take ownership, so the filter is made a child of the view and is
    // deleted with it.
    view->installEventFilter(new Centre(view, picture, text));
    noAlertView_ = view;
    view->show();
    view->raise();
    layoutViews();
}

void ZQHomeVC::hideNoAlertView() {
    if (noAlertView_) {
        // Hidden at once, since deleteLater acts only when control returns to the event loop. The
        // pointer is cleared now so that a new view can be made in the meantime.
        noAlertView_->hide();
        noAlertView_->deleteLater();
        noAlertView_ = nullptr;
    }
}

void ZQHomeVC::loadQuadScreenView() {
    // Runs even when the quad tab is already open, as it stands before the early return.
    player_->PlayerStop();
    if (viewType_ == 2) {
        return;
    }
    if (viewType_ == 3) {
        if (alertScreen_) {
            alertScreen_->stopPlay();
            alertScreen_->hide();
        }
        hideNoAlertView();
    }
    if (!multiScreen_) {
        multiScreen_ = makeMultiScreen();
        // setParent hides a widget, so the show() further down is needed on the first visit too.
        multiScreen_->view()->setParent(this);
    }
    std::weak_ptr<ZQHomeVC*> alive = alive_;
    multiScreen_->setFullAction([alive] {
        if (auto self = alive.lock(); self && *self) {
            (*self)->BottomControlViewFullScreenAction();
        }
    });
    multiScreen_->view()->show();
    multiScreen_->view()->raise();
    viewType_ = 2;
    showListFailed(listFailed_);
    layoutViews();
    // Read before the reload and the count, which both take their rows from quadLocalList_.
    loadLocalQuadFile();
    tableView_->reloadData();
    updateCountStrings();
    if (quadLocalList_.empty()) {
        return;
    }
    if (currentQuadSelIndex_ < 0) {
        tableView_->selectRowIndexes(0);
    } else {
        const std::int64_t remembered = currentQuadSelIndex_;
        // Without this the selection handler would see the remembered group as already playing and
        // return, and the page would stay stopped.
        currentQuadSelIndex_ = -1;
        tableView_->selectRowIndexes(static_cast<int>(remembered));
    }
}

// Replaces the list with what the store holds for the present devices. With no store the list ends
// up empty.
void ZQHomeVC::loadLocalQuadFile() {
    quadLocalList_.clear();
    auto store = QuadGroupStore::current();
    if (!store) {
        return;
    }
    quadLocalList_ = store->readAll(DevicesManager::sharedInstance()->devicesArray());
    // The rows are new objects, so the mark is put back by index. Whoever removes a group has to
    // correct currentQuadSelIndex_ before calling this.
    if (currentQuadSelIndex_ >= 0 &&
        currentQuadSelIndex_ < static_cast<std::int64_t>(quadLocalList_.size())) {
        quadLocalList_[static_cast<size_t>(currentQuadSelIndex_)].isSelected = true;
    }
}

bool ZQHomeVC::cameraIDisExists(const std::string& id) const {
    for (const std::string& listed : DevicesManager::sharedInstance()->devicesArray()) {
        if (listed == id) {
            return true;
        }
    }
    return false;
}

// Nothing is deleted until the sheet is confirmed. Then the remembered index is corrected against
// the old list, the group is removed from the store, and the list is read again; the order
// matters, as the old positions are gone after the reading.
void ZQHomeVC::QuadTableCellDeleAction(const std::string& groupId) {
    showSheet(hometext::text("common_tips").toStdString(),
              hometext::text("quadScreen_delete_group").toStdString(), true, [this, groupId] {
                  if (currentQuadSelIndex_ >= 0 &&
                      currentQuadSelIndex_ < static_cast<std::int64_t>(quadLocalList_.size())) {
                      if (quadLocalList_[static_cast<size_t>(currentQuadSelIndex_)].timeStamp ==
                          groupId) {
                          if (multiScreen_) {
                              multiScreen_->stopAll();
                          }
                          currentQuadSelIndex_ = -1;
                      } else {
                          // A group removed above the playing one moves it up by one. With 3
                          // playing, deleting row 1 makes it 2, while deleting row 4 changes
                          // nothing, and the streams go on in both cases.
                          for (std::int64_t i = 0; i < currentQuadSelIndex_; ++i) {
                              if (quadLocalList_[static_cast<size_t>(i)].timeStamp == groupId) {
                                  --currentQuadSelIndex_;
                                  break;
                              }
                          }
                      }
                  }
                  if (auto store = QuadGroupStore::current()) {
                      store->removeGroup(groupId);
                  }
                  loadLocalQuadFile();
                  if (viewType_ == 2) {
                      tableView_->reloadData();
                  }
                  updateCountStrings();
              });
}

// The text is either the deletion mark or the timeStamp of a changed group. A deletion forgets the
// selection and a change to the playing group restarts it; a change to another group only
// refreshes the rows.
void ZQHomeVC::shouldUpadQuadTable(const std::string& object) {
    bool playingChanged = false;
    if (object == QuadGroupStore::GroupDeleted) {
        currentQuadSelIndex_ = -1;
    } else if (currentQuadSelIndex_ >= 0 &&
               currentQuadSelIndex_ < static_cast<std::int64_t>(quadLocalList_.size()) &&
               quadLocalList_[static_cast<size_t>(currentQuadSelIndex_)].timeStamp == object) {
        playingChanged = true;
    }
    loadLocalQuadFile();
    if (viewType_ == 2) {
        tableView_->reloadData();
    }
    updateCountStrings();
    // The first group takes over after a short wait. The tab is tested again when the time comes,
    // because row 0 of another list would otherwise be selected.
    if (currentQuadSelIndex_ == -1 && !quadLocalList_.empty() && viewType_ == 2) {
        std::weak_ptr<ZQHomeVC*> alive = alive_;
        platform::dispatch::after(
            std::chrono::milliseconds(100), platform::dispatch::mainQueue(), [alive] {
                if (auto self = alive.lock(); self && *self && (*self)->viewType_ == 2) {
                    (*self)->tableView_->selectRowIndexes(0);
                }
            });
    }
    // The same row is selected anew so that the page plays the group as it is now stored.
    if (playingChanged && viewType_ == 2) {
        const std::int64_t remembered = currentQuadSelIndex_;
        currentQuadSelIndex_ = -1;
        tableView_->selectRowIndexes(static_cast<int>(remembered));
    }
}

void ZQHomeVC::showCameraDetailView(const std::string& cameraId) {
    // The tab comes first, because the row selected below is looked up in the list of the tab on
    // screen. An id without a row changes the tab and nothing more.
    sideTab_->selectItmeWithIndex(0);
    for (size_t i = 0; i < cameraModelList_.size(); ++i) {
        if (cameraModelList_[i].cameraID == cameraId) {
            // Lets the camera start again even if it was the selected one.
            currentSelIndex_ = -1;
            tableView_->selectRowIndexes(static_cast<int>(i));
            return;
        }
    }
}
