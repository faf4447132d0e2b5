// The data phase of a session: blocks written to and read from its four channels, the
// acknowledgements, and the data receive and send threads with their two algorithms (0: the
// original one, otherwise the second, paced one). Works on the records of the session table.
#include "PPPP_DataChannel.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <memory>
#include <vector>

#include "PPPP_Proto.h"
#include "PPPP_Session.h"
#include "PPPP_Socket.h"
#include "PPPP_Util.h"

namespace {

void traceSendFailure(bool block, const sockaddr_in& to) {
    char ip[INET_ADDRSTRLEN] = {0};
    inet_ntop(AF_INET, &to.sin_addr, ip, sizeof ip);
    PPPP_JX_DebugTrace(0x80, "[Failed!!] Send %s to %s:%d\n", block ? "MSG_DRW" : "MSG_DRW_ACK", ip,
                       ntohs(to.sin_port));
}

bool sameSourceAddr(const sockaddr_in& a, const sockaddr_in& b) {
    return a.sin_addr.s_addr == b.sin_addr.s_addr && a.sin_port == b.sin_port;
}

int64_t monotonicNs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<int64_t>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

timespec toTimespec(int64_t ns) {
    timespec t{};
    t.tv_sec = static_cast<time_t>(ns / 1000000000LL);
    t.tv_nsec = static_cast<long>(ns % 1000000000LL);
    return t;
}

// ---- datagrams that leave after TheLock is released
//
// The data threads queue the blocks and acknowledgements of a pass or of a batch of received
// datagrams here while they hold TheLock, and send them once it is released, so the other
// threads of the layer (the peer's end too, when both ends live in one process) are not held
// up by the system calls. Datagrams are built in full while the lock is held: a block may be
// acknowledged and freed as soon as it is released.
class Outbox {
  public:
    // Room for one datagram of up to `length` bytes; `block` tells the failure message.
    uint8_t* add(int length, bool block) {
        size_t at = static_cast<size_t>(count_) * kSlot;
        if (area_.size() < at + kSlot) {
            area_.resize(at + kSlot);
        }
        lengths_.resize(static_cast<size_t>(count_) + 1);
        blocks_.resize(static_cast<size_t>(count_) + 1);
        lengths_[static_cast<size_t>(count_)] = length;
        blocks_[static_cast<size_t>(count_)] = block;
        ++count_;
        return area_.data() + at;
    }
    bool empty() const { return count_ == 0; }
    // Sends everything queued to one address, in order, and empties the box.
    void send(int skt, const sockaddr_in& to) {
        iov_.resize(static_cast<size_t>(count_));
        results_.resize(static_cast<size_t>(count_));
        for (int i = 0; i < count_; ++i) {
            iov_[static_cast<size_t>(i)].iov_base = area_.data() + static_cast<size_t>(i) * kSlot;
            iov_[static_cast<size_t>(i)].iov_len =
                static_cast<size_t>(lengths_[static_cast<size_t>(i)]);
        }
        SendMessages(iov_.data(), count_, skt, &to, results_.data());
        for (int i = 0; i < count_; ++i) {
            if (results_[static_cast<size_t>(i)] < 0) {
                traceSendFailure(blocks_[static_cast<size_t>(i)], to);
            }
        }
        count_ = 0;
    }

  private:
    static constexpr size_t kSlot = PPPP_MAX_PACKET_SIZE;
    std::vector<uint8_t> area_;
    std::vector<int> lengths_;
    std::vector<bool> blocks_;
    std::vector<iovec> iov_;
    std::vector<int> results_;
    int count_ = 0;
};

// What a data thread holds back while it has TheLock: the datagrams to send and the channels
// whose reader waits for a block that has arrived. Without one (the calls made from outside
// the data threads) datagrams go out at once and readers are woken at once.
struct Deferred {
    Outbox out;
    uint8_t arrived = 0;  // bit per channel
};

thread_local Deferred* tDeferred = nullptr;

// Datagrams of one session leave in the order they were queued, whichever of its data
// threads queued them: a thread takes the session's send order before it lets TheLock go.
// Lock order: TheLock, then the send order; the send order is never held while TheLock is
// taken.
pthread_mutex_t gSendOrder[PPPP_MAX_SESSIONS] = {};

struct SendOrderInit {
    SendOrderInit() {
        for (auto& m : gSendOrder) {
            pthread_mutex_init(&m, nullptr);
        }
    }
} gSendOrderInit;

// With TheLock held: releases TheLock, wakes the readers that can go on (after the lock is
// released, so a woken reader does not wait for it at once) and sends what was queued.
void releaseAndSend(int h, Deferred& d) {
    uint8_t arrived = d.arrived;
    d.arrived = 0;
    auto wake = [h, arrived] {
        for (int ch = 0; ch < 4; ++ch) {
            if (arrived & (1u << ch)) {
                PPPP__NextBlockArrived(h, ch);
            }
        }
    };
    if (d.out.empty()) {
        pthread_mutex_unlock(&TheLock);
        wake();
        return;
    }
    const st_PPPP_SessionInfo& s = gSession[h];
    sockaddr_in to = s.RemoteAddr;
    int skt = s.skt;
    pthread_mutex_lock(&gSendOrder[h]);
    pthread_mutex_unlock(&TheLock);
    wake();
    d.out.send(skt, to);
    pthread_mutex_unlock(&gSendOrder[h]);
}

// Makes the calling data thread hold back its datagrams and wake-ups while it lives.
class DeferScope {
  public:
    explicit DeferScope(Deferred& d) { tDeferred = &d; }
    ~DeferScope() { tDeferred = nullptr; }
    DeferScope(const DeferScope&) = delete;
    DeferScope& operator=(const DeferScope&) = delete;
};

// ---- blocks of the second algorithm, spread over the pass interval
//
// A pass of the second algorithm hands over up to a whole window (120 blocks a channel) at
// once. Sent in one burst they arrive within some 100 microseconds, faster than the peer's
// reader is woken to take them, and the peer's list of unread blocks overflows: the blocks are
// dropped, sent again, and each shrinks the window. So a data thread's pass puts its blocks in
// the session's paced queue, and the send thread lets them out evenly over part of the pass
// interval (at most kPaceSpanMaxNs), whichever thread ran the pass. Acknowledgements
// are not paced. The blocks of a pass count as sent when the pass runs, as before; only the
// moment each datagram reaches the socket moves, never its bytes or its order.
class PacedQueue {
  public:
    // The blocks of a pass leave within 40 % of the interval, so that the last of them are
    // acknowledged before the next pass looks at the window; spread further, they hold the
    // window's oldest block back and the next pass sends less.
    static constexpr int64_t kPaceShareNsPerMs = 400000;
    static constexpr int64_t kPaceSpanMaxNs = 1500000;

    PacedQueue() {
        pthread_mutex_init(&mutex_, nullptr);
        pthread_condattr_t attr;
        pthread_condattr_init(&attr);
        pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
        pthread_cond_init(&cond_, &attr);
        pthread_condattr_destroy(&attr);
    }

    struct Datagram {
        int skt = -1;
        sockaddr_in to{};
        int length = 0;
        int64_t dueNs = 0;
        uint8_t data[PPPP_MAX_PACKET_SIZE];
    };
    using Batch = std::vector<std::unique_ptr<Datagram>>;

    // Room for one block datagram of a pass; TheLock held (the queue keeps the order of the
    // passes). Lock order: TheLock, then the queue's own mutex.
    uint8_t* add(int skt, const sockaddr_in& to, int length) {
        pthread_mutex_lock(&mutex_);
        std::unique_ptr<Datagram> d;
        if (spare_.empty()) {
            d = std::make_unique<Datagram>();
        } else {
            d = std::move(spare_.back());
            spare_.pop_back();
        }
        d->skt = skt;
        d->to = to;
        d->length = length;
        d->dueNs = -1;  // set when the pass ends
        uint8_t* data = d->data;
        queued_.push_back(std::move(d));
        ++uncommitted_;
        pthread_mutex_unlock(&mutex_);
        return data;
    }

    // The end of a pass: its blocks are spread over `spanNs` from now, or from the last block
    // still waiting when earlier passes are not yet out. TheLock held.
    void commit(int64_t spanNs) {
        pthread_mutex_lock(&mutex_);
        if (uncommitted_ > 0) {
            int64_t start = monotonicNs();
            size_t first = queued_.size() - uncommitted_;
            if (first > 0 && queued_[first - 1]->dueNs > start) {
                start = queued_[first - 1]->dueNs;
            }
            int64_t step = spanNs / static_cast<int64_t>(uncommitted_);
            for (size_t i = 0; i < uncommitted_; ++i) {
                queued_[first + i]->dueNs = start + step * static_cast<int64_t>(i);
            }
            uncommitted_ = 0;
            pthread_cond_signal(&cond_);
        }
        pthread_mutex_unlock(&mutex_);
    }

    // Moves the datagrams due by `nowNs` to `out` (at most `max`); the due time of the next
    // one waiting, or INT64_MAX.
    int64_t takeDue(int64_t nowNs, Batch& out, size_t max) {
        pthread_mutex_lock(&mutex_);
        while (out.size() < max && queued_.size() > uncommitted_ &&
               queued_.front()->dueNs <= nowNs) {
            out.push_back(std::move(queued_.front()));
            queued_.pop_front();
        }
        int64_t next = nextDueLocked();
        pthread_mutex_unlock(&mutex_);
        return next;
    }

    // Gives sent datagrams back for reuse.
    void recycle(Batch& done) {
        pthread_mutex_lock(&mutex_);
        for (auto& d : done) {
            if (spare_.size() < kSpareMax) {
                spare_.push_back(std::move(d));
            }
        }
        pthread_mutex_unlock(&mutex_);
        done.clear();
    }

    // Waits until `untilNs`, or until the next datagram is due, or a pass was committed.
    void wait(int64_t untilNs) {
        pthread_mutex_lock(&mutex_);
        int64_t next = nextDueLocked();
        if (next < untilNs) {
            untilNs = next;
        }
        if (untilNs > monotonicNs()) {
            timespec t = toTimespec(untilNs);
            pthread_cond_timedwait(&cond_, &mutex_, &t);
        }
        pthread_mutex_unlock(&mutex_);
    }

    // Forgets everything queued (the session's data phase starts or ends).
    void clear() {
        pthread_mutex_lock(&mutex_);
        queued_.clear();
        uncommitted_ = 0;
        pthread_mutex_unlock(&mutex_);
    }

  private:
    static constexpr size_t kSpareMax = 1024;

    int64_t nextDueLocked() const {
        return queued_.size() > uncommitted_ ? queued_.front()->dueNs : INT64_MAX;
    }

    pthread_mutex_t mutex_;
    pthread_cond_t cond_;
    std::deque<std::unique_ptr<Datagram>> queued_;
    Batch spare_;
    size_t uncommitted_ = 0;  // the last ones, of a pass still running
};

PacedQueue gPaced[PPPP_MAX_SESSIONS];

// The send thread's part: sends every paced datagram of the session that is due, the same
// destinations together.
void sendDuePaced(int h, PacedQueue::Batch& batch, std::vector<iovec>& iov,
                  std::vector<int>& results) {
    constexpr size_t kMax = 64;
    for (;;) {
        gPaced[h].takeDue(monotonicNs(), batch, kMax);
        if (batch.empty()) {
            return;
        }
        size_t i = 0;
        while (i < batch.size()) {
            size_t j = i;
            iov.clear();
            while (j < batch.size() && batch[j]->skt == batch[i]->skt &&
                   sameSourceAddr(batch[j]->to, batch[i]->to)) {
                iov.push_back({batch[j]->data, static_cast<size_t>(batch[j]->length)});
                ++j;
            }
            results.assign(iov.size(), 0);
            SendMessages(iov.data(), static_cast<int>(iov.size()), batch[i]->skt, &batch[i]->to,
                         results.data());
            for (int r : results) {
                if (r < 0) {
                    traceSendFailure(true, batch[i]->to);
                }
            }
            i = j;
        }
        bool full = batch.size() == kMax;
        gPaced[h].recycle(batch);
        if (!full) {
            return;
        }
    }
}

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
    int count = s.PendingAckCount[ch];
    if (count <= 0) {
        return;
    }
    if (tDeferred != nullptr) {
        uint8_t* d = tDeferred->out.add(8 + 2 * count, false);
        PPPP_Proto_Write_Header(d, MSG_DRW_ACK, static_cast<uint16_t>(4 + 2 * count));
        PPPP_DRWAck_Write_Header(d + 4, static_cast<uint8_t>(ch), static_cast<uint16_t>(count));
        for (int i = 0; i < count; ++i) {
            putBE16(d + 8 + 2 * i, s.PendingAck[ch][i]);
        }
    } else {
        PPPP_DRWAck_Send(s.skt, &s.RemoteAddr, static_cast<uint8_t>(ch), s.PendingAck[ch], count);
    }
    s.PendingAckCount[ch] = 0;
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

// A data message or acknowledgement naming a channel past the fourth ends the session.
bool channelInRange(int h, st_PPPP_SessionInfo& s, uint8_t ch) {
    if (ch < 4) {
        return true;
    }
    PPPP_JX_DebugTrace(0x80,
                       "%s_%d] Abnormal packet received!! Wrong channel number= %d, close "
                       "session\n",
                       s.DID, h, ch);
    endSession(s, s.bClosedByPeer);
    return false;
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
    if (!channelInRange(h, s, ch)) {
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
        s.DrwRecvListFull++;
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
        // A reader waiting for it takes it (and those after it) now, and is woken once its
        // buffer is full; a reader that is not waiting may go on at once (a data thread wakes
        // it once it has let TheLock go).
        PPPP__HandToWaitingReader(h, ch);
        if (!PPPP__ReaderNeedsWaking(h, ch)) {
            return;
        }
        if (tDeferred != nullptr) {
            tDeferred->arrived = static_cast<uint8_t>(tDeferred->arrived | (1u << ch));
        } else {
            PPPP__NextBlockArrived(h, ch);
        }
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
    if (!channelInRange(h, s, ch)) {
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

// The send tick: that of the first sending, or 0xFFFFFFFF once the block goes out again.
void markSent(st_PPPP_SessionInfo& s, __the_SLL_Element* e, uint32_t now) {
    if (e->sendTick != 0) {
        s.DrwResent++;
        e->sendTick = 0xFFFFFFFFu;
    } else {
        e->sendTick = now == 0 ? 1 : now;
    }
}

void sendBlock(int h, st_PPPP_SessionInfo& s, int ch, __the_SLL_Element* e) {
    if (tDeferred != nullptr) {
        int length = 8 + static_cast<int>(e->size);
        uint8_t* d = isOrigin(s) ? tDeferred->out.add(length, true)
                                 : gPaced[h].add(s.skt, s.RemoteAddr, length);
        PPPP_Proto_Write_Header(d, MSG_DRW, static_cast<uint16_t>(4 + e->size));
        PPPP_DRW_Write_Header(d + 4, static_cast<uint8_t>(ch), static_cast<uint16_t>(e->index));
        std::memcpy(d + 8, e->data, e->size);
        return;
    }
    PPPP_DRW_Send(s.skt, &s.RemoteAddr, static_cast<uint8_t>(ch), static_cast<uint16_t>(e->index),
                  e->data, static_cast<int>(e->size));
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
    uint32_t now = getTickCount();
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
            markSent(s, blk, now);
            sll_Put(&s.LL_Sent[ch], blk);
            sendBlock(h, s, ch, blk);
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
            markSent(s, blk, now);
            sll_Put(&s.LL_Sent[ch], blk);
            sendBlock(h, s, ch, blk);
        }
        flushAcks(s, ch);
    }
    if (tDeferred != nullptr) {
        int64_t span = static_cast<int64_t>(s.nSendInterval_ms) * PacedQueue::kPaceShareNsPerMs;
        gPaced[h].commit(span < PacedQueue::kPaceSpanMaxNs ? span : PacedQueue::kPaceSpanMaxNs);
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

namespace {

// One wait of a receive loop: every datagram already queued on the socket is read in one
// system call and handled under one hold of TheLock, in the order it came.
struct ReceivedBatch {
    static constexpr int kMax = 32;
    uint8_t area[kMax][PPPP_RECV_AREA_SIZE + 1];  // one byte more shows an over-long datagram
    uint8_t* bufs[kMax];
    int lengths[kMax] = {};
    sockaddr_in froms[kMax] = {};
    ReceivedBatch() {
        for (int i = 0; i < kMax; ++i) {
            bufs[i] = area[i];
        }
    }
    // Count read, 0 for nothing within the wait, below 0 for a socket error.
    int wait(int skt, int timeoutMs) {
        return over_time_receive_many(skt, bufs, static_cast<int>(sizeof area[0]), lengths, froms,
                                      kMax, timeoutMs);
    }
    // The datagram's check result (0, or -3 to -5 as a single read gives them), type and size;
    // the payload follows the 4-byte header.
    int check(int i, uint8_t* type, uint16_t* size) const {
        return PPPP_Proto_Check_Datagram(area[i], lengths[i], type, size, nullptr,
                                         PPPP_DRW_RECV_BUF);
    }
    const uint8_t* payload(int i) const { return area[i] + 4; }
};

void traceStranger(const sockaddr_in& from) {
    char ip[INET_ADDRSTRLEN] = {0};
    inet_ntop(AF_INET, &from.sin_addr, ip, sizeof ip);
    PPPP_JX_DebugTrace(0x80, "Packet from some others(%s:%d), just ignore it...\n", ip,
                       ntohs(from.sin_port));
}

// A ready from another address than the session's peer: the session keeps its peer.
void traceOtherReady(const st_PPPP_SessionInfo& s, const sockaddr_in& from) {
    char ip[INET_ADDRSTRLEN] = {0};
    char peer[INET_ADDRSTRLEN] = {0};
    inet_ntop(AF_INET, &from.sin_addr, ip, sizeof ip);
    inet_ntop(AF_INET, &s.RemoteAddr.sin_addr, peer, sizeof peer);
    PPPP_JX_DebugTrace(0x80, "%s] MSG_P2P_RDY from %s:%d, the session keeps its peer %s:%d\n",
                       s.DID, ip, ntohs(from.sin_port), peer, ntohs(s.RemoteAddr.sin_port));
}

}  // namespace

void recvDRWbyOriginAlgorithm(int h) {
    st_PPPP_SessionInfo& s = gSession[h];
    auto batch = std::make_unique<ReceivedBatch>();
    Deferred deferred;
    DeferScope scope(deferred);
    while (!pppp_load(s.bStop)) {
        int n = batch->wait(s.skt, 40);
        pthread_mutex_lock(&TheLock);
        if (n <= 0) {
            PPPP__DRW_IdleStep(h, n == 0 ? -1 : -2);
        }
        for (int i = 0; i < n; ++i) {
            uint8_t type = 0;
            uint16_t size = 0;
            int r = batch->check(i, &type, &size);
            if (r != 0) {
                traceBadDatagram(h, r);
            } else if (sameSourceAddr(batch->froms[i], s.RemoteAddr)) {
                PPPP__DRW_Dispatch(h, type, batch->payload(i), size);
            } else {
                traceStranger(batch->froms[i]);
            }
        }
        releaseAndSend(h, deferred);
        if (n < 0) {
            mSecSleep(5);  // a failing socket must not spin
        }
    }
}

void recvDRWbyAlgo_1(int h) {
    st_PPPP_SessionInfo& s = gSession[h];
    auto batch = std::make_unique<ReceivedBatch>();
    Deferred deferred;
    DeferScope scope(deferred);
    while (!pppp_load(s.bStop)) {
        int n = batch->wait(s.skt, 5);
        pthread_mutex_lock(&TheLock);
        // Each datagram is one turn of the loop: a send pass when one is due, the datagram,
        // and the timer step when its second has come. An empty wait is one turn with -1
        // (nothing came) or -2 (socket error).
        int turns = n > 0 ? n : 1;
        int r = n == 0 ? -1 : -2;
        for (int i = 0; i < turns; ++i) {
            uint8_t type = 0;
            uint16_t size = 0;
            if (n > 0) {
                r = batch->check(i, &type, &size);
                if (r == 0 && type == MSG_P2P_RDY &&
                    !sameSourceAddr(batch->froms[i], s.RemoteAddr)) {
                    traceOtherReady(s, batch->froms[i]);
                }
                if (r == 0 && !sameSourceAddr(batch->froms[i], s.RemoteAddr) &&
                    type != MSG_P2P_RDY) {
                    // Data, acknowledgements, alives and closes count only from the session's
                    // own peer; anything else could take the session over.
                    continue;
                }
                if (r < -2) {
                    traceBadDatagram(h, r);
                }
            }
            if (getTickCount() - s.LastSendPass >= s.nSendInterval_ms) {
                sendingDRW(h);
            }
            if (r == 0) {
                PPPP__DRW_Dispatch(h, type, batch->payload(i), size);
            }
            if (r == -1 || r == -2 || PPPP__NowSec() > s.LastTimerStep + 1) {
                PPPP__DRW_TimerStep(h, r);
            }
        }
        releaseAndSend(h, deferred);
        if (n < 0) {
            mSecSleep(5);
        }
    }
}

namespace {

// The send threads wait for a time on the monotonic clock rather than for a length of time:
// the next pass is due one interval after the start of the last one, so the time a pass
// takes does not stretch the interval.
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
    Deferred deferred;
    DeferScope scope(deferred);
    timespec due{};
    clock_gettime(CLOCK_MONOTONIC, &due);
    addMs(due, 40);
    while (!pppp_load(s.bStop)) {
        sleepUntil(due);
        pthread_mutex_lock(&TheLock);
        clock_gettime(CLOCK_MONOTONIC, &due);
        addMs(due, 40);
        sendDRWbyOriginAlgorithmPass(h);
        releaseAndSend(h, deferred);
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
        Deferred deferred;
        DeferScope scope(deferred);
        PacedQueue::Batch batch;
        std::vector<iovec> iov;
        std::vector<int> results;
        int64_t due = monotonicNs() + 8 * 1000000LL;
        while (!pppp_load(s.bStop)) {
            int64_t start = monotonicNs();
            if (start >= due) {
                pthread_mutex_lock(&TheLock);
                sendingDRW(h);
                due = start + static_cast<int64_t>(s.nSendInterval_ms) * 1000000LL;
                releaseAndSend(h, deferred);
            }
            sendDuePaced(h, batch, iov, results);
            gPaced[h].wait(due);
        }
        gPaced[h].clear();
    }
    PPPP_JX_DebugTrace(0x80, "PPPP_thread_send_DRW Exit.\n");
    return nullptr;
}

namespace {

using Lock = PPPP__LockGuard;

}  // namespace

namespace {

// The peer may send a whole window (121 blocks) on each of the four channels at once, and
// acknowledgements come back only as fast as the receive thread reads them. The system's
// default receive queue (some 208 KiB, about 90 such datagrams on loopback) loses the rest
// whenever the receive thread is a little late, and every block lost costs a re-send and
// shrinks the sender's window. So the session's socket asks for room for all of them; the
// kernel caps what it grants (net.core.rmem_max), and a larger queue is kept.
constexpr int kDataRecvQueueBytes = 2 << 20;

void makeRoomForTheWindows(int skt) {
    int current = 0;
    socklen_t len = sizeof current;
    if (getsockopt(skt, SOL_SOCKET, SO_RCVBUF, &current, &len) == 0 &&
        current >= kDataRecvQueueBytes) {
        return;
    }
    int wanted = kDataRecvQueueBytes;
    if (setsockopt(skt, SOL_SOCKET, SO_RCVBUF, &wanted, sizeof wanted) != 0) {
        PPPP_JX_DebugTrace(0x80, "socket %d keeps its receive queue: %s\n", skt,
                           std::strerror(errno));
    }
}

}  // namespace

int PPPP__StartDataThreads(int h) {
    {
        Lock lock;
        st_PPPP_SessionInfo& s = gSession[h];
        makeRoomForTheWindows(s.skt);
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
        gPaced[h].clear();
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
