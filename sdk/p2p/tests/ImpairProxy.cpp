/*
 * Moves datagrams between two loopback sockets on one background thread. What arrives on one
 * socket is dropped or copied into a queue ordered by due time, and leaves through the other
 * socket once it is due. Both sockets are bound before the thread starts and closed after it is
 * joined, so the loop works on open descriptors throughout. The stop flag and the counters are
 * atomic because other threads use them while the loop runs.
 */
#include "ImpairProxy.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <queue>
#include <random>
#include <stdexcept>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

int bindLoopback(sockaddr_in* out) {
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    // The port stays zero, so the kernel picks a free one; getsockname reads it back for the
    // caller.
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        throw std::runtime_error("proxy bind failed");
    }
    // Asks for 4 MiB each way, so that a burst is less likely to overflow a socket queue, a loss
    // the drop counter would not show.
    int big = 4 << 20;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &big, sizeof big);
    setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &big, sizeof big);
    socklen_t len = sizeof *out;
    getsockname(fd, reinterpret_cast<sockaddr*>(out), &len);
    return fd;
}

struct Pending {
    Clock::time_point due;
    uint64_t seq;
    int fd;
    sockaddr_in to;
    std::vector<uint8_t> data;
    // Used with std::greater this puts the earliest datagram on top. The queue is not stable, so
    // equal times fall back to the arrival number: 4 leaves before 5.
    bool operator>(const Pending& o) const { return due != o.due ? due > o.due : seq > o.seq; }
};

}  // namespace

ImpairProxy::ImpairProxy(const sockaddr_in& a, const sockaddr_in& b, const ImpairConfig& config)
    : a_(a), b_(b), config_(config) {
    fdA_ = bindLoopback(&sideA_);
    fdB_ = bindLoopback(&sideB_);
    thread_ = std::thread([this] { run(); });
}

ImpairProxy::~ImpairProxy() {
    // The loop sees the flag on its next pass, after a poll of at most 5 ms. Datagrams still
    // queued are discarded.
    stop_ = true;
    thread_.join();
    close(fdA_);
    close(fdB_);
}

void ImpairProxy::run() {
    // The draws are used up in order of arrival over both directions, so a seed repeats the same
    // fates only for the same order of arrivals.
    std::mt19937 rng(config_.seed);
    std::uniform_real_distribution<double> uni(0.0, 1.0);
    std::priority_queue<Pending, std::vector<Pending>, std::greater<Pending>> queue;
    uint64_t seq = 0;
    uint8_t buf[2048];
    while (!stop_) {
        int timeout = 5;
        if (!queue.empty()) {
            auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(queue.top().due -
                                                                              Clock::now())
                            .count();
            // An overdue datagram gives 0, one due in 3 ms gives 3, and the cap of 5 keeps the
            // stop flag checked.
            timeout = wait < 0 ? 0 : (wait < 5 ? static_cast<int>(wait) : 5);
        }
        pollfd fds[2] = {{fdA_, POLLIN, 0}, {fdB_, POLLIN, 0}};
        poll(fds, 2, timeout);
        for (int i = 0; i < 2; ++i) {
            if (!(fds[i].revents & POLLIN)) {
                continue;
            }
            for (;;) {
                ssize_t n = recv(fds[i].fd, buf, sizeof buf, MSG_DONTWAIT);
                if (n < 0) {
                    break;
                }
                // From A (arrives on side A) goes to B out of side B, and back.
                int outFd = i == 0 ? fdB_ : fdA_;
                sockaddr_in to = i == 0 ? b_ : a_;
                if (uni(rng) < config_.loss) {
                    ++dropped_;
                    continue;
                }
                int copies = uni(rng) < config_.duplicate ? 2 : 1;
                if (copies == 2) {
                    ++duplicated_;
                }
                for (int c = 0; c < copies; ++c) {
                    int extra = 0;
                    if (uni(rng) < config_.reorder) {
                        // The draw is below 1 and the product is cut to an integer, so a bound of
                        // 15 adds 0 to 14 ms. Each copy draws its own delay.
                        extra = static_cast<int>(uni(rng) * config_.reorderExtraMs);
                    }
                    Pending p{Clock::now() + std::chrono::milliseconds(config_.delayMs + extra),
                              seq++, outFd, to, std::vector<uint8_t>(buf, buf + n)};
                    queue.push(std::move(p));
                }
            }
        }
        auto now = Clock::now();
        while (!queue.empty() && queue.top().due <= now) {
            const Pending& p = queue.top();
            sendto(p.fd, p.data.data(), p.data.size(), 0, reinterpret_cast<const sockaddr*>(&p.to),
                   sizeof p.to);
            // Counted per copy, so a duplicated datagram adds two. The pop comes last because p
            // refers to the queue's top element.
            ++forwarded_;
            queue.pop();
        }
    }
}
