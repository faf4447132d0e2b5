/*
 * Keeps a checksummed, append-only list of the samples in a recording and reads it back after a
 * crash. The layout is magic, set-up length, set-up, its checksum, then entries of fixed size. A
 * Writer opens with the set-up, collects samples through add and appends them in commit; remove
 * deletes the journal and close keeps it. For a repair, lockForRepair supplies the descriptor that
 * read parses. Encoder and decoder share no description of the format, so a change to one side has
 * to be made on the other.
 */
#include "RecordJournal.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace recordjournal {

namespace {

constexpr char kMagic[8] = {'Z', 'Q', 'R', 'J', 'N', 'L', '0', '1'};
// 1+1+2+4 bytes, four 8-byte values, then 4+4: the puts in commit must add up to this 48.
constexpr size_t kSampleBytes = 48;
constexpr char kSuffix[] = ".journal";
// A set-up larger than this is not one this writer made.
constexpr uint32_t kSetupCap = 1 << 20;

// 32-bit FNV-1a. It shows torn or damaged bytes; changing it would make existing journals
// unreadable.
uint32_t fnv1a(const uint8_t* data, size_t size) {
    uint32_t h = 2166136261u;
    for (size_t i = 0; i < size; ++i) {
        h ^= data[i];
        h *= 16777619u;
    }
    return h;
}

template <typename T>
void put(std::vector<uint8_t>& out, T value) {
    const auto* p = reinterpret_cast<const uint8_t*>(&value);
    out.insert(out.end(), p, p + sizeof value);
}

void putBytes(std::vector<uint8_t>& out, const uint8_t* data, size_t size) {
    put<uint32_t>(out, static_cast<uint32_t>(size));
    out.insert(out.end(), data, data + size);
}

// Bounds-checked cursor. m_at never passes m_size, so the unsigned m_size - m_at cannot wrap. A
// failed getBytes may already have consumed the length, so the callers here give up at the first
// failure.
class Reader {
  public:
    Reader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    template <typename T>
    bool get(T& value) {
        if (m_size - m_at < sizeof value)
            return false;
        std::memcpy(&value, m_data + m_at, sizeof value);
        m_at += sizeof value;
        return true;
    }
    bool getBytes(std::vector<uint8_t>& out) {
        uint32_t n = 0;
        // The length is checked against the bytes left before anything is allocated for it.
        if (!get(n) || m_size - m_at < n)
            return false;
        out.assign(m_data + m_at, m_data + m_at + n);
        m_at += n;
        return true;
    }
    bool done() const { return m_at == m_size; }

  private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
};

std::vector<uint8_t> encodeSetup(const Setup& setup) {
    std::vector<uint8_t> out;
    putBytes(out, reinterpret_cast<const uint8_t*>(setup.format.data()), setup.format.size());
    put<uint32_t>(out, static_cast<uint32_t>(setup.tracks.size()));
    for (const Track& t : setup.tracks) {
        // The order of these twelve values is the format; decodeSetup lists the same fields in the
        // same order.
        for (int32_t v :
             {t.codecType, t.codecId, t.width, t.height, t.sampleRate, t.channels, t.channelOrder,
              t.frameSize, t.bitsPerCodedSample, t.timeBaseNum, t.timeBaseDen, t.rotate})
            put<int32_t>(out, v);
        putBytes(out, t.extradata.data(), t.extradata.size());
    }
    return out;
}

std::optional<Setup> decodeSetup(const uint8_t* data, size_t size) {
    Reader r(data, size);
    Setup setup;
    std::vector<uint8_t> format;
    uint32_t count = 0;
    if (!r.getBytes(format) || !r.get(count) || count == 0 || count > 2)
        return std::nullopt;
    setup.format.assign(format.begin(), format.end());
    for (uint32_t i = 0; i < count; ++i) {
        Track t;
        for (int32_t* v : {&t.codecType, &t.codecId, &t.width, &t.height, &t.sampleRate,
                           &t.channels, &t.channelOrder, &t.frameSize, &t.bitsPerCodedSample,
                           &t.timeBaseNum, &t.timeBaseDen, &t.rotate})
            if (!r.get(*v))
                return std::nullopt;
        // A time base that is not positive could not scale a timestamp, so the whole set-up is
        // refused.
        if (!r.getBytes(t.extradata) || t.timeBaseNum <= 0 || t.timeBaseDen <= 0)
            return std::nullopt;
        setup.tracks.push_back(std::move(t));
    }
    // Left-over bytes mean the set-up was laid out differently from what was just decoded.
    if (!r.done())
        return std::nullopt;
    return setup;
}

// write may take only part of the data, so the loop goes on from where it stopped. An interrupted
// call is repeated; a result of 0 counts as failure, which keeps the loop from spinning.
bool writeAll(int fd, const uint8_t* data, size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

}  // namespace

// "/rec/a.mp4" gives "/rec/.a.mp4.journal"; a path without a slash gets just the dot and the
// suffix.
std::string journalPath(const std::string& mediaPath) {
    const size_t slash = mediaPath.rfind('/');
    const size_t nameAt = slash == std::string::npos ? 0 : slash + 1;
    return mediaPath.substr(0, nameAt) + "." + mediaPath.substr(nameAt) + kSuffix;
}

std::string mediaPathOf(const std::string& journal) {
    const size_t slash = journal.rfind('/');
    const size_t nameAt = slash == std::string::npos ? 0 : slash + 1;
    const std::string name = journal.substr(nameAt);
    const size_t suffix = sizeof kSuffix - 1;
    // At least one character must remain between dot and suffix: "..journal" is refused, while
    // ".a.journal" has 10 characters and gives substr(1, 1), "a".
    if (name.size() <= suffix + 1 || name[0] != '.' ||
        name.compare(name.size() - suffix, suffix, kSuffix) != 0)
        return {};
    return journal.substr(0, nameAt) + name.substr(1, name.size() - suffix - 1);
}

// Closes the descriptor but leaves the file, so a recording that was not ended in order keeps its
// journal.
Writer::~Writer() {
    if (m_fd >= 0)
        ::close(m_fd);
}

bool Writer::open(const std::string& mediaPath, const Setup& setup) {
    // Deletes the journal this writer still has a path for; call close first to keep that one.
    remove();
    m_path = journalPath(mediaPath);
    m_fd = ::open(m_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (m_fd < 0)
        return false;
    // Held while the recording goes on (the system drops it with the process): a repair
    // leaves a journal alone while its recording is still being written.
    ::flock(m_fd, LOCK_EX | LOCK_NB);
    std::vector<uint8_t> head(kMagic, kMagic + sizeof kMagic);
    std::vector<uint8_t> body = encodeSetup(setup);
    putBytes(head, body.data(), body.size());
    put<uint32_t>(head, fnv1a(body.data(), body.size()));
    if (!writeAll(m_fd, head.data(), head.size())) {
        remove();
        return false;
    }
    return true;
}

void Writer::commit() {
    if (m_fd < 0 || m_pending.empty())
        return;
    m_bytes.clear();
    for (const Sample& s : m_pending) {
        // Start of this entry in the batch; its checksum covers the 44 bytes from here.
        const size_t at = m_bytes.size();
        put<uint8_t>(m_bytes, s.stream);
        put<uint8_t>(m_bytes, s.flags);
        put<uint16_t>(m_bytes, 0);
        put<uint32_t>(m_bytes, s.size);
        put<uint64_t>(m_bytes, s.offset);
        put<int64_t>(m_bytes, s.dts);
        put<int64_t>(m_bytes, s.pts);
        put<int64_t>(m_bytes, s.duration);
        put<uint32_t>(m_bytes, 0);
        put<uint32_t>(m_bytes, fnv1a(m_bytes.data() + at, kSampleBytes - 4));
    }
    m_pending.clear();
    // A journal that cannot grow leaves the recording as recoverable as it was; the file
    // itself goes on.
    if (!writeAll(m_fd, m_bytes.data(), m_bytes.size())) {
        ::close(m_fd);
        m_fd = -1;
    }
}

void Writer::remove() {
    m_pending.clear();
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_path.empty())
        ::unlink(m_path.c_str());
    m_path.clear();
}

// Samples not yet committed are dropped, because their bytes may not be in the recording. Closing
// the descriptor also gives up the lock.
void Writer::close() {
    m_pending.clear();
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    m_path.clear();
}

// LOCK_NB makes this return at once instead of waiting for a writer. The caller owns the
// descriptor, and closing it ends the lock.
int lockForRepair(const std::string& journal) {
    const int fd = ::open(journal.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

std::optional<Contents> read(int fd) {
    // Rewinds first, so the same descriptor can be read more than once; it stays open on return.
    if (::lseek(fd, 0, SEEK_SET) != 0)
        return std::nullopt;
    std::vector<uint8_t> bytes;
    uint8_t chunk[65536];
    for (;;) {
        // The leading :: is needed, since a plain read here would find this function's own name.
        ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    Reader r(bytes.data(), bytes.size());
    char magic[sizeof kMagic];
    for (char& c : magic)
        if (!r.get(c))
            return std::nullopt;
    if (std::memcmp(magic, kMagic, sizeof kMagic) != 0)
        return std::nullopt;
    uint32_t setupSize = 0;
    // 12 is the 8 bytes of magic plus the 4 of length; the last 4 are the checksum. This check
    // keeps the reads below inside the buffer.
    if (!r.get(setupSize) || setupSize > kSetupCap || bytes.size() < 12 + size_t(setupSize) + 4)
        return std::nullopt;
    const uint8_t* setupBytes = bytes.data() + 12;
    uint32_t sum = 0;
    std::memcpy(&sum, setupBytes + setupSize, 4);
    if (sum != fnv1a(setupBytes, setupSize))
        return std::nullopt;
    std::optional<Setup> setup = decodeSetup(setupBytes, setupSize);
    if (!setup)
        return std::nullopt;
    Contents contents;
    contents.setup = std::move(*setup);
    // With a set-up of 100 bytes the entries start at 116, 164 and so on. If 130 bytes follow the
    // set-up's checksum, two entries are read and the last 34 bytes are ignored.
    for (size_t at = 12 + size_t(setupSize) + 4; bytes.size() - at >= kSampleBytes;
         at += kSampleBytes) {
        const uint8_t* e = bytes.data() + at;
        uint32_t check = 0;
        std::memcpy(&check, e + kSampleBytes - 4, 4);
        if (check != fnv1a(e, kSampleBytes - 4))
            break;  // torn by the crash: what follows never reached the journal whole
        Sample s;
        s.stream = e[0];
        s.flags = e[1];
        std::memcpy(&s.size, e + 4, 4);
        std::memcpy(&s.offset, e + 8, 8);
        std::memcpy(&s.dts, e + 16, 8);
        std::memcpy(&s.pts, e + 24, 8);
        std::memcpy(&s.duration, e + 32, 8);
        contents.samples.push_back(s);
    }
    return contents;
}

}  // namespace recordjournal
