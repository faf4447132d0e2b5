// The data phase of a session: the block writes of PPPP_Write, the handling of data and
// acknowledgement datagrams, and the data receive and send threads. Sits on the session table
// (PPPP_Session.h), which owns the records it works on.
#pragma once

#include <netinet/in.h>

#include <cstdint>

// ---- session side (TheLock held by the caller where noted)
// Puts one block on the channel's write list; length, or -1 when memory ran out. TheLock held.
int PPPP_Write_Block(int session, uint8_t channel, const uint8_t* data, int length);
// Handles one datagram of the session's data phase. TheLock held.
void PPPP__DRW_Dispatch(int session, uint8_t type, const uint8_t* payload, uint16_t size);
// One pass of the first algorithm's send loop. TheLock held.
void sendDRWbyOriginAlgorithmPass(int session);
// One send pass of the second algorithm. TheLock held.
void sendingDRW(int session);
// The timer step of the second algorithm's receive loop. TheLock held.
void PPPP__DRW_TimerStep(int session, int waitResult);
// The idle step of the first algorithm's receive loop. TheLock held.
void PPPP__DRW_IdleStep(int session, int waitResult);

void sendDRWbyOriginAlgorithm(int session);
void recvDRWbyOriginAlgorithm(int session);
void recvDRWbyAlgo_1(int session);
void* PPPP_thread_recv_DRW(void* session);
void* PPPP_thread_send_DRW(void* session);

// Initialises the channel lists and starts the data receive and send threads of a ready
// session. Takes TheLock itself.
int PPPP__StartDataThreads(int handle);
// The common end of a successful set-up: takes a slot for an open, bound socket whose path
// to the peer is known, marks it ready and starts the data channel. Returns the handle or
// a negative code; on failure the socket is left to the caller.
int PPPP__OpenReadySession(int skt, const sockaddr_in* remote, int8_t bCorD, uint8_t nDRWAlgoRemote,
                           uint8_t ePacketRole, uint8_t mtuRemote, int8_t connectionMode,
                           const char* prefix, const char* did);
