// P2P datagram header, message types, payload writers and readers, senders and the two
// receive routines. Every reader takes the payload size it was given and fails (-1)
// rather than read past it.
#pragma once

#include <netinet/in.h>

#include <cstdint>

#define PPPP_MAX_PACKET_SIZE 1600
// Receive areas hold the largest datagram any message defines.
#define PPPP_RECV_AREA_SIZE PPPP_MAX_PACKET_SIZE

enum : uint8_t {
    MSG_HELLO = 0x00,
    MSG_HELLO_ACK = 0x01,
    MSG_HELLO_TO = 0x02,
    MSG_HELLO_TO_ACK = 0x03,
    MSG_QUERY_DID = 0x08,
    MSG_QUERY_DID_ACK = 0x09,
    MSG_DEV_LGN = 0x10,
    MSG_DEV_LGN_ACK = 0x11,
    MSG_DEV_LGN_CRC = 0x12,
    MSG_DEV_LGN_ACK_CRC = 0x13,
    MSG_P2P_REQ = 0x20,
    MSG_P2P_REQ_ACK = 0x21,
    MSG_P2P_REQ_ACK1 = 0x25,
    MSG_LAN_SEARCH = 0x30,
    MSG_LAN_SEARCH_MULTICAST = 0x32,
    MSG_PUNCH_TO = 0x40,
    MSG_PUNCH_PKT = 0x41,
    MSG_P2P_RDY = 0x42,
    MSG_PUNCH_PKT_DMCAST = 0x43,
    MSG_RS_LGN = 0x60,
    MSG_RS_LGN_ACK = 0x61,
    MSG_LIST_REQ1 = 0x67,
    MSG_LIST_REQ = 0x68,
    MSG_LIST_REQ_ACK = 0x69,
    MSG_RLY_HELLO = 0x70,
    MSG_RLY_HELLO_ACK = 0x71,
    MSG_RLY_PORT = 0x72,
    MSG_RLY_PORT_ACK = 0x73,
    MSG_RLY_P2P_RDY_NOTIF = 0x74,
    MSG_RLY_BYTE_COUNT = 0x78,
    MSG_RLY_REQ = 0x80,
    MSG_RLY_REQ_ACK = 0x81,
    MSG_RLY_TO = 0x82,
    MSG_RLY_PKT = 0x83,
    MSG_RLY_RDY = 0x84,
    MSG_SDEV_RUN = 0x90,
    MSG_SDEV_LGN = 0x91,
    MSG_SDEV_LGN_ACK = 0x91,
    MSG_SDEV_LGN_CRC = 0x92,
    MSG_SDEV_LGN_ACK_CRC = 0x92,
    MSG_DRW = 0xD0,
    MSG_DRW_ACK = 0xD1,
    MSG_ALIVE = 0xE0,
    MSG_ALIVE_ACK = 0xE1,
    MSG_ALIVE_EX = 0xE2,
    MSG_ALIVE_EX_ACK = 0xE3,
    MSG_CLOSE = 0xF0,
    MSG_MGM_DUMP_LOGIN_DID = 0xF4,
    MSG_MGM_DUMP_LOGIN_DID_DETAIL = 0xF5,
    MSG_MGM_DUMP_LOGIN_DID_1 = 0xF6,
    MSG_MGM_LOG_CONTROL = 0xF7,
    MSG_MGM_REMOTE_MANAGEMENT = 0xF8,
    MSG_MGM_DUMP_SDEV_LIST = 0xF9,
};

// Prefix, serial and device id: the identity of a session on the wire.
struct PPPP_Identity {
    char prefix[8];
    uint32_t serial;
    char did[64];
};

// ---- header
void PPPP_Proto_Write_Header(uint8_t* buf, uint8_t type, uint16_t size);
int PPPP_Proto_Read_Header(const uint8_t* buf, uint8_t* type, uint16_t* size);

// ---- writers (return the payload size) and readers (0, or -1 for a payload too short or
// malformed). Device id texts are 63 characters at most, 59 in the 60-byte fields.
int PPPP_Proto_Write_DevLgn(uint8_t* p, const char* prefix, uint32_t serial, const char* did,
                            uint8_t natType, const uint8_t version[3], const sockaddr_in* lanAddr,
                            uint8_t devType);
int PPPP_Proto_Read_DevLgn(const uint8_t* p, int size, char prefix[8], uint32_t* serial,
                           char did[64], uint8_t* natType, uint8_t version[3], sockaddr_in* lanAddr,
                           uint8_t* devType);
int PPPP_Proto_Write_P2PReq(uint8_t* p, const char* prefix, uint32_t serial, const char* did,
                            uint8_t flag, const sockaddr_in* lanAddr);
int PPPP_Proto_Read_P2PReq(const uint8_t* p, int size, char prefix[8], uint32_t* serial,
                           char did[64], uint8_t* flag, sockaddr_in* lanAddr);
int PPPP_Proto_Write_RSLgn(uint8_t* p, const char* prefix, uint32_t serial, const char* did,
                           uint32_t value1, uint32_t value2);
int PPPP_Proto_Read_RSLgn(const uint8_t* p, int size, char prefix[8], uint32_t* serial,
                          char did[64], uint32_t* value1, uint32_t* value2);
int PPPP_Proto_Write_RlyReq(uint8_t* p, const char* prefix, uint32_t serial, const char* did,
                            const sockaddr_in* rlyAddr, uint32_t magic);
int PPPP_Proto_Read_RlyReq(const uint8_t* p, int size, char prefix[8], uint32_t* serial,
                           char did[64], sockaddr_in* rlyAddr, uint32_t* magic);
int PPPP_Proto_Write_RlyTo(uint8_t* p, const sockaddr_in* addr, uint32_t magic);
int PPPP_Proto_Read_RlyTo(const uint8_t* p, int size, sockaddr_in* addr, uint32_t* magic);
int PPPP_Proto_Write_RlyPortAck(uint8_t* p, uint32_t magic, uint16_t port);
int PPPP_Proto_Read_RlyPortAck(const uint8_t* p, int size, uint32_t* magic, uint16_t* port);
int PPPP_Proto_Write_RlyPkt(uint8_t* p, const char* prefix, uint32_t serial, const char* did,
                            uint8_t bCorD, uint32_t magic, uint8_t drwAlgo, uint8_t mtu);
int PPPP_Proto_Read_RlyPkt(const uint8_t* p, int size, char prefix[8], uint32_t* serial,
                           char did[64], uint8_t* bCorD, uint32_t* magic, uint8_t* drwAlgo,
                           uint8_t* mtu);
int PPPP_Proto_Write_RlyP2PRdyNotif(uint8_t* p, const char* prefix, uint32_t serial,
                                    const char* did, uint32_t magic);
int PPPP_Proto_Read_RlyP2PRdyNotif(const uint8_t* p, int size, char prefix[8], uint32_t* serial,
                                   char did[64], uint32_t* magic);
int PPPP_Proto_Write_PunchPkt(uint8_t* p, const char* prefix, uint32_t serial, const char* did);
int PPPP_Proto_Write_PunchPkt2(uint8_t* p, const char* prefix, uint32_t serial, const char* did,
                               uint8_t drwAlgo, uint8_t role, uint8_t mtu);
int PPPP_Proto_Read_PunchPkt(const uint8_t* p, int size, char prefix[8], uint32_t* serial,
                             char did[64]);
int PPPP_Proto_Read_PunchPkt1(const uint8_t* p, int size, char prefix[8], uint32_t* serial,
                              char did[64], uint8_t* drwAlgo, uint8_t* role, uint8_t* mtu);
int PPPP_Proto_Read_PunchPkt1_dmcast(const uint8_t* p, int size, char prefix[8], uint32_t* serial,
                                     char did[64], uint8_t* drwAlgo, uint8_t* role, uint8_t* mtu);
int PPPP_Proto_Write_P2PRdy(uint8_t* p, const char* prefix, uint32_t serial, const char* did);
int PPPP_Proto_Write_P2PRdy2(uint8_t* p, const char* prefix, uint32_t serial, const char* did,
                             uint8_t drwAlgo, uint8_t role, uint8_t mtu);
int PPPP_Proto_Read_P2PRdy(const uint8_t* p, int size, char prefix[8], uint32_t* serial,
                           char did[64]);
int PPPP_Proto_Read_P2PRdy1(const uint8_t* p, int size, char prefix[8], uint32_t* serial,
                            char did[64], uint8_t* drwAlgo, uint8_t* role, uint8_t* mtu);
int PPPP_Proto_Write_RlyRdy(uint8_t* p, const char* prefix, uint32_t serial, const char* did,
                            uint8_t drwAlgo);
int PPPP_Proto_Read_RlyRdy1(const uint8_t* p, int size, char prefix[8], uint32_t* serial,
                            char did[64], uint8_t* drwAlgo, uint8_t* mtu);
int PPPP_Proto_Read_AliveEx(const uint8_t* p, int size, uint8_t* role);
int PPPP_Proto_Write_SDevLgn(uint8_t* p, const char* prefix, uint32_t serial, const char* did);
int PPPP_Proto_Read_SDevLgn(const uint8_t* p, int size, char prefix[8], uint32_t* serial,
                            char did[64]);
int PPPP_Proto_Write_ListReq1(uint8_t* p, const char* prefix, uint32_t serial, const char* did,
                              uint8_t mode);
int PPPP_Proto_Read_ListReq1(const uint8_t* p, int size, char prefix[8], uint32_t* serial,
                             char did[64], uint8_t* mode);
int PPPP_Proto_Write_MGMDumpLoginDID1(uint8_t* p, const char* prefix, uint32_t serial,
                                      const char* did);
int PPPP_Proto_Read_MGMDumpLoginDID1(const uint8_t* p, int size, char prefix[8], uint32_t* serial,
                                     char did[64]);
int PPPP_Proto_Write_MGMRemoteManagement(uint8_t* p, uint8_t code1, uint8_t code2, uint8_t fragment,
                                         uint8_t count, const uint8_t* data, uint16_t length);
// fragment points into p; its length is checked against size.
int PPPP_Proto_Read_MGMRemoteManagement(const uint8_t* p, int size, uint8_t* code1, uint8_t* code2,
                                        uint8_t* fragment, uint8_t* count, uint16_t* length,
                                        const uint8_t** data);
// Readers of the simpler answers.
int PPPP_Proto_Read_Addr(const uint8_t* p, int size, sockaddr_in* addr);  // HELLO_ACK, PUNCH_TO
int PPPP_Proto_Read_HelloTo(const uint8_t* p, int size, sockaddr_in* a1, sockaddr_in* a2);
int PPPP_Proto_Read_Result(const uint8_t* p, int size, int8_t* result);
int PPPP_Proto_Read_P2PReqAck1(const uint8_t* p, int size, int8_t* result, sockaddr_in* raw);
// The relay count is checked against the payload: a count that is negative or that the
// datagram does not hold fails with -1. At most maxAddrs addresses are handed back.
int PPPP_Proto_Read_ListReqAck(const uint8_t* p, int size, int8_t* count, sockaddr_in* addrs,
                               int maxAddrs);
int PPPP_Proto_Read_QueryDID(const uint8_t* p, int size, char did[65]);
int PPPP_Proto_Read_LanMReqSerch(const uint8_t* p, int size, char prefix[8], uint32_t* serial,
                                 uint8_t* drwAlgo, uint8_t* extra, char did[64]);
int PPPP_Proto_Read_BE32(const uint8_t* p, int size, uint32_t* value);
int PPPP_Proto_Read_MGMDumpSupperDevsList(const uint8_t* p, int size, char text[15],
                                          uint8_t* value);

// ---- senders: build the whole datagram, send it once, return the send result.
int PPPP_Proto_Send_Hello(int skt, sockaddr_in* to);
int PPPP_Proto_Send_HelloAck(int skt, sockaddr_in* to, const sockaddr_in* addr);
int PPPP_Proto_Send_HelloTo(int skt, sockaddr_in* to, const sockaddr_in* a1, const sockaddr_in* a2);
int PPPP_Proto_Send_HelloToAck(int skt, sockaddr_in* to);
int PPPP_Proto_Send_QueryDID(int skt, sockaddr_in* to, const char* did);
int PPPP_Proto_Send_QueryDIDAck(int skt, sockaddr_in* to, const char* did);
int PPPP_Proto_Send_DevLgn(int skt, sockaddr_in* to, const char* prefix, uint32_t serial,
                           const char* did, uint8_t natType, const uint8_t version[3],
                           const sockaddr_in* lanAddr, uint8_t devType);
int PPPP_Proto_Send_DevLgn_CRC(int skt, sockaddr_in* to, const char* prefix, uint32_t serial,
                               const char* did, uint8_t natType, const uint8_t version[3],
                               const sockaddr_in* lanAddr, const char* key, uint8_t devType);
int PPPP_Proto_Send_DevLgnAck(int skt, sockaddr_in* to, int8_t result);
int PPPP_Proto_Send_DevLgnAck_CRC(int skt, sockaddr_in* to, int8_t result, const char* key);
int PPPP_Proto_Send_P2PReq(int skt, sockaddr_in* to, const char* prefix, uint32_t serial,
                           const char* did, uint8_t flag, const sockaddr_in* lanAddr);
int PPPP_Proto_Send_P2PReqAck(int skt, sockaddr_in* to, int8_t result);
int PPPP_Proto_Send_P2PReqAck1(int skt, sockaddr_in* to, int8_t result, const uint8_t raw[16]);
int PPPP_Proto_Send_LanSerch(int skt, uint16_t port);
int PPPP_Proto_Send_LanConnect(int skt, uint16_t port, const char* ipv4);
int PPPP_Proto_Send_LanDevAddr(int skt, sockaddr_in* to);
int PPPP_Proto_Send_LanMReqSerch(int skt, sockaddr_in* to, const char* prefix, uint32_t serial,
                                 const char* did, uint8_t drwAlgo);
int PPPP_Proto_Send_LanMReqSerch2(int skt, sockaddr_in* to, const char* prefix, uint32_t serial,
                                  const char* did, uint8_t drwAlgo, uint8_t extra);
int PPPP_Proto_Send_PunchTo(int skt, sockaddr_in* to, const sockaddr_in* addr);
int PPPP_Proto_Send_PunchPkt(int skt, sockaddr_in* to, const char* prefix, uint32_t serial,
                             const char* did);
int PPPP_Proto_Send_PunchPkt2(int skt, sockaddr_in* to, const char* prefix, uint32_t serial,
                              const char* did, uint8_t drwAlgo, uint8_t role, uint8_t mtu);
int PPPP_Proto_Send_PunchPkt2_dmcast(int skt, sockaddr_in* to, const char* prefix, uint32_t serial,
                                     const char* did, uint8_t drwAlgo, uint8_t role, uint8_t mtu);
int PPPP_Proto_Send_P2PRdy(int skt, sockaddr_in* to, const char* prefix, uint32_t serial,
                           const char* did);
int PPPP_Proto_Send_P2PRdy2(int skt, sockaddr_in* to, const char* prefix, uint32_t serial,
                            const char* did, uint8_t drwAlgo, uint8_t role, uint8_t mtu);
int PPPP_Proto_Send_RSLgn(int skt, sockaddr_in* to, const char* prefix, uint32_t serial,
                          const char* did, uint32_t value1, uint32_t value2);
int PPPP_Proto_Send_RSLgnAck(int skt, sockaddr_in* to, int8_t result);
int PPPP_Proto_Send_ListReq1(int skt, sockaddr_in* to, const char* prefix, uint32_t serial,
                             const char* did, uint8_t mode);
int PPPP_Proto_Send_ListReq(int skt, sockaddr_in* to);
int PPPP_Proto_Send_ListReqAck(int skt, sockaddr_in* to, uint8_t count, const sockaddr_in* addrs);
int PPPP_Proto_Send_RlyHello(int skt, sockaddr_in* to);
int PPPP_Proto_Send_RlyHelloAck(int skt, sockaddr_in* to);
int PPPP_Proto_Send_RlyPort(int skt, sockaddr_in* to);
int PPPP_Proto_Send_RlyPortAck(int skt, sockaddr_in* to, uint32_t magic, uint16_t port);
int PPPP_Proto_Send_RlyP2PRdyNotif(int skt, sockaddr_in* to, const char* prefix, uint32_t serial,
                                   const char* did, uint32_t magic);
int PPPP_Proto_Send_ByteCount(int skt, sockaddr_in* to, uint32_t count);
int PPPP_Proto_Send_RlyReq(int skt, sockaddr_in* to, const char* prefix, uint32_t serial,
                           const char* did, const sockaddr_in* rlyAddr, uint32_t magic);
int PPPP_Proto_Send_RlyReqAck(int skt, sockaddr_in* to, int8_t result);
int PPPP_Proto_Send_RlyTo(int skt, sockaddr_in* to, const sockaddr_in* addr, uint32_t magic);
int PPPP_Proto_Send_RlyPkt(int skt, sockaddr_in* to, const char* prefix, uint32_t serial,
                           const char* did, uint8_t bCorD, uint32_t magic, uint8_t drwAlgo,
                           uint8_t mtu);
int PPPP_Proto_Send_RlyRdy1(int skt, sockaddr_in* to, const char* prefix, uint32_t serial,
                            const char* did, uint8_t drwAlgo);
int PPPP_Proto_Send_SDevRun(int skt, sockaddr_in* to);
int PPPP_Proto_Send_SDevLgn(int skt, sockaddr_in* to, const char* prefix, uint32_t serial,
                            const char* did);
int PPPP_Proto_Send_SDevLgn_CRC(int skt, sockaddr_in* to, const char* prefix, uint32_t serial,
                                const char* did, const char* key);
int PPPP_Proto_Send_SDevLgnAck(int skt, sockaddr_in* to, const sockaddr_in* addr);
int PPPP_Proto_Send_SDevLgnAck_CRC(int skt, sockaddr_in* to, const sockaddr_in* addr,
                                   const char* key);
int PPPP_Proto_Send_Alive(int skt, sockaddr_in* to);
int PPPP_Proto_Send_AliveAck(int skt, sockaddr_in* to);
int PPPP_Proto_Send_Alive2(int skt, sockaddr_in* to, uint8_t role);
int PPPP_Proto_Send_AliveAck2(int skt, sockaddr_in* to, uint8_t role);
int PPPP_Proto_Send_Close(int skt, sockaddr_in* to);
int PPPP_Proto_Send_MGMDumpLoginDID(int skt, sockaddr_in* to);
int PPPP_Proto_Send_MGMDumpLoginDIDDetail(int skt, sockaddr_in* to);
int PPPP_Proto_Send_MGMDumpLoginDID1(int skt, sockaddr_in* to, const char* prefix, uint32_t serial,
                                     const char* did);
int PPPP_Proto_Send_MGMLogControl(int skt, sockaddr_in* to, uint8_t control);
int PPPP_Proto_Send_MGMDumpSupperDevsList(int skt, sockaddr_in* to, const char* text,
                                          uint8_t value);
int PPPP_Proto_Send_MGMRemoteManagement(int skt, sockaddr_in* to, uint8_t code1, uint8_t code2,
                                        const uint8_t* data, uint16_t length);

// ---- receive routines
// 0 with type, size and payload; -1 nothing in time; -2 wait or receive failed; -3 bad magic;
// -4 size field does not match the datagram (or the datagram exceeds the largest message);
// -5 payload larger than buf (its first bufSize bytes are copied).
int PPPP_Proto_Recv_ALL(int skt, sockaddr_in* from, int timeout_ms, uint8_t* type, uint16_t* size,
                        uint8_t* buf, int bufSize);
int PPPP_Proto_Recv_ALL_FromSkts(int skt1, int skt2, int skt3, int* sktRead, sockaddr_in* from,
                                 int timeout_ms, uint8_t* type, uint16_t* size, uint8_t* buf,
                                 int bufSize);
// Checks one received datagram as both receive routines do (exposed for the fuzzers).
int PPPP_Proto_Check_Datagram(const uint8_t* dgram, int length, uint8_t* type, uint16_t* size,
                              uint8_t* buf, int bufSize);
