#pragma once
// A small TCP client: connect to a host and port, write a request and read one answer, parsed
// as JSON. Every callback runs on the main queue. (Kept for the play-address helpers; nothing
// in the program uses it yet.)

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/dispatch/Dispatch.h"
#include "platform/json/Json.h"

class TCPManager : public std::enable_shared_from_this<TCPManager> {
  public:
    static std::shared_ptr<TCPManager> Share();
    static std::shared_ptr<TCPManager> make();

    ~TCPManager();

    void connectToHost(const std::string& host, uint16_t port, std::function<void()> success,
                       std::function<void(std::string error)> failed);
    // Writes `data`, then reads one answer within `timeoutSeconds`; the answer goes to
    // `response` as JSON (null when it is not JSON).
    void sendData(const std::string& data, double timeoutSeconds, int64_t tag,
                  std::function<void(platform::Json)> response);
    bool destroy();

  private:
    TCPManager();
    void disconnected(const std::string& error);

    std::shared_ptr<platform::dispatch::Queue> queue_;
    std::mutex mutex_;
    int fd_ = -1;
    std::function<void()> connectSuccess_;
    std::function<void(std::string)> connectFailed_;
    std::function<void(platform::Json)> response_;
};
