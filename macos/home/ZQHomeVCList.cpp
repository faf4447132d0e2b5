// The home window's list: the camera rows from the registry, their status updates from the
// connection layer, the header counts of the three tabs, and what a selection does in each tab.
#include <QPushButton>
#include <chrono>
#include <memory>

#include "macos/alerts/ui/AlertsVC.h"
#include "macos/facade/PlayViewDataManager.h"
#include "macos/home/HomeListView.h"
#include "macos/home/HomePlayFlow.h"
#include "macos/home/HomeTexts.h"
#include "macos/home/ZQHomeVC.h"
#include "macos/home/ZQNoDataView.h"
#include "macos/live/CameraDataBridge.h"
#include "macos/live/CameraStatusManager.h"
#include "macos/live/ZQConnectionManager.h"
#include "macos/live/ui/PtzControlView.h"
#include "macos/live/ui/RecordTimeView.h"
#include "macos/live/ui/ZQIndicatorView.h"
#include "macos/registry/DevicesManager.h"
#include "macos/support/AppVariable.h"
#include "macos/support/DLog.h"
#include "platform/dispatch/Dispatch.h"

// Keeps the home window's left list in step with the registry and the connection layer, and turns
// a picked row into playback. A fetch answer rebuilds the camera rows and then starts the
// connections; later status updates repaint single rows and rerun the play flow for the selected
// camera. viewType_ decides which list, count and remembered index a call works on: 1 cameras, 2
// quad groups, 3 alerts. A remembered index of -1 means nothing is selected, and resetting it to
// -1 is how callers make the same row count as a new selection.
void ZQHomeVC::fetchDeviceList() {
    showLoadingView();
    // The first "FetchDeviceList" answer of a fetch is the list itself; a later one of the same
    // fetch reports a step after it, which the window does not treat as a lost list.
    auto answered = std::make_shared<bool>(false);
    // The answers may come after the window is gone, so the callbacks hold it weakly and test both
    // the lock and the pointer inside before touching a member.
    std::weak_ptr<ZQHomeVC*> alive = alive_;
    DevicesManager::sharedInstance()->fetchCamerasList(
        [alive, answered](const std::string& text, std::optional<ErrorModel> error) {
            auto self = alive.lock();
            if (!self || !*self) {
                return;
            }
            ZQHomeVC& home = **self;
            // The callback's text has two meanings: this constant marks an answer about the list,
            // any other text is the id of one device.
            if (text == DevicesManager::FetchDeviceList) {
                const bool listAnswer = !*answered;
                *answered = true;
                home.hideLoadingView();
                if (listAnswer) {
                    home.showListFailed(error.has_value());
                    // The window is made while the sign-in completes: read the stored qualities
                    // again now that the signed-in user is settled.
                    CameraStatusManager::shareInstance().loadCameraStatus();
                }
                // Rows come before connections, because updateViewModel drops a status whose
                // camera has no row yet.
                home.loadData();
                if (auto connections = ZQConnectionManager::shareInstance()) {
                    connections->loadCameras();
                }
                // loadData skips its own reload when the registry is empty, so this one is what
                // clears old rows from the table.
                home.tableView_->reloadData();
                return;
            }
            // One device's record arrived: connect it a moment later.
            const std::string id = text;
            platform::dispatch::after(
                std::chrono::milliseconds(100), platform::dispatch::mainQueue(), [alive, id] {
                    auto self = alive.lock();
                    if (!self || !*self) {
                        return;
                    }
                    const int type = CameraDataBridge::CameraType(id);
                    // Types 4 and 5 are the battery cameras. They are not connected here; a cloud
                    // state of 2 only marks the row with status 1, and the play flow connects them
                    // when they are selected.
                    if (type != 4 && type != 5) {
                        if (auto connections = ZQConnectionManager::shareInstance()) {
                            connections->connectWithCameraID(id);
                        }
                        return;
                    }
                    if (PlayViewDataManager::sharedInstance()->CameraIsOnline(id) == 2) {
                        if (CameraViewModel* model = (*self)->modelWitHCameraID(id)) {
                            model->status = 1;
                            (*self)->tableView_->reloadData();
                        }
                    }
                });
        });
}

// The result is stored so that a tab switch can call this again with listFailed_: the notice
// belongs to the camera tab and hides on the others without being forgotten.
void ZQHomeVC::showListFailed(bool failed) {
    listFailed_ = failed;
    listFailedView_->setVisible(failed && viewType_ == 1);
    listFailedView_->raise();
    const int top = listFailedView_->isVisible() ? listFailedView_->height() : 0;
    // The table gets what the notice leaves. With an area 600 high and a notice of 40, it starts
    // at 40 and is 560 high; a notice taller than the area gives 0, not a negative height.
    tableView_->setGeometry(0, top, centerBackgroundView_->width(),
                            std::max(0, centerBackgroundView_->height() - top));
}

// Rebuilds the rows from nothing, so pointers handed out by modelWitHCameraID before this call are
// no longer valid. currentSelIndex_ is left alone; a caller that wants a new selection resets it.
void ZQHomeVC::loadData() {
    const std::vector<std::string> devices = DevicesManager::sharedInstance()->devicesArray();
    cameraModelList_.clear();
    for (const std::string& id : devices) {
        // The service may list an id twice: one row per camera.
        if (!modelWitHCameraID(id)) {
            cameraModelList_.emplace_back(id);
        }
    }
    if (!devices.empty() && viewType_ == 1) {
        tableView_->reloadData();
    }
    // Counts the rows, not the registry's ids, so an id listed twice adds one.
    deviceCountLabel_->setText(QString::fromStdString(deviceCountValue(cameraModelList_.size())));
}

// Returns a pointer into cameraModelList_, or null for an unknown id. Use it at once and don't
// keep it across a loadData.
CameraViewModel* ZQHomeVC::modelWitHCameraID(const std::string& id) {
    for (CameraViewModel& model : cameraModelList_) {
        if (model.cameraID == id) {
            return &model;
        }
    }
    return nullptr;
}

void ZQHomeVC::updateViewModel(const std::string& id) {
    CameraViewModel* model = modelWitHCameraID(id);
    if (!model) {
        return;
    }
    model->updateCameraStatus();
    // The distance from the start of the vector is the row number: a pointer to the third model
    // gives 2.
    const int row = static_cast<int>(model - cameraModelList_.data());
    if (viewType_ == 1) {
        reloadCell(row);
    }
    // While something is selected, only a change of that camera runs the play flow again. This is
    // how a camera that was still connecting starts to play once its status arrives. Returning
    // here also keeps the automatic choice below from taking over the user's selection.
    if (currentSelIndex_ >= 0) {
        if (currentSelIndex_ < static_cast<std::int64_t>(cameraModelList_.size()) &&
            cameraModelList_[static_cast<size_t>(currentSelIndex_)].cameraID == id) {
            getPlayUrlWithCameraID(id);
        }
        return;
    }
    auto connections = ZQConnectionManager::shareInstance();
    // With nothing selected, the first camera is picked as soon as its connection reaches 2. A
    // camera in row 1 that connects earlier is not picked in its place.
    if (row == 0 && viewType_ == 1 && connections && connections->statusForCamera(id) == 2) {
        tableView_->selectRowIndexes(0);
    }
}

std::string ZQHomeVC::deviceCountValue(size_t count) const {
    return hometext::fill("home_device_num", std::to_string(count));
}

std::string ZQHomeVC::groupCountValue(size_t count) const {
    // One group has its own text without a number; zero goes through the plural text as "0".
    if (count == 1) {
        return hometext::text("quadScreen_group").toStdString();
    }
    return hometext::fill("quadScreen_groups", std::to_string(count));
}

std::string ZQHomeVC::alertCountValue(size_t count) const {
    return hometext::fill("alert_summary_count", std::to_string(count));
}

void ZQHomeVC::updateCountStrings() {
    std::string text;
    switch (viewType_) {
        case 1:
            text = deviceCountValue(cameraModelList_.size());
            break;
        case 2:
            text = groupCountValue(quadLocalList_.size());
            break;
        case 3:
            text = alertCountValue(alertSummaryList_.size());
            break;
        default:
            // An unknown tab leaves the label as it was.
            return;
    }
    deviceCountLabel_->setText(QString::fromStdString(text));
}

void ZQHomeVC::tableViewSelectionDidChange() {
    const int row = tableView_->selectedRow();
    // Clearing the table's selection also lands here, with no row to act on; what plays goes on.
    if (row < 0) {
        return;
    }
    const auto index = static_cast<size_t>(row);
    switch (viewType_) {
        case 1: {
            // The row already playing is not started again. Code that wants a restart sets
            // currentSelIndex_ to -1 before selecting.
            if (row == currentSelIndex_ || index >= cameraModelList_.size()) {
                return;
            }
            // A copy, so the name and id used below don't depend on the vector staying unchanged
            // through the calls between.
            const CameraViewModel model = cameraModelList_[index];
            // Must come before the play flow, since currentCamIsBatteryDevice reads the camera
            // from here and not from the row.
            AppVariable::sharedInstance().setCurrentCameraId(model.cameraID);
            // A visible timer is the sign of a running recording. It is ended while the old
            // camera's stream is still there, before the player stops.
            if (timeView_ && timeView_->isVisible()) {
                player_->stopVideoRecording();
                resetRecordingLook();
            }
            if (player_->isPlaying()) {
                player_->PlayerStop();
            }
            // Nothing of the camera shown before stays: the play flow shows the new one's state.
            player_->clearPicture();
            if (ZQIndicatorView* status = player_->StatusView()) {
                status->hideLoadingView();
            }
            // This only queues the flow on the main queue, so updateSelectionState below has
            // stored the row by the time it runs on the main thread.
            getPlayUrlWithCameraID(model.cameraID);
            // The title names the camera as its row does.
            deviceNameLabel_->setText(QString::fromStdString(model.shownName()));
            updateSelectionState(row);
            ptzView_->hide();
            break;
        }
        case 2: {
            // A row past the groups opens the view for adding one: with two groups that is row 2,
            // with none it is row 0. The remembered group stays as it is.
            if (quadLocalList_.empty() || index >= quadLocalList_.size()) {
                addNewGroup();
                return;
            }
            if (row == currentQuadSelIndex_) {
                return;
            }
            if (multiScreen_) {
                multiScreen_->playWithCameraList(quadLocalList_[index].cameraList,
                                                 quadLocalList_[index].timeStamp);
            }
            updateSelectionState(row);
            break;
        }
        case 3: {
            if (row == currentAlertSelIndex_ || index >= alertSummaryList_.size()) {
                return;
            }
            if (alertScreen_) {
                // An alert that is still playing is stopped before the page loads another camera's
                // alerts.
                if (alertScreen_->playerIsplaying()) {
                    alertScreen_->playerStopPlaying();
                }
                alertScreen_->loadAlertViewWithCameraID(alertSummaryList_[index]);
            }
            updateSelectionState(row);
            break;
        }
        default:
            break;
    }
}

// Moves the mark in three steps: flags first, then a repaint of the old and the new row, then the
// new index. The index is written last because until then it names the row to repaint. Going from
// row 2 to 5 redraws just those two; from -1 only row 5.
void ZQHomeVC::updateSelectionState(int row) {
    SetSelectStatus(row);
    std::int64_t* remembered = viewType_ == 1   ? &currentSelIndex_
                               : viewType_ == 2 ? &currentQuadSelIndex_
                               : viewType_ == 3 ? &currentAlertSelIndex_
                                                : nullptr;
    if (!remembered) {
        return;
    }
    if (*remembered >= 0) {
        reloadCell(static_cast<int>(*remembered));
    }
    reloadCell(row);
    *remembered = row;
}

void ZQHomeVC::SetSelectStatus(int row) {
    auto mark = [row](auto& list) {
        for (size_t i = 0; i < list.size(); ++i) {
            // Writing every flag leaves at most one row marked; a row outside the list, such as
            // -1, clears them all.
            list[i].isSelected = static_cast<int>(i) == row;
        }
    };
    switch (viewType_) {
        case 1:
            mark(cameraModelList_);
            break;
        case 2:
            mark(quadLocalList_);
            break;
        case 3:
            mark(alertSummaryList_);
            break;
        default:
            break;
    }
}

void ZQHomeVC::reloadCell(int row) {
    tableView_->reloadRow(row);
}

void ZQHomeVC::addNewGroup() {
    if (multiScreen_) {
        multiScreen_->showAddGroupView();
    }
}

void ZQHomeVC::ZQCameraCellRefreshAction() {
    // With no selection, updateViewModel is free to pick the first camera again once it is
    // connected.
    currentSelIndex_ = -1;
    fetchDeviceList();
}

void ZQHomeVC::ZQAlertCellRefreshAction() {
    // fetchAlertSummary asks the service only when the list is empty; otherwise it shows the rows
    // it has.
    alertSummaryList_.clear();
    fetchAlertSummary();
}

bool ZQHomeVC::cameraStatusIsOK(const std::string& id) {
    return PlayViewDataManager::sharedInstance()->cameraStatusIsOK(id);
}

bool ZQHomeVC::cameraIsOnline(const std::string& id) {
    auto connections = ZQConnectionManager::shareInstance();
    // Without a connection manager the connection counts as 0.
    return homeCameraIsOnline(PlayViewDataManager::sharedInstance()->CameraIsOnline(id),
                              currentCamIsBatteryDevice(),
                              connections ? connections->statusForCamera(id) : 0);
}

void ZQHomeVC::ShowNodataView() {
    if (!noDataView_) {
        // Made on first need and owned by the window as its Qt parent, then reused.
        noDataView_ = new ZQNoDataView(this);
    }
    noDataView_->show();
    noDataView_->raise();
    layoutViews();
}
