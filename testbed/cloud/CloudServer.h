#pragma once

// testbed::CloudServer: one private fake cloud process (testbed/cloud/cloud.py) for a test.
//
//   testbed::CloudServer cloud;                       // starts it, waits until it listens
//   cloud.script("/api/v1/signin", {{"status", 200}, {"json", {{"code", 0}}}});
//   ... send requests to cloud.url() + "/api/v1/signin", trusting cloud.caFile() ...
//   auto recorded = cloud.requests("/api/v1/signin"); // what arrived, as JSON
//
// Each instance runs its own process on ports the OS picked, so tests run in parallel
// without meeting each other. The destructor stops the process.
//
// Listeners (all on 127.0.0.1):
//   url()          HTTPS, certificate server.pem, whose key is pinnedKey()
//   unpinnedUrl()  HTTPS, certificate other.pem from the same CA for the same names, whose key
//                  (unpinnedKey()) nobody should pin: for refusal tests
//   control        plain HTTP, used by script()/requests()/reset()/control()
// Both certificates name 127.0.0.1, ::1, localhost, kServiceDomain and *.kServiceDomain and are
// issued by caFile(). To reach the server by a service host name, hand resolveEntries() to the
// client (curl "host:port:127.0.0.1" entries) and use url(host).
//
// Scripted replies (script()): a JSON object with any of
//   "status" (200), "headers" {name: value}, "body" text | "json" value | "bodyBase64",
//   "reason" (status text), "delay" (seconds before answering), "gzip" (compress the body),
//   "hang" (never answer), "close" (close the connection without a reply),
//   "chunkSize" + "chunkDelay" (send the body in pieces), "dropAfter" (announce the whole
//   length, close after this many bytes), "times" (use it n times; default: until reset),
//   "method" (only for this method), "listener" ("pinned" or "unpinned" only).
// Several scripts for one path are used first to last.
//
// Recorded requests (requests()): a JSON array of
//   {"listener", "method", "path", "query", "headers": [[name, value]...], "body" (UTF-8 text,
//    invalid bytes replaced), "bodyBase64" (exact bytes), "json" (when the body is JSON),
//    "verification": [{"verifier", "ok"}] (when route modules added signature verifiers)}.
//
// Failures to start or to reach the process throw std::runtime_error with the reason, so the
// test that uses the server fails and says why.

#include <nlohmann/json.hpp>

#include <sys/types.h>
#include <chrono>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace testbed {

class CloudServer {
  public:
    // The test service domain named by the certificates.
    static constexpr const char* kServiceDomain = "zqcloud.test";

    struct Options {
        // "key=value" settings handed to the route modules (cloud.setting(key) in Python).
        std::vector<std::string> settings;
        // A folder of route modules to load instead of testbed/cloud/routes/.
        std::string routesDir;
        // How long to wait for the process to listen.
        std::chrono::milliseconds startTimeout{30000};
    };

    CloudServer();
    explicit CloudServer(Options options);
    ~CloudServer();
    CloudServer(const CloudServer&) = delete;
    CloudServer& operator=(const CloudServer&) = delete;

    // "https://127.0.0.1:<port>" of the pinned listener (no trailing slash).
    const std::string& url() const { return url_; }
    // "https://<host>:<port>" of the pinned listener, for a host given in resolveEntries().
    std::string url(std::string_view host) const;
    int port() const { return port_; }

    // "https://127.0.0.1:<port>" of the listener whose key is not pinned.
    const std::string& unpinnedUrl() const { return unpinnedUrl_; }
    std::string unpinnedUrl(std::string_view host) const;
    int unpinnedPort() const { return unpinnedPort_; }

    // The test CA (PEM file) that issued both server certificates.
    std::string caFile() const;
    // "sha256//<base64>" of the pinned listener's public key, and of the other one.
    const std::string& pinnedKey() const { return pinnedKey_; }
    const std::string& unpinnedKey() const { return unpinnedKey_; }
    // Folder with ca.pem, server.pem/key, other.pem/key.
    const std::string& certsDir() const { return certsDir_; }

    // curl resolve entries "host:port:127.0.0.1" for each host, on both HTTPS ports.
    std::vector<std::string> resolveEntries(std::initializer_list<std::string> hosts) const;

    // Adds a scripted reply for a path (the path only, no query), see above.
    void script(std::string_view path, const nlohmann::json& reply);
    // The recorded requests, all or those of one path, in arrival order.
    nlohmann::json requests(std::string_view path = {}) const;
    // Forgets scripts, recorded requests and the route modules' state.
    void reset();
    // Runs a control command that a route module added (POST /control/<name> with args).
    nlohmann::json control(std::string_view name,
                           const nlohmann::json& args = nlohmann::json::object());
    int controlPort() const { return controlPort_; }

    // The certificate folder of this build; made on first use when the ctest fixture has not
    // made it yet.
    static std::string ensureCertificates();

  private:
    nlohmann::json call(const std::string& method, const std::string& target,
                        const std::string& body) const;
    void stop();

    pid_t pid_ = -1;
    int stdinFd_ = -1;
    int port_ = 0, unpinnedPort_ = 0, controlPort_ = 0;
    std::string url_, unpinnedUrl_, certsDir_, pinnedKey_, unpinnedKey_;
};

}  // namespace testbed
