// The app-wide state: initial values, whole replacement, and whole reads from other threads.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "macos/support/AppVariable.h"

// Defined at global scope, outside the unnamed namespace, so that it is the type the AppVariable
// setter takes. `generation` gets only values from 0 up, so a negative one marks a bad read.
struct OrdersModel {
    int generation = 0;
};

namespace {

TEST(AppVariable, StartsFromItsInitialValues) {
    // Runs first in this program: nothing has written the object yet.
    const AppVariable& state = AppVariable::sharedInstance();
    EXPECT_FALSE(state.currentCameraId());
    EXPECT_EQ(state.netConfigEntrance(), NetEntrance::addDevice);
    EXPECT_EQ(state.netConfigurationType(), NetConfigurationType::QR);
    // Row 1 of the table is the indoor kind.
    EXPECT_EQ(state.baseAddProdType(), productKindTable()[1].kind);
    EXPECT_FALSE(state.refreshIPCCloudData());
    EXPECT_FALSE(state.refreshBatteryCloudData());
    EXPECT_FALSE(state.refreshAlertData());
    EXPECT_EQ(state.appstoreVersion(), "");
    EXPECT_FALSE(state.cloudOrdersModel());
    EXPECT_FALSE(state.cloudPlansModel());
    EXPECT_FALSE(state.pushToNotiMessage());
    EXPECT_FALSE(state.userHaveShared());
    EXPECT_FALSE(state.apnsModel());
    EXPECT_FALSE(state.startUpModel());
    EXPECT_FALSE(state.preCountry());
    EXPECT_FALSE(state.loadAlertError());
    EXPECT_FALSE(state.haveSharedDeviceFromScheme());
    EXPECT_EQ(AppVariable::windowCloudSaleRegion(), 1);
    EXPECT_EQ(&state, &AppVariable::sharedInstance());
}

TEST(AppVariable, HoldsTheRecordItWasGiven) {
    AppVariable& state = AppVariable::sharedInstance();
    auto orders = std::make_shared<const OrdersModel>(OrdersModel{7});
    state.setCloudOrdersModel(orders);
    EXPECT_EQ(state.cloudOrdersModel(), orders);
    state.setCloudOrdersModel(nullptr);
    EXPECT_FALSE(state.cloudOrdersModel());
    // A count of 1 means that only the local pointer is left, so the state kept no hidden copy
    // after it was set to null.
    EXPECT_EQ(orders.use_count(), 1);  // replaced records are let go
}

// One thread keeps replacing an id and a record while another reads them. The two ids are 40 equal
// letters each, so a read that mixed an old and a new value would match neither. The length also
// exceeds the inline buffer of the common std::string implementations, so the writes involve heap
// memory as well.
TEST(AppVariable, ReadersOnOtherThreadsSeeWholeValues) {
    AppVariable& state = AppVariable::sharedInstance();
    std::atomic<bool> stop{false};
    std::atomic<int> bad{0};
    std::thread reader([&] {
        while (!stop) {
            const auto id = state.currentCameraId();
            // An absent id is accepted, because the reader may run before the first write.
            if (id && !(*id == std::string(40, 'a') || *id == std::string(40, 'b'))) {
                ++bad;
            }
            if (auto orders = state.cloudOrdersModel(); orders && orders->generation < 0) {
                ++bad;
            }
        }
    });
    for (int i = 0; i < 20000; ++i) {
        // Even rounds write the "b" id and odd rounds the "a" id, so each write changes the value.
        state.setCurrentCameraId(std::string(40, i % 2 ? 'a' : 'b'));
        state.setCloudOrdersModel(std::make_shared<const OrdersModel>(OrdersModel{i}));
    }
    // Must come before join(), since the reader loops until it sees the flag. The count is
    // compared after the join, when no more reads can add to it.
    stop = true;
    reader.join();
    EXPECT_EQ(bad, 0);
    // The object is shared by the whole program, so the test puts back the absent values.
    state.setCurrentCameraId(std::nullopt);
    state.setCloudOrdersModel(nullptr);
}

}  // namespace
