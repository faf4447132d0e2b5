// The device's LAN search thread on arbitrary datagrams: every input is sent to its search
// port as one datagram, followed by a well-formed search whose answer shows the thread read
// past the input and is still serving. Runs in a network of its own (the search port is the
// devices' fixed port). A late answer on a loaded machine is not a stall: the search is sent
// again for up to a minute, and a stall reports the thread's state.
#include <arpa/inet.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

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

// The search thread's kernel id and the state and CPU ticks the kernel reports for it
// (/proc/self/task/<tid>/stat: state, utime + stime), so a stalled thread can be told from one
// that is merely waiting for a busy machine to schedule it.
std::atomic<pid_t> searchThread{0};

void* runSearchThread(void* session) {
    searchThread = static_cast<pid_t>(syscall(SYS_gettid));
    return PPPP_thread_recv_LanSearch(session);
}

std::string threadState() {
    const std::string path = "/proc/self/task/" + std::to_string(searchThread.load()) + "/stat";
    std::FILE* f = std::fopen(path.c_str(), "r");
    if (f == nullptr) {
        return "gone";
    }
    char line[1024] = {0};
    const size_t n = std::fread(line, 1, sizeof line - 1, f);
    std::fclose(f);
    // After the name in parentheses: state, then 10 fields, then utime and stime.
    const char* close = std::strrchr(line, ')');
    if (n == 0 || close == nullptr) {
        return "unreadable";
    }
    char state = '?';
    unsigned long utime = 0, stime = 0;
    std::sscanf(close + 2, "%c %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %lu %lu", &state, &utime,
                &stime);
    return std::string("state ") + state + ", cpu ticks " + std::to_string(utime + stime);
}

// True when the thread answers a search within a generous bound. A first answer is looked for
// within 5 s; on a loaded machine the thread or this harness may simply not have run, or the
// search may have been dropped from a full queue, so the search is sent again every second for
// up to a minute before the thread counts as stalled.
bool stillServing() {
    if (answered(5000)) {
        return true;
    }
    const std::string before = threadState();
    for (int second = 0; second < 60; ++second) {
        sendSearch();
        if (answered(1000)) {
            std::fprintf(stderr, "the LAN search thread answered late (%s when the 5 s passed)\n",
                         before.c_str());
            return true;
        }
    }
    std::fprintf(stderr, "the LAN search thread stopped serving: %s, then %s\n", before.c_str(),
                 threadState().c_str());
    return false;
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
    if (pthread_create(&thread, nullptr, runSearchThread,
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
    if (!stillServing()) {
        __builtin_trap();
    }
    return 0;
}
