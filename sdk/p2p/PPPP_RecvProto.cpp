// The protocol receive engine: one thread per session while it is being set up, handling
// every rendezvous, hole-punching, LAN-discovery and relay message until one path to the
// peer is confirmed.
#include <arpa/inet.h>
#include <ifaddrs.h>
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
constexpr int kMaxPeers = 32;
constexpr int kMaxWaiting = 8;
// How long an answer from the LAN waits for the servers' answer to the P2P request, which may
// name the device's own LAN address and so tell the device from another host that knows its
// identity (every device tells its identity to whoever searches the LAN).
constexpr uint32_t kLanWaitMs = 1000;

// How a client came to punch a peer, so that it may take the peer's ready.
enum class Found : uint8_t {
    kServers,  // the servers named the address (MSG_PUNCH_TO)
    kLan,      // it answered the session's own LAN search with the session's identity
};

struct Peer {
    sockaddr_in addr;
    Found how;
};

// An answer from the LAN that waits for the servers' word: who sent it, what the client owes
// it once taken (MSG_PUNCH_PKT, or MSG_PUNCH_PKT_DMCAST for a device's multicast search) and
// since when (millisecond tick).
struct Waiting {
    sockaddr_in addr;
    uint8_t answer;
    uint32_t since;
};

// What the engine alone needs to know: the relay servers it may accept answers from (those
// the rendezvous servers listed or pointed it to), and on a client the peers it punched and
// the LAN answers still waiting.
struct EngineState {
    sockaddr_in relays[kMaxRelays];
    int relayCount = 0;
    Peer peers[kMaxPeers];
    int peerCount = 0;
    Waiting waiting[kMaxWaiting];
    int waitingCount = 0;

    const Peer* peer(const sockaddr_in& a) const {
        for (int i = 0; i < peerCount; ++i) {
            if (AddrIsTheSame(&peers[i].addr, &a) == 0) {
                return &peers[i];
            }
        }
        return nullptr;
    }
    // A peer the servers named displaces one found on the LAN when no room is left.
    void addPeer(const sockaddr_in& a, Found how) {
        for (int i = 0; i < peerCount; ++i) {
            if (AddrIsTheSame(&peers[i].addr, &a) == 0) {
                if (how == Found::kServers) {
                    peers[i].how = how;
                }
                return;
            }
        }
        if (peerCount < kMaxPeers) {
            peers[peerCount++] = Peer{a, how};
            return;
        }
        for (int i = 0; i < peerCount && how == Found::kServers; ++i) {
            if (peers[i].how == Found::kLan) {
                peers[i] = Peer{a, how};
                return;
            }
        }
    }
    // The index of the address's answer among the waiting ones, added when new; -1 when no
    // room. One per host, its latest port kept, so that one host sending from many ports takes
    // one place and cannot crowd the device out.
    int waitFor(const sockaddr_in& a, uint8_t answer) {
        for (int i = 0; i < waitingCount; ++i) {
            if (waiting[i].addr.sin_addr.s_addr == a.sin_addr.s_addr) {
                waiting[i].addr = a;
                waiting[i].answer = answer;
                return i;
            }
        }
        if (waitingCount == kMaxWaiting) {
            return -1;
        }
        waiting[waitingCount] = Waiting{a, answer, getTickCount()};
        return waitingCount++;
    }
    void stopWaiting(int i) { waiting[i] = waiting[--waitingCount]; }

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

// ---- which peers a client takes
//
// A client binds its session only to a peer it has reason to trust: one whose address the
// servers named, or one that answered the session's own LAN search with the session's
// identity. Identities are no secret (a device tells its own to whoever searches the LAN), so
// an answer from the LAN is checked against the device's LAN address where the caller of the
// connect or the servers give one, and waits a little for the servers' word where they may.

// Whether the address lies in the network of one of this host's interfaces: a LAN search goes
// no further, so an answer from elsewhere answers nothing.
bool onLocalNetwork(const sockaddr_in& a) {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) {
        return false;
    }
    bool found = false;
    for (const ifaddrs* i = list; i != nullptr && !found; i = i->ifa_next) {
        if (i->ifa_addr == nullptr || i->ifa_netmask == nullptr ||
            i->ifa_addr->sa_family != AF_INET) {
            continue;
        }
        uint32_t ip = reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr;
        uint32_t mask = reinterpret_cast<const sockaddr_in*>(i->ifa_netmask)->sin_addr.s_addr;
        found = ((ip ^ a.sin_addr.s_addr) & mask) == 0;
    }
    freeifaddrs(list);
    return found;
}

// The device's LAN address as the caller of the connect or the servers gave it: whether one is
// known, and whether the address is on that host.
struct LanReference {
    bool known = false;
    bool matches = false;
};

LanReference lanReference(const st_PPPP_SessionInfo& s, const sockaddr_in& a) {
    sockaddr_in fromServers{};
    {
        PPPP__LockGuard lock;
        fromServers = s.DevLanAddr;
    }
    LanReference r;
    for (in_addr ip : {s.GivenLanIP, fromServers.sin_addr}) {
        if (ip.s_addr != 0) {
            r.known = true;
            r.matches = r.matches || ip.s_addr == a.sin_addr.s_addr;
        }
    }
    return r;
}

enum class LanVerdict { kRefuse, kWait, kTake };

// Whether a client takes a peer met on the LAN (an answer to its search, or a device's
// multicast search for its device) that it first heard at the tick `since`.
LanVerdict lanVerdict(const st_PPPP_SessionInfo& s, const sockaddr_in& from, uint32_t since,
                      const char** why) {
    const uint8_t asked = pppp_load(s.AskBits);
    if ((asked & PPPP_ASK_LAN) == 0) {
        *why = "the session has not searched the LAN";
        return LanVerdict::kRefuse;
    }
    const LanReference ref = lanReference(s, from);
    if (ref.known) {
        *why = "not the device's LAN address";
        return ref.matches ? LanVerdict::kTake : LanVerdict::kRefuse;
    }
    if (!onLocalNetwork(from)) {
        *why = "not on a local network";
        return LanVerdict::kRefuse;
    }
    if ((asked & PPPP_ASK_SERVERS) != 0) {
        const int8_t p2p = pppp_load(s.P2PReqResult);
        if (p2p == 0) {
            // The servers know the device and will join the two sides; they named no LAN
            // address, so nothing tells the device from any other host on the LAN.
            *why = "the servers reach the device and name no LAN address of it";
            return LanVerdict::kRefuse;
        }
        if (p2p == 1 && getTickCount() - since < kLanWaitMs) {
            return LanVerdict::kWait;
        }
    }
    return LanVerdict::kTake;
}

void traceIgnored(const char* what, const sockaddr_in& from, const char* why) {
    char ip[INET_ADDRSTRLEN] = {0};
    PPPP_JX_DebugTrace(0x2, "%s from %s:%d ignored: %s", what, ipText(from, ip, sizeof ip),
                       ntohs(from.sin_port), why);
}

// What a client owes a peer it took on the LAN: its punch, or for a device's multicast search
// an echo and the punch that answers it.
void answerLanPeer(int h, sockaddr_in to, uint8_t answer) {
    st_PPPP_SessionInfo& s = gSession[h];
    if (answer == MSG_PUNCH_PKT_DMCAST) {
        icmp_send(&to, static_cast<uint16_t>(h));
        PPPP_Proto_Send_PunchPkt2_dmcast(s.skt, &to, s.prefix, s.serial, s.DID, 1, 1,
                                         s.eProtoMTU_local);
    } else {
        PPPP_Proto_Send_PunchPkt2(s.skt, &to, s.prefix, s.serial, s.DID, 1, 1, s.eProtoMTU_local);
    }
}

// Decides on the waiting answer i: taken (and answered), dropped, or left waiting. True when
// it was taken.
bool reviewWaiting(int h, EngineState& st, int i) {
    const Waiting w = st.waiting[i];
    const char* why = "";
    switch (lanVerdict(gSession[h], w.addr, w.since, &why)) {
        case LanVerdict::kWait:
            return false;
        case LanVerdict::kRefuse:
            st.stopWaiting(i);
            traceIgnored("LAN answer", w.addr, why);
            return false;
        case LanVerdict::kTake:
            break;
    }
    st.stopWaiting(i);
    st.addPeer(w.addr, Found::kLan);
    answerLanPeer(h, w.addr, w.answer);
    return true;
}

// A client meets a peer on the LAN; true when it took it at once.
bool offerLanPeer(int h, EngineState& st, const sockaddr_in& from, uint8_t answer) {
    if (st.peer(from) != nullptr) {
        answerLanPeer(h, from, answer);
        return true;
    }
    const int i = st.waitFor(from, answer);
    if (i < 0) {
        traceIgnored("LAN answer", from, "too many waiting");
        return false;
    }
    return reviewWaiting(h, st, i);
}

// Whether a client may take a ready (or a device's answer to its multicast punch) from the
// address: only from a peer it punched, and one found on the LAN only while it is still the
// device's LAN address as far as the session knows it.
bool mayBindTo(const st_PPPP_SessionInfo& s, const EngineState& st, const sockaddr_in& from) {
    const Peer* p = st.peer(from);
    if (p == nullptr) {
        return false;
    }
    if (p->how == Found::kLan) {
        const LanReference ref = lanReference(s, from);
        return !ref.known || ref.matches;
    }
    return true;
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
            // Only a device answers: a client that did would hand its device's identity to
            // whoever searched.
            if (s.bCorD == 0) {
                traceIgnored("MSG_LAN_SEARCH", from, "a client does not answer for its device");
                return false;
            }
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
                offerLanPeer(h, st, from, MSG_PUNCH_PKT_DMCAST);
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
            to.sin_family = AF_INET;
            st.addPeer(to, Found::kServers);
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
            const bool punch = type == MSG_PUNCH_PKT;
            if (s.bCorD == 0) {
                // A client answers a punch only from a peer it found (the answer is sent as
                // the peer is taken), and becomes ready only with a peer it punched.
                if (punch) {
                    if (offerLanPeer(h, st, from, MSG_PUNCH_PKT)) {
                        s.eProtoMTU_remote = mtu & 0x03;
                        if (role != 0 && s.ePacketRole == 0) {
                            s.ePacketRole = ownRole(s);
                        }
                    }
                    return false;
                }
                if (!mayBindTo(s, st, from)) {
                    traceIgnored(type == MSG_P2P_RDY ? "MSG_P2P_RDY" : "MSG_PUNCH_PKT_DMCAST", from,
                                 "not a peer this session punched");
                    return false;
                }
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
            // The side that confirms the path: the device for a punch, the client for the
            // answer to a multicast search. The other side only answers (a client's answer to a
            // punch is sent above).
            const bool confirms = punch ? s.bCorD != 0 : s.bCorD == 0;
            if (!confirms) {
                if (role != 0 && s.ePacketRole == 0) {
                    s.ePacketRole = ownRole(s);
                }
                PPPP_Proto_Send_PunchPkt2_dmcast(s.skt, &from, s.prefix, s.serial, s.DID, 1, 2,
                                                 s.eProtoMTU_local);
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

void PPPP__RecvEngine_Review(PPPP_RecvEngine* engine, int h) {
    EngineState& st = engine->state;
    for (int i = st.waitingCount - 1; i >= 0; --i) {
        reviewWaiting(h, st, i);
    }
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
                                         buf, PPPP_MAX_PACKET_SIZE) == 0) {
            from.sin_family = AF_INET;
            if (PPPP__RecvEngine_Handle(engine, h, type, buf, size, &from)) {
                break;
            }
        }
        PPPP__RecvEngine_Review(engine, h);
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
