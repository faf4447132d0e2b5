// Small services of the P2P layer: monotonic ticks, per-connect random numbers,
// the debug trace, the debug-level flag file, the dated log writer, INI-style
// profile files, the string decoder and the datagram scrambler.
#pragma once

#include <cstddef>
#include <cstdint>

extern uint32_t JX_DEBUG_LEVEL;
extern char DEBUG_LOGFILE[256];
extern int32_t PPPP_LOG_OFF;

// Milliseconds of the monotonic clock cut to 32 bits (wraps after ~49.7 days); 0 when the
// clock cannot be read. Callers compare differences only.
uint32_t getTickCount();
// Microseconds of the same clock cut to 32 bits (wraps after ~71.6 minutes).
uint32_t getTickCount_ns();

// A pseudo-random generator owned by its user (one per connect), so that concurrent
// connects never share or reseed each other's sequence.
struct PPPP_Random {
    uint64_t state = 0x853c49e6748fea9bULL;
};
void pppp_srand(PPPP_Random* rng, uint32_t seed);
// 0 .. 0x7FFFFFFF.
uint32_t pppp_rand(PPPP_Random* rng);

// The layer's trace call. It writes nothing; callers rely on nothing from it.
void PPPP_JX_DebugTrace(uint32_t category, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

// Reads "/var/syscfg/flag/nmyp2p.log.flag" ("switch,level").
void getDebugLevel();
void getDebugLevelFromFile(const char* path);

// Appends one dated line to "<dir>/DDHH.log".
void PPPP_Log(const char* directory, const char* format, ...) __attribute__((format(printf, 2, 3)));

char* trim(char* text);
char* myrindex(char* text, int character);

int GetProfileItem(const char* path, const char* section, const char* key, const char* scanFormat,
                   ...);
int GetProfileSection(const char* path, const char* section, char* out);
int WriteProfileItem(const char* path, const char* section, const char* key,
                     const char* valueFormat, ...) __attribute__((format(printf, 4, 5)));
int RemoveProfileItem(const char* path, const char* section, const char* key);

int PPPP_DecodeString(const char* encoded, char* output, int capacity);

void CRCSelect4Key(uint8_t fed, const uint8_t state[4], uint8_t out[4]);
int PPPP_CRCEnc(const uint8_t* input, int length, uint8_t* output, int capacity, const char* key);
int PPPP_CRCDec(const uint8_t* input, int length, uint8_t* output, int capacity, const char* key);

void mSecSleep(uint32_t ms);

// Single-byte flags shared between the API callers and the session threads.
template <typename T>
inline T pppp_load(const T& v) {
    return __atomic_load_n(&v, __ATOMIC_ACQUIRE);
}
template <typename T>
inline void pppp_store(T& v, T value) {
    __atomic_store_n(&v, value, __ATOMIC_RELEASE);
}
