// The P2P transport's flat interface (prefix PPPP_): up to 64 sessions with remote peers
// over UDP, each carrying four reliable ordered data channels (0-3).
#pragma once

#include <netinet/in.h>

#include <cstdint>

#define ERROR_PPPP_SUCCESSFUL 0
#define ERROR_PPPP_NOT_INITIALIZED (-1)
#define ERROR_PPPP_TIME_OUT (-3)
#define ERROR_PPPP_INVALID_ID (-4)
#define ERROR_PPPP_INVALID_PARAMETER (-5)
#define ERROR_PPPP_DEVICE_NOT_ONLINE (-6)
#define ERROR_PPPP_FAIL_TO_RESOLVE_NAME (-7)
#define ERROR_PPPP_INVALID_PREFIX (-8)
#define ERROR_PPPP_INVALID_SESSION_HANDLE (-11)
#define ERROR_PPPP_SESSION_CLOSED_REMOTE (-12)
#define ERROR_PPPP_SESSION_CLOSED_TIMEOUT (-13)
#define ERROR_PPPP_SESSION_CLOSED_CALLED (-14)
#define ERROR_PPPP_MAX_SESSION (-17)
#define ERROR_PPPP_UDP_PORT_BIND_FAILED (-18)
#define ERROR_PPPP_USER_CONNECT_BREAK (-19)
#define ERROR_PPPP_SESSION_CLOSED_INSUFFICIENT_MEMORY (-20)
#define ERROR_PPPP_NO_SERVER_ENTRY (-24)

#define PPPP_MAX_SESSIONS 64
#define PPPP_CHANNELS 4

struct st_PPPP_SessionCheck {
    int32_t Skt;
    sockaddr_in RemoteAddr;
    sockaddr_in MyLocalAddr;
    sockaddr_in MyWanAddr;
    int32_t ConnectTime;  // seconds since the session became ready
    char DID[64];
    int8_t bCorD;
    uint8_t bMode;  // 0 P2P, otherwise relay
};

uint32_t PPPP_GetAPIVersion();
int PPPP_Initialize(const char* initString);
int PPPP_DeInitialize();
int PPPP_SetServInfo(const char* did, const char* serverText);
int PPPP_p2pServNumGet();
int PPPP_Connect_Break();
int PPPP_Listen_Break();
int PPPP_Check(int handle, st_PPPP_SessionCheck* info);
int PPPP_Check_Buffer(int handle, uint8_t channel, uint32_t* writeSize, uint32_t* readSize);
int PPPP_Write(int handle, uint8_t channel, const char* data, int length);
int PPPP_Read(int handle, uint8_t channel, char* buffer, int* size, uint32_t timeout_ms);
int PPPP_ResetBuffer(int handle, uint8_t channel);
int PPPP_Close(int handle);
int PPPP_ForceClose(int handle);
int PPPP_Share_Bandwidth(uint8_t flag);
int PPPP_LoginStatus_Check(uint8_t* loggedIn);
int PPPP_QueryDID();
int PPPP_ConnectByServer();
void PPPP__DIDFormat(const char* src, char* dst);
int PPPP__CheckValidDID(const char* did);

// Session set-up: connect to a device (connect flags: 0x1 LAN, 0x2 P2P, 0x4 relay,
// 0x1000000 fast, 0x2000000 multicast LAN search), the device side's listen, and the
// network detection.
struct st_SmartP2P_NetInfo;
int PPPP_Connect(const char* did, uint16_t port, int timeout_sec, uint32_t flags,
                 const char* lanAddr);
int PPPP_Connect_Break_By(const char* did);
int PPPP_SetP2PPortRange(uint16_t lowest, uint16_t highest);
int PPPP_Listen(const char* did, uint32_t flags, uint16_t port, uint8_t login, const char* key);
int PPPP_NetworkDetect(st_SmartP2P_NetInfo* out, uint16_t port, const char* did);
int PPPP_NetworkDetectByServer();
