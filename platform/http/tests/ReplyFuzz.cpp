// The HTTP reply path on arbitrary bytes from the server: status line, headers, content
// encodings, chunking, redirects and the reply-size limit. A loopback server in the target's
// own network namespace answers every request with the input; the client must complete each
// request exactly once, with a reply or an error, and never hold a body above its limit.
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/dispatch/Dispatch.h"
#include "platform/http/HttpClient.h"
#include "testbed/netns/PrivateNetwork.h"

namespace {

constexpr size_t kLimit = 64 * 1024;

// Answers every connection with the current reply bytes, then closes it.
class RawServer {
  public:
    RawServer() {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int on = 1;
        setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        if (bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            listen(listener_, 16) != 0) {
            std::abort();
        }
        socklen_t len = sizeof a;
        getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { serve(); });
    }

    int port() const { return port_; }

    void setReply(std::string bytes) {
        std::lock_guard lock(mutex_);
        reply_ = std::move(bytes);
    }

  private:
    void serve() {
        for (;;) {
            int c = accept(listener_, nullptr, nullptr);
            if (c < 0) {
                continue;
            }
            // The request head, then the reply, whatever the request was.
            std::string request;
            char buf[4096];
            while (request.find("\r\n\r\n") == std::string::npos) {
                pollfd p{c, POLLIN, 0};
                if (poll(&p, 1, 1000) <= 0) {
                    break;
                }
                ssize_t n = recv(c, buf, sizeof buf, 0);
                if (n <= 0) {
                    break;
                }
                request.append(buf, static_cast<size_t>(n));
            }
            std::string reply;
            {
                std::lock_guard lock(mutex_);
                reply = reply_;
            }
            size_t sent = 0;
            while (sent < reply.size()) {
                ssize_t n = send(c, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
                if (n <= 0) {
                    break;
                }
                sent += static_cast<size_t>(n);
            }
            shutdown(c, SHUT_RDWR);
            close(c);
        }
    }

    int listener_ = -1;
    int port_ = 0;
    std::mutex mutex_;
    std::string reply_;
    std::thread thread_;
};

RawServer* server = nullptr;
platform::HttpClient* client = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    testbed::enterPrivateNetwork();
    server = new RawServer();
    platform::HttpConfig config;
    config.maxReplyBytes = kLimit;
    client = new platform::HttpClient(config);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 256 * 1024) {
        return 0;
    }
    // First byte: the method and whether the client asks for an encoding itself.
    server->setReply(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
    platform::HttpRequest request;
    request.method = (data[0] & 1) ? "POST" : "GET";
    request.url = "http://127.0.0.1:" + std::to_string(server->port()) + "/r";
    request.body = (data[0] & 1) ? "{}" : "";
    request.headers = {{"Connection", "close"}, {"Content-Type", "application/json"}};
    if (data[0] & 2) {
        request.setHeader("Accept-Encoding", "gzip");
    }
    request.timeout = std::chrono::milliseconds(3000);

    auto calls = std::make_shared<int>(0);
    auto body = std::make_shared<size_t>(0);
    client->send(std::move(request), platform::dispatch::mainQueue(),
                 [calls, body](std::optional<platform::HttpResponse> r,
                               std::optional<platform::HttpError> e) {
                     ++*calls;
                     if (r.has_value() == e.has_value()) {
                         __builtin_trap();  // a reply or an error, never both or neither
                     }
                     *body = r ? r->body.size() : 0;
                 });
    if (!platform::dispatch::runUntil([&] { return *calls > 0; }, std::chrono::seconds(30))) {
        __builtin_trap();  // no completion
    }
    platform::dispatch::drainMainQueue();
    if (*calls != 1 || *body > kLimit) {
        __builtin_trap();
    }
    return 0;
}
