/*
 * Runs a TCP exchange of one request and one answer, with the blocking lookup, connect, write and
 * read done as jobs on one serial queue, so a request made right after a connect waits for that
 * connect to finish. The socket and the callbacks are shared with the callers' threads under a
 * mutex, which is released before blocking work starts. Failures and a requested close both end in
 * disconnected, which closes the socket. The connection stays open after an answer, so more
 * requests can follow.
 */
#include "macos/live/TCPManager.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "macos/support/DLog.h"

namespace {

// Reads errno, so it has to be called right after the failing call, before another one can
// overwrite it.
std::string lastError() {
    return std::strerror(errno);
}

}  // namespace

std::shared_ptr<TCPManager> TCPManager::Share() {
    static const std::shared_ptr<TCPManager> instance = make();
    return instance;
}

std::shared_ptr<TCPManager> TCPManager::make() {
    // The constructor is private, so std::make_shared cannot reach it; shared ownership is
    // required because the jobs call shared_from_this.
    return std::shared_ptr<TCPManager>(new TCPManager());
}

TCPManager::TCPManager() : queue_(platform::dispatch::makeSerialQueue("live.tcp")) {}

TCPManager::~TCPManager() {
    // Queued jobs each hold a reference to the object, so none can still be using the socket here
    // and no lock is needed.
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

void TCPManager::connectToHost(const std::string& host, uint16_t port,
                               std::function<void()> success,
                               std::function<void(std::string)> failed) {
    {
        std::lock_guard guard(mutex_);
        connectSuccess_ = std::move(success);
        connectFailed_ = std::move(failed);
    }
    auto self = shared_from_this();
    queue_->async([self, host, port] {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* list = nullptr;
        int fd = -1;
        std::string error = "no address";
        if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &list) == 0) {
            // Addresses are tried in the resolver's order until one connects: if the first of two
            // refuses, fd returns to -1 and the second is tried.
            for (addrinfo* a = list; a != nullptr && fd < 0; a = a->ai_next) {
                fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
                if (fd >= 0 && ::connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
                    error = lastError();
                    ::close(fd);
                    fd = -1;
                }
            }
            ::freeaddrinfo(list);
        }
        if (fd < 0) {
            self->disconnected(error);
            return;
        }
        std::function<void()> success;
        {
            std::lock_guard guard(self->mutex_);
            // A repeated connect replaces the earlier socket, which is closed without calling the
            // failure callback.
            if (self->fd_ >= 0)
                ::close(self->fd_);
            self->fd_ = fd;
            success = self->connectSuccess_;
        }
        DLog("didConnectToHost " + host + " port " + std::to_string(port));
        platform::dispatch::mainQueue().async([success] {
            if (success)
                success();
        });
    });
}

void TCPManager::sendData(const std::string& data, double timeoutSeconds, int64_t tag,
                          std::function<void(platform::Json)> response) {
    {
        std::lock_guard guard(mutex_);
        response_ = std::move(response);
    }
    auto self = shared_from_this();
    queue_->async([self, data, timeoutSeconds, tag] {
        // Only jobs on this serial queue change fd_, so the copy stays valid through the blocking
        // calls below without holding the lock.
        int fd;
        {
            std::lock_guard guard(self->mutex_);
            fd = self->fd_;
        }
        if (fd < 0) {
            self->disconnected("not connected");
            return;
        }
        // 1.5 seconds becomes 1500; this limits the wait for an answer, not the writing.
        const int timeoutMs = static_cast<int>(timeoutSeconds * 1000);
        size_t sent = 0;
        // send may accept only part of the data: if 4 of 10 bytes go, the next turn sends 6 from
        // offset 4.
        while (sent < data.size()) {
            const ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) {
                self->disconnected(lastError());
                return;
            }
            sent += static_cast<size_t>(n);
        }
        DLog("didWriteDataWithTag " + std::to_string(tag));
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) <= 0) {
            DLog("timeout");
            self->disconnected("timeout");
            return;
        }
        char buffer[65536];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) {
            // Zero means the peer closed in an orderly way; the empty text closes our side without
            // a failure callback.
            self->disconnected(n == 0 ? "" : lastError());
            return;
        }
        const std::string answer(buffer, static_cast<size_t>(n));
        DLog("didReadData read data");
        std::function<void(platform::Json)> response;
        {
            std::lock_guard guard(self->mutex_);
            response = self->response_;
        }
        if (response) {
            platform::Json json = platform::parse(answer).value_or(nullptr);
            platform::dispatch::mainQueue().async([response, json] { response(json); });
        }
    });
}

bool TCPManager::destroy() {
    auto self = shared_from_this();
    // Queued behind earlier work, so true is returned before the socket is necessarily closed.
    queue_->async([self] { self->disconnected(""); });
    return true;
}

void TCPManager::disconnected(const std::string& error) {
    std::function<void(std::string)> failed;
    {
        std::lock_guard guard(mutex_);
        if (fd_ >= 0) {
            ::close(fd_);
            // Marks the socket as gone, so a repeated call or the destructor does not close the
            // same descriptor number twice.
            fd_ = -1;
        }
        failed = connectFailed_;
    }
    DLog("disconnected");
    if (!error.empty() && failed) {
        platform::dispatch::mainQueue().async([failed, error] { failed(error); });
    }
}
