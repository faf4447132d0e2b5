/*
 * Tells whether a network interface could carry traffic, and as what kind, and reports changes. A
 * watcher thread sleeps in poll on a netlink socket and an eventfd; when woken it reads the
 * interfaces afresh and posts a report only if the result differs from the last one. The stored
 * status changes inside the posted block, just before the handler runs, so status() gives the last
 * report and not the state of this instant. The mutex guards the handler and the starting and
 * stopping of the watcher.
 */
#include "platform/http/Reachability.h"

#include "platform/dispatch/Dispatch.h"

#include <ifaddrs.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

namespace platform {
namespace {

// The kernel's uevent file gives the device type, so a modem is found whatever its interface is
// called. If the file cannot be opened the loop makes no turn and the name decides: "wwan0"
// counts, "eth0" does not.
bool isWwan(const char* name) {
    std::ifstream uevent(std::string("/sys/class/net/") + name + "/uevent");
    std::string line;
    while (std::getline(uevent, line)) {
        if (line == "DEVTYPE=wwan") {
            return true;
        }
    }
    return std::strncmp(name, "wwan", 4) == 0;
}

// getifaddrs lists an entry per address, and the address may be null or of a link-layer family;
// neither says anything about IP. A link-local IPv6 address is set up without a router, so it does
// not count either.
bool usableAddress(const sockaddr* addr) {
    if (!addr) {
        return false;
    }
    if (addr->sa_family == AF_INET) {
        return true;
    }
    if (addr->sa_family == AF_INET6) {
        const auto* a6 = reinterpret_cast<const sockaddr_in6*>(addr);
        return !IN6_IS_ADDR_LINKLOCAL(&a6->sin6_addr) && !IN6_IS_ADDR_LOOPBACK(&a6->sin6_addr);
    }
    return false;
}

}  // namespace

struct Reachability::Impl : std::enable_shared_from_this<Impl> {
    std::mutex mutex;
    Handler handler;
    std::atomic<int> status{static_cast<int>(ReachabilityStatus::Unknown)};
    std::thread watcher;
    int stopFd = -1;
    // Bumped on every start and stop, so a report posted by an older run is dropped.
    std::atomic<uint64_t> generation{0};

    ~Impl() { stop(); }

    // The generation is compared when the block runs, not when it is posted, so a report still
    // queued at stop() is dropped. The weak pointer keeps a queued report from prolonging the life
    // of Impl.
    void post(ReachabilityStatus s, bool first, uint64_t gen) {
        std::weak_ptr<Impl> weak = weak_from_this();
        dispatch::mainQueue().async([weak, s, first, gen] {
            auto self = weak.lock();
            if (!self || self->generation.load() != gen) {
                return;
            }
            self->status.store(static_cast<int>(s));
            Handler h;
            {
                // The handler is copied under the lock and called outside it, so it may itself
                // call setStatusHandler or stopMonitoring without deadlocking on this mutex.
                std::lock_guard lock(self->mutex);
                h = self->handler;
            }
            if (h) {
                h(s, first);
            }
        });
    }

    void start() {
        std::lock_guard lock(mutex);
        if (watcher.joinable()) {
            return;
        }
        stopFd = eventfd(0, EFD_CLOEXEC);
        uint64_t gen = ++generation;
        watcher = std::thread([this, gen] { watch(gen); });
    }

    void stop() {
        std::thread t;
        {
            std::lock_guard lock(mutex);
            if (!watcher.joinable()) {
                return;
            }
            ++generation;
            uint64_t one = 1;
            // An eventfd takes eight-byte writes; a nonzero one makes it readable, which wakes the
            // watcher's poll.
            [[maybe_unused]] auto n = write(stopFd, &one, sizeof one);
            t = std::move(watcher);
        }
        t.join();
        // Closed only after the join, because the watcher polls this descriptor until it ends.
        close(stopFd);
        stopFd = -1;
    }

    void watch(uint64_t gen) {
        int nl = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
        if (nl >= 0) {
            sockaddr_nl addr{};
            addr.nl_family = AF_NETLINK;
            addr.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR;
            if (bind(nl, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
                close(nl);
                nl = -1;
            }
        }
        // Read after the netlink socket is bound: a change that happens in between waits in the
        // socket and wakes the first poll.
        ReachabilityStatus last = currentStatus();
        post(last, true, gen);
        for (;;) {
            pollfd fds[2] = {{stopFd, POLLIN, 0}, {nl, POLLIN, 0}};
            // Without netlink, look again every two seconds.
            int r = poll(fds, nl >= 0 ? 2 : 1, nl >= 0 ? -1 : 2000);
            if (r < 0 && errno != EINTR) {
                break;
            }
            if (fds[0].revents) {
                break;
            }
            if (nl >= 0 && fds[1].revents) {
                char buf[8192];
                // The messages serve only as a wake-up, so their content is ignored. They must be
                // drained, or poll would return at once again; the socket is non-blocking, so recv
                // fails when it is empty.
                while (recv(nl, buf, sizeof buf, 0) > 0) {
                }
            }
            ReachabilityStatus now = currentStatus();
            if (now != last) {
                last = now;
                post(now, false, gen);
            }
        }
        if (nl >= 0) {
            close(nl);
        }
    }
};

Reachability::Reachability() : impl_(std::make_shared<Impl>()) {}

Reachability::~Reachability() {
    // Not left to ~Impl, since a report running at this moment holds a shared_ptr of its own and
    // Impl may outlive this object.
    impl_->stop();
}

Reachability& Reachability::shared() {
    static Reachability* instance = new Reachability();  // lives as long as the process
    return *instance;
}

ReachabilityStatus Reachability::currentStatus() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) {
        return ReachabilityStatus::Unknown;
    }
    bool other = false, wwan = false;
    for (ifaddrs* a = list; a; a = a->ifa_next) {
        const unsigned flags = a->ifa_flags;
        // An interface can be switched on (IFF_UP) yet have no working link, as with an unplugged
        // cable; IFF_RUNNING tells the two apart.
        if (!(flags & IFF_UP) || !(flags & IFF_RUNNING) || (flags & IFF_LOOPBACK) ||
            !usableAddress(a->ifa_addr)) {
            continue;
        }
        (isWwan(a->ifa_name) ? wwan : other) = true;
    }
    freeifaddrs(list);
    if (other) {
        return ReachabilityStatus::ReachableViaWiFi;
    }
    return wwan ? ReachabilityStatus::ReachableViaWWAN : ReachabilityStatus::NotReachable;
}

void Reachability::setStatusHandler(Handler handler) {
    std::lock_guard lock(impl_->mutex);
    impl_->handler = std::move(handler);
}

void Reachability::startMonitoring() {
    impl_->start();
}

void Reachability::stopMonitoring() {
    impl_->stop();
}

ReachabilityStatus Reachability::status() const {
    return static_cast<ReachabilityStatus>(impl_->status.load());
}

bool Reachability::isReachable() const {
    auto s = status();
    return s == ReachabilityStatus::ReachableViaWWAN || s == ReachabilityStatus::ReachableViaWiFi;
}

bool Reachability::isReachableViaWWAN() const {
    return status() == ReachabilityStatus::ReachableViaWWAN;
}

bool Reachability::isReachableViaWiFi() const {
    return status() == ReachabilityStatus::ReachableViaWiFi;
}

}  // namespace platform
