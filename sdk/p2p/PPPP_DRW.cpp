/*
 * Provides the parts the reliable data channel is built from: comparison of indices that wrap,
 * ordered doubly linked lists of blocks, and the writing, reading and sending of data and
 * acknowledgement datagrams. A block is allocated with its index, put on a list that then owns it,
 * and handed back to the caller when removed, so it can move from list to list without being
 * copied. The order of a list rests on the circular comparison. Nothing here takes a lock, so
 * callers that share a list between threads must serialise their access.
 */
#include "PPPP_DRW.h"

#include <arpa/inet.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "PPPP_Proto.h"
#include "PPPP_Socket.h"
#include "PPPP_Util.h"

// ---- index arithmetic

int SllIndexCompare(uint32_t a, uint32_t b, uint32_t M) {
    // The result is the signed shorter way round a circle of M values, positive when a is ahead of
    // b. With M = 65536, a = 2 and b = 65534, the plain difference 65532 exceeds 32768, so the
    // result is 65536 - 65534 + 2 = 4: index 2 comes four after 65534. Both inputs must be below
    // M.
    uint32_t half = M / 2;
    if (a > b) {
        uint32_t d = a - b;
        return d > half ? -static_cast<int>(M - a + b) : static_cast<int>(d);
    }
    uint32_t d = b - a;
    return d > half ? static_cast<int>(M - b + a) : -static_cast<int>(d);
}

// Keeps only the sign of the circular comparison, so callers can test for before, same or after
// across the wrap from 65535 to 0.
int IndexCompare(uint16_t a, uint16_t b) {
    int c = SllIndexCompare(a, b, PPPP_DRW_MODULUS);
    return c > 0 ? 1 : (c < 0 ? -1 : 0);
}

// The shorter way round without a sign: 65534 and 2 differ by 65532, which gives 65536 - 65532 =
// 4. The result is at most 32768.
int IndexDistance(uint16_t a, uint16_t b) {
    int d = a > b ? a - b : b - a;
    return d <= 32767 ? d : 65536 - d;
}

// ---- ordered block list

// The element and its data buffer share one allocation: one allocator call per block, and
// the data lies next to the fields the lists walk.
__the_SLL_Element* sll_element_Allocate(uint32_t index, uint32_t size) {
    // The zeroed memory gives null links and a sendTick of 0, which means never sent. An empty
    // block still gets one byte, so data points inside the allocation.
    auto* e = static_cast<__the_SLL_Element*>(
        std::calloc(1, sizeof(__the_SLL_Element) + (size == 0 ? 1 : size)));
    if (e == nullptr) {
        return nullptr;
    }
    e->data = reinterpret_cast<uint8_t*>(e + 1);
    e->index = index;
    e->size = size;
    return e;
}

// The data goes with the element, so no pointer to it may be used afterwards, and it must not be
// freed by itself.
void sll_element_Free(__the_SLL_Element* e) {
    std::free(e);
}

// Overwrites the links without freeing anything. A list that still holds elements must go through
// sll_Reset instead, or they leak.
void sll_Init(__the_SLL* list, uint32_t M) {
    std::memset(list, 0, sizeof *list);
    list->Max_I = M;
}

void sll_DeInit(__the_SLL* list) {
    __the_SLL_Element* e = list->head;
    while (e != nullptr) {
        // The link has to be read before the element that holds it is freed.
        __the_SLL_Element* next = e->next;
        sll_element_Free(e);
        e = next;
    }
    list->head = list->tail = nullptr;
    list->ListCount = 0;
    list->TotalSize = 0;
}

void sll_Reset(__the_SLL* list, uint32_t M) {
    sll_DeInit(list);
    sll_Init(list, M);
}

namespace {

// A list that was only zeroed has Max_I 0 and is treated as one of 16-bit indices.
uint32_t modulusOf(const __the_SLL* list) {
    return list->Max_I != 0 ? list->Max_I : PPPP_DRW_MODULUS;
}

// Both link helpers change only pointers; sll_Put updates the count and the size once for all its
// branches.
void linkAfter(__the_SLL* list, __the_SLL_Element* p, __the_SLL_Element* e) {
    e->prev = p;
    e->next = p->next;
    if (p->next != nullptr) {
        p->next->prev = e;
    } else {
        list->tail = e;
    }
    p->next = e;
}

void linkBefore(__the_SLL* list, __the_SLL_Element* p, __the_SLL_Element* e) {
    e->next = p;
    e->prev = p->prev;
    if (p->prev != nullptr) {
        p->prev->next = e;
    } else {
        list->head = e;
    }
    p->prev = e;
}

// Detaches without freeing and clears the links, so the element can go straight onto another list.
void unlink(__the_SLL* list, __the_SLL_Element* e) {
    if (e->prev != nullptr) {
        e->prev->next = e->next;
    } else {
        list->head = e->next;
    }
    if (e->next != nullptr) {
        e->next->prev = e->prev;
    } else {
        list->tail = e->prev;
    }
    e->next = e->prev = nullptr;
    list->ListCount--;
    list->TotalSize -= static_cast<int32_t>(e->size);
}

}  // namespace

// No index is compared here, so the caller must append in ascending order if the list is later
// searched by index.
void sll_Append(__the_SLL* list, __the_SLL_Element* e) {
    e->next = nullptr;
    e->prev = list->tail;
    if (list->tail != nullptr) {
        list->tail->next = e;
    } else {
        list->head = e;
    }
    list->tail = e;
    list->ListCount++;
    list->TotalSize += static_cast<int32_t>(e->size);
}

// Takes ownership whatever the outcome: 1 means linked, 0 a duplicate and -1 an index too far
// away. In the last two cases the element has already been freed, and the caller must not touch
// it.
int sll_Put(__the_SLL* list, __the_SLL_Element* e) {
    if (list->head == nullptr) {
        e->next = e->prev = nullptr;
        list->head = list->tail = e;
        list->ListCount = 1;
        list->TotalSize = static_cast<int32_t>(e->size);
        return 1;
    }
    uint32_t M = modulusOf(list);
    int t = static_cast<int>(M / 3);
    int c1 = SllIndexCompare(e->index, list->head->index, M);
    int c2 = SllIndexCompare(e->index, list->tail->index, M);
    // Far-off indices are refused well before half the circle, where the comparison changes sign.
    // With M = 65536 the limit is 21845: if the head is 10, index 21855 passes this head test and
    // 21856 does not.
    if (c1 > t || c2 < -t) {
        sll_element_Free(e);
        return -1;
    }
    if (c1 == 0 || c2 == 0) {
        sll_element_Free(e);
        return 0;
    }
    if (c1 < 0) {
        linkBefore(list, list->head, e);
    } else if (c2 > 0) {
        linkAfter(list, list->tail, e);
    } else if (c1 + c2 > 0) {
        // The new index lies between head and tail, and the walk starts from the nearer end. With
        // head 10, tail 50 and index 45, c1 + c2 is 35 - 5 = 30, so it starts at the tail; index
        // 20 gives 10 - 30 = -20 and starts at the head.
        for (__the_SLL_Element* p = list->tail; p != nullptr; p = p->prev) {
            int c = SllIndexCompare(e->index, p->index, M);
            if (c == 0) {
                sll_element_Free(e);
                return 0;
            }
            if (c > 0) {
                linkAfter(list, p, e);
                break;
            }
        }
    } else {
        for (__the_SLL_Element* p = list->head; p != nullptr; p = p->next) {
            int c = SllIndexCompare(e->index, p->index, M);
            if (c == 0) {
                sll_element_Free(e);
                return 0;
            }
            if (c < 0) {
                linkBefore(list, p, e);
                break;
            }
        }
    }
    list->ListCount++;
    list->TotalSize += static_cast<int32_t>(e->size);
    return 1;
}

// The position is written only when the index is found, and counts from 0 at the head.
__the_SLL_Element* sll_Search_ByIndex(__the_SLL* list, uint32_t index, int* position) {
    if (list->head == nullptr) {
        return nullptr;
    }
    uint32_t M = modulusOf(list);
    int c1 = SllIndexCompare(index, list->head->index, M);
    int c2 = SllIndexCompare(index, list->tail->index, M);
    if (c1 < 0 || c2 > 0) {
        return nullptr;
    }
    if (c1 == 0) {
        if (position != nullptr) {
            *position = 0;
        }
        return list->head;
    }
    if (c2 == 0) {
        if (position != nullptr) {
            *position = list->ListCount - 1;
        }
        return list->tail;
    }
    if (c1 + c2 > 0) {
        int pos = list->ListCount - 1;
        for (__the_SLL_Element* p = list->tail; p != nullptr; p = p->prev, --pos) {
            int c = SllIndexCompare(index, p->index, M);
            if (c == 0) {
                if (position != nullptr) {
                    *position = pos;
                }
                return p;
            }
            if (c > 0) {
                // The list is ordered, so once the walk has passed the place where the index would
                // be, it is not there.
                return nullptr;
            }
        }
    } else {
        int pos = 0;
        for (__the_SLL_Element* p = list->head; p != nullptr; p = p->next, ++pos) {
            int c = SllIndexCompare(index, p->index, M);
            if (c == 0) {
                if (position != nullptr) {
                    *position = pos;
                }
                return p;
            }
            if (c < 0) {
                return nullptr;
            }
        }
    }
    return nullptr;
}

// Counts from 0 at the head, so number 0 is the oldest entry of a queue. A negative number or one
// past the end gives null.
__the_SLL_Element* sll_Search_ByNumber(__the_SLL* list, int n) {
    if (n < 0) {
        return nullptr;
    }
    __the_SLL_Element* p = list->head;
    for (int i = 0; p != nullptr && i < n; ++i) {
        p = p->next;
    }
    return p;
}

// The caller owns the returned element and must free it or put it on a list; null means the index
// was not found.
__the_SLL_Element* sll_Remove_ByIndex(__the_SLL* list, uint32_t index) {
    __the_SLL_Element* e = sll_Search_ByIndex(list, index, nullptr);
    if (e != nullptr) {
        unlink(list, e);
    }
    return e;
}

__the_SLL_Element* sll_Remove_ByNumber(__the_SLL* list, int n) {
    __the_SLL_Element* e = sll_Search_ByNumber(list, n);
    if (e != nullptr) {
        unlink(list, e);
    }
    return e;
}

// Totals are printed in every mode; mode 1 adds the two ends and mode 2 at most the first 20
// elements.
void sll_Dump(__the_SLL* list, int mode) {
    std::printf("Total num = %d, Total Size=%d, Max_I=%u\n", list->ListCount, list->TotalSize,
                list->Max_I);
    if (mode == 1) {
        if (list->head != nullptr) {
            std::printf("Head: Idx=%06u, DataBuf=%p, Size=%u\n", list->head->index,
                        static_cast<void*>(list->head->data), list->head->size);
            std::printf("Tail: Idx=%06u, DataBuf=%p, Size=%u\n", list->tail->index,
                        static_cast<void*>(list->tail->data), list->tail->size);
        }
    } else if (mode == 2) {
        int i = 0;
        for (__the_SLL_Element* p = list->head; p != nullptr && i < 20; p = p->next, ++i) {
            std::printf("%d: Idx=%06u, DataBuf=%p, Size=%u\n", i, p->index,
                        static_cast<void*>(p->data), p->size);
        }
    }
}

// ---- messages

namespace {

// The text in what serves only the failure trace; the result of SendMessage is passed on
// unchanged.
int sendAssembled(uint8_t* dgram, int total, int skt, sockaddr_in* to, const char* what) {
    int rc = SendMessage(dgram, total, skt, to);
    if (rc < 0) {
        char ip[INET_ADDRSTRLEN] = {0};
        inet_ntop(AF_INET, &to->sin_addr, ip, sizeof ip);
        PPPP_JX_DebugTrace(0x80, "[Failed!!] Send %s to %s:%d\n", what, ip, ntohs(to->sin_port));
    }
    return rc;
}
}  // namespace

// Writes four bytes: the marker 0xD1, the channel, and the index with its high byte first.
void PPPP_DRW_Write_Header(uint8_t* head, uint8_t channel, uint16_t index) {
    head[0] = 0xD1;
    head[1] = channel;
    putBE16(head + 2, index);
}

// The length is not checked here, so the caller must have four readable bytes. On a wrong marker
// the outputs stay unset.
int PPPP_DRW_Read_Header(const uint8_t* head, uint8_t* channel, uint16_t* index) {
    if (head[0] != 0xD1) {
        return -1;
    }
    *channel = head[1];
    *index = getBE16(head + 2);
    return 0;
}

// An acknowledgement has the same four bytes, with the number of indices in place of the block
// index.
void PPPP_DRWAck_Write_Header(uint8_t* head, uint8_t channel, uint16_t count) {
    PPPP_DRW_Write_Header(head, channel, count);
}

int PPPP_DRWAck_Read_Header(const uint8_t* head, uint8_t* channel, uint16_t* count) {
    return PPPP_DRW_Read_Header(head, channel, count);
}

int PPPP_DRW_Send(int skt, sockaddr_in* to, uint8_t channel, uint16_t index, const uint8_t* data,
                  int length) {
    // The 8 bytes are the protocol header and the data header, 4 each. This check keeps the copy
    // below within the stack buffer.
    if (length < 0 || length > PPPP_MAX_PACKET_SIZE - 8) {
        return -1;
    }
    uint8_t dgram[PPPP_MAX_PACKET_SIZE] = {0};
    // The size field leaves out the protocol header itself: 100 data bytes give a size of 104 and
    // a datagram of 108 bytes.
    PPPP_Proto_Write_Header(dgram, MSG_DRW, static_cast<uint16_t>(4 + length));
    PPPP_DRW_Write_Header(dgram + 4, channel, index);
    if (length > 0) {
        std::memcpy(dgram + 8, data, static_cast<size_t>(length));
    }
    return sendAssembled(dgram, 8 + length, skt, to, "MSG_DRW");
}

int PPPP_DRWAck_Send(int skt, sockaddr_in* to, uint8_t channel, const uint16_t* indices,
                     int count) {
    if (count < 0 || 8 + 2 * count > PPPP_MAX_PACKET_SIZE) {
        return -1;
    }
    uint8_t dgram[PPPP_MAX_PACKET_SIZE] = {0};
    // Each index takes two bytes, so three indices give a size of 4 + 6 = 10 and a datagram of 14
    // bytes.
    PPPP_Proto_Write_Header(dgram, MSG_DRW_ACK, static_cast<uint16_t>(4 + 2 * count));
    PPPP_DRWAck_Write_Header(dgram + 4, channel, static_cast<uint16_t>(count));
    for (int i = 0; i < count; ++i) {
        putBE16(dgram + 8 + 2 * i, indices[i]);
    }
    PPPP_JX_DebugTrace(0x80, "Send MSG_DRW_ACK ch=%u count=%d\n", channel, count);
    return sendAssembled(dgram, 8 + 2 * count, skt, to, "MSG_DRW_ACK");
}

// This header has 16 bytes: the ordinary four, eight from value8, and four that stay zero. A null
// value8 leaves its eight bytes zero too.
void FAST_DRW_Write_Header(uint8_t* head, uint8_t channel, uint16_t index, const uint8_t* value8) {
    std::memset(head, 0, 16);
    PPPP_DRW_Write_Header(head, channel, index);
    if (value8 != nullptr) {
        std::memcpy(head + 4, value8, 8);
    }
}

// Reads the first 12 bytes of the header and ignores the last four. Pass null for value8 when it
// is not needed.
int FAST_DRW_Read_Header(const uint8_t* head, uint8_t* channel, uint16_t* index, uint8_t* value8) {
    if (PPPP_DRW_Read_Header(head, channel, index) != 0) {
        return -1;
    }
    if (value8 != nullptr) {
        std::memcpy(value8, head + 4, 8);
    }
    return 0;
}

void FAST_DRWAck_Write_Header(uint8_t* head, uint8_t channel, uint16_t count,
                              const uint8_t* value8) {
    FAST_DRW_Write_Header(head, channel, count, value8);
}

int FAST_DRWAck_Read_Header(const uint8_t* head, uint8_t* channel, uint16_t* count,
                            uint8_t* value8) {
    return FAST_DRW_Read_Header(head, channel, count, value8);
}

// Carries the same message type and marker as PPPP_DRW_Send, so the receiver must already know
// which header form to expect. Data starts at byte 20, after 4 + 16 header bytes: 100 data bytes
// give a size of 116 and a datagram of 120.
int FAST_DRW_Send(int skt, sockaddr_in* to, uint8_t channel, uint16_t index, const uint8_t* value8,
                  const uint8_t* data, int length) {
    if (length < 0 || length > PPPP_MAX_PACKET_SIZE - 20) {
        return -1;
    }
    uint8_t dgram[PPPP_MAX_PACKET_SIZE] = {0};
    PPPP_Proto_Write_Header(dgram, MSG_DRW, static_cast<uint16_t>(16 + length));
    FAST_DRW_Write_Header(dgram + 4, channel, index, value8);
    if (length > 0) {
        std::memcpy(dgram + 20, data, static_cast<size_t>(length));
    }
    return sendAssembled(dgram, 20 + length, skt, to, "MSG_DRW");
}

int FAST_DRWAck_Send(int skt, sockaddr_in* to, uint8_t channel, const uint16_t* indices, int count,
                     const uint8_t* value8) {
    // The count is bounded by the buffer, with two bytes an index after the 20 header bytes. Three
    // indices make a datagram of 26 bytes whose size field says 22.
    if (count < 0 || 20 + 2 * count > PPPP_MAX_PACKET_SIZE) {
        return -1;
    }
    uint8_t dgram[PPPP_MAX_PACKET_SIZE] = {0};
    PPPP_Proto_Write_Header(dgram, MSG_DRW_ACK, static_cast<uint16_t>(16 + 2 * count));
    FAST_DRWAck_Write_Header(dgram + 4, channel, static_cast<uint16_t>(count), value8);
    for (int i = 0; i < count; ++i) {
        putBE16(dgram + 20 + 2 * i, indices[i]);
    }
    return sendAssembled(dgram, 20 + 2 * count, skt, to, "MSG_DRW_ACK");
}
