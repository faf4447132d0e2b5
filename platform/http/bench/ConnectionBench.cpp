// What a new TLS connection costs the client's worker, beside a request on a connection it
// keeps: requests one after another to the fake cloud, first each on a connection of its own
// (the request asks the server to close it), then all on one kept connection; and a burst of
// requests sent at once, which opens as many connections as it can. The figures are this
// process's processor time (the fake cloud runs in a process of its own), so they are the
// client's alone.
//
//   platform_http_connection_bench [requests]   (default 200; the burst is a quarter of it)
//
// Run it in a private home: scripts/private-home build/platform/http/bench/...
// Lines: per request on new connections, per request on one kept connection (both in
// milliseconds of processor time), and the burst's wall time and processor time.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include "platform/dispatch/Dispatch.h"
#include "platform/http/HttpClient.h"
#include "testbed/bench/ProcessFigures.h"
#include "testbed/cloud/CloudServer.h"

namespace {

constexpr const char* kHost = "api.zqcloud.test";

struct Counter {
    std::mutex mutex;
    std::condition_variable changed;
    int done = 0, failed = 0;

    platform::HttpCompletion completion() {
        return [this](std::optional<platform::HttpResponse> r, std::optional<platform::HttpError>) {
            std::lock_guard lock(mutex);
            ++done;
            failed += r ? 0 : 1;
            changed.notify_all();
        };
    }
    void waitFor(int count) {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return done >= count; });
    }
};

}  // namespace

int main(int argc, char** argv) {
    const int requests = argc > 1 ? std::max(4, std::atoi(argv[1])) : 200;
    testbed::CloudServer cloud;
    platform::HttpConfig config;
    config.policies = {{"*.zqcloud.test", {cloud.pinnedKey()}}};
    config.extraCaFiles = {cloud.caFile()};
    config.resolve = cloud.resolveEntries({kHost});
    platform::HttpClient client(config);
    auto queue = platform::dispatch::makeSerialQueue("http.connection.bench");
    Counter counter;
    int sent = 0;

    auto oneAfterAnother = [&](bool newConnection) {
        const double before = testbed::cpuSeconds();
        for (int i = 0; i < requests; ++i) {
            platform::HttpRequest r{"GET", cloud.url(kHost) + "/bench"};
            if (newConnection) {
                r.setHeader("Connection", "close");
            }
            client.send(r, *queue, counter.completion());
            counter.waitFor(++sent);
        }
        return (testbed::cpuSeconds() - before) * 1000 / requests;
    };
    const double fresh = oneAfterAnother(true);
    const double kept = oneAfterAnother(false);

    const int burst = requests / 4;
    const double cpuBefore = testbed::cpuSeconds();
    const auto wallBefore = std::chrono::steady_clock::now();
    for (int i = 0; i < burst; ++i) {
        client.send({"GET", cloud.url(kHost) + "/bench"}, *queue, counter.completion());
    }
    sent += burst;
    counter.waitFor(sent);
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();

    std::printf("new connection each: %.2f ms of processor time per request\n", fresh);
    std::printf("one kept connection: %.2f ms of processor time per request\n", kept);
    std::printf("burst of %d at once: %.2f s, %.2f s of processor time\n", burst, wall,
                testbed::cpuSeconds() - cpuBefore);
    if (counter.failed > 0) {
        std::printf("%d of %d requests failed\n", counter.failed, sent);
        return 1;
    }
    return 0;
}
