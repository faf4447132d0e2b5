/*
 * Wraps POSIX threads, sockets and the system clock, and reads values out of text by searching for
 * the first occurrence of a key. The functions share no state, and the scanners leave their output
 * alone when nothing is found.
 */
#include "Common.h"

#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

void mp4pub_Sleep(int milliseconds) {
    if (milliseconds > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

uint32_t mp4pub_GetTickCount() {
    auto now = std::chrono::system_clock::now().time_since_epoch();
    // The low 32 bits wrap about every 49.7 days, so differences need unsigned arithmetic.
    return static_cast<uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

int mp4pub_CreateThread(void* (*fn)(void*), void* arg, const char* name, int detach,
                        unsigned long* id, pthread_t* thread) {
    pthread_t t;
    if (!fn || pthread_create(&t, nullptr, fn, arg) != 0)
        return -1;
    if (name) {
        // Linux takes thread names of at most 15 characters and a terminator; a longer one would
        // be refused whole.
        char shortName[16];
        std::strncpy(shortName, name, sizeof shortName - 1);
        shortName[sizeof shortName - 1] = 0;
        pthread_setname_np(t, shortName);
    }
    if (id)
        *id = static_cast<unsigned long>(t);
    if (thread)
        *thread = t;
    if (detach)
        pthread_detach(t);
    return 0;
}

void mp4pub_DestroyThread(pthread_t) {}

void mp4pub_CloseSocket(int* socket) {
    if (!socket || *socket < 0)
        return;
    shutdown(*socket, SHUT_RDWR);
    close(*socket);
    *socket = -1;
}

int mp4pub_SscanfString(const char* text, const char* key, char* out, int size) {
    if (!text || !key || !out || size <= 0)
        return 0;
    const char* at = std::strstr(text, key);
    if (!at)
        return 0;
    at += std::strlen(key);
    // Whatever stands between the key and the first quote is skipped, such as an equals sign or
    // blanks.
    at = std::strchr(at, '"');
    if (!at)
        return 0;
    ++at;
    const char* end = std::strchr(at, '"');
    if (!end)
        return 0;
    size_t n = static_cast<size_t>(end - at);
    // One byte is kept for the terminator: size 16 allows 15 characters, size 200 allows 128.
    size_t limit = size - 1 < 128 ? static_cast<size_t>(size - 1) : 128;
    if (n > limit)
        n = limit;
    std::memcpy(out, at, n);
    out[n] = 0;
    return 1;
}

int mp4pub_SscanfInt(const char* text, const char* key, int* out) {
    if (!text || !key || !out)
        return 0;
    const char* at = std::strstr(text, key);
    if (!at)
        return 0;
    at += std::strlen(key);
    char* end = nullptr;
    long v = std::strtol(at, &end, 10);
    // strtol skips leading blanks; an unmoved end means that no digits followed.
    if (end == at)
        return 0;
    *out = static_cast<int>(v);
    return 1;
}

void mp4pub_TRACE_DEBUG(const char*, ...) {}
