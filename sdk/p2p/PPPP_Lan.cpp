/*
 * Chooses and binds UDP ports, finds the local address, sends pings and answers searches on the
 * local network. PPPP__BindSessionSocket binds a session's socket to a given port, to the next one
 * of the range set by SetUdpPortRange, or else to a random one. PPPP_thread_recv_LanSearch listens
 * on a second socket, from PPPP__OpenLanSocket, but replies through the session's own. The range
 * and the last port taken from it are shared between sessions under gRangeLock.
 */
#include <arpa/inet.h>
#include <netinet/ip_icmp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "PPPP_Connect.h"
#include "PPPP_Proto.h"
#include "PPPP_Socket.h"

uint16_t gP2PPort = 0;

namespace {

pthread_mutex_t gRangeLock = PTHREAD_MUTEX_INITIALIZER;
// Both ends at 0 mean that no range is set. SetUdpPortRange refuses that pair, so a range can be
// replaced but not cleared.
uint16_t gRangeStart = 0;
uint16_t gRangeEnd = 0;
uint32_t gIcmpSeq = 0;

}  // namespace

// Returns 0 for equal and 1 for different, as strcmp does; a null pointer equals nothing, not even
// another null.
int AddrIsTheSame(const sockaddr_in* a, const sockaddr_in* b) {
    if (a == nullptr || b == nullptr) {
        return 1;
    }
    return (a->sin_addr.s_addr == b->sin_addr.s_addr && a->sin_port == b->sin_port) ? 0 : 1;
}

int SetUdpPortRange(uint16_t start, uint16_t end) {
    // Subtracting as int also refuses an end that wrapped: 65500 + 64 becomes 28 in 16 bits, and
    // 28 - 65500 is below 64. A start of 5000 needs an end of at least 5064.
    if (static_cast<int>(end) - static_cast<int>(start) < 64) {
        return ERROR_PPPP_INVALID_PARAMETER;
    }
    pthread_mutex_lock(&gRangeLock);
    gRangeStart = start;
    gRangeEnd = end;
    pthread_mutex_unlock(&gRangeLock);
    return 0;
}

bool PPPP__HasPortRange() {
    pthread_mutex_lock(&gRangeLock);
    bool has = !(gRangeStart == 0 && gRangeEnd == 0);
    pthread_mutex_unlock(&gRangeLock);
    return has;
}

// Takes the ports in turn, both ends included: from a fresh start, 5000 to 5064 gives 5000, 5001
// and so on to 5064, then 5000 again. A result of 0 means no range, so a range starting at 0 gives
// 1 instead.
uint16_t SelectOneAtRange() {
    pthread_mutex_lock(&gRangeLock);
    uint16_t result = 0;
    if (!(gRangeStart == 0 && gRangeEnd == 0)) {
        if (gP2PPort == 0 || gP2PPort >= gRangeEnd) {
            gP2PPort = gRangeStart;
        } else {
            ++gP2PPort;
        }
        if (gP2PPort == 0) {
            gP2PPort = 1;
        }
        result = gP2PPort;
    }
    pthread_mutex_unlock(&gRangeLock);
    return result;
}

// connect on a UDP socket sends nothing: it makes the system pick the route to peer, and
// getsockname then reads the local address used for it. The port in *out belongs to this temporary
// socket, so only the address is of use afterwards. On failure out and text stay untouched.
int getLANIPFromSocket(const sockaddr_in* peer, sockaddr_in* out, char* text, int size) {
    if (peer == nullptr) {
        return -1;
    }
    int s = socket(AF_INET, SOCK_DGRAM, 0);
    if (s < 0) {
        return -1;
    }
    sockaddr_in to = *peer;
    to.sin_family = AF_INET;
    if (to.sin_port == 0) {
        to.sin_port = htons(PPPP_SERVER_PORT);
    }
    sockaddr_in own{};
    socklen_t len = sizeof own;
    int rc = -1;
    if (connect(s, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0 &&
        getsockname(s, reinterpret_cast<sockaddr*>(&own), &len) == 0) {
        rc = 0;
        if (out != nullptr) {
            *out = own;
        }
        if (text != nullptr && size > 0) {
            char buf[INET_ADDRSTRLEN] = {0};
            inet_ntop(AF_INET, &own.sin_addr, buf, sizeof buf);
            std::snprintf(text, static_cast<size_t>(size), "%s", buf);
        }
    }
    close(s);
    return rc;
}

int setMReqOpt(int skt) {
    ip_mreq mreq{};
    inet_pton(AF_INET, PPPP_MREQ_GROUP_ADDR, &mreq.imr_multiaddr);
    // INADDR_ANY leaves the choice of interface to the system; the membership ends when skt is
    // closed.
    mreq.imr_interface.s_addr = htonl(INADDR_ANY);
    if (setsockopt(skt, IPPROTO_IP, IP_ADD_MEMBERSHIP, &mreq, sizeof mreq) != 0) {
        PPPP_JX_DebugTrace(0x1, "%s IP_ADD_MEMBERSHIP failed. errno=%d", "setMReqOpt", errno);
        return -1;
    }
    return 0;
}

// Adds the 16-bit words in memory order, so the result is copied into the packet without a byte
// swap.
uint16_t icmp_chksum(const uint8_t* data, int length) {
    uint32_t sum = 0;
    int i = 0;
    for (; i + 1 < length; i += 2) {
        uint16_t word;
        std::memcpy(&word, data + i, 2);
        sum += word;
    }
    if (i < length) {
        uint16_t last = 0;
        std::memcpy(&last, data + i, 1);
        sum += last;
    }
    // The first fold can carry again, hence the second: 0x1FFFF becomes 0x10000, then 0x10001,
    // whose low half 0x0001 is inverted to 0xFFFE.
    sum = (sum >> 16) + (sum & 0xFFFF);
    sum += sum >> 16;
    return static_cast<uint16_t>(~sum);
}

void icmp_send(const sockaddr_in* peer, uint16_t identifier) {
    if (peer == nullptr) {
        return;
    }
    int s = socket(AF_INET, SOCK_DGRAM, IPPROTO_ICMP);
    if (s < 0) {
        std::printf("failed to icmp_send. errno=%d\n", errno);
        return;
    }
    uint8_t packet[64] = {0};
    packet[0] = ICMP_ECHO;
    packet[1] = 0;
    std::memcpy(packet + 4, &identifier, 2);
    uint32_t seq = __atomic_add_fetch(&gIcmpSeq, 1u, __ATOMIC_RELAXED);
    // The field holds only the low half of the counter, so 65535 is followed by 0.
    uint16_t seq16 = static_cast<uint16_t>(seq);
    std::memcpy(packet + 6, &seq16, 2);
    uint32_t tick = getTickCount_ns();
    std::memcpy(packet + 8, &tick, 4);
    // The sum covers the whole packet with its own field still 0, so it has to come after the
    // other fields are filled.
    uint16_t sum = icmp_chksum(packet, sizeof packet);
    std::memcpy(packet + 2, &sum, 2);
    sockaddr_in to = *peer;
    to.sin_family = AF_INET;
    to.sin_port = 0;
    ssize_t n =
        sendto(s, packet, sizeof packet, MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&to), sizeof to);
    if (n < 0) {
        std::printf("icmp_send error: %s\n", std::strerror(errno));
    } else {
        std::printf("icmp_send %d\n", static_cast<int>(n));
    }
    close(s);
}

int PPPP__OpenLanSocket(uint16_t port) {
    int s = socket(AF_INET, SOCK_DGRAM, 0);
    if (s < 0) {
        return -1;
    }
    int on = 1;
    setsockopt(s, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(s);
        return -1;
    }
    return s;
}

// Returns the bound port or -1; on failure skt stays open and is the caller's to close. A given
// port is tried once, with no fallback to another.
int PPPP__BindSessionSocket(int skt, uint16_t port, PPPP_Random* rng, const uint8_t* breakFlag,
                            const char* did) {
    if (port != 0) {
        if (socket_bind(skt, port, nullptr) < 0) {
            PPPP_JX_DebugTrace(0x1, "%s] Failed to Bind ... UDP Port = %d\n", did, port);
            return -1;
        }
        return port;
    }
    bool range = PPPP__HasPortRange();
    for (int attempt = 0; attempt < 1000; ++attempt) {
        if (breakFlag != nullptr && pppp_load(*breakFlag) != 0) {
            return -1;
        }
        // Random ports run from 10000 to 29999: a draw of 45000 gives 10000 + 5000 = 15000.
        uint16_t p =
            range ? SelectOneAtRange() : static_cast<uint16_t>(10000 + pppp_rand(rng) % 20000);
        if (socket_bind(skt, p, nullptr) >= 0) {
            return p;
        }
        if (range) {
            PPPP_JX_DebugTrace(0x1, "%s] Bind Port At Range Failed!! errno  = %d\n", did, errno);
        } else {
            PPPP_JX_DebugTrace(0x1, "%s] Bind Random Port Failed!! errno  = %d\n", did, errno);
        }
    }
    return -1;
}

// arg is the session's index in gSession, packed into the pointer. The session's socket must stay
// open until this thread has ended.
void* PPPP_thread_recv_LanSearch(void* arg) {
    int h = static_cast<int>(reinterpret_cast<intptr_t>(arg));
    st_PPPP_SessionInfo& s = gSession[h];
    PPPP_JX_DebugTrace(0x1, "PPPP_thread_recv_LanSearch Running.[%s]", s.DID);
    int lan = PPPP__OpenLanSocket(PPPP_LAN_PORT_DEVICE);
    PPPP_JX_DebugTrace(0x1, "%s] setup_listen_port ret : %d", s.DID, lan);
    if (lan < 0) {
        return nullptr;
    }
    uint8_t buf[PPPP_MAX_PACKET_SIZE];
    while (pppp_load(s.bExit_recv_proto) == 0) {
        sockaddr_in from{};
        uint8_t type = 0;
        uint16_t size = 0;
        // The short wait lets the loop notice the exit flag; testing it again afterwards keeps a
        // message that arrives during shutdown from being answered.
        if (PPPP_Proto_Recv_ALL(lan, &from, 50, &type, &size, buf, sizeof buf) != 0 ||
            pppp_load(s.bExit_recv_proto) != 0) {
            continue;
        }
        char ip[INET_ADDRSTRLEN] = {0};
        inet_ntop(AF_INET, &from.sin_addr, ip, sizeof ip);
        PPPP_JX_DebugTrace(0x1, "%s_%d] thread_recv_LanSearch, MsgType = %02X, Size=%d from %s:%d",
                           s.DID, h, type, size, ip, ntohs(from.sin_port));
        if (type == MSG_LAN_SEARCH) {
            PPPP_JX_DebugTrace(0x1, "%s_%d] MSG_LAN_SEARCH", s.DID, h);
            // Sent from s.skt and not from lan, so the searcher sees the session's port as the
            // source. A bCorD of 1 goes out as 2.
            PPPP_Proto_Send_PunchPkt2(s.skt, &from, s.prefix, s.serial, s.DID, 1,
                                      static_cast<uint8_t>(s.bCorD + 1), s.eProtoMTU_local);
        }
    }
    PPPP_JX_DebugTrace(0x1, "PPPP_thread_recv_LanSearch Exit.");
    close(lan);
    return nullptr;
}
