// The P2P layer's thin layer over UDP sockets: creation and binding, waits with a
// time-out, sends, the directed broadcast, the local interface list, name lookup and the
// conversions between socket addresses, the 16-byte wire form and numeric text.
// Everything above speaks IPv4 socket addresses; only this layer turns them into IPv6
// ones when the network is IPv6-only (g_isIPV6 == 1).
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/uio.h>

#include <cstdint>

extern int g_isIPV6;

extern char* gMYIfNames[16];
extern char* gMYIPNames[16];
extern uint32_t gMYIPAddrs[16];

int socket_setup();
int socket_bind(int skt, uint16_t port, sockaddr_in* out);
int setup_listen_port(uint16_t port);

int over_time_receive(int skt, void* buf, int size, sockaddr_in* from, int timeout_ms);
int over_time_receive_skts(int skt1, int skt2, int skt3, int* sktRead, void* buf, int size,
                           sockaddr_in* from, int timeout_ms);

// Waits up to timeout_ms for skt to become readable, then takes up to max datagrams that are
// already queued, without waiting again, in one system call (recvmmsg). Datagram i lands in
// bufs[i] (bufSize bytes each; a longer one is cut and shows bufSize), its length in
// lengths[i] and its source in froms[i]. Returns how many were read, 0 when none came
// within the wait, -1 on a socket error.
int over_time_receive_many(int skt, uint8_t* const* bufs, int bufSize, int* lengths,
                           sockaddr_in* froms, int max, int timeout_ms);

int SendMessage(const void* data, int length, int skt, sockaddr_in* to);
// Sends count datagrams to one address, in their order, with as few system calls as the
// kernel allows (sendmmsg). results[i] gets the bytes sent of datagram i, or -1. Returns how
// many went out.
int SendMessages(const iovec* datagrams, int count, int skt, const sockaddr_in* to, int* results);
int SendMessage_Broadcast(const void* data, int length, int skt, sockaddr_in* to);
void BroadcastMessage(const void* data, int length, int skt, uint16_t port);
// The directed broadcast address used for an interface address (network order): the first
// three octets and 255, whatever the real mask is.
uint32_t BroadcastAddressOf(uint32_t ifAddr);

int GetIP();
void FreeIP();
void InitAddresses();

const char* get_ipstr_from_sockaddr(const sockaddr* dst, char* out, int outSize);
int get_sockaddr_byname(int family, const char* name, sockaddr_storage* out, socklen_t* outLen);
// The text that get_sockaddr_byname looks up for a dotted address in the given family.
int sockaddr_lookup_text(int family, const char* dotted, char* out, int outSize);
int get_ipv4addr_byname(const char* name, uint32_t* out);

// Probe addresses of detect_IPV6_4; empty by default, so nothing leaves the machine unless
// a deployment configures them.
void PPPP_SetDetectProbeAddresses(const char* ipv4, const char* ipv6);
int detect_IPV6_4(int selector);

int sockaddr_ip4to6(const sockaddr_in* in4, sockaddr_in6* out6);
void sockaddr_ip4to6_broadcast(const sockaddr_in* in4, sockaddr_in6* out6);
void sockaddr_ip6to4(const sockaddr_in6* in6, sockaddr_in* out4);

void htonAddr(const sockaddr_in* in, uint8_t wire[16]);
void ntohAddr(const uint8_t wire[16], sockaddr_in* out);

const char* pppp_inet_ntop(int family, const void* addr, char* out, int outSize);
int pppp_inet_pton(int family, const char* text, void* out);
