// Helpers shared by the P2P tests and the benchmark: loopback sockets, a pair of data
// sessions, a bulk transfer with SHA-256 checks, and a child process with a stdout pipe.
#pragma once

#include <netinet/in.h>
#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace p2ptest {

// A UDP socket bound to 127.0.0.1 on a port the system chooses; largeQueue asks for a 4 MiB
// receive queue, false keeps the system's own.
int loopbackSocket(sockaddr_in* bound, bool largeQueue = true);
// The IPv4 address ip:port.
sockaddr_in v4(const char* ip, uint16_t port);
std::string sha256Hex(const void* data, size_t size);

// Two ready sessions in this process: A (client) and B (device), each with its own socket.
// With via != nullptr, A's peer is via[0] and B's peer via[1] (a proxy between them).
struct SessionPair {
    int a = -1, b = -1;
    sockaddr_in addrA{}, addrB{};
    int sktA = -1, sktB = -1;
};
// Sockets first (to set up a proxy), then the sessions.
SessionPair makeSockets();
bool openSessions(SessionPair& pair, uint8_t algo, const sockaddr_in* viaForA,
                  const sockaddr_in* viaForB);

struct TransferResult {
    bool ok = false;
    std::string detail;
    double seconds = 0;
    uint64_t bytes = 0;
};
// Writes bytesPerChannel of seeded data on each of the given channels from session `from`
// and reads them on session `to`, all channels at once; compares SHA-256 per channel.
TransferResult transfer(int from, int to, const std::vector<int>& channels,
                        uint64_t bytesPerChannel, int deadlineSeconds);

// Deterministic test data.
void fillPattern(uint8_t* data, size_t size, uint64_t seed, uint64_t offset);

// A child process whose standard output a thread reads all the time, so a child that
// writes more than a pipe holds never blocks on it, whether or not the test reads its lines.
class Child {
  public:
    // stdinPath: a file to read as standard input (empty: inherit).
    explicit Child(const std::vector<std::string>& argv, const std::string& stdinPath = {});
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    // The next line not read yet, without its line feed; empty after the time-out or at the
    // end of the output.
    std::string readLine(int timeoutMs);
    // Waits for the end of the output (at most timeoutMs), ends the child if it is still
    // running, and returns its exit status; rest gets what readLine has not returned.
    int finish(std::string* rest, int timeoutMs);
    pid_t pid() const { return pid_; }

  private:
    void drain();
    void stopReader();

    pid_t pid_ = -1;
    int out_ = -1;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::string buffer_;
    bool ended_ = false;
    std::atomic<bool> stop_{false};
    std::thread reader_;
};

}  // namespace p2ptest
