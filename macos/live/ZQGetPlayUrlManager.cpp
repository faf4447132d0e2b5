/*
 * Decides whether a camera is reachable on the local network and looks for an address its stream
 * can be played from. The probe uses no manager state: it posts to the camera and compares the
 * device id in the answer. A play request stores its callbacks, then moves from the local address
 * to UPnP and on to the relay request, each step started from the callback of the one before.
 * Camera, quality, port and callbacks are shared members, so a newer request replaces those of an
 * older one. Pending closures hold the manager by shared pointer, so it must be owned by one.
 */
#include "macos/live/ZQGetPlayUrlManager.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "macos/support/DLog.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/http/WebUrl.h"
#include "platform/json/Json.h"

namespace {

// libcurl takes a return value other than the size offered as a write error and ends the transfer,
// so postProbe sees an oversized answer as a failed request. The limit covers the sum of all
// chunks: 65536 bytes still pass, one more does not.
size_t collect(char* data, size_t size, size_t count, void* user) {
    auto* body = static_cast<std::string*>(user);
    const size_t n = size * count;
    if (body->size() + n > 64 * 1024) {
        return 0;  // a probe answer is small; anything bigger is not a camera's
    }
    body->append(data, n);
    return n;
}

// One POST of the probe body; the answer's "result"."deviceId", or none on any failure.
std::optional<std::string> postProbe(const std::string& url, const std::string& accessKey) {
    platform::Json body = {{"meta", {{"locale", "zh"}, {"localtz", "480"}}},
                           {"data", {{"accessKey", accessKey}}}};
    // libcurl keeps the pointer given as CURLOPT_POSTFIELDS and does not copy the bytes, so this
    // string has to live until the transfer is over.
    const std::string text = body.dump();
    CURL* curl = curl_easy_init();
    if (curl == nullptr) {
        return std::nullopt;
    }
    std::string answer;
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // A redirect would carry the body, and the key in it, to another address. Left unfollowed, a
    // 3xx answer fails the status check below.
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    // Keeps libcurl from using signals for its time-outs, which do not suit a worker thread of a
    // multi-threaded program.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // Covers the whole transfer, connecting included, so a silent address holds the worker for
    // about a second.
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, 1000L);
    // Bypasses a proxy for every host, one set in the environment included: the question is
    // whether the camera answers directly.
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, text.c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(text.size()));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer);
    const CURLcode rc = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    // Freed before the result is examined, so the early returns below have nothing to release.
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    if (rc != CURLE_OK || status < 200 || status >= 300) {
        return std::nullopt;
    }
    // Each level is checked for presence and type before it is read, so an answer of another shape
    // counts as no answer.
    const auto json = platform::parse(answer);
    if (!json || !json->is_object()) {
        return std::nullopt;
    }
    auto result = json->find("result");
    if (result == json->end() || !result->is_object()) {
        return std::nullopt;
    }
    auto id = result->find("deviceId");
    if (id == result->end() || !id->is_string()) {
        return std::nullopt;
    }
    return id->get<std::string>();
}

platform::dispatch::Queue& probeQueue() {
    return platform::dispatch::globalQueue(platform::dispatch::Priority::Default);
}

}  // namespace

// Only a full dotted IPv4 address parses; a host name or an IPv6 address gives false. In host
// order the first octet is on top, so a shift leaves just the network prefix: 172.20.x.x >> 20 is
// 172 * 16 + 1 = 2753, equal to the constant, while 172.32.x.x gives 2754 and is refused.
bool isPrivateOrLinkLocalIPv4(const std::string& address) {
    in_addr a{};
    if (inet_pton(AF_INET, address.c_str(), &a) != 1) {
        return false;
    }
    const uint32_t v = ntohl(a.s_addr);
    return (v >> 24) == 10 || (v >> 20) == ((172u << 4) | 1u) ||
           (v >> 16) == ((192u << 8) | 168u) || (v >> 16) == ((169u << 8) | 254u);
}

// The host must equal the LAN address as text, so a name that would resolve to that address is
// refused too.
bool probeTargetAllowed(const std::string& probeUrl, const std::optional<std::string>& localIp) {
    if (!localIp || localIp->empty() || !isPrivateOrLinkLocalIPv4(*localIp)) {
        return false;
    }
    auto host = platform::webUrlHost(probeUrl);
    return host && *host == *localIp;
}

std::shared_ptr<ZQGetPlayUrlManager> ZQGetPlayUrlManager::make() {
    return std::shared_ptr<ZQGetPlayUrlManager>(new ZQGetPlayUrlManager());
}

void ZQGetPlayUrlManager::cameraIsInLanWitHCameraID(const std::string& did,
                                                    std::function<void()> success,
                                                    std::function<void()> failed) {
    auto facade = cameraFacade();
    const auto probeUrl = facade->getCameraLocalDirectProbeUrl(did);
    const auto accessKey = facade->getCameraAccessKey(did);
    const auto localIp = facade->getCameraLocalNetwork(did);
    if (!probeUrl || !probeTargetAllowed(*probeUrl, localIp)) {
        // No address, or one that is not the camera's own LAN address: nothing is sent.
        probeQueue().async([failed = std::move(failed)] { failed(); });
        return;
    }
    // The closure copies what it needs and leaves the manager out, so the probe may outlive it. A
    // missing key is sent as an empty one.
    probeQueue().async([did, url = *probeUrl, key = accessKey.value_or(""),
                        success = std::move(success), failed = std::move(failed)] {
        auto answered = postProbe(url, key);
        DLog("NSJSONSerialization" + answered.value_or("(none)"));
        // An answer alone is not enough: another device may now hold the address, and its id would
        // differ.
        if (answered && *answered == did) {
            success();
        } else {
            failed();
        }
    });
}

// Builds the answer handler shared by the address requests. An error is tested first and wins even
// when an address came with it.
CameraFacadeLink::UrlComplete ZQGetPlayUrlManager::urlAnswer(int kind,
                                                             std::function<void()> onEmpty) {
    auto self = shared_from_this();
    return [self, kind, onEmpty](std::optional<std::string> url, std::optional<std::string> error) {
        if (error) {
            DLog(*error);
            self->fail(kFailNoAddress);
        } else if (url && !url->empty()) {
            self->succeed(*url, kind);
        } else if (onEmpty) {
            onEmpty();
        }
    };
}

void ZQGetPlayUrlManager::succeed(const std::string& url, int kind) {
    if (success_) {
        success_(url, kind);
    }
}

void ZQGetPlayUrlManager::fail(int code) {
    if (failed_) {
        failed_(code);
    }
}

bool ZQGetPlayUrlManager::cameraIsOnline() {
    // The facade returns a state rather than a yes or no; only 2 counts as online.
    return cameraFacade()->cameraIsOnline(cameraID) == 2;
}

void ZQGetPlayUrlManager::getPlayUrlWithCameraID(const std::string& did, Success success,
                                                 Fail failed) {
    // -1 marks a request whose relay channel is not known yet; reset() tests for it.
    channelNum = -1;
    needToQiut = false;
    cameraID = did;
    auto facade = cameraFacade();
    // Tested before the callbacks are stored, so an offline answer goes straight to this caller's
    // `failed`.
    if (!cameraIsOnline()) {
        if (failed) {
            failed(kFailOffline);
        }
        return;
    }
    // A quality already chosen, for example by changeResolutionWithCameraID, is kept; the default
    // only fills an empty one.
    if (qualiNum.empty()) {
        qualiNum = facade->getDefaultCameraReslutionNum(did).value_or("");
    }
    success_ = std::move(success);
    failed_ = std::move(failed);
    std::string appWan = facade->latestWanIp();
    if (appWan.empty()) {
        appWan = facade->getAppWanIP();
    }
    // Differing public addresses mean that camera and program are not behind the same router, so
    // the probe is skipped.
    if (facade->getCameraWanIP(did) != appWan) {
        cameraGetUPNPUrl(qualiNum);
        return;
    }
    auto self = shared_from_this();
    cameraIsInLanWitHCameraID(
        did, [self] { self->playLocalCameraStream(self->qualiNum); },
        [self] { self->cameraGetUPNPUrl(self->qualiNum); });
}

void ZQGetPlayUrlManager::playLocalCameraStream(const std::string& quality) {
    auto self = shared_from_this();
    cameraFacade()->getLocalPlayUrl(cameraID, quality, urlAnswer(kKindLocal, nullptr));
}

void ZQGetPlayUrlManager::cameraGetUPNPUrl(const std::string& quality) {
    auto self = shared_from_this();
    // Without UPnP support the relay request is next. An error from the UPnP request below ends in
    // a failure instead; only an answer with neither error nor address moves on to the relay.
    if (cameraFacade()->cameraIsSupportUPNP(cameraID) != "1") {
        platform::dispatch::globalQueue().async([self] { self->globalP2PR(); });
        return;
    }
    cameraFacade()->getUPNPPlayUrl(
        cameraID, quality, urlAnswer(kKindUpnp, [self] {
            platform::dispatch::globalQueue().async([self] { self->globalP2PR(); });
        }));
}

void ZQGetPlayUrlManager::globalP2PR() {
    auto self = shared_from_this();
    const std::string server = cameraFacade()->getP2PServerUrl(cameraID).value_or("");
    DLog("beginP2P -----" + server);
    cameraFacade()->getP2PserverStart(
        cameraID, qualiNum,
        [self, server](std::optional<std::string> relay, std::optional<std::string> url,
                       std::optional<std::string>) {
            // The relay address decides here; the error argument is ignored. A request given up
            // meanwhile ends without a failure report.
            if (!relay || relay->empty()) {
                if (!self->needToQiut) {
                    self->fail(kFailNoAddress);
                }
                return;
            }
            self->helper_ = std::make_shared<ZQP2PHelper>();
            self->localPort = get_free_port();
            DLog("beginP2P__start");
            self->helper_->tcpRelayInitWithDeviceID(
                self->cameraID, server, *relay, self->localPort,
                [self, url](std::string channel) {
                    self->channelNum = std::atoi(channel.c_str());
                    // reset() could not close a channel it had no number for. The number is stored
                    // by now, so calling it again takes the closing branch.
                    if (self->needToQiut) {
                        self->reset();
                        return;
                    }
                    platform::dispatch::mainQueue().async([self, url] {
                        self->succeed(
                            rewriteStreamUrlToLocalPort(url.value_or(""), self->localPort),
                            kKindRelay);
                    });
                },
                [self](std::string) {
                    self->channelNum = -2;
                    if (!self->needToQiut) {
                        self->fail(kFailRelay);
                    }
                });
        });
}

// Replaces the stored callbacks and asks again along the route already in use: `liveType` has the
// values of the kKind constants.
void ZQGetPlayUrlManager::changeResolutionWithCameraID(const std::string& did,
                                                       const std::string& quality, int liveType,
                                                       Success success, Fail failed) {
    qualiNum = quality;
    cameraID = did;
    success_ = std::move(success);
    failed_ = std::move(failed);
    auto self = shared_from_this();
    switch (liveType) {
        case 1:
            playLocalCameraStream(quality);
            break;
        case 2:
            cameraFacade()->getUPNPPlayUrl(did, quality, urlAnswer(kKindUpnp, nullptr));
            break;
        case 3:
            // Reuses the port in localPort and creates no helper, so it relies on an earlier
            // globalP2PR having set that port.
            cameraFacade()->getP2PserverStart(
                did, qualiNum,
                [self](std::optional<std::string>, std::optional<std::string> url,
                       std::optional<std::string> error) {
                    if (error) {
                        self->fail(kFailNoAddress);
                    } else {
                        self->succeed(
                            rewriteStreamUrlToLocalPort(url.value_or(""), self->localPort),
                            kKindRelay);
                    }
                });
            break;
        default:
            break;
    }
}

void ZQGetPlayUrlManager::reset() {
    // The local copy keeps the helper alive for the queued block, whatever happens to the member.
    auto helper = helper_;
    if (!helper) {
        return;
    }
    auto self = shared_from_this();
    platform::dispatch::globalQueue().async([self, helper] {
        // With the channel still unknown there is nothing to close; the flag leaves that to the
        // relay callbacks.
        if (self->channelNum == -1) {
            self->needToQiut = true;
            return;
        }
        helper->tcpRelayDeinit(self->channelNum);
        platform::dispatch::after(std::chrono::milliseconds(300), platform::dispatch::mainQueue(),
                                  [self] { self->helper_.reset(); });
    });
}

int ZQP2PHelper::tcpRelayInitWithDeviceID(const std::string&, const std::string&,
                                          const std::string&, int) {
    return 0;
}

void ZQP2PHelper::tcpRelayInitWithDeviceID(const std::string&, const std::string&,
                                           const std::string&, int,
                                           std::function<void(std::string)>,
                                           std::function<void(std::string)>) {}

void ZQP2PHelper::tcpRelayDeinit(int) {}

int get_free_port() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) {
        std::printf("socket() error:%s\n", std::strerror(errno));
        return -1;
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_ANY);
    // Port 0 lets the system pick a free port; getsockname then reads back which one.
    addr.sin_port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        std::printf("bind() error:%s\n", std::strerror(errno));
        ::close(fd);
        return -1;
    }
    socklen_t len = sizeof addr;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        std::printf("getsockname() error:%s\n", std::strerror(errno));
        ::close(fd);
        return -1;
    }
    ::close(fd);
    // The socket is closed by now so that the port can be bound again; the result is a number, not
    // a reservation.
    return ntohs(addr.sin_port);
}

std::string rewriteStreamUrlToLocalPort(const std::string& url, int port) {
    const size_t scheme = url.find("://");
    if (scheme == std::string::npos) {
        return url;
    }
    const size_t start = scheme + 3;
    // The search starts behind the scheme, and the match includes the leading slash, so the path
    // is kept whole.
    const size_t live = url.find("/live/", start);
    if (live == std::string::npos) {
        return url;
    }
    char local[32];
    std::snprintf(local, sizeof local, "127.0.0.1:%d", port);
    return url.substr(0, start) + local + url.substr(live);
}
