// The connection layer's records, shared state and locks, used by its connect, send and
// receive code. Not part of the layer's interface.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "JX_API.h"
#include "RC4.h"
#include "sdk_channel.h"

#define APP_WORK_BUF 2048
#define APP_DID_SIZE 20
#define APP_LAN_SIZE 32
#define APP_KEY_SIZE 256
// How long the connect waits for the device's answer to MSG_AUTH.
#define APP_AUTH_TIMEOUT_MS 10000

// The transport calls the layer makes that tests may replace: opening a session and breaking
// an open attempt. Everything else goes to the transport facade directly.
struct tagAPP_TRANSPORT {
    int (*Connect)(const char* did, uint16_t port, int timeout_sec, uint32_t flags,
                   const char* lanAddr);
    int (*Connect_Break_By)(const char* did);
};
// nullptr restores the transport facade. Only while no connect runs.
void APP__setTransport(const tagAPP_TRANSPORT* transport);

// Index of a receive buffer: channel 0, 2 and 3.
enum { APP_BUF_CH0 = 0, APP_BUF_CH2 = 1, APP_BUF_CH3 = 2, APP_BUFS = 3 };

struct tagAPP_CONN {
    char szDID[APP_DID_SIZE] = {};
    int32_t nKeyLen = 0;
    char szLanIP[APP_LAN_SIZE] = {};
    uint8_t auth[APP_AUTH_SIZE] = {};
    uint8_t key[APP_KEY_SIZE] = {};
    // Written under the map lock; set to -1 only with the receive lock held as well, so a
    // receive step that found it open can use it until the step ends.
    std::atomic<int32_t> hSessionHandle{-1};
    int32_t nConnectFlags = 0;
    std::atomic<uint8_t> nMode{0};
    uint8_t bEncMsg = 0;
    uint8_t bEncAV = 0;
    std::atomic<uint8_t> bConnectRunning{0};
    int32_t nBufCapacity = MAX_AV_BUF;
    // Receive buffers and their fills, used only under the receive lock.
    std::unique_ptr<uint8_t[]> buf[APP_BUFS];
    int32_t fill[APP_BUFS] = {0, 0, 0};
    // Bytes still to come of a picture too large for its buffer, dropped as they arrive.
    int64_t skip[APP_BUFS] = {0, 0, 0};
    int32_t nLastHeadTag = 0;
    std::unique_ptr<uint8_t[]> sendWork;  // 2 KiB
    std::unique_ptr<uint8_t[]> decBuf0;   // 2 KiB
    std::unique_ptr<uint8_t[]> decBuf23;  // 2 KiB
    std::mutex lock;                      // held by the connect thread for its whole run
    std::atomic<uint8_t> bConnectStarted{0};
    std::thread connectThread;
    // Waiting for the device's answer to MSG_AUTH, until the deadline (steady ms).
    std::atomic<uint8_t> bAuthPending{0};
    std::atomic<int64_t> nAuthDeadline{0};
    // A frame that can never fit the receive buffer: the channel-0 thread ends the connection.
    std::atomic<uint8_t> bFatal{0};
};

struct tagAPP_GLOBAL {
    std::atomic<int32_t> nExitedThreads{0};
    RC4_CTX rc4Send{};
    RC4_CTX rc4Recv{};
    tagAPP_ENV env{};
    void* map = nullptr;
    std::mutex mapLock;
    std::mutex recvLock;
    std::mutex avCallbackLock;
    std::mutex cipherLock;
    std::mutex workLock;
};

extern std::atomic<uint8_t> gs_bInit;
extern std::atomic<uint8_t> gs_bRunning;
extern std::atomic<uint8_t> gs_bCreateThread;
extern tagAPP_GLOBAL gs_sGlobal;

int64_t APP__nowMs();
void APP__reportState(const char* did, int32_t state, uint8_t mode);
// Finds the record of an id; the map lock must be held.
tagAPP_CONN* APP__find(const char* did);
// Builds and sends one "HH01" frame on channel 0 with the map lock held.
int APP__sendMessage(tagAPP_CONN* c, const char* subDid, int32_t type, const char* buffer,
                     int32_t length);
// Closes the record's session with the receive lock held; returns the old handle.
int APP__closeSession(tagAPP_CONN* c);

// Parses what the buffer of one channel (APP_BUF_CH0, _CH2, _CH3) holds, as a receive
// thread does after a read; the receive lock is held or the record is private to the caller.
void APP__parseBuffer(tagAPP_CONN* c, int index);

// Receive threads (started on the first connect, ended by APP_uninit).
void APP__startRecvThreads();
void APP__joinRecvThreads();
// Removes a device: breaks its connect, waits for its connect thread, closes its session and
// frees its record. Returns the session handle it had, or -1.
int removeSN(const char* did);
