// Internals of the session set-up: the LAN helpers, the protocol receive engine, the network
// detection, the connect and listen procedures and the super-device relay. They all work on
// the session table of PPPP_Session.h.
#pragma once

#include <netinet/in.h>

#include <cstdint>

#include "PPPP_Session.h"
#include "PPPP_Util.h"

#define PPPP_SERVER_PORT 60722
#define PPPP_LAN_PORT_DEVICE 32108
#define PPPP_MREQ_PORT_DEVICE 32107
#define PPPP_MREQ_PORT_CLIENT 32106
#define PPPP_MREQ_GROUP_ADDR "239.0.0.200"

// Connect flags.
#define PPPP_FLAG_LAN 0x1u
#define E_FLAG_P2P 0x2u
#define PPPP_FLAG_RELAY 0x4u
#define PPPP_FLAG_FAST 0x1000000u
#define PPPP_FLAG_MULTICAST 0x2000000u

// Answer bits of the session record.
#define PPPP_ANS_RELAY_MODE 0x1u
#define PPPP_ANS_LIST 0x2u
#define PPPP_ANS_P2P 0x4u

// What a client's connect asks for (AskBits of the session record): the servers' help with a
// P2P request (set before the engine starts), and a LAN search (set when the first one goes
// out, so that only what comes after it can be an answer).
#define PPPP_ASK_SERVERS 0x1u
#define PPPP_ASK_LAN 0x2u

// ---- LAN search responder and multicast helpers
extern uint16_t gP2PPort;
int AddrIsTheSame(const sockaddr_in* a, const sockaddr_in* b);
int SetUdpPortRange(uint16_t start, uint16_t end);
uint16_t SelectOneAtRange();
// Whether a port range is configured.
bool PPPP__HasPortRange();
int getLANIPFromSocket(const sockaddr_in* peer, sockaddr_in* out, char* text, int size);
int setMReqOpt(int skt);
uint16_t icmp_chksum(const uint8_t* data, int length);
void icmp_send(const sockaddr_in* peer, uint16_t identifier);
void* PPPP_thread_recv_LanSearch(void* session);
// A UDP socket on a fixed LAN-discovery port, bound with address reuse so that several
// sessions of the process (and other programs) can hold it at once; -1 on failure.
int PPPP__OpenLanSocket(uint16_t port);

// Binds a fresh session socket: the given port once, else a port of the configured range
// or a random one in 10000-29999, up to 1000 tries, stopped early when *breakFlag is set.
// The bound port, or -1.
int PPPP__BindSessionSocket(int skt, uint16_t port, PPPP_Random* rng, const uint8_t* breakFlag,
                            const char* did);

// ---- protocol receive engine
void* PPPP_thread_recv_Proto(void* session);
// Starts the engine of a slot whose socket is bound; 0 or -1.
int PPPP__StartRecvProto(int handle);
// Sets bExit_recv_proto and joins the engine.
void PPPP__StopRecvProto(int handle);

// ---- network detection
// Budget of one detection in milliseconds (3500); tests may not shorten it.
int PPPP__DoNetWorkDetect(st_SmartP2P_NetInfo* out, uint16_t port, const sockaddr_in servers[3]);
// Runs the detection once for a connect or listen when the last one is more than a day old
// (or never ran); concurrent callers wait for the running one. 0 or the detection's code.
int PPPP__NetworkDetectIfDue(const sockaddr_in servers[3]);

// ---- connect and listen
int PPPP_Connect_Do(const char* prefix, uint32_t serial, const char* did, uint16_t port,
                    int timeout_sec, uint32_t flags, const char* lanAddr);
int PPPP_Listen_Do(const char* prefix, uint32_t serial, const char* did, uint32_t flags,
                   uint16_t port, uint8_t login);
void* PPPP_thread_SuperDevice(void* session);
int relayDomain_Proto_Send_DevLgn_CRC(int skt, sockaddr_in* server, const char* prefix,
                                      uint32_t serial, const char* did, uint8_t natType,
                                      const uint8_t info[3], const sockaddr_in* local,
                                      const char* key, uint8_t flag);
int CRCDec(const uint8_t* data, int length, uint8_t* out, int outSize);
// The relay's own public address from a super-device login acknowledgement
// (MSG_SDEV_LGN_ACK_CRC payload): 0 with *out set when the payload decodes (key gCRCKey) to at
// least a whole address, -1 otherwise.
int PPPP__ReadSDevLgnAckCRC(const uint8_t* data, uint16_t size, sockaddr_in* out);
// Starts the super-device service for a session that received MSG_SDEV_RUN.
void PPPP__StartSuperDevice(int handle);
