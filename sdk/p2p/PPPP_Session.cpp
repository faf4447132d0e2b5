// The session table: the records of every session, the layer's shared state, the slot
// bookkeeping and the wake-ups of readers waiting for a channel's next block.
#include "PPPP_Session.h"

#include <arpa/inet.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "PPPP_Proto.h"
#include "PPPP_Socket.h"
#include "PPPP_Util.h"

// A slot's life is told by its skt field: -1 means free, a reservation sets 0, set-up stores the
// bound socket, and release clears it back to -1. Zero-initialised records read as taken, so the
// slots must go through PPPP__ClearSlot before the first reservation can find one. A reader sleeps
// on its channel's condition while TheLock is released; the receiving side can copy blocks
// straight into that reader's registered buffer, then asks whether it is worth waking. Text
// helpers for device IDs and host names complete the layer's shared services.
st_PPPP_SessionInfo gSession[PPPP_MAX_SESSIONS];
pthread_mutex_t TheLock = PTHREAD_MUTEX_INITIALIZER;
pthread_mutex_t g_lockDetectIpv4_6 = PTHREAD_MUTEX_INITIALIZER;
pthread_mutex_t g_lockWrite = PTHREAD_MUTEX_INITIALIZER;
uint8_t gFlagInitialized = 0;
uint8_t gFlagUserBreakConnect = 0;
uint8_t gFlagUserBreakListen = 0;
int32_t gListenTimeOut = 0;
map_t gMapServer = nullptr;
// Starting at -1 makes the first reservation try slot 0.
int32_t gLastHandle = -1;
uint32_t gLastSuccessLoginTime = 0;
int32_t gLastNetDetectTime = 0;
st_SmartP2P_NetInfo gNetInfo;
st_SDevInfo gSDevInfo;
char* gCRCKey = nullptr;

namespace {

// One condition per session and channel, on the monotonic clock, used with TheLock.
struct BlockConditions {
    pthread_cond_t cond[PPPP_MAX_SESSIONS][4];
    BlockConditions() {
        pthread_condattr_t attr;
        pthread_condattr_init(&attr);
        // PPPP__WaitForNextBlock computes its deadline on this same clock, so a change of the wall
        // clock neither stretches nor cuts a wait.
        pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
        for (auto& session : cond) {
            for (auto& c : session) {
                pthread_cond_init(&c, &attr);
            }
        }
        pthread_condattr_destroy(&attr);
    }
};

pthread_cond_t& blockCondition(int handle, int channel) {
    // Built once, on first use, and with no destructor, so the conditions stay usable while the
    // process exits.
    static BlockConditions conditions;
    return conditions.cond[handle][channel & 3];
}

}  // namespace

// Gives no sign whether the block came, the time ran out or the wake-up was spurious, so the
// caller must look at the list again afterwards.
void PPPP__WaitForNextBlock(int handle, int channel, uint32_t ms) {
    timespec until{};
    clock_gettime(CLOCK_MONOTONIC, &until);
    until.tv_nsec += static_cast<long>(ms % 1000) * 1000000L;
    // Reads tv_nsec before the next line reduces it, to carry the overflow. With ms = 1500 and
    // 700000000 ns on the clock, tv_nsec becomes 1200000000, the seconds grow by 1 + 1, and
    // 200000000 ns remain.
    until.tv_sec += static_cast<time_t>(ms / 1000 + until.tv_nsec / 1000000000L);
    until.tv_nsec %= 1000000000L;
    pthread_cond_timedwait(&blockCondition(handle, channel), &TheLock, &until);
}

void PPPP__NextBlockArrived(int handle, int channel) {
    // Wakes all waiters, since beside the reader with a registered buffer others may be waiting on
    // the same channel.
    pthread_cond_broadcast(&blockCondition(handle, channel));
}

namespace {

// Where a waiting reader of a channel takes blocks; guarded by TheLock.
struct WaitingReader {
    // Null while no reader has a buffer registered; otherwise it points into the caller's memory,
    // which must stay valid until the wait returns.
    char* dest = nullptr;
    int room = 0;
    int filled = 0;
};

WaitingReader gWaitingReader[PPPP_MAX_SESSIONS][4];

}  // namespace

int PPPP__WaitForNextBlockInto(int handle, int channel, uint32_t ms, char* dest, int room) {
    WaitingReader& w = gWaitingReader[handle][channel & 3];
    // One reader of a channel at a time takes blocks this way; another one only waits.
    bool mine = w.dest == nullptr && dest != nullptr && room > 0;
    if (mine) {
        // Registered before the wait lets go of TheLock, so the receiving side sees the buffer as
        // soon as it can take the lock.
        w = {dest, room, 0};
    }
    PPPP__WaitForNextBlock(handle, channel, ms);
    if (!mine) {
        // The registration belongs to another reader here and must not be cleared.
        return 0;
    }
    int filled = w.filled;
    // Withdrawn under TheLock before returning, so nothing is written to dest once the caller has
    // it back.
    w = {};
    return filled;
}

bool PPPP__ReaderWaits(int handle, int channel) {
    return gWaitingReader[handle][channel & 3].dest != nullptr;
}

// Only moves data and counters; it signals nobody. The caller decides on the wake-up with
// PPPP__ReaderNeedsWaking. The channel must be 0 to 3, as it indexes the session's arrays
// unmasked.
int PPPP__HandToWaitingReader(int handle, int channel) {
    WaitingReader& w = gWaitingReader[handle][channel & 3];
    if (w.dest == nullptr) {
        return 0;
    }
    st_PPPP_SessionInfo& s = gSession[handle];
    __the_SLL& recv = s.LL_Recv[channel];
    int handed = 0;
    // A reader waits only once its staging buffer is used up, so the rest of a block that
    // does not fit whole can be staged there, as the reader itself stages it.
    while (w.filled < w.room && recv.head != nullptr &&
           static_cast<uint16_t>(recv.head->index) == s.NextReadIndex[channel] &&
           s.ReadPos[channel] >= s.ReadFill[channel]) {
        __the_SLL_Element* e = sll_Remove_ByNumber(&recv, 0);
        // Capped to the size of one ReadBuf row, which may have to hold the block.
        int n = static_cast<int>(e->size <= PPPP_BLOCK_MAX ? e->size : PPPP_BLOCK_MAX);
        // With room 2000, 1024 bytes already filled and a block of 1024, take is 976 and the last
        // 48 bytes are left for staging.
        int take = w.room - w.filled < n ? w.room - w.filled : n;
        std::memcpy(w.dest + w.filled, e->data, static_cast<size_t>(take));
        if (take < n) {
            // The block is staged whole and ReadPos skips the part already handed over; in the
            // example above ReadPos is 976 and ReadFill 1024. Unread staged bytes also end the
            // loop, which keeps the byte order.
            std::memcpy(s.ReadBuf[channel], e->data, static_cast<size_t>(n));
            s.ReadFill[channel] = static_cast<uint16_t>(n);
            s.ReadPos[channel] = static_cast<uint16_t>(take);
        }
        w.filled += take;
        handed += take;
        // The index is 16 bits wide and wraps from 65535 to 0; the loop casts the block's index
        // the same way before comparing.
        s.NextReadIndex[channel] = static_cast<uint16_t>(s.NextReadIndex[channel] + 1);
        // The block that was due has been taken, so no gap is being timed any more.
        s.GapTime[channel] = 0;
        sll_element_Free(e);
    }
    return handed;
}

bool PPPP__ReaderNeedsWaking(int handle, int channel) {
    const WaitingReader& w = gWaitingReader[handle][channel & 3];
    if (w.dest != nullptr && w.filled >= w.room) {
        return true;
    }
    const st_PPPP_SessionInfo& s = gSession[handle];
    const __the_SLL& recv = s.LL_Recv[channel];
    // Only the head counts: if block 7 is due and the head is block 8, there is a gap and the
    // reader sleeps on.
    return recv.head != nullptr &&
           static_cast<uint16_t>(recv.head->index) == s.NextReadIndex[channel];
}

namespace {

using Lock = PPPP__LockGuard;

}  // namespace

// Must run before PPPP__ClearSlot, whose memset would wipe the list heads and lose their elements.
void PPPP__FreeLists(st_PPPP_SessionInfo& s) {
    for (int ch = 0; ch < 4; ++ch) {
        sll_DeInit(&s.LL_Write[ch]);
        sll_DeInit(&s.LL_ToSend[ch]);
        sll_DeInit(&s.LL_Sent[ch]);
        sll_DeInit(&s.LL_Recv[ch]);
    }
}

uint32_t PPPP__NowSec() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Offset by one so that a valid time stamp is never 0 (0 means "none").
    return static_cast<uint32_t>(ts.tv_sec) + 1;
}

// A cleared slot has local 1 and remote 0, so a session uses 1024 until the peer's value is set to
// 1.
int PPPP__BlockSize(const st_PPPP_SessionInfo& s) {
    return (s.eProtoMTU_local == 1 && s.eProtoMTU_remote == 1) ? 1400 : 1024;
}

// Takes no lock itself; the reserve and release functions call it with TheLock held.
void PPPP__ClearSlot(int h) {
    st_PPPP_SessionInfo& s = gSession[h];
    std::memset(&s, 0, sizeof s);
    s.skt = -1;
    s.P2PReqResult = 1;
    s.LoginResult = 1;
    s.eProtoMTU_local = 1;
}

int PPPP__ReserveSlot(const char* prefix, const char* did) {
    // Held from the search to the claim, so two callers cannot be given the same slot.
    Lock lock;
    int found = -1;
    for (int i = 1; i <= PPPP_MAX_SESSIONS; ++i) {
        // Wraps round the table, and the slot handed out last is tried last, which puts off the
        // reuse of a recent handle.
        int h = (gLastHandle + i + PPPP_MAX_SESSIONS) % PPPP_MAX_SESSIONS;
        if (gSession[h].skt == -1) {
            found = h;
            break;
        }
    }
    if (found < 0) {
        PPPP_JX_DebugTrace(0x1, "%s] Max Number Session(%d) is reached!! \n",
                           did != nullptr ? did : "", PPPP_MAX_SESSIONS);
        return ERROR_PPPP_MAX_SESSION;
    }
    gLastHandle = found;
    PPPP__ClearSlot(found);
    st_PPPP_SessionInfo& s = gSession[found];
    // Marks the slot as taken before a real socket exists; at -1 another reservation could claim
    // it.
    s.skt = 0;
    // The flag is shared by all sessions, so this drops any break request made before the
    // reservation.
    gFlagUserBreakConnect = 0;
    // Longer texts are cut, to 7 characters here and 63 for the DID, and are still terminated.
    std::snprintf(s.prefix, sizeof s.prefix, "%s", prefix != nullptr ? prefix : "");
    std::snprintf(s.DID, sizeof s.DID, "%s", did != nullptr ? did : "");
    return found;
}

// Ignores a handle out of range. Threads that use the record must be done with it, because its
// lists are freed and its fields wiped.
void PPPP__ReleaseSlot(int h) {
    if (h < 0 || h >= PPPP_MAX_SESSIONS) {
        return;
    }
    Lock lock;
    PPPP__FreeLists(gSession[h]);
    PPPP__ClearSlot(h);
}

void PPPP__SetUpSlot(st_PPPP_SessionInfo& s, int skt, int boundPort, int8_t bCorD,
                     const sockaddr_in servers[3]) {
    s.skt = skt;
    s.MyLocalAddr.sin_family = AF_INET;
    s.MyLocalAddr.sin_port = htons(static_cast<uint16_t>(boundPort));
    inet_pton(AF_INET, gNetInfo.MyLanIP, &s.MyLocalAddr.sin_addr);
    s.MyWanAddr.sin_family = AF_INET;
    s.MyWanAddr.sin_port = htons(static_cast<uint16_t>(boundPort));
    inet_pton(AF_INET, gNetInfo.MyWanIP, &s.MyWanAddr.sin_addr);
    s.bCorD = bCorD;
    s.bSessionReady = 0;
    // The servers are copied, so the caller's array of three need not outlive the call.
    s.P2PAddr1 = servers[0];
    s.P2PAddr2 = servers[1];
    s.P2PAddr3 = servers[2];
}

namespace {
const char* addrText(const sockaddr_in& a, char* buf, size_t size) {
    return inet_ntop(AF_INET, &a.sin_addr, buf, static_cast<socklen_t>(size));
}
}  // namespace

void PPPP___Dump_Session_Info(int h) {
    if (h < 0 || h >= PPPP_MAX_SESSIONS) {
        return;
    }
    const st_PPPP_SessionInfo& s = gSession[h];
    // One buffer serves all addresses, so a trace call may format just one of them; a second in
    // the same call would overwrite the first.
    char t[INET_ADDRSTRLEN];
    PPPP_JX_DebugTrace(0x20, "-----Dump Session Info (Ver:0x%08X) Handle: %d -----\n",
                       PPPP_API_VERSION, h);
    PPPP_JX_DebugTrace(0x20, " skt=%d\n", s.skt);
    PPPP_JX_DebugTrace(0x20, " RemoteAddr: %s:%d\n", addrText(s.RemoteAddr, t, sizeof t),
                       ntohs(s.RemoteAddr.sin_port));
    PPPP_JX_DebugTrace(0x20, " MyLocalAddr: %s:%d\n", addrText(s.MyLocalAddr, t, sizeof t),
                       ntohs(s.MyLocalAddr.sin_port));
    PPPP_JX_DebugTrace(0x20, " MyWanAddr: %s:%d\n", addrText(s.MyWanAddr, t, sizeof t),
                       ntohs(s.MyWanAddr.sin_port));
    PPPP_JX_DebugTrace(0x20, " ConnectTime: %d sec before\n",
                       static_cast<int>(PPPP__NowSec()) - s.ConnectTime);
    PPPP_JX_DebugTrace(0x20, " DID: %s\n", s.DID);
    PPPP_JX_DebugTrace(0x20, " %s, ePacketRole=%d\n", s.bCorD == 0 ? "Client" : "Device",
                       s.ePacketRole);
    PPPP_JX_DebugTrace(0x20, " DRWAlgo: local=%d remote=%d\n", 1, s.nDRWAlgoRemote);
    PPPP_JX_DebugTrace(0x20, " MTU: local=%d remote=%d\n", s.eProtoMTU_local, s.eProtoMTU_remote);
    PPPP_JX_DebugTrace(0x20, " Connection Mode: %s\n", s.ConnectionMode == 0 ? "P2P" : "Relay");
    PPPP_JX_DebugTrace(0x20, " bExit_recv_proto %d\n", s.bExit_recv_proto);
    PPPP_JX_DebugTrace(0x20, " bSessionReady %d\n", s.bSessionReady);
    PPPP_JX_DebugTrace(0x20, " hthread_recv_proto %p\n",
                       reinterpret_cast<void*>(s.hthread_recv_proto));
    PPPP_JX_DebugTrace(0x20, " P2PAddr1: %s:%d\n", addrText(s.P2PAddr1, t, sizeof t),
                       ntohs(s.P2PAddr1.sin_port));
    PPPP_JX_DebugTrace(0x20, " P2PAddr2: %s:%d\n", addrText(s.P2PAddr2, t, sizeof t),
                       ntohs(s.P2PAddr2.sin_port));
    PPPP_JX_DebugTrace(0x20, " P2PAddr3: %s:%d\n", addrText(s.P2PAddr3, t, sizeof t),
                       ntohs(s.P2PAddr3.sin_port));
    PPPP_JX_DebugTrace(0x20, " RLYAddr: %s:%d\n", addrText(s.RLYAddr, t, sizeof t),
                       ntohs(s.RLYAddr.sin_port));
    PPPP_JX_DebugTrace(0x20, " P2PReqResult :%d, LoginResult :%d, RLYReqResult = %d\n",
                       s.P2PReqResult, s.LoginResult, s.RLYReqResult);
    PPPP_JX_DebugTrace(0x20, "-----End of Dummp Session Handle: %d -----\n\n\n", h);
}

// A null out only tests whether the name resolves. On failure out is left untouched.
int PPPP___ResolveHostName(const char* name, in_addr* out) {
    uint32_t ip = 0;
    if (name == nullptr || get_ipv4addr_byname(name, &ip) != 0) {
        PPPP_JX_DebugTrace(0x1, "%s_%d]  '%s' failed!!\n", __func__, __LINE__,
                           name != nullptr ? name : "");
        return ERROR_PPPP_FAIL_TO_RESOLVE_NAME;
    }
    if (out != nullptr) {
        out->s_addr = ip;
    }
    return 0;
}

// Rebuilds the dashes from the changes between letters and digits: "abcd123456efghi" becomes
// "ABCD-123456-EFGHI". It writes no terminator, so dst must come zeroed, and as a dash can precede
// each of 64 characters, it needs up to 128 bytes plus the terminator.
void PPPP__DIDFormat(const char* src, char* dst) {
    if (src == nullptr || dst == nullptr) {
        return;
    }
    int kind = 0;  // 0 start, 1 letters, 2 digits
    size_t out = 0;
    for (int i = 0; i < 64 && src[i] != '\0'; ++i) {
        unsigned char c = static_cast<unsigned char>(src[i]);
        if (c == '-') {
            // Dashes in the input are dropped, so dashed and undashed spellings give the same
            // result.
            continue;
        }
        if (std::isalpha(c)) {
            if (kind == 2) {
                dst[out++] = '-';
            }
            dst[out++] = static_cast<char>(std::toupper(c));
            kind = 1;
        } else if (std::isdigit(c)) {
            // A leading digit gets a dash too; such a result fails PPPP__CheckValidDID, which
            // wants a letter first.
            if (kind == 1 || kind == 0) {
                dst[out++] = '-';
            }
            dst[out++] = static_cast<char>(c);
            kind = 2;
        } else {
            break;
        }
    }
}

// Wants an upper-case letter first and exactly two dashes: "ABCD-123456-EFGHI" passes,
// "ABCD-123456" does not. The lengths of the parts are not checked.
int PPPP__CheckValidDID(const char* did) {
    if (did == nullptr || did[0] < 'A' || did[0] > 'Z') {
        return -1;
    }
    int dashes = 0;
    for (int i = 0; i < 64 && did[i] != '\0'; ++i) {
        char c = did[i];
        if (c == '-') {
            ++dashes;
        } else if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) {
            // Ends the scan; only the dashes counted up to here decide.
            break;
        }
    }
    return dashes == 2 ? 0 : -1;
}
