// The reliable data channel: ordered block lists, 16-bit index arithmetic, the MSG_DRW and
// MSG_DRW_ACK helpers, and the data receive and send threads of a session with their two
// algorithms (0: the original one, otherwise the second, paced one).
#pragma once

#include <netinet/in.h>

#include <cstdint>

struct __the_SLL_Element {
    uint32_t index;
    uint32_t size;
    uint8_t* data;
    uint32_t sendTick;  // 0 never sent, tick of the first send, 0xFFFFFFFF once re-sent
    __the_SLL_Element* next;
    __the_SLL_Element* prev;
};

struct __the_SLL {
    __the_SLL_Element* head;
    __the_SLL_Element* tail;
    int32_t ListCount;
    int32_t TotalSize;
    uint32_t Max_I;
};

#define PPPP_DRW_MODULUS 65536u
#define PPPP_RECV_LIMIT_BYTES 179200
#define PPPP_DRW_MUST_ACK_SIZE_ORIGIN 79
#define PPPP_DRW_MUST_ACK_SIZE_ALGO1 17
#define PPPP_WINDOW_OFFSET_MAX 110
#define PPPP_DRW_RECV_BUF 1920

// ---- index arithmetic
int SllIndexCompare(uint32_t a, uint32_t b, uint32_t M);
int IndexCompare(uint16_t a, uint16_t b);
int IndexDistance(uint16_t a, uint16_t b);

// ---- ordered block list
__the_SLL_Element* sll_element_Allocate(uint32_t index, uint32_t size);
void sll_element_Free(__the_SLL_Element* e);
void sll_Init(__the_SLL* list, uint32_t M);
void sll_DeInit(__the_SLL* list);
void sll_Reset(__the_SLL* list, uint32_t M);
int sll_Put(__the_SLL* list, __the_SLL_Element* e);
// Appends at the tail without the span check: the write list is a plain queue whatever
// its length.
void sll_Append(__the_SLL* list, __the_SLL_Element* e);
__the_SLL_Element* sll_Search_ByIndex(__the_SLL* list, uint32_t index, int* position);
__the_SLL_Element* sll_Search_ByNumber(__the_SLL* list, int n);
__the_SLL_Element* sll_Remove_ByIndex(__the_SLL* list, uint32_t index);
__the_SLL_Element* sll_Remove_ByNumber(__the_SLL* list, int n);
void sll_Dump(__the_SLL* list, int mode);

// ---- messages
// Big-endian 16-bit fields of the data messages.
inline void putBE16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}
inline uint16_t getBE16(const uint8_t* p) {
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}
void PPPP_DRW_Write_Header(uint8_t* head, uint8_t channel, uint16_t index);
int PPPP_DRW_Read_Header(const uint8_t* head, uint8_t* channel, uint16_t* index);
void PPPP_DRWAck_Write_Header(uint8_t* head, uint8_t channel, uint16_t count);
int PPPP_DRWAck_Read_Header(const uint8_t* head, uint8_t* channel, uint16_t* count);
int PPPP_DRW_Send(int skt, sockaddr_in* to, uint8_t channel, uint16_t index, const uint8_t* data,
                  int length);
int PPPP_DRWAck_Send(int skt, sockaddr_in* to, uint8_t channel, const uint16_t* indices, int count);
void FAST_DRW_Write_Header(uint8_t* head, uint8_t channel, uint16_t index, const uint8_t* value8);
int FAST_DRW_Read_Header(const uint8_t* head, uint8_t* channel, uint16_t* index, uint8_t* value8);
void FAST_DRWAck_Write_Header(uint8_t* head, uint8_t channel, uint16_t count,
                              const uint8_t* value8);
int FAST_DRWAck_Read_Header(const uint8_t* head, uint8_t* channel, uint16_t* count,
                            uint8_t* value8);
int FAST_DRW_Send(int skt, sockaddr_in* to, uint8_t channel, uint16_t index, const uint8_t* value8,
                  const uint8_t* data, int length);
int FAST_DRWAck_Send(int skt, sockaddr_in* to, uint8_t channel, const uint16_t* indices, int count,
                     const uint8_t* value8);
