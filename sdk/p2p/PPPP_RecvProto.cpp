// The protocol receive engine: one thread per session while it is being set up, handling
// every rendezvous, hole-punching, LAN-discovery and relay message until one path to the
// peer is confirmed.
#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <initializer_list>

#include "PPPP_Connect.h"
#include "PPPP_Proto.h"
#include "PPPP_RecvEngine.h"
#include "PPPP_Socket.h"

namespace {

constexpr int kMaxRelays = 100;

// What the engine alone needs to know: the relay servers it may accept answers from (those
// the rendezvous servers listed or pointed it to).
struct EngineState {
    sockaddr_in relays[kMaxRelays];
    int relayCount = 0;

    void addRelay(const sockaddr_in& a) {
        for (int i = 0; i < relayCount; ++i) {
            if (AddrIsTheSame(&relays[i], &a) == 0) {
                return;
            }
        }
        if (relayCount < kMaxRelays) {
            relays[relayCount++] = a;
        }
    }
    bool isRelay(const sockaddr_in& a) const {
        for (int i = 0; i < relayCount; ++i) {
            if (AddrIsTheSame(&relays[i], &a) == 0) {
                return true;
            }
        }
        return false;
    }
};

const char* ipText(const sockaddr_in& a, char* buf, int size) {
    inet_ntop(AF_INET, &a.sin_addr, buf, static_cast<socklen_t>(size));
    return buf;
}

bool fromServer(const st_PPPP_SessionInfo& s, const sockaddr_in& from) {
    for (const sockaddr_in* a : {&s.P2PAddr1, &s.P2PAddr2, &s.P2PAddr3}) {
        if (a->sin_addr.s_addr != 0 && AddrIsTheSame(a, &from) == 0) {
            return true;
        }
    }
    return false;
}

bool sameIdentity(const st_PPPP_SessionInfo& s, const char* prefix, uint32_t serial,
                  const char* did) {
    return std::strncmp(prefix, s.prefix, 8) == 0 && std::strncmp(did, s.DID, 64) == 0 &&
           serial == s.serial;
}

uint8_t ownRole(const st_PPPP_SessionInfo& s) {
    return s.bCorD == 0 ? 1 : 2;
}

void orAnswerBits(st_PPPP_SessionInfo& s, uint8_t bits) {
    __atomic_or_fetch(&s.AnswerBits, bits, __ATOMIC_ACQ_REL);
}

// Own LAN address towards the peer, into gNetInfo and the session's MyLocalAddr.
void refreshLanAddress(st_PPPP_SessionInfo& s, const sockaddr_in& towards) {
    sockaddr_in own{};
    char text[16] = {0};
    if (getLANIPFromSocket(&towards, &own, text, sizeof text) != 0) {
        return;
    }
    sockaddr_in bound{};
    socklen_t len = sizeof bound;
    getsockname(s.skt, reinterpret_cast<sockaddr*>(&bound), &len);
    // The connect procedure reads the session's own address from its thread meanwhile.
    pthread_mutex_lock(&TheLock);
    std::memcpy(gNetInfo.MyLanIP, text, sizeof gNetInfo.MyLanIP);
    s.MyLocalAddr.sin_family = AF_INET;
    s.MyLocalAddr.sin_addr = own.sin_addr;
    s.MyLocalAddr.sin_port = bound.sin_port;
    pthread_mutex_unlock(&TheLock);
}

bool lanIpUnknown() {
    pthread_mutex_lock(&TheLock);
    bool unknown = std::strncmp(gNetInfo.MyLanIP, "0.0", 3) == 0;
    pthread_mutex_unlock(&TheLock);
    return unknown;
}

void ready(st_PPPP_SessionInfo& s, const sockaddr_in& from, bool relay, uint8_t algo) {
    s.RemoteAddr = from;
    s.RemoteAddr.sin_family = AF_INET;
    pppp_store(s.P2PReqResult, int8_t{0});
    s.ConnectTime = static_cast<int32_t>(PPPP__NowSec());
    s.ConnectionMode = relay ? 1 : 0;
    if (relay) {
        pppp_store(s.RLYReqResult, int8_t{1});
    }
    s.nDRWAlgoRemote = algo;
    pppp_store(s.bExit_recv_proto, uint8_t{1});
    pppp_store(s.bSessionReady, uint8_t{1});
}

// A relay-ready from an address that another open session already talks to is a late
// duplicate of that session's set-up.
bool relayAddressInUse(const sockaddr_in& from) {
    pthread_mutex_lock(&TheLock);
    bool used = false;
    for (int i = 0; i < PPPP_MAX_SESSIONS && !used; ++i) {
        const st_PPPP_SessionInfo& o = gSession[i];
        used = o.skt > 0 && AddrIsTheSame(&o.RemoteAddr, &from) == 0;
    }
    pthread_mutex_unlock(&TheLock);
    return used;
}

// Handles one datagram; true when the session became ready.
bool handle(int h, EngineState& st, uint8_t type, const uint8_t* p, uint16_t size,
            sockaddr_in& from) {
    st_PPPP_SessionInfo& s = gSession[h];
    char ip[INET_ADDRSTRLEN] = {0};
    char prefix[8] = {0};
    char did[64] = {0};
    uint32_t serial = 0;
    uint8_t algo = 0, role = 0, mtu = 0;
    const bool server = fromServer(s, from);
    switch (type) {
        case MSG_HELLO_ACK: {
            if (!server) {
                return false;
            }
            sockaddr_in wan{};
            if (PPPP_Proto_Read_Addr(p, size, &wan) != 0) {
                return false;
            }
            s.MyWanAddr = wan;
            s.MyWanAddr.sin_family = AF_INET;
            refreshLanAddress(s, from);
            pppp_store(s.bHelloAck, uint8_t{1});
            PPPP_JX_DebugTrace(0x2, "MSG_HELLO_ACK, WanAddr= %s:%d Lan=%s",
                               ipText(wan, ip, sizeof ip), ntohs(wan.sin_port), gNetInfo.MyLanIP);
            return false;
        }
        case MSG_HELLO_TO_ACK:
            PPPP_JX_DebugTrace(0x2, "MSG_HELLO_TO_ACK, FromAddr=%s:%d", ipText(from, ip, sizeof ip),
                               ntohs(from.sin_port));
            return false;
        case MSG_DEV_LGN_ACK:
        case MSG_DEV_LGN_ACK_CRC: {
            int8_t result = 0;
            if (!server || PPPP_Proto_Read_Result(p, size, &result) != 0) {
                return false;
            }
            pppp_store(s.LoginResult, result);
            PPPP_JX_DebugTrace(0x2,
                               type == MSG_DEV_LGN_ACK ? "%s_%d] MSG_DEV_LGN_ACK, Result=%d"
                                                       : "%s_%d] MSG_DEV_LGN_ACK_CRC, Result=%d",
                               s.DID, h, result);
            if (result == 0) {
                pppp_store(gLastSuccessLoginTime, static_cast<uint32_t>(time(nullptr)));
            }
            if (lanIpUnknown()) {
                refreshLanAddress(s, from);
            }
            return false;
        }
        case MSG_P2P_REQ_ACK:
        case MSG_P2P_REQ_ACK1: {
            int8_t result = 0;
            sockaddr_in devLan{};
            if (!server) {
                return false;
            }
            if (type == MSG_P2P_REQ_ACK) {
                if (PPPP_Proto_Read_Result(p, size, &result) != 0) {
                    return false;
                }
            } else if (PPPP_Proto_Read_P2PReqAck1(p, size, &result, &devLan) != 0) {
                return false;
            }
            int8_t now = pppp_load(s.P2PReqResult);
            if (now == 1 || now == -2) {
                pppp_store(s.P2PReqResult, result);
            }
            if (type == MSG_P2P_REQ_ACK) {
                orAnswerBits(s, PPPP_ANS_P2P);
                if (lanIpUnknown()) {
                    refreshLanAddress(s, from);
                }
                PPPP_JX_DebugTrace(0x2, "%s,skt=%d] MSG_P2P_REQ_ACK, Result=%d", s.DID, s.skt,
                                   result);
            } else {
                if (devLan.sin_addr.s_addr != 0) {
                    pthread_mutex_lock(&TheLock);
                    s.DevLanAddr = devLan;
                    s.DevLanAddr.sin_family = AF_INET;
                    pthread_mutex_unlock(&TheLock);
                }
                PPPP_JX_DebugTrace(0x2,
                                   "%s,skt=%d] MSG_P2P_REQ_ACK1, Result=%d, recv "
                                   "device_localAddr=%s:%d",
                                   s.DID, s.skt, result, ipText(devLan, ip, sizeof ip),
                                   ntohs(devLan.sin_port));
            }
            return false;
        }
        case MSG_LAN_SEARCH:
            PPPP_Proto_Send_PunchPkt2(s.skt, &from, s.prefix, s.serial, s.DID, 1, 0,
                                      s.eProtoMTU_local);
            return false;
        case MSG_LAN_SEARCH_MULTICAST: {
            if (size != 80 || std::strncmp(reinterpret_cast<const char*>(p + 16), s.DID, 64) != 0) {
                return false;
            }
            PPPP_JX_DebugTrace(0x2,
                               "MSG_LAN_SEARCH_MULTICAST pMReq->CheckCode=%s,b3=%d nDRWAlgo=%d "
                               "sktCur=%d from %s:%d",
                               s.DID, 0, p[12], s.skt, ipText(from, ip, sizeof ip),
                               ntohs(from.sin_port));
            if (s.bCorD == 0) {
                icmp_send(&from, static_cast<uint16_t>(h));
                PPPP_Proto_Send_PunchPkt2_dmcast(s.skt, &from, s.prefix, s.serial, s.DID, 1, 1,
                                                 s.eProtoMTU_local);
            } else {
                PPPP_Proto_Send_PunchPkt2(s.skt, &from, s.prefix, s.serial, s.DID, 1, 2,
                                          s.eProtoMTU_local);
            }
            return false;
        }
        case MSG_PUNCH_TO: {
            sockaddr_in to{};
            if (!server || PPPP_Proto_Read_Addr(p, size, &to) != 0 || to.sin_addr.s_addr == 0) {
                return false;
            }
            PPPP_JX_DebugTrace(0x2, "%s_%d] MSG_PUNCH_TO, ToAddr= %s:%d b1=%d", s.DID, h,
                               ipText(to, ip, sizeof ip), ntohs(to.sin_port), 0);
            for (int i = 0; i < 4; ++i) {
                PPPP_Proto_Send_PunchPkt2(s.skt, &to, s.prefix, s.serial, s.DID, 1, ownRole(s),
                                          s.eProtoMTU_local);
            }
            return false;
        }
        case MSG_PUNCH_PKT:
        case MSG_P2P_RDY:
        case MSG_PUNCH_PKT_DMCAST: {
            if (PPPP_Proto_Read_PunchPkt1(p, size, prefix, &serial, did, &algo, &role, &mtu) != 0 ||
                !sameIdentity(s, prefix, serial, did)) {
                return false;
            }
            s.eProtoMTU_remote = mtu & 0x03;
            if (type == MSG_P2P_RDY) {
                PPPP_JX_DebugTrace(0x2, "MSG_P2P_RDY, %s-%d-%s eProtoMTU=%d %s:%d", prefix, serial,
                                   did, mtu, ipText(from, ip, sizeof ip), ntohs(from.sin_port));
                if (role != 0 && s.ePacketRole == 0) {
                    s.ePacketRole = ownRole(s);
                }
                ready(s, from, false, algo);
                return true;
            }
            const bool punch = type == MSG_PUNCH_PKT;
            // The side that confirms the path: the device for a punch, the client for the
            // answer to a multicast search. The other side only answers.
            const bool confirms = punch ? s.bCorD != 0 : s.bCorD == 0;
            if (!confirms) {
                if (role != 0 && s.ePacketRole == 0) {
                    s.ePacketRole = ownRole(s);
                }
                if (punch) {
                    PPPP_Proto_Send_PunchPkt2(s.skt, &from, s.prefix, s.serial, s.DID, 1, 1,
                                              s.eProtoMTU_local);
                } else {
                    PPPP_Proto_Send_PunchPkt2_dmcast(s.skt, &from, s.prefix, s.serial, s.DID, 1, 2,
                                                     s.eProtoMTU_local);
                }
                return false;
            }
            if (pppp_load(s.bSessionReady) != 0) {
                return false;
            }
            if (role != 0 && s.ePacketRole == 0) {
                s.ePacketRole = ownRole(s);
            }
            for (int i = 0; i < 4; ++i) {
                if (i > 0) {
                    mSecSleep(10);
                }
                PPPP_Proto_Send_P2PRdy2(s.skt, &from, s.prefix, s.serial, s.DID, 1, ownRole(s),
                                        s.eProtoMTU_local);
            }
            ready(s, from, false, algo);
            return true;
        }
        case MSG_LIST_REQ_ACK: {
            if (!server) {
                return false;
            }
            orAnswerBits(s, PPPP_ANS_LIST);
            int8_t rly = pppp_load(s.RLYReqResult);
            uint8_t bits = pppp_load(s.AnswerBits);
            sockaddr_in addrs[kMaxRelays];
            int8_t count = 0;
            if (PPPP_Proto_Read_ListReqAck(p, size, &count, addrs, kMaxRelays) != 0) {
                return false;
            }
            PPPP_JX_DebugTrace(0x2,
                               "MSG_LIST_REQ_ACK, ListNumber=%d bNeedRelayServer=%d "
                               "RLYReqResult=%d [%s_%d]",
                               count, bits & PPPP_ANS_RELAY_MODE, rly, s.DID, h);
            if (!(rly == -5 || (rly == -4 && (bits & PPPP_ANS_RELAY_MODE) != 0))) {
                return false;
            }
            pppp_store(s.RLYReqResult, int8_t{-4});
            for (int i = 0; i < count && i < kMaxRelays; ++i) {
                addrs[i].sin_family = AF_INET;
                PPPP_JX_DebugTrace(0x2, "RLYAddr= %s:%d family=%d", ipText(addrs[i], ip, sizeof ip),
                                   ntohs(addrs[i].sin_port), 2);
                st.addRelay(addrs[i]);
                PPPP_Proto_Send_RlyHello(s.skt, &addrs[i]);
                if ((bits & PPPP_ANS_RELAY_MODE) == 0) {
                    mSecSleep(10);
                }
            }
            return false;
        }
        case MSG_RLY_HELLO_ACK: {
            int8_t rly = pppp_load(s.RLYReqResult);
            if (!st.isRelay(from) || (rly != -4 && rly != -5)) {
                return false;
            }
            pppp_store(s.RLYReqResult, int8_t{-3});
            s.RLYAddr = from;
            s.RLYAddr.sin_family = AF_INET;
            PPPP_JX_DebugTrace(0x2, "MSG_RLY_HELLO_ACK RLYReqResult=%d", -3);
            PPPP_Proto_Send_RlyPort(s.skt, &s.RLYAddr);
            return false;
        }
        case MSG_RLY_PORT_ACK: {
            int8_t rly = pppp_load(s.RLYReqResult);
            uint32_t magic = 0;
            uint16_t port = 0;
            if (!st.isRelay(from) || (rly != -3 && rly != -4 && rly != -5) ||
                PPPP_Proto_Read_RlyPortAck(p, size, &magic, &port) != 0) {
                return false;
            }
            pppp_store(s.RLYReqResult, int8_t{-2});
            pppp_store(s.RlyPortTime, static_cast<int32_t>(getTickCount()));
            if (s.RLYAddr.sin_addr.s_addr == 0) {
                s.RLYAddr = from;
            }
            s.RLYAddr.sin_port = htons(port);
            s.RLYAddr.sin_family = AF_INET;
            s.MagicWord = magic;
            st.addRelay(s.RLYAddr);
            PPPP_JX_DebugTrace(0x2,
                               "MSG_RLY_PORT_ACK, MagicWord=0x%08X, RLYAddr=%s Port=%d family=%d",
                               magic, ipText(s.RLYAddr, ip, sizeof ip), port, 2);
            for (sockaddr_in* a : {&s.P2PAddr1, &s.P2PAddr2, &s.P2PAddr3}) {
                if (a->sin_addr.s_addr != 0) {
                    PPPP_Proto_Send_RlyReq(s.skt, a, s.prefix, s.serial, s.DID, &s.RLYAddr,
                                           s.MagicWord);
                }
            }
            return false;
        }
        case MSG_RLY_REQ_ACK: {
            int8_t result = 0;
            if (!server || PPPP_Proto_Read_Result(p, size, &result) != 0) {
                return false;
            }
            int8_t rly = pppp_load(s.RLYReqResult);
            PPPP_JX_DebugTrace(0x2, "%s_%d] MSG_RLY_REQ_ACK, Result=%d RLYReqResult=%d", s.DID, h,
                               result, rly);
            if (rly == -2) {
                pppp_store(s.RLYReqResult, int8_t{-1});
                orAnswerBits(s, PPPP_ANS_RELAY_MODE);
            }
            return false;
        }
        case MSG_RLY_TO: {
            sockaddr_in to{};
            uint32_t magic = 0;
            if (!server || PPPP_Proto_Read_RlyTo(p, size, &to, &magic) != 0 ||
                to.sin_addr.s_addr == 0) {
                return false;
            }
            to.sin_family = AF_INET;
            PPPP_JX_DebugTrace(0x2, "MSG_RLY_TO, ToAddr=%s:%d,family=%d MagicWord=0x%08X",
                               ipText(to, ip, sizeof ip), ntohs(to.sin_port), 2, magic);
            st.addRelay(to);
            PPPP_Proto_Send_Hello(s.skt, &to);
            PPPP_JX_DebugTrace(0x2, "Send MSG_RLY_PKT x4 to %s:%d", ip, ntohs(to.sin_port));
            for (int i = 0; i < 4; ++i) {
                PPPP_Proto_Send_RlyPkt(s.skt, &to, s.prefix, s.serial, s.DID,
                                       static_cast<uint8_t>(s.bCorD), magic, 1, s.eProtoMTU_local);
            }
            return false;
        }
        case MSG_RLY_RDY: {
            if (!st.isRelay(from) ||
                PPPP_Proto_Read_RlyRdy1(p, size, prefix, &serial, did, &algo, &mtu) != 0) {
                return false;
            }
            PPPP_JX_DebugTrace(0x2, "%s_%d] MSG_RLY_RDY, %s-%d-%s, nDRWAlgo=%d eProtoMTU=%d", s.DID,
                               h, prefix, serial, did, algo, mtu);
            if (!sameIdentity(s, prefix, serial, did)) {
                return false;
            }
            if (relayAddressInUse(from)) {
                PPPP_JX_DebugTrace(0x2, "MSG_RLY_RDY,RLY already, %s-%d-%s", prefix, serial, did);
                return false;
            }
            s.eProtoMTU_remote = mtu & 0x03;
            ready(s, from, true, algo);
            return true;
        }
        case MSG_SDEV_RUN:
            if (!server) {
                return false;
            }
            PPPP_JX_DebugTrace(0x2, "%s_%d] MSG_SDEV_RUN", s.DID, h);
            PPPP__StartSuperDevice(h);
            return false;
        default:
            return false;
    }
}

}  // namespace

struct PPPP_RecvEngine {
    EngineState state;
};

PPPP_RecvEngine* PPPP__RecvEngine_New() {
    return new PPPP_RecvEngine;
}

void PPPP__RecvEngine_Free(PPPP_RecvEngine* engine) {
    delete engine;
}

bool PPPP__RecvEngine_Handle(PPPP_RecvEngine* engine, int h, uint8_t type, const uint8_t* payload,
                             uint16_t size, sockaddr_in* from) {
    return handle(h, engine->state, type, payload, size, *from);
}

void* PPPP_thread_recv_Proto(void* arg) {
    int h = static_cast<int>(reinterpret_cast<intptr_t>(arg));
    st_PPPP_SessionInfo& s = gSession[h];
    PPPP_RecvEngine* engine = PPPP__RecvEngine_New();
    uint8_t* buf = new uint8_t[PPPP_MAX_PACKET_SIZE];
    int sktLAN = -1;
    int sktMReqLAN = -1;
    if (s.bCorD != 0) {
        sktLAN = PPPP__OpenLanSocket(PPPP_LAN_PORT_DEVICE);
        sktMReqLAN = PPPP__OpenLanSocket(PPPP_MREQ_PORT_DEVICE);
    } else {
        sktMReqLAN = PPPP__OpenLanSocket(PPPP_MREQ_PORT_CLIENT);
    }
    int mreq = -1;
    if (sktMReqLAN >= 0) {
        mreq = setMReqOpt(sktMReqLAN);
    }
    PPPP_JX_DebugTrace(
        0x2, "----PPPP_thread_recv_Proto Running.2, sktLAN=%d sktMReqLAN=%d setMReqOpt(.)=%d",
        sktLAN, sktMReqLAN, mreq);
    while (pppp_load(s.bExit_recv_proto) == 0) {
        sockaddr_in from{};
        uint8_t type = 0;
        uint16_t size = 0;
        int read = -1;
        if (PPPP_Proto_Recv_ALL_FromSkts(s.skt, sktLAN, sktMReqLAN, &read, &from, 50, &type, &size,
                                         buf, PPPP_MAX_PACKET_SIZE) != 0) {
            continue;
        }
        from.sin_family = AF_INET;
        if (PPPP__RecvEngine_Handle(engine, h, type, buf, size, &from)) {
            break;
        }
    }
    PPPP_JX_DebugTrace(0x2, "====PPPP_thread_recv_Proto Exit.====");
    delete[] buf;
    PPPP__RecvEngine_Free(engine);
    if (sktLAN >= 0) {
        close(sktLAN);
    }
    if (sktMReqLAN >= 0) {
        close(sktMReqLAN);
    }
    return nullptr;
}

int PPPP__StartRecvProto(int h) {
    st_PPPP_SessionInfo& s = gSession[h];
    pppp_store(s.bExit_recv_proto, uint8_t{0});
    if (pthread_create(&s.hthread_recv_proto, nullptr, PPPP_thread_recv_Proto,
                       reinterpret_cast<void*>(static_cast<intptr_t>(h))) != 0) {
        return -1;
    }
    pppp_store(s.bRecvProtoStarted, uint8_t{1});
    return 0;
}

void PPPP__StopRecvProto(int h) {
    st_PPPP_SessionInfo& s = gSession[h];
    pppp_store(s.bExit_recv_proto, uint8_t{1});
    if (pppp_load(s.bRecvProtoStarted) != 0) {
        pthread_join(s.hthread_recv_proto, nullptr);
        pppp_store(s.bRecvProtoStarted, uint8_t{0});
    }
}
