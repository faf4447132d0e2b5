#pragma once
// Shared by the HTTP tests: a client set up for the fake cloud, and waiting for completions.

#include "platform/dispatch/Dispatch.h"
#include "platform/http/HttpClient.h"
#include "testbed/cloud/CloudServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>

namespace httptest {

using namespace std::chrono_literals;

constexpr const char* kApiHost = "api.zqcloud.test";
// Covered by the service domain but not named by the certificate (a wildcard is one label).
constexpr const char* kDeepHost = "a.b.zqcloud.test";
// Neither covered by a policy nor named by the certificate.
constexpr const char* kForeignHost = "other.example.test";

inline platform::HttpConfig cloudConfig(const testbed::CloudServer& cloud) {
    platform::HttpConfig config;
    config.policies = {{"*.zqcloud.test", {cloud.pinnedKey()}}};
    config.extraCaFiles = {cloud.caFile()};
    config.resolve = cloud.resolveEntries({kApiHost, kDeepHost, kForeignHost, "localhost"});
    return config;
}

struct Outcome {
    bool done = false;
    int calls = 0;
    bool onMainThread = false;
    std::optional<platform::HttpResponse> response;
    std::optional<platform::HttpError> error;

    int code() const { return error ? error->code : 0; }
};

// The completion writes into a shared outcome, so a late one never touches a dead test.
inline platform::HttpCompletion completionInto(std::shared_ptr<Outcome> outcome) {
    return
        [outcome](std::optional<platform::HttpResponse> r, std::optional<platform::HttpError> e) {
            ++outcome->calls;
            outcome->done = true;
            outcome->onMainThread = platform::dispatch::isMainThread();
            outcome->response = std::move(r);
            outcome->error = std::move(e);
        };
}

inline bool wait(const Outcome& outcome, std::chrono::milliseconds limit = 60s) {
    return platform::dispatch::runUntil([&] { return outcome.done; }, limit);
}

inline void expectOneCompletion(const Outcome& outcome) {
    // Exactly one completion, also after the queue had time for a stray second one.
    platform::dispatch::runUntil([] { return false; }, 20ms);
    EXPECT_EQ(outcome.calls, 1);
    EXPECT_TRUE(outcome.onMainThread);
    EXPECT_NE(outcome.response.has_value(), outcome.error.has_value());
}

inline Outcome exchange(platform::HttpClient& client, platform::HttpRequest request) {
    auto outcome = std::make_shared<Outcome>();
    client.send(std::move(request), platform::dispatch::mainQueue(), completionInto(outcome));
    EXPECT_TRUE(wait(*outcome)) << "no completion";
    expectOneCompletion(*outcome);
    return *outcome;
}

}  // namespace httptest
