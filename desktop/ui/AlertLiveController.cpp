/*
 * Holds the alerts of one device for one day and carries out what the views ask of them. A change
 * of selectDay asks for that day's list; the reply fills alertList, and the filter copies the
 * matching entries into showList. Both lists share the same records, so a selection flag set
 * through one is seen in the other. Replies arrive later and check the life token before they
 * touch the controller.
 */
#include "desktop/ui/AlertLiveController.h"

#include <algorithm>
#include <set>

#include "desktop/core/Api.h"
#include "desktop/core/AppSession.h"
#include "desktop/ui/AlertDownload.h"
#include "desktop/ui/AlertKinds.h"
#include "desktop/ui/AlertPlayController.h"
#include "desktop/ui/NmbToast.h"

namespace nimbrel {

// day is copied into selectDay and then moved into shownDay_. Members are initialised in the order
// of their declaration, so selectDay has to be declared before shownDay_.
AlertLiveController::AlertLiveController(std::string id, std::string day)
    : deviceId(std::move(id)), selectDay(day), shownDay_(std::move(day)) {}

void AlertLiveController::onInit() {
    dayWatch_ = selectDay.watch([this](const std::string& day) {
        if (!restoringDay_) {
            initAlertList(day);
        }
    });
    initAlertDate();
    initAlertList(selectDay.get());
}

void AlertLiveController::onClose() {
    selectDay.unwatch(dayWatch_);
    *life = false;
    // Callbacks still under way hold only a weak_ptr to this token, so once it is released their
    // lock() fails and they leave the controller alone.
    life.reset();
    Controllers::remove<AlertPlayController>();
}

void AlertLiveController::initAlertList(const std::string& day) {
    loading.set(true);
    std::weak_ptr<bool> alive = life;
    Api::getAlarmList(
        deviceId, day,
        [this, alive] {
            if (alive.lock()) {
                loading.set(false);
            }
        },
        [this, alive, day](const std::optional<std::string>& error) {
            // A reply for a day no longer selected is dropped.
            if (!alive.lock() || selectDay.get() != day) {
                return;
            }
            NmbToast::showTip(error.value_or(Api::kRequestFailed));
            // The header goes back to the day whose alerts are shown.
            restoringDay_ = true;
            // Setting selectDay calls the watch from onInit(), which would ask for this day's list
            // again; the flag around the call prevents that.
            selectDay.set(shownDay_);
            restoringDay_ = false;
        },
        [this, alive, day](const std::optional<std::vector<Alarms>>& list) {
            if (!alive.lock() || selectDay.get() != day || !list) {
                return;
            }
            std::vector<AlarmPtr> alarms;
            alarms.reserve(list->size());
            for (const Alarms& alarm : *list) {
                // Each alarm gets a record on the heap, so cells can hold it weakly and watch its
                // flag while the lists around it change.
                alarms.push_back(std::make_shared<Alarms>(alarm));
            }
            // shownDay_ moves only when a list has arrived, so it names the day of the alerts on
            // screen even while another day is loading or has failed.
            shownDay_ = day;
            alertList.set(std::move(alarms));
            uodateSortAlertList();
            playIndex.set(-1);
        });
}

void AlertLiveController::initAlertDate() {
    std::weak_ptr<bool> alive = life;
    Api::getAlarmCalendar(
        deviceId,
        [this, alive](const std::vector<std::string>& days) {
            if (alive.lock()) {
                recordDays.set(days);
            }
        },
        // A calendar that could not be had is said, not left as a strip without alert days.
        [alive](const std::optional<std::string>& error) {
            if (alive.lock()) {
                NmbToast::showTip(error.value_or(Api::kRequestFailed));
            }
        });
}

void AlertLiveController::tonggleChangeDatePop() {
    calendarOpen.set(!calendarOpen.get());
}

void AlertLiveController::changeDate(const std::string& date) {
    selectDay.set(date);
    if (calendarOpen.get()) {
        tonggleChangeDatePop();
    }
}

// Taking the alarm's type test from the shared table keeps the filter and the displayed names in
// step.
bool AlertLiveController::keeps(const std::string& type, const Alarms& alarm) {
    return alertKindKeeps(type, alarm);
}

void AlertLiveController::changeSort(const std::string& type) {
    sortType.set(type);
    uodateSortAlertList();
}

// Filters from alertList each time, not from showList, so widening the filter brings back the
// alerts a narrower one left out.
void AlertLiveController::uodateSortAlertList() {
    std::vector<AlarmPtr> shown;
    for (const AlarmPtr& alarm : alertList.get()) {
        if (keeps(sortType.get(), *alarm)) {
            shown.push_back(alarm);
        }
    }
    showList.set(std::move(shown));
}

// The empty code, for all alerts, and motion are offered for every device, even one that is not
// found; the other codes depend on what the device's record says.
std::vector<std::string> AlertLiveController::getSortTypes() const {
    std::vector<std::string> types{"", std::string(alarm_type::motion)};
    const auto info = AppSession::findDeviceInfo(deviceId);
    if (!info) {
        return types;
    }
    const Capability* capability =
        info->info && info->info->capability ? &*info->info->capability : nullptr;
    if (capability && capability->soundDetect.value_or("") == "1") {
        types.emplace_back(alarm_type::sound);
    }
    if (info->deviceType && *info->deviceType == 5) {
        types.emplace_back(alarm_type::visitorCall);
        types.emplace_back(alarm_type::antiRemoval);
    }
    // Either source is enough. The second is a plain search for the code within the text of
    // insideCognitiveTypes, not a comparison with the whole of it.
    if (info->isCloudSupportAI() ||
        (capability && capability->insideCognitiveTypes &&
         capability->insideCognitiveTypes->find(alarm_type::humanoid) != std::string::npos)) {
        types.emplace_back(alarm_type::humanoid);
    }
    return types;
}

bool AlertLiveController::isFilterShown() const {
    const auto info = AppSession::findDeviceInfo(deviceId);
    return info && info->isSupportFilter();
}

void AlertLiveController::toggleEdit() {
    edit.set(!edit.get());
    // Runs after the flip, so this is the way out of edit mode: the shown alerts lose their marks.
    if (!edit.get()) {
        cancelSelect();
    }
}

void AlertLiveController::cancelSelect() {
    for (const AlarmPtr& alarm : showList.get()) {
        alarm->selected.set(false);
    }
}

void AlertLiveController::select(int index) {
    // The index counts within showList, the filtered list, and one outside it is ignored.
    if (index >= 0 && index < static_cast<int>(showList.size())) {
        auto& flag = showList.get()[static_cast<size_t>(index)]->selected;
        flag.set(!flag.get());
    }
}

void AlertLiveController::selectAll() {
    for (const AlarmPtr& alarm : showList.get()) {
        alarm->selected.set(true);
    }
}

void AlertLiveController::downloadAlert() {
    for (const AlarmPtr& alarm : showList.get()) {
        // Each selected alert is its own download; start() passes over those without a clip and
        // those still running, and the loop goes on.
        if (alarm->selected.get()) {
            AlertDownload::start(deviceId, *alarm);
        }
    }
}

void AlertLiveController::downloadAlertWhere(int index) {
    if (index >= 0 && index < static_cast<int>(showList.size())) {
        AlertDownload::start(deviceId, *showList.get()[static_cast<size_t>(index)]);
    }
}

void AlertLiveController::deleteAlert() {
    std::vector<std::string> ctss;
    for (const AlarmPtr& alarm : showList.get()) {
        if (alarm->selected.get()) {
            ctss.push_back(alarm->cts);
        }
    }
    removeAlerts(ctss);
}

void AlertLiveController::deleteAlertWhere(int index) {
    if (index >= 0 && index < static_cast<int>(showList.size())) {
        removeAlerts({showList.get()[static_cast<size_t>(index)]->cts});
    }
}

void AlertLiveController::removeAlerts(const std::vector<std::string>& ctss) {
    // The alerts leave the screen once the service has removed them; a refusal keeps them.
    std::weak_ptr<bool> alive = life;
    // Uses shownDay_ rather than selectDay, because the alerts belong to the day on screen, which
    // differs from the selected one while a new list loads.
    Api::deleteAlarms(
        deviceId, shownDay_, ctss, [this, alive, ctss](const std::optional<std::string>& error) {
            if (error) {
                NmbToast::showTip("Delete failed: " + *error);
                return;
            }
            if (!alive.lock() || ctss.empty()) {
                return;
            }
            // The set makes each lookup cheap when many alerts go at once. Matching is by cts, so
            // it also fits if the list was loaded again in the meantime and holds new records.
            const std::set<std::string> gone(ctss.begin(), ctss.end());
            auto drop = [&gone](std::vector<AlarmPtr>& list) {
                list.erase(
                    std::remove_if(list.begin(), list.end(),
                                   [&gone](const AlarmPtr& a) { return gone.count(a->cts) != 0; }),
                    list.end());
            };
            // The lists are separate vectors of shared pointers, so the alerts have to be dropped
            // from both; left in alertList, they would return at the next change of filter.
            alertList.update(drop);
            showList.update(drop);
        });
}

}  // namespace nimbrel
