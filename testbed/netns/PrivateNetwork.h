// For a fuzz target whose input can name any address (a redirect, a relay, a peer): moves the
// whole process into a network namespace of its own, with only its loopback interface up, so
// nothing it sends can leave it. Call it first thing in LLVMFuzzerInitialize.
//
// Needs root (as the private test networks do); without it the target exits with 77, which
// the fuzz tests count as skipped, rather than fuzz on the machine's real network.
#pragma once

#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace testbed {

inline void enterPrivateNetwork() {
    if (unshare(CLONE_NEWNET) != 0) {
        std::fprintf(stderr, "skipped: a private network namespace needs root\n");
        std::exit(77);
    }
    int s = socket(AF_INET, SOCK_DGRAM, 0);
    ifreq ifr{};
    std::strncpy(ifr.ifr_name, "lo", IFNAMSIZ - 1);
    if (s < 0 || ioctl(s, SIOCGIFFLAGS, &ifr) != 0) {
        std::fprintf(stderr, "no loopback interface in the private network\n");
        std::exit(1);
    }
    ifr.ifr_flags = static_cast<short>(ifr.ifr_flags | IFF_UP);
    if (ioctl(s, SIOCSIFFLAGS, &ifr) != 0) {
        std::fprintf(stderr, "cannot bring the private loopback up\n");
        std::exit(1);
    }
    close(s);
}

}  // namespace testbed
