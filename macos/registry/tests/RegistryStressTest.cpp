// Many threads read the registry and get-or-create aggregates while the main thread runs
// refreshes that replace the lists, the records and the states. Run under ThreadSanitizer, this
// must report no race; and every thread that asked for an id must have received the one
// aggregate the table holds for it.

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "RegistryTestSupport.h"
#include "macos/registry/DevicesManager.h"

namespace {

using registry_test::record;
using registry_test::ScriptedCloud;

constexpr int kReaders = 8;
constexpr int kRefreshes = 150;
constexpr int kFreshIds = 400;

// Takes 12 of the 16 ids, starting at round modulo 16 and wrapping: round 0 gives d0 to d11, round
// 5 gives d5 to d15 and then d0. Four ids are thus missing from each list.
std::string account(int round) {
    // The list changes shape every round: ids come and go, kinds and pins move.
    std::string links, generals;
    for (int i = 0; i < 12; ++i) {
        const int id = (round + i) % 16;
        // Kinds run from 1 to 6 with 8 in place of 7: id 8 gives 2, while ids 6 and 13 give 8.
        const int kind = (id % 7) + 1 == 7 ? 8 : (id % 7) + 1;
        if (!links.empty()) {
            links += ",";
            generals += ",";
        }
        links += R"({"deviceId":"d)" + std::to_string(id) + R"(","deviceType":)" +
                 std::to_string(kind) + R"(,"conType":")" + std::to_string(id % 3) +
                 R"(","conStatus":"1"})";
        generals += R"({"deviceId":"d)" + std::to_string(id) + R"(","deviceType":)" +
                    std::to_string(kind) + R"(,"master":"d0","slaves":["d3","d6"]})";
    }
    // The pinned id is the first one of the window, so it is always among the listed devices.
    return R"({"conDevices":[)" + links + R"(],"devGenerals":[)" + generals +
           R"(],"devPinners":["d)" + std::to_string(round % 16) + R"("]})";
}

TEST(RegistryStress, ReadersAndGetOrCreateDuringRefreshes) {
    auto cloud = std::make_shared<ScriptedCloud>();
    auto registry = DevicesManager::make(cloud);
    std::atomic<bool> stop{false};
    std::atomic<int> nextFresh{0};
    // Per reader: fresh id -> the aggregate it was given.
    std::vector<std::map<int, std::shared_ptr<CameraInfomation>>> seen(kReaders);

    std::vector<std::thread> readers;
    for (int r = 0; r < kReaders; ++r) {
        // r is captured by value because each thread needs its own index. A thread writes only
        // seen[r], and the vector is never resized, so the maps need no lock.
        readers.emplace_back([&, r] {
            size_t work = 0;
            while (!stop.load()) {
                const std::string id = "d" + std::to_string(work % 16);
                auto info = registry->cameraInfomation(id);
                work += info->summary() ? 1 : 0;
                work += info->camera() ? 1 : 0;
                work += info->devAliasName() ? 1 : 0;
                work += static_cast<size_t>(info->state());
                work += registry->camerasArray().size();
                work += registry->homeListArray().size();
                work += registry->devicesArray().size();
                work += registry->sharedCamerasArray().size();
                work += registry->fetchHostDevicesArray({DeviceModeType::IPCamera}).size();
                work += registry->deviceType(id) ? 1 : 0;
                work += registry->cameraInfo(id) ? 1 : 0;
                work += registry->batteryGetParrentDId("d3") ? 1 : 0;
                work += registry->userInvite(id)->deviceId ? 1 : 0;
                work += registry->cameraInfomationDic().size();
                // Every reader asks for the same new ids, in the same order, at the same time.
                const int fresh = nextFresh.load() % kFreshIds;
                seen[r][fresh] = registry->cameraInfomation("fresh" + std::to_string(fresh));
                ++work;
            }
        });
    }

    for (int round = 0; round < kRefreshes; ++round) {
        // The 150 rounds are spread over 400 numbers: round 0 gives 0, round 1 gives 2, round 2
        // gives 5 and round 149 gives 397, so each round opens an id no earlier round used.
        nextFresh.store(round * kFreshIds / kRefreshes);
        registry->fetchCamerasList([](const std::string&, std::optional<ErrorModel>) {});
        // The refresh must have queued its list request by now, since front() on an empty deque is
        // undefined. The call is moved out before it is answered, so the queue is free to change
        // during the answer.
        auto list = std::move(cloud->lists.front());
        cloud->lists.pop_front();
        list.done(record<DevicesModel>(account(round)), std::nullopt);
        // Answers go stage by stage: the list reply makes the registry ask for configurations, and
        // those replies make it ask for records. The loop walks configs in place, so answering
        // must not queue another configuration request.
        for (auto& config : cloud->configs) {
            platform::Json devices = platform::Json::array();
            for (const auto& entry : config.data["devices"]) {
                devices.push_back({{"deviceId", entry["deviceId"]},
                                   {"gatewayUrl", "https://gw.test"},
                                   {"emcUrl", "https://emc.test"},
                                   {"subDevConfigs", {{"3.appGatewayUrl", "https://gw3.test"}}}});
            }
            config.done(
                record<CamerasSummaryModel>(platform::dump(platform::Json{{"devices", devices}})),
                std::nullopt);
        }
        cloud->configs.clear();
        for (auto& infos : cloud->infos) {
            platform::Json entries = platform::Json::array();
            for (const auto& entry : infos.data["devices"]) {
                entries.push_back({{"did", entry["did"]}, {"info", platform::Json::object()}});
            }
            infos.done(record<CamerasModel>(platform::dump(platform::Json{{"infos", entries}})),
                       std::nullopt);
        }
        cloud->infos.clear();
        // An id pinned in one round is unpinned three rounds later: d0 is added in round 0 and
        // removed in round 3.
        registry->pinnerAddDevice("d" + std::to_string(round % 5));
        registry->pinnerDelDevice("d" + std::to_string((round + 2) % 5));
    }
    stop.store(true);
    // Joining comes before seen is read: it ends the writes to the maps and makes them visible to
    // this thread.
    for (auto& reader : readers) {
        reader.join();
    }

    const auto table = registry->cameraInfomationDic();
    for (int r = 0; r < kReaders; ++r) {
        // The fresh ids are in no device list, so they reach the table only through
        // cameraInfomation and must still be there after the later refreshes.
        for (const auto& [fresh, info] : seen[r]) {
            const auto entry = table.find("fresh" + std::to_string(fresh));
            ASSERT_NE(entry, table.end());
            // Comparing shared pointers compares addresses, so a second aggregate with equal
            // contents would fail.
            EXPECT_EQ(entry->second, info) << "reader " << r << " id fresh" << fresh;
        }
    }
}

TEST(RegistryStress, SignOutWhileReadersHoldAggregates) {
    auto cloud = std::make_shared<ScriptedCloud>();
    auto registry = DevicesManager::make(cloud);
    std::atomic<bool> stop{false};
    std::vector<std::thread> readers;
    for (int r = 0; r < kReaders / 2; ++r) {
        readers.emplace_back([&] {
            size_t work = 0;
            while (!stop.load()) {
                auto info = registry->cameraInfomation("d" + std::to_string(work % 16));
                work += info->conDevice() ? 1 : 0;
                work += registry->homeListArray().size() + registry->camerasArray().size();
            }
        });
    }
    for (int round = 0; round < kRefreshes / 3; ++round) {
        // The list reply is held back until after the sign-out, so each round ends with an answer
        // for an account that is gone. The local data loaded in between gives clearAccountCameras
        // something to remove.
        registry->fetchCamerasList([](const std::string&, std::optional<ErrorModel>) {});
        registry->loadLocalData(record<DevicesModel>(account(round)));
        registry->clearAccountCameras();
        auto list = std::move(cloud->lists.front());
        cloud->lists.pop_front();
        list.done(record<DevicesModel>(account(round)), std::nullopt);
        EXPECT_TRUE(registry->devicesArray().empty()) << "a signed-out account's list";
        cloud->configs.clear();
    }
    stop.store(true);
    for (auto& reader : readers) {
        reader.join();
    }
}

}  // namespace
