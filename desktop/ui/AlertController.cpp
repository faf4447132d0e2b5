/*
 * Loads the alarm survey for the alert tab and keeps its list, selection and failure text. A
 * request first waits for the camera tab's device list; the watcher set up for that starts it
 * again when the list has loaded. Replies check a weak pointer to life, so one that arrives after
 * onClose changes nothing. A change of selection removes the live view's controller.
 */
#include "desktop/ui/AlertController.h"

#include "desktop/core/Api.h"
#include "desktop/core/AppSession.h"
#include "desktop/ui/AlertLiveController.h"
#include "desktop/ui/AlertPlayController.h"
#include "desktop/ui/CameraController.h"
#include "desktop/ui/HomeController.h"

namespace nimbrel {

void AlertController::onInit() {
    HomeTabs::setControllerLookup(HomeTabs::kAlert,
                                  [] { return Controllers::find<AlertController>(); });
    // Registered before the first request, so the selection made by its reply is seen too.
    selectWatch_ = selectIndex.watch([](int) { Controllers::remove<AlertLiveController>(); });
    initAlertSurver();
}

void AlertController::onClose() {
    selectIndex.unwatch(selectWatch_);
    stopWaitingForDeviceList();
    if (cancelToken) {
        cancelToken->cancel();
    }
    HomeTabs::setControllerLookup(HomeTabs::kAlert, {});
    *life = false;
    // The callbacks test only whether lock() succeeds, so giving up the pointer is what silences
    // them, not the false stored in it.
    life.reset();
}

void AlertController::initAlertSurver() {
    if (waitForDeviceList()) {
        return;
    }
    cancelToken = std::make_shared<CancelToken>();
    loading.set(true);
    std::weak_ptr<bool> alive = life;
    // The callback keeps the token of its own request, since the member may hold a newer one by
    // the time the reply comes.
    std::shared_ptr<CancelToken> token = cancelToken;
    Api::getAlarmSurvey(
        cancelToken,
        [this, alive] {
            if (alive.lock()) {
                loading.set(false);
            }
        },
        [this, alive, token](const std::optional<std::string>& error) {
            if (!alive.lock()) {
                return;
            }
            loading.set(false);
            // Leaving the tab cancels the request: that is no failure to show.
            if (token->isCancelled()) {
                return;
            }
            // An empty surveyFailure stands for no failure, so a missing or empty error text is
            // replaced by the general one.
            surveyFailure.set(error && !error->empty() ? *error : Api::kRequestFailed);
        },
        [this, alive](const std::optional<std::vector<Alarms>>& list) {
            if (!alive.lock()) {
                return;
            }
            surveyFailure.set("");
            if (list) {
                // The pane is discarded first (a new index), then the rows are replaced.
                if (!list->empty()) {
                    selectIndex.set(0);
                }
                alarmList.set(*list);
            } else {
                alarmList.set({});
            }
        });
}

void AlertController::reset() {
    stopWaitingForDeviceList();
    loading.set(false);
    if (cancelToken) {
        cancelToken->cancel();
    }
    Controllers::remove<AlertPlayController>();
}

void AlertController::onEnter() {
    initAlertSurver();
}

bool AlertController::waitForDeviceList() {
    CameraController* camera = Controllers::find<CameraController>();
    // Without a camera controller there is nothing to wait for, and the survey is requested at
    // once.
    if (camera == nullptr || !camera->listLoading.get()) {
        return false;
    }
    loading.set(true);
    if (listSource_ == camera) {
        return true;  // waiting already
    }
    stopWaitingForDeviceList();
    listSource_ = camera;
    std::weak_ptr<bool> alive = life;
    listWatch_ = camera->listLoading.watch([this, alive](bool listLoading) {
        if (listLoading || !alive.lock()) {
            return;
        }
        // Drops the watcher before starting, so one finished load leads to one request.
        // initAlertSurver then checks the loading state afresh and may wait again.
        stopWaitingForDeviceList();
        initAlertSurver();
    });
    return true;
}

void AlertController::stopWaitingForDeviceList() {
    // The camera tab's controller closes with the home frame, after this one; one that is gone
    // already took its watchers with it.
    if (listSource_ != nullptr && Controllers::find<CameraController>() == listSource_) {
        listSource_->listLoading.unwatch(listWatch_);
    }
    listSource_ = nullptr;
    listWatch_ = 0;
}

// The index can outlast its row, as an empty reply clears the list but leaves selectIndex alone;
// hence the range check. The result points into alarmList and must not be kept across a new list.
const Alarms* AlertController::selected() const {
    const int index = selectIndex.get();
    if (index < 0 || index >= static_cast<int>(alarmList.size())) {
        return nullptr;
    }
    return &alarmList.get()[static_cast<size_t>(index)];
}

// Falls back step by step: the alias if there is a non-empty one, else the id itself, and an empty
// string without an id.
std::string AlertController::deviceName(const std::optional<std::string>& did) {
    if (!did) {
        return "";
    }
    const auto info = AppSession::findDeviceInfo(*did);
    if (info && info->info && info->info->base && info->info->base->aliasName &&
        !info->info->base->aliasName->empty()) {
        return *info->info->base->aliasName;
    }
    return *did;
}

// Applies the present state at once, then every change until owner is destroyed. Without a home
// controller, apply is never called.
void AlertController::followFullScreen(QObject* owner, std::function<void(bool)> apply) {
    auto* home = Controllers::find<HomeController>();
    if (home == nullptr) {
        return;
    }
    apply(home->fullScreen.get());
    const int id = home->fullScreen.watch(apply);
    QObject::connect(owner, &QObject::destroyed, [home, id] {
        // The home controller may be gone before owner, so the pointer is compared with the
        // registered one before it is used.
        if (Controllers::find<HomeController>() == home) {
            home->fullScreen.unwatch(id);
        }
    });
}

}  // namespace nimbrel
