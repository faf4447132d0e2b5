// The session table and the layer's shared state. Internal to the P2P layer: the connect,
// listen, receive-engine and data-channel code works on the same records. The data channel
// (PPPP_DataChannel.h) sits on this table; the table knows nothing of it.
#pragma once

#include <netinet/in.h>
#include <pthread.h>

#include <cstdint>

#include "PPPP_DRW.h"
#include "PPPP_HashMap.h"
#include "sdk_p2p.h"

#define PPPP_API_VERSION 0x03001803u
#define PPPP_BLOCK_MAX 1400
#define PPPP_ACK_MAX 82

struct st_PPPP_SessionInfo {
    sockaddr_in RemoteAddr;
    sockaddr_in MyLocalAddr;
    sockaddr_in MyWanAddr;
    sockaddr_in DevLanAddr;
    // A client's connect: the device's LAN address as its caller gave it (0 when none), and
    // what the connect asks for (PPPP_ASK_* bits, PPPP_Connect.h), which tell the set-up
    // engine which peers found on the LAN it may take.
    in_addr GivenLanIP;
    uint8_t AskBits;
    int32_t skt;
    int32_t ConnectTime;  // monotonic seconds
    // role and MTU byte, kept as separate fields
    int8_t bCorD;       // 0 client, otherwise device
    uint8_t bHelloAck;  // a server answered a hello
    uint8_t eProtoMTU_local;
    uint8_t eProtoMTU_remote;
    int8_t ConnectionMode;  // 0 P2P, otherwise relay
    uint8_t bExit_recv_proto;
    uint8_t bStop;
    uint8_t bSessionReady;
    uint8_t bTimedOut;
    uint8_t bClosedByPeer;
    uint8_t bClosedLocally;
    uint8_t bOutOfMemory;
    uint8_t AnswerBits;
    uint8_t bConnectBreak;
    uint8_t nDRWAlgoRemote;
    int32_t RlyPortTime;
    uint32_t nSendInterval_ms;
    uint32_t LastSendPass;
    pthread_t hthread_recv_proto;
    pthread_t hthread_recv_DRW;
    pthread_t hthread_send_DRW;
    uint8_t bRecvProtoStarted;
    uint8_t bDRWThreadsStarted;
    uint8_t bClosing;
    sockaddr_in P2PAddr1, P2PAddr2, P2PAddr3;
    sockaddr_in RLYAddr;
    uint8_t ePacketRole;
    int8_t P2PReqResult;
    int8_t LoginResult;
    int8_t RLYReqResult;
    char prefix[8];
    char DID[64];
    uint32_t serial;
    uint32_t MagicWord;
    __the_SLL LL_Write[4];
    __the_SLL LL_ToSend[4];
    __the_SLL LL_Sent[4];
    __the_SLL LL_Recv[4];
    uint16_t NextWriteIndex[4];
    uint16_t NextReadIndex[4];
    uint8_t WriteBuf[4][PPPP_BLOCK_MAX];
    uint8_t ReadBuf[4][PPPP_BLOCK_MAX];
    uint16_t WriteFill[4];
    uint16_t ReadPos[4];
    uint16_t ReadFill[4];
    uint16_t PendingAck[4][PPPP_ACK_MAX];
    uint16_t PendingAckCount[4];
    uint16_t SlidWindowSizeOffSet[4];
    uint32_t GapTime[4];  // monotonic seconds; 0 = no gap
    // What the data channel cost, for measuring it: blocks sent again, and blocks dropped
    // because the receive list was full (the reader had fallen behind).
    uint32_t DrwResent;
    uint32_t DrwRecvListFull;
    // Receive-loop counters, reset by the dispatch.
    uint16_t IdleCounter;
    uint16_t AliveCounter;
    uint32_t LastTimerStep;  // monotonic seconds
};

struct st_SmartP2P_NetInfo {
    uint8_t bFlagInternet;     // at least one server answered a hello
    uint8_t bFlagNetDetected;  // the detection started waiting for answers
    uint8_t bFlagServerHello;
    uint8_t NATType;
    char MyLanIP[16];
    char MyWanIP[16];
};

struct st_SDevInfo {
    int32_t state;  // 0 idle, above 0 running, 3 stop
    uint8_t shareBandwidth;
    uint8_t threadStarted;
    pthread_t thread;
    char prefix[8];
    uint32_t serial;
    char DID[64];
};

struct st_PPPP_ServerEntry {
    char key[32];
    char names[3][40];
    sockaddr_in addrs[3];
    int16_t sessionHandle;
};

extern st_PPPP_SessionInfo gSession[PPPP_MAX_SESSIONS];
extern pthread_mutex_t TheLock;
extern pthread_mutex_t g_lockDetectIpv4_6;
extern pthread_mutex_t g_lockWrite;
extern uint8_t gFlagInitialized;
extern uint8_t gFlagUserBreakConnect;
extern uint8_t gFlagUserBreakListen;
extern int32_t gListenTimeOut;
extern map_t gMapServer;
extern int32_t gLastHandle;
extern uint32_t gLastSuccessLoginTime;
extern int32_t gLastNetDetectTime;
extern st_SmartP2P_NetInfo gNetInfo;
extern st_SDevInfo gSDevInfo;
extern char* gCRCKey;

// Holds TheLock for a scope.
struct PPPP__LockGuard {
    PPPP__LockGuard() { pthread_mutex_lock(&TheLock); }
    ~PPPP__LockGuard() { pthread_mutex_unlock(&TheLock); }
    PPPP__LockGuard(const PPPP__LockGuard&) = delete;
    PPPP__LockGuard& operator=(const PPPP__LockGuard&) = delete;
};

// Monotonic seconds, used for every time-out and age in this layer.
uint32_t PPPP__NowSec();

// A reader of a channel waits at most ms milliseconds for the channel's next block; the
// data receive thread wakes it when that block arrives. Both with TheLock held (the wait
// releases it).
void PPPP__WaitForNextBlock(int handle, int channel, uint32_t ms);
void PPPP__NextBlockArrived(int handle, int channel);
// The same wait for a reader that has room for `room` more bytes at `dest`: while it waits,
// the data receive thread may put the channel's next blocks there itself (whole blocks, in
// order, as the reader would take them), so a reader that is slow to be woken does not let
// the list of unread blocks fill up. Returns the bytes put there. TheLock held.
int PPPP__WaitForNextBlockInto(int handle, int channel, uint32_t ms, char* dest, int room);
// Hands the channel's next blocks, while they are at the head of its list of unread blocks, to
// a reader waiting in PPPP__WaitForNextBlockInto, until its buffer is full (the rest of a
// block that does not fit whole is staged for its next read); the bytes handed over. TheLock
// held.
int PPPP__HandToWaitingReader(int handle, int channel);
// Whether a reader of the channel has something to wake for: the waiting reader's buffer is
// full, or the next block to read is on the list of unread blocks. A waiting reader that is
// still being handed blocks is left asleep: waking it would only make it take TheLock and
// wait again, and while it does it is handed nothing. TheLock held.
bool PPPP__ReaderNeedsWaking(int handle, int channel);
// Whether a reader of the channel waits in PPPP__WaitForNextBlockInto. TheLock held.
bool PPPP__ReaderWaits(int handle, int channel);

// Block size of a session: 1400 when both MTU classes are 1, else 1024.
int PPPP__BlockSize(const st_PPPP_SessionInfo& s);

// Zeroes a slot and sets the defaults of a cleared slot (socket -1).
void PPPP__ClearSlot(int handle);
// Reserves a free slot as a connect or listen does: searched from the slot after the last
// one handed out, zeroed with its defaults, socket 0. -17 when all are in use. Takes
// TheLock itself.
int PPPP__ReserveSlot(const char* prefix, const char* did);
// Gives a reserved slot back (socket closed by the caller). Takes TheLock itself.
void PPPP__ReleaseSlot(int handle);
// Sets a reserved slot up for its engine: its bound session socket, its own LAN and WAN
// addresses as this host last learnt them (both on the bound port), its side (bCorD: 0 a
// client, 1 a device) and its servers, not ready. TheLock held.
void PPPP__SetUpSlot(st_PPPP_SessionInfo& s, int skt, int boundPort, int8_t bCorD,
                     const sockaddr_in servers[3]);
// Frees the four lists of every channel of a record.
void PPPP__FreeLists(st_PPPP_SessionInfo& s);
// Traces the whole record of a session (called when a connect succeeds).
void PPPP___Dump_Session_Info(int handle);
// Resolves a host name or dotted address to IPv4 (network order); 0, or -7.
int PPPP___ResolveHostName(const char* name, in_addr* out);
// Network detection for PPPP_SetServInfo on an IPv6-only network; returns whether a server
// answered. Provided by the network-detection code.
int PPPP__NetworkDetectForServInfo(const char* did);
