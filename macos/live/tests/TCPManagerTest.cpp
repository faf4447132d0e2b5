// The TCP client against a real loopback server in the test.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "macos/live/TCPManager.h"

using namespace std::chrono_literals;

namespace {

// Accepts one client, reads one request and answers with `answer` (or stays silent).
class OneShotServer {
  public:
    // The socket is listening before the thread starts, so a client may connect as soon as the
    // constructor returns, even if accept has not been reached yet.
    explicit OneShotServer(std::string answer) : answer_(std::move(answer)) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        // The port stays 0, which lets the system pick a free one; getsockname then reads back
        // which it was.
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        ::listen(fd_, 1);
        thread_ = std::thread([this] {
            const int c = ::accept(fd_, nullptr, nullptr);
            char buffer[1024];
            const ssize_t n = ::recv(c, buffer, sizeof buffer, 0);
            // A failed read or a client that left without sending gives an empty request.
            request_.assign(buffer, n > 0 ? static_cast<size_t>(n) : 0);
            if (!answer_.empty())
                ::send(c, answer_.data(), answer_.size(), MSG_NOSIGNAL);
            ::recv(c, buffer, sizeof buffer, 0);  // until the client goes
            ::close(c);
        });
    }
    ~OneShotServer() {
        // The thread ends only after a client has connected and gone, so each server made needs a
        // client or this join would wait forever.
        thread_.join();
        ::close(fd_);
    }
    uint16_t port() const { return port_; }
    // Filled in by the server thread before it answers, so a test reads it once the answer has
    // arrived.
    std::string request_;

  private:
    std::string answer_;
    int fd_ = -1;
    uint16_t port_ = 0;
    std::thread thread_;
};

TEST(TCPManager, ConnectsSendsAndHandsBackTheJsonAnswer) {
    OneShotServer server(R"({"result": {"ok": 1}})");
    auto tcp = TCPManager::make();
    bool connected = false;
    std::string failure;
    tcp->connectToHost(
        "127.0.0.1", server.port(), [&] { connected = true; }, [&](std::string e) { failure = e; });
    ASSERT_TRUE(platform::dispatch::runUntil([&] { return connected; }, 5s)) << failure;
    platform::Json answer;
    bool answered = false;
    tcp->sendData("hello", 2.0, 7, [&](platform::Json j) {
        answer = j;
        answered = true;
    });
    ASSERT_TRUE(platform::dispatch::runUntil([&] { return answered; }, 5s));
    EXPECT_EQ(answer["result"]["ok"], 1);
    EXPECT_TRUE(tcp->destroy());
    // The condition is never true, so this just runs the main queue for 200 ms after the client is
    // destroyed.
    platform::dispatch::runUntil([] { return false; }, 200ms);
    EXPECT_EQ(server.request_, "hello");
}

TEST(TCPManager, RefusedConnectAndSilentServerReportFailures) {
    // Finds a port on which nobody listens: the server in the block below takes one and gives it
    // back when the block ends, so the later connect is refused.
    int freePort;
    {
        OneShotServer probe("x");
        freePort = probe.port();
        // Let the server finish: connect once and leave.
        const int c = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<uint16_t>(freePort));
        ::connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::send(c, "q", 1, MSG_NOSIGNAL);
        ::close(c);
    }
    auto tcp = TCPManager::make();
    std::string failure;
    tcp->connectToHost(
        "127.0.0.1", static_cast<uint16_t>(freePort), [] {}, [&](std::string e) { failure = e; });
    ASSERT_TRUE(platform::dispatch::runUntil([&] { return !failure.empty(); }, 5s));

    OneShotServer silent("");
    bool connected = false;
    // The refused connect left its text here, and the last wait would take that for the timeout.
    failure.clear();
    tcp->connectToHost(
        "127.0.0.1", silent.port(), [&] { connected = true; }, [&](std::string e) { failure = e; });
    ASSERT_TRUE(platform::dispatch::runUntil([&] { return connected; }, 5s));
    // The server reads the request but sends nothing. After 0.3 s the failure arrives through the
    // callback given to connectToHost, while the answer callback must stay unused.
    tcp->sendData("ping", 0.3, 1, [](platform::Json) { FAIL() << "no answer was sent"; });
    ASSERT_TRUE(platform::dispatch::runUntil([&] { return !failure.empty(); }, 5s));
    EXPECT_EQ(failure, "timeout");
}

}  // namespace
