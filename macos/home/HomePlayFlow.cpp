/*
 * Runs its checks in a fixed order and returns the step for the first that fails.
 */
#include "macos/home/HomePlayFlow.h"

bool homeCameraIsOnline(std::int64_t cloudOnline, bool battery, int connection) {
    return cloudOnline == 2 && (battery || connection == 2);
}

HomePlayStep decidePlayFlow(const HomePlayInputs& in) {
    if (in.viewType != 1) {
        return HomePlayStep::OtherTab;
    }
    if (!in.statusOK) {
        return HomePlayStep::NotReady;
    }
    if (in.isShareDevice && !in.isShareVaild) {
        return HomePlayStep::DeletedByOwner;
    }
    if (!homeCameraIsOnline(in.cloudOnline, in.battery, in.connection)) {
        return HomePlayStep::Offline;
    }
    // Past the online check, an unconnected camera must be a battery one, so no other kind gets
    // Wake.
    return in.connection == 2 ? HomePlayStep::Play : HomePlayStep::Wake;
}
