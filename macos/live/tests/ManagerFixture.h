#pragma once
// A connection manager over the recording SDK and the table facade, on a virtual clock, with
// every notification it posts written down as "name:object".

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "LiveTestSupport.h"
#include "macos/live/ZQConnectionManager.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"

namespace livetest {

class ManagerFixture : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Moves the virtual clock and runs what became due.
    void advance(std::chrono::milliseconds by);
    void drain();
    std::vector<std::string> events();
    void clearEvents();
    // The SDK calls of one kind as "did" (or "did/sub" for sends).
    std::vector<std::string> targets(const std::string& kind);
    bool waitConnects(size_t n);

    platform::ManualClock clock_;
    std::unique_ptr<platform::ScopedClock> scoped_;
    platform::NotificationCenter center_;
    std::shared_ptr<FakeFacade> facade_;
    std::shared_ptr<RecordingSdk> sdk_;
    std::shared_ptr<ZQConnectionManager> manager_;

  private:
    std::vector<platform::ObserverToken> tokens_;
    std::mutex mutex_;
    std::vector<std::string> events_;
};

}  // namespace livetest
