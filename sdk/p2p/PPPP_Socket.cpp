/*
 * Carries UDP datagrams for callers that hold IPv4 addresses, over IPv4 or IPv6 sockets as
 * g_isIPV6 says. In IPv6 mode a send first turns its destination into an IPv6 address, and a
 * receive folds the source back into a sockaddr_in from the last four address bytes. The mode has
 * to be settled before sockets are made, because a socket keeps its family while each send follows
 * the current flag. Around this sit name lookup, a probe for a usable IP family, the list of local
 * interfaces that broadcasts go out on, and the 16-byte wire form of an address.
 */
#include "PPPP_Socket.h"

#include <arpa/inet.h>
#include <net/if.h>
#include <netdb.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "PPPP_Util.h"
#include "sdk_p2p_config.h"

// Only the value 1 selects IPv6; the initial -1 and anything else work as IPv4.
int g_isIPV6 = -1;

// This array and the next two run in parallel, filled from index 0 by GetIP. The strings are owned
// here until FreeIP.
char* gMYIfNames[16] = {nullptr};
char* gMYIPNames[16] = {nullptr};
uint32_t gMYIPAddrs[16] = {0};

namespace {
std::mutex gBroadcastLock;
std::mutex gProbeLock;
std::string gProbeV4 = SDK_P2P_PROBE_ADDR_V4;
std::string gProbeV6 = SDK_P2P_PROBE_ADDR_V6;

bool ipv6Mode() {
    return __atomic_load_n(&g_isIPV6, __ATOMIC_RELAXED) == 1;
}

// The IPv4 address sits in bytes 12 to 15 both in the mapped form (::ffff: prefix) and behind the
// 64:ff9b:: prefix, so one copy serves both. Ports stay in network order throughout.
void toIPv4(const sockaddr_storage& src, sockaddr_in* out) {
    std::memset(out, 0, sizeof *out);
    out->sin_family = AF_INET;
    if (src.ss_family == AF_INET6) {
        const auto* s6 = reinterpret_cast<const sockaddr_in6*>(&src);
        out->sin_port = s6->sin6_port;
        std::memcpy(&out->sin_addr.s_addr, &s6->sin6_addr.s6_addr[12], 4);
    } else {
        const auto* s4 = reinterpret_cast<const sockaddr_in*>(&src);
        out->sin_port = s4->sin_port;
        out->sin_addr = s4->sin_addr;
    }
}

// Zeroes the whole buffer first, so the bytes after a short datagram read as 0; a datagram longer
// than size is cut. On failure from is left alone.
int readOne(int skt, void* buf, int size, sockaddr_in* from) {
    std::memset(buf, 0, static_cast<size_t>(size));
    sockaddr_storage src{};
    socklen_t len = sizeof src;
    ssize_t n;
    do {
        n = recvfrom(skt, buf, static_cast<size_t>(size), 0, reinterpret_cast<sockaddr*>(&src),
                     &len);
    } while (n < 0 && errno == EINTR);
    if (n >= 0 && from != nullptr) {
        toIPv4(src, from);
    }
    return static_cast<int>(n);
}
}  // namespace

int socket_setup() {
    return socket(ipv6Mode() ? AF_INET6 : AF_INET, SOCK_DGRAM, 0);
}

// Refuses port 0, since the result is the requested port and a port chosen by the system is never
// looked up. out receives the family and port with a zero address, even if the bind fails.
int socket_bind(int skt, uint16_t port, sockaddr_in* out) {
    if (port == 0) {
        return -1;
    }
    int rc;
    if (ipv6Mode()) {
        sockaddr_in6 a{};
        a.sin6_family = AF_INET6;
        a.sin6_port = htons(port);
        a.sin6_addr = in6addr_any;
        rc = bind(skt, reinterpret_cast<sockaddr*>(&a), sizeof a);
    } else {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = INADDR_ANY;
        rc = bind(skt, reinterpret_cast<sockaddr*>(&a), sizeof a);
    }
    if (out != nullptr) {
        std::memset(out, 0, sizeof *out);
        out->sin_family = AF_INET;
        out->sin_port = htons(port);
    }
    return rc == 0 ? port : -1;
}

// The caller owns the returned socket. Failures tell the step: -1 for the socket, -2 for the
// broadcast option, -3 for the bind, with the socket closed again in the last two.
int setup_listen_port(uint16_t port) {
    int s = socket_setup();
    if (s < 0) {
        return -1;
    }
    int on = 1;
    if (setsockopt(s, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0) {
        close(s);
        return -2;
    }
    if (socket_bind(s, port, nullptr) < 0) {
        close(s);
        return -3;
    }
    return s;
}

int over_time_receive(int skt, void* buf, int size, sockaddr_in* from, int timeout_ms) {
    int sktRead = -1;
    return over_time_receive_skts(skt, -1, -1, &sktRead, buf, size, from, timeout_ms);
}

// Waits on up to three sockets and reads one datagram from the first that is ready, in argument
// order; the others keep theirs for a later call. Returns its length, 0 on time-out and -1 on
// failure or when no socket is given. An empty datagram also gives 0, but then sktRead is set.
int over_time_receive_skts(int skt1, int skt2, int skt3, int* sktRead, void* buf, int size,
                           sockaddr_in* from, int timeout_ms) {
    if (sktRead != nullptr) {
        *sktRead = -1;
    }
    pollfd fds[3];
    int n = 0;
    for (int s : {skt1, skt2, skt3}) {
        // Negative sockets are skipped, which leaves the used entries packed at the front for
        // poll.
        if (s >= 0) {
            fds[n].fd = s;
            fds[n].events = POLLIN;
            fds[n].revents = 0;
            ++n;
        }
    }
    if (n == 0) {
        return -1;
    }
    int rc;
    do {
        // A negative time-out would make poll wait without end, so it becomes 0. After a signal
        // the wait begins again with the full time-out.
        rc = poll(fds, static_cast<nfds_t>(n), timeout_ms < 0 ? 0 : timeout_ms);
    } while (rc < 0 && errno == EINTR);
    if (rc < 0) {
        return -1;
    }
    if (rc == 0) {
        return 0;
    }
    for (int i = 0; i < n; ++i) {
        // An error is read as well, so that recvfrom reports the pending error and clears it;
        // otherwise poll would return at once each time.
        if (fds[i].revents & (POLLIN | POLLERR)) {
            if (sktRead != nullptr) {
                *sktRead = fds[i].fd;
            }
            return readOne(fds[i].fd, buf, size, from);
        }
    }
    // Reached when poll reported only other events, such as POLLNVAL; the caller sees it as a
    // time-out.
    return 0;
}

// Asks the resolver for an IPv6 form of the dotted address and takes the first IPv6 answer, or
// returns -1 if there is none. This costs a lookup on each call, which is why SendMessages
// converts once for a whole batch.
int sockaddr_ip4to6(const sockaddr_in* in4, sockaddr_in6* out6) {
    char text[INET_ADDRSTRLEN] = {0};
    if (inet_ntop(AF_INET, &in4->sin_addr, text, sizeof text) == nullptr) {
        return -1;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET6;
    hints.ai_socktype = SOCK_DGRAM;
    hints.ai_flags = AI_ADDRCONFIG;
    addrinfo* res = nullptr;
    if (getaddrinfo(text, "32200", &hints, &res) != 0 || res == nullptr) {
        return -1;
    }
    int rc = -1;
    for (addrinfo* r = res; r != nullptr; r = r->ai_next) {
        if (r->ai_family == AF_INET6) {
            std::memcpy(out6, r->ai_addr, sizeof *out6);
            // Replaces the port that came from the lookup's service argument with the caller's,
            // already in network order.
            out6->sin6_port = in4->sin_port;
            rc = 0;
            break;
        }
    }
    freeaddrinfo(res);
    return rc;
}

// Builds the IPv4-mapped form (::ffff: and the four address bytes) by hand, so it needs no
// resolver and cannot fail.
void sockaddr_ip4to6_broadcast(const sockaddr_in* in4, sockaddr_in6* out6) {
    std::memset(out6, 0, sizeof *out6);
    out6->sin6_family = AF_INET6;
    out6->sin6_port = in4->sin_port;
    out6->sin6_addr.s6_addr[10] = 0xFF;
    out6->sin6_addr.s6_addr[11] = 0xFF;
    std::memcpy(&out6->sin6_addr.s6_addr[12], &in4->sin_addr.s_addr, 4);
}

void sockaddr_ip6to4(const sockaddr_in6* in6, sockaddr_in* out4) {
    std::memset(out4, 0, sizeof *out4);
    out4->sin_family = AF_INET;
    out4->sin_port = in6->sin6_port;
    std::memcpy(&out4->sin_addr.s_addr, &in6->sin6_addr.s6_addr[12], 4);
}

// Returns the bytes sent or -1. MSG_NOSIGNAL keeps a failed send from raising SIGPIPE. The family
// field of to may be rewritten.
int SendMessage(const void* data, int length, int skt, sockaddr_in* to) {
    if (data == nullptr || to == nullptr || length < 0) {
        return -1;
    }
    if (ipv6Mode()) {
        sockaddr_in6 a6{};
        // An address we cannot express in IPv6 is never sent to.
        if (sockaddr_ip4to6(to, &a6) != 0) {
            return -1;
        }
        return static_cast<int>(sendto(skt, data, static_cast<size_t>(length), MSG_NOSIGNAL,
                                       reinterpret_cast<sockaddr*>(&a6), sizeof a6));
    }
    // Addresses decoded from the wire carry whatever family bytes they held; the caller's record
    // is corrected once. Server lists are shared between threads, so an address that is already
    // right is only read, and the datagram goes out from a copy.
    if (to->sin_family != AF_INET) {
        to->sin_family = AF_INET;
    }
    sockaddr_in a4 = *to;
    a4.sin_family = AF_INET;
    return static_cast<int>(sendto(skt, data, static_cast<size_t>(length), MSG_NOSIGNAL,
                                   reinterpret_cast<sockaddr*>(&a4), sizeof a4));
}

// Sends many datagrams to one destination with few system calls. Returns how many were accepted,
// and results[i] gets the byte count or -1 for each; with invalid arguments it returns 0 and
// leaves results untouched.
int SendMessages(const iovec* datagrams, int count, int skt, const sockaddr_in* to, int* results) {
    if (datagrams == nullptr || to == nullptr || results == nullptr || count <= 0) {
        return 0;
    }
    sockaddr_storage dst{};
    socklen_t dstLen = 0;
    if (ipv6Mode()) {
        sockaddr_in6 a6{};
        if (sockaddr_ip4to6(to, &a6) != 0) {
            for (int i = 0; i < count; ++i) {
                // No destination means no datagram can go out, so each one is marked as failed.
                results[i] = -1;
            }
            return 0;
        }
        std::memcpy(&dst, &a6, sizeof a6);
        dstLen = sizeof a6;
    } else {
        sockaddr_in a4 = *to;
        a4.sin_family = AF_INET;
        std::memcpy(&dst, &a4, sizeof a4);
        dstLen = sizeof a4;
    }
    constexpr int kChunk = 64;
    mmsghdr hdrs[kChunk];
    int sent = 0;
    int i = 0;
    while (i < count) {
        // The header array sits on the stack, so a batch goes out in chunks: 150 datagrams make
        // 64, 64 and 22 if each call takes its whole chunk.
        int n = count - i < kChunk ? count - i : kChunk;
        for (int j = 0; j < n; ++j) {
            hdrs[j] = mmsghdr{};
            hdrs[j].msg_hdr.msg_name = &dst;
            hdrs[j].msg_hdr.msg_namelen = dstLen;
            // msghdr has no const pointer for this, but sending only reads the vector.
            hdrs[j].msg_hdr.msg_iov = const_cast<iovec*>(&datagrams[i + j]);
            hdrs[j].msg_hdr.msg_iovlen = 1;
        }
        int rc = sendmmsg(skt, hdrs, static_cast<unsigned>(n), MSG_NOSIGNAL);
        if (rc < 0 && errno == EINTR) {
            // Interrupted before anything was sent, so the same chunk is tried again.
            continue;
        }
        if (rc <= 0) {
            // The first datagram of the chunk failed; the rest are tried again after it.
            results[i++] = -1;
            continue;
        }
        for (int j = 0; j < rc; ++j) {
            results[i + j] = static_cast<int>(hdrs[j].msg_len);
        }
        sent += rc;
        // A call may take only part of the chunk. If it accepts 10 of 64, the next chunk starts at
        // the eleventh, and an error there then shows up as that datagram's own failure.
        i += rc;
    }
    return sent;
}

// Waits only for the first datagram, then takes whatever is queued, up to max and at most 64. Only
// the first n entries of lengths and froms are written, and the buffers are not zeroed, so just
// lengths[i] bytes of each are valid.
int over_time_receive_many(int skt, uint8_t* const* bufs, int bufSize, int* lengths,
                           sockaddr_in* froms, int max, int timeout_ms) {
    if (skt < 0 || max <= 0) {
        return -1;
    }
    pollfd p{skt, POLLIN, 0};
    int rc;
    do {
        rc = poll(&p, 1, timeout_ms < 0 ? 0 : timeout_ms);
    } while (rc < 0 && errno == EINTR);
    if (rc < 0) {
        return -1;
    }
    if (rc == 0) {
        return 0;
    }
    constexpr int kMax = 64;
    if (max > kMax) {
        // The arrays below hold kMax entries, so a larger request is cut rather than refused.
        max = kMax;
    }
    mmsghdr hdrs[kMax];
    iovec iov[kMax];
    sockaddr_storage src[kMax];
    for (int i = 0; i < max; ++i) {
        iov[i].iov_base = bufs[i];
        iov[i].iov_len = static_cast<size_t>(bufSize);
        hdrs[i] = mmsghdr{};
        hdrs[i].msg_hdr.msg_name = &src[i];
        hdrs[i].msg_hdr.msg_namelen = sizeof src[i];
        hdrs[i].msg_hdr.msg_iov = &iov[i];
        hdrs[i].msg_hdr.msg_iovlen = 1;
    }
    int n;
    do {
        // Without MSG_DONTWAIT the call would block until all max buffers were filled, well past
        // the caller's time-out.
        n = recvmmsg(skt, hdrs, static_cast<unsigned>(max), MSG_DONTWAIT, nullptr);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        // Readable but nothing to take (another reader was first) counts as an empty wait.
        return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
    }
    for (int i = 0; i < n; ++i) {
        lengths[i] = static_cast<int>(hdrs[i].msg_len);
        toIPv4(src[i], &froms[i]);
    }
    return n;
}

// Differs from SendMessage only in IPv6 mode, where the address is mapped directly instead of
// going through the resolver.
int SendMessage_Broadcast(const void* data, int length, int skt, sockaddr_in* to) {
    if (data == nullptr || to == nullptr || length < 0) {
        return -1;
    }
    if (ipv6Mode()) {
        sockaddr_in6 a6{};
        sockaddr_ip4to6_broadcast(to, &a6);
        return static_cast<int>(sendto(skt, data, static_cast<size_t>(length), MSG_NOSIGNAL,
                                       reinterpret_cast<sockaddr*>(&a6), sizeof a6));
    }
    // Addresses decoded from the wire carry whatever family bytes they held; the caller's record
    // is corrected once. Server lists are shared between threads, so an address that is already
    // right is only read, and the datagram goes out from a copy.
    if (to->sin_family != AF_INET) {
        to->sin_family = AF_INET;
    }
    sockaddr_in a4 = *to;
    a4.sin_family = AF_INET;
    return static_cast<int>(sendto(skt, data, static_cast<size_t>(length), MSG_NOSIGNAL,
                                   reinterpret_cast<sockaddr*>(&a4), sizeof a4));
}

// Takes the network to be the first 24 bits, without asking for the interface's mask: a host
// ending in .37 gives the address ending in .255. Input and result are in network order.
uint32_t BroadcastAddressOf(uint32_t ifAddr) {
    uint32_t host = ntohl(ifAddr);
    return htonl((host & 0xFFFFFF00u) | 0xFFu);
}

// Lists the interfaces afresh on each call, so network changes are picked up. Send results are
// ignored, so one failing interface does not keep the others from being tried. An IPv4 socket
// needs SO_BROADCAST, as setup_listen_port sets it.
void BroadcastMessage(const void* data, int length, int skt, uint16_t port) {
    // Held from GetIP to FreeIP because the interface arrays are shared; those two functions take
    // no lock themselves.
    std::lock_guard<std::mutex> lock(gBroadcastLock);
    int n = GetIP();
    for (int i = 0; i < n; ++i) {
        if (gMYIPAddrs[i] == htonl(INADDR_LOOPBACK)) {
            continue;
        }
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        to.sin_addr.s_addr = BroadcastAddressOf(gMYIPAddrs[i]);
        SendMessage(data, length, skt, &to);
    }
    FreeIP();
}

// Forgets the pointers without freeing them, so it is only for arrays that own nothing, as at the
// end of FreeIP.
void InitAddresses() {
    for (int i = 0; i < 16; ++i) {
        gMYIfNames[i] = nullptr;
        gMYIPNames[i] = nullptr;
        gMYIPAddrs[i] = 0;
    }
}

// May be called repeatedly: the pointers are null afterwards and free ignores null.
void FreeIP() {
    for (int i = 0; i < 16; ++i) {
        std::free(gMYIfNames[i]);
        std::free(gMYIPNames[i]);
    }
    InitAddresses();
}

// Fills the arrays with the IPv4 interfaces that are up, at most 16, and returns their number, 0
// on failure. It frees the previous list first, so pointers taken from it become invalid.
int GetIP() {
    FreeIP();
    int s = socket(AF_INET, SOCK_DGRAM, 0);
    if (s < 0) {
        std::fprintf(stderr, "socket failed: %s\n", std::strerror(errno));
        return 0;
    }
    alignas(ifreq) char area[2000];
    ifconf conf{};
    // Goes in as the size of the area and comes back as the bytes the kernel filled, which bounds
    // the loop below.
    conf.ifc_len = sizeof area;
    conf.ifc_buf = area;
    if (ioctl(s, SIOCGIFCONF, &conf) < 0) {
        std::fprintf(stderr, "ioctl error: %s\n", std::strerror(errno));
        close(s);
        return 0;
    }
    int count = 0;
    char previous[IFNAMSIZ + 1] = {0};
    const int recordSize = static_cast<int>(sizeof(ifreq));
    for (int off = 0; off + recordSize <= conf.ifc_len && count < 16; off += recordSize) {
        ifreq req;
        std::memcpy(&req, area + off, sizeof req);
        if (req.ifr_addr.sa_family != AF_INET) {
            continue;
        }
        char name[IFNAMSIZ + 1] = {0};
        std::memcpy(name, req.ifr_name, IFNAMSIZ);
        // An alias such as "eth0:1" is cut to "eth0" and then skipped as a repeat, so eth0, eth0:1
        // and wlan0 give two entries. Only neighbouring records are compared.
        if (char* colon = std::strchr(name, ':')) {
            *colon = '\0';
        }
        if (std::strncmp(name, previous, IFNAMSIZ) == 0) {
            continue;
        }
        // Noted before the check for IFF_UP, so the aliases following an interface that is down
        // are skipped with it.
        std::memcpy(previous, name, sizeof previous);
        // Uses a record of its own because ifr_flags and ifr_addr share storage; asking with req
        // would overwrite the address still needed below.
        ifreq flags{};
        std::memcpy(flags.ifr_name, req.ifr_name, IFNAMSIZ);
        if (ioctl(s, SIOCGIFFLAGS, &flags) < 0 || !(flags.ifr_flags & IFF_UP)) {
            continue;
        }
        sockaddr_in a;
        std::memcpy(&a, &req.ifr_addr, sizeof a);
        char text[INET_ADDRSTRLEN] = {0};
        inet_ntop(AF_INET, &a.sin_addr, text, sizeof text);
        gMYIfNames[count] = strdup(name);
        gMYIPNames[count] = strdup(text);
        if (gMYIfNames[count] == nullptr || gMYIPNames[count] == nullptr) {
            // Drops the whole list, so the arrays are never left with a name but no address text.
            FreeIP();
            close(s);
            return 0;
        }
        gMYIPAddrs[count] = a.sin_addr.s_addr;
        ++count;
    }
    close(s);
    return count;
}

// Finds the local address the system would use to reach dst. Any family but IPv4 and IPv6 leaves
// an explanatory text in out but still returns null.
const char* get_ipstr_from_sockaddr(const sockaddr* dst, char* out, int outSize) {
    if (dst == nullptr || out == nullptr || outSize <= 0) {
        return nullptr;
    }
    int family = dst->sa_family;
    if (family != AF_INET && family != AF_INET6) {
        std::snprintf(out, static_cast<size_t>(outSize), "unknown.(fa=%d)", family);
        return nullptr;
    }
    int s = socket(family, SOCK_DGRAM, 0);
    if (s < 0) {
        return nullptr;
    }
    socklen_t len = family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6);
    const char* result = nullptr;
    sockaddr_storage self{};
    socklen_t selfLen = sizeof self;
    // Connecting a datagram socket sends nothing; it only picks the route and with it the local
    // address that getsockname then reads.
    if (connect(s, dst, len) == 0 &&
        getsockname(s, reinterpret_cast<sockaddr*>(&self), &selfLen) == 0) {
        if (family == AF_INET) {
            result = inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(&self)->sin_addr, out,
                               static_cast<socklen_t>(outSize));
        } else {
            char work[64] = {0};
            if (inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6*>(&self)->sin6_addr, work,
                          sizeof work) != nullptr) {
                std::snprintf(out, static_cast<size_t>(outSize), "%s", work);
                result = out;
            }
        }
    }
    close(s);
    return result;
}

// Puts the NAT64 prefix 64:ff9b:: before the dotted address for IPv6, so the IPv4 address ends up
// in the last four bytes. Returns -1 if the text does not fit in out.
int sockaddr_lookup_text(int family, const char* dotted, char* out, int outSize) {
    int n = family == AF_INET6
                ? std::snprintf(out, static_cast<size_t>(outSize), "64:ff9b::%s", dotted)
                : std::snprintf(out, static_cast<size_t>(outSize), "%s", dotted);
    return n > 0 && n < outSize ? 0 : -1;
}

// Works in two steps: the name is reduced to a dotted IPv4 address, then that text is turned into
// a socket address of the wanted family. A name that is already dotted skips the first lookup.
int get_sockaddr_byname(int family, const char* name, sockaddr_storage* out, socklen_t* outLen) {
    if (name == nullptr || out == nullptr || outLen == nullptr) {
        return -1;
    }
    char dotted[INET_ADDRSTRLEN] = {0};
    in_addr probe{};
    if (std::strcmp(name, "255.255.255.255") == 0 || inet_pton(AF_INET, name, &probe) == 1) {
        std::snprintf(dotted, sizeof dotted, "%s", name);
    } else {
        addrinfo hints{};
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_DGRAM;
        addrinfo* res = nullptr;
        if (getaddrinfo(name, nullptr, &hints, &res) != 0 || res == nullptr) {
            return -1;
        }
        // Only the first answer is used; further addresses of the host are dropped.
        inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(res->ai_addr)->sin_addr, dotted,
                  sizeof dotted);
        freeaddrinfo(res);
    }
    char text[64];
    if (sockaddr_lookup_text(family, dotted, text, sizeof text) != 0) {
        return -1;
    }
    addrinfo hints{};
    hints.ai_family = family;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* res = nullptr;
    if (getaddrinfo(text, "0", &hints, &res) != 0) {
        return -1;
    }
    if (res == nullptr) {
        // Keeps a lookup that succeeded without an answer apart from one that failed.
        return -2;
    }
    std::memcpy(out, res->ai_addr, res->ai_addrlen);
    *outLen = res->ai_addrlen;
    freeaddrinfo(res);
    return 0;
}

// Gives the address in network order in both modes; in IPv6 mode it is cut from behind the prefix
// that sockaddr_lookup_text added. out is written only on success.
int get_ipv4addr_byname(const char* name, uint32_t* out) {
    sockaddr_storage ss{};
    socklen_t len = 0;
    int family = ipv6Mode() ? AF_INET6 : AF_INET;
    int rc = get_sockaddr_byname(family, name, &ss, &len);
    if (rc == 0 && out != nullptr) {
        if (ss.ss_family == AF_INET6) {
            std::memcpy(out, &reinterpret_cast<sockaddr_in6*>(&ss)->sin6_addr.s6_addr[12], 4);
        } else {
            *out = reinterpret_cast<sockaddr_in*>(&ss)->sin_addr.s_addr;
        }
    }
    return rc;
}

// A null address leaves that family without a probe, and detect_IPV6_4 then returns -1 for it.
void PPPP_SetDetectProbeAddresses(const char* ipv4, const char* ipv6) {
    std::lock_guard<std::mutex> lock(gProbeLock);
    gProbeV4 = ipv4 != nullptr ? ipv4 : "";
    gProbeV6 = ipv6 != nullptr ? ipv6 : "";
}

// Returns 1 if the system accepted a datagram to the probe address, 0 if the socket or each send
// failed, and -1 if there is no probe address or it does not resolve. No reply is awaited, so 1
// shows a usable route, not a reachable host. A selector other than 6 means IPv4.
int detect_IPV6_4(int selector) {
    int family = selector == 6 ? AF_INET6 : AF_INET;
    std::string probe;
    {
        std::lock_guard<std::mutex> lock(gProbeLock);
        // Copied under the lock so that the lookup, which may block, runs without it.
        probe = family == AF_INET6 ? gProbeV6 : gProbeV4;
    }
    int s = socket(family, SOCK_DGRAM, 0);
    if (s < 0) {
        return 0;
    }
    if (probe.empty()) {
        close(s);
        return -1;
    }
    addrinfo hints{};
    hints.ai_family = family;
    hints.ai_socktype = SOCK_DGRAM;
    hints.ai_flags = AI_ADDRCONFIG;
    addrinfo* res = nullptr;
    if (getaddrinfo(probe.c_str(), "32200", &hints, &res) != 0 || res == nullptr) {
        close(s);
        return -1;
    }
    int result = 0;
    for (addrinfo* r = res; r != nullptr && result == 0; r = r->ai_next) {
        if (family == AF_INET6 && r->ai_family != AF_INET6) {
            continue;
        }
        if (sendto(s, "H", 1, MSG_NOSIGNAL, r->ai_addr, r->ai_addrlen) == 1) {
            result = 1;
        }
    }
    freeaddrinfo(res);
    close(s);
    return result;
}

// Stores the port and address low byte first: port 0x1234 becomes 0x34, 0x12, and an address
// a.b.c.d becomes d, c, b, a. The family goes in byte 1, and bytes 8 to 15 stay zero.
void htonAddr(const sockaddr_in* in, uint8_t wire[16]) {
    std::memset(wire, 0, 16);
    wire[0] = 0;
    wire[1] = static_cast<uint8_t>(in->sin_family);
    uint16_t port = ntohs(in->sin_port);
    wire[2] = static_cast<uint8_t>(port & 0xFF);
    wire[3] = static_cast<uint8_t>(port >> 8);
    uint32_t ip = ntohl(in->sin_addr.s_addr);
    wire[4] = static_cast<uint8_t>(ip & 0xFF);
    wire[5] = static_cast<uint8_t>((ip >> 8) & 0xFF);
    wire[6] = static_cast<uint8_t>((ip >> 16) & 0xFF);
    wire[7] = static_cast<uint8_t>(ip >> 24);
}

// Restores the port and address that htonAddr wrote and ignores bytes 8 to 15. AF_INET, which is 2
// and is written as 0, 2, comes back as 0x0200.
void ntohAddr(const uint8_t wire[16], sockaddr_in* out) {
    std::memset(out, 0, sizeof *out);
    // The family bytes come back swapped; every send sets the family itself.
    out->sin_family = static_cast<sa_family_t>(wire[0] | (wire[1] << 8));
    uint16_t port = static_cast<uint16_t>(wire[2] | (wire[3] << 8));
    out->sin_port = htons(port);
    uint32_t ip = static_cast<uint32_t>(wire[4]) | (static_cast<uint32_t>(wire[5]) << 8) |
                  (static_cast<uint32_t>(wire[6]) << 16) | (static_cast<uint32_t>(wire[7]) << 24);
    out->sin_addr.s_addr = htonl(ip);
}

// addr points to the bare 4 or 16 address bytes in network order. NI_NUMERICHOST makes getnameinfo
// format them without a reverse lookup. Returns null for another family or if out is too small.
const char* pppp_inet_ntop(int family, const void* addr, char* out, int outSize) {
    if (addr == nullptr || out == nullptr || outSize <= 0) {
        return nullptr;
    }
    if (family == AF_INET) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        std::memcpy(&a.sin_addr, addr, 4);
        return getnameinfo(reinterpret_cast<sockaddr*>(&a), sizeof a, out,
                           static_cast<socklen_t>(outSize), nullptr, 0, NI_NUMERICHOST) == 0
                   ? out
                   : nullptr;
    }
    if (family == AF_INET6) {
        sockaddr_in6 a{};
        a.sin6_family = AF_INET6;
        std::memcpy(&a.sin6_addr, addr, 16);
        return getnameinfo(reinterpret_cast<sockaddr*>(&a), sizeof a, out,
                           static_cast<socklen_t>(outSize), nullptr, 0, NI_NUMERICHOST) == 0
                   ? out
                   : nullptr;
    }
    return nullptr;
}

// Unlike inet_pton it returns 0 on success and writes a whole socket address, so out must have
// room for a sockaddr_in or sockaddr_in6 according to the family.
int pppp_inet_pton(int family, const char* text, void* out) {
    if (text == nullptr || out == nullptr) {
        return -1;
    }
    addrinfo hints{};
    hints.ai_family = family;
    addrinfo* res = nullptr;
    if (getaddrinfo(text, nullptr, &hints, &res) != 0 || res == nullptr) {
        return -1;
    }
    for (addrinfo* r = res; r != nullptr; r = r->ai_next) {
        // Each answer overwrites the one before, so the last one stays.
        std::memcpy(out, r->ai_addr, r->ai_addrlen);
    }
    freeaddrinfo(res);
    return 0;
}
