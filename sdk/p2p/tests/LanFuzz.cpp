// The device's LAN search thread on arbitrary datagrams: every input is sent to its search
// port as one datagram, followed by a well-formed search whose answer shows the thread read
// past the input and is still serving. Runs in a network of its own (the search port is the
// devices' fixed port).
#include <arpa/inet.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "PPPP_Connect.h"
#include "PPPP_Proto.h"
#include "PPPP_Session.h"
#include "PPPP_Util.h"
#include "testbed/netns/PrivateNetwork.h"

namespace {

int client = -1;
sockaddr_in searchPort{};

sockaddr_in loopback(uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

// Drains what arrived; true when at least one answer came within the time given.
bool answered(int timeoutMs) {
    bool any = false;
    uint8_t buf[2048];
    for (;;) {
        pollfd p{client, POLLIN, 0};
        if (poll(&p, 1, any ? 0 : timeoutMs) <= 0) {
            return any;
        }
        if (recv(client, buf, sizeof buf, 0) > 0) {
            any = true;
        }
    }
}

void sendBytes(const uint8_t* data, size_t size) {
    sendto(client, data, size, 0, reinterpret_cast<const sockaddr*>(&searchPort),
           sizeof searchPort);
}

void sendSearch() {
    const uint8_t search[4] = {0xF1, MSG_LAN_SEARCH, 0, 0};
    sendBytes(search, sizeof search);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    testbed::enterPrivateNetwork();
    PPPP_Initialize("fuzz");
    int h = PPPP__ReserveSlot("FUZ", "FUZ-004711-LANSR");
    st_PPPP_SessionInfo& s = gSession[h];
    std::memcpy(s.prefix, "FUZ", 4);
    std::memcpy(s.DID, "FUZ-004711-LANSR", 17);
    s.serial = 4711;
    s.bCorD = 1;
    s.bExit_recv_proto = 0;
    s.skt = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in own = loopback(0);
    bind(s.skt, reinterpret_cast<sockaddr*>(&own), sizeof own);
    client = socket(AF_INET, SOCK_DGRAM, 0);
    bind(client, reinterpret_cast<sockaddr*>(&own), sizeof own);
    searchPort = loopback(PPPP_LAN_PORT_DEVICE);
    pthread_t thread;
    if (pthread_create(&thread, nullptr, PPPP_thread_recv_LanSearch,
                       reinterpret_cast<void*>(static_cast<intptr_t>(h))) != 0) {
        return 1;
    }
    pthread_detach(thread);
    // The thread opens its port by itself: search until it answers.
    for (int i = 0; i < 100; ++i) {
        sendSearch();
        if (answered(100)) {
            return 0;
        }
    }
    std::fprintf(stderr, "the LAN search thread never answered\n");
    std::exit(1);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) {
        return 0;
    }
    sendBytes(data, size);
    sendSearch();
    if (!answered(5000)) {
        __builtin_trap();  // the thread stopped serving
    }
    return 0;
}
