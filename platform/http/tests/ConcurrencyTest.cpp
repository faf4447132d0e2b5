// One client shared by several threads: every request completes exactly once, cancels race
// with replies, and the adapter is swapped while requests are built. Also run under TSan.
#include "HttpTestSupport.h"

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "testbed/Patience.h"

namespace {

using namespace httptest;
using platform::HttpClient;
using platform::HttpRequest;

TEST(HttpConcurrency, ManyThreadsShareOneClient) {
    testbed::CloudServer cloud;
    cloud.script("/c", {{"json", {{"ok", true}}}, {"delay", 0.005}});
    cloud.script("/hang", {{"hang", true}});
    HttpClient client(cloudConfig(cloud));
    auto queue = platform::dispatch::makeSerialQueue("http.concurrency.test");

    constexpr int kThreads = 4, kEach = 12;
    constexpr int kTotal = kThreads * (kEach + 1);
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<int> calls(kTotal, 0);
    int ok = 0, cancelled = 0, finished = 0;
    std::map<std::string, int> others;  // how the other completions ended, for the failure text
    std::atomic<int> adapted{0};

    auto completion = [&](int index) {
        return [&, index](std::optional<platform::HttpResponse> r,
                          std::optional<platform::HttpError> e) {
            std::lock_guard lock(mutex);
            ++calls[index];
            if (r && r->status == 200) {
                ++ok;
            } else if (e && e->code == platform::HttpErrorCode::Cancelled) {
                ++cancelled;
            } else {
                ++others[r   ? "status " + std::to_string(r->status)
                         : e ? std::to_string(e->code) + " " + e->message
                             : "nothing"];
            }
            ++finished;
            changed.notify_all();
        };
    };

    // Every request has far longer than it needs, so none races the machine; the hung ones end
    // by their cancel.
    const auto limit = testbed::patience(30s);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            const int base = t * (kEach + 1);
            HttpRequest hang{"GET", cloud.url(kApiHost) + "/hang"};
            hang.timeout = limit;
            auto hung = client.send(hang, *queue, completion(base));
            for (int i = 0; i < kEach; ++i) {
                if (i % 4 == 0) {
                    client.setRequestAdapter([&adapted, t](HttpRequest& r) {
                        ++adapted;
                        r.setHeader("X-Thread", std::to_string(t));
                    });
                }
                HttpRequest post{"POST",
                                 cloud.url(kApiHost) + "/c",
                                 {{"Content-Type", "application/json"}},
                                 "{}"};
                post.timeout = limit;
                client.send(post, *queue, completion(base + 1 + i));
            }
            client.cancel(hung);
        });
    }
    for (auto& th : threads) {
        th.join();
    }
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, limit + testbed::patience(10s),
                                     [&] { return finished == kTotal; }))
            << finished << " of " << kTotal << " completed";
    }
    std::this_thread::sleep_for(50ms);  // room for a stray second completion
    std::lock_guard lock(mutex);
    for (int i = 0; i < kTotal; ++i) {
        EXPECT_EQ(calls[i], 1) << "request " << i;
    }
    std::string ended;
    for (const auto& [how, count] : others)
        ended += " " + std::to_string(count) + " x (" + how + ")";
    EXPECT_EQ(ok, kThreads * kEach) << "the others ended with:" << ended;
    EXPECT_EQ(cancelled, kThreads) << "the others ended with:" << ended;
    EXPECT_EQ(cloud.requests("/c").size(), static_cast<size_t>(kThreads * kEach));
    EXPECT_GE(adapted.load(),
              kThreads * kEach);  // the hung requests may have gone out before any adapter
}

}  // namespace
