// The public calls of the P2P layer (sdk_p2p.h) that work on sessions: initialisation,
// servers, checks, reading, writing and closing.
#include "PPPP_Session.h"

#include <arpa/inet.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "PPPP_DataChannel.h"
#include "PPPP_Proto.h"
#include "PPPP_Socket.h"
#include "PPPP_Util.h"

namespace {

using Lock = PPPP__LockGuard;

bool initialized() {
    return pppp_load(gFlagInitialized) != 0;
}

// TheLock held.
bool validHandle(int h) {
    // A socket of -1 marks a free slot. A session that has ended keeps its socket until PPPP_Close
    // finishes, so its handle stays valid and the calls can still report why it ended.
    return h >= 0 && h < PPPP_MAX_SESSIONS && gSession[h].skt != -1;
}

// The reason a session ended, in the order the API reports them; 0 while it lives.
int endReason(const st_PPPP_SessionInfo& s) {
    // Several flags can be set at once, and the first match wins: a session that timed out and was
    // then closed here reports the local close.
    if (pppp_load(s.bClosedLocally)) {
        return ERROR_PPPP_SESSION_CLOSED_CALLED;
    }
    if (pppp_load(s.bOutOfMemory)) {
        return ERROR_PPPP_SESSION_CLOSED_INSUFFICIENT_MEMORY;
    }
    if (pppp_load(s.bTimedOut)) {
        return ERROR_PPPP_SESSION_CLOSED_TIMEOUT;
    }
    if (pppp_load(s.bClosedByPeer)) {
        return ERROR_PPPP_SESSION_CLOSED_REMOTE;
    }
    return 0;
}

// The key given to hashmap_put lies inside the entry, so this one free releases both. MAP_OK lets
// the walk go on to the next entry.
int freeServerEntry(char*, any_t value, any_t) {
    std::free(value);
    return MAP_OK;
}

// "p=" name[,name[,name]] ";" -> up to three names of at most 39 characters.
int parseServerText(const char* text, char names[3][40]) {
    // Returns -2 without a ';' and -5 when no "p=" comes before the first one. "p=a,b;" fills two
    // slots and leaves the third empty, "p=a,,b;" leaves the middle one empty, and a fourth name
    // is ignored. Longer names are cut to 39 characters.
    std::memset(names, 0, 3 * 40);
    const char* start = std::strstr(text, "p=");
    const char* end = std::strchr(text, ';');
    if (end == nullptr) {
        return -2;
    }
    if (start == nullptr || start > end) {
        return -5;
    }
    // Since "p=" begins before the ';', both its characters lie before it and the length cannot be
    // negative; "p=;" gives 0 and three empty names.
    start += 2;
    size_t len = static_cast<size_t>(end - start);
    if (len > 511) {
        len = 511;
    }
    char work[512];
    std::memcpy(work, start, len);
    work[len] = '\0';
    int slot = 0;
    char* p = work;
    while (slot < 3) {
        char* comma = std::strchr(p, ',');
        if (comma != nullptr) {
            *comma = '\0';
        }
        size_t n = strnlen(p, 39);
        std::memcpy(names[slot], p, n);
        names[slot][n] = '\0';
        ++slot;
        if (comma == nullptr) {
            break;
        }
        p = comma + 1;
    }
    return 0;
}

}  // namespace

uint32_t PPPP_GetAPIVersion() {
    return PPPP_API_VERSION;
}

int PPPP_Initialize(const char* initString) {
    JX_DEBUG_LEVEL = 0x4008847F;
    if (initString == nullptr) {
        return ERROR_PPPP_INVALID_PARAMETER;
    }
    DEBUG_LOGFILE[0] = '\0';
    PPPP_JX_DebugTrace(0x1, "PPPP_Initialize() Enter. Ver:0x%08X\n", PPPP_API_VERSION);
    Lock lock;
    // A repeated call succeeds without touching the sessions or the server map; only the debug
    // level and log path above are set again.
    if (!initialized()) {
        gLastNetDetectTime = 0;
        gLastSuccessLoginTime = 0;
        std::memset(&gSDevInfo, 0, sizeof gSDevInfo);
        gMapServer = hashmap_new();
        // A break asked of the previous run (JX_DeInitialize asks both) ends with it: left
        // set, it would end every network detection, listen and connect of this one at once.
        pppp_store(gFlagUserBreakConnect, uint8_t{0});
        pppp_store(gFlagUserBreakListen, uint8_t{0});
        for (int h = 0; h < PPPP_MAX_SESSIONS; ++h) {
            PPPP__ClearSlot(h);
        }
        std::memset(&gNetInfo, 0, sizeof gNetInfo);
        std::snprintf(gNetInfo.MyWanIP, sizeof gNetInfo.MyWanIP, "0.0.0.0");
        std::snprintf(gNetInfo.MyLanIP, sizeof gNetInfo.MyLanIP, "0.0.0.0");
        // Set last, because the other calls test this flag without TheLock and must not find the
        // map or the slots half prepared.
        pppp_store(gFlagInitialized, uint8_t{1});
        PPPP_JX_DebugTrace(0x1, "PPPP_Initialize() Exit.[l:%d]\n", __LINE__);
    }
    return ERROR_PPPP_SUCCESSFUL;
}

int PPPP_DeInitialize() {
    if (!initialized()) {
        return ERROR_PPPP_NOT_INITIALIZED;
    }
    PPPP_JX_DebugTrace(0x1, "PPPP_DeInitialize() Enter.[%s]\n", "");
    // Sessions are closed while the initialized flag is still set, since PPPP_ForceClose refuses
    // to work without it. TheLock covers only the look at the socket: closing joins the data
    // threads, which need that lock themselves.
    for (int h = 0; h < PPPP_MAX_SESSIONS; ++h) {
        int skt;
        {
            Lock lock;
            skt = gSession[h].skt;
        }
        if (skt >= 0) {
            PPPP_ForceClose(h);
        }
    }
    pppp_store(gFlagInitialized, uint8_t{0});
    if (gSDevInfo.threadStarted) {
        gSDevInfo.state = 3;
        pthread_join(gSDevInfo.thread, nullptr);
        gSDevInfo.threadStarted = 0;
    }
    gSDevInfo.state = 3;
    std::free(gCRCKey);
    gCRCKey = nullptr;
    {
        Lock lock;
        if (gMapServer != nullptr) {
            hashmap_iterate(gMapServer, freeServerEntry, nullptr);
            hashmap_free(gMapServer);
            gMapServer = nullptr;
        }
    }
    PPPP_JX_DebugTrace(0x1, "PPPP_DeInitialize() Exit.\n");
    return ERROR_PPPP_SUCCESSFUL;
}

// Stores up to three servers for one id, replacing those of an earlier call with the same id. It
// works in three stages: choose the IP version, parse and resolve the names into the entry, then
// probe the network if IPv6 was chosen.
int PPPP_SetServInfo(const char* did, const char* serverText) {
    if (!initialized()) {
        return ERROR_PPPP_NOT_INITIALIZED;
    }
    if (did == nullptr || serverText == nullptr || serverText[0] == '\0') {
        return ERROR_PPPP_INVALID_PARAMETER;
    }
    // The server entry's key holds 31 characters: a longer id would be stored cut, never
    // found again, and a new entry made on every call.
    if (strnlen(did, sizeof(st_PPPP_ServerEntry::key)) >= sizeof(st_PPPP_ServerEntry::key)) {
        return ERROR_PPPP_INVALID_PARAMETER;
    }
    pthread_mutex_lock(&g_lockDetectIpv4_6);
    // IPv4 is preferred: IPv6 is chosen only when the first probe fails and the second succeeds,
    // and with neither the choice is 0, IPv4.
    if (detect_IPV6_4(4) == 1) {
        g_isIPV6 = 0;
    } else if (detect_IPV6_4(6) == 1) {
        g_isIPV6 = 1;
    } else {
        g_isIPV6 = 0;
    }
    pthread_mutex_unlock(&g_lockDetectIpv4_6);

    char names[3][40];
    {
        // Held until all three slots are filled, so nobody holding TheLock sees an entry with new
        // names and old addresses. It is released before g_lockDetectIpv4_6 is taken again, so
        // this function never holds both.
        Lock lock;
        any_t found = nullptr;
        bool created = false;
        st_PPPP_ServerEntry* entry = nullptr;
        if (hashmap_get(gMapServer, did, &found) == MAP_OK) {
            entry = static_cast<st_PPPP_ServerEntry*>(found);
        } else {
            entry = static_cast<st_PPPP_ServerEntry*>(std::calloc(1, sizeof(st_PPPP_ServerEntry)));
            if (entry == nullptr) {
                return ERROR_PPPP_SESSION_CLOSED_INSUFFICIENT_MEMORY;
            }
            std::snprintf(entry->key, sizeof entry->key, "%s", did);
            // calloc leaves 0, which is a valid handle, so "no session" has to be written
            // explicitly.
            entry->sessionHandle = -1;
            // The map gets the entry's own copy of the id, because did belongs to the caller.
            if (hashmap_put(gMapServer, entry->key, entry) != MAP_OK) {
                std::free(entry);
                return ERROR_PPPP_SESSION_CLOSED_INSUFFICIENT_MEMORY;
            }
            created = true;
        }
        int rc = parseServerText(serverText, names);
        if (rc != 0) {
            // Names are parsed into a local array first, so a bad text leaves an existing entry as
            // it was. A new entry is taken out of the map before it is freed, because its key is
            // part of it.
            if (created) {
                hashmap_remove(gMapServer, entry->key);
                std::free(entry);
            }
            return rc;
        }
        for (int i = 0; i < 3; ++i) {
            std::memcpy(entry->names[i], names[i], 40);
            sockaddr_in& a = entry->addrs[i];
            if (names[i][0] == '\0') {
                std::memset(&a, 0, sizeof a);
                continue;
            }
            uint32_t ip = 0;
            // A failed lookup is not an error: the address already in the slot stays, which is 0
            // in a new entry.
            if (get_ipv4addr_byname(names[i], &ip) == 0) {
                a.sin_addr.s_addr = ip;
            }
            a.sin_family = AF_INET;
            a.sin_port = htons(60722);
        }
    }
    pthread_mutex_lock(&g_lockDetectIpv4_6);
    if (g_isIPV6 == 1 || g_isIPV6 == -1) {
        int answered = PPPP__NetworkDetectForServInfo(did);
        gLastNetDetectTime = 0;
        // With no answer over IPv6 the choice falls back to IPv4.
        if (!answered) {
            g_isIPV6 = 0;
        }
    }
    pthread_mutex_unlock(&g_lockDetectIpv4_6);
    return ERROR_PPPP_SUCCESSFUL;
}

// Counts ids, not servers: one entry holds up to three names.
int PPPP_p2pServNumGet() {
    if (!initialized()) {
        return ERROR_PPPP_NOT_INITIALIZED;
    }
    Lock lock;
    return hashmap_length(gMapServer);
}

int PPPP_Connect_Break() {
    if (!initialized()) {
        return ERROR_PPPP_NOT_INITIALIZED;
    }
    pppp_store(gFlagUserBreakConnect, uint8_t{1});
    return ERROR_PPPP_SUCCESSFUL;
}

int PPPP_Listen_Break() {
    if (!initialized()) {
        return ERROR_PPPP_NOT_INITIALIZED;
    }
    pppp_store(gFlagUserBreakListen, uint8_t{1});
    pppp_store(gListenTimeOut, int32_t{0});
    return ERROR_PPPP_SUCCESSFUL;
}

// Fills info only for a living session; on an error it is left untouched. An ended session returns
// its reason here but still has to be closed to free its slot.
int PPPP_Check(int h, st_PPPP_SessionCheck* info) {
    if (!initialized()) {
        return ERROR_PPPP_NOT_INITIALIZED;
    }
    if (info == nullptr) {
        return ERROR_PPPP_INVALID_PARAMETER;
    }
    Lock lock;
    if (!validHandle(h)) {
        return ERROR_PPPP_INVALID_SESSION_HANDLE;
    }
    const st_PPPP_SessionInfo& s = gSession[h];
    if (int reason = endReason(s)) {
        return reason;
    }
    std::memset(info, 0, sizeof *info);
    info->Skt = s.skt;
    info->RemoteAddr = s.RemoteAddr;
    info->MyLocalAddr = s.MyLocalAddr;
    info->MyWanAddr = s.MyWanAddr;
    // The slot keeps the moment of connecting and the caller gets the age: connected at 1000 and
    // asked at 1090 gives 90 seconds.
    info->ConnectTime = static_cast<int32_t>(PPPP__NowSec()) - s.ConnectTime;
    std::memcpy(info->DID, s.DID, sizeof info->DID);
    info->bCorD = s.bCorD == 0 ? 0 : (s.bCorD == 1 ? 1 : -1);
    info->bMode = static_cast<uint8_t>(s.ConnectionMode);
    return ERROR_PPPP_SUCCESSFUL;
}

// The write size adds up the three lists but leaves out bytes still gathering in WriteBuf. The
// read size is the received list plus the unread rest of the staged block: 2048 listed, ReadFill
// 1024 and ReadPos 1000 give 2072. Listed blocks may lie behind a missing one, so a read can
// deliver less than this.
int PPPP_Check_Buffer(int h, uint8_t channel, uint32_t* writeSize, uint32_t* readSize) {
    if (!initialized()) {
        return ERROR_PPPP_NOT_INITIALIZED;
    }
    if (channel > 3) {
        return ERROR_PPPP_INVALID_PARAMETER;
    }
    Lock lock;
    if (!validHandle(h)) {
        return ERROR_PPPP_INVALID_SESSION_HANDLE;
    }
    const st_PPPP_SessionInfo& s = gSession[h];
    if (int reason = endReason(s)) {
        return reason;
    }
    if (writeSize != nullptr) {
        *writeSize =
            static_cast<uint32_t>(s.LL_Write[channel].TotalSize + s.LL_ToSend[channel].TotalSize +
                                  s.LL_Sent[channel].TotalSize);
    }
    if (readSize != nullptr) {
        *readSize = static_cast<uint32_t>(s.LL_Recv[channel].TotalSize) +
                    (s.ReadFill[channel] - s.ReadPos[channel]);
    }
    return ERROR_PPPP_SUCCESSFUL;
}

// Gathers bytes in WriteBuf and queues them in whole blocks. With a block of 1024, 1000 bytes
// staged and 2100 written, 24 bytes complete the first block, two more are queued straight from
// data, and 28 stay staged. A block that is just filled stays staged too, until a later write or
// the sending side takes it.
int PPPP_Write(int h, uint8_t channel, const char* data, int length) {
    if (!initialized()) {
        return ERROR_PPPP_NOT_INITIALIZED;
    }
    if (channel > 3 || data == nullptr || length <= 0) {
        return ERROR_PPPP_INVALID_PARAMETER;
    }
    Lock lock;
    if (!validHandle(h)) {
        return ERROR_PPPP_INVALID_SESSION_HANDLE;
    }
    st_PPPP_SessionInfo& s = gSession[h];
    if (int reason = endReason(s)) {
        return reason;
    }
    const auto* bytes = reinterpret_cast<const uint8_t*>(data);
    int block = PPPP__BlockSize(s);
    int fill = s.WriteFill[channel];
    if (length <= block - fill) {
        std::memcpy(s.WriteBuf[channel] + fill, bytes, static_cast<size_t>(length));
        s.WriteFill[channel] = static_cast<uint16_t>(fill + length);
        return length;
    }
    // Part of the data may already be queued by now, so the stream cannot simply go on. The
    // session is marked as ended, and later calls report the same error through endReason.
    auto fail = [&]() {
        PPPP_JX_DebugTrace(0x1, "PPPP_Write_Block failed, memory allocate failed\n");
        pppp_store(s.bStop, uint8_t{1});
        pppp_store(s.bOutOfMemory, uint8_t{1});
        return ERROR_PPPP_SESSION_CLOSED_INSUFFICIENT_MEMORY;
    };
    int offset = block - fill;
    std::memcpy(s.WriteBuf[channel] + fill, bytes, static_cast<size_t>(offset));
    if (PPPP_Write_Block(h, channel, s.WriteBuf[channel], block) < 0) {
        return fail();
    }
    s.WriteFill[channel] = 0;
    while (length - offset >= block) {
        if (PPPP_Write_Block(h, channel, bytes + offset, block) < 0) {
            return fail();
        }
        offset += block;
    }
    int tail = length - offset;
    std::memcpy(s.WriteBuf[channel], bytes + offset, static_cast<size_t>(tail));
    s.WriteFill[channel] = static_cast<uint16_t>(tail);
    return length;
}

// Delivers up to *size bytes in order: first the rest of the staged block, then blocks from the
// received list, waiting for more until the time-out. On return *size is the count delivered,
// which can be above 0 even with an error code, so callers must look at it before dropping the
// data.
int PPPP_Read(int h, uint8_t channel, char* buffer, int* size, uint32_t timeout_ms) {
    if (!initialized()) {
        if (size != nullptr) {
            *size = 0;
        }
        return ERROR_PPPP_NOT_INITIALIZED;
    }
    if (channel > 3 || buffer == nullptr || size == nullptr || *size <= 0) {
        if (size != nullptr) {
            *size = 0;
        }
        return ERROR_PPPP_INVALID_PARAMETER;
    }
    const int wanted = *size;
    int got = 0;
    // A bad handle borrows slot 0 only so that the reference can be formed; validHandle turns it
    // away before the slot is used.
    st_PPPP_SessionInfo& s = gSession[h >= 0 && h < PPPP_MAX_SESSIONS ? h : 0];
    {
        Lock lock;
        // Closed here or out of memory ends a read at once; a time-out or the peer's close only
        // once what arrived before it is read.
        int early = !validHandle(h) ? ERROR_PPPP_INVALID_SESSION_HANDLE : 0;
        if (early == 0 && (pppp_load(s.bClosedLocally) || pppp_load(s.bOutOfMemory))) {
            early = endReason(s);
        }
        if (early != 0) {
            *size = 0;
            return early;
        }
        int avail = s.ReadFill[channel] - s.ReadPos[channel];
        if (avail >= wanted) {
            std::memcpy(buffer, s.ReadBuf[channel] + s.ReadPos[channel],
                        static_cast<size_t>(wanted));
            s.ReadPos[channel] = static_cast<uint16_t>(s.ReadPos[channel] + wanted);
            return ERROR_PPPP_SUCCESSFUL;
        }
        if (avail > 0) {
            std::memcpy(buffer, s.ReadBuf[channel] + s.ReadPos[channel],
                        static_cast<size_t>(avail));
            got = avail;
        }
        // Equal positions mean nothing is staged. The loop below relies on this, as it may
        // overwrite ReadBuf with a later block.
        s.ReadPos[channel] = s.ReadFill[channel];
    }

    // The time-out is counted in real time (microseconds): each step waits up to 10 ms,
    // but wakes as soon as the next block of the channel arrives.
    int64_t remainingUs = (timeout_ms < 10 ? 10 : static_cast<int64_t>(timeout_ms)) * 1000;
    const uint32_t startSec = PPPP__NowSec();
    bool stoppedByFlag = false;
    // Blocks in order are taken off the list under TheLock and copied out after it is
    // released, so the receive thread can go on storing blocks meanwhile.
    struct Taken {
        __the_SLL_Element* e;
        int at;    // where in the caller's buffer
        int take;  // how many of its bytes
    };
    constexpr int kTakeMax = 64;
    Taken taken[kTakeMax];
    // Time is charged in steps of about 10 ms, and only to steps that found no block. A time-out
    // of 25 ms therefore allows two full waits and stops with 5 ms left, while 0 is raised to 10
    // ms and gives one pass without waiting.
    while (remainingUs >= 10000 && got < wanted) {
        bool empty = false;
        const uint32_t stepStart = getTickCount_ns();  // microseconds
        int nTaken = 0;
        {
            Lock lock;
            __the_SLL& recv = s.LL_Recv[channel];
            int planned = got;
            // Takes only an unbroken run of numbers. Both sides are 16 bits wide, so block 0
            // correctly follows block 65535. At most 64 blocks are taken per turn, and a larger
            // read comes round again.
            while (planned < wanted && nTaken < kTakeMax && recv.head != nullptr &&
                   static_cast<uint16_t>(recv.head->index) == s.NextReadIndex[channel]) {
                __the_SLL_Element* e = sll_Remove_ByNumber(&recv, 0);
                int n = static_cast<int>(e->size <= PPPP_BLOCK_MAX ? e->size : PPPP_BLOCK_MAX);
                s.NextReadIndex[channel] = static_cast<uint16_t>(s.NextReadIndex[channel] + 1);
                s.GapTime[channel] = 0;
                int take = wanted - planned < n ? wanted - planned : n;
                // What the caller does not take now stays staged for the next read.
                if (take < n) {
                    std::memcpy(s.ReadBuf[channel], e->data, static_cast<size_t>(n));
                }
                // Only the last block of a run can be taken in part, so one staging buffer is
                // enough. For 1500 bytes from blocks of 1024, the second gives 476 and ReadPos 476
                // of ReadFill 1024 leaves 548. A block taken whole makes the two equal.
                s.ReadFill[channel] = static_cast<uint16_t>(n);
                s.ReadPos[channel] = static_cast<uint16_t>(take);
                taken[nTaken++] = {e, planned, take};
                planned += take;
            }
            if (nTaken == 0) {
                if (got >= wanted) {
                    break;
                }
                if (pppp_load(s.bClosedLocally) || pppp_load(s.bOutOfMemory)) {
                    stoppedByFlag = true;
                    break;
                }
                // No block in order is available: a session that has ended has nothing more to
                // give.
                if (pppp_load(s.bTimedOut) || pppp_load(s.bClosedByPeer)) {
                    stoppedByFlag = true;
                    break;
                }
                if (recv.head == nullptr) {
                    s.GapTime[channel] = 0;
                    empty = true;
                } else {
                    // Blocks have arrived, but the expected one is missing, for example 8 is here
                    // and 7 is not. GapTime notes when this was first seen, with 0 meaning no gap;
                    // after 6 seconds the session counts as timed out.
                    uint32_t now = PPPP__NowSec();
                    if (s.GapTime[channel] == 0) {
                        s.GapTime[channel] = now;
                    } else if (now - s.GapTime[channel] >= 6) {
                        PPPP_JX_DebugTrace(0x1,
                                           "Packet No=%d is received within %d sec, so "
                                           "ERROR_PPPP_SESSION_CLOSED_TIMEOUT\n",
                                           s.NextReadIndex[channel], 6);
                        pppp_store(s.bTimedOut, uint8_t{1});
                        stoppedByFlag = true;
                        break;
                    }
                }
                (void)empty;
                if (timeout_ms != 0) {
                    // All taken so far is copied out, and nothing is staged: the receive thread
                    // may put whole blocks after it.
                    got += PPPP__WaitForNextBlockInto(h, channel, 10, buffer + got, wanted - got);
                }
            }
        }
        if (nTaken > 0) {
            for (int i = 0; i < nTaken; ++i) {
                std::memcpy(buffer + taken[i].at, taken[i].e->data,
                            static_cast<size_t>(taken[i].take));
                // Taking a block off the list made this call its owner, so it is freed here once
                // its bytes are copied.
                sll_element_Free(taken[i].e);
                got += taken[i].take;
            }
            continue;  // take what came meanwhile before waiting
        }
        remainingUs -=
            timeout_ms != 0 ? static_cast<int64_t>(getTickCount_ns() - stepStart) : 10000;
        // A second limit by the clock, in whole seconds: for 500 ms the allowance is 1, so the
        // loop ends once the counter has moved by 2.
        if (timeout_ms != 0 && PPPP__NowSec() - startSec > timeout_ms / 1000 + 1) {
            std::printf("Trouble!! sleep time is too long\n");
            break;
        }
    }
    *size = got;
    if (got >= wanted) {
        return ERROR_PPPP_SUCCESSFUL;
    }
    // Running out of time with some bytes read is a success with a smaller *size; only an empty
    // result is a time-out.
    if (!stoppedByFlag) {
        return got == 0 ? ERROR_PPPP_TIME_OUT : ERROR_PPPP_SUCCESSFUL;
    }
    // The same order as every other call reports an ended session in.
    return endReason(s);
}

// Throws away everything unread, unsent and unacknowledged on one channel and starts its numbering
// again. PPPP_Read then expects block 0, so the peer has to restart its numbering as well. Channel
// 0 cannot be reset.
int PPPP_ResetBuffer(int h, uint8_t channel) {
    if (!initialized()) {
        return ERROR_PPPP_NOT_INITIALIZED;
    }
    if (channel < 1 || channel > 3) {
        return ERROR_PPPP_INVALID_PARAMETER;
    }
    Lock lock;
    if (!validHandle(h)) {
        return ERROR_PPPP_INVALID_SESSION_HANDLE;
    }
    std::printf("PPPP_ResetBuffer SessionHandle=%d nChannel=%d\n", h, channel);
    st_PPPP_SessionInfo& s = gSession[h];
    sll_Reset(&s.LL_Recv[channel], PPPP_DRW_MODULUS);
    sll_Reset(&s.LL_Sent[channel], PPPP_DRW_MODULUS);
    sll_Reset(&s.LL_ToSend[channel], PPPP_DRW_MODULUS);
    sll_Reset(&s.LL_Write[channel], PPPP_DRW_MODULUS);
    s.NextReadIndex[channel] = 0;
    s.ReadPos[channel] = 0;
    s.ReadFill[channel] = 0;
    std::memset(s.PendingAck[channel], 0, sizeof s.PendingAck[channel]);
    s.PendingAckCount[channel] = 0;
    s.WriteFill[channel] = 0;
    std::memset(s.WriteBuf[channel], 0, sizeof s.WriteBuf[channel]);
    return ERROR_PPPP_SUCCESSFUL;
}

// Closes in a fixed order: refuse new reads and writes, let queued data drain, tell the peer, stop
// and join the threads, free the lists, and only then release the slot. It blocks as long as
// draining takes.
int PPPP_Close(int h) {
    PPPP_JX_DebugTrace(0x1, "PPPP_Close() Enter.[%s]\n", "");
    if (!initialized()) {
        return ERROR_PPPP_NOT_INITIALIZED;
    }
    bool threads = false;
    {
        Lock lock;
        // A second close of the same session while the first one drains is refused, so
        // the data threads are joined exactly once.
        if (!validHandle(h) || gSession[h].bClosing) {
            return ERROR_PPPP_INVALID_SESSION_HANDLE;
        }
        gSession[h].bClosing = 1;
        pppp_store(gSession[h].bClosedLocally, uint8_t{1});
        threads = pppp_load(gSession[h].bDRWThreadsStarted) != 0;
    }
    st_PPPP_SessionInfo& s = gSession[h];
    // Without data threads nothing would ever drain the lists.
    if (threads) {
        // Waits on each channel until nothing is staged, queued or in the sent list. TheLock is
        // released between looks so that the data threads can empty the lists, and bStop ends the
        // wait when they are not going to.
        for (int ch = 0; ch < 4; ++ch) {
            for (;;) {
                bool pending;
                {
                    Lock lock;
                    pending = s.WriteFill[ch] > 0 || s.LL_Write[ch].ListCount > 0 ||
                              s.LL_ToSend[ch].ListCount > 0 || s.LL_Sent[ch].ListCount > 0;
                }
                if (!pending || pppp_load(s.bStop)) {
                    break;
                }
                mSecSleep(10);
            }
        }
    }
    sockaddr_in remote;
    {
        Lock lock;
        remote = s.RemoteAddr;
    }
    if (remote.sin_addr.s_addr != 0 && s.skt >= 0) {
        PPPP_Proto_Send_Close(s.skt, &remote);
    }
    pppp_store(s.bStop, uint8_t{1});
    if (threads) {
        // Joined without TheLock: a thread waiting for it could never finish.
        pthread_join(s.hthread_recv_DRW, nullptr);
        pthread_join(s.hthread_send_DRW, nullptr);
    }
    int skt;
    {
        Lock lock;
        // Safe from the data threads only now that they have been joined.
        PPPP__FreeLists(s);
        skt = s.skt;
    }
    if (skt > 0) {
        close(skt);
    }
    {
        Lock lock;
        // Done last, since -1 is what makes the slot count as free; until then bClosing keeps a
        // second close out.
        s.skt = -1;
        s.bClosing = 0;
        pppp_store(s.bDRWThreadsStarted, uint8_t{0});
    }
    PPPP_JX_DebugTrace(0x1, "PPPP_Close() Exit.[%s]\n", "");
    return ERROR_PPPP_SUCCESSFUL;
}

// Closes without draining: bStop is set first, so PPPP_Close leaves its waiting loop at once and
// unsent data is lost. If another thread is already draining this session, the flag cuts that wait
// short too, and this call returns the invalid-handle error while the other one finishes.
int PPPP_ForceClose(int h) {
    PPPP_JX_DebugTrace(0x1, "PPPP_ForceClose() Enter.\n");
    if (!initialized()) {
        return ERROR_PPPP_NOT_INITIALIZED;
    }
    {
        Lock lock;
        if (!validHandle(h)) {
            return ERROR_PPPP_INVALID_SESSION_HANDLE;
        }
        pppp_store(gSession[h].bClosedLocally, uint8_t{1});
        pppp_store(gSession[h].bStop, uint8_t{1});
    }
    int rc = PPPP_Close(h);
    PPPP_JX_DebugTrace(0x1, "PPPP_ForceClose() Exit.\n");
    return rc == ERROR_PPPP_INVALID_SESSION_HANDLE ? rc : ERROR_PPPP_SUCCESSFUL;
}

int PPPP_Share_Bandwidth(uint8_t flag) {
    if (!initialized()) {
        return ERROR_PPPP_NOT_INITIALIZED;
    }
    gSDevInfo.shareBandwidth = flag;
    if (gSDevInfo.state > 0) {
        gSDevInfo.state = 3;
        if (gSDevInfo.threadStarted) {
            pthread_join(gSDevInfo.thread, nullptr);
            // Cleared so that PPPP_DeInitialize does not join the same thread a second time.
            gSDevInfo.threadStarted = 0;
        }
    }
    return ERROR_PPPP_SUCCESSFUL;
}

int PPPP_LoginStatus_Check(uint8_t* loggedIn) {
    if (!initialized()) {
        return ERROR_PPPP_NOT_INITIALIZED;
    }
    if (loggedIn == nullptr) {
        return ERROR_PPPP_INVALID_PARAMETER;
    }
    // Logged in means a success within the last 60 seconds: an age of 60 gives 1 and 61 gives 0. A
    // stored 0 means no login yet, and a time ahead of the clock wraps to a huge age and gives 0.
    uint32_t last = pppp_load(gLastSuccessLoginTime);
    *loggedIn = (last != 0 && static_cast<uint32_t>(time(nullptr)) - last < 61) ? 1 : 0;
    return ERROR_PPPP_SUCCESSFUL;
}

int PPPP_QueryDID() {
    return -1;
}

int PPPP_ConnectByServer() {
    return ERROR_PPPP_INVALID_PARAMETER;
}
