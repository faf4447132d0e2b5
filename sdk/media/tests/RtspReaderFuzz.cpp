// The RTSP reader against a camera that answers anything: a server on loopback hands the
// client's requests, one by one, the input's answers (separated by the two bytes "\0\n"), and
// after the last one the rest of the input as the stream's bytes, then closes. Opening may
// succeed or fail; the reader thread reads what came and the close ends it, without a crash.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "JX_MP4.h"
#include "RTSP.h"

namespace {

int listener = -1;
int port = 0;

void onFrame(uint8_t* frame, int length, void* param) {
    if (frame == nullptr || length <= 0) {
        __builtin_trap();  // a frame is never handed out empty
    }
    static_cast<std::atomic<int>*>(param)->fetch_add(1);
}

// Reads one request head (up to the blank line) and any body its Content-Length names; false
// when the client is gone or silent for a second.
bool readRequest(int fd) {
    std::string head;
    char c = 0;
    while (head.size() < 8192) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 1000) <= 0 || recv(fd, &c, 1, 0) != 1) {
            return false;
        }
        head += c;
        if (head.size() >= 4 && head.compare(head.size() - 4, 4, "\r\n\r\n") == 0) {
            break;
        }
    }
    const auto at = head.find("Content-Length:");
    size_t body = at == std::string::npos ? 0 : std::strtoul(head.c_str() + at + 15, nullptr, 10);
    while (body > 0 && body < 65536) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 1000) <= 0 || recv(fd, &c, 1, 0) != 1) {
            return false;
        }
        --body;
    }
    return true;
}

void sendAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n <= 0) {
            return;
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
}

void serve(std::vector<std::string_view> answers, std::string_view stream) {
    pollfd p{listener, POLLIN, 0};
    if (poll(&p, 1, 2000) <= 0) {
        return;
    }
    const int fd = accept(listener, nullptr, nullptr);
    if (fd < 0) {
        return;
    }
    for (std::string_view answer : answers) {
        if (!readRequest(fd)) {
            break;
        }
        sendAll(fd, answer);
    }
    sendAll(fd, stream);
    close(fd);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        listen(listener, 4) != 0) {
        std::abort();
    }
    socklen_t len = sizeof a;
    getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 16) {
        return 0;
    }
    std::string_view input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string_view> answers;
    for (size_t cut; answers.size() < 8 &&
                     (cut = input.find(std::string_view("\0\n", 2))) != std::string_view::npos;) {
        answers.push_back(input.substr(0, cut));
        input.remove_prefix(cut + 2);
    }
    std::thread server(serve, answers, input);
    std::atomic<int> frames{0};
    {
        RTSP client(onFrame, &frames);
        const std::string url = "rtsp://127.0.0.1:" + std::to_string(port) + "/live";
        client.OpenUrl(url.c_str());
        server.join();
        client.CloseUrl();
    }
    // A connection the client made again after the server closed is never accepted: drop it.
    for (pollfd p{listener, POLLIN, 0}; poll(&p, 1, 0) > 0;) {
        const int fd = accept(listener, nullptr, nullptr);
        if (fd < 0) {
            break;
        }
        close(fd);
    }
    return 0;
}
