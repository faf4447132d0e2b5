// The connect procedure: reserves a slot, binds the session socket, sends the rendezvous,
// LAN and relay requests in 10 ms cycles and watches what the protocol receive engine
// records, until a path to the device is ready.
#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <initializer_list>

#include "PPPP_Connect.h"
#include "PPPP_DataChannel.h"
#include "PPPP_Proto.h"
#include "PPPP_Socket.h"

namespace {

// Bounds both connect loops. Counting from 0, the last cycle is n = 1200, so the 10 ms sleeps
// alone add up to about 12 seconds, and the time spent sending comes on top.
constexpr int kCycles = 1201;

// Holds TheLock for the enclosing scope, so early returns such as the one in takeServers release
// it too. Copying is deleted because a second copy would unlock the mutex twice.
struct Lock {
    Lock() { pthread_mutex_lock(&TheLock); }
    ~Lock() { pthread_mutex_unlock(&TheLock); }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;
};

// Checked before each cycle of both loops. Only -1 and -3 in P2PReqResult end the attempt early,
// the two values connectResult reports as invalid ID and invalid prefix. Other negative values let
// the loop run on, since a LAN or relay path may still make the session ready.
bool keepGoing(const st_PPPP_SessionInfo& s) {
    int8_t p2p = pppp_load(s.P2PReqResult);
    return pppp_load(gFlagUserBreakConnect) == 0 && pppp_load(s.bConnectBreak) == 0 &&
           pppp_load(s.bSessionReady) == 0 && p2p != -1 && p2p != -3;
}

void sendHellos(st_PPPP_SessionInfo& s) {
    // A server slot with a zero address is unused and gets no hello.
    for (sockaddr_in* a : {&s.P2PAddr1, &s.P2PAddr2, &s.P2PAddr3}) {
        if (a->sin_addr.s_addr != 0) {
            PPPP_Proto_Send_Hello(s.skt, a);
        }
    }
}

void sendP2PReqs(st_PPPP_SessionInfo& s) {
    // The protocol receive thread updates the own address when a server answers.
    sockaddr_in local{};
    {
        // The guard covers only the copy, so no lock is held while the three requests go out, and
        // each of them carries the same own address.
        PPPP__LockGuard lock;
        local = s.MyLocalAddr;
    }
    for (sockaddr_in* a : {&s.P2PAddr1, &s.P2PAddr2, &s.P2PAddr3}) {
        PPPP_Proto_Send_P2PReq(s.skt, a, s.prefix, s.serial, s.DID, 0, &local);
    }
}

void sendListReqs(st_PPPP_SessionInfo& s, uint8_t mode) {
    for (sockaddr_in* a : {&s.P2PAddr1, &s.P2PAddr2, &s.P2PAddr3}) {
        PPPP_Proto_Send_ListReq1(s.skt, a, s.prefix, s.serial, s.DID, mode);
    }
}

// Passes RLYAddr and MagicWord on to the servers, so the loops call it only once RLYReqResult
// shows that the relay data can be used.
void sendRlyReqs(st_PPPP_SessionInfo& s) {
    for (sockaddr_in* a : {&s.P2PAddr1, &s.P2PAddr2, &s.P2PAddr3}) {
        PPPP_Proto_Send_RlyReq(s.skt, a, s.prefix, s.serial, s.DID, &s.RLYAddr, s.MagicWord);
    }
}

// Marked before the search goes out: an answer may come back before the send returns.
void markLanSearch(st_PPPP_SessionInfo& s) {
    // The atomic OR adds the LAN bit without losing the servers bit set during setup, and stays
    // correct while the receive engine is running.
    __atomic_or_fetch(&s.AskBits, uint8_t{PPPP_ASK_LAN}, __ATOMIC_ACQ_REL);
}

// A zero group address means deviceGroup could not parse the address. Neither the mark nor the
// search is made then.
void sendMulticastSearch(st_PPPP_SessionInfo& s, sockaddr_in* group) {
    if (group->sin_addr.s_addr != 0) {
        markLanSearch(s);
        PPPP_Proto_Send_LanMReqSerch(s.skt, group, s.prefix, s.serial, s.DID, 1);
    }
}

// The LAN messages of one LAN round. TheLock held.
void sendLanRound(st_PPPP_SessionInfo& s, const char* lanAddr) {
    markLanSearch(s);
    // Without a given address this direct request is skipped, and the round consists of the
    // general search plus, if known, the device's recorded LAN address.
    if (lanAddr != nullptr && lanAddr[0] != '\0') {
        PPPP_Proto_Send_LanConnect(s.skt, PPPP_LAN_PORT_DEVICE, lanAddr);
    }
    PPPP_Proto_Send_LanSerch(s.skt, PPPP_LAN_PORT_DEVICE);
    // DevLanAddr can be read in place here because the caller holds TheLock. The loop in
    // P2PandRelayConnect, which sends to it outside the lock, takes a copy first.
    if (s.DevLanAddr.sin_addr.s_addr != 0) {
        PPPP_Proto_Send_LanDevAddr(s.skt, &s.DevLanAddr);
    }
}

void logCounters(const st_PPPP_SessionInfo& s, int n, int p2p, int relay) {
    PPPP_JX_DebugTrace(0x8,
                       "nCounter=%d, nP2PCounter=%d, nRelayCounter=%d, nP2PReqResult=%d, "
                       "RLYReqResult=%d sn=%s\n",
                       n, p2p, relay, pppp_load(s.P2PReqResult), pppp_load(s.RLYReqResult), s.DID);
}

// Runs the patient schedule used without PPPP_FLAG_FAST. Everything is timed by the cycle number
// n: the direct path gets a head start and the relay is tried only after a server has accepted the
// P2P request, or from cycle 0 when E_FLAG_P2P is not set. It returns nothing; connectResult reads
// the outcome from the session.
void P2PandRelayConnect(int h, uint32_t flags, const char* lanAddr, sockaddr_in* group) {
    st_PPPP_SessionInfo& s = gSession[h];
    PPPP_JX_DebugTrace(0x8, "P2PandRelayConnect is going...\n");
    bool relayStart = (flags & E_FLAG_P2P) == 0;
    int p2pCounter = 0;
    // -1 stands for "not accepted yet", because cycle 0 is a valid time of acceptance.
    int acceptedAt = -1;
    int relayStep = 0;
    int relayCounter = 0;
    for (int n = 0; n < kCycles && keepGoing(s); ++n) {
        // Together with the search sent before the engine starts, this makes up to three multicast
        // searches, the later two about 20 and 70 ms into the loop.
        if ((flags & PPPP_FLAG_MULTICAST) && (n == 2 || n == 7)) {
            sendMulticastSearch(s, group);
        }
        // First true at n = 39, then 79, 119 and so on. The first hellos went out before the loop,
        // so this only repeats them until one is acknowledged.
        if (pppp_load(s.bHelloAck) == 0 && n % 40 == 39) {
            PPPP_JX_DebugTrace(0x8, "%s] Send Hello\n", s.DID);
            sendHellos(s);
        }
        if (flags & E_FLAG_P2P) {
            // Sends at n = 0, 100, 200, 300 and 400, then stops at the limit of five.
            if (n % 100 == 0 && p2pCounter < 5) {
                ++p2pCounter;
                PPPP_JX_DebugTrace(0x8,
                                   "Send P2P Req [%s] bRelayStart=%d, nCounter=%d nP2PCounter=%d "
                                   "------\n",
                                   s.DID, relayStart, n, p2pCounter);
                sendP2PReqs(s);
            }
            // The relay waits until more than 250 cycles, about 2.5 s, have passed since result 0
            // was first seen. Seen at n = 5, relayStart turns true at n = 256; the relay steps
            // then begin at n = 260 and the first list request goes out at n = 280.
            if (!relayStart && pppp_load(s.P2PReqResult) == 0) {
                if (acceptedAt < 0) {
                    acceptedAt = n;
                } else if (n - acceptedAt > 250) {
                    relayStart = true;
                }
            }
            // Every half second the device's LAN address, once it is known, is tried directly.
            // This depends on the P2P flag and not on PPPP_FLAG_LAN.
            if (n % 50 == 0) {
                sockaddr_in devLan;
                {
                    Lock lock;
                    devLan = s.DevLanAddr;
                }
                if (devLan.sin_addr.s_addr != 0) {
                    markLanSearch(s);
                    PPPP_Proto_Send_LanDevAddr(s.skt, &devLan);
                }
            }
        } else {
            relayStart = true;
        }
        if (n % 100 == 0) {
            logCounters(s, n, p2pCounter, relayCounter);
        }
        // The lock is taken on every tenth cycle only and its scope ends before the sleep, so
        // other users of TheLock are not held up for the 10 ms pause.
        if (n % 10 == 0) {
            Lock lock;
            if ((flags & PPPP_FLAG_LAN) && (n == 0 || n == 100 || n == 200)) {
                sendLanRound(s, lanAddr);
            }
            if ((flags & PPPP_FLAG_RELAY) && relayStart) {
                // Steps run 1 to 10 and wrap to 1, one step per 100 ms, with requests on 3, 5 and
                // 7. If the relay is allowed from the start, those fall on n = 20, 40 and 60, then
                // 120, 140 and 160.
                relayStep = relayStep >= 10 ? 1 : relayStep + 1;
                if (relayStep == 3 || relayStep == 5 || relayStep == 7) {
                    // Every tenth request turn asks for the relay list afresh. With the relay
                    // allowed from n = 0, turn 0 is at n = 20 and turn 10 at n = 340.
                    if (relayCounter % 10 == 0) {
                        // Reset before the list request is sent. Done afterwards, it could
                        // overwrite a result the engine had already recorded for a quick answer.
                        pppp_store(s.RLYReqResult, int8_t{-5});
                        __atomic_or_fetch(&s.AnswerBits, uint8_t{PPPP_ANS_RELAY_MODE},
                                          __ATOMIC_ACQ_REL);
                        PPPP_JX_DebugTrace(
                            0x8, "Send List Req [%s] nCounter=%d RLYReqResult=%d ======\n", s.DID,
                            n, pppp_load(s.RLYReqResult));
                        sendListReqs(s, 0);
                    }
                    ++relayCounter;
                    // The -5 stored above fails this test, so relay requests hold back until the
                    // engine records -2 or higher.
                    if (pppp_load(s.RLYReqResult) > -3) {
                        PPPP_JX_DebugTrace(0x8,
                                           "Send Relay Req [%s] nCounter=%d nRelayCounter=%d\n",
                                           s.DID, n, relayCounter);
                        sendRlyReqs(s);
                    }
                }
            }
        }
        mSecSleep(10);
    }
}

// Runs the schedule for PPPP_FLAG_FAST. It differs from P2PandRelayConnect in that the first
// server answer restarts the timetable, the relay starts on a fixed cycle without waiting for
// acceptance, and a recent relay port answer is reused in place of a new list request.
void P2PandRelayFastConnect(int h, uint32_t flags, const char* lanAddr, sockaddr_in* group) {
    st_PPPP_SessionInfo& s = gSession[h];
    PPPP_JX_DebugTrace(0x8, "P2PandRelayFastConnect is going...\n");
    bool restarted = false;
    bool relayStart = (flags & E_FLAG_P2P) == 0;
    int p2pCounter = 0;
    int relayCounter = 0;
    int relayPhaseCycle = 0;
    int cyclesRun = 0;
    // Two counters are needed because n can jump back to 0. cyclesRun does not, so a restart
    // leaves the overall limit of kCycles unchanged.
    for (int n = 0; cyclesRun < kCycles && keepGoing(s); ++n, ++cyclesRun) {
        // Happens once per connect. If an answer is seen at n = 30, that same cycle continues as n
        // = 0: a P2P request goes out at once if fewer than five were sent, and the multicast and
        // LAN rounds come due again. p2pCounter, relayStart and the relay counters keep their
        // values.
        if (!restarted) {
            uint8_t bits = pppp_load(s.AnswerBits);
            if (bits & PPPP_ANS_P2P) {
                PPPP_JX_DebugTrace(0x8, "bRecv_P2P_REQ_ACK=1 nCounter=0\n");
                restarted = true;
                n = 0;
            } else if (bits & PPPP_ANS_LIST) {
                PPPP_JX_DebugTrace(0x8, "bRecv_LIST_REQ_ACK=1 nCounter=0\n");
                restarted = true;
                n = 0;
            }
        }
        if ((flags & PPPP_FLAG_MULTICAST) && (n == 2 || n == 7)) {
            sendMulticastSearch(s, group);
        }
        if (pppp_load(s.bHelloAck) == 0 && n % 40 == 39) {
            PPPP_JX_DebugTrace(0x8, "%s] Send Hello\n", s.DID);
            sendHellos(s);
        }
        if (flags & E_FLAG_P2P) {
            if (n % 100 == 0 && p2pCounter < 5) {
                ++p2pCounter;
                PPPP_JX_DebugTrace(0x8,
                                   "Send P2P Req [%s] bRelayStart=%d, nCounter=%d nP2PCounter=%d "
                                   "------\n",
                                   s.DID, relayStart, n, p2pCounter);
                sendP2PReqs(s);
            }
            // About 0.8 s after the start or the restart. If the timetable restarts at cycle 30, n
            // reaches 80 only in cycle 110. Once true, relayStart stays true through a later
            // restart.
            if (!relayStart && n > 79) {
                relayStart = true;
                PPPP_JX_DebugTrace(0x8,
                                   "E_FLAG_P2P==(nFlag&E_FLAG_P2P), bRelayStart=%d, nCounter=%d \n",
                                   relayStart, n);
            }
        } else {
            relayStart = true;
        }
        if (n % 100 == 0) {
            logCounters(s, n, p2pCounter, relayCounter);
        }
        if ((flags & PPPP_FLAG_LAN) && (n == 50 || n == 100)) {
            Lock lock;
            sendLanRound(s, lanAddr);
        }
        if ((flags & PPPP_FLAG_RELAY) && relayStart) {
            // relayPhaseCycle counts only cycles in which the relay is allowed, so the first turn
            // comes at once and the next ones follow every 100 cycles, about a second apart.
            if (relayPhaseCycle % 100 == 0) {
                Lock lock;
                // Turns 0, 4, 8 and so on choose between reusing the known relay port and asking
                // for a new list. The turns between only repeat the relay request if the result
                // permits it.
                if (relayCounter % 4 == 0) {
                    int32_t portTime = pppp_load(s.RlyPortTime);
                    // Unsigned subtraction gives the right age even when the tick counter has
                    // wrapped: a time of 0xFFFFFFF0 and a current tick of 0x10 give 32 ms.
                    int32_t span =
                        static_cast<int32_t>(getTickCount() - static_cast<uint32_t>(portTime));
                    // A time of 0 means no port answer is recorded. An answer 1 to 3500 ms old is
                    // reused; an older one leads to a new list request.
                    if (portTime != 0 && span >= 1 && span <= 3500) {
                        pppp_store(s.RLYReqResult, int8_t{-2});
                        PPPP_JX_DebugTrace(0x8,
                                           "Send Relay Req, nCounter=%d nRelayCounter=%d "
                                           "nSpan_rlyPortAck=%d ms\n",
                                           n, relayCounter, span);
                        sendRlyReqs(s);
                    } else {
                        pppp_store(s.RLYReqResult, int8_t{-5});
                        // Clearing the time before the request goes out makes a later nonzero
                        // value belong to an answer that came after this point.
                        pppp_store(s.RlyPortTime, int32_t{0});
                        __atomic_or_fetch(&s.AnswerBits, uint8_t{PPPP_ANS_RELAY_MODE},
                                          __ATOMIC_ACQ_REL);
                        PPPP_JX_DebugTrace(0x8, "Send List Req, nCounter=%d RLYReqResult=%d\n", n,
                                           -5);
                        sendListReqs(s, 1);
                    }
                }
                ++relayCounter;
                if (pppp_load(s.RLYReqResult) > -3) {
                    sendRlyReqs(s);
                }
            }
            ++relayPhaseCycle;
        }
        mSecSleep(10);
    }
}

// Closes the socket before giving the slot back, so the slot cannot be reserved again while its
// old socket is still open. The receive engine must not be running on the socket: callers get here
// after its start failed or after PPPP__StopRecvProto.
void failSlot(int h, int skt) {
    if (skt > 0) {
        close(skt);
    }
    PPPP__ReleaseSlot(h);
}

// The device's servers from its entry, which forgets any earlier connect's session; false when
// the device has no entry.
bool takeServers(const char* did, sockaddr_in servers[3]) {
    Lock lock;
    any_t found = nullptr;
    if (gMapServer == nullptr || hashmap_get(gMapServer, did, &found) != MAP_OK) {
        return false;
    }
    auto* entry = static_cast<st_PPPP_ServerEntry*>(found);
    for (int i = 0; i < 3; ++i) {
        // The addresses are copied out because the entry may be used only while TheLock is held.
        servers[i] = entry->addrs[i];
    }
    // Otherwise a PPPP_Connect_Break_By arriving before noteSession would mark the slot of the
    // previous connect, which may by now serve another device.
    entry->sessionHandle = -1;
    return true;
}

// The entry learns the session that connects to its device, so that a break by the device's
// id reaches it.
void noteSession(const char* did, int h, uint32_t serial) {
    Lock lock;
    any_t found = nullptr;
    // The entry is looked up again, not kept from takeServers, because the lock was released in
    // between and the map may have changed.
    if (hashmap_get(gMapServer, did, &found) == MAP_OK) {
        static_cast<st_PPPP_ServerEntry*>(found)->sessionHandle = static_cast<int16_t>(h);
    }
    gSession[h].serial = serial;
}

// The client's session socket, broadcast on and bound (*bound its port, the given one where it
// can be had); the socket, or -1 (closed).
int openClientSocket(st_PPPP_SessionInfo& s, uint16_t port, const char* did, int* bound) {
    int skt = socket_setup();
    if (skt < 0) {
        return -1;
    }
    int on = 1;
    // Without this option the system refuses to send to a broadcast address.
    setsockopt(skt, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    PPPP_Random rng;
    pppp_srand(&rng, getTickCount_ns());
    *bound = PPPP__BindSessionSocket(skt, port, &rng, &s.bConnectBreak, did);
    if (*bound < 0) {
        if (skt > 0) {
            close(skt);
        }
        return -1;
    }
    return skt;
}

sockaddr_in deviceGroup() {
    sockaddr_in group{};
    group.sin_family = AF_INET;
    group.sin_port = htons(PPPP_MREQ_PORT_DEVICE);
    // On failure the address keeps the zero from the initialisation, which makes
    // sendMulticastSearch skip the group.
    if (inet_pton(AF_INET, PPPP_MREQ_GROUP_ADDR, &group.sin_addr) != 1) {
        PPPP_JX_DebugTrace(0x8, "PPPP___ResolveHostName MREQ_GROUP_ADDR error\n");
    }
    return group;
}

// What the connect came to: the handle of a ready session, or why not.
int connectResult(const st_PPPP_SessionInfo& s, int h) {
    int8_t p2p = pppp_load(s.P2PReqResult);
    bool brk = pppp_load(s.bConnectBreak) != 0;
    // A ready session wins over a negative server result: with P2PReqResult at -1 but
    // bSessionReady set, as when another path succeeded, the handle is returned. Without a ready
    // session, a break on this session comes before the server's verdict.
    if (p2p < 0 && pppp_load(s.bSessionReady) == 0) {
        if (brk) {
            return ERROR_PPPP_USER_CONNECT_BREAK;
        }
        if (p2p == -1) {
            PPPP_JX_DebugTrace(0x8, "8. Connect result: Invalid ID\n");
            return ERROR_PPPP_INVALID_ID;
        }
        if (p2p == -3) {
            PPPP_JX_DebugTrace(0x8, "8. Connect result: Invalid prefix of DID\n");
            return ERROR_PPPP_INVALID_PREFIX;
        }
        PPPP_JX_DebugTrace(0x8, "8. Connect result: ID is not online\n");
        return ERROR_PPPP_DEVICE_NOT_ONLINE;
    }
    if (pppp_load(s.bSessionReady) == 0) {
        if (brk || pppp_load(gFlagUserBreakConnect) != 0) {
            if (!brk) {
                PPPP_JX_DebugTrace(0x8, "8. Connect result: PPPP_Connect_Break is called\n");
            }
            return ERROR_PPPP_USER_CONNECT_BREAK;
        }
        // Reached when no server result is negative, nobody broke the connect and the cycles ran
        // out.
        PPPP_JX_DebugTrace(0x8, "8. Connect result: Time Out\n");
        return ERROR_PPPP_TIME_OUT;
    }
    return h;
}

// Tells the servers, and a relay a direct path made unneeded, that the session is ready.
// Everything the engine wrote is visible after its join.
void announceReady(st_PPPP_SessionInfo& s) {
    // A relay address is recorded although the session did not come to use mode 0's alternative,
    // so the relay is told with its own MagicWord; the servers below get 0 in that place.
    if (s.ConnectionMode == 0 && s.RLYAddr.sin_addr.s_addr != 0) {
        PPPP_Proto_Send_RlyP2PRdyNotif(s.skt, &s.RLYAddr, s.prefix, s.serial, s.DID, s.MagicWord);
    }
    for (sockaddr_in* a : {&s.P2PAddr1, &s.P2PAddr2, &s.P2PAddr3}) {
        PPPP_Proto_Send_RlyP2PRdyNotif(s.skt, a, s.prefix, s.serial, s.DID, 0);
    }
}

}  // namespace

// Carries one connect from start to end on the calling thread, which blocks meanwhile. From
// ReserveSlot on, every error path must release the slot, and from openClientSocket on also close
// the socket, which is what failSlot is for. Returns the handle, or a negative code.
int PPPP_Connect_Do(const char* prefix, uint32_t serial, const char* did, uint16_t port,
                    int timeout_sec, uint32_t flags, const char* lanAddr) {
    PPPP_JX_DebugTrace(0x8, "PPPP_Connect() Enter.\n");
    if (pppp_load(gFlagInitialized) == 0) {
        return ERROR_PPPP_NOT_INITIALIZED;
    }
    // Longer texts do not fit the record; they are refused, never cut.
    if (strnlen(prefix, 8) >= 8 || strnlen(did, 64) >= 64) {
        return ERROR_PPPP_INVALID_ID;
    }
    PPPP_JX_DebugTrace(0x8, "0. Select Session Handle [%s] nFlagFast=0x%08X, nTimeout_sec=%d\n",
                       did, flags, timeout_sec);
    sockaddr_in servers[3];
    if (!takeServers(did, servers)) {
        return ERROR_PPPP_NO_SERVER_ENTRY;
    }
    int h = PPPP__ReserveSlot(prefix, did);
    if (h < 0) {
        return h;
    }
    st_PPPP_SessionInfo& s = gSession[h];
    noteSession(did, h, serial);
    PPPP_JX_DebugTrace(0x8, "%s] SessionHandle =%d\n", did, h);
    PPPP_JX_DebugTrace(0x8, "%s] ID = %s\n", did, did);

    if ((flags & PPPP_FLAG_FAST) == 0) {
        int rc = PPPP__NetworkDetectIfDue(servers);
        if (rc != 0) {
            // No socket exists yet, so releasing the slot is enough here.
            PPPP__ReleaseSlot(h);
            return rc;
        }
    }

    PPPP_JX_DebugTrace(0x8, "3. Setup Session structure \n");
    int bound = -1;
    int skt = openClientSocket(s, port, did, &bound);
    if (skt < 0) {
        PPPP__ReleaseSlot(h);
        return ERROR_PPPP_UDP_PORT_BIND_FAILED;
    }
    PPPP_JX_DebugTrace(0x8, "%s] udp_port=%d skt=%d\n", did, bound, skt);
    {
        Lock lock;
        PPPP__SetUpSlot(s, skt, bound, 0, servers);
        s.bExit_recv_proto = 0;
        s.RlyPortTime = 0;
        // The engine, started below, reads these without the lock.
        if (lanAddr == nullptr || inet_pton(AF_INET, lanAddr, &s.GivenLanIP) != 1) {
            s.GivenLanIP.s_addr = 0;
        }
        // This plain assignment replaces the whole field, so it has to come before the first
        // multicast search, which adds the LAN bit, and before the engine starts.
        s.AskBits = (flags & E_FLAG_P2P) ? PPPP_ASK_SERVERS : 0;
    }

    sockaddr_in group = deviceGroup();
    if (flags & PPPP_FLAG_MULTICAST) {
        sendMulticastSearch(s, &group);
    }

    // Cleared before the hellos and before the engine starts, so an acknowledgement recorded later
    // is not wiped. Answers arriving before then wait in the socket's receive buffer.
    pppp_store(s.bHelloAck, uint8_t{0});
    sendHellos(s);

    PPPP_JX_DebugTrace(0x8, "4. create recv_Proto Thread\n");
    if (PPPP__StartRecvProto(h) != 0) {
        failSlot(h, skt);
        return ERROR_PPPP_UDP_PORT_BIND_FAILED;
    }
    // Leaves the engine time to record early answers, so the first check in the loop may already
    // find the session ready.
    mSecSleep(40);

    if (flags & PPPP_FLAG_FAST) {
        P2PandRelayFastConnect(h, flags, lanAddr, &group);
    } else {
        P2PandRelayConnect(h, flags, lanAddr, &group);
    }

    const int result = connectResult(s, h);

    // The engine has to be stopped before the socket may be closed on failure, and before
    // announceReady reads the session fields without the lock.
    PPPP__StopRecvProto(h);

    if (result < 0) {
        PPPP_JX_DebugTrace(0x8, "PPPP_Connect() Exit, ret=%d sn=%s\n", result, did);
        failSlot(h, skt);
        return result;
    }
    announceReady(s);
    PPPP_JX_DebugTrace(0x8, "8. Connect result: Session is Ready\n");
    PPPP___Dump_Session_Info(h);
    if (PPPP__StartDataThreads(h) != 0) {
        failSlot(h, skt);
        return ERROR_PPPP_SESSION_CLOSED_INSUFFICIENT_MEMORY;
    }
    PPPP_JX_DebugTrace(0x8, "PPPP_Connect() Exit, ret=%d sn=%s\n", result, did);
    return result;
}

// Flags of 0 would select no path and are refused. LAN as the only flag needs an address, but
// combined with another flag it may come without one, and sendLanRound then leaves out the direct
// request.
int PPPP_Connect(const char* did, uint16_t port, int timeout_sec, uint32_t flags,
                 const char* lanAddr) {
    if (did == nullptr || flags == 0 ||
        (flags == PPPP_FLAG_LAN && (lanAddr == nullptr || lanAddr[0] == '\0'))) {
        return ERROR_PPPP_INVALID_PARAMETER;
    }
    return PPPP_Connect_Do("nmy", 0, did, port, timeout_sec, flags, lanAddr);
}

// Only raises a flag and does not wait. The connect loop sees it at its next check, normally
// within about 10 ms, and the blocked PPPP_Connect call then returns the break error unless its
// session became ready first.
int PPPP_Connect_Break_By(const char* did) {
    if (pppp_load(gFlagInitialized) == 0) {
        return ERROR_PPPP_NOT_INITIALIZED;
    }
    if (did == nullptr) {
        return ERROR_PPPP_INVALID_PARAMETER;
    }
    Lock lock;
    any_t found = nullptr;
    if (gMapServer == nullptr || hashmap_get(gMapServer, did, &found) != MAP_OK) {
        return ERROR_PPPP_NO_SERVER_ENTRY;
    }
    int16_t h = static_cast<st_PPPP_ServerEntry*>(found)->sessionHandle;
    // The handle is -1 between takeServers and noteSession. The range check keeps it from indexing
    // gSession, and the call still reports success.
    if (h >= 0 && h < PPPP_MAX_SESSIONS) {
        pppp_store(gSession[h].bConnectBreak, uint8_t{1});
    }
    return ERROR_PPPP_SUCCESSFUL;
}

int PPPP_SetP2PPortRange(uint16_t lowest, uint16_t highest) {
    return SetUdpPortRange(lowest, highest);
}

int PPPP_Listen(const char* did, uint32_t flags, uint16_t port, uint8_t login, const char* key) {
    if (did == nullptr || key == nullptr) {
        return ERROR_PPPP_INVALID_PARAMETER;
    }
    pthread_mutex_lock(&TheLock);
    // The key is set once: if a call with "A" is followed by one with "B", "A" stays in use. The
    // test and the copy share one lock, so two simultaneous calls cannot both store a key. If
    // strdup fails, the pointer stays null and a later call tries again.
    if (gCRCKey == nullptr) {
        gCRCKey = strdup(key);
    }
    pthread_mutex_unlock(&TheLock);
    return PPPP_Listen_Do("nmy", 0, did, flags, port, login);
}
