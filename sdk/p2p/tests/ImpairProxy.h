// A user-space UDP impairment proxy between two endpoints A and B on loopback: it drops,
// duplicates, delays and reorders datagrams with a seeded generator, so a run is
// repeatable. A sends to sideA() and B to sideB(); each sees the proxy as its peer.
#pragma once

#include <netinet/in.h>

#include <atomic>
#include <cstdint>
#include <thread>

struct ImpairConfig {
    double loss = 0;          // probability a datagram is dropped
    double duplicate = 0;     // probability a datagram is sent twice
    double reorder = 0;       // probability a datagram gets an extra random delay
    int delayMs = 0;          // one-way delay of every datagram
    int reorderExtraMs = 15;  // upper bound of the extra delay
    uint32_t seed = 1;
};

class ImpairProxy {
  public:
    ImpairProxy(const sockaddr_in& a, const sockaddr_in& b, const ImpairConfig& config);
    ~ImpairProxy();
    ImpairProxy(const ImpairProxy&) = delete;
    ImpairProxy& operator=(const ImpairProxy&) = delete;

    sockaddr_in sideA() const { return sideA_; }
    sockaddr_in sideB() const { return sideB_; }
    uint64_t forwarded() const { return forwarded_; }
    uint64_t dropped() const { return dropped_; }
    uint64_t duplicated() const { return duplicated_; }

  private:
    void run();

    sockaddr_in a_, b_, sideA_{}, sideB_{};
    int fdA_ = -1, fdB_ = -1;
    ImpairConfig config_;
    std::atomic<bool> stop_{false};
    std::atomic<uint64_t> forwarded_{0}, dropped_{0}, duplicated_{0};
    std::thread thread_;
};
