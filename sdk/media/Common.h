// Small helpers of the MP4 library: sleeping, ticks, threads, sockets and
// key/value scanning of texts.
#pragma once

#include <pthread.h>
#include <cstdint>

void mp4pub_Sleep(int milliseconds);
// Milliseconds of the wall clock, truncated to 32 bits.
uint32_t mp4pub_GetTickCount();
// Starts fn(arg) on a new thread; detaches it when asked. 0 or -1.
int mp4pub_CreateThread(void* (*fn)(void*), void* arg, const char* name, int detach,
                        unsigned long* id, pthread_t* thread);
void mp4pub_DestroyThread(pthread_t thread);
// Shuts both directions, closes and sets the socket to -1.
void mp4pub_CloseSocket(int* socket);
// Copies what follows key and a double quote, up to the next double quote
// (at most 128 characters and size - 1). 1, or 0 when not found.
int mp4pub_SscanfString(const char* text, const char* key, char* out, int size);
// Reads the integer right after key. 1, or 0.
int mp4pub_SscanfInt(const char* text, const char* key, int* out);
void mp4pub_TRACE_DEBUG(const char* format, ...);
