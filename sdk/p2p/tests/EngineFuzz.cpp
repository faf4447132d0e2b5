// The set-up engine of a session, client side and device side: a sequence of datagrams from
// the rendezvous servers, a relay, peers on the LAN and strangers, in any order and any shape,
// until the session is ready or the input ends. What the engine answers goes nowhere: the
// target runs in a network of its own with only loopback up.
#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ctime>

#include "PPPP_Connect.h"
#include "PPPP_Proto.h"
#include "PPPP_RecvEngine.h"
#include "PPPP_Session.h"
#include "PPPP_Util.h"
#include "testbed/netns/PrivateNetwork.h"

// The engine waits a few milliseconds between repeated answers; time does not pass here, so
// each input runs at full speed.
extern "C" int nanosleep(const timespec*, timespec*) {
    return 0;
}

namespace {

constexpr uint32_t kSerial = 4711;
constexpr char kPrefix[] = "FUZ";
constexpr char kDid[] = "FUZ-004711-ENGIN";

sockaddr_in address(const char* ip, uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    inet_pton(AF_INET, ip, &a.sin_addr);
    return a;
}

// Who a datagram comes from: the three servers, a relay the servers may list, a LAN peer and a
// stranger.
const sockaddr_in kFrom[] = {
    address("127.0.0.1", 60722), address("127.0.0.2", 60722), address("127.0.0.3", 60722),
    address("127.0.0.50", 5000), address("127.0.0.9", 4000),  address("10.9.8.7", 32100),
};

int setUp() {
    PPPP_Initialize("fuzz");
    int h = PPPP__ReserveSlot(kPrefix, kDid);
    st_PPPP_SessionInfo& s = gSession[h];
    s.skt = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in own = address("127.0.0.1", 0);
    bind(s.skt, reinterpret_cast<sockaddr*>(&own), sizeof own);
    return h;
}

void reset(int h, uint8_t mode) {
    st_PPPP_SessionInfo& s = gSession[h];
    std::memcpy(s.prefix, kPrefix, sizeof kPrefix);
    std::memcpy(s.DID, kDid, sizeof kDid);
    s.serial = kSerial;
    s.P2PAddr1 = kFrom[0];
    s.P2PAddr2 = kFrom[1];
    s.P2PAddr3 = (mode & 0x80) ? sockaddr_in{} : kFrom[2];
    s.bCorD = mode & 1;
    static const int8_t kRelayStates[] = {-5, -4, -3, -2, -1, 0, 1, 1};
    s.RLYReqResult = kRelayStates[(mode >> 1) & 7];
    s.P2PReqResult = (mode & 0x10) ? -2 : 1;
    s.AnswerBits = (mode & 0x20) ? PPPP_ANS_RELAY_MODE : 0;
    s.bSessionReady = 0;
    s.bExit_recv_proto = 0;
    s.bHelloAck = 0;
    s.LoginResult = -1;
    s.ePacketRole = 0;
    s.RemoteAddr = sockaddr_in{};
    s.RLYAddr = sockaddr_in{};
    s.DevLanAddr = sockaddr_in{};
    s.MyWanAddr = sockaddr_in{};
    s.MagicWord = 0;
    // A client that searched the LAN and asked the servers, with or without the device's LAN
    // address from its caller (the LAN peer's host).
    s.AskBits = (mode & 0x40) ? (PPPP_ASK_LAN | PPPP_ASK_SERVERS) : 0;
    s.GivenLanIP = (mode & 0x40) && (mode & 0x08) ? kFrom[4].sin_addr : in_addr{};
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    testbed::enterPrivateNetwork();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const int h = setUp();
    if (size < 1 || size > 8192) {
        return 0;
    }
    reset(h, data[0]);
    PPPP_RecvEngine* engine = PPPP__RecvEngine_New();
    // Records: sender, type, payload length, payload (an exact-size copy, so reads past it show).
    size_t pos = 1;
    while (pos + 3 <= size) {
        sockaddr_in from = kFrom[data[pos] % (sizeof kFrom / sizeof kFrom[0])];
        const uint8_t type = data[pos + 1];
        size_t n = data[pos + 2];
        pos += 3;
        if (n > size - pos) {
            n = size - pos;
        }
        uint8_t* payload = new uint8_t[n > 0 ? n : 1];
        std::memcpy(payload, data + pos, n);
        pos += n;
        const bool ready =
            PPPP__RecvEngine_Handle(engine, h, type, payload, static_cast<uint16_t>(n), &from);
        delete[] payload;
        PPPP__RecvEngine_Review(engine, h);
        if (ready) {
            if (gSession[h].bSessionReady == 0) {
                __builtin_trap();  // ready, and the session must say so
            }
            break;
        }
    }
    PPPP__RecvEngine_Free(engine);
    return 0;
}
