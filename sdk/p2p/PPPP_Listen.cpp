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

int PPPP_Listen_Do(const char* prefix, uint32_t serial, const char* did, uint32_t flags,
                   uint16_t port, uint8_t login) {
    if (pppp_load(gFlagInitialized) == 0) {
        return ERROR_PPPP_NOT_INITIALIZED;
    }
    const int timeout = static_cast<int>(flags & 0xFFFFFF);
    const bool fast = (flags & 0x1000000u) != 0;
    const bool multicast = (flags & 0x2000000u) != 0;
    if (timeout < 1 || timeout > 86400 || did == nullptr || prefix == nullptr) {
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
    pppp_store(gListenTimeOut, static_cast<int32_t>(timeout));

    if (!fast) {
        int rc = PPPP__NetworkDetectIfDue(servers);
        if (rc != 0) {
            PPPP__ReleaseSlot(h);
            return rc;
        }
    }
    int skt = socket_setup();
    if (skt < 0) {
        PPPP__ReleaseSlot(h);
        return -25;
    }
    int on = 1;
    setsockopt(skt, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    setsockopt(skt, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    PPPP_Random rng;
    pppp_srand(&rng, getTickCount_ns());
    int bound = PPPP__BindSessionSocket(skt, 0, &rng, &gFlagUserBreakListen, did);
    if (bound < 0) {
        close(skt);
        PPPP__ReleaseSlot(h);
        return ERROR_PPPP_UDP_PORT_BIND_FAILED;
    }

    sockaddr_in group{};
    group.sin_family = AF_INET;
    group.sin_port = htons(PPPP_MREQ_PORT_CLIENT);
    inet_pton(AF_INET, PPPP_MREQ_GROUP_ADDR, &group.sin_addr);
    const bool searchByMulticast =
        multicast && (__atomic_add_fetch(&gListenCounter, 1u, __ATOMIC_ACQ_REL) % 2 == 0);
    if (!multicast) {
        __atomic_add_fetch(&gListenCounter, 1u, __ATOMIC_ACQ_REL);
    }
    if (searchByMulticast) {
        PPPP_Proto_Send_LanMReqSerch(skt, &group, prefix, serial, did, 1);
    }

    {
        Lock lock;
        s.skt = skt;
        s.MyLocalAddr.sin_family = AF_INET;
        s.MyLocalAddr.sin_port = htons(static_cast<uint16_t>(bound));
        inet_pton(AF_INET, gNetInfo.MyLanIP, &s.MyLocalAddr.sin_addr);
        s.MyWanAddr.sin_family = AF_INET;
        s.MyWanAddr.sin_port = htons(static_cast<uint16_t>(bound));
        inet_pton(AF_INET, gNetInfo.MyWanIP, &s.MyWanAddr.sin_addr);
        s.bCorD = 1;
        s.bSessionReady = 0;
        s.P2PAddr1 = servers[0];
        s.P2PAddr2 = servers[1];
        s.P2PAddr3 = servers[2];
    }
    if (PPPP__StartRecvProto(h) != 0) {
        close(skt);
        PPPP__ReleaseSlot(h);
        return -22;
    }
    pppp_store(s.bHelloAck, uint8_t{0});
    auto toServers = [&](auto&& send) {
        for (sockaddr_in* a : {&s.P2PAddr1, &s.P2PAddr2, &s.P2PAddr3}) {
            if (a->sin_addr.s_addr != 0) {
                send(a);
            }
        }
    };
    if (login) {
        toServers([&](sockaddr_in* a) { PPPP_Proto_Send_Hello(skt, a); });
    }
    pppp_store(s.LoginResult, int8_t{1});

    const long limit = fast ? static_cast<long>(timeout) * 100 : static_cast<long>(timeout) * 10;
    const uint8_t info[3] = {3, 0, 24};
    for (long round = 0; round < limit && pppp_load(gFlagUserBreakListen) == 0; ++round) {
        if (pppp_load(s.bHelloAck) == 0 && round % 4 == 3 && login) {
            toServers([&](sockaddr_in* a) { PPPP_Proto_Send_Hello(skt, a); });
        }
        if (searchByMulticast && (round == 0 || round == (fast ? 5 : 1))) {
            PPPP_Proto_Send_LanMReqSerch(skt, &group, prefix, serial, did, 1);
        }
        bool loginRound = fast ? (round == 100 || round == 300 || round % 2000 == 0)
                               : (round == 30 || round % 400 == 0);
        if (loginRound && login) {
            sockaddr_in local;
            uint8_t nat;
            {
                Lock lock;
                local = s.MyLocalAddr;
                nat = gNetInfo.NATType;
            }
            toServers([&](sockaddr_in* a) {
                relayDomain_Proto_Send_DevLgn_CRC(skt, a, s.prefix, s.serial, s.DID, nat, info,
                                                  &local, gCRCKey, fast ? 1 : 0);
            });
        }
        if (pppp_load(s.bSessionReady) != 0 || pppp_load(s.LoginResult) < 0) {
            break;
        }
        mSecSleep(fast ? 10 : 100);
    }

    int result;
    int8_t loginResult = pppp_load(s.LoginResult);
    if (loginResult == -1) {
        PPPP_JX_DebugTrace(0x10, "7. Listen result: Invalid ID[%s_%d]", did, h);
        result = ERROR_PPPP_INVALID_ID;
    } else if (loginResult == -3) {
        PPPP_JX_DebugTrace(0x10, "7. Listen result: Invalid prefix of DID[%s_%d]", did, h);
        result = ERROR_PPPP_INVALID_PREFIX;
    } else if (loginResult == -2) {
        PPPP_JX_DebugTrace(0x10, "7. Listen result: ID is Out of date[%s_%d]", did, h);
        result = -9;
    } else if (loginResult < 0) {
        // Any other refusal of the login is reported as an invalid id.
        result = ERROR_PPPP_INVALID_ID;
    } else if (pppp_load(s.bSessionReady) != 0) {
        toServers([&](sockaddr_in* a) {
            PPPP_Proto_Send_RlyP2PRdyNotif(skt, a, s.prefix, s.serial, s.DID, 0);
        });
        PPPP_JX_DebugTrace(0x10, "7. Listen result: Session is Ready[%s_%d]", did, h);
        result = h;
    } else if (pppp_load(gFlagUserBreakListen) != 0) {
        PPPP_JX_DebugTrace(0x10, "7. Listen result: User break listen[%s_%d]", did, h);
        result = -16;
    } else {
        PPPP_JX_DebugTrace(0x10, "7. Listen result: Time Out[%s_%d]", did, h);
        result = ERROR_PPPP_TIME_OUT;
    }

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

void* PPPP_thread_SuperDevice(void*) {
    RelayState r;
    r.skt = socket(AF_INET, SOCK_DGRAM, 0);
    int on = 1;
    if (r.skt >= 0) {
        setsockopt(r.skt, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    }
    PPPP_Random rng;
    pppp_srand(&rng, getTickCount_ns());
    int port = -1;
    // Bounded like the session sockets' binding.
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
    if (port < 0) {
        if (r.skt >= 0) {
            close(r.skt);
        }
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
    auto share = [] { return pppp_load(gSDevInfo.shareBandwidth) != 0; };

    // Login phase: wait for a client to ask for a relay port.
    for (long round = 0; sdevState() == 1 && share(); ++round) {
        if (round % 400 == 0) {
            for (sockaddr_in& a : servers) {
                if (a.sin_addr.s_addr != 0) {
                    PPPP_Proto_Send_SDevLgn_CRC(r.skt, &a, gSDevInfo.prefix, gSDevInfo.serial,
                                                gSDevInfo.DID, gCRCKey);
                }
            }
        }
        sockaddr_in from{};
        uint8_t type = 0;
        uint16_t size = 0;
        if (PPPP_Proto_Recv_ALL(r.skt, &from, 100, &type, &size, buf, sizeof buf) != 0) {
            continue;
        }
        char ip[INET_ADDRSTRLEN] = {0};
        inet_ntop(AF_INET, &from.sin_addr, ip, sizeof ip);
        switch (type) {
            case MSG_HELLO_TO:
                sendHelloToAcks(r.skt, buf, size);
                break;
            case MSG_RLY_HELLO:
                if (size != 0) {
                    PPPP_JX_DebugTrace(0x10, "%s_%d] <<<DataSize != 0>>>from %s:%d", gSDevInfo.DID,
                                       0, ip, ntohs(from.sin_port));
                    break;
                }
                PPPP_Proto_Send_RlyHelloAck(r.skt, &from);
                break;
            case MSG_RLY_PORT: {
                if (size != 0) {
                    PPPP_JX_DebugTrace(0x10, "%s_%d] <<<DataSize != 0>>>from %s:%d", gSDevInfo.DID,
                                       0, ip, ntohs(from.sin_port));
                    break;
                }
                uint16_t publicPort = r.ownPublic.sin_port != 0 ? ntohs(r.ownPublic.sin_port)
                                                                : static_cast<uint16_t>(port);
                for (int i = 0; i < 4; ++i) {
                    if (i > 0) {
                        mSecSleep(10);
                    }
                    PPPP_Proto_Send_RlyPortAck(r.skt, &from, r.MagicWord, publicPort);
                }
                int32_t expected = 1;
                __atomic_compare_exchange_n(&gSDevInfo.state, &expected, int32_t{2}, false,
                                            __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE);
                break;
            }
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

    // Pairing phase: both ends announce themselves with the relay's magic word.
    bool haveClient = false, haveDevice = false;
    int idle = 0;
    while (sdevState() == 2 && share() && !(haveClient && haveDevice)) {
        sockaddr_in from{};
        uint8_t type = 0;
        uint16_t size = 0;
        int rc = PPPP_Proto_Recv_ALL(r.skt, &from, 100, &type, &size, buf, sizeof buf);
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
            continue;
        }
        char prefix[8], did[64];
        uint32_t serial = 0, magic = 0;
        uint8_t role = 0, algo = 0, mtu = 0;
        if (type != MSG_RLY_PKT || size != 84 ||
            PPPP_Proto_Read_RlyPkt(buf, size, prefix, &serial, did, &role, &magic, &algo, &mtu) !=
                0 ||
            magic != r.MagicWord) {
            continue;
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
            haveClient = true;
            PPPP_JX_DebugTrace(0x10, "%s_%d] skt=%d, ClientAddr=%s:%d", gSDevInfo.DID, 0, r.skt, ip,
                               ntohs(from.sin_port));
        } else {
            r.deviceEnd = from;
            haveDevice = true;
            PPPP_JX_DebugTrace(0x10, "%s_%d] skt=%d, DeviceAddr=%s:%d", gSDevInfo.DID, 0, r.skt, ip,
                               ntohs(from.sin_port));
        }
    }

    if (sdevState() == 2 && haveClient && haveDevice) {
        auto sendReady = [&](sockaddr_in* to) {
            PPPP_Proto_Send_RlyRdy1(r.skt, to, r.clientPrefix, r.clientSerial, r.clientDID, 1);
        };
        sendReady(&r.clientEnd);
        sendReady(&r.deviceEnd);
        bool clientSpoke = false, deviceSpoke = false;
        int empty = 0;
        int emptyTotal = 0;
        while (sdevState() == 2 && share()) {
            sockaddr_in from{};
            int n = over_time_receive(r.skt, buf, sizeof buf, &from, 100);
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
    pppp_store(gSDevInfo.state, int32_t{3});
    if (haveClient) {
        PPPP_Proto_Send_Close(r.skt, &r.clientEnd);
    }
    if (haveDevice) {
        PPPP_Proto_Send_Close(r.skt, &r.deviceEnd);
    }
    close(r.skt);
    pppp_store(gSDevInfo.state, int32_t{0});
    PPPP_JX_DebugTrace(0x10, "PPPP_thread_SuperDevice Exit.");
    return nullptr;
}
