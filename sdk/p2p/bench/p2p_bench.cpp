// Benchmark of the reliable data channel: goodput and small-message latency on loopback and
// through the impairment proxy (0 %, 1 %, 5 % loss with 50 ms RTT), beside a TCP connection
// over the same path in the same run, and each algorithm's goodput against its own window
// ceiling (the largest window its rules allow x block / pass interval). Not run in CI.
// Beside the rates: datagrams the kernel dropped for a full socket queue (q.drops), blocks the
// sender sent again (resent) and blocks the receiver dropped because its list of unread blocks
// was full, its reader having fallen behind (full).
//
//   p2p_bench [MiB on loopback, first algorithm (32)] [MiB for delayed runs (4)]
//             [MiB on loopback, second algorithm and TCP (256)]      (0 leaves a row out)
//
// The loopback runs are long enough that their start weighs little on the rate: the first
// algorithm's window grows from 10 blocks to its largest in about 20 passes (0.8 s, some
// 0.55 s of sending at the full window lost), and the second algorithm's ceiling is forty
// times the first one's.
//
// Run as root, it starts itself again inside a private network (testbed/netns/netns-run),
// where the kernel drops the lossy rows' packets for both columns alike: an nftables rule
// (numgen random) on the hop between the delaying relay and the receiving end, each way.
// The delay comes from the relays: the impairment proxy for the data channel, a user-space
// TCP relay for TCP. Without namespaces or nftables the proxy drops the data channel's
// datagrams and the TCP column of the lossy rows shows the delay alone.
#include <arpa/inet.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ImpairProxy.h"
#include "PPPP_Session.h"
#include "TestSupport.h"

using namespace p2ptest;
using Clock = std::chrono::steady_clock;

namespace {

struct Scenario {
    const char* name;
    bool proxied;
    double loss;
    int oneWayMs;
};

// ---- loss made by the kernel

bool gKernelLoss = false;  // inside a private network with nftables at hand

bool nft(const std::string& args) {
    std::string cmd = "nft " + args + " >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

// Drops the given share of the packets of one protocol to and from a port, while it lives.
class LossRule {
  public:
    LossRule(const char* protocol, uint16_t port, double loss)
        : table_("zqloss" + std::to_string(port)) {
        int percent = static_cast<int>(loss * 100 + 0.5);
        if (!gKernelLoss || percent <= 0) {
            return;
        }
        std::string drop = " numgen random mod 100 < " + std::to_string(percent) + " drop'";
        std::string chain = "inet " + table_ + " in ";
        active_ =
            nft("add table inet " + table_) &&
            nft("add chain " + chain + "'{ type filter hook input priority 0; policy accept; }'") &&
            nft("add rule " + chain + "'" + protocol + " dport " + std::to_string(port) + drop) &&
            nft("add rule " + chain + "'" + protocol + " sport " + std::to_string(port) + drop);
        if (!active_) {
            std::fprintf(stderr, "nftables refused the loss rule for port %u\n", port);
        }
    }
    ~LossRule() {
        if (active_) {
            nft("delete table inet " + table_);
        }
    }
    LossRule(const LossRule&) = delete;
    LossRule& operator=(const LossRule&) = delete;

  private:
    std::string table_;
    bool active_ = false;
};

// Datagrams the kernel dropped for want of room in a socket's receive queue (this network
// namespace's count): a receiver that falls behind loses blocks the sender must send again.
uint64_t udpRcvbufErrors() {
    FILE* f = std::fopen("/proc/net/snmp", "r");
    if (f == nullptr) {
        return 0;
    }
    char names[512] = {0}, values[512] = {0};
    uint64_t result = 0;
    while (std::fgets(names, sizeof names, f) != nullptr) {
        if (std::strncmp(names, "Udp:", 4) == 0 &&
            std::fgets(values, sizeof values, f) != nullptr) {
            // Columns: InDatagrams NoPorts InErrors OutDatagrams RcvbufErrors ...
            unsigned long long v[5] = {0};
            if (std::sscanf(values, "Udp: %llu %llu %llu %llu %llu", &v[0], &v[1], &v[2], &v[3],
                            &v[4]) == 5) {
                result = v[4];
            }
            break;
        }
    }
    std::fclose(f);
    return result;
}

// ---- TCP over the same path

int tcpListen(sockaddr_in* addr) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(fd, 4);
    socklen_t len = sizeof *addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(addr), &len);
    return fd;
}

int tcpConnect(const sockaddr_in& to) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

// Forwards one direction of a TCP connection, each chunk delayed by oneWayMs.
void delayedPump(int in, int out, int oneWayMs, std::atomic<bool>* stop) {
    std::deque<std::pair<Clock::time_point, std::vector<char>>> queue;
    std::vector<char> buf(65536);
    bool eof = false;
    while (!*stop && !(eof && queue.empty())) {
        pollfd p{in, POLLIN, 0};
        if (!eof && poll(&p, 1, 1) > 0) {
            ssize_t n = read(in, buf.data(), buf.size());
            if (n <= 0) {
                eof = true;
            } else {
                queue.emplace_back(Clock::now() + std::chrono::milliseconds(oneWayMs),
                                   std::vector<char>(buf.begin(), buf.begin() + n));
            }
        } else if (eof) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        while (!queue.empty() && queue.front().first <= Clock::now()) {
            const auto& d = queue.front().second;
            size_t off = 0;
            while (off < d.size()) {
                ssize_t w = write(out, d.data() + off, d.size() - off);
                if (w <= 0) {
                    return;
                }
                off += static_cast<size_t>(w);
            }
            queue.pop_front();
        }
    }
    shutdown(out, SHUT_WR);
}

struct TcpPath {
    int client = -1, server = -1;
    std::vector<std::thread> pumps;
    std::vector<int> relayFds;
    std::atomic<bool> stop{false};
    std::unique_ptr<LossRule> loss;  // on the hop from the relay to the server, once connected

    TcpPath(int oneWayMs, double lossShare) {
        sockaddr_in serverAddr{};
        int ls = tcpListen(&serverAddr);
        if (oneWayMs == 0) {
            client = tcpConnect(serverAddr);
            server = accept(ls, nullptr, nullptr);
        } else {
            sockaddr_in relayAddr{};
            int lr = tcpListen(&relayAddr);
            client = tcpConnect(relayAddr);
            int relayIn = accept(lr, nullptr, nullptr);
            int relayOut = tcpConnect(serverAddr);
            server = accept(ls, nullptr, nullptr);
            relayFds = {relayIn, relayOut, lr};
            pumps.emplace_back(delayedPump, relayIn, relayOut, oneWayMs, &stop);
            pumps.emplace_back(delayedPump, relayOut, relayIn, oneWayMs, &stop);
        }
        close(ls);
        int one = 1;
        setsockopt(server, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        if (oneWayMs > 0) {
            loss = std::make_unique<LossRule>("tcp", ntohs(serverAddr.sin_port), lossShare);
        }
    }
    ~TcpPath() {
        loss.reset();  // the relays' last segments must get through
        stop = true;
        for (auto& t : pumps) {
            t.join();
        }
        for (int fd : relayFds) {
            close(fd);
        }
        close(client);
        close(server);
    }
};

double tcpGoodput(int oneWayMs, double loss, uint64_t bytes) {
    TcpPath path(oneWayMs, loss);
    auto start = Clock::now();
    std::thread writer([&] {
        std::vector<char> chunk(65536, 'b');
        uint64_t off = 0;
        while (off < bytes) {
            size_t n = static_cast<size_t>(std::min<uint64_t>(chunk.size(), bytes - off));
            ssize_t w = write(path.client, chunk.data(), n);
            if (w <= 0) {
                return;
            }
            off += static_cast<uint64_t>(w);
        }
    });
    std::vector<char> buf(65536);
    uint64_t got = 0;
    while (got < bytes) {
        ssize_t n = read(path.server, buf.data(), buf.size());
        if (n <= 0) {
            break;
        }
        got += static_cast<uint64_t>(n);
    }
    double secs = std::chrono::duration<double>(Clock::now() - start).count();
    writer.join();
    return got / secs / 1048576.0;
}

double tcpLatencyMs(int oneWayMs, double loss, int rounds) {
    TcpPath path(oneWayMs, loss);
    char msg[64] = {0};
    std::vector<double> samples;
    for (int i = 0; i < rounds; ++i) {
        auto t0 = Clock::now();
        if (write(path.client, msg, sizeof msg) != sizeof msg) {
            break;
        }
        size_t got = 0;
        while (got < sizeof msg) {
            ssize_t n = read(path.server, msg + got, sizeof msg - got);
            if (n <= 0) {
                return -1;
            }
            got += static_cast<size_t>(n);
        }
        if (write(path.server, msg, sizeof msg) != sizeof msg) {
            break;
        }
        got = 0;
        while (got < sizeof msg) {
            ssize_t n = read(path.client, msg + got, sizeof msg - got);
            if (n <= 0) {
                return -1;
            }
            got += static_cast<size_t>(n);
        }
        samples.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    std::sort(samples.begin(), samples.end());
    return samples.empty() ? -1 : samples[samples.size() / 2];
}

// ---- the data channel

struct P2PRun {
    double goodput = -1;  // MiB/s
    double latencyMs = -1;
    double ceiling = -1;      // MiB/s
    uint64_t queueDrops = 0;  // receive-queue overflows during the run
    uint32_t resent = 0;
    uint32_t listFull = 0;
    std::string error;
};

bool readExactly(int h, char* buf, int n, int timeoutMs) {
    int got = 0;
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (got < n && Clock::now() < deadline) {
        int size = n - got;
        int rc = PPPP_Read(h, 0, buf + got, &size, 50);
        if (rc != 0 && rc != ERROR_PPPP_TIME_OUT) {
            return false;
        }
        got += size;
    }
    return got == n;
}

P2PRun p2pRun(const Scenario& sc, uint8_t algo, uint64_t bytes, int rounds) {
    P2PRun out;
    // Sockets as a connect makes them, with the system's own receive queue: the data channel
    // sizes it, as it does in the product.
    SessionPair pair;
    pair.sktA = loopbackSocket(&pair.addrA, false);
    pair.sktB = loopbackSocket(&pair.addrB, false);
    std::unique_ptr<ImpairProxy> proxy;
    sockaddr_in viaA{}, viaB{};
    if (sc.proxied) {
        ImpairConfig cfg;
        cfg.loss = gKernelLoss ? 0.0 : sc.loss;
        cfg.delayMs = sc.oneWayMs;
        cfg.seed = 42;
        proxy = std::make_unique<ImpairProxy>(pair.addrA, pair.addrB, cfg);
        viaA = proxy->sideA();
        viaB = proxy->sideB();
    }
    if (!openSessions(pair, algo, sc.proxied ? &viaA : nullptr, sc.proxied ? &viaB : nullptr)) {
        out.error = "open failed";
        return out;
    }
    // The kernel drops on the hop between the proxy and the receiving end, each way.
    LossRule loss("udp", ntohs(pair.addrB.sin_port), sc.proxied ? sc.loss : 0.0);
    uint64_t dropsBefore = udpRcvbufErrors();
    TransferResult r = transfer(pair.a, pair.b, {0}, bytes, 600);
    out.queueDrops = udpRcvbufErrors() - dropsBefore;
    if (!r.ok) {
        out.error = r.detail;
    } else {
        out.goodput = r.bytes / r.seconds / 1048576.0;
    }
    pthread_mutex_lock(&TheLock);
    double window = PPPP_WINDOW_OFFSET_MAX + 10;
    double interval = algo == 0 ? 40.0 : std::max<uint32_t>(gSession[pair.a].nSendInterval_ms, 1);
    out.resent = gSession[pair.a].DrwResent;
    out.listFull = gSession[pair.b].DrwRecvListFull;
    pthread_mutex_unlock(&TheLock);
    out.ceiling = window * 1400 / (interval / 1000.0) / 1048576.0;
    // Small messages: 64 bytes there and back.
    std::vector<double> samples;
    char msg[64] = {0};
    for (int i = 0; i < rounds && out.error.empty(); ++i) {
        auto t0 = Clock::now();
        PPPP_Write(pair.a, 0, msg, sizeof msg);
        if (!readExactly(pair.b, msg, sizeof msg, 10000)) {
            out.error = "latency read failed";
            break;
        }
        PPPP_Write(pair.b, 0, msg, sizeof msg);
        if (!readExactly(pair.a, msg, sizeof msg, 10000)) {
            out.error = "latency read failed";
            break;
        }
        samples.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    std::sort(samples.begin(), samples.end());
    if (!samples.empty()) {
        out.latencyMs = samples[samples.size() / 2];
    }
    PPPP_ForceClose(pair.a);
    PPPP_ForceClose(pair.b);
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (std::getenv("ZQ_NETNS_NODES") == nullptr && geteuid() == 0 &&
        std::getenv("ZQ_BENCH_NO_NETNS") == nullptr) {
        std::string self = std::filesystem::canonical("/proc/self/exe").string();
        std::string runner = std::string(ZQ_SOURCE_DIR) + "/testbed/netns/netns-run";
        std::vector<char*> args = {runner.data(), const_cast<char*>("-n"), const_cast<char*>("1"),
                                   const_cast<char*>("--"), self.data()};
        for (int i = 1; i < argc; ++i) {
            args.push_back(argv[i]);
        }
        args.push_back(nullptr);
        execv(runner.c_str(), args.data());
        std::perror("netns-run");  // measured without kernel loss below
    }
    if (std::getenv("ZQ_NETNS_NODES") != nullptr) {
        gKernelLoss = nft("add table inet zqprobe") && nft("delete table inet zqprobe");
    }
    std::printf("loss: %s\n", gKernelLoss
                                  ? "dropped by the kernel (nftables) for both columns"
                                  : "dropped by the proxy; the TCP column has the delay only");
    uint64_t loopbackMiB = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 32;
    uint64_t delayedMiB = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 4;
    uint64_t fastLoopbackMiB = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 256;
    PPPP_Initialize("bench");
    const Scenario scenarios[] = {
        {"loopback", false, 0.0, 0},
        {"proxy 0% loss, 50 ms RTT", true, 0.0, 25},
        {"proxy 1% loss, 50 ms RTT", true, 0.01, 25},
        {"proxy 5% loss, 50 ms RTT", true, 0.05, 25},
    };
    std::printf("%-26s %-5s %10s %10s %8s %10s %10s %8s %10s %8s %8s %8s %8s\n", "path", "algo",
                "MiB/s", "TCP MiB/s", "ratio", "RTT ms", "TCP ms", "ratio", "ceiling", "of ceil",
                "q.drops", "resent", "full");
    for (const auto& sc : scenarios) {
        uint64_t bytes = (sc.proxied ? delayedMiB : loopbackMiB) << 20;
        uint64_t fastBytes = sc.proxied ? bytes : fastLoopbackMiB << 20;
        if (bytes == 0 && fastBytes == 0) {
            continue;
        }
        int rounds = sc.proxied ? 20 : 200;
        double tcpRate = tcpGoodput(sc.oneWayMs, sc.loss, fastBytes);
        double tcpRtt = tcpLatencyMs(sc.oneWayMs, sc.loss, rounds);
        for (uint8_t algo : {0, 1}) {
            if ((algo == 0 ? bytes : fastBytes) == 0) {
                continue;  // 0 MiB leaves the row out
            }
            P2PRun r = p2pRun(sc, algo, algo == 0 ? bytes : fastBytes, rounds);
            if (!r.error.empty()) {
                std::printf("%-26s %-5d failed: %s\n", sc.name, algo, r.error.c_str());
                continue;
            }
            std::printf(
                "%-26s %-5d %10.2f %10.2f %8.3f %10.2f %10.2f %8.2f %10.2f %7.1f%% %8llu %8u %8u\n",
                sc.name, algo, r.goodput, tcpRate, r.goodput / tcpRate, r.latencyMs, tcpRtt,
                r.latencyMs / tcpRtt, r.ceiling, 100.0 * r.goodput / r.ceiling,
                static_cast<unsigned long long>(r.queueDrops), r.resent, r.listFull);
            std::fflush(stdout);
        }
    }
    PPPP_DeInitialize();
    return 0;
}
