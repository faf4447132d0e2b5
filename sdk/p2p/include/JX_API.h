// The transport facade (prefix JX_): the device connection layer's only way into the P2P
// layer. It fixes the layer's initialisation, builds server texts, frames blocks with the
// old 4-byte length prefix and converts the session summary.
#pragma once

#include <netinet/in.h>

#include <cstdint>

#define ERROR_JX_RECV_BUFFER_TOO_SMALL (-23)

struct st_JX_SessionInfo {
    int32_t Skt;
    uint8_t bCorD;        // 0 client, otherwise device
    uint8_t bMode;        // 0 P2P, otherwise relay
    int32_t ConnectTime;  // seconds since the session became ready
    sockaddr_in RemoteAddr;
    sockaddr_in MyLocalAddr;
    sockaddr_in MyWanAddr;
    char DID[40];
};

uint32_t JX_GetAPIVersion();
int JX_SetLogPath(const char* path);
int JX_Initialize();
int JX_DeInitialize();
int JX_SetServInfo(const char* did, const char* serverList, const char* unused);
int JX_SetServRootDomain(const char* domain);
int JX_GetP2PBufSizeUsed(int handle, int which);
int JX_GetP2PBufSizeUsedWithChannel(int handle, int channel, int which);
int JX_Listen(const char* did, uint16_t port, uint32_t number);
int JX_ListenBreak();
int JX_Connect(const char* did, uint16_t port, int timeout_sec, uint32_t flags,
               const char* lanAddr);
int JX_Connect_Break_By(const char* did);
int JX_CheckSessionInfo(int handle, st_JX_SessionInfo* info);
int JX_Send(int handle, const char* data, int length, uint8_t mode);
int JX_SendWithChannel(int handle, int channel, const char* data, int length);
int JX_Recv(int handle, char* buffer, int* size, int timeout_sec, uint8_t* flag);
int JX_Recv2(int handle, char* buffer, int* size, int timeout_ms);
int JX_RecvWithChannel(int handle, int channel, char* buffer, int* size, int timeout_ms,
                       uint8_t* flag);
int JX_Close(int handle);
int JX_testStart(const char* serverArea, const char* logPath);
int JX_testStop();
void JX_DebugTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The self-test of the P2P layer (nothing in the program runs it).
int pppp_testStart(const char* serverArea, const char* logPath);
int pppp_testStop();
int testStart(const char* serverArea, const char* logPath);
int testStop();
// Asks the configured public-address web service (a build setting; empty: no query) for this
// host's public address over TCP; 0 with the address text, -1 when it cannot be learned.
int pppp_tcp_ipv4(char* out, int outSize);
int pppp_tcp_ipv6(char* out, int outSize);
// Takes the public address out of the service's answer: the text after the bytes BC 9A
// (the end of a full-width colon) up to "<" or "/", at most 40 characters.
int pppp_parse_public_address(const char* answer, int length, char* out, int outSize);
