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

// ---- one handler per message kind

// One datagram as the handlers see it.
struct Msg {
    int h;
    st_PPPP_SessionInfo& s;
    EngineState& st;
    uint8_t type;
    const uint8_t* p;
    uint16_t size;
    sockaddr_in& from;
    bool server;  // sent from one of the session's rendezvous servers
};

// The identity and parameters a punch, a ready or a multicast punch answer carries.
struct PeerHello {
    char prefix[8] = {0};
    uint32_t serial = 0;
    char did[64] = {0};
    uint8_t algo = 0;
    uint8_t role = 0;
    uint8_t mtu = 0;
};

// Reads the peer's hello; false when it is malformed or names another identity.
bool readPeerHello(const Msg& m, PeerHello* out) {
    return PPPP_Proto_Read_PunchPkt1(m.p, m.size, out->prefix, &out->serial, out->did, &out->algo,
                                     &out->role, &out->mtu) == 0 &&
           sameIdentity(m.s, out->prefix, out->serial, out->did);
}

// A peer that tells its role fixes the session's own packet role, once.
void adoptRole(st_PPPP_SessionInfo& s, uint8_t peerRole) {
    if (peerRole != 0 && s.ePacketRole == 0) {
        s.ePacketRole = ownRole(s);
    }
}

void onHelloAck(const Msg& m) {
    if (!m.server) {
        return;
    }
    sockaddr_in wan{};
    if (PPPP_Proto_Read_Addr(m.p, m.size, &wan) != 0) {
        return;
    }
    m.s.MyWanAddr = wan;
    m.s.MyWanAddr.sin_family = AF_INET;
    refreshLanAddress(m.s, m.from);
    pppp_store(m.s.bHelloAck, uint8_t{1});
    char ip[INET_ADDRSTRLEN] = {0};
    PPPP_JX_DebugTrace(0x2, "MSG_HELLO_ACK, WanAddr= %s:%d Lan=%s", ipText(wan, ip, sizeof ip),
                       ntohs(wan.sin_port), gNetInfo.MyLanIP);
}

void onHelloToAck(const Msg& m) {
    char ip[INET_ADDRSTRLEN] = {0};
    PPPP_JX_DebugTrace(0x2, "MSG_HELLO_TO_ACK, FromAddr=%s:%d", ipText(m.from, ip, sizeof ip),
                       ntohs(m.from.sin_port));
}

// MSG_DEV_LGN_ACK and MSG_DEV_LGN_ACK_CRC: the servers' answer to a device's login.
void onDeviceLoginAck(const Msg& m) {
    int8_t result = 0;
    if (!m.server || PPPP_Proto_Read_Result(m.p, m.size, &result) != 0) {
        return;
    }
    pppp_store(m.s.LoginResult, result);
    PPPP_JX_DebugTrace(0x2,
                       m.type == MSG_DEV_LGN_ACK ? "%s_%d] MSG_DEV_LGN_ACK, Result=%d"
                                                 : "%s_%d] MSG_DEV_LGN_ACK_CRC, Result=%d",
                       m.s.DID, m.h, result);
    if (result == 0) {
        pppp_store(gLastSuccessLoginTime, static_cast<uint32_t>(time(nullptr)));
    }
    if (lanIpUnknown()) {
        refreshLanAddress(m.s, m.from);
    }
}

// The servers' answer to the P2P request replaces only a result still pending (1) or a device
// not online yet (-2): a later answer may find it online.
void takeP2PResult(st_PPPP_SessionInfo& s, int8_t result) {
    int8_t now = pppp_load(s.P2PReqResult);
    if (now == 1 || now == -2) {
        pppp_store(s.P2PReqResult, result);
    }
}

void onP2PReqAck(const Msg& m) {
    int8_t result = 0;
    if (!m.server || PPPP_Proto_Read_Result(m.p, m.size, &result) != 0) {
        return;
    }
    takeP2PResult(m.s, result);
    orAnswerBits(m.s, PPPP_ANS_P2P);
    if (lanIpUnknown()) {
        refreshLanAddress(m.s, m.from);
    }
    PPPP_JX_DebugTrace(0x2, "%s,skt=%d] MSG_P2P_REQ_ACK, Result=%d", m.s.DID, m.s.skt, result);
}

// The answer to the P2P request that also names the device's LAN address.
void onP2PReqAck1(const Msg& m) {
    int8_t result = 0;
    sockaddr_in devLan{};
    if (!m.server || PPPP_Proto_Read_P2PReqAck1(m.p, m.size, &result, &devLan) != 0) {
        return;
    }
    takeP2PResult(m.s, result);
    if (devLan.sin_addr.s_addr != 0) {
        pthread_mutex_lock(&TheLock);
        m.s.DevLanAddr = devLan;
        m.s.DevLanAddr.sin_family = AF_INET;
        pthread_mutex_unlock(&TheLock);
    }
    char ip[INET_ADDRSTRLEN] = {0};
    PPPP_JX_DebugTrace(0x2,
                       "%s,skt=%d] MSG_P2P_REQ_ACK1, Result=%d, recv "
                       "device_localAddr=%s:%d",
                       m.s.DID, m.s.skt, result, ipText(devLan, ip, sizeof ip),
                       ntohs(devLan.sin_port));
}

void onLanSearch(const Msg& m) {
    // Only a device answers: a client that did would hand its device's identity to whoever
    // searched.
    if (m.s.bCorD == 0) {
        traceIgnored("MSG_LAN_SEARCH", m.from, "a client does not answer for its device");
        return;
    }
    PPPP_Proto_Send_PunchPkt2(m.s.skt, &m.from, m.s.prefix, m.s.serial, m.s.DID, 1, 0,
                              m.s.eProtoMTU_local);
}

// A multicast search for this session's device: a device answers it, a client meets in it a
// device searching for its client.
void onLanSearchMulticast(const Msg& m) {
    if (m.size != 80 || std::strncmp(reinterpret_cast<const char*>(m.p + 16), m.s.DID, 64) != 0) {
        return;
    }
    char ip[INET_ADDRSTRLEN] = {0};
    PPPP_JX_DebugTrace(0x2,
                       "MSG_LAN_SEARCH_MULTICAST pMReq->CheckCode=%s,b3=%d nDRWAlgo=%d "
                       "sktCur=%d from %s:%d",
                       m.s.DID, 0, m.p[12], m.s.skt, ipText(m.from, ip, sizeof ip),
                       ntohs(m.from.sin_port));
    if (m.s.bCorD == 0) {
        offerLanPeer(m.h, m.st, m.from, MSG_PUNCH_PKT_DMCAST);
    } else {
        PPPP_Proto_Send_PunchPkt2(m.s.skt, &m.from, m.s.prefix, m.s.serial, m.s.DID, 1, 2,
                                  m.s.eProtoMTU_local);
    }
}

// The servers name the peer's address: punch it.
void onPunchTo(const Msg& m) {
    sockaddr_in to{};
    if (!m.server || PPPP_Proto_Read_Addr(m.p, m.size, &to) != 0 || to.sin_addr.s_addr == 0) {
        return;
    }
    char ip[INET_ADDRSTRLEN] = {0};
    PPPP_JX_DebugTrace(0x2, "%s_%d] MSG_PUNCH_TO, ToAddr= %s:%d b1=%d", m.s.DID, m.h,
                       ipText(to, ip, sizeof ip), ntohs(to.sin_port), 0);
    to.sin_family = AF_INET;
    m.st.addPeer(to, Found::kServers);
    for (int i = 0; i < 4; ++i) {
        PPPP_Proto_Send_PunchPkt2(m.s.skt, &to, m.s.prefix, m.s.serial, m.s.DID, 1, ownRole(m.s),
                                  m.s.eProtoMTU_local);
    }
}

// The side that confirms a direct path sends its ready and takes the path; nothing when the
// session is ready already.
bool confirmPath(const Msg& m, const PeerHello& hello) {
    if (pppp_load(m.s.bSessionReady) != 0) {
        return false;
    }
    adoptRole(m.s, hello.role);
    for (int i = 0; i < 4; ++i) {
        if (i > 0) {
            mSecSleep(10);
        }
        PPPP_Proto_Send_P2PRdy2(m.s.skt, &m.from, m.s.prefix, m.s.serial, m.s.DID, 1, ownRole(m.s),
                                m.s.eProtoMTU_local);
    }
    ready(m.s, m.from, false, hello.algo);
    return true;
}

// MSG_PUNCH_PKT: a device confirms the path; a client answers a punch only from a peer it
// found (the answer is sent as the peer is taken) and waits for the device's ready.
bool onPunch(const Msg& m) {
    PeerHello hello;
    if (!readPeerHello(m, &hello)) {
        return false;
    }
    if (m.s.bCorD == 0) {
        if (offerLanPeer(m.h, m.st, m.from, MSG_PUNCH_PKT)) {
            m.s.eProtoMTU_remote = hello.mtu & 0x03;
            adoptRole(m.s, hello.role);
        }
        return false;
    }
    m.s.eProtoMTU_remote = hello.mtu & 0x03;
    return confirmPath(m, hello);
}

// A client becomes ready only with a peer it punched.
bool clientMayBind(const Msg& m, const char* what) {
    if (m.s.bCorD != 0 || mayBindTo(m.s, m.st, m.from)) {
        return true;
    }
    traceIgnored(what, m.from, "not a peer this session punched");
    return false;
}

bool onP2PReady(const Msg& m) {
    PeerHello hello;
    if (!readPeerHello(m, &hello) || !clientMayBind(m, "MSG_P2P_RDY")) {
        return false;
    }
    m.s.eProtoMTU_remote = hello.mtu & 0x03;
    char ip[INET_ADDRSTRLEN] = {0};
    PPPP_JX_DebugTrace(0x2, "MSG_P2P_RDY, %s-%d-%s eProtoMTU=%d %s:%d", hello.prefix, hello.serial,
                       hello.did, hello.mtu, ipText(m.from, ip, sizeof ip), ntohs(m.from.sin_port));
    adoptRole(m.s, hello.role);
    ready(m.s, m.from, false, hello.algo);
    return true;
}

// MSG_PUNCH_PKT_DMCAST: a client confirms the path its multicast search found; a device
// answers in kind.
bool onPunchMulticast(const Msg& m) {
    PeerHello hello;
    if (!readPeerHello(m, &hello) || !clientMayBind(m, "MSG_PUNCH_PKT_DMCAST")) {
        return false;
    }
    m.s.eProtoMTU_remote = hello.mtu & 0x03;
    if (m.s.bCorD == 0) {
        return confirmPath(m, hello);
    }
    adoptRole(m.s, hello.role);
    PPPP_Proto_Send_PunchPkt2_dmcast(m.s.skt, &m.from, m.s.prefix, m.s.serial, m.s.DID, 1, 2,
                                     m.s.eProtoMTU_local);
    return false;
}

// The servers list the relays: greet each, when the session is asking for one.
void onListReqAck(const Msg& m) {
    if (!m.server) {
        return;
    }
    orAnswerBits(m.s, PPPP_ANS_LIST);
    int8_t rly = pppp_load(m.s.RLYReqResult);
    uint8_t bits = pppp_load(m.s.AnswerBits);
    sockaddr_in addrs[kMaxRelays];
    int8_t count = 0;
    if (PPPP_Proto_Read_ListReqAck(m.p, m.size, &count, addrs, kMaxRelays) != 0) {
        return;
    }
    PPPP_JX_DebugTrace(0x2,
                       "MSG_LIST_REQ_ACK, ListNumber=%d bNeedRelayServer=%d "
                       "RLYReqResult=%d [%s_%d]",
                       count, bits & PPPP_ANS_RELAY_MODE, rly, m.s.DID, m.h);
    if (!(rly == -5 || (rly == -4 && (bits & PPPP_ANS_RELAY_MODE) != 0))) {
        return;
    }
    pppp_store(m.s.RLYReqResult, int8_t{-4});
    char ip[INET_ADDRSTRLEN] = {0};
    for (int i = 0; i < count && i < kMaxRelays; ++i) {
        addrs[i].sin_family = AF_INET;
        PPPP_JX_DebugTrace(0x2, "RLYAddr= %s:%d family=%d", ipText(addrs[i], ip, sizeof ip),
                           ntohs(addrs[i].sin_port), 2);
        m.st.addRelay(addrs[i]);
        PPPP_Proto_Send_RlyHello(m.s.skt, &addrs[i]);
        if ((bits & PPPP_ANS_RELAY_MODE) == 0) {
            mSecSleep(10);
        }
    }
}

// A listed relay answers the greeting: ask it for a port.
void onRelayHelloAck(const Msg& m) {
    int8_t rly = pppp_load(m.s.RLYReqResult);
    if (!m.st.isRelay(m.from) || (rly != -4 && rly != -5)) {
        return;
    }
    pppp_store(m.s.RLYReqResult, int8_t{-3});
    m.s.RLYAddr = m.from;
    m.s.RLYAddr.sin_family = AF_INET;
    PPPP_JX_DebugTrace(0x2, "MSG_RLY_HELLO_ACK RLYReqResult=%d", -3);
    PPPP_Proto_Send_RlyPort(m.s.skt, &m.s.RLYAddr);
}

// The relay gives its port and magic word: ask the servers to bring the device there.
void onRelayPortAck(const Msg& m) {
    int8_t rly = pppp_load(m.s.RLYReqResult);
    uint32_t magic = 0;
    uint16_t port = 0;
    if (!m.st.isRelay(m.from) || (rly != -3 && rly != -4 && rly != -5) ||
        PPPP_Proto_Read_RlyPortAck(m.p, m.size, &magic, &port) != 0) {
        return;
    }
    st_PPPP_SessionInfo& s = m.s;
    pppp_store(s.RLYReqResult, int8_t{-2});
    pppp_store(s.RlyPortTime, static_cast<int32_t>(getTickCount()));
    if (s.RLYAddr.sin_addr.s_addr == 0) {
        s.RLYAddr = m.from;
    }
    s.RLYAddr.sin_port = htons(port);
    s.RLYAddr.sin_family = AF_INET;
    s.MagicWord = magic;
    m.st.addRelay(s.RLYAddr);
    char ip[INET_ADDRSTRLEN] = {0};
    PPPP_JX_DebugTrace(0x2, "MSG_RLY_PORT_ACK, MagicWord=0x%08X, RLYAddr=%s Port=%d family=%d",
                       magic, ipText(s.RLYAddr, ip, sizeof ip), port, 2);
    for (sockaddr_in* a : {&s.P2PAddr1, &s.P2PAddr2, &s.P2PAddr3}) {
        if (a->sin_addr.s_addr != 0) {
            PPPP_Proto_Send_RlyReq(s.skt, a, s.prefix, s.serial, s.DID, &s.RLYAddr, s.MagicWord);
        }
    }
}

void onRelayReqAck(const Msg& m) {
    int8_t result = 0;
    if (!m.server || PPPP_Proto_Read_Result(m.p, m.size, &result) != 0) {
        return;
    }
    int8_t rly = pppp_load(m.s.RLYReqResult);
    PPPP_JX_DebugTrace(0x2, "%s_%d] MSG_RLY_REQ_ACK, Result=%d RLYReqResult=%d", m.s.DID, m.h,
                       result, rly);
    if (rly == -2) {
        pppp_store(m.s.RLYReqResult, int8_t{-1});
        orAnswerBits(m.s, PPPP_ANS_RELAY_MODE);
    }
}

// The servers send this side to a relay: greet it and announce the session there.
void onRelayTo(const Msg& m) {
    sockaddr_in to{};
    uint32_t magic = 0;
    if (!m.server || PPPP_Proto_Read_RlyTo(m.p, m.size, &to, &magic) != 0 ||
        to.sin_addr.s_addr == 0) {
        return;
    }
    st_PPPP_SessionInfo& s = m.s;
    to.sin_family = AF_INET;
    char ip[INET_ADDRSTRLEN] = {0};
    PPPP_JX_DebugTrace(0x2, "MSG_RLY_TO, ToAddr=%s:%d,family=%d MagicWord=0x%08X",
                       ipText(to, ip, sizeof ip), ntohs(to.sin_port), 2, magic);
    m.st.addRelay(to);
    PPPP_Proto_Send_Hello(s.skt, &to);
    PPPP_JX_DebugTrace(0x2, "Send MSG_RLY_PKT x4 to %s:%d", ip, ntohs(to.sin_port));
    for (int i = 0; i < 4; ++i) {
        PPPP_Proto_Send_RlyPkt(s.skt, &to, s.prefix, s.serial, s.DID, static_cast<uint8_t>(s.bCorD),
                               magic, 1, s.eProtoMTU_local);
    }
}

// A known relay joined both sides: the session is ready through it.
bool onRelayReady(const Msg& m) {
    char prefix[8] = {0};
    char did[64] = {0};
    uint32_t serial = 0;
    uint8_t algo = 0, mtu = 0;
    if (!m.st.isRelay(m.from) ||
        PPPP_Proto_Read_RlyRdy1(m.p, m.size, prefix, &serial, did, &algo, &mtu) != 0) {
        return false;
    }
    PPPP_JX_DebugTrace(0x2, "%s_%d] MSG_RLY_RDY, %s-%d-%s, nDRWAlgo=%d eProtoMTU=%d", m.s.DID, m.h,
                       prefix, serial, did, algo, mtu);
    if (!sameIdentity(m.s, prefix, serial, did)) {
        return false;
    }
    if (relayAddressInUse(m.from)) {
        PPPP_JX_DebugTrace(0x2, "MSG_RLY_RDY,RLY already, %s-%d-%s", prefix, serial, did);
        return false;
    }
    m.s.eProtoMTU_remote = mtu & 0x03;
    ready(m.s, m.from, true, algo);
    return true;
}

void onSuperDeviceRun(const Msg& m) {
    if (!m.server) {
        return;
    }
    PPPP_JX_DebugTrace(0x2, "%s_%d] MSG_SDEV_RUN", m.s.DID, m.h);
    PPPP__StartSuperDevice(m.h);
}

// Handles one datagram; true when the session became ready (only a ready, a punch a device
// confirms, a client's confirmed multicast punch answer or a relay's ready make it so).
bool handle(int h, EngineState& st, uint8_t type, const uint8_t* p, uint16_t size,
            sockaddr_in& from) {
    st_PPPP_SessionInfo& s = gSession[h];
    const Msg m{h, s, st, type, p, size, from, fromServer(s, from)};
    switch (type) {
        case MSG_HELLO_ACK:
            onHelloAck(m);
            break;
        case MSG_HELLO_TO_ACK:
            onHelloToAck(m);
            break;
        case MSG_DEV_LGN_ACK:
        case MSG_DEV_LGN_ACK_CRC:
            onDeviceLoginAck(m);
            break;
        case MSG_P2P_REQ_ACK:
            onP2PReqAck(m);
            break;
        case MSG_P2P_REQ_ACK1:
            onP2PReqAck1(m);
            break;
        case MSG_LAN_SEARCH:
            onLanSearch(m);
            break;
        case MSG_LAN_SEARCH_MULTICAST:
            onLanSearchMulticast(m);
            break;
        case MSG_PUNCH_TO:
            onPunchTo(m);
            break;
        case MSG_PUNCH_PKT:
            return onPunch(m);
        case MSG_P2P_RDY:
            return onP2PReady(m);
        case MSG_PUNCH_PKT_DMCAST:
            return onPunchMulticast(m);
        case MSG_LIST_REQ_ACK:
            onListReqAck(m);
            break;
        case MSG_RLY_HELLO_ACK:
            onRelayHelloAck(m);
            break;
        case MSG_RLY_PORT_ACK:
            onRelayPortAck(m);
            break;
        case MSG_RLY_REQ_ACK:
            onRelayReqAck(m);
            break;
        case MSG_RLY_TO:
            onRelayTo(m);
            break;
        case MSG_RLY_RDY:
            return onRelayReady(m);
        case MSG_SDEV_RUN:
            onSuperDeviceRun(m);
            break;
        default:
            break;
    }
    return false;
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
