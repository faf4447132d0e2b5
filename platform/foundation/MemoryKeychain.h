#pragma once

// A keychain held in memory for the life of the object: tests, and programs
// that must not touch the user's keyring.

#include <map>
#include <mutex>
#include <utility>

#include "platform/foundation/Keychain.h"

namespace platform {

class MemoryKeychain : public Keychain {
  public:
    Status set(std::string_view service, std::string_view account,
               std::string_view secret) override;
    std::optional<std::string> get(std::string_view service, std::string_view account,
                                   Status* status = nullptr) override;
    Status remove(std::string_view service, std::string_view account) override;
    Status removeAll(std::string_view service) override;
    std::vector<std::string> accounts(std::string_view service, Status* status = nullptr) override;

  private:
    std::mutex mutex_;
    std::map<std::pair<std::string, std::string>, std::string> items_;
};

}  // namespace platform
