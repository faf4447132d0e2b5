// The set-up engine of a session without its thread: one received datagram at a time, as the
// receive thread hands them over. The thread itself works this way; the fuzz target drives
// it directly.
#pragma once

#include <netinet/in.h>

#include <cstdint>

// What the engine keeps between datagrams of one set-up (the relays it may accept answers from,
// the peers a client punched and the LAN answers that wait).
struct PPPP_RecvEngine;

PPPP_RecvEngine* PPPP__RecvEngine_New();
void PPPP__RecvEngine_Free(PPPP_RecvEngine* engine);
// Handles one datagram (type and payload, as the receive routine reads them) for session h;
// true when the session became ready.
bool PPPP__RecvEngine_Handle(PPPP_RecvEngine* engine, int h, uint8_t type, const uint8_t* payload,
                             uint16_t size, sockaddr_in* from);
// Takes or drops the answers from the LAN that wait for the servers' word on the device's LAN
// address (a client's set-up); the receive thread calls it after every wait.
void PPPP__RecvEngine_Review(PPPP_RecvEngine* engine, int h);
