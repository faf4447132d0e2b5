// Device records are shared read-only snapshots: readers on several threads ask their rules while
// the registry replaces the record it holds for the device.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "DeviceTestSupport.h"

namespace {

// Runs four reader threads over one unchanging camera record while the main thread keeps replacing
// the record and kind registered for the same device id. `snapshot` builds a fresh record for each
// replacement, so none is altered after being handed over. The reader's status depends on the
// registered record, hence both online and offline are valid during the run, while its own quality
// list must keep two entries.
class SharedSnapshot : public DeviceRecordTest {};

std::shared_ptr<const CameraModel> snapshot(std::int64_t onlineStatus, std::int64_t sims) {
    auto camera = std::make_shared<CameraModel>();
    EXPECT_TRUE(platform::assign(
        platform::Json{{"base",
                        {{"deviceId", "cam"},
                         {"onlineStatus", onlineStatus},
                         {"fwVersion", "1.0"},
                         {"newFwVersion", "1.1"},
                         {"accessKey", "nilAccessKey-1"}}},
                       {"capability", {{"sims", sims}, {"qualities", "1:SD,2:HD"}}},
                       {"newFwversion", {{"priority", "4"}}},
                       {"networkConfig", {{"netLinkType", "WIFI"}, {"wifiSignal", 60}}}},
        *camera));
    return camera;
}

TEST_F(SharedSnapshot, ReadersSeeWholeRecordsWhileTheRegistryReplacesThem) {
    const auto reader = snapshot(2, 0);
    hold(reader);
    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    // The threads capture by reference, so `stop`, `wrong` and `reader` must outlive them; the
    // joins below ensure that.
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            while (!stop.load()) {
                // The registry's record decides the SIM rule: online (2) without SIM cards,
                // offline (1) with them, given the placeholder access key.
                const CameraStatus status = reader->base->status();
                if (status != CameraStatus::online && status != CameraStatus::offline) {
                    ++wrong;
                }
                if (reader->capability->qualitiesArr().size() != 2) {
                    ++wrong;
                }
                (void)reader->fwHaveNewVersion();
                (void)reader->settingHeaderNetworkString();
                (void)reader->isCloudEnable();
            }
        });
    }
    for (int i = 0; i < 500; ++i) {
        // Alternating 0 and 1 SIM cards makes the expected status flip between online and offline.
        hold(snapshot(2, i % 2));
        kinds_->setKind("cam", i % 3 == 0 ? std::optional(DeviceModeType::battery) : std::nullopt);
    }
    stop = true;
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(wrong.load(), 0);

    // `reader` itself still says 0 SIM cards, yet turns offline: the registered record decides.
    hold(snapshot(2, 1));
    EXPECT_EQ(reader->base->status(), CameraStatus::offline);
    hold(snapshot(2, 0));
    EXPECT_EQ(reader->base->status(), CameraStatus::online);
}

}  // namespace
