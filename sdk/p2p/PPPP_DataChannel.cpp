// The data phase of a session: blocks written to and read from its four channels, the
// acknowledgements, and the data receive and send threads with their two algorithms (0: the
// original one, otherwise the second, paced one). Works on the records of the session table.
#include "PPPP_DataChannel.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "PPPP_Proto.h"
#include "PPPP_Session.h"
#include "PPPP_Socket.h"
#include "PPPP_Util.h"


namespace {

bool isOrigin(const st_PPPP_SessionInfo& s) {
    return s.nDRWAlgoRemote == 0;
}

uint8_t ownRole(const st_PPPP_SessionInfo& s) {
    return s.bCorD == 0 ? 1 : 2;
}

void endSession(st_PPPP_SessionInfo& s, uint8_t& flag) {
    pppp_store(flag, uint8_t{1});
    pppp_store(s.bStop, uint8_t{1});
}

void sendAlive(st_PPPP_SessionInfo& s) {
    if (s.ePacketRole == 0) {
        PPPP_Proto_Send_Alive(s.skt, &s.RemoteAddr);
    } else {
        PPPP_Proto_Send_Alive2(s.skt, &s.RemoteAddr, ownRole(s));
    }
}

void answerAlive(st_PPPP_SessionInfo& s) {
    if (s.ePacketRole == 0) {
        PPPP_Proto_Send_AliveAck(s.skt, &s.RemoteAddr);
    } else {
        PPPP_Proto_Send_AliveAck2(s.skt, &s.RemoteAddr, ownRole(s));
    }
}

void flushAcks(st_PPPP_SessionInfo& s, int ch) {
    if (s.PendingAckCount[ch] > 0) {
        PPPP_DRWAck_Send(s.skt, &s.RemoteAddr, static_cast<uint8_t>(ch), s.PendingAck[ch],
                         s.PendingAckCount[ch]);
        s.PendingAckCount[ch] = 0;
    }
}

// Moves the oldest unacknowledged block(s) of every channel back to be sent again.
void requeueOldest(st_PPPP_SessionInfo& s, int howMany) {
    for (int ch = 0; ch < 4; ++ch) {
        for (int i = 0; i < howMany; ++i) {
            __the_SLL_Element* e = sll_Remove_ByNumber(&s.LL_Sent[ch], 0);
            if (e == nullptr) {
                break;
            }
            sll_Put(&s.LL_ToSend[ch], e);
        }
    }
}

void handleDRW(int h, st_PPPP_SessionInfo& s, const uint8_t* payload, uint16_t size) {
    if (size < 4) {
        PPPP_JX_DebugTrace(0x80, "%s] MSG_DRW too short (%u), dropped\n", s.DID, size);
        return;
    }
    uint8_t ch = 0;
    uint16_t idx = 0;
    if (PPPP_DRW_Read_Header(payload, &ch, &idx) != 0) {
        PPPP_JX_DebugTrace(0x80, "%s_%d] PPPP_DRW_Read_Header Error!!\n", s.DID, h);
        return;
    }
    if (ch >= 4) {
        PPPP_JX_DebugTrace(0x80,
                           "%s_%d] Abnormal packet received!! Wrong channel number= %d, close "
                           "session\n",
                           s.DID, h, ch);
        endSession(s, s.bClosedByPeer);
        return;
    }
    if (size <= 4) {
        return;
    }
    int dataLen = size - 4;
    if (dataLen > PPPP__BlockSize(s)) {
        PPPP_JX_DebugTrace(0x80, "%s_%d] MSG_DRW block of %d bytes exceeds the block size\n", s.DID,
                           h, dataLen);
        return;
    }
    if (s.LL_Recv[ch].TotalSize > PPPP_RECV_LIMIT_BYTES &&
        IndexCompare(idx, s.NextReadIndex[ch]) > 0) {
        return;
    }
    if (s.PendingAckCount[ch] >= PPPP_ACK_MAX) {
        return;
    }
    s.PendingAck[ch][s.PendingAckCount[ch]++] = idx;
    int mustAck = isOrigin(s) ? PPPP_DRW_MUST_ACK_SIZE_ORIGIN : PPPP_DRW_MUST_ACK_SIZE_ALGO1;
    if (s.PendingAckCount[ch] >= mustAck) {
        PPPP_JX_DebugTrace(0x80, "%s_%d] Receive PPPP_DRW_MUST_ACK_SIZE MSG_DRW\n", s.DID, h);
        flushAcks(s, ch);
    }
    if (IndexCompare(idx, s.NextReadIndex[ch]) < 0) {
        return;
    }
    __the_SLL_Element* e = sll_element_Allocate(idx, static_cast<uint32_t>(dataLen));
    if (e == nullptr) {
        PPPP_JX_DebugTrace(0x80, "LL_Recv Put Failed!!\n");
        endSession(s, s.bOutOfMemory);
        return;
    }
    std::memcpy(e->data, payload + 4, static_cast<size_t>(dataLen));
    if (sll_Put(&s.LL_Recv[ch], e) == 1 && idx == s.NextReadIndex[ch]) {
        PPPP__NextBlockArrived(h, ch);  // a reader waiting for it may go on at once
    }
}

void removeAcked(st_PPPP_SessionInfo& s, __the_SLL_Element* e, uint32_t now) {
    if (e == nullptr) {
        return;
    }
    if (!isOrigin(s) && e->sendTick != 0xFFFFFFFFu && e->sendTick != 0) {
        uint32_t rtt = now + 1 - e->sendTick;
        if (s.nSendInterval_ms > rtt) {
            s.nSendInterval_ms = rtt;
        }
    }
    sll_element_Free(e);
}

void handleAck(int h, st_PPPP_SessionInfo& s, const uint8_t* payload, uint16_t size) {
    if (size < 4) {
        PPPP_JX_DebugTrace(0x80, "%s] MSG_DRW_ACK too short (%u), dropped\n", s.DID, size);
        return;
    }
    uint8_t ch = 0;
    uint16_t count = 0;
    if (PPPP_DRWAck_Read_Header(payload, &ch, &count) != 0) {
        PPPP_JX_DebugTrace(0x80, "%s] PPPP_DRWAck_Read_Header Error!!\n", s.DID);
        return;
    }
    if (ch >= 4) {
        PPPP_JX_DebugTrace(0x80,
                           "%s_%d] Abnormal packet received!! Wrong channel number= %d, close "
                           "session\n",
                           s.DID, h, ch);
        endSession(s, s.bClosedByPeer);
        return;
    }
    if (count >= PPPP_ACK_MAX) {
        PPPP_JX_DebugTrace(0x80,
                           "%s_%d] Abnormal packet received!! Wrong NumberOfIndex = %d, close "
                           "session\n",
                           s.DID, h, count);
        endSession(s, s.bClosedByPeer);
        return;
    }
    if (size != 4 + 2 * count) {
        PPPP_JX_DebugTrace(0x80, "%s_%d] MSG_DRW_ACK count %u does not match size %u, dropped\n",
                           s.DID, h, count, size);
        return;
    }
    if (isOrigin(s)) {
        double window = s.SlidWindowSizeOffSet[ch] + 10;
        if (static_cast<double>(count) > window * 0.7) {
            int grown = static_cast<int>(s.SlidWindowSizeOffSet[ch] * 1.2) + 1;
            if (grown >= PPPP_WINDOW_OFFSET_MAX) {
                s.SlidWindowSizeOffSet[ch] = PPPP_WINDOW_OFFSET_MAX;
            } else {
                s.SlidWindowSizeOffSet[ch] = static_cast<uint16_t>(grown);
                PPPP_JX_DebugTrace(0x80, "%s_%d] Increase SlidWindowSize to %d\n", s.DID, h,
                                   grown + 10);
            }
        }
    }
    uint32_t now = getTickCount();
    for (int i = 0; i < count; ++i) {
        uint16_t idx = getBE16(payload + 4 + 2 * i);
        removeAcked(s, sll_Remove_ByIndex(&s.LL_Sent[ch], idx), now);
        removeAcked(s, sll_Remove_ByIndex(&s.LL_ToSend[ch], idx), now);
        // An acknowledgement of a later block marks every older one still unacknowledged
        // as lost.
        while (s.LL_Sent[ch].head != nullptr &&
               IndexCompare(static_cast<uint16_t>(s.LL_Sent[ch].head->index), idx) <= 0) {
            __the_SLL_Element* e = sll_Remove_ByNumber(&s.LL_Sent[ch], 0);
            sll_Put(&s.LL_ToSend[ch], e);
            if (!isOrigin(s) && s.SlidWindowSizeOffSet[ch] > 0) {
                s.SlidWindowSizeOffSet[ch]--;
            }
        }
    }
}

void flushStaging(int h, st_PPPP_SessionInfo& s, int ch) {
    if (s.WriteFill[ch] == 0) {
        return;
    }
    if (PPPP_Write_Block(h, static_cast<uint8_t>(ch), s.WriteBuf[ch], s.WriteFill[ch]) < 0) {
        PPPP_JX_DebugTrace(0x80, "%s_%d] PPPP_Write_Block failed, memory allocate failed\n", s.DID,
                           h);
        endSession(s, s.bOutOfMemory);
        return;
    }
    s.WriteFill[ch] = 0;
}

void refillToSend(st_PPPP_SessionInfo& s, int ch, int limit) {
    while (s.LL_Write[ch].head != nullptr &&
           s.LL_ToSend[ch].ListCount + s.LL_Sent[ch].ListCount < limit) {
        __the_SLL_Element* e = sll_Remove_ByNumber(&s.LL_Write[ch], 0);
        sll_Put(&s.LL_ToSend[ch], e);
    }
}

void sendBlock(st_PPPP_SessionInfo& s, int ch, __the_SLL_Element* e) {
    PPPP_DRW_Send(s.skt, &s.RemoteAddr, static_cast<uint8_t>(ch), static_cast<uint16_t>(e->index),
                  e->data, static_cast<int>(e->size));
}

bool sameSource(const sockaddr_in& a, const sockaddr_in& b) {
    return a.sin_addr.s_addr == b.sin_addr.s_addr && a.sin_port == b.sin_port;
}

}  // namespace

int PPPP_Write_Block(int session, uint8_t channel, const uint8_t* data, int length) {
    st_PPPP_SessionInfo& s = gSession[session];
    __the_SLL_Element* e =
        sll_element_Allocate(s.NextWriteIndex[channel], static_cast<uint32_t>(length));
    if (e == nullptr) {
        return -1;
    }
    std::memcpy(e->data, data, static_cast<size_t>(length));
    sll_Append(&s.LL_Write[channel], e);
    s.NextWriteIndex[channel] = static_cast<uint16_t>(s.NextWriteIndex[channel] + 1);
    return length;
}

void PPPP__DRW_Dispatch(int h, uint8_t type, const uint8_t* payload, uint16_t size) {
    st_PPPP_SessionInfo& s = gSession[h];
    switch (type) {
        case MSG_DRW:
            s.IdleCounter = 0;
            s.AliveCounter = 0;
            handleDRW(h, s, payload, size);
            break;
        case MSG_DRW_ACK:
            s.IdleCounter = 0;
            s.AliveCounter = 0;
            handleAck(h, s, payload, size);
            break;
        case MSG_ALIVE:
            s.AliveCounter = 0;
            answerAlive(s);
            if (isOrigin(s)) {
                requeueOldest(s, 2);
            }
            break;
        case MSG_ALIVE_ACK:
            s.AliveCounter = 0;
            break;
        case MSG_ALIVE_EX: {
            uint8_t role = 0;
            if (PPPP_Proto_Read_AliveEx(payload, size, &role) != 0) {
                break;
            }
            if (role == s.ePacketRole) {
                PPPP_JX_DebugTrace(0x80, "%s] MSG_ALIVE_EX from the same role %d, ignored\n", s.DID,
                                   role);
                break;
            }
            s.AliveCounter = 0;
            PPPP_Proto_Send_AliveAck2(s.skt, &s.RemoteAddr, ownRole(s));
            if (isOrigin(s)) {
                requeueOldest(s, 2);
            }
            break;
        }
        case MSG_ALIVE_EX_ACK: {
            uint8_t role = 0;
            if (PPPP_Proto_Read_AliveEx(payload, size, &role) == 0 && role != s.ePacketRole) {
                s.AliveCounter = 0;
            }
            break;
        }
        case MSG_CLOSE:
            PPPP_JX_DebugTrace(0x80, "%s_%d] MSG_CLOSE\n", s.DID, h);
            endSession(s, s.bClosedByPeer);
            break;
        case MSG_P2P_RDY:
            if (!isOrigin(s)) {
                PPPP_JX_DebugTrace(0x80, "recv_DRW MSG_P2P_RDY bCorD=%d\n", s.bCorD);
            }
            if (s.bCorD == 0) {
                sendAlive(s);
            }
            break;
        default:
            break;
    }
}

void sendDRWbyOriginAlgorithmPass(int h) {
    st_PPPP_SessionInfo& s = gSession[h];
    for (int ch = 0; ch < 4; ++ch) {
        flushStaging(h, s, ch);
        if (pppp_load(s.bOutOfMemory)) {
            return;
        }
        refillToSend(s, ch, 256);
        int window = s.SlidWindowSizeOffSet[ch] + 10;
        bool haveLast = false;
        uint32_t last = 0;
        while (s.LL_ToSend[ch].head != nullptr) {
            uint32_t d = s.LL_ToSend[ch].head->index;
            if (s.LL_Sent[ch].head != nullptr) {
                uint32_t e = s.LL_Sent[ch].head->index;
                if (IndexCompare(static_cast<uint16_t>(d), static_cast<uint16_t>(e)) > 0) {
                    uint32_t distance = d >= e ? d - e : 65536 - e + d;
                    if (distance > static_cast<uint32_t>(window) && haveLast && d != last + 1) {
                        if (s.SlidWindowSizeOffSet[ch] > 0) {
                            s.SlidWindowSizeOffSet[ch] =
                                static_cast<uint16_t>(s.SlidWindowSizeOffSet[ch] * 0.8);
                        }
                        PPPP_JX_DebugTrace(
                            0x80,
                            "Decrease SlidWindowSize to %d ToSend Head:%u, Sent Head=%u, "
                            "LastIndex=%u\n",
                            s.SlidWindowSizeOffSet[ch] + 10, d, e, last);
                        break;
                    }
                }
            }
            // A run is a sequence of consecutive indices, compared without wrapping.
            if (haveLast && d != last + 1) {
                break;
            }
            haveLast = true;
            last = d;
            __the_SLL_Element* blk = sll_Remove_ByNumber(&s.LL_ToSend[ch], 0);
            sll_Put(&s.LL_Sent[ch], blk);
            sendBlock(s, ch, blk);
            if (s.LL_Sent[ch].ListCount > window) {
                PPPP_JX_DebugTrace(0x80, "LL_Sent[%d].ListCount > %d, so stop send\n", ch, window);
                break;
            }
        }
        flushAcks(s, ch);
    }
}

void sendingDRW(int h) {
    st_PPPP_SessionInfo& s = gSession[h];
    uint32_t now = getTickCount();
    for (int ch = 0; ch < 4; ++ch) {
        if (s.SlidWindowSizeOffSet[ch] < PPPP_WINDOW_OFFSET_MAX) {
            s.SlidWindowSizeOffSet[ch]++;
        }
        flushStaging(h, s, ch);
        if (pppp_load(s.bOutOfMemory)) {
            return;
        }
        refillToSend(s, ch, 128);
        int window = s.SlidWindowSizeOffSet[ch] + 10;
        while (s.LL_ToSend[ch].head != nullptr) {
            uint16_t d = static_cast<uint16_t>(s.LL_ToSend[ch].head->index);
            if (s.LL_Sent[ch].head != nullptr) {
                uint16_t e = static_cast<uint16_t>(s.LL_Sent[ch].head->index);
                uint16_t f = static_cast<uint16_t>(s.LL_Sent[ch].tail->index);
                if (IndexDistance(d, e) > window || IndexDistance(d, f) > window ||
                    IndexDistance(e, f) > window) {
                    break;
                }
            }
            __the_SLL_Element* blk = sll_Remove_ByNumber(&s.LL_ToSend[ch], 0);
            blk->sendTick = blk->sendTick == 0 ? (now == 0 ? 1 : now) : 0xFFFFFFFFu;
            sll_Put(&s.LL_Sent[ch], blk);
            sendBlock(s, ch, blk);
        }
        flushAcks(s, ch);
    }
    s.LastSendPass = getTickCount();
}

void PPPP__DRW_IdleStep(int h, int waitResult) {
    st_PPPP_SessionInfo& s = gSession[h];
    if (s.IdleCounter % 50 == 0) {
        sendAlive(s);
        s.AliveCounter++;
        PPPP_JX_DebugTrace(0x80, "%s_%d] Session AliveCounter = %d , TimeOutCounter=%d\n", s.DID, h,
                           s.AliveCounter, s.IdleCounter);
        if (s.AliveCounter > 3) {
            PPPP_JX_DebugTrace(0x80, "%s_%d] Session is timeout!!, Due to %s\n", s.DID, h,
                               waitResult == -2 ? "socket recv Error" : "time out ");
            endSession(s, s.bTimedOut);
        }
    }
    s.IdleCounter++;
}

void PPPP__DRW_TimerStep(int h, int waitResult) {
    st_PPPP_SessionInfo& s = gSession[h];
    if (waitResult != -2) {
        requeueOldest(s, 1);
    }
    if (s.IdleCounter % 200 == 199) {
        PPPP_JX_DebugTrace(0x80, "Send Alive to SessionHandle=%d\n", h);
        sendAlive(s);
        s.AliveCounter++;
        if (s.AliveCounter > 6) {
            PPPP_JX_DebugTrace(0x80, "skt=%d Session is timeout!!, Due to %s\n", s.skt,
                               waitResult == -2 ? "socket recv Error" : "time out ");
            endSession(s, s.bTimedOut);
        }
    }
    s.IdleCounter++;
    s.LastTimerStep = PPPP__NowSec();
}

namespace {

void traceBadDatagram(int h, int r) {
    const char* why = r == -3   ? "==> header Magic or Version error"
                      : r == -4 ? "==> Size error, byteRecv !=  sizeof(st_PPPP_SessionHeader) + "
                                  "DataSize"
                                : "==> data buf is too small";
    PPPP_JX_DebugTrace(0x80, "Session %d: %s\n", h, why);
}

}  // namespace

void recvDRWbyOriginAlgorithm(int h) {
    st_PPPP_SessionInfo& s = gSession[h];
    uint8_t buf[PPPP_DRW_RECV_BUF];
    while (!pppp_load(s.bStop)) {
        sockaddr_in from{};
        uint8_t type = 0;
        uint16_t size = 0;
        int r = PPPP_Proto_Recv_ALL(s.skt, &from, 40, &type, &size, buf, sizeof buf);
        if (r == 0) {
            pthread_mutex_lock(&TheLock);
            bool ours = sameSource(from, s.RemoteAddr);
            if (ours) {
                PPPP__DRW_Dispatch(h, type, buf, size);
            }
            pthread_mutex_unlock(&TheLock);
            if (!ours) {
                char ip[INET_ADDRSTRLEN] = {0};
                inet_ntop(AF_INET, &from.sin_addr, ip, sizeof ip);
                PPPP_JX_DebugTrace(0x80, "Packet from some others(%s:%d), just ignore it...\n", ip,
                                   ntohs(from.sin_port));
            }
        } else if (r == -1 || r == -2) {
            pthread_mutex_lock(&TheLock);
            PPPP__DRW_IdleStep(h, r);
            pthread_mutex_unlock(&TheLock);
            if (r == -2) {
                mSecSleep(5);  // a failing socket must not spin
            }
        } else {
            traceBadDatagram(h, r);
        }
    }
}

void recvDRWbyAlgo_1(int h) {
    st_PPPP_SessionInfo& s = gSession[h];
    uint8_t buf[PPPP_DRW_RECV_BUF];
    while (!pppp_load(s.bStop)) {
        sockaddr_in from{};
        uint8_t type = 0;
        uint16_t size = 0;
        int r = PPPP_Proto_Recv_ALL(s.skt, &from, 5, &type, &size, buf, sizeof buf);
        if (r == 0) {
            pthread_mutex_lock(&TheLock);
            bool ours = sameSource(from, s.RemoteAddr);
            pthread_mutex_unlock(&TheLock);
            // Data, acknowledgements, alives and closes count only from the session's own
            // peer; anything else could take the session over.
            if (!ours && type != MSG_P2P_RDY) {
                continue;
            }
        } else if (r < -2) {
            traceBadDatagram(h, r);
        }
        pthread_mutex_lock(&TheLock);
        if (getTickCount() - s.LastSendPass >= s.nSendInterval_ms) {
            sendingDRW(h);
        }
        if (r == 0) {
            PPPP__DRW_Dispatch(h, type, buf, size);
        }
        if (r == -1 || r == -2 || PPPP__NowSec() > s.LastTimerStep + 1) {
            PPPP__DRW_TimerStep(h, r);
        }
        pthread_mutex_unlock(&TheLock);
        if (r == -2) {
            mSecSleep(5);
        }
    }
}

namespace {

// The first algorithm's send thread waits for a time on the monotonic clock rather than
// for a length of time: the next pass is due 40 ms after the start of the last one, so the
// time a pass takes does not stretch the interval.
void addMs(timespec& t, uint32_t ms) {
    t.tv_nsec += static_cast<long>(ms % 1000) * 1000000L;
    t.tv_sec += static_cast<time_t>(ms / 1000 + t.tv_nsec / 1000000000L);
    t.tv_nsec %= 1000000000L;
}

void sleepUntil(const timespec& t) {
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, nullptr) == EINTR) {
    }
}

}  // namespace

void sendDRWbyOriginAlgorithm(int h) {
    st_PPPP_SessionInfo& s = gSession[h];
    timespec due{};
    clock_gettime(CLOCK_MONOTONIC, &due);
    addMs(due, 40);
    while (!pppp_load(s.bStop)) {
        sleepUntil(due);
        pthread_mutex_lock(&TheLock);
        clock_gettime(CLOCK_MONOTONIC, &due);
        addMs(due, 40);
        sendDRWbyOriginAlgorithmPass(h);
        pthread_mutex_unlock(&TheLock);
    }
}

void* PPPP_thread_recv_DRW(void* arg) {
    int h = static_cast<int>(reinterpret_cast<intptr_t>(arg));
    st_PPPP_SessionInfo& s = gSession[h];
    PPPP_JX_DebugTrace(0x80, "PPPP_thread_recv_DRW Running. [%s]\n", s.DID);
    if (s.nDRWAlgoRemote == 0) {
        recvDRWbyOriginAlgorithm(h);
    } else {
        recvDRWbyAlgo_1(h);
    }
    PPPP_JX_DebugTrace(0x80, "%s_%d] PPPP_thread_recv_DRW Exit.\n", s.DID, h);
    return nullptr;
}

void* PPPP_thread_send_DRW(void* arg) {
    int h = static_cast<int>(reinterpret_cast<intptr_t>(arg));
    st_PPPP_SessionInfo& s = gSession[h];
    PPPP_JX_DebugTrace(0x80, "PPPP_thread_send_DRW Running. nDRWAlgoRemote=%d [%s]\n",
                       s.nDRWAlgoRemote, s.DID);
    if (s.nDRWAlgoRemote == 0) {
        sendDRWbyOriginAlgorithm(h);
    } else {
        pthread_mutex_lock(&TheLock);
        s.nSendInterval_ms = 8;
        for (int ch = 0; ch < 4; ++ch) {
            s.SlidWindowSizeOffSet[ch] = PPPP_WINDOW_OFFSET_MAX;
        }
        pthread_mutex_unlock(&TheLock);
        while (!pppp_load(s.bStop)) {
            pthread_mutex_lock(&TheLock);
            uint32_t interval = s.nSendInterval_ms;
            pthread_mutex_unlock(&TheLock);
            mSecSleep(interval);
            pthread_mutex_lock(&TheLock);
            sendingDRW(h);
            pthread_mutex_unlock(&TheLock);
        }
    }
    PPPP_JX_DebugTrace(0x80, "PPPP_thread_send_DRW Exit.\n");
    return nullptr;
}


namespace {

using Lock = PPPP__LockGuard;

}  // namespace

int PPPP__StartDataThreads(int h) {
    {
        Lock lock;
        st_PPPP_SessionInfo& s = gSession[h];
        pppp_store(s.bStop, uint8_t{0});
        for (int ch = 0; ch < 4; ++ch) {
            sll_Init(&s.LL_Write[ch], PPPP_DRW_MODULUS);
            sll_Init(&s.LL_ToSend[ch], PPPP_DRW_MODULUS);
            sll_Init(&s.LL_Sent[ch], PPPP_DRW_MODULUS);
            sll_Init(&s.LL_Recv[ch], PPPP_DRW_MODULUS);
            s.SlidWindowSizeOffSet[ch] = s.nDRWAlgoRemote == 0 ? 0 : PPPP_WINDOW_OFFSET_MAX;
        }
        s.nSendInterval_ms = 8;
        s.LastSendPass = getTickCount();
        s.LastTimerStep = PPPP__NowSec();
    }
    st_PPPP_SessionInfo& s = gSession[h];
    void* arg = reinterpret_cast<void*>(static_cast<intptr_t>(h));
    if (pthread_create(&s.hthread_recv_DRW, nullptr, PPPP_thread_recv_DRW, arg) != 0) {
        return -1;
    }
    if (pthread_create(&s.hthread_send_DRW, nullptr, PPPP_thread_send_DRW, arg) != 0) {
        pppp_store(s.bStop, uint8_t{1});
        pthread_join(s.hthread_recv_DRW, nullptr);
        return -1;
    }
    pppp_store(s.bDRWThreadsStarted, uint8_t{1});
    return 0;
}

int PPPP__OpenReadySession(int skt, const sockaddr_in* remote, int8_t bCorD, uint8_t nDRWAlgoRemote,
                           uint8_t ePacketRole, uint8_t mtuRemote, int8_t connectionMode,
                           const char* prefix, const char* did) {
    if (pppp_load(gFlagInitialized) == 0) {
        return ERROR_PPPP_NOT_INITIALIZED;
    }
    if (skt < 0 || remote == nullptr) {
        return ERROR_PPPP_INVALID_PARAMETER;
    }
    int h = PPPP__ReserveSlot(prefix, did);
    if (h < 0) {
        return h;
    }
    {
        Lock lock;
        st_PPPP_SessionInfo& s = gSession[h];
        s.skt = skt;
        s.RemoteAddr = *remote;
        s.RemoteAddr.sin_family = AF_INET;
        sockaddr_in local{};
        socklen_t len = sizeof local;
        if (getsockname(skt, reinterpret_cast<sockaddr*>(&local), &len) == 0) {
            s.MyLocalAddr.sin_family = AF_INET;
            s.MyLocalAddr.sin_port = local.sin_port;
            inet_pton(AF_INET, gNetInfo.MyLanIP, &s.MyLocalAddr.sin_addr);
            s.MyWanAddr.sin_family = AF_INET;
            s.MyWanAddr.sin_port = local.sin_port;
            inet_pton(AF_INET, gNetInfo.MyWanIP, &s.MyWanAddr.sin_addr);
        }
        s.bCorD = bCorD;
        s.nDRWAlgoRemote = nDRWAlgoRemote;
        s.ePacketRole = ePacketRole;
        s.eProtoMTU_remote = mtuRemote & 0x03;
        s.ConnectionMode = connectionMode;
        s.P2PReqResult = 0;
        s.ConnectTime = static_cast<int32_t>(PPPP__NowSec());
        pppp_store(s.bSessionReady, uint8_t{1});
        PPPP___Dump_Session_Info(h);
    }
    if (PPPP__StartDataThreads(h) != 0) {
        PPPP__ReleaseSlot(h);
        return ERROR_PPPP_SESSION_CLOSED_INSUFFICIENT_MEMORY;
    }
    return h;
}
