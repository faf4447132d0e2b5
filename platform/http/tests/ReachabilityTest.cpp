// Reachability inside a private network namespace, where this test makes and breaks the only
// interface itself; the machine's own interfaces are never touched.
#include "platform/dispatch/Dispatch.h"
#include "platform/http/Reachability.h"

#include "NamespaceThread.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using namespace std::chrono_literals;
using httptest::NamespaceThread;
using httptest::sh;
using platform::Reachability;
using platform::ReachabilityStatus;

TEST(Reachability, ReportsInterfacesComingAndGoingOnTheMainQueue) {
    NamespaceThread ns;
    if (!ns.ok()) {
        GTEST_SKIP() << "no permission to make a network namespace";
    }
    // Only a loopback interface exists in a new namespace: nothing is reachable.
    EXPECT_EQ(ns.run([] { return Reachability::currentStatus(); }),
              ReachabilityStatus::NotReachable);

    std::vector<std::pair<ReachabilityStatus, bool>> reports;
    bool mainThread = true;
    auto monitor = std::make_unique<Reachability>();
    monitor->setStatusHandler([&](ReachabilityStatus s, bool first) {
        reports.emplace_back(s, first);
        mainThread &= platform::dispatch::isMainThread();
    });
    ns.run([&] {
        sh("ip link set lo up");
        monitor->startMonitoring();  // its watcher thread starts inside the namespace
    });
    ASSERT_TRUE(platform::dispatch::runUntil([&] { return reports.size() == 1; }, 30s));
    EXPECT_EQ(reports[0], std::make_pair(ReachabilityStatus::NotReachable, true));
    EXPECT_FALSE(monitor->isReachable());

    ASSERT_EQ(ns.run([] {
        return sh("ip link add zqv0 type veth peer name zqv1") |
               sh("ip addr add 10.213.0.1/24 dev zqv0") | sh("ip link set zqv1 up") |
               sh("ip link set zqv0 up");
    }),
              0);
    ASSERT_TRUE(platform::dispatch::runUntil(
        [&] {
            return !reports.empty() && reports.back().first == ReachabilityStatus::ReachableViaWiFi;
        },
        30s));
    EXPECT_FALSE(reports.back().second);
    EXPECT_TRUE(monitor->isReachableViaWiFi());

    ns.run([] { return sh("ip link set zqv0 down"); });
    ASSERT_TRUE(platform::dispatch::runUntil(
        [&] { return reports.back().first == ReachabilityStatus::NotReachable; }, 30s));

    monitor->stopMonitoring();
    const size_t seen = reports.size();
    ns.run([] { return sh("ip link set zqv0 up"); });
    platform::dispatch::runUntil([] { return false; }, 300ms);
    EXPECT_EQ(reports.size(), seen);  // nothing after stopping
    EXPECT_TRUE(mainThread);
    monitor.reset();
    // The namespace and its veth pair vanish with the namespace thread.
}

}  // namespace
