// The three receive threads (data channels 0, 2 and 3) and the frame parsers.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "APP_ConnMap.h"
#include "ChannelInternal.h"

namespace {

std::thread gRecvThreads[3];

constexpr int32_t kHead = APP_HEAD_SIZE;  // nSIZE_AV_HEAD
// The largest audio/video frame that is dropped, rather than taken for a broken stream, when it
// cannot fit the receive buffer (an 8K picture is about 1 MiB): the session goes on without it.
constexpr int64_t kLargestDroppedFrame = 64 << 20;

uint32_t le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

uint32_t tagOf(const char* t) {
    return le32(reinterpret_cast<const uint8_t*>(t));
}

const uint32_t kHH01 = tagOf("HH01");
const uint32_t kHH02 = tagOf("HH02");
const uint32_t kHH03 = tagOf("HH03");
const uint32_t kHH04 = tagOf("HH04");

// Session errors that end a connection.
bool endsSession(int n) {
    return n == -20 || (n >= -14 && n <= -11) || n == -8 || n == -5 || n == -4;
}

void sleepMs(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Decrypts the first bytes of a payload in place with a fresh key schedule; receive lock held.
void decryptInPlace(const tagAPP_CONN* c, uint8_t* p, size_t n) {
    if (n > 0 && RC4_SetKey(&gs_sGlobal.rc4Recv, c->key, static_cast<size_t>(c->nKeyLen))) {
        RC4_Crypt(&gs_sGlobal.rc4Recv.dec, p, p, n);
    }
}

// Position of the first "HH0" in [p, p + n), or -1. A trailing "H" or "HH" counts as a
// possible start when `partial` is set.
int32_t findHead(const uint8_t* p, int32_t n, bool partial) {
    for (int32_t k = 0; k < n; ++k) {
        int32_t left = n - k;
        if (left >= 3) {
            if (p[k] == 'H' && p[k + 1] == 'H' && p[k + 2] == '0') {
                return k;
            }
        } else if (partial && p[k] == 'H' && (left == 1 || p[k + 1] == 'H')) {
            return k;
        }
    }
    return -1;
}

// How many bytes to skip from an unusable head at `p`: up to the next "HH0" after its first
// byte, or everything but a possible head start at the end.
int32_t resyncSkip(const uint8_t* p, int32_t left) {
    int32_t k = findHead(p + 1, left - 1, true);
    return k < 0 ? left : k + 1;
}

void deliverMessage(tagAPP_CONN* c, uint8_t* frame, uint32_t length) {
    tagMSG_HEAD head;
    std::memcpy(&head, frame, sizeof head);
    uint8_t* payload = frame + kHead;
    const uint16_t type = head.nMsgType;
    if (type == MSG_AUTH_RESP) {
        c->bAuthPending = 0;
        if (length >= 1 && payload[0] == 0) {
            APP__reportState(c->szDID, E_CONN_STATUS_CONNECTED, c->nMode);
        } else {
            JX_DebugTrace(" ThreadRecv] sn=%s MSG_AUTH_RESP.nResult=%d E_CONN_STATUS_WRONG_TOKEN\n",
                          c->szDID, length >= 1 ? payload[0] : -1);
            // A refused token leaves no session open behind it.
            APP__closeSession(c);
            APP__reportState(c->szDID, E_CONN_STATUS_WRONG_TOKEN, c->nMode);
        }
        return;
    }
    if (type == MSG_CONN_STATUS) {
        int32_t state = 0;
        std::memcpy(&state, payload, std::min<uint32_t>(length, 4));
        APP__reportState(c->szDID, state, c->nMode);
        return;
    }
    APP_CB_MSG cb = gs_sGlobal.env.pCbMsg;
    if (cb != nullptr) {
        char sub[sizeof head.szSubDID + 1] = {};
        std::memcpy(sub, head.szSubDID, sizeof head.szSubDID);
        cb(c->szDID, type, reinterpret_cast<const char*>(payload), length, sub, head.nChannel,
           gs_sGlobal.env.pMsgUserData);
    }
}

void deliverAV(tagAPP_CONN* c, const uint8_t* frame, uint32_t size, uint8_t channel, bool avLock) {
    APP_CB_AV cb = gs_sGlobal.env.pCbAv;
    if (cb == nullptr) {
        return;
    }
    if (avLock) {
        std::lock_guard<std::mutex> lock(gs_sGlobal.avCallbackLock);
        cb(c->szDID, reinterpret_cast<const char*>(frame), size, gs_sGlobal.env.pAvUserData,
           channel);
    } else {
        cb(c->szDID, reinterpret_cast<const char*>(frame), size, gs_sGlobal.env.pAvUserData,
           channel);
    }
}

// Parses the buffered bytes of one channel (0, 2 or 3); receive lock held. A frame that can
// never fit the buffer marks the connection for ending.
void parse(tagAPP_CONN* c, int index) {
    uint8_t* buf = c->buf[index].get();
    int32_t& fill = c->fill[index];
    const int channel = index == APP_BUF_CH0 ? 0 : index == APP_BUF_CH2 ? 2 : 3;
    int32_t pos = 0;
    int32_t left = fill;
    bool fatal = false;
    while (gs_bRunning && left >= kHead) {
        uint8_t* p = buf + pos;
        const uint32_t tag = le32(p);
        c->nLastHeadTag = static_cast<int32_t>(tag);
        if (c->hSessionHandle < 0) {
            break;
        }
        int64_t frameLength = -1;  // payload length of a known head
        if (tag == kHH01 && channel == 0) {
            frameLength = le32(p + 8);
        } else if (tag == kHH02) {
            frameLength = static_cast<int32_t>(le32(p + 12));
        } else if (tag == kHH03) {
            frameLength = static_cast<int32_t>(le32(p + 8));
        } else if (tag == kHH04 && channel == 3) {
            frameLength = static_cast<int32_t>(le32(p + 4));
        } else if (channel == 0 && c->auth[24] == 0) {
            // Older device: the 4-byte prefix form.
            const int32_t length = p[0] | (p[1] << 8) | (p[2] << 16);
            if (4 + length > MAX_AV_BUF) {
                fatal = true;
                break;
            }
            if (left < 4 + length) {
                break;
            }
            deliverAV(c, p + 4, static_cast<uint32_t>(length), p[3], false);
            pos += 4 + length;
            left -= 4 + length;
            continue;
        } else {
            if (channel == 0) {
                int32_t k = findHead(p, left, false);
                std::printf("must find HEAD of MSG_HEAD or AV_HEAD, nFound=%d\n", k);
            } else if (tag != kHH04) {
                std::printf("\t parsePacket2] don't known headFlag, nHeadFlag=0x%08X\n", tag);
            }
            int32_t skip = resyncSkip(p, left);
            pos += skip;
            left -= skip;
            continue;
        }
        // A length from the network is used only when the frame can fit the buffer. A picture
        // too large for it is dropped as its bytes come: ending the session for it would only
        // bring the next such picture after the reconnect.
        if (tag != kHH01 && frameLength > MAX_AV_BUF - kHead &&
            frameLength <= kLargestDroppedFrame) {
            std::printf(" parsePacket] frame of %lld bytes past the buffer dropped\n",
                        static_cast<long long>(frameLength));
            c->skip[index] = kHead + frameLength - left;
            pos += left;
            left = 0;
            break;
        }
        if (frameLength < 0 || frameLength > MAX_AV_BUF - kHead) {
            fatal = true;
            break;
        }
        const int32_t length = static_cast<int32_t>(frameLength);
        if (left < kHead + length) {
            break;
        }
        uint8_t* payload = p + kHead;
        if (tag == kHH01) {
            const uint16_t type = static_cast<uint16_t>(p[6] | (p[7] << 8));
            if (c->bEncMsg == 1 && type != MSG_CONN_STATUS) {
                decryptInPlace(c, payload, static_cast<size_t>(length));
            }
            deliverMessage(c, p, static_cast<uint32_t>(length));
        } else {
            if (channel != 0 && tag != kHH04) {
                p[5] = static_cast<uint8_t>((p[5] & ~0x03) | 0x01);
            }
            if (c->bEncAV == 1) {
                decryptInPlace(c, payload, std::min<size_t>(length, APP_WORK_BUF));
            }
            deliverAV(c, p, static_cast<uint32_t>(kHead + length), APP_CHANNEL_FRAMED,
                      tag == kHH02);
        }
        pos += kHead + length;
        left -= kHead + length;
    }
    if (fatal) {
        c->bFatal = 1;
        fill = 0;
        return;
    }
    if (c->hSessionHandle < 0) {
        fill = 0;  // the session ended during a callback (a refused token)
        return;
    }
    if (left < 0) {
        std::printf("parsePacket,nHeadFlag=0x%08X nLeft<0-------------------------\n",
                    static_cast<uint32_t>(c->nLastHeadTag));
        left = 0;
    }
    if (left > 0 && pos > 0) {
        std::memmove(buf, buf + pos, static_cast<size_t>(left));
    }
    fill = left;
}

// Reads what waits on one channel into its buffer and parses it; receive lock held.
void recvAndParse(tagAPP_CONN* c, int index, int h, int waiting) {
    int32_t& fill = c->fill[index];
    if (waiting <= 0) {
        return;
    }
    if (fill < 0) {
        if (index == APP_BUF_CH0) {
            std::printf(" recvAndHandleP2PData] pConnect->nBufAV_curSize<%d nRecvSize=%d\n", fill,
                        waiting);
        } else if (index == APP_BUF_CH2) {
            std::printf(" recvAndHandleP2PData2_chn2] pConnect->nBufAV_curSize2<%d nRecvSize=%d\n",
                        fill, waiting);
        }
        fill = 0;
    }
    // The rest of a dropped frame is read and let go; what follows it is parsed as usual.
    while (c->skip[index] > 0 && waiting > 0) {
        int n = static_cast<int>(std::min<int64_t>({c->skip[index], waiting, MAX_AV_BUF - fill}));
        char* at = reinterpret_cast<char*>(c->buf[index].get()) + fill;
        if (index == APP_BUF_CH0)
            JX_Recv2(h, at, &n, 0);
        else
            JX_RecvWithChannel(h, index == APP_BUF_CH2 ? 2 : 3, at, &n, 0, nullptr);
        if (n <= 0)
            return;
        c->skip[index] -= n;
        waiting -= n;
    }
    if (waiting <= 0)
        return;
    int room = MAX_AV_BUF - fill;
    if (room <= 0) {
        if (index == APP_BUF_CH0) {
            std::printf(" recvAndHandleP2PData] MAX_AV_BUF-pConnect->nBufAV_curSize<0\n");
        }
    } else {
        int n = std::min(waiting, room);
        char* at = reinterpret_cast<char*>(c->buf[index].get()) + fill;
        int rc = index == APP_BUF_CH0
                     ? JX_Recv2(h, at, &n, 0)
                     : JX_RecvWithChannel(h, index == APP_BUF_CH2 ? 2 : 3, at, &n, 0, nullptr);
        if (n > 0) {
            fill += n;
        }
        (void)rc;
    }
    if (fill > MAX_AV_BUF) {
        std::printf(" parsePacket pConnect->nBufAV_curPos > MAX_AV_BUF-----------------------\n");
        return;
    }
    if (fill > 3) {
        parse(c, index);
    }
}

// One step of a receive thread: picks the next record at or after `pos` with the receive
// lock and the map lock held, so a record removed meanwhile is never used.
struct Picked {
    tagAPP_CONN* c = nullptr;
    int h = -1;
};

Picked pickNext(int* pos) {
    Picked out;
    std::lock_guard<std::mutex> mapLock(gs_sGlobal.mapLock);
    any_t value = nullptr;
    if (gs_sGlobal.map != nullptr && hashmapC_get_one(gs_sGlobal.map, pos, &value) == MAP_OK) {
        out.c = static_cast<tagAPP_CONN*>(value);
        out.h = out.c->hSessionHandle;
        ++*pos;
    } else {
        *pos = 0;
    }
    return out;
}

void ThreadRecv() {
    int pos = 0;
    bool hadData = false;
    while (gs_bRunning) {
        if (pos == 0) {
            hadData = false;
        }
        char did[APP_DID_SIZE] = {};
        bool remove = false;
        {
            std::lock_guard<std::mutex> recvLock(gs_sGlobal.recvLock);
            Picked r = pickNext(&pos);
            if (r.c != nullptr && r.h >= 0) {
                if (r.c->bFatal) {
                    remove = true;
                } else if (r.c->bAuthPending && APP__nowMs() >= r.c->nAuthDeadline) {
                    // The device never answered the authentication: give the session up.
                    APP__closeSession(r.c);
                    APP__reportState(r.c->szDID, E_CONN_STATUS_TIMEOUT, r.c->nMode);
                } else {
                    int n = JX_GetP2PBufSizeUsed(r.h, 1);
                    if (n > 0) {
                        hadData = true;
                        recvAndParse(r.c, APP_BUF_CH0, r.h, n);
                        remove = r.c->bFatal != 0;
                    } else if (n < 0) {
                        if (n != -3) {
                            JX_DebugTrace(" ThreadRecv] JX_GetP2PBufSizeUsed(.)=%d\n", n);
                        }
                        remove = endsSession(n);
                    }
                }
                if (remove) {
                    std::memcpy(did, r.c->szDID, sizeof did);
                }
            }
        }
        if (remove && removeSN(did) >= 0) {
            APP__reportState(did, E_CONN_STATUS_DISCONNECT, E_CONN_MODE_UNKNOWN);
        }
        if (!hadData) {
            sleepMs(10);
        }
    }
    ++gs_sGlobal.nExitedThreads;
}

void ThreadRecvChannel(int channel) {
    const int index = channel == 2 ? APP_BUF_CH2 : APP_BUF_CH3;
    int pos = 0;
    while (gs_bRunning) {
        int result = 0;
        {
            std::lock_guard<std::mutex> recvLock(gs_sGlobal.recvLock);
            Picked r = pickNext(&pos);
            if (r.c != nullptr && r.h >= 0 && !r.c->bFatal) {
                int n = JX_GetP2PBufSizeUsedWithChannel(r.h, channel, 1);
                if (n >= 1) {
                    recvAndParse(r.c, index, r.h, n);
                    result = 1;
                } else if (n < 0) {
                    if (n != -3) {
                        JX_DebugTrace(" recv2WithChannel] JX_GetP2PBufSizeUsed(.)=%d\n", n);
                    }
                    result = endsSession(n) ? -1 : 0;
                }
            }
        }
        // -1: the channel-0 thread ends that connection; go on with the next record at once.
        if (result == 0) {
            sleepMs(10);
        }
    }
    ++gs_sGlobal.nExitedThreads;
}

}  // namespace

void APP__parseBuffer(tagAPP_CONN* c, int index) {
    parse(c, index);
}

void APP__startRecvThreads() {
    gs_bRunning = 1;
    int started = 0;
    try {
        gRecvThreads[0] = std::thread(ThreadRecv);
        ++started;
    } catch (const std::system_error& e) {
        gs_bRunning = 0;
        std::printf("failed to ThreadRecv. nRet=%d\n", e.code().value());
    }
    try {
        gRecvThreads[1] = std::thread(ThreadRecvChannel, 2);
        ++started;
        gRecvThreads[2] = std::thread(ThreadRecvChannel, 3);
        ++started;
    } catch (const std::system_error&) {
        gs_bRunning = 0;
    }
    if (started > 0) {
        gs_sGlobal.nExitedThreads = 0;
    }
}

void APP__joinRecvThreads() {
    for (std::thread& t : gRecvThreads) {
        if (t.joinable()) {
            t.join();
        }
    }
}
