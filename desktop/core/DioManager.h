// The one HTTP client of the cloud requests. Every request is a JSON POST of the envelope
// {meta, data}; every reply and every failure on the way comes back as a ResponseBean, on the
// main queue, one turn later at the earliest, exactly once. Replies are parsed (and freed) off
// the main queue; postReading reads them into records there as well.
// Only https addresses are used.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "desktop/core/RecordIo.h"
#include "desktop/core/ResponseBean.h"
#include "platform/http/HttpClient.h"

namespace nimbrel {

// The failure of a reply past platform::replyBounds() (wider objects, or more values than its
// size allows): refused before any value is built. Its code is the one the macOS program gives the
// same reply.
inline constexpr const char* kTooManyListItems =
    "The server's reply holds more items than this program reads (-1104)";

// Lets a caller give up on a request: its completion then arrives with a cancellation text.
class CancelToken {
  public:
    void cancel();
    bool isCancelled() const;

  private:
    friend class DioManager;
    // The request running under this token, so `cancel` can stop it.
    void attach(std::function<void()> stop);

    mutable std::mutex mutex_;
    bool cancelled_ = false;
    std::function<void()> stop_;
};

// How a download runs besides its address and file.
struct DownloadOptions {
    // The longest the whole transfer may take; zero leaves only the connect and idle bound
    // (a clip of any size may take long, but never stays silent).
    std::chrono::milliseconds wholeTimeout{0};
    // Cancelling it drops a download still waiting for its turn, or stops one under way; its
    // `onError` then gets a cancellation text.
    std::shared_ptr<CancelToken> cancelToken;
};

class DioManager {
  public:
    using PostDone = std::function<void(const ResponseBean&)>;
    // Downloads that run at once by default; the others wait, the newest first.
    static constexpr int kDownloadsAtOnce = 6;

    static DioManager& getInstance();
    // Trust settings of the client (extra CA files, pinned keys, name resolution). Takes
    // effect for requests started afterwards.
    static void configure(platform::HttpConfig config);

    // POSTs the envelope of `params` (the operation's `data`; null when none) to `url`.
    void post(const std::string& url, const std::optional<Json>& params, PostDone done,
              std::shared_ptr<CancelToken> cancelToken = nullptr);

    // As post, with the reply read off the main queue: `read` runs on the reply queue with the
    // bean (records are built there) and returns what then runs on the main queue, once. A
    // failure of the client itself (no https address, cancelled) is read on the main queue.
    using Reading = std::function<std::function<void()>(ResponseBean)>;
    void postReading(const std::string& url, const std::optional<Json>& params, Reading read,
                     std::shared_ptr<CancelToken> cancelToken = nullptr);

    // The envelope for `params`, from the session state of this moment.
    Json getRequestBody(const std::optional<Json>& params) const;

    // GETs `url` into `path` (a temporary file beside it, renamed when whole), creating
    // missing folders. `onSuccess` runs for a 200 reply, `onError` otherwise; no partial file
    // is left. A clip larger than the size cap is refused. At most `downloadsAtOnce()` run at
    // once; the others wait for their turn, the one asked for last first (what a list asked
    // for last is what has just come into view).
    void download(const std::string& url, const std::string& path,
                  std::function<void(const std::string& error)> onError,
                  std::function<void()> onSuccess, DownloadOptions options = {});
    // Downloads under way and waiting for their turn.
    size_t downloadsRunning();
    size_t downloadsWaiting();
    static int downloadsAtOnce();
    static void setDownloadsAtOnce(int count);

    // Cancels every POST still running (sign-out: nothing of the old account goes on). Their
    // completions arrive as failures, once each.
    void cancelAll();

    // Ends the client's network work before the program ends: every request and download
    // still under way is stopped (its completion is posted to the main queue as a
    // cancellation, as is every download still waiting for its turn) and the worker thread that
    // ran them has finished when this returns, so no
    // transfer still runs while the process takes its libraries down. A later request starts
    // a new client.
    void shutdown();

    // Largest file `download` accepts, in bytes.
    static int64_t maxDownloadBytes();
    static void setMaxDownloadBytes(int64_t bytes);

    // The region code of `meta.locale` for a system region: the current form of withdrawn
    // codes, nothing for an empty region.
    static std::optional<std::string> currentRegionCode(const std::string& region);
    // The local zone's present offset from UTC in whole minutes, truncated toward zero.
    static int64_t localOffsetMinutes();

  private:
    DioManager();
    std::shared_ptr<platform::HttpClient> client();

    std::mutex mutex_;
    std::shared_ptr<platform::HttpClient> client_;
    // The configuration the client was built with; a newer one builds a new client.
    uint64_t builtGeneration_ = UINT64_MAX;
    std::string agentToken_;

    struct Running {
        std::weak_ptr<platform::HttpClient> client;
        std::optional<platform::HttpClient::RequestId> id;
    };
    uint64_t noteRunning(const std::shared_ptr<platform::HttpClient>& http);
    void setRunningId(uint64_t key, platform::HttpClient::RequestId id);
    void forgetRunning(uint64_t key);
    std::mutex runningMutex_;
    uint64_t runningKey_ = 0;
    std::map<uint64_t, Running> running_;

    // The download queue; touched on the main queue only, where every completion runs.
    struct Waiting {
        uint64_t key = 0;
        std::function<void()> start;
        std::function<void(const std::string&)> cancelled;
    };
    void startDownloads();
    void downloadEnded();
    void dropWaiting(uint64_t key);
    std::deque<Waiting> waitingDownloads_;
    uint64_t waitingKey_ = 0;
    size_t downloadsRunning_ = 0;
};

}  // namespace nimbrel
