#pragma once

// Network reachability: whether any network interface could carry traffic to the internet.
//
// The status is read from the interfaces (getifaddrs): reachable when an interface other than
// loopback is up and running with an IPv4 address or a global IPv6 address. A mobile broadband
// (WWAN) interface counts as "via WWAN"; any other kind (Ethernet, Wi-Fi, ...) as "via Wi-Fi",
// and wins when both are there.
//
// A monitor reports on the main queue: the current status once started (marked as the first
// report), then every change, woken by the kernel's routing messages (netlink).

#include <functional>
#include <memory>

namespace platform {

enum class ReachabilityStatus : int {
    Unknown = -1,
    NotReachable = 0,
    ReachableViaWWAN = 1,
    ReachableViaWiFi = 2,
};

class Reachability {
  public:
    // status: the new status; first: true for the report that follows startMonitoring.
    using Handler = std::function<void(ReachabilityStatus status, bool first)>;

    Reachability();
    ~Reachability();  // stops monitoring; no report runs after it returns on the main thread
    Reachability(const Reachability&) = delete;
    Reachability& operator=(const Reachability&) = delete;

    // The process-wide monitor.
    static Reachability& shared();

    // Reads the interfaces now, on the calling thread.
    static ReachabilityStatus currentStatus();

    // Runs on the main queue for each report. Set it before startMonitoring.
    void setStatusHandler(Handler handler);
    void startMonitoring();
    void stopMonitoring();

    // The last status reported (Unknown before the first report).
    ReachabilityStatus status() const;
    bool isReachable() const;
    bool isReachableViaWWAN() const;
    bool isReachableViaWiFi() const;  // Ethernet or Wi-Fi

  private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

}  // namespace platform
