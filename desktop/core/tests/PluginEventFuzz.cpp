// Events from the native plugin carry whatever it sends: on both event channels, any JSON
// reaches the listeners as optional fields or is logged as an error, never a crash.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "desktop/core/Log.h"
#include "desktop/core/NimbrelP2p.h"
#include "desktop/core/testing/FakePlugin.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/json/Json.h"

namespace {

// Set once in LLVMFuzzerInitialize and shared by the inputs that follow, so the subscriptions
// outlive a single run.
std::shared_ptr<nimbrel::testing::FakePlugin> plugin;
// Volatile, so the compiler has to keep the reads of the optional fields that feed it.
volatile size_t seen = 0;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // An empty sink keeps the errors logged for odd events from flooding the output.
    nimbrel::setDebugLogSink([](const std::string&) {});
    plugin = nimbrel::testing::FakePlugin::install();
    plugin->answer("APP_init", 0);
    nimbrel::NimbrelP2p::p2pInit();
    // Inputs should start only once both channels have a listener; the wait ends after ten seconds
    // at the latest.
    platform::dispatch::runUntil(
        [] {
            return plugin->subscribed(nimbrel::NimbrelP2p::kMsgChannel) &&
                   plugin->subscribed(nimbrel::NimbrelP2p::kAvChannel);
        },
        std::chrono::seconds(10));
    nimbrel::NimbrelP2p::registerMsgCallback(
        std::make_shared<const nimbrel::NimbrelP2p::MsgCallback>(
            [](const std::optional<std::string>& pSN, std::optional<int64_t> nMsgType,
               const std::optional<std::string>& pMsg,
               const std::optional<std::string>& nConnMode) {
                // Touches each field; an absent text adds 0, a present number adds 1 whatever its
                // value.
                seen = seen + pSN.value_or("").size() + (nMsgType ? 1 : 0) +
                       pMsg.value_or("").size() + nConnMode.value_or("").size();
            }));
    nimbrel::NimbrelP2p::registerAvCallback(std::make_shared<const nimbrel::NimbrelP2p::AvCallback>(
        [](const std::optional<std::string>& pSN, std::optional<int64_t> avType) {
            seen = seen + pSN.value_or("").size() + (avType ? 1 : 0);
        }));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto event = platform::parse(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!event) {
        return 0;
    }
    // The same event goes to both channels, so each reader also meets shapes meant for the other.
    plugin->emit(nimbrel::NimbrelP2p::kMsgChannel, *event);
    plugin->emit(nimbrel::NimbrelP2p::kAvChannel, *event);
    // Runs what was queued on the main queue now, so a crash there is blamed on this input.
    platform::dispatch::drainMainQueue();
    return 0;
}
