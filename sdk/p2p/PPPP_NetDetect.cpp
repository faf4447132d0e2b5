// Network detection: hellos to a device's rendezvous servers from a fresh socket; their
// answers give this host's LAN address, its public address and a NAT type.
#include <arpa/inet.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "PPPP_Connect.h"
#include "PPPP_Proto.h"
#include "PPPP_Socket.h"

namespace {

// Holds 1 while PPPP__NetworkDetectIfDue runs a detection, so that a second thread arriving
// meanwhile skips its own. It is reached through atomics and not guarded by TheLock.
uint8_t gDetectRunning = 0;

// Copies the three addresses out while TheLock is held, so that a detection, which can wait for
// seconds, works on its own copy and does not keep the lock. A map that does not exist yet or an
// unknown did gives false and leaves servers unwritten.
bool copyServers(const char* did, sockaddr_in servers[3]) {
    pthread_mutex_lock(&TheLock);
    any_t found = nullptr;
    bool ok = gMapServer != nullptr && hashmap_get(gMapServer, did, &found) == MAP_OK;
    if (ok) {
        const auto* entry = static_cast<const st_PPPP_ServerEntry*>(found);
        for (int i = 0; i < 3; ++i) {
            servers[i] = entry->addrs[i];
        }
    }
    pthread_mutex_unlock(&TheLock);
    return ok;
}

}  // namespace

// Returns before touching out when the socket cannot be set up or bound. After that the result is
// 0 even if no server answered, and bFlagServerHello tells the two cases apart. The LAN address,
// NAT type and time go into the shared state from here; the other results are left to the caller.
int PPPP__DoNetWorkDetect(st_SmartP2P_NetInfo* out, uint16_t port, const sockaddr_in servers[3]) {
    PPPP_JX_DebugTrace(0x4, "2. Send Hello to P2P Servers ...[%s]\n", "");
    int skt = socket_setup();
    if (skt < 0) {
        return ERROR_PPPP_UDP_PORT_BIND_FAILED;
    }
    int on = 1;
    setsockopt(skt, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    PPPP_Random rng;
    pppp_srand(&rng, getTickCount_ns());
    int bound = PPPP__BindSessionSocket(skt, port, &rng, &gFlagUserBreakListen, "");
    if (bound < 0) {
        close(skt);
        return ERROR_PPPP_UDP_PORT_BIND_FAILED;
    }
    PPPP_JX_DebugTrace(0x4, "%s] UDP Port = %d\n", "", bound);

    sockaddr_in to[3];
    bool sentHello = false;
    for (int i = 0; i < 3; ++i) {
        to[i] = servers[i];
        if (to[i].sin_addr.s_addr != 0 && PPPP_Proto_Send_Hello(skt, &to[i]) > 0) {
            sentHello = true;
        }
    }
    PPPP_JX_DebugTrace(0x4,
                       "3. Waiting Hello_Ack from P2P Servers ..., bSendHello=%d "
                       "NetInfo->bFlagServerHello=%d\n",
                       sentHello, out->bFlagServerHello);
    out->bFlagNetDetected = 1;
    out->bFlagInternet = 0;
    out->bFlagServerHello = 0;
    std::snprintf(out->MyWanIP, sizeof out->MyWanIP, "0.0.0.0");
    std::snprintf(out->MyLanIP, sizeof out->MyLanIP, "0.0.0.0");

    bool answered[3] = {false, false, false};
    uint16_t wanPorts[3] = {0, 0, 0};
    bool addressChanged = false;
    bool otherPort = false;
    sockaddr_in lastSender{};
    // Milliseconds of silence to put up with. While nobody has answered, a timeout costs 200, so a
    // silent network gets 18 rounds (17 of them leave 100). Once one server has answered, a
    // timeout costs 400.
    int budget = 3500;
    uint8_t buf[PPPP_MAX_PACKET_SIZE];
    while (sentHello && budget > 0) {
        if (pppp_load(gFlagUserBreakListen) != 0) {
            break;
        }
        sockaddr_in from{};
        uint8_t type = 0;
        uint16_t size = 0;
        int rc = PPPP_Proto_Recv_ALL(skt, &from, 200, &type, &size, buf, sizeof buf);
        int count = answered[0] + answered[1] + answered[2];
        if (rc == -1) {
            budget -= 200 + 200 * count;
            // Two answers are enough to compare ports, so the third server gets no repeat hello
            // once a wait has passed in silence.
            if (count >= 2) {
                break;
            }
            for (int i = 0; i < 3; ++i) {
                if (!answered[i] && to[i].sin_addr.s_addr != 0) {
                    PPPP_Proto_Send_Hello(skt, &to[i]);
                }
            }
            continue;
        }
        if (rc == -2) {
            break;
        }
        if (rc != 0 || type != MSG_HELLO_ACK || size != 16) {
            continue;
        }
        sockaddr_in wan{};
        PPPP_Proto_Read_Addr(buf, size, &wan);
        char wanText[16] = {0};
        inet_ntop(AF_INET, &wan.sin_addr, wanText, sizeof wanText);
        PPPP_JX_DebugTrace(0x4, " MsgType=0x%02X now's MyWanIP=%s:%d\n", type, wanText,
                           ntohs(wan.sin_port));
        // The match is on the IP address alone. The source port is judged further down, because an
        // answer from another port is a finding in itself and not a reason to drop the datagram.
        int which = -1;
        for (int i = 0; i < 3; ++i) {
            if (to[i].sin_addr.s_addr != 0 && to[i].sin_addr.s_addr == from.sin_addr.s_addr) {
                which = i;
                break;
            }
        }
        // Answers are taken only from the servers asked.
        if (which < 0) {
            continue;
        }
        answered[which] = true;
        wanPorts[which] = ntohs(wan.sin_port);
        lastSender = from;
        if (std::strcmp(out->MyWanIP, "0.0.0.0") == 0) {
            std::snprintf(out->MyWanIP, sizeof out->MyWanIP, "%s", wanText);
        }
        out->bFlagInternet = 1;
        out->bFlagServerHello = 1;
        // Can differ only when an earlier answer has already filled MyWanIP. The earlier address
        // is the one kept in out.
        if (std::strcmp(out->MyWanIP, wanText) != 0) {
            PPPP_JX_DebugTrace(0x4, " Last MyWanIP=%s, now's MyWanIP=%s\n", out->MyWanIP, wanText);
            addressChanged = true;
            break;
        }
        if (ntohs(from.sin_port) != PPPP_SERVER_PORT) {
            otherPort = true;
            break;
        }
        if (answered[0] + answered[1] + answered[2] == 3) {
            break;
        }
    }
    PPPP_JX_DebugTrace(0x4, "[%s] 4. Get Lan IP ... bFlagInternet=%d bFlagServerHello=%d\n", "",
                       out->bFlagInternet, out->bFlagServerHello);
    // lastSender is filled only by an accepted answer, so without one there is no peer to look up
    // the LAN address for.
    if (out->bFlagServerHello) {
        char lan[16] = {0};
        if (getLANIPFromSocket(&lastSender, nullptr, lan, sizeof lan) == 0) {
            std::snprintf(out->MyLanIP, sizeof out->MyLanIP, "%s", lan);
            pthread_mutex_lock(&TheLock);
            std::memcpy(gNetInfo.MyLanIP, out->MyLanIP, sizeof gNetInfo.MyLanIP);
            pthread_mutex_unlock(&TheLock);
        }
        PPPP_JX_DebugTrace(0x4, "%s_%d] NetInfo->bFlagServerHello==1, MyLanIP=%s\n", "", 0,
                           out->MyLanIP);
    }
    PPPP_JX_DebugTrace(0x4, "5. Calculate NATType, WanPorts = %d, %d, %d ...[%s_%d]\n", wanPorts[0],
                       wanPorts[1], wanPorts[2], "", 0);
    int count = answered[0] + answered[1] + answered[2];
    // A changed address outranks an odd source port, and both outrank the count, since either can
    // end the loop before two answers are in. Otherwise reported ports 5000 and 5000 leave 2,
    // while 5000 and 5001 give 3. Port 0 marks a server without an answer and is left out of the
    // comparison.
    uint8_t nat = 2;
    if (addressChanged) {
        nat = 4;
    } else if (otherPort) {
        nat = 1;
    } else if (count < 2) {
        nat = 0;
    } else {
        for (int i = 0; i < 3; ++i) {
            for (int j = i + 1; j < 3; ++j) {
                if (wanPorts[i] != 0 && wanPorts[j] != 0 && wanPorts[i] != wanPorts[j]) {
                    nat = 3;
                }
            }
        }
    }
    out->NATType = nat;
    PPPP_JX_DebugTrace(0x4, "%s] NATType: %d\n", "", nat);
    pthread_mutex_lock(&TheLock);
    gNetInfo.NATType = nat;
    // Recorded whether or not a server answered, so each completed run restarts the one-day wait
    // in PPPP__NetworkDetectIfDue.
    gLastNetDetectTime = static_cast<int32_t>(PPPP__NowSec());
    pthread_mutex_unlock(&TheLock);
    close(skt);
    return 0;
}

int PPPP__NetworkDetectIfDue(const sockaddr_in servers[3]) {
    pthread_mutex_lock(&TheLock);
    int32_t last = gLastNetDetectTime;
    pthread_mutex_unlock(&TheLock);
    // Zero means no detection has run yet. With last = 1000 the next one starts at 87401, the
    // first second more than 86400 (one day) later.
    if (last != 0 && PPPP__NowSec() - static_cast<uint32_t>(last) <= 86400) {
        return 0;
    }
    uint8_t expected = 0;
    // Exactly one thread can turn 0 into 1. Each path past this point must reach the store of 0
    // below, or later calls would skip detection for good.
    if (!__atomic_compare_exchange_n(&gDetectRunning, &expected, uint8_t{1}, false,
                                     __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE)) {
        return 0;  // another connect is detecting right now
    }
    st_SmartP2P_NetInfo info{};
    int rc = PPPP__DoNetWorkDetect(&info, 0, servers);
    if (rc == 0) {
        pthread_mutex_lock(&TheLock);
        gNetInfo.bFlagInternet = info.bFlagInternet;
        gNetInfo.bFlagNetDetected = info.bFlagNetDetected;
        gNetInfo.bFlagServerHello = info.bFlagServerHello;
        // The old public address stays in place when nobody answered, instead of being overwritten
        // with 0.0.0.0.
        if (info.bFlagServerHello) {
            std::memcpy(gNetInfo.MyWanIP, info.MyWanIP, sizeof gNetInfo.MyWanIP);
        }
        pthread_mutex_unlock(&TheLock);
    }
    __atomic_store_n(&gDetectRunning, uint8_t{0}, __ATOMIC_RELEASE);
    return rc;
}

// Detects at once, without the one-day check or gDetectRunning. An unknown did, a failed socket
// and silent servers all come back as 0; 1 means that a server answered.
int PPPP__NetworkDetectForServInfo(const char* did) {
    sockaddr_in servers[3];
    if (!copyServers(did, servers)) {
        return 0;
    }
    st_SmartP2P_NetInfo info{};
    if (PPPP__DoNetWorkDetect(&info, 0, servers) != 0) {
        return 0;
    }
    return info.bFlagServerHello;
}

int PPPP_NetworkDetect(st_SmartP2P_NetInfo* out, uint16_t port, const char* did) {
    PPPP_JX_DebugTrace(0x4, "PPPP_NetworkDetect() Enter.\n");
    if (pppp_load(gFlagInitialized) == 0) {
        return ERROR_PPPP_NOT_INITIALIZED;
    }
    if (out == nullptr) {
        return ERROR_PPPP_INVALID_PARAMETER;
    }
    sockaddr_in servers[3];
    // Both a null did and one missing from the server map give -3, with out untouched.
    if (did == nullptr || !copyServers(did, servers)) {
        return -3;
    }
    int rc = PPPP__DoNetWorkDetect(out, port, servers);
    PPPP_JX_DebugTrace(0x4, "PPPP_NetworkDetect() Exit.\n");
    return rc;
}

int PPPP_NetworkDetectByServer() {
    return ERROR_PPPP_INVALID_PARAMETER;
}
