// The reliable data channel step by step: index arithmetic, the ordered list, and what a
// session does with each datagram of the data phase and in each send pass.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <thread>

#include "BareSession.h"

namespace {

// An index just past the wrap counts as later than 65535. Distance goes the short way round: 100
// and 40000 are 39900 apart one way and 65536 - 39900 = 25636 the other.
TEST(IndexArithmetic, WrapsAt65536) {
    EXPECT_EQ(IndexCompare(0, 65535), 1);
    EXPECT_EQ(IndexCompare(65535, 0), -1);
    EXPECT_EQ(IndexCompare(7, 7), 0);
    EXPECT_EQ(IndexDistance(0, 65535), 1);
    EXPECT_EQ(IndexDistance(100, 40000), 25636);
    struct Case {
        uint32_t a, b;
        // The signed difference a - b, taken the short way round: 40000 - 100 = 39900 is over half
        // the modulus, so it becomes 39900 - 65536 = -25636. At exactly half, 32768, the sign of
        // the plain subtraction stays.
        int expected;
    } cases[] = {{5, 3, 2},         {3, 5, -2},         {0, 65535, 1},       {65535, 0, -1},
                 {32768, 0, 32768}, {0, 32768, -32768}, {40000, 100, -25636}};
    for (const auto& c : cases) {
        EXPECT_EQ(SllIndexCompare(c.a, c.b, 65536), c.expected) << c.a << " " << c.b;
    }
}

class OrderedList : public ::testing::Test {
  protected:
    void SetUp() override { sll_Init(&list, 65536); }
    void TearDown() override { sll_DeInit(&list); }
    int put(uint32_t idx, uint32_t size = 10) {
        return sll_Put(&list, sll_element_Allocate(idx, size));
    }
    std::vector<uint32_t> order() {
        std::vector<uint32_t> out;
        for (auto* e = list.head; e != nullptr; e = e->next) {
            out.push_back(e->index);
        }
        return out;
    }
    __the_SLL list{};
};

// Twelve consecutive indices that cross the wrap go in shuffled and must come out with 65535
// directly before 0. The seed is fixed, so a failing order comes back on the next run.
TEST_F(OrderedList, KeepsCircularOrderWhateverTheArrival) {
    std::vector<uint32_t> idx = {65530, 65531, 65532, 65533, 65534, 65535, 0, 1, 2, 3, 4, 5};
    std::vector<uint32_t> shuffled = idx;
    std::mt19937 rng(7);
    std::shuffle(shuffled.begin(), shuffled.end(), rng);
    for (uint32_t i : shuffled) {
        ASSERT_EQ(put(i), 1);
    }
    EXPECT_EQ(order(), idx);
    EXPECT_EQ(list.ListCount, 12);
    EXPECT_EQ(list.TotalSize, 120);
    int pos = -1;
    ASSERT_NE(sll_Search_ByIndex(&list, 1, &pos), nullptr);
    // Positions count from 0 at the head: 65530 is at 0, 65535 at 5, index 0 at 6 and index 1 at
    // 7.
    EXPECT_EQ(pos, 7);
    EXPECT_EQ(sll_Search_ByIndex(&list, 6, &pos), nullptr);
    // Removal unlinks the element and hands it back, so the caller frees it.
    sll_element_Free(sll_Remove_ByIndex(&list, 65535));
    EXPECT_EQ(list.ListCount, 11);
    EXPECT_EQ(sll_Search_ByIndex(&list, 65535, &pos), nullptr);
    // With 65535 gone, index 0 moves up from position 6 to 5.
    EXPECT_EQ(sll_Search_ByNumber(&list, 5)->index, 0u);
}

// sll_Put returns 1 for a stored element, 0 for a duplicate and -1 for an index too far away. The
// limit is 65536 / 3 = 21845: with the head at 100, index 21945 is taken and 21946 is not.
TEST_F(OrderedList, RefusesDuplicatesAndIndicesTooFarFromItsSpan) {
    ASSERT_EQ(put(100), 1);
    ASSERT_EQ(put(200), 1);
    EXPECT_EQ(put(150), 1);
    EXPECT_EQ(put(150), 0);
    EXPECT_EQ(put(100), 0);
    EXPECT_EQ(put(100 + 21845 + 1), -1);          // more than a third beyond the head
    EXPECT_EQ(put(200 - 21845 - 1 + 65536), -1);  // more than a third before the tail
    EXPECT_EQ(put(100 + 21845), 1);
    EXPECT_EQ(order(), (std::vector<uint32_t>{100, 150, 200, 100 + 21845}));
    EXPECT_EQ(list.ListCount, 4);
}

using Receiving = BareSession;

TEST_F(Receiving, EmptyBlockIsNeitherAcknowledgedNorStored) {
    dispatch(MSG_DRW, drw(0, 0, 0));
    EXPECT_EQ(s().PendingAckCount[0], 0);
    EXPECT_EQ(s().LL_Recv[0].ListCount, 0);
}

// The second acknowledgement matters because the first may have been lost; without it the peer
// would go on sending a block that is already here.
TEST_F(Receiving, DuplicateIsAcknowledgedTwiceAndStoredOnce) {
    dispatch(MSG_DRW, drw(1, 3, 10));
    dispatch(MSG_DRW, drw(1, 3, 10));
    EXPECT_EQ(s().PendingAckCount[1], 2);
    EXPECT_EQ(s().LL_Recv[1].ListCount, 1);
}

// Block 9 lies before the next index to read, 10, so storing it would put data already delivered
// back on the list. It is still acknowledged so that the peer can drop it.
TEST_F(Receiving, BlockAlreadyReadIsAcknowledgedNotStored) {
    s().NextReadIndex[2] = 10;
    dispatch(MSG_DRW, drw(2, 9, 10));
    EXPECT_EQ(s().PendingAckCount[2], 1);
    EXPECT_EQ(s().LL_Recv[2].ListCount, 0);
}

TEST_F(Receiving, AFullReceiveListStillTakesTheNextBlockToRead) {
    s().NextReadIndex[0] = 0;
    std::vector<uint16_t> held;
    // Index 0 is left out on purpose: the reader cannot move on without it. If a full list refused
    // that block too, the channel would stay stuck.
    for (uint16_t i = 1; i <= 129; ++i) {
        held.push_back(i);
    }
    putBlocks(&s().LL_Recv[0], held, 1400);  // 180600 bytes, above the limit
    // A block refused for lack of room must stay unacknowledged, as the peer then keeps it and can
    // send it again.
    dispatch(MSG_DRW, drw(0, 200, 10));
    EXPECT_EQ(s().PendingAckCount[0], 0);
    dispatch(MSG_DRW, drw(0, 0, 10));
    EXPECT_EQ(s().PendingAckCount[0], 1);
    EXPECT_EQ(s().LL_Recv[0].head->index, 0u);
}

// A reader waiting in PPPP_Read is handed the blocks in order as they come, so a burst that
// arrives before it is scheduled again fills its buffer rather than the list of unread blocks
// (which would drop everything beyond 179200 bytes). A block that does not fit whole fills the
// rest of the buffer and the remainder waits for the reader's next read, so nothing is left on
// the list for a reader that has yet to be woken.
TEST_F(Receiving, BlocksGoStraightIntoAWaitingReader) {
    constexpr int kBlocks = 140;  // 196000 bytes: more than the list keeps unread
    // 195300 bytes, so the last block fits only by its first 700 bytes.
    constexpr int kWanted = kBlocks * 1400 - 700;
    std::vector<char> buf(kWanted, 0);
    int size = kWanted;
    int rc = -100;
    std::thread reader([&] { rc = PPPP_Read(h, 0, buf.data(), &size, 5000); });
    bool fed = false;
    // Polls until the reader is inside its wait. TheLock is released on each round, or the reader
    // could not get that far.
    for (int i = 0; i < 5000 && !fed; ++i) {
        pthread_mutex_lock(&TheLock);
        if (PPPP__ReaderWaits(h, 0)) {
            // One hold of TheLock, as the receive thread handles a batch: the reader cannot
            // take anything meanwhile.
            for (int b = 0; b < kBlocks; ++b) {
                // Each block is filled with its number plus one, 1 to 140: this fits a byte and
                // differs from the zeros buf starts with.
                auto p = drw(0, static_cast<uint16_t>(b), 1400, static_cast<uint8_t>(b + 1));
                PPPP__DRW_Dispatch(h, MSG_DRW, p.data(), static_cast<uint16_t>(p.size()));
            }
            fed = true;
            // The checks under the lock are EXPECT, not ASSERT: a fatal one would return with
            // TheLock held and the reader thread not joined.
            EXPECT_EQ(s().LL_Recv[0].ListCount, 0);  // the last block: only half of it fits
            // The index counts the half-delivered block as read, so its other half is kept apart
            // from the list.
            EXPECT_EQ(s().NextReadIndex[0], kBlocks);
        }
        pthread_mutex_unlock(&TheLock);
        if (!fed) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    // The reader writes rc, size and buf, so they may be looked at only after the join.
    reader.join();
    ASSERT_TRUE(fed);
    EXPECT_EQ(rc, ERROR_PPPP_SUCCESSFUL);
    ASSERT_EQ(size, kWanted);
    EXPECT_EQ(s().DrwRecvListFull, 0u);
    // Looks at the first byte of each half block: offsets 1400 and 2100 both belong to block 1,
    // filled with 2. The last offset, 194600, gives 140.
    for (int at = 0; at < kWanted; at += 700) {
        ASSERT_EQ(static_cast<uint8_t>(buf[static_cast<size_t>(at)]), at / 1400 + 1) << at;
    }
    // The rest of the last block is read next.
    char rest[1000] = {0};
    // Goes in as the room available and comes back as the bytes read; getting 700 of 1000 still
    // counts as success.
    int restSize = sizeof rest;
    EXPECT_EQ(PPPP_Read(h, 0, rest, &restSize, 100), ERROR_PPPP_SUCCESSFUL);
    EXPECT_EQ(restSize, 700);
    EXPECT_EQ(static_cast<uint8_t>(rest[0]), kBlocks);
    EXPECT_EQ(static_cast<uint8_t>(rest[699]), kBlocks);
}

TEST_F(Receiving, OutsideInputCannotOverrunOrConfuseTheChannel) {
    // A block larger than the block size of the session is dropped unacknowledged.
    dispatch(MSG_DRW, drw(0, 0, 1401));
    EXPECT_EQ(s().PendingAckCount[0], 0);
    dispatch(MSG_DRW, drw(0, 0, 1400));
    EXPECT_EQ(s().PendingAckCount[0], 1);
    // A wrong inner marker and a too short payload are ignored.
    auto bad = drw(0, 1, 10);
    // The first payload byte must be 0xD1 for data and acknowledgements alike. PendingAckCount has
    // to stay at the 1 left by the 1400 byte block.
    bad[0] = 0xD0;
    dispatch(MSG_DRW, bad);
    dispatch(MSG_DRW, {0xD1, 0});
    dispatch(MSG_DRW_ACK, {0xD1});
    EXPECT_EQ(s().PendingAckCount[0], 1);
    // An acknowledgement whose count does not match its size is dropped.
    putBlocks(&s().LL_Sent[0], {0, 1});
    auto lying = ack(0, {0});
    // Byte 3 is the low byte of the count: the payload now claims two indices but carries one.
    // Acting on it would mean reading past its end, so both sent blocks must stay listed.
    lying[3] = 2;
    dispatch(MSG_DRW_ACK, lying);
    EXPECT_EQ(s().LL_Sent[0].ListCount, 2);
    EXPECT_EQ(pppp_load(s().bClosedByPeer), 0);
}

// Unlike the malformed payloads that are merely dropped, these end the session. Channels run from
// 0 to 3, so 4 is the first one outside the per-channel arrays.
TEST_F(Receiving, AbnormalChannelOrCountClosesTheSession) {
    struct Case {
        const char* what;
        uint8_t type;
        std::vector<uint8_t> payload;
    } cases[] = {
        {"DRW on channel 4", MSG_DRW, drw(4, 0, 10)},
        {"ACK on channel 4", MSG_DRW_ACK, ack(4, {1})},
        {"ACK of 82 indices", MSG_DRW_ACK, ack(0, std::vector<uint16_t>(82, 1))},
    };
    for (const auto& c : cases) {
        // Cleared for each case, or the flags set by the case before would let the next one pass.
        pppp_store(s().bClosedByPeer, uint8_t{0});
        pppp_store(s().bStop, uint8_t{0});
        dispatch(c.type, c.payload);
        EXPECT_EQ(pppp_load(s().bClosedByPeer), 1) << c.what;
        EXPECT_EQ(pppp_load(s().bStop), 1) << c.what;
    }
}

// Sixteen pending acknowledgements are held back and the seventeenth sends them all in one
// datagram: a 4 byte header and 17 indices of 2 bytes, 38 bytes. Byte 1 of the header is the
// channel.
TEST_F(Receiving, AcknowledgementsGoOutAtOnceWhenEnoughArePending) {
    useAlgorithm(1);
    for (uint16_t i = 0; i < 16; ++i) {
        dispatch(MSG_DRW, drw(3, i, 10));
    }
    EXPECT_TRUE(received(50).empty());
    dispatch(MSG_DRW, drw(3, 16, 10));
    auto ds = received();
    ASSERT_EQ(ds.size(), 1u);
    EXPECT_EQ(ds[0].type, MSG_DRW_ACK);
    EXPECT_EQ(ds[0].payload.size(), 4u + 2 * 17);
    EXPECT_EQ(ds[0].payload[1], 3);
    EXPECT_EQ(s().PendingAckCount[3], 0);
}

TEST_F(Receiving, PeerCloseEndsTheSession) {
    dispatch(MSG_CLOSE, {});
    EXPECT_EQ(pppp_load(s().bClosedByPeer), 1);
    st_PPPP_SessionCheck info{};
    EXPECT_EQ(PPPP_Check(h, &info), -12);
}

using Acknowledging = BareSession;

// Only 7 is acknowledged. Blocks 5 and 6 were sent before it, so they count as lost and go back to
// be sent; 8 is later and may still be on its way.
TEST_F(Acknowledging, ALaterAcknowledgementMarksOlderBlocksLost) {
    putBlocks(&s().LL_Sent[0], {5, 6, 7, 8});
    dispatch(MSG_DRW_ACK, ack(0, {7}));
    EXPECT_EQ(indices(s().LL_Sent[0]), (std::vector<uint32_t>{8}));
    EXPECT_EQ(indices(s().LL_ToSend[0]), (std::vector<uint32_t>{5, 6}));
}

// The window is 10 plus the offset, and an acknowledgement must carry more than 0.7 of it to make
// it grow. Only the count matters: no block was put on LL_Sent, and the last case repeats one
// index 80 times.
TEST_F(Acknowledging, FirstAlgorithmGrowsItsWindowOnLargeAcknowledgements) {
    useAlgorithm(0);
    std::vector<uint16_t> idx = {0, 1, 2, 3, 4, 5, 6, 7};
    dispatch(MSG_DRW_ACK, ack(0, idx));  // 8 > 10 x 0.7
    EXPECT_EQ(s().SlidWindowSizeOffSet[0], 1);
    dispatch(MSG_DRW_ACK, ack(0, {1, 2, 3, 4, 5, 6, 7}));  // 7 is not > 11 x 0.7
    EXPECT_EQ(s().SlidWindowSizeOffSet[0], 1);
    s().SlidWindowSizeOffSet[0] = 100;
    // The window is now 110, so 80 passes the mark of 77, and the offset grows by 10 instead of 1.
    dispatch(MSG_DRW_ACK, ack(0, std::vector<uint16_t>(80, 1)));
    EXPECT_EQ(s().SlidWindowSizeOffSet[0], 110);
}

TEST_F(Acknowledging, SecondAlgorithmLearnsItsPaceOnlyFromBlocksSentOnce) {
    useAlgorithm(1);
    putBlocks(&s().LL_Sent[0], {1, 2});
    s().nSendInterval_ms = 500;
    uint32_t now = getTickCount();
    // This value marks a block sent more than once. Its acknowledgement could belong to either
    // sending, so the time it took says nothing and the interval must stay at 500.
    sll_Search_ByIndex(&s().LL_Sent[0], 1, nullptr)->sendTick = 0xFFFFFFFFu;
    // Stands for a block sent 100 ms ago. The clock runs on during the test, so the result is
    // checked as a range from 101 up.
    sll_Search_ByIndex(&s().LL_Sent[0], 2, nullptr)->sendTick = now - 100;
    dispatch(MSG_DRW_ACK, ack(0, {1}));
    EXPECT_EQ(s().nSendInterval_ms, 500u);
    dispatch(MSG_DRW_ACK, ack(0, {2}));
    // The time from the first send to its acknowledgement, plus one.
    EXPECT_GE(s().nSendInterval_ms, 101u);
    EXPECT_LT(s().nSendInterval_ms, 500u);
}

using Sending = BareSession;

// Index 5 has no direct successor in the list, so the first pass ends there and 9 and 10 wait for
// the second. Sent blocks move to LL_Sent, still in order.
TEST_F(Sending, FirstAlgorithmSendsOneRunOfConsecutiveBlocksPerPass) {
    useAlgorithm(0);
    putBlocks(&s().LL_ToSend[0], {5, 9, 10});
    pthread_mutex_lock(&TheLock);
    sendDRWbyOriginAlgorithmPass(h);
    pthread_mutex_unlock(&TheLock);
    EXPECT_EQ(drwIndices(received()), (std::vector<uint16_t>{5}));
    pthread_mutex_lock(&TheLock);
    sendDRWbyOriginAlgorithmPass(h);
    pthread_mutex_unlock(&TheLock);
    EXPECT_EQ(drwIndices(received()), (std::vector<uint16_t>{9, 10}));
    EXPECT_EQ(indices(s().LL_Sent[0]), (std::vector<uint32_t>{5, 9, 10}));
}

// The list treats 65535 and 0 as neighbours, but a run does not cross the wrap, so this pass sends
// only 65535.
TEST_F(Sending, FirstAlgorithmEndsARunAtTheIndexWrap) {
    useAlgorithm(0);
    putBlocks(&s().LL_ToSend[1], {65535, 0});
    pthread_mutex_lock(&TheLock);
    sendDRWbyOriginAlgorithmPass(h);
    pthread_mutex_unlock(&TheLock);
    EXPECT_EQ(drwIndices(received()), (std::vector<uint16_t>{65535}));
}

TEST_F(Sending, FirstAlgorithmStopsAtItsWindow) {
    useAlgorithm(0);
    std::vector<char> data(1400 * 30, 'd');
    // 42000 bytes make 30 blocks, far more than the window, so it is not a lack of data that ends
    // the run.
    ASSERT_EQ(PPPP_Write(h, 0, data.data(), static_cast<int>(data.size())), 42000);
    pthread_mutex_lock(&TheLock);
    sendDRWbyOriginAlgorithmPass(h);
    pthread_mutex_unlock(&TheLock);
    // Window 10: the run stops once more than 10 blocks are unacknowledged.
    EXPECT_EQ(drwIndices(received()).size(), 11u);
}

TEST_F(Sending, SecondAlgorithmMarksReSentBlocksAndFlushesStagedBytes) {
    useAlgorithm(1);
    // Five bytes do not fill a block and stay staged; the send pass must send them without waiting
    // for more. The data follows the 4 byte header.
    ASSERT_EQ(PPPP_Write(h, 2, "hello", 5), 5);
    pthread_mutex_lock(&TheLock);
    sendingDRW(h);
    pthread_mutex_unlock(&TheLock);
    auto ds = received();
    ASSERT_EQ(ds.size(), 1u);
    EXPECT_EQ(std::string(ds[0].payload.begin() + 4, ds[0].payload.end()), "hello");
    auto* e = s().LL_Sent[2].head;
    ASSERT_NE(e, nullptr);
    // A first send records the real tick; 0xFFFFFFFF is kept for blocks sent again, as checked at
    // the end.
    EXPECT_NE(e->sendTick, 0u);
    EXPECT_NE(e->sendTick, 0xFFFFFFFFu);
    // The timer step pushes the oldest block back; the next pass sends it again.
    pthread_mutex_lock(&TheLock);
    PPPP__DRW_TimerStep(h, -1);
    sendingDRW(h);
    pthread_mutex_unlock(&TheLock);
    EXPECT_EQ(drwIndices(received()), (std::vector<uint16_t>{0}));
    EXPECT_EQ(s().LL_Sent[2].head->sendTick, 0xFFFFFFFFu);
}

using KeepAlive = BareSession;

TEST_F(KeepAlive, AliveFromTheSameRoleIsIgnored) {
    s().ePacketRole = 1;
    s().AliveCounter = 2;
    // The first payload byte is the sender's role. Role 1 equals the session's own, so there is no
    // answer and the counter stays at 2; role 2 resets it and is answered with the session's role,
    // 1.
    dispatch(MSG_ALIVE_EX, {1, 0, 0, 0});
    EXPECT_EQ(s().AliveCounter, 2);
    EXPECT_TRUE(received(50).empty());
    dispatch(MSG_ALIVE_EX, {2, 0, 0, 0});
    EXPECT_EQ(s().AliveCounter, 0);
    auto ds = received();
    ASSERT_EQ(ds.size(), 1u);
    EXPECT_EQ(ds[0].type, MSG_ALIVE_ACK);
    EXPECT_EQ(ds[0].payload, (std::vector<uint8_t>{1, 0, 0, 0}));
}

// An alive also prompts the first algorithm to send again: of the unacknowledged blocks 1, 2 and 3
// the two oldest go back to LL_ToSend. The answer to a plain alive carries no role, so its payload
// is empty.
TEST_F(KeepAlive, PlainAliveIsAnsweredAndFirstAlgorithmResendsTwoOldest) {
    useAlgorithm(0);
    putBlocks(&s().LL_Sent[0], {1, 2, 3});
    s().AliveCounter = 3;
    dispatch(MSG_ALIVE, {});
    EXPECT_EQ(s().AliveCounter, 0);
    EXPECT_EQ(indices(s().LL_ToSend[0]), (std::vector<uint32_t>{1, 2}));
    auto ds = received();
    ASSERT_EQ(ds.size(), 1u);
    EXPECT_EQ(ds[0].type, MSG_ALIVE_ACK);
    EXPECT_TRUE(ds[0].payload.empty());
}

// The timeout must come on exactly the last step, 151 or 1400, and not before. The first algorithm
// is driven by the idle step, the second by the timer step.
TEST_F(KeepAlive, SilentPeerTimesOutAtTheFourthOrSeventhAlive) {
    struct Case {
        uint8_t algo;
        int steps;
        int alives;
    } cases[] = {{0, 151, 4}, {1, 1400, 7}};
    for (const auto& c : cases) {
        useAlgorithm(c.algo);
        // The first case ends timed out with its counters run up, so the second needs a fresh
        // start.
        s().IdleCounter = 0;
        s().AliveCounter = 0;
        pppp_store(s().bTimedOut, uint8_t{0});
        int alives = 0;
        for (int i = 0; i < c.steps; ++i) {
            pthread_mutex_lock(&TheLock);
            if (c.algo == 0) {
                PPPP__DRW_IdleStep(h, -1);
            } else {
                PPPP__DRW_TimerStep(h, -1);
            }
            pthread_mutex_unlock(&TheLock);
            if (i + 1 < c.steps) {
                EXPECT_EQ(pppp_load(s().bTimedOut), 0) << "step " << i;
            }
        }
        for (const auto& d : received()) {
            // Other datagrams may be among those sent, so only plain alives are counted.
            alives += d.type == MSG_ALIVE ? 1 : 0;
        }
        EXPECT_EQ(alives, c.alives);
        EXPECT_EQ(pppp_load(s().bTimedOut), 1);
    }
}

}  // namespace
