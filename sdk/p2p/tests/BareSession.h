// A session slot set up as a connect leaves it, but without data threads, so a test can
// drive the data channel's steps one by one and watch what reaches the peer's socket.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "PPPP_DataChannel.h"
#include "PPPP_Proto.h"
#include "PPPP_Session.h"
#include "PPPP_Util.h"
#include "TestSupport.h"

// One received message without its header: the type is kept apart, and the payload starts at the
// byte that drw() and ack() write first.
struct Datagram {
    uint8_t type = 0;
    std::vector<uint8_t> payload;
};

class BareSession : public ::testing::Test {
  protected:
    // The layer must be initialised before a slot is reserved. The slot sends from skt to the
    // address of sink, where received() picks the messages up.
    void SetUp() override {
        ASSERT_EQ(PPPP_Initialize("test"), 0);
        skt = p2ptest::loopbackSocket(&own);
        sink = p2ptest::loopbackSocket(&peer);
        h = PPPP__ReserveSlot("nmy", "BARE-000001-AAAAA");
        ASSERT_GE(h, 0);
        st_PPPP_SessionInfo& s = gSession[h];
        s.skt = skt;
        s.RemoteAddr = peer;
        s.eProtoMTU_remote = 1;
        for (int ch = 0; ch < 4; ++ch) {
            sll_Init(&s.LL_Write[ch], PPPP_DRW_MODULUS);
            sll_Init(&s.LL_ToSend[ch], PPPP_DRW_MODULUS);
            sll_Init(&s.LL_Sent[ch], PPPP_DRW_MODULUS);
            sll_Init(&s.LL_Recv[ch], PPPP_DRW_MODULUS);
        }
        s.nSendInterval_ms = 8;
    }
    // Only sink is closed here, as skt was handed to the slot.
    void TearDown() override {
        PPPP_ForceClose(h);
        close(sink);
        PPPP_DeInitialize();
    }
    st_PPPP_SessionInfo& s() { return gSession[h]; }

    // Sets the peer's algorithm and the window offset of all four channels together: 0 for
    // algorithm 0, otherwise the maximum.
    void useAlgorithm(uint8_t algo) {
        s().nDRWAlgoRemote = algo;
        for (int ch = 0; ch < 4; ++ch) {
            s().SlidWindowSizeOffSet[ch] = algo == 0 ? 0 : PPPP_WINDOW_OFFSET_MAX;
        }
    }
    // Feeds one datagram to the data phase as the receive loop would.
    void dispatch(uint8_t type, const std::vector<uint8_t>& payload) {
        // The dispatch works on the shared session table, so it runs with the lock held.
        pthread_mutex_lock(&TheLock);
        PPPP__DRW_Dispatch(h, type, payload.data(), static_cast<uint16_t>(payload.size()));
        pthread_mutex_unlock(&TheLock);
    }
    // The index goes high byte first: drw(1, 0x1234, 2) gives D1 01 12 34 5A 5A.
    static std::vector<uint8_t> drw(uint8_t ch, uint16_t idx, size_t n, uint8_t fill = 0x5A) {
        std::vector<uint8_t> p = {0xD1, ch, static_cast<uint8_t>(idx >> 8),
                                  static_cast<uint8_t>(idx)};
        p.insert(p.end(), n, fill);
        return p;
    }
    // Here bytes 2 and 3 hold the number of indices, and the indices follow, high byte first:
    // ack(0, {5, 258}) gives D1 00 00 02 00 05 01 02.
    static std::vector<uint8_t> ack(uint8_t ch, const std::vector<uint16_t>& idx) {
        std::vector<uint8_t> p = {0xD1, ch, static_cast<uint8_t>(idx.size() >> 8),
                                  static_cast<uint8_t>(idx.size())};
        for (uint16_t i : idx) {
            p.push_back(static_cast<uint8_t>(i >> 8));
            p.push_back(static_cast<uint8_t>(i));
        }
        return p;
    }
    // Puts blocks with the given indices on a list of the channel.
    void putBlocks(__the_SLL* list, const std::vector<uint16_t>& idx, uint32_t size = 100) {
        for (uint16_t i : idx) {
            __the_SLL_Element* e = sll_element_Allocate(i, size);
            // The fill is the low byte of the index, so blocks 256 apart look alike: 0x0102 and
            // 0x0202 are both filled with 02.
            std::memset(e->data, static_cast<int>(i & 0xFF), size);
            // A refused block fails the test, but the assertion leaves only this helper; the
            // calling test body goes on.
            ASSERT_EQ(sll_Put(list, e), 1);
        }
    }
    // Walks from head to tail, so the result shows the order in the list and not only its members.
    static std::vector<uint32_t> indices(const __the_SLL& list) {
        std::vector<uint32_t> out;
        for (auto* e = list.head; e != nullptr; e = e->next) {
            out.push_back(e->index);
        }
        return out;
    }
    // Everything the session sent to its peer so far.
    std::vector<Datagram> received(int firstWaitMs = 200) {
        std::vector<Datagram> out;
        int wait = firstWaitMs;
        for (;;) {
            Datagram d;
            // The buffer has the largest packet size for the call and is cut to the received size
            // afterwards.
            d.payload.resize(PPPP_MAX_PACKET_SIZE);
            uint16_t size = 0;
            sockaddr_in from{};
            int r = PPPP_Proto_Recv_ALL(sink, &from, wait, &d.type, &size, d.payload.data(),
                                        PPPP_MAX_PACKET_SIZE);
            if (r != 0) {
                break;
            }
            d.payload.resize(size);
            out.push_back(d);
            wait = 20;
        }
        return out;
    }
    // Keeps arrival order and repeats, so a block sent twice appears twice. Bytes 2 and 3 are
    // joined as drw() splits them: 12 and 34 give 0x1234.
    static std::vector<uint16_t> drwIndices(const std::vector<Datagram>& ds) {
        std::vector<uint16_t> out;
        for (const auto& d : ds) {
            if (d.type == MSG_DRW) {
                out.push_back(static_cast<uint16_t>((d.payload[2] << 8) | d.payload[3]));
            }
        }
        return out;
    }

    // The value -1 means not obtained yet; TearDown also runs after a failed assertion in SetUp.
    int h = -1, skt = -1, sink = -1;
    sockaddr_in own{}, peer{};
};
