// Helpers shared by the P2P tests and the benchmark: loopback sockets, a pair of data
// sessions, a bulk transfer with SHA-256 checks, and a child process with a stdout pipe.
#pragma once

#include <netinet/in.h>
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace p2ptest {

// A UDP socket bound to 127.0.0.1 on a port the system chooses.
int loopbackSocket(sockaddr_in* bound);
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

class Child {
  public:
    // stdinPath: a file to read as standard input (empty: inherit).
    explicit Child(const std::vector<std::string>& argv, const std::string& stdinPath = {});
    ~Child();
    std::string readLine(int timeoutMs);
    // Reads what is left of stdout and waits for the exit; returns the exit status.
    int finish(std::string* rest, int timeoutMs);
    pid_t pid() const { return pid_; }

  private:
    pid_t pid_ = -1;
    int out_ = -1;
    std::string buffer_;
};

}  // namespace p2ptest
