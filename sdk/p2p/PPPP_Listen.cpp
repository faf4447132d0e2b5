// The device side of the protocol: a device logs in to its servers and waits for one client
// (PPPP_Listen_Do), and a device that shares its bandwidth relays between another client and
// device (PPPP_thread_SuperDevice).
#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "PPPP_Connect.h"
#include "PPPP_DataChannel.h"
#include "PPPP_Proto.h"
#include "PPPP_Socket.h"

namespace {

struct Lock {
    Lock() { pthread_mutex_lock(&TheLock); }
    ~Lock() { pthread_mutex_unlock(&TheLock); }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;
};

uint32_t gListenCounter = 0;
bool gRangeSetByListen = false;
pthread_mutex_t gSDevLock = PTHREAD_MUTEX_INITIALIZER;

// The relay's own state beyond gSDevInfo, owned by the relay thread.
struct RelayState {
    int skt = -1;
    sockaddr_in deviceEnd{};
    sockaddr_in clientEnd{};
    sockaddr_in ownPublic{};
    uint32_t MagicWord = 0;
    char clientPrefix[8] = {0};
    char clientDID[64] = {0};
    uint32_t clientSerial = 0;
    uint8_t drwAlgo = 0;
    uint8_t mtu = 0;
    bool haveClient = false;  // both ends announced themselves
    bool haveDevice = false;
};

int8_t sdevState() {
    return static_cast<int8_t>(pppp_load(gSDevInfo.state));
}

bool copyServers(const char* did, sockaddr_in servers[3]) {
    Lock lock;
    any_t found = nullptr;
    if (gMapServer == nullptr || hashmap_get(gMapServer, did, &found) != MAP_OK) {
        return false;
    }
    const auto* entry = static_cast<const st_PPPP_ServerEntry*>(found);
    for (int i = 0; i < 3; ++i) {
        servers[i] = entry->addrs[i];
    }
    return true;
}

void sendHelloToAcks(int skt, const uint8_t* p, uint16_t size) {
    sockaddr_in a1{}, a2{};
    if (PPPP_Proto_Read_HelloTo(p, size, &a1, &a2) != 0) {
        return;
    }
    for (int i = 0; i < 4; ++i) {
        if (i > 0) {
            mSecSleep(10);
        }
        PPPP_Proto_Send_HelloToAck(skt, &a1);
        PPPP_Proto_Send_HelloToAck(skt, &a2);
    }
}

}  // namespace

int CRCDec(const uint8_t* data, int length, uint8_t* out, int outSize) {
    const char* key = gCRCKey != nullptr ? gCRCKey : "";
    int rc = PPPP_CRCDec(data, length, out, outSize, key);
    return rc < 0 ? -1 : rc;
}

int PPPP__ReadSDevLgnAckCRC(const uint8_t* data, uint16_t size, sockaddr_in* out) {
    uint8_t plain[PPPP_MAX_PACKET_SIZE];
    // The address is read from the decoded bytes only: a payload that decodes to fewer than
    // its 16 bytes carries none.
    const int decoded = CRCDec(data, size, plain, sizeof plain);
    if (decoded < 16) {
        return -1;
    }
    return PPPP_Proto_Read_Addr(plain, decoded, out);
}

int relayDomain_Proto_Send_DevLgn_CRC(int skt, sockaddr_in* server, const char* prefix,
                                      uint32_t serial, const char* did, uint8_t natType,
                                      const uint8_t info[3], const sockaddr_in* local,
                                      const char* key, uint8_t flag) {
    char field[10] = {0};
    if (prefix != nullptr) {
        std::strncpy(field, prefix, sizeof field - 1);
    }
    return PPPP_Proto_Send_DevLgn_CRC(skt, server, field, serial, did, natType, info, local, key,
                                      flag);
}

namespace {

// What the flags of a listen ask for: the time allowed (seconds), the fast rounds, and a
// multicast search for a client.
struct ListenFlags {
    int timeout;
    bool fast;
    bool multicast;
};

ListenFlags listenFlags(uint32_t flags) {
    return ListenFlags{static_cast<int>(flags & 0xFFFFFF), (flags & 0x1000000u) != 0,
                       (flags & 0x2000000u) != 0};
}

template <typename Send>
void toServers(st_PPPP_SessionInfo& s, Send&& send) {
    for (sockaddr_in* a : {&s.P2PAddr1, &s.P2PAddr2, &s.P2PAddr3}) {
        if (a->sin_addr.s_addr != 0) {
            send(a);
        }
    }
}

// The device's session socket, broadcast and address reuse on and bound (*bound its port);
// the socket, or an error code.
int openDeviceSocket(const char* did, int* bound) {
    int skt = socket_setup();
    if (skt < 0) {
        return -25;
    }
    int on = 1;
    setsockopt(skt, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    setsockopt(skt, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    PPPP_Random rng;
    pppp_srand(&rng, getTickCount_ns());
    *bound = PPPP__BindSessionSocket(skt, 0, &rng, &gFlagUserBreakListen, did);
    if (*bound < 0) {
        close(skt);
        return ERROR_PPPP_UDP_PORT_BIND_FAILED;
    }
    return skt;
}

// Every listen counts; of those that may search for a client by multicast, every other one
// does.
bool takeMulticastTurn(bool multicast) {
    if (!multicast) {
        __atomic_add_fetch(&gListenCounter, 1u, __ATOMIC_ACQ_REL);
        return false;
    }
    return __atomic_add_fetch(&gListenCounter, 1u, __ATOMIC_ACQ_REL) % 2 == 0;
}

sockaddr_in clientGroup() {
    sockaddr_in group{};
    group.sin_family = AF_INET;
    group.sin_port = htons(PPPP_MREQ_PORT_CLIENT);
    inet_pton(AF_INET, PPPP_MREQ_GROUP_ADDR, &group.sin_addr);
    return group;
}

// The device's login to each server, with its own address as the engine last learnt it.
void sendLogins(st_PPPP_SessionInfo& s, bool fast) {
    static const uint8_t info[3] = {3, 0, 24};
    sockaddr_in local;
    uint8_t nat;
    {
        Lock lock;
        local = s.MyLocalAddr;
        nat = gNetInfo.NATType;
    }
    toServers(s, [&](sockaddr_in* a) {
        relayDomain_Proto_Send_DevLgn_CRC(s.skt, a, s.prefix, s.serial, s.DID, nat, info, &local,
                                          gCRCKey, fast ? 1 : 0);
    });
}

// The rounds of a listen (10 ms when fast, else 100 ms): hellos until a server answers, the
// multicast searches, and the logins, until a client is ready, the servers refuse the login,
// the user breaks or the time is up.
void listenRounds(st_PPPP_SessionInfo& s, const ListenFlags& f, bool login, bool searchByMulticast,
                  sockaddr_in* group) {
    const long limit =
        f.fast ? static_cast<long>(f.timeout) * 100 : static_cast<long>(f.timeout) * 10;
    for (long round = 0; round < limit && pppp_load(gFlagUserBreakListen) == 0; ++round) {
        if (pppp_load(s.bHelloAck) == 0 && round % 4 == 3 && login) {
            toServers(s, [&](sockaddr_in* a) { PPPP_Proto_Send_Hello(s.skt, a); });
        }
        if (searchByMulticast && (round == 0 || round == (f.fast ? 5 : 1))) {
            PPPP_Proto_Send_LanMReqSerch(s.skt, group, s.prefix, s.serial, s.DID, 1);
        }
        bool loginRound = f.fast ? (round == 100 || round == 300 || round % 2000 == 0)
                                 : (round == 30 || round % 400 == 0);
        if (loginRound && login) {
            sendLogins(s, f.fast);
        }
        if (pppp_load(s.bSessionReady) != 0 || pppp_load(s.LoginResult) < 0) {
            break;
        }
        mSecSleep(f.fast ? 10 : 100);
    }
}

// What the rounds came to: the handle of a ready session (the servers are told), or why not.
int listenResult(st_PPPP_SessionInfo& s, int h, const char* did) {
    int8_t loginResult = pppp_load(s.LoginResult);
    if (loginResult == -1) {
        PPPP_JX_DebugTrace(0x10, "7. Listen result: Invalid ID[%s_%d]", did, h);
        return ERROR_PPPP_INVALID_ID;
    }
    if (loginResult == -3) {
        PPPP_JX_DebugTrace(0x10, "7. Listen result: Invalid prefix of DID[%s_%d]", did, h);
        return ERROR_PPPP_INVALID_PREFIX;
    }
    if (loginResult == -2) {
        PPPP_JX_DebugTrace(0x10, "7. Listen result: ID is Out of date[%s_%d]", did, h);
        return -9;
    }
    if (loginResult < 0) {
        // Any other refusal of the login is reported as an invalid id.
        return ERROR_PPPP_INVALID_ID;
    }
    if (pppp_load(s.bSessionReady) != 0) {
        toServers(s, [&](sockaddr_in* a) {
            PPPP_Proto_Send_RlyP2PRdyNotif(s.skt, a, s.prefix, s.serial, s.DID, 0);
        });
        PPPP_JX_DebugTrace(0x10, "7. Listen result: Session is Ready[%s_%d]", did, h);
        return h;
    }
    if (pppp_load(gFlagUserBreakListen) != 0) {
        PPPP_JX_DebugTrace(0x10, "7. Listen result: User break listen[%s_%d]", did, h);
        return -16;
    }
    PPPP_JX_DebugTrace(0x10, "7. Listen result: Time Out[%s_%d]", did, h);
    return ERROR_PPPP_TIME_OUT;
}

}  // namespace

int PPPP_Listen_Do(const char* prefix, uint32_t serial, const char* did, uint32_t flags,
                   uint16_t port, uint8_t login) {
    if (pppp_load(gFlagInitialized) == 0) {
        return ERROR_PPPP_NOT_INITIALIZED;
    }
    const ListenFlags f = listenFlags(flags);
    if (f.timeout < 1 || f.timeout > 86400 || did == nullptr || prefix == nullptr) {
        return ERROR_PPPP_INVALID_PARAMETER;
    }
    if (strnlen(prefix, 8) >= 8 || strnlen(did, 64) >= 64) {
        return ERROR_PPPP_INVALID_ID;
    }
    if (port != 0 && !gRangeSetByListen && !PPPP__HasPortRange()) {
        SetUdpPortRange(port, static_cast<uint16_t>(port + 64));
        gRangeSetByListen = true;
    }
    sockaddr_in servers[3];
    if (!copyServers(did, servers)) {
        return ERROR_PPPP_NO_SERVER_ENTRY;
    }
    int h = PPPP__ReserveSlot(prefix, did);
    if (h < 0) {
        PPPP_JX_DebugTrace(0x10, "%s_%d] Max Number Session(%d) is reached!!", did, h,
                           PPPP_MAX_SESSIONS);
        return h;
    }
    st_PPPP_SessionInfo& s = gSession[h];
    {
        Lock lock;
        s.serial = serial;
    }
    pppp_store(gFlagUserBreakListen, uint8_t{0});
    pppp_store(gListenTimeOut, static_cast<int32_t>(f.timeout));

    if (!f.fast) {
        int rc = PPPP__NetworkDetectIfDue(servers);
        if (rc != 0) {
            PPPP__ReleaseSlot(h);
            return rc;
        }
    }
    int bound = -1;
    int skt = openDeviceSocket(did, &bound);
    if (skt < 0) {
        PPPP__ReleaseSlot(h);
        return skt;
    }

    sockaddr_in group = clientGroup();
    const bool searchByMulticast = takeMulticastTurn(f.multicast);
    if (searchByMulticast) {
        PPPP_Proto_Send_LanMReqSerch(skt, &group, prefix, serial, did, 1);
    }

    {
        Lock lock;
        PPPP__SetUpSlot(s, skt, bound, 1, servers);
    }
    if (PPPP__StartRecvProto(h) != 0) {
        close(skt);
        PPPP__ReleaseSlot(h);
        return -22;
    }
    pppp_store(s.bHelloAck, uint8_t{0});
    if (login) {
        toServers(s, [&](sockaddr_in* a) { PPPP_Proto_Send_Hello(skt, a); });
    }
    pppp_store(s.LoginResult, int8_t{1});

    listenRounds(s, f, login != 0, searchByMulticast, &group);
    const int result = listenResult(s, h, did);

    PPPP__StopRecvProto(h);
    if (result < 0) {
        close(skt);
        PPPP__ReleaseSlot(h);
        return result;
    }
    PPPP___Dump_Session_Info(h);
    if (PPPP__StartDataThreads(h) != 0) {
        close(skt);
        PPPP__ReleaseSlot(h);
        return ERROR_PPPP_SESSION_CLOSED_INSUFFICIENT_MEMORY;
    }
    return h;
}

void PPPP__StartSuperDevice(int h) {
    pthread_mutex_lock(&gSDevLock);
    if (pppp_load(gSDevInfo.shareBandwidth) != 0 && sdevState() == 0) {
        // A relay that ended by itself left its thread to be joined.
        if (gSDevInfo.threadStarted) {
            pthread_join(gSDevInfo.thread, nullptr);
            gSDevInfo.threadStarted = 0;
        }
        const st_PPPP_SessionInfo& s = gSession[h];
        std::memcpy(gSDevInfo.prefix, s.prefix, sizeof gSDevInfo.prefix);
        std::memcpy(gSDevInfo.DID, s.DID, sizeof gSDevInfo.DID);
        gSDevInfo.serial = s.serial;
        pppp_store(gSDevInfo.state, int32_t{1});
        if (pthread_create(&gSDevInfo.thread, nullptr, PPPP_thread_SuperDevice,
                           reinterpret_cast<void*>(static_cast<intptr_t>(h))) == 0) {
            gSDevInfo.threadStarted = 1;
        } else {
            pppp_store(gSDevInfo.state, int32_t{0});
        }
    }
    pthread_mutex_unlock(&gSDevLock);
}

namespace {

// A socket of the relay on a random port in 2000-8999, bounded like the session sockets'
// binding: its port, or -1 (r.skt closed).
int bindRelaySocket(RelayState& r, PPPP_Random& rng) {
    r.skt = socket(AF_INET, SOCK_DGRAM, 0);
    int on = 1;
    if (r.skt >= 0) {
        setsockopt(r.skt, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    }
    int port = -1;
    for (int attempt = 0; r.skt >= 0 && attempt < 1000 && port < 0; ++attempt) {
        uint16_t p = static_cast<uint16_t>(2000 + pppp_rand(&rng) % 7000);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(p);
        if (bind(r.skt, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
            port = p;
        }
    }
    PPPP_JX_DebugTrace(0x10, "%s_%d] UDP Port = %d", gSDevInfo.DID, 0, port);
    if (port < 0 && r.skt >= 0) {
        close(r.skt);
    }
    return port;
}

bool shareBandwidth() {
    return pppp_load(gSDevInfo.shareBandwidth) != 0;
}

void traceNonEmpty(const sockaddr_in& from) {
    char ip[INET_ADDRSTRLEN] = {0};
    inet_ntop(AF_INET, &from.sin_addr, ip, sizeof ip);
    PPPP_JX_DebugTrace(0x10, "%s_%d] <<<DataSize != 0>>>from %s:%d", gSDevInfo.DID, 0, ip,
                       ntohs(from.sin_port));
}

// A client asks for the relay's port: it is given (the relay's public port once the servers
// told it) with the magic word, and the relay goes on to pairing.
void givePort(RelayState& r, sockaddr_in& from, int port) {
    uint16_t publicPort =
        r.ownPublic.sin_port != 0 ? ntohs(r.ownPublic.sin_port) : static_cast<uint16_t>(port);
    for (int i = 0; i < 4; ++i) {
        if (i > 0) {
            mSecSleep(10);
        }
        PPPP_Proto_Send_RlyPortAck(r.skt, &from, r.MagicWord, publicPort);
    }
    int32_t expected = 1;
    __atomic_compare_exchange_n(&gSDevInfo.state, &expected, int32_t{2}, false, __ATOMIC_ACQ_REL,
                                __ATOMIC_ACQUIRE);
}

// One message of the login phase.
void handleLoginMessage(RelayState& r, int port, uint8_t type, uint8_t* buf, uint16_t size,
                        sockaddr_in& from) {
    switch (type) {
        case MSG_HELLO_TO:
            sendHelloToAcks(r.skt, buf, size);
            break;
        case MSG_RLY_HELLO:
            if (size != 0) {
                traceNonEmpty(from);
                break;
            }
            PPPP_Proto_Send_RlyHelloAck(r.skt, &from);
            break;
        case MSG_RLY_PORT:
            if (size != 0) {
                traceNonEmpty(from);
                break;
            }
            givePort(r, from, port);
            break;
        case MSG_SDEV_LGN_ACK:
            PPPP_Proto_Read_Addr(buf, size, &r.ownPublic);
            break;
        case MSG_SDEV_LGN_ACK_CRC: {
            sockaddr_in a{};
            if (PPPP__ReadSDevLgnAckCRC(buf, size, &a) != 0) {
                PPPP_Proto_Read_Addr(buf, size, &a);
                char wan[INET_ADDRSTRLEN] = {0};
                inet_ntop(AF_INET, &a.sin_addr, wan, sizeof wan);
                PPPP_JX_DebugTrace(0x10, "%s_%d] CRC Error!! MSG_SDEV_LGN_ACK, WanAddr= %s:%d",
                                   gSDevInfo.DID, 0, wan, ntohs(a.sin_port));
                break;
            }
            r.ownPublic = a;
            break;
        }
        default:
            break;
    }
}

// Login phase: logs in to the servers every 400 rounds and waits for a client to ask for a
// relay port.
void relayLogin(RelayState& r, sockaddr_in servers[3], int port, uint8_t* buf, int room) {
    for (long round = 0; sdevState() == 1 && shareBandwidth(); ++round) {
        if (round % 400 == 0) {
            for (int i = 0; i < 3; ++i) {
                if (servers[i].sin_addr.s_addr != 0) {
                    PPPP_Proto_Send_SDevLgn_CRC(r.skt, &servers[i], gSDevInfo.prefix,
                                                gSDevInfo.serial, gSDevInfo.DID, gCRCKey);
                }
            }
        }
        sockaddr_in from{};
        uint8_t type = 0;
        uint16_t size = 0;
        if (PPPP_Proto_Recv_ALL(r.skt, &from, 100, &type, &size, buf, room) == 0) {
            handleLoginMessage(r, port, type, buf, size, from);
        }
    }
}

// An end's announcement with the relay's magic word; role 0 is the client.
void takeRelayEnd(RelayState& r, const sockaddr_in& from, const uint8_t* buf, uint16_t size) {
    char prefix[8], did[64];
    uint32_t serial = 0, magic = 0;
    uint8_t role = 0, algo = 0, mtu = 0;
    if (size != 84 ||
        PPPP_Proto_Read_RlyPkt(buf, size, prefix, &serial, did, &role, &magic, &algo, &mtu) != 0 ||
        magic != r.MagicWord) {
        return;
    }
    // Kept for the record only: the listening session's own data channel keeps the
    // parameters of its own peer.
    r.drwAlgo = algo;
    r.mtu = mtu;
    char ip[INET_ADDRSTRLEN] = {0};
    inet_ntop(AF_INET, &from.sin_addr, ip, sizeof ip);
    if (role == 0) {
        r.clientEnd = from;
        std::memcpy(r.clientPrefix, prefix, sizeof r.clientPrefix);
        std::memcpy(r.clientDID, did, sizeof r.clientDID);
        r.clientSerial = serial;
        r.haveClient = true;
        PPPP_JX_DebugTrace(0x10, "%s_%d] skt=%d, ClientAddr=%s:%d", gSDevInfo.DID, 0, r.skt, ip,
                           ntohs(from.sin_port));
    } else {
        r.deviceEnd = from;
        r.haveDevice = true;
        PPPP_JX_DebugTrace(0x10, "%s_%d] skt=%d, DeviceAddr=%s:%d", gSDevInfo.DID, 0, r.skt, ip,
                           ntohs(from.sin_port));
    }
}

// Pairing phase: both ends announce themselves with the relay's magic word; some 5 s without
// any message ends the relay.
void relayPairing(RelayState& r, uint8_t* buf, int room) {
    int idle = 0;
    while (sdevState() == 2 && shareBandwidth() && !(r.haveClient && r.haveDevice)) {
        sockaddr_in from{};
        uint8_t type = 0;
        uint16_t size = 0;
        int rc = PPPP_Proto_Recv_ALL(r.skt, &from, 100, &type, &size, buf, room);
        if (rc == -1) {
            if (++idle >= 51) {
                pppp_store(gSDevInfo.state, int32_t{3});
            }
            continue;
        }
        idle = 0;
        if (rc != 0) {
            continue;
        }
        if (type == MSG_HELLO_TO) {
            sendHelloToAcks(r.skt, buf, size);
        } else if (type == MSG_RLY_PKT) {
            takeRelayEnd(r, from, buf, size);
        }
    }
}

// Forwarding phase: tells both ends the relay is ready (again every five quiet rounds to an
// end not heard yet) and passes every datagram of one end to the other, until some 5 s pass
// without any.
void relayForward(RelayState& r, uint8_t* buf, int room) {
    auto sendReady = [&](sockaddr_in* to) {
        PPPP_Proto_Send_RlyRdy1(r.skt, to, r.clientPrefix, r.clientSerial, r.clientDID, 1);
    };
    sendReady(&r.clientEnd);
    sendReady(&r.deviceEnd);
    bool clientSpoke = false, deviceSpoke = false;
    int empty = 0;
    int emptyTotal = 0;
    while (sdevState() == 2 && shareBandwidth()) {
        sockaddr_in from{};
        int n = over_time_receive(r.skt, buf, room, &from, 100);
        if (n < 0) {
            break;
        }
        if (n == 0) {
            ++emptyTotal;
            if (++empty >= 51) {
                break;
            }
            if (emptyTotal % 5 == 0) {
                if (!clientSpoke) {
                    sendReady(&r.clientEnd);
                }
                if (!deviceSpoke) {
                    sendReady(&r.deviceEnd);
                }
            }
            continue;
        }
        empty = 0;
        if (AddrIsTheSame(&from, &r.clientEnd) == 0) {
            clientSpoke = true;
            PPPP_JX_DebugTrace(0x10, "%s_%d] C-->D, size=%d", gSDevInfo.DID, 0, n);
            SendMessage(buf, n, r.skt, &r.deviceEnd);
        } else if (AddrIsTheSame(&from, &r.deviceEnd) == 0) {
            deviceSpoke = true;
            PPPP_JX_DebugTrace(0x10, "%s_%d] D-->C, size=%d", gSDevInfo.DID, 0, n);
            SendMessage(buf, n, r.skt, &r.clientEnd);
        }
    }
}

}  // namespace

void* PPPP_thread_SuperDevice(void*) {
    RelayState r;
    PPPP_Random rng;
    pppp_srand(&rng, getTickCount_ns());
    const int port = bindRelaySocket(r, rng);
    if (port < 0) {
        pppp_store(gSDevInfo.state, int32_t{0});
        return nullptr;
    }
    uint32_t rnd = pppp_rand(&rng) ^ (pppp_rand(&rng) << 16);
    r.MagicWord = rnd;
    sockaddr_in servers[3] = {};
    if (!copyServers(gSDevInfo.DID, servers)) {
        std::printf("%s failed to get P2PServerAddr.\n", gSDevInfo.DID);
    }
    uint8_t buf[PPPP_MAX_PACKET_SIZE];
    relayLogin(r, servers, port, buf, sizeof buf);
    relayPairing(r, buf, sizeof buf);
    if (sdevState() == 2 && r.haveClient && r.haveDevice) {
        relayForward(r, buf, sizeof buf);
    }
    pppp_store(gSDevInfo.state, int32_t{3});
    if (r.haveClient) {
        PPPP_Proto_Send_Close(r.skt, &r.clientEnd);
    }
    if (r.haveDevice) {
        PPPP_Proto_Send_Close(r.skt, &r.deviceEnd);
    }
    close(r.skt);
    pppp_store(gSDevInfo.state, int32_t{0});
    PPPP_JX_DebugTrace(0x10, "PPPP_thread_SuperDevice Exit.");
    return nullptr;
}
