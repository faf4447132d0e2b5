/*
 * Reads clocks, sleeps, logs, edits profile files and scrambles datagrams for the P2P layer. The
 * profile calls go through a file line by line with parseLine, which works on a copy so that the
 * raw line can be copied out unchanged. Lookups stop at the first match, while edits copy the
 * lines into a TempFile whose commit replaces the target. The scrambler derives a four-byte state
 * from the key and advances it with each scrambled byte, so both ends must process a datagram from
 * its first byte and in order. The debug and log switches are plain globals, read and written
 * without a lock.
 */
#include "PPPP_Util.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

uint32_t JX_DEBUG_LEVEL = 0;
char DEBUG_LOGFILE[256] = {0};
int32_t PPPP_LOG_OFF = 0;

uint32_t getTickCount() {
    timespec ts{};
    if (clock_gettime(CLOCK_MONOTONIC, &ts) != 0) {
        return 0;
    }
    // The sum is made in 64 bits and cut only at the end, so the tick wraps at exactly 2^32 and
    // unsigned subtraction still works across the wrap: from 0xFFFFFFF0 to 0x00000010 gives 32 ms.
    return static_cast<uint32_t>(static_cast<uint64_t>(ts.tv_sec) * 1000u +
                                 static_cast<uint64_t>(ts.tv_nsec) / 1000000u);
}

uint32_t getTickCount_ns() {
    timespec ts{};
    if (clock_gettime(CLOCK_MONOTONIC, &ts) != 0) {
        return 0;
    }
    return static_cast<uint32_t>(static_cast<uint64_t>(ts.tv_sec) * 1000000u +
                                 static_cast<uint64_t>(ts.tv_nsec) / 1000u);
}

void pppp_srand(PPPP_Random* rng, uint32_t seed) {
    // splitmix64 of the seed, so nearby seeds still give unrelated sequences.
    uint64_t z = static_cast<uint64_t>(seed) + 0x9E3779B97F4A7C15ULL;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    // An all-zero xorshift state would produce zeros forever, so the lowest bit is forced on.
    rng->state = (z ^ (z >> 31)) | 1u;
}

uint32_t pppp_rand(PPPP_Random* rng) {
    // xorshift64*
    uint64_t x = rng->state;
    x ^= x >> 12;
    x ^= x << 25;
    x ^= x >> 27;
    rng->state = x;
    // The stored state is the value before the multiplication; only the result is multiplied.
    // Dropping 33 of 64 bits keeps the top 31, so the result also fits a signed int without
    // turning negative.
    return static_cast<uint32_t>((x * 0x2545F4914F6CDD1DULL) >> 33);
}

void PPPP_JX_DebugTrace(uint32_t, const char*, ...) {}

// A missing or empty file leaves both settings as they were, and a file with only the switch
// leaves the level alone. "1,3" turns the switch on and sets level 3; "0" just turns the switch
// off.
void getDebugLevelFromFile(const char* path) {
    FILE* f = std::fopen(path, "r");
    if (f == nullptr) {
        return;
    }
    char buf[32] = {0};
    // Reading at most 31 bytes into the zeroed 32-byte buffer keeps a terminator for sscanf.
    size_t n = std::fread(buf, 1, 31, f);
    std::fclose(f);
    if (n == 0) {
        return;
    }
    int on = 0;
    int level = 0;
    int got = std::sscanf(buf, "%d,%d", &on, &level);
    if (got >= 1) {
        // The array serves as a switch here: its first character is '1' for on, or the terminator,
        // making it an empty string, for off. A switch value other than 1 counts as off.
        DEBUG_LOGFILE[0] = on == 1 ? '1' : '\0';
    }
    if (got >= 2) {
        JX_DEBUG_LEVEL = static_cast<uint32_t>(level);
    }
}

void getDebugLevel() {
    getDebugLevelFromFile("/var/syscfg/flag/nmyp2p.log.flag");
}

void PPPP_Log(const char* directory, const char* format, ...) {
    if (PPPP_LOG_OFF != 0 || directory == nullptr || format == nullptr) {
        return;
    }
    time_t now = time(nullptr);
    tm t{};
    localtime_r(&now, &t);
    std::string path = std::string(directory) + "/";
    char name[16];
    // Day of the month and hour name the file, so a message on the 7th at 15:20 goes to
    // "0715.log". The directory must already exist, because fopen does not create it and the
    // message is then dropped silently.
    std::snprintf(name, sizeof name, "%02d%02d.log", t.tm_mday, t.tm_hour);
    path += name;
    FILE* f = std::fopen(path.c_str(), "a");
    if (f == nullptr) {
        return;
    }
    // The prefix takes 30 characters with a four-digit year, leaving room for 225 characters of
    // message; the rest is cut. The newline is added by the later fprintf, so a cut message still
    // ends its line.
    char line[256];
    int n = std::snprintf(line, sizeof line, "[%04d-%02d-%02d %02d:%02d:%02d]Loging - ",
                          t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
    if (n > 0 && n < static_cast<int>(sizeof line)) {
        va_list ap;
        va_start(ap, format);
        std::vsnprintf(line + n, sizeof line - static_cast<size_t>(n), format, ap);
        va_end(ap);
    }
    std::fprintf(f, "%s\n", line);
    std::fclose(f);
}

// Works in place and returns a pointer into the caller's buffer, possibly past its start, so the
// result must not be freed and lives only as long as the buffer. Line ends are removed only at the
// tail: " \tkey \r\n" becomes "key".
char* trim(char* text) {
    if (text == nullptr) {
        return nullptr;
    }
    while (*text == ' ' || *text == '\t') {
        ++text;
    }
    size_t len = std::strlen(text);
    while (len > 0) {
        char c = text[len - 1];
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            text[--len] = '\0';
        } else {
            break;
        }
    }
    return text;
}

char* myrindex(char* text, int character) {
    if (text == nullptr) {
        return nullptr;
    }
    return std::strrchr(text, character);
}

namespace {

constexpr int kProfileLine = 2048;

// Comment also covers blank and very short lines, and Other means text without an equals sign. The
// profile functions act only on Section and Entry; edits copy the other kinds through.
enum class LineKind { Comment, Section, Entry, Other };

struct ParsedLine {
    LineKind kind = LineKind::Other;
    std::string name;  // section name or key
    std::string value;
};

ParsedLine parseLine(const char* raw) {
    char work[kProfileLine];
    std::snprintf(work, sizeof work, "%s", raw);
    char* t = trim(work);
    ParsedLine out;
    size_t len = std::strlen(t);
    // Three characters is the shortest useful entry, as in "a=1"; "a=" or "[]" is passed over. The
    // length test comes first, so an empty line never reaches the t[len - 1] access below.
    if (len < 3 || t[0] == '#') {
        out.kind = LineKind::Comment;
        return out;
    }
    if (t[0] == '[' && t[len - 1] == ']') {
        t[len - 1] = '\0';
        out.kind = LineKind::Section;
        out.name = trim(t + 1);
        return out;
    }
    // The first equals sign splits the line, so "url=a=b" gives the key "url" and the value "a=b".
    char* eq = std::strchr(t, '=');
    if (eq != nullptr) {
        *eq = '\0';
        out.kind = LineKind::Entry;
        out.name = trim(t);
        out.value = trim(eq + 1);
    }
    return out;
}

bool sameName(const std::string& a, const char* b) {
    return strcasecmp(a.c_str(), b) == 0;
}

// Finds the first entry of key in section; false when absent.
int findEntry(const char* path, const char* section, const char* key, std::string* value) {
    // The result has three values: -1 when the file cannot be opened, 0 when the entry is absent
    // and 1 when value has been filled. value is left untouched in the first two cases.
    FILE* f = std::fopen(path, "r");
    if (f == nullptr) {
        return -1;
    }
    char line[kProfileLine];
    bool inSection = false;
    int found = 0;
    while (std::fgets(line, sizeof line, f) != nullptr) {
        ParsedLine p = parseLine(line);
        if (p.kind == LineKind::Section) {
            // Each header decides afresh, ignoring case, so a section that appears twice in the
            // file is searched in both places.
            inSection = sameName(p.name, section);
        } else if (p.kind == LineKind::Entry && inSection && sameName(p.name, key)) {
            *value = p.value;
            found = 1;
            break;
        }
    }
    std::fclose(f);
    return found;
}

// "/etc/p2p.conf" gives "/etc", "/p2p.conf" gives "/" and a bare "p2p.conf" gives ".". The
// temporary file must share the target's directory because rename cannot move a file across file
// systems.
std::string directoryOf(const char* path) {
    const char* slash = std::strrchr(path, '/');
    if (slash == nullptr) {
        return ".";
    }
    if (slash == path) {
        return "/";
    }
    return std::string(path, static_cast<size_t>(slash - path));
}

// The rewritten profile goes to a private temporary file beside the target and replaces
// it by rename, so a reader never sees half a file and nothing else can be clobbered.
struct TempFile {
    std::string path;
    FILE* f = nullptr;
    bool open(const char* target) {
        path = directoryOf(target) + "/~conf.confXXXXXX";
        // mkstemp replaces the X characters inside path itself, so path afterwards holds the real
        // name needed for the rename or the unlink.
        int fd = mkstemp(path.data());
        if (fd < 0) {
            return false;
        }
        struct stat st {};
        if (stat(target, &st) == 0) {
            // mkstemp creates the file for its owner only; copying the target's mode keeps other
            // users' access to the profile after the rename.
            fchmod(fd, st.st_mode & 07777);
        }
        f = fdopen(fd, "w");
        if (f == nullptr) {
            ::close(fd);
            unlink(path.c_str());
            return false;
        }
        return true;
    }
    int commit(const char* target) {
        // The data must be on disk before the rename, or a crash could leave the new name pointing
        // at incomplete contents.
        bool ok = std::fflush(f) == 0 && fsync(fileno(f)) == 0;
        // fclose stands first so that it runs even after a failed flush. Clearing f next tells the
        // destructor that nothing is left to close or remove.
        ok = std::fclose(f) == 0 && ok;
        f = nullptr;
        if (!ok || std::rename(path.c_str(), target) != 0) {
            unlink(path.c_str());
            return -1;
        }
        return 0;
    }
    // Covers an edit abandoned before commit: the half-written file is closed and deleted, and the
    // target stays as it was.
    ~TempFile() {
        if (f != nullptr) {
            std::fclose(f);
            unlink(path.c_str());
        }
    }
};

}  // namespace

// Returns the number of converted fields, so "10 20" read with "%d %d" gives 2. 0 can mean an
// absent entry or a value that did not match; a negative result means a null argument, an
// unreadable file or a value that ended before the first conversion. The compiler does not check
// the pointers against the format here.
int GetProfileItem(const char* path, const char* section, const char* key, const char* scanFormat,
                   ...) {
    if (path == nullptr || section == nullptr || key == nullptr || scanFormat == nullptr) {
        return -1;
    }
    std::string value;
    int r = findEntry(path, section, key, &value);
    if (r <= 0) {
        return r;
    }
    va_list ap;
    va_start(ap, scanFormat);
    int n = std::vsscanf(value.c_str(), scanFormat, ap);
    va_end(ap);
    return n;
}

// Returns 1 when the section header exists, even without entries, in which case out is an empty
// string; 0 means no such header and -1 a null argument or unreadable file. Entries come out as
// "section key value" lines, with the section spelled as the caller gave it.
int GetProfileSection(const char* path, const char* section, char* out) {
    if (path == nullptr || section == nullptr || out == nullptr) {
        return -1;
    }
    FILE* f = std::fopen(path, "r");
    if (f == nullptr) {
        return -1;
    }
    out[0] = '\0';
    char line[kProfileLine];
    bool inSection = false;
    bool exists = false;
    size_t used = 0;
    while (std::fgets(line, sizeof line, f) != nullptr) {
        ParsedLine p = parseLine(line);
        if (p.kind == LineKind::Section) {
            inSection = sameName(p.name, section);
            exists = exists || inSection;
        } else if (p.kind == LineKind::Entry && inSection) {
            int n =
                std::sprintf(out + used, "%s %s %s\n", section, p.name.c_str(), p.value.c_str());
            used += static_cast<size_t>(n);
        }
    }
    std::fclose(f);
    return exists ? 1 : 0;
}

// Replaces the first matching entry or adds a new one. The profile must already exist: an
// unreadable one gives -2, as does a null argument, while a failure to create or commit the
// temporary file gives -1.
int WriteProfileItem(const char* path, const char* section, const char* key,
                     const char* valueFormat, ...) {
    if (path == nullptr || section == nullptr || key == nullptr || valueFormat == nullptr) {
        return -2;
    }
    char value[2048];
    va_list ap;
    va_start(ap, valueFormat);
    std::vsnprintf(value, sizeof value, valueFormat, ap);
    va_end(ap);

    FILE* in = std::fopen(path, "r");
    if (in == nullptr) {
        return -2;
    }
    TempFile tmp;
    if (!tmp.open(path)) {
        std::fclose(in);
        return -1;
    }
    char line[kProfileLine];
    bool inSection = false;
    bool written = false;
    bool endsWithNewline = true;
    while (std::fgets(line, sizeof line, in) != nullptr) {
        if (!written) {
            ParsedLine p = parseLine(line);
            if (p.kind == LineKind::Section) {
                // A new header while still inside the wanted section means the key was not there,
                // so the entry is added at the end of that section, before the header is copied
                // below.
                if (inSection) {
                    std::fprintf(tmp.f, "%s=%s\n", key, value);
                    written = true;
                }
                inSection = sameName(p.name, section);
            } else if (p.kind == LineKind::Entry && inSection && sameName(p.name, key)) {
                std::fprintf(tmp.f, "%s=%s\n", key, value);
                written = true;
                endsWithNewline = true;
                // Skips the copy, so the old line is replaced. With written set, later lines are
                // copied without parsing and a duplicate entry further down stays.
                continue;
            }
        }
        std::fputs(line, tmp.f);
        size_t len = std::strlen(line);
        endsWithNewline = len > 0 && line[len - 1] == '\n';
    }
    std::fclose(in);
    // Either the wanted section was the last one, needing just the entry, or it is absent and
    // needs its header first. Adding y=2 under b to a file ending in "x=1" without a newline
    // appends a newline, "[b]" and "y=2"; without that newline the header would join the old line.
    if (!written) {
        if (!endsWithNewline) {
            std::fputc('\n', tmp.f);
        }
        if (!inSection) {
            std::fprintf(tmp.f, "[%s]\n", section);
        }
        std::fprintf(tmp.f, "%s=%s\n", key, value);
    }
    return tmp.commit(path) == 0 ? 0 : -1;
}

// Removes only the first matching entry and keeps the section header even if nothing remains under
// it. An absent entry still returns 0, after the file has been rewritten with the same lines.
int RemoveProfileItem(const char* path, const char* section, const char* key) {
    if (path == nullptr || section == nullptr || key == nullptr) {
        return -2;
    }
    // A profile that cannot be read is left exactly as it is.
    FILE* in = std::fopen(path, "r");
    if (in == nullptr) {
        return -2;
    }
    TempFile tmp;
    if (!tmp.open(path)) {
        std::fclose(in);
        return -1;
    }
    char line[kProfileLine];
    bool inSection = false;
    bool removed = false;
    while (std::fgets(line, sizeof line, in) != nullptr) {
        if (!removed) {
            ParsedLine p = parseLine(line);
            if (p.kind == LineKind::Section) {
                inSection = sameName(p.name, section);
            } else if (p.kind == LineKind::Entry && inSection && sameName(p.name, key)) {
                removed = true;
                continue;
            }
        }
        std::fputs(line, tmp.f);
    }
    std::fclose(in);
    return tmp.commit(path) == 0 ? 0 : -1;
}

namespace {

const uint8_t kDecodeKey[54] = {0x7C, 0x9C, 0xE8, 0x4A, 0x13, 0xDE, 0xDC, 0xB2, 0x2F, 0x21, 0x23,
                                0xE4, 0x30, 0x7B, 0x3D, 0x8C, 0xBC, 0x0B, 0x27, 0x0C, 0x3C, 0xF7,
                                0x9A, 0xE7, 0x08, 0x71, 0x96, 0x97, 0x85, 0xEF, 0xC1, 0x1F, 0xC4,
                                0xDB, 0xA1, 0xC2, 0xEB, 0xD9, 0x01, 0xFA, 0xBA, 0x3B, 0x05, 0xB8,
                                0x15, 0x87, 0x83, 0x28, 0x72, 0xD1, 0x8B, 0x5A, 0xD6, 0xDA};
constexpr uint8_t kDecodeStart = 0x39;

// No entry may be zero: entries become the next state, whose bytes are divisors in CRCSelect4Key.
// The same holds for the start state below.
const uint8_t CRCTable[8][8] = {{0x7C, 0x9C, 0xE8, 0x4A, 0x13, 0xDE, 0xDC, 0xB2},
                                {0x2F, 0x21, 0x23, 0xE4, 0x30, 0x7B, 0x3D, 0x8C},
                                {0xBC, 0x0B, 0x27, 0x0C, 0x3C, 0xF7, 0x9A, 0xE7},
                                {0x08, 0x71, 0x96, 0x97, 0x85, 0xEF, 0xC1, 0x1F},
                                {0xC4, 0xDB, 0xA1, 0xC2, 0xEB, 0xD9, 0x01, 0xFA},
                                {0xBA, 0x3B, 0x05, 0xB8, 0x15, 0x87, 0x83, 0x28},
                                {0x72, 0xD1, 0x8B, 0x5A, 0xD6, 0xDA, 0x93, 0x58},
                                {0xFE, 0xAA, 0xCC, 0x6B, 0x4E, 0x6D, 0x79, 0x50}};
const uint8_t kCRCStart[4] = {0x4E, 0x6D, 0x79, 0x50};
constexpr uint8_t kCRCCheck = 0x5A;

uint8_t stateXor(const uint8_t s[4]) {
    return static_cast<uint8_t>(s[0] ^ s[1] ^ s[2] ^ s[3]);
}

// The new state is built in a separate array because each of its bytes depends on several old
// ones; writing straight into s would mix old and new.
void feed(uint8_t s[4], uint8_t b) {
    uint8_t out[4];
    CRCSelect4Key(b, s, out);
    std::memcpy(s, out, 4);
}

// A null or empty key is accepted and leaves the fixed start state.
void startState(uint8_t s[4], const char* key) {
    std::memcpy(s, kCRCStart, 4);
    for (const char* k = key; k != nullptr && *k != '\0'; ++k) {
        feed(s, static_cast<uint8_t>(*k));
    }
}

}  // namespace

// Each pair of letters from A to P carries one byte, high half first: "CF" gives 2 and 5, so 0x25
// before the XORs. A last unpaired letter is ignored. On failure, output may already hold the
// bytes decoded so far.
int PPPP_DecodeString(const char* encoded, char* output, int capacity) {
    if (encoded == nullptr || output == nullptr || capacity <= 0) {
        return -1;
    }
    uint8_t running = kDecodeStart;
    int written = 0;
    for (size_t i = 0; encoded[i] != '\0' && encoded[i + 1] != '\0'; i += 2) {
        int hi = encoded[i] - 'A';
        int lo = encoded[i + 1] - 'A';
        if (hi < 0 || hi > 15 || lo < 0 || lo > 15) {
            return -1;
        }
        uint8_t b = static_cast<uint8_t>(((hi << 4) | lo) ^ kDecodeKey[written % 54] ^ running);
        output[written++] = static_cast<char>(b);
        // The running value takes in each decoded byte, so a wrong letter also alters everything
        // after it.
        running ^= b;
        // Tested after the write, so capacity must exceed the decoded length: four bytes into a
        // capacity of four return -1.
        if (written >= capacity) {
            return -1;
        }
    }
    return 0;
}

// The remainder binds before the sum, and the mask keeps the index within 0 to 7: fed 10, s[1] 9
// and s[0] 4 give 10 + 1 = 11, so row 3. out must not overlap s.
void CRCSelect4Key(uint8_t fed, const uint8_t s[4], uint8_t out[4]) {
    out[0] = CRCTable[(fed + s[1] % s[0]) & 7][(s[2] + fed % s[3]) & 7];
    out[1] = CRCTable[(s[0] + fed % s[1]) & 7][(s[3] + s[0] % s[2]) & 7];
    out[2] = CRCTable[(s[1] + s[3] % s[2]) & 7][(fed + s[2] % s[0]) & 7];
    out[3] = CRCTable[(s[2] + fed % s[0]) & 7][(s[1] + s[3] % s[1]) & 7];
}

int PPPP_CRCEnc(const uint8_t* input, int length, uint8_t* output, int capacity, const char* key) {
    if (input == nullptr || output == nullptr || length < 0 || capacity < length + 4) {
        return -1;
    }
    uint8_t s[4];
    startState(s, key);
    for (int i = 0; i < length; ++i) {
        // The input byte is read before the output byte at the same index is written, so input and
        // output may be the same buffer.
        uint8_t c = static_cast<uint8_t>(input[i] ^ stateXor(s));
        output[i] = c;
        feed(s, c);
    }
    // Four scrambled check bytes follow the data. Their values depend on the state reached by
    // then, and so on the key and the preceding bytes, which is what PPPP_CRCDec tests.
    for (int i = 0; i < 4; ++i) {
        uint8_t c = static_cast<uint8_t>(kCRCCheck ^ stateXor(s));
        output[length + i] = c;
        feed(s, c);
    }
    return length + 4;
}

int PPPP_CRCDec(const uint8_t* input, int length, uint8_t* output, int capacity, const char* key) {
    if (input == nullptr || output == nullptr || length < 4 || capacity < length - 4) {
        return -1;
    }
    // Descrambling into a scratch buffer leaves output untouched when the check fails. It holds
    // the check bytes too, so output needs room only for length - 4.
    uint8_t* plain = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(length)));
    if (plain == nullptr) {
        return -1;
    }
    uint8_t s[4];
    startState(s, key);
    for (int i = 0; i < length; ++i) {
        plain[i] = static_cast<uint8_t>(input[i] ^ stateXor(s));
        // The received byte is fed, not the descrambled one, because PPPP_CRCEnc also advances its
        // state with the scrambled byte; feeding the other would part the two states after the
        // first byte.
        feed(s, input[i]);
    }
    // Exactly four input bytes are a valid empty message and give 0, so callers must test for a
    // negative result to detect failure.
    int result = length - 4;
    for (int i = 0; i < 4; ++i) {
        if (plain[length - 4 + i] != kCRCCheck) {
            result = -1;
        }
    }
    if (result >= 0) {
        std::memcpy(output, plain, static_cast<size_t>(result));
    }
    std::free(plain);
    return result;
}

void mSecSleep(uint32_t ms) {
    timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    // After a signal, nanosleep stores the remaining time in ts, so the next round sleeps only the
    // rest. 1500 ms starts as 1 s and 500000000 ns.
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}
