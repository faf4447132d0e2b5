/*
 * Provides loopback sockets, session pairs, checked bulk transfers and child processes for the
 * tests. makeSockets binds two sockets, openSessions turns them into session handles, and transfer
 * runs a writer and a reader thread per channel between two handles and compares the SHA-256 of
 * both ends. The data comes from fillPattern, so both seed and position decide each byte. A Child
 * has a thread that moves the program's output into a buffer under a mutex; readLine takes lines
 * from it and finish collects what is left.
 */
#include "TestSupport.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "PPPP_DataChannel.h"
#include "PPPP_Session.h"

// Passed to posix_spawn below, so a child sees what a test has changed with setenv.
extern char** environ;

namespace p2ptest {

sockaddr_in v4(const char* ip, uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    inet_pton(AF_INET, ip, &a.sin_addr);
    return a;
}

// Port 0 lets the system pick a free port, so tests do not collide; getsockname reports which one.
// The caller owns the descriptor, and a failure throws.
int loopbackSocket(sockaddr_in* bound, bool largeQueue) {
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        throw std::runtime_error("bind failed");
    }
    if (largeQueue) {
        // A request for 4 MiB; the system may grant less, and the result is not checked.
        int big = 4 << 20;
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &big, sizeof big);
    }
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    if (bound != nullptr) {
        *bound = a;
    }
    return fd;
}

namespace {
struct Sha {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    Sha() { EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr); }
    ~Sha() { EVP_MD_CTX_free(ctx); }
    void update(const void* d, size_t n) { EVP_DigestUpdate(ctx, d, n); }
    // Finishes the digest, so it must be the last call on the object.
    std::string hex() {
        unsigned char md[32];
        unsigned int len = 0;
        EVP_DigestFinal_ex(ctx, md, &len);
        static const char* digits = "0123456789abcdef";
        std::string out;
        for (unsigned i = 0; i < len; ++i) {
            out += digits[md[i] >> 4];
            out += digits[md[i] & 15];
        }
        return out;
    }
};
}  // namespace

std::string sha256Hex(const void* data, size_t size) {
    Sha s;
    s.update(data, size);
    return s.hex();
}

// A byte depends on seed and absolute offset alone, so a stream made in pieces of any size equals
// one made at once.
void fillPattern(uint8_t* data, size_t size, uint64_t seed, uint64_t offset) {
    // Byte i is byte (offset + i) % 8 of a mix of the 8-byte word it falls in; each word is
    // mixed once.
    size_t i = 0;
    while (i < size) {
        uint64_t pos = offset + i;
        uint64_t x = pos / 8 * 0x9E3779B97F4A7C15ULL + seed * 0xBF58476D1CE4E5B9ULL;
        x ^= x >> 31;
        x *= 0x94D049BB133111EBULL;
        x ^= x >> 29;
        // For 10 bytes at offset 6 the first word gives its bytes 6 and 7, then the next word
        // gives all eight.
        for (uint64_t b = pos % 8; b < 8 && i < size; ++b, ++i) {
            data[i] = static_cast<uint8_t>(x >> (8 * b));
        }
    }
}

SessionPair makeSockets() {
    SessionPair p;
    p.sktA = loopbackSocket(&p.addrA);
    p.sktB = loopbackSocket(&p.addrB);
    return p;
}

// A via address takes the place of the peer's, so that traffic can pass through something in
// between. When this returns false, one session may still be open with its handle in the pair.
bool openSessions(SessionPair& p, uint8_t algo, const sockaddr_in* viaForA,
                  const sockaddr_in* viaForB) {
    const sockaddr_in& remoteA = viaForA != nullptr ? *viaForA : p.addrB;
    const sockaddr_in& remoteB = viaForB != nullptr ? *viaForB : p.addrA;
    p.a = PPPP__OpenReadySession(p.sktA, &remoteA, 0, algo, 0, 1, 0, "nmy", "TEST-000001-AAAAA");
    p.b = PPPP__OpenReadySession(p.sktB, &remoteB, 1, algo, 0, 1, 0, "nmy", "TEST-000001-AAAAA");
    return p.a >= 0 && p.b >= 0;
}

TransferResult transfer(int from, int to, const std::vector<int>& channels,
                        uint64_t bytesPerChannel, int deadlineSeconds) {
    using Clock = std::chrono::steady_clock;
    auto start = Clock::now();
    auto deadline = start + std::chrono::seconds(deadlineSeconds);
    std::mutex m;
    std::string failure;
    // Sized in advance: each thread writes just its own element, so these need no lock and are
    // read after the joins.
    std::vector<std::string> sent(channels.size()), received(channels.size());
    std::atomic<bool> abort{false};
    auto fail = [&](const std::string& why) {
        std::lock_guard<std::mutex> lock(m);
        // The first reason is kept, since later failures often follow from it; abort makes the
        // other loops end.
        if (failure.empty()) {
            failure = why;
        }
        abort = true;
    };
    std::vector<std::thread> threads;
    for (size_t i = 0; i < channels.size(); ++i) {
        uint8_t ch = static_cast<uint8_t>(channels[i]);
        // i and ch are copied because the loop moves on while the thread runs.
        threads.emplace_back([&, i, ch] {
            Sha sha;
            std::vector<uint8_t> chunk(64 * 1024);
            uint64_t off = 0;
            while (off < bytesPerChannel && !abort) {
                uint32_t pending = 0;
                int rc = PPPP_Check_Buffer(from, ch, &pending, nullptr);
                if (rc < 0) {
                    fail("writer ch" + std::to_string(ch) + " check " + std::to_string(rc));
                    return;
                }
                // PPPP_Write queues what it is given, so the writer itself holds the backlog near
                // 2 MiB by waiting for it to drain.
                if (pending > (2u << 20)) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                    if (Clock::now() > deadline) {
                        fail("writer ch" + std::to_string(ch) + " deadline");
                        return;
                    }
                    continue;
                }
                // Lengths vary so that writes do not line up with blocks: 65536 bytes first, then
                // 65536 - 77 = 65459, as 65536 % 977 is 77. The last write is cut to what remains.
                size_t n = static_cast<size_t>(
                    std::min<uint64_t>(chunk.size() - (off % 977), bytesPerChannel - off));
                // Each channel has its own seed, so data that lands on the wrong channel changes
                // the sum.
                fillPattern(chunk.data(), n, ch + 1, off);
                rc = PPPP_Write(from, ch, reinterpret_cast<char*>(chunk.data()),
                                static_cast<int>(n));
                if (rc != static_cast<int>(n)) {
                    fail("writer ch" + std::to_string(ch) + " write " + std::to_string(rc));
                    return;
                }
                sha.update(chunk.data(), n);
                off += n;
            }
            sent[i] = sha.hex();
        });
        threads.emplace_back([&, i, ch] {
            Sha sha;
            std::vector<char> buf(64 * 1024);
            uint64_t got = 0;
            while (got < bytesPerChannel && !abort) {
                // PPPP_Read overwrites size with what it delivered, so it is set anew each round
                // and never asks past the end.
                int size = static_cast<int>(std::min<uint64_t>(buf.size(), bytesPerChannel - got));
                // A short wait, so that abort and the deadline are noticed soon. Running out of it
                // is no failure; the bytes that came, if any, are counted.
                int rc = PPPP_Read(to, ch, buf.data(), &size, 200);
                if (rc != 0 && rc != ERROR_PPPP_TIME_OUT) {
                    fail("reader ch" + std::to_string(ch) + " read " + std::to_string(rc) +
                         " after " + std::to_string(got));
                    return;
                }
                sha.update(buf.data(), static_cast<size_t>(size));
                got += static_cast<uint64_t>(size);
                if (Clock::now() > deadline) {
                    fail("reader ch" + std::to_string(ch) + " deadline after " +
                         std::to_string(got));
                    return;
                }
            }
            received[i] = sha.hex();
        });
    }
    // Joined after a failure too, because the threads use this function's locals.
    for (auto& t : threads) {
        t.join();
    }
    TransferResult r;
    r.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    // The amount asked for, also when the transfer failed.
    r.bytes = bytesPerChannel * channels.size();
    if (!failure.empty()) {
        r.detail = failure;
        return r;
    }
    for (size_t i = 0; i < channels.size(); ++i) {
        if (sent[i] != received[i]) {
            r.detail = "sha mismatch on channel " + std::to_string(channels[i]);
            return r;
        }
    }
    r.ok = true;
    return r;
}

// Only the program's standard output is captured. argv[0] must be a path, since posix_spawn does
// not search PATH.
Child::Child(const std::vector<std::string>& argv, const std::string& stdinPath) {
    int fds[2];
    // Close-on-exec keeps both pipe ends out of this and later children; the copy made as
    // descriptor 1 stays open. A stray write end would hold back the end of the output.
    if (pipe2(fds, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    if (!stdinPath.empty()) {
        posix_spawn_file_actions_addopen(&actions, 0, stdinPath.c_str(), O_RDONLY, 0);
    }
    std::vector<char*> args;
    for (const auto& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    int rc = posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must give up its write end, or the reader would never see the pipe end.
    close(fds[1]);
    out_ = fds[0];
    if (rc != 0) {
        // A constructor that throws gets no destructor call, so the pipe is closed here.
        pid_ = -1;
        close(out_);
        out_ = -1;
        throw std::runtime_error("spawn failed");
    }
    // Started last, as the thread uses out_ from its first step.
    reader_ = std::thread([this] { drain(); });
}

Child::~Child() {
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    // The reader must have ended before the descriptor is closed, or it could poll a number
    // already used for something else.
    stopReader();
    if (out_ >= 0) {
        close(out_);
    }
}

void Child::drain() {
    char buf[4096];
    while (!stop_.load()) {
        // A short poll, so the reader also stops when something else still holds the pipe.
        pollfd p{out_, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) {
            continue;
        }
        // Read without the lock, so readLine is not held up.
        ssize_t n = read(out_, buf, sizeof buf);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        std::lock_guard lock(mutex_);
        if (n <= 0) {
            break;
        }
        buffer_.append(buf, static_cast<size_t>(n));
        changed_.notify_all();
    }
    // The lock taken in the loop is released by the break, so taking it again does not block.
    std::lock_guard lock(mutex_);
    ended_ = true;
    changed_.notify_all();
}

void Child::stopReader() {
    stop_.store(true);
    // finish and the destructor both come here; the second call finds nothing to join.
    if (reader_.joinable()) {
        reader_.join();
    }
}

// Returns the line without its newline. An empty result may be an empty line, a time-out or the
// end of the output; an unfinished last line stays in the buffer for finish.
std::string Child::readLine(int timeoutMs) {
    std::unique_lock lock(mutex_);
    size_t nl = std::string::npos;
    changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        nl = buffer_.find('\n');
        return nl != std::string::npos || ended_;
    });
    if (nl == std::string::npos) {
        return {};
    }
    std::string line = buffer_.substr(0, nl);
    buffer_.erase(0, nl + 1);
    return line;
}

int Child::finish(std::string* rest, int timeoutMs) {
    {
        std::unique_lock lock(mutex_);
        // Waits for the end of the output, within the time-out.
        changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return ended_; });
    }
    int status = -1;
    if (pid_ > 0) {
        // 0 means the child is still running: it is killed and reaped, and the status then shows a
        // signal instead of an exit code.
        if (waitpid(pid_, &status, WNOHANG) == 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
        }
        // Keeps the destructor from signalling a process number that may have been given to
        // another process.
        pid_ = -1;
    }
    stopReader();
    if (rest != nullptr) {
        std::lock_guard lock(mutex_);
        *rest = buffer_;
    }
    return status;
}

}  // namespace p2ptest
