/*
 * Puts a thin JX_ layer over the PPPP_ session calls: arguments are checked, converted or
 * reordered and passed down, and the lower layer's error codes come back as they are. It also
 * frames messages: JX_Send puts a four-byte header before a payload in modes 0 and 1, and
 * prefixedRecv, used by JX_Recv and JX_RecvWithChannel, reads that header and then the payload.
 * JX_Initialize has to come before the session calls and JX_DeInitialize after them. The remainder
 * asks a web host for the public address and runs a self-test that counts its stages in
 * gTestSteps.
 */
#include "JX_API.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "PPPP_Connect.h"
#include "PPPP_Socket.h"
#include "sdk_p2p.h"
#include "sdk_p2p_config.h"

namespace {

// Stages passed by pppp_testStart since the last pppp_testStop; a complete run adds nine.
int gTestSteps = 0;
const char* const kTestDID = SDK_P2P_SELFTEST_DID;

// Receives one framed message: waits for the header, reads it, then collects the payload. *size
// holds the capacity on entry and is zeroed before the first wait, so a later failure leaves it 0
// even if part of the payload is already in the buffer.
int prefixedRecv(int h, int channel, char* buffer, int* size, int timeout_ms, uint8_t* flag) {
    if (buffer == nullptr || size == nullptr) {
        return ERROR_PPPP_INVALID_PARAMETER;
    }
    const int capacity = *size;
    *size = 0;
    // Polls in 50 ms slices with no sleep after the last: 1000 ms gives 20 checks and 19 sleeps,
    // about 950 ms. Anything shorter than 50 ms still gets one check.
    int checks = timeout_ms / 50;
    if (checks < 1) {
        checks = 1;
    }
    bool waiting = false;
    for (int i = 0; i < checks; ++i) {
        uint32_t readable = 0;
        int rc = PPPP_Check_Buffer(h, static_cast<uint8_t>(channel), nullptr, &readable);
        if (rc < 0) {
            return rc;
        }
        // Four bytes are a whole header; reading earlier could take only part of it and lose the
        // message boundary.
        if (readable > 3) {
            waiting = true;
            break;
        }
        if (i + 1 < checks) {
            mSecSleep(50);
        }
    }
    if (!waiting) {
        return ERROR_PPPP_TIME_OUT;
    }
    uint8_t prefix[4];
    int n = 4;
    int rc = PPPP_Read(h, static_cast<uint8_t>(channel), reinterpret_cast<char*>(prefix), &n, 400);
    if (rc < 0) {
        return rc;
    }
    if (n != 4) {
        return ERROR_PPPP_TIME_OUT;
    }
    // The length is little-endian in three bytes and the fourth is the flag: 2C 01 00 01 means 300
    // bytes with flag 1.
    const int length = prefix[0] | (prefix[1] << 8) | (prefix[2] << 16);
    if (length > capacity) {
        return ERROR_JX_RECV_BUFFER_TOO_SMALL;
    }
    int tries = timeout_ms / 100;
    if (tries < 1) {
        tries = 1;
    }
    int got = 0;
    for (int i = 0; i < tries && got < length; ++i) {
        int want = length - got;
        rc = PPPP_Read(h, static_cast<uint8_t>(channel), buffer + got, &want, 100);
        // Added before rc is examined, because PPPP_Read stores the delivered count in want
        // whether it succeeds, times out or finds the session ended.
        got += want;
        if (rc == ERROR_PPPP_TIME_OUT) {
            if (got < length) {
                mSecSleep(50);
            }
            continue;
        }
        if (rc < 0) {
            return rc;
        }
    }
    if (got < length) {
        return ERROR_PPPP_TIME_OUT;
    }
    *size = got;
    if (flag != nullptr) {
        *flag = prefix[3];
    }
    return 0;
}

// Sends one HTTP request over the given address family and has pppp_parse_public_address pick the
// address out of the answer. Returns -1 when no host is set, nothing connects, no answer arrives
// or the marker is missing.
int tcpQuery(int family, char* out, int outSize) {
    const char* host = SDK_P2P_PUBLIC_ADDR_HOST;
    if (host[0] == '\0' || out == nullptr) {
        return -1;
    }
    addrinfo hints{};
    hints.ai_family = family;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* res = nullptr;
    int err = getaddrinfo(host, "80", &hints, &res);
    if (err != 0) {
        PPPP_JX_DebugTrace(0x1, "getaddrinfo: %s(err=%d)\n", gai_strerror(err), err);
        PPPP_JX_DebugTrace(0x1, "failed to parse domain. errno=%d\n", errno);
        return -1;
    }
    int s = -1;
    for (addrinfo* r = res; r != nullptr && s < 0; r = r->ai_next) {
        s = socket(r->ai_family, SOCK_STREAM, 0);
        if (s < 0) {
            PPPP_JX_DebugTrace(0x1, "failed to create socket. errno=%d\n", errno);
            continue;
        }
        if (connect(s, r->ai_addr, r->ai_addrlen) != 0) {
            PPPP_JX_DebugTrace(0x1, "failed to connect errno=%d\n", errno);
            close(s);
            s = -1;
        }
    }
    freeaddrinfo(res);
    if (s < 0) {
        return -1;
    }
    std::string request = std::string("GET / HTTP/1.1\r\nHost: ") + host +
                          "\r\nUser-Agent: Mozilla/5.0\r\nAccept: text/html\r\n"
                          "Connection: close\r\n\r\n";
    // MSG_NOSIGNAL makes a connection closed by the peer an error return instead of a SIGPIPE,
    // which by default ends the process.
    send(s, request.data(), request.size(), MSG_NOSIGNAL);
    pollfd p{s, POLLIN, 0};
    char answer[1025] = {0};
    int n = 0;
    if (poll(&p, 1, 2000) > 0) {
        n = static_cast<int>(recv(s, answer, 1024, 0));
    }
    close(s);
    if (n <= 0) {
        return -1;
    }
    int rc = pppp_parse_public_address(answer, n, out, outSize);
    if (rc == 0) {
        PPPP_JX_DebugTrace(0x1, "wan_ip=%s\n", out);
    }
    return rc;
}

}  // namespace

uint32_t JX_GetAPIVersion() {
    return PPPP_GetAPIVersion();
}

// A null path keeps the current one and counts as success. PPPP_Initialize empties the same
// buffer, so a path lasts only until that is next called.
int JX_SetLogPath(const char* path) {
    if (path == nullptr) {
        return 0;
    }
    // A longer path does not fit the log path buffer; it is refused rather than cut.
    if (std::strlen(path) > 255) {
        return ERROR_PPPP_INVALID_PARAMETER;
    }
    std::snprintf(DEBUG_LOGFILE, sizeof DEBUG_LOGFILE, "%s", path);
    return 0;
}

int JX_Initialize() {
    int rc = PPPP_Initialize("1");
    if (rc == 0) {
        PPPP_Share_Bandwidth(0);
    }
    return rc;
}

// The breaks come first because both are refused once PPPP_DeInitialize has cleared the
// initialized flag.
int JX_DeInitialize() {
    PPPP_Listen_Break();
    PPPP_Connect_Break();
    return PPPP_DeInitialize();
}

int JX_SetServInfo(const char* did, const char* serverList, const char*) {
    if (did == nullptr || serverList == nullptr) {
        return ERROR_PPPP_INVALID_PARAMETER;
    }
    // The server text buffer holds 256 bytes: a longer list is refused, never cut.
    if (std::strlen(serverList) > 252) {
        return ERROR_PPPP_INVALID_PARAMETER;
    }
    // 252 characters plus "p=", ";" and the final zero make exactly 256. The list "a,b" becomes
    // "p=a,b;", the form parseServerText expects.
    std::string text = std::string("p=") + serverList + ";";
    return PPPP_SetServInfo(did, text.c_str());
}

int JX_SetServRootDomain(const char*) {
    return ERROR_PPPP_INVALID_PARAMETER;
}

int JX_GetP2PBufSizeUsed(int handle, int which) {
    uint32_t w = 0, r = 0;
    int rc = PPPP_Check_Buffer(handle, 0, &w, &r);
    if (rc < 0) {
        return rc;
    }
    return static_cast<int>(which != 0 ? r : w);
}

int JX_GetP2PBufSizeUsedWithChannel(int handle, int channel, int which) {
    if (channel <= 0 || channel > 4) {
        return ERROR_PPPP_INVALID_PARAMETER;
    }
    uint32_t w = 0, r = 0;
    int rc = PPPP_Check_Buffer(handle, static_cast<uint8_t>(channel), &w, &r);
    if (rc < 0) {
        return rc;
    }
    return static_cast<int>(which != 0 ? r : w);
}

int JX_Listen(const char* did, uint16_t port, uint32_t number) {
    return PPPP_Listen(did, number, port, 1, "smart");
}

int JX_ListenBreak() {
    return PPPP_Listen_Break();
}

int JX_Connect(const char* did, uint16_t port, int timeout_sec, uint32_t flags,
               const char* lanAddr) {
    return PPPP_Connect(did, port, timeout_sec, flags, lanAddr);
}

int JX_Connect_Break_By(const char* did) {
    return PPPP_Connect_Break_By(did);
}

int JX_CheckSessionInfo(int handle, st_JX_SessionInfo* info) {
    if (info == nullptr) {
        return ERROR_PPPP_INVALID_PARAMETER;
    }
    std::memset(info, 0, sizeof *info);
    st_PPPP_SessionCheck check{};
    int rc = PPPP_Check(handle, &check);
    if (rc < 0) {
        return rc;
    }
    info->Skt = check.Skt;
    // PPPP_Check reports -1 for a value other than 0 or 1, which becomes 255 here.
    info->bCorD = static_cast<uint8_t>(check.bCorD);
    info->bMode = check.bMode;
    info->ConnectTime = check.ConnectTime;
    info->RemoteAddr = check.RemoteAddr;
    info->MyLocalAddr = check.MyLocalAddr;
    info->MyWanAddr = check.MyWanAddr;
    std::snprintf(info->DID, sizeof info->DID, "%.*s", 39, check.DID);
    return rc;
}

// Modes 0 and 1 send a framed message, which JX_Recv takes apart again; any other mode writes the
// raw bytes with no header. The length has three header bytes, hence the 0xFFFFFF limit. On
// success the result counts the payload only.
int JX_Send(int handle, const char* data, int length, uint8_t mode) {
    if (mode != 0 && mode != 1) {
        return PPPP_Write(handle, 0, data, length);
    }
    if (length < 0 || length > 0xFFFFFF) {
        return ERROR_PPPP_INVALID_PARAMETER;
    }
    uint8_t prefix[4] = {static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8),
                         static_cast<uint8_t>(length >> 16), mode};
    // Held over both writes so that another framed send cannot put its bytes between this header
    // and its payload.
    pthread_mutex_lock(&g_lockWrite);
    int rc = PPPP_Write(handle, 0, reinterpret_cast<const char*>(prefix), 4);
    if (rc >= 0) {
        rc = PPPP_Write(handle, 0, data, length);
    }
    pthread_mutex_unlock(&g_lockWrite);
    return rc;
}

int JX_SendWithChannel(int handle, int channel, const char* data, int length) {
    if (channel == 0) {
        return ERROR_PPPP_INVALID_PARAMETER;
    }
    if (channel < 0 || channel > 255) {
        return ERROR_PPPP_INVALID_PARAMETER;
    }
    return PPPP_Write(handle, static_cast<uint8_t>(channel), data, length);
}

int JX_Recv(int handle, char* buffer, int* size, int timeout_sec, uint8_t* flag) {
    return prefixedRecv(handle, 0, buffer, size, timeout_sec * 1000, flag);
}

int JX_Recv2(int handle, char* buffer, int* size, int timeout_ms) {
    // Cast to unsigned, a negative time-out would become a wait of many days, so it is taken as 0.
    return PPPP_Read(handle, 0, buffer, size,
                     static_cast<uint32_t>(timeout_ms < 0 ? 0 : timeout_ms));
}

// The arguments choose the format: with a zero time-out and no flag pointer the bytes are read raw
// without waiting, otherwise the stream must carry the four-byte header. JX_SendWithChannel adds
// none, so its sender has to supply one for framed reads.
int JX_RecvWithChannel(int handle, int channel, char* buffer, int* size, int timeout_ms,
                       uint8_t* flag) {
    if (channel <= 0 || channel > 255) {
        return ERROR_PPPP_INVALID_PARAMETER;
    }
    if (timeout_ms != 0 || flag != nullptr) {
        return prefixedRecv(handle, channel, buffer, size, timeout_ms, flag);
    }
    return PPPP_Read(handle, static_cast<uint8_t>(channel), buffer, size, 0);
}

// A negative handle is accepted as already closed, so the result of a failed JX_Connect can be
// passed straight in.
int JX_Close(int handle) {
    if (handle < 0) {
        return 0;
    }
    return PPPP_ForceClose(handle);
}

int JX_testStart(const char* serverArea, const char* logPath) {
    return pppp_testStart(serverArea, logPath);
}

int JX_testStop() {
    return pppp_testStop();
}

void JX_DebugTrace(const char*, ...) {}

// Looks for a two-byte marker within the first 512 bytes and copies the text after it, up to '<',
// '/', a zero byte, 40 characters or the end of the answer. The marker followed by "abc</p>" gives
// "abc". Text too long for out is cut to outSize - 1 and still returns 0.
int pppp_parse_public_address(const char* answer, int length, char* out, int outSize) {
    if (answer == nullptr || out == nullptr || outSize <= 0) {
        return -1;
    }
    int limit = length < 512 ? length : 512;
    for (int i = 0; i + 1 < limit; ++i) {
        // The casts matter where char is signed: 0xBC would otherwise be negative and never match.
        if (static_cast<uint8_t>(answer[i]) == 0xBC &&
            static_cast<uint8_t>(answer[i + 1]) == 0x9A) {
            int start = i + 2;
            int n = 0;
            while (start + n < length && n < 40 && answer[start + n] != '<' &&
                   answer[start + n] != '/' && answer[start + n] != '\0') {
                ++n;
            }
            if (n >= outSize) {
                n = outSize - 1;
            }
            std::memcpy(out, answer + start, static_cast<size_t>(n));
            out[n] = '\0';
            return 0;
        }
    }
    return -1;
}

int pppp_tcp_ipv4(char* out, int outSize) {
    return tcpQuery(AF_INET, out, outSize);
}

int pppp_tcp_ipv6(char* out, int outSize) {
    return tcpQuery(AF_INET6, out, outSize);
}

// Runs the whole life of the layer once, over IPv4 and then IPv6, and goes on after a failed
// stage. The result is 0 either way, so progress shows only in the trace and in the count from
// pppp_testStop.
int pppp_testStart(const char* serverArea, const char* logPath) {
    std::printf("1 pppp_testStart, pServArea=%s \n", serverArea != nullptr ? serverArea : "(null)");
    std::printf("2 pppp_testStart, pServArea=%s \n", serverArea != nullptr ? serverArea : "(null)");
    if (serverArea == nullptr || logPath == nullptr) {
        return 0;
    }
    JX_SetLogPath(logPath);
    JX_Initialize();
    ++gTestSteps;
    int rc = JX_SetServInfo(kTestDID, serverArea, nullptr);
    PPPP_JX_DebugTrace(0x1, "JX_SetServInfo(.)=%d\n", rc);
    ++gTestSteps;
    int h = JX_Connect(kTestDID, 0, 15, 7, nullptr);
    ++gTestSteps;
    if (rc == 0 && h >= 0) {
        st_JX_SessionInfo info{};
        JX_CheckSessionInfo(h, &info);
        PPPP_JX_DebugTrace(0x1, "JX_CheckSessionInfo(..), bMode=%d(0=p2p, 1=rly)\n", info.bMode);
        mSecSleep(500);
        PPPP_Connect_Break();
        JX_Close(h);
    }
    ++gTestSteps;
    st_SmartP2P_NetInfo net{};
    pthread_mutex_lock(&g_lockDetectIpv4_6);
    g_isIPV6 = 0;
    pthread_mutex_unlock(&g_lockDetectIpv4_6);
    PPPP_NetworkDetect(&net, 0, kTestDID);
    PPPP_JX_DebugTrace(0x1, "ipv4 is over====\n");
    ++gTestSteps;
    mSecSleep(50);
    pthread_mutex_lock(&g_lockDetectIpv4_6);
    g_isIPV6 = 1;
    pthread_mutex_unlock(&g_lockDetectIpv4_6);
    PPPP_NetworkDetect(&net, 0, kTestDID);
    PPPP_JX_DebugTrace(0x1, "ipv6 is over====\n");
    ++gTestSteps;
    JX_DeInitialize();
    ++gTestSteps;
    char wan[48];
    pppp_tcp_ipv4(wan, sizeof wan);
    ++gTestSteps;
    pppp_tcp_ipv6(wan, sizeof wan);
    ++gTestSteps;
    pthread_mutex_lock(&g_lockDetectIpv4_6);
    g_isIPV6 = 0;
    pthread_mutex_unlock(&g_lockDetectIpv4_6);
    return 0;
}

// Closing down again after a complete run only yields a not-initialized error, which is ignored.
int pppp_testStop() {
    JX_DeInitialize();
    int steps = gTestSteps;
    gTestSteps = 0;
    return steps;
}

int testStart(const char* serverArea, const char* logPath) {
    return pppp_testStart(serverArea, logPath);
}

int testStop() {
    return pppp_testStop();
}
