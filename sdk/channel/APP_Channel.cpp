// Connection records, the connect thread, initialisation and removal of devices.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "APP_ConnMap.h"
#include "ChannelInternal.h"
#include "platform/crypto/Crypto.h"

std::atomic<uint8_t> gs_bInit{0};
std::atomic<uint8_t> gs_bRunning{0};
std::atomic<uint8_t> gs_bCreateThread{0};
tagAPP_GLOBAL gs_sGlobal;
// Shared work buffer of APPT_send and the frame buffer of APP_send; both grow on demand.
std::vector<uint8_t> gs_pTmpBuf;
std::vector<uint8_t> gs_pSendBuf;

namespace {

const tagAPP_TRANSPORT kFacade = {JX_Connect, JX_Connect_Break_By};
std::atomic<const tagAPP_TRANSPORT*> gTransport{&kFacade};

void sleepMs(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Copies the caller's values into a record (new or refreshed); the map lock is held.
void fillRecord(tagAPP_CONN* c, const uint8_t* key, int keyLength, const uint8_t* auth,
                int32_t flags, const char* lanAddr) {
    std::snprintf(c->szLanIP, sizeof c->szLanIP, "%s", lanAddr != nullptr ? lanAddr : "");
    std::memcpy(c->auth, auth, APP_AUTH_SIZE);
    std::memset(c->key, 0, sizeof c->key);
    std::memcpy(c->key, key, static_cast<size_t>(keyLength));
    c->nKeyLen = keyLength;
    c->nConnectFlags = flags;
    c->bEncMsg = gs_sGlobal.env.nEncryMethodOfMsg;
    c->bEncAV = static_cast<uint8_t>(gs_sGlobal.env.nEncryMethodOfAV | auth[25]);
}

void ThreadConnect1(tagAPP_CONN* c) {
    std::lock_guard<std::mutex> recordLock(c->lock);
    c->bConnectStarted = 1;
    if (gs_bRunning && c->hSessionHandle < 0) {
        // The record may be refreshed by another APP_connect meanwhile: take a copy.
        char did[APP_DID_SIZE];
        char lan[APP_LAN_SIZE];
        int32_t flags;
        {
            std::lock_guard<std::mutex> mapLock(gs_sGlobal.mapLock);
            std::memcpy(did, c->szDID, sizeof did);
            std::memcpy(lan, c->szLanIP, sizeof lan);
            flags = c->nConnectFlags;
        }
        APP__reportState(did, E_CONN_STATUS_CONNECTING, E_CONN_MODE_UNKNOWN);
        const tagAPP_TRANSPORT* t = gTransport.load();
        int h =
            t->Connect(did, 0, 15, static_cast<uint32_t>(flags), lan[0] != '\0' ? lan : nullptr);
        if (h < 0) {
            APP__reportState(did, h == -6 ? E_CONN_STATUS_OFFLINE : E_CONN_STATUS_TIMEOUT,
                             c->nMode);
        } else {
            st_JX_SessionInfo info{};
            JX_CheckSessionInfo(h, &info);
            uint8_t mode = info.bMode != 0 ? E_CONN_MODE_RELAY : E_CONN_MODE_P2P;
            bool sendAuth;
            {
                std::lock_guard<std::mutex> mapLock(gs_sGlobal.mapLock);
                c->nMode = mode;
                sendAuth = c->auth[24] != 0;
                if (sendAuth) {
                    // Armed before the message goes out, so a quick answer is never missed.
                    c->nAuthDeadline = APP__nowMs() + APP_AUTH_TIMEOUT_MS;
                    c->bAuthPending = 1;
                }
                c->hSessionHandle = h;
                if (sendAuth) {
                    APP__sendMessage(c, nullptr, MSG_AUTH, reinterpret_cast<const char*>(c->auth),
                                     APP_AUTH_SIZE);
                }
            }
            // With authentication, state 10 or 2 follows the device's answer (receive thread).
            if (!sendAuth) {
                APP__reportState(did, E_CONN_STATUS_CONNECTED, mode);
            }
        }
    }
    // Last act under the record lock: a thread whose flag is clear touches no layer lock
    // again, so joining it never waits on one.
    c->bConnectRunning = 0;
}

// Starts the record's connect thread unless one runs; the map lock is held.
void startConnectThread(tagAPP_CONN* c) {
    if (c->bConnectRunning) {
        return;
    }
    if (c->connectThread.joinable()) {
        c->connectThread.join();  // ended: its running flag is clear
    }
    c->bConnectRunning = 1;
    c->bConnectStarted = 0;
    try {
        c->connectThread = std::thread(ThreadConnect1, c);
    } catch (const std::system_error&) {
        c->bConnectRunning = 0;
        return;
    }
    for (int i = 0; i < 10 && !c->bConnectStarted; ++i) {
        sleepMs(10);
    }
}

// Ends the record's connect thread, if one runs, and joins it. The break is repeated while
// the thread runs: a connect that had not yet reached the transport when the first break
// came would otherwise run its full course.
void stopConnectThread(tagAPP_CONN* c) {
    const tagAPP_TRANSPORT* t = gTransport.load();
    t->Connect_Break_By(c->szDID);
    int64_t lastBreak = APP__nowMs();
    while (c->bConnectRunning) {
        sleepMs(10);
        if (APP__nowMs() - lastBreak >= 200) {
            t->Connect_Break_By(c->szDID);
            lastBreak = APP__nowMs();
        }
    }
    { std::lock_guard<std::mutex> recordLock(c->lock); }
    if (c->connectThread.joinable()) {
        c->connectThread.join();
    }
}

void freeRecord(tagAPP_CONN* c) {
    // Records are created with new by APP_connect and owned by the map until here.
    std::unique_ptr<tagAPP_CONN> owned(c);
    if (owned->connectThread.joinable()) {
        owned->connectThread.join();
    }
}

}  // namespace

void APP__setTransport(const tagAPP_TRANSPORT* transport) {
    gTransport = transport != nullptr ? transport : &kFacade;
}

int64_t APP__nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void APP__reportState(const char* did, int32_t state, uint8_t mode) {
    APP_CB_MSG cb = gs_sGlobal.env.pCbMsg;
    if (cb == nullptr) {
        return;
    }
    uint8_t block[56] = {};
    std::memcpy(block, &state, 4);
    block[4] = mode;
    cb(did, MSG_CONN_STATUS, reinterpret_cast<const char*>(block), sizeof block, nullptr,
       APP_CHANNEL_FRAMED, gs_sGlobal.env.pMsgUserData);
}

tagAPP_CONN* APP__find(const char* did) {
    any_t value = nullptr;
    if (gs_sGlobal.map == nullptr || hashmapC_get(gs_sGlobal.map, did, &value) != MAP_OK) {
        return nullptr;
    }
    return static_cast<tagAPP_CONN*>(value);
}

int APP__closeSession(tagAPP_CONN* c) {
    int h;
    {
        std::lock_guard<std::mutex> mapLock(gs_sGlobal.mapLock);
        h = c->hSessionHandle.exchange(-1);
    }
    if (h >= 0) {
        JX_Close(h);
    }
    c->bAuthPending = 0;
    for (int i = 0; i < APP_BUFS; ++i) {
        c->fill[i] = 0;
        c->skip[i] = 0;
    }
    return h;
}

int APP_init(tagAPP_ENV env) {
    if (gs_bInit) {
        return 0;
    }
    gs_sGlobal.nExitedThreads = 255;
    gs_sGlobal.rc4Send = {};
    gs_sGlobal.rc4Recv = {};
    gs_sGlobal.env = env;
    gs_sGlobal.map = hashmapC_new();
    JX_Initialize();
    gs_pTmpBuf.assign(MAX_AV_BUF, 0);
    gs_pSendBuf.assign(APP_WORK_BUF, 0);
    gs_bInit = 1;
    return 0;
}

void APP_uninit() {
    if (!gs_bInit) {
        return;
    }
    gs_bInit = 0;
    gs_bRunning = 0;
    APP__joinRecvThreads();
    gs_bCreateThread = 0;
    // Every record leaves the map first, then its connect is broken and its thread joined
    // without any layer lock held (the thread may still be waiting for the map lock).
    std::vector<tagAPP_CONN*> records;
    {
        std::lock_guard<std::mutex> mapLock(gs_sGlobal.mapLock);
        int pos = 0;
        any_t value = nullptr;
        while (hashmapC_get_one(gs_sGlobal.map, &pos, &value) == MAP_OK) {
            records.push_back(static_cast<tagAPP_CONN*>(value));
            ++pos;
        }
        for (tagAPP_CONN* c : records) {
            hashmapC_remove(gs_sGlobal.map, c->szDID);
        }
    }
    for (tagAPP_CONN* c : records) {
        stopConnectThread(c);
        int h = c->hSessionHandle.exchange(-1);
        if (h >= 0) {
            JX_Close(h);
        }
        freeRecord(c);
    }
    {
        std::lock_guard<std::mutex> mapLock(gs_sGlobal.mapLock);
        hashmapC_free(gs_sGlobal.map);
        gs_sGlobal.map = nullptr;
    }
    JX_DeInitialize();
    std::vector<uint8_t>().swap(gs_pTmpBuf);
    std::vector<uint8_t>().swap(gs_pSendBuf);
}

uint32_t APP_getAPIVersion() {
    std::printf("JX_P2PSDK v%08X \n", JX_GetAPIVersion());
    return APP_API_VERSION;
}

int APP_setServInfo(const char* did, const char* serverList, const char* unused) {
    if (!gs_bInit) {
        return ERR_APP_NOT_INITIALIZED;
    }
    return JX_SetServInfo(did, serverList, unused);
}

int APP_connect(const char* did, const uint8_t* key, int keyLength, const uint8_t* auth,
                int32_t flags, const char* lanAddr) {
    if (!gs_bInit) {
        return ERR_APP_NOT_INITIALIZED;
    }
    if (auth == nullptr || did == nullptr || key == nullptr || keyLength < 0 ||
        keyLength > APP_KEY_SIZE || did[0] == '\0' || key[0] == '\0') {
        return ERR_APP_INVALID_ARG;
    }
    // An id or LAN address that does not fit its field is refused: cut short, it would name
    // another device or another host.
    if (std::strlen(did) >= APP_DID_SIZE ||
        (lanAddr != nullptr && std::strlen(lanAddr) >= APP_LAN_SIZE)) {
        return ERR_APP_INVALID_ARG;
    }
    std::lock_guard<std::mutex> mapLock(gs_sGlobal.mapLock);
    if (!gs_bCreateThread) {
        gs_bCreateThread = 1;
        APP__startRecvThreads();
    }
    int result = 0;
    tagAPP_CONN* c = APP__find(did);
    if (c != nullptr) {
        if (c->hSessionHandle >= 0) {
            return ERR_APP_ALREADY_CONNECTED;
        }
        fillRecord(c, key, keyLength, auth, flags, lanAddr);
    } else {
        auto record = std::make_unique<tagAPP_CONN>();
        record->nBufCapacity = MAX_AV_BUF;
        for (auto& b : record->buf) {
            b = std::make_unique<uint8_t[]>(MAX_AV_BUF);
        }
        record->sendWork = std::make_unique<uint8_t[]>(APP_WORK_BUF);
        record->decBuf0 = std::make_unique<uint8_t[]>(APP_WORK_BUF);
        record->decBuf23 = std::make_unique<uint8_t[]>(APP_WORK_BUF);
        std::snprintf(record->szDID, sizeof record->szDID, "%s", did);
        fillRecord(record.get(), key, keyLength, auth, flags, lanAddr);
        if (hashmapC_put(gs_sGlobal.map, record->szDID, record.get()) != MAP_OK) {
            return ERR_APP_INVALID_ARG;
        }
        c = record.release();  // owned by the map until removeSN or APP_uninit
    }
    if (result == 0) {
        startConnectThread(c);
    }
    return result;
}

int removeSN(const char* did) {
    std::lock_guard<std::mutex> recvLock(gs_sGlobal.recvLock);
    tagAPP_CONN* c;
    {
        // The record leaves the map at once: a connect of the same id meanwhile makes a new
        // record instead of starting a thread on one that is about to be freed.
        std::lock_guard<std::mutex> mapLock(gs_sGlobal.mapLock);
        c = APP__find(did);
        if (c == nullptr) {
            return -1;
        }
        hashmapC_remove(gs_sGlobal.map, c->szDID);
    }
    stopConnectThread(c);
    int h;
    {
        std::lock_guard<std::mutex> mapLock(gs_sGlobal.mapLock);
        h = c->hSessionHandle.exchange(-1);
    }
    if (h >= 0) {
        JX_Close(h);
    }
    freeRecord(c);
    return h;
}

int APP_disconnect(const char* did) {
    if (!gs_bInit) {
        return ERR_APP_NOT_INITIALIZED;
    }
    if (did == nullptr || did[0] == '\0') {
        return ERR_APP_INVALID_ARG;
    }
    char copy[APP_DID_SIZE + 1];
    std::snprintf(copy, sizeof copy, "%s", did);
    if (removeSN(copy) >= 0) {
        APP__reportState(copy, E_CONN_STATUS_DISCONNECT, E_CONN_MODE_UNKNOWN);
    }
    return 0;
}

int APP_LANSearchStart() {
    return ERR_APP_NOT_SUPPORTED;
}

int APP_LANSearchStop() {
    return ERR_APP_NOT_SUPPORTED;
}

int UTI_md5(const uint8_t* data, uint32_t length, uint8_t out[16]) {
    if (data == nullptr || out == nullptr) {
        return -1;
    }
    std::string digest =
        platform::md5(std::string_view(reinterpret_cast<const char*>(data), length));
    std::memcpy(out, digest.data(), 16);
    return 0;
}

int UTI_md5File(const char* path, char out[33]) {
    if (path == nullptr || out == nullptr) {
        return 0;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return 0;
    }
    std::string all;
    char piece[4096];
    while (in.read(piece, sizeof piece) || in.gcount() > 0) {
        all.append(piece, static_cast<size_t>(in.gcount()));
    }
    std::string hex = platform::md5Hex(all);
    std::memcpy(out, hex.c_str(), 33);
    return 1;
}
