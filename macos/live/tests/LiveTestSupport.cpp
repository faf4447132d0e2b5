/*
 * Builds the packets, canned answers and call log the live tests run on. Before main, a static
 * initializer points HOME and the XDG folders at a temporary directory. FakeFacade keeps its table
 * and answers behind one mutex: the setters fill them, plain queries answer at once from a copy,
 * and the token, address and wake-up requests queue their completion on the main queue.
 * RecordingSdk logs each call under its own mutex and wakes waitFor. Its deliver goes through the
 * callbacks stored by init, so init has to come first.
 */
#include "LiveTestSupport.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/dispatch/Dispatch.h"

namespace livetest {

// The name goes in at bytes 26 to 43, inside the 48-byte head. A name of 18 bytes fills the field
// with no zero byte after it, a longer one is cut to 18, and an empty one leaves the field all
// zero.
std::string avPacket(const std::string& sub, char first) {
    std::string p(64, '\0');
    std::memcpy(p.data(), "HH02", 4);
    // Written after the four copied bytes, so it replaces the first of them; passing '\0' gives a
    // head whose first byte is zero.
    p[0] = first;
    p[6] = 2;
    std::memcpy(p.data() + 26, sub.data(), std::min<std::size_t>(sub.size(), 18));
    return p;
}

namespace {

// Whatever a test program reaches (the resolution store's folder in Documents, above all)
// lives in a home of its own, removed when the program ends.
const bool kPrivateHome = [] {
    // mkdtemp rewrites the six X characters in place, so tmpl holds the real directory name
    // afterwards.
    std::string tmpl = (std::filesystem::temp_directory_path() / "live-home-XXXXXX").string();
    if (::mkdtemp(tmpl.data()) == nullptr) {
        return false;
    }
    // Static, because atexit takes a plain function and the lambda below can therefore capture
    // nothing. It is built before the handler is registered, so the handler runs before the path
    // is destroyed.
    static const std::filesystem::path home = tmpl;
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home / ".local/share").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (home / ".cache").c_str(), 1);
    std::atexit([] {
        // The error_code overload reports a failed removal here instead of throwing, since an
        // exception leaving an exit handler would end the program.
        std::error_code ec;
        std::filesystem::remove_all(home, ec);
    });
    return true;
}();

}  // namespace

void FakeFacade::set(const std::string& did, Cam cam) {
    std::lock_guard guard(mutex_);
    cams_[did] = std::move(cam);
}

void FakeFacade::setOnline(const std::string& did, int online) {
    std::lock_guard guard(mutex_);
    // An id not in the table yet is added with Cam's defaults, so this call alone is enough to
    // make a camera known.
    cams_[did].online = online;
}

void FakeFacade::setDevices(std::vector<std::string> ids) {
    std::lock_guard guard(mutex_);
    devices_ = std::move(ids);
}

void FakeFacade::setServers(std::string servers) {
    std::lock_guard guard(mutex_);
    servers_ = std::move(servers);
}

void FakeFacade::setToken(std::optional<std::string> relay, std::optional<std::string> local,
                          std::optional<std::string> error) {
    std::lock_guard guard(mutex_);
    relay_ = std::move(relay);
    local_ = std::move(local);
    error_ = std::move(error);
}

void FakeFacade::setWakeAnswer(std::string answer) {
    std::lock_guard guard(mutex_);
    wakeAnswer_ = std::move(answer);
}

std::vector<std::string> FakeFacade::wakeRequests() const {
    std::lock_guard guard(mutex_);
    return wakes_;
}

std::vector<std::pair<std::string, std::string>> FakeFacade::tokenRequests() const {
    std::lock_guard guard(mutex_);
    return tokens_;
}

// Returns a copy and drops the lock, so a getter reads one consistent entry while a test changes
// the table. It takes mutex_ itself, and the mutex is not recursive: call it without holding the
// lock.
std::optional<Cam> FakeFacade::find(const std::string& did) const {
    std::lock_guard guard(mutex_);
    auto it = cams_.find(did);
    if (it == cams_.end()) {
        return std::nullopt;
    }
    return it->second;
}

std::string FakeFacade::cameraType(const std::string& did) {
    auto c = find(did);
    return c ? c->type : "1";
}
int FakeFacade::cameraIsOnline(const std::string& did) {
    auto c = find(did);
    // An unknown camera answers 1, while an entry left at its defaults answers 2.
    return c ? c->online : 1;
}
bool FakeFacade::cameraIsSupportPrivLiveStream(const std::string& did) {
    auto c = find(did);
    return c && c->priv;
}
std::string FakeFacade::cameraIsSupportPtz(const std::string& did) {
    auto c = find(did);
    return c ? c->ptz : "";
}
bool FakeFacade::cameraIsSupportdualLens(const std::string& did) {
    auto c = find(did);
    return c && c->dualLens;
}
std::optional<std::string> FakeFacade::DuoLensCamZoomVerge(const std::string& did) {
    auto c = find(did);
    // An unknown camera and a known one without this value both give nullopt; the caller can't
    // tell them apart.
    return c ? c->zoomVerge : std::nullopt;
}
std::optional<std::string> FakeFacade::getCameraAccessKey(const std::string& did) {
    auto c = find(did);
    return c ? c->key : std::nullopt;
}
std::optional<std::string> FakeFacade::getCameraLocalNetwork(const std::string& did) {
    auto c = find(did);
    return c ? c->localIp : std::nullopt;
}
std::optional<std::string> FakeFacade::getCameraLocalDirectProbeUrl(const std::string& did) {
    auto c = find(did);
    return c ? c->probeUrl : std::nullopt;
}
std::optional<std::string> FakeFacade::getP2PServerUrl(const std::string&) {
    std::lock_guard guard(mutex_);
    return servers_;
}
std::string FakeFacade::getBatteryParentDId(const std::string& did) {
    auto c = find(did);
    return c ? c->parent : "";
}
std::vector<std::string> FakeFacade::GateWaySubDevices(const std::string& did) {
    auto c = find(did);
    return c ? c->subs : std::vector<std::string>{};
}
std::optional<std::vector<QualityModel>> FakeFacade::getCameraReslutionArray(
    const std::string& did) {
    auto c = find(did);
    return c ? c->qualities : std::nullopt;
}
// Logs the camera and quality, then queues the answer. The three values are copied into the block
// now, so a later setToken affects later requests only, and the block needs nothing from this
// object when it runs.
void FakeFacade::getP2PserverStart(const std::string& did, const std::string& quality,
                                   TokenComplete complete) {
    std::lock_guard guard(mutex_);
    tokens_.emplace_back(did, quality);
    platform::dispatch::mainQueue().async([complete = std::move(complete), r = relay_, l = local_,
                                           e = error_] { complete(r, l, e); });
}
// Ignores both arguments: one pair serves every camera, and its halves go to the completion in
// order. The request is not logged.
void FakeFacade::getLocalPlayUrl(const std::string&, const std::string&, UrlComplete complete) {
    std::lock_guard guard(mutex_);
    platform::dispatch::mainQueue().async(
        [complete = std::move(complete), a = local_url_] { complete(a.first, a.second); });
}
void FakeFacade::getUPNPPlayUrl(const std::string&, const std::string&, UrlComplete complete) {
    std::lock_guard guard(mutex_);
    platform::dispatch::mainQueue().async(
        [complete = std::move(complete), a = upnp_url_] { complete(a.first, a.second); });
}
void FakeFacade::setPlayUrls(
    std::pair<std::optional<std::string>, std::optional<std::string>> local,
    std::pair<std::optional<std::string>, std::optional<std::string>> upnp, std::string flag) {
    std::lock_guard guard(mutex_);
    local_url_ = std::move(local);
    upnp_url_ = std::move(upnp);
    upnpFlag_ = std::move(flag);
}
void FakeFacade::setWanIps(std::string camera, std::string app) {
    std::lock_guard guard(mutex_);
    cameraWan_ = std::move(camera);
    appWan_ = std::move(app);
}
std::string FakeFacade::cameraIsSupportUPNP(const std::string&) {
    std::lock_guard guard(mutex_);
    return upnpFlag_;
}
std::string FakeFacade::getCameraWanIP(const std::string&) {
    std::lock_guard guard(mutex_);
    return cameraWan_;
}
std::string FakeFacade::getAppWanIP() {
    std::lock_guard guard(mutex_);
    return appWan_;
}
void FakeFacade::batterySingleWakeUp(const std::string& did,
                                     std::function<void(std::string)> complete) {
    std::lock_guard guard(mutex_);
    // Logged before the answer is queued, so a completion that looks at wakeRequests finds its own
    // request there.
    wakes_.push_back(did);
    platform::dispatch::mainQueue().async(
        [complete = std::move(complete), a = wakeAnswer_] { complete(a); });
}
std::vector<std::string> FakeFacade::devicesArray() {
    std::lock_guard guard(mutex_);
    return devices_;
}
bool FakeFacade::isShareDevice(const std::string& did) {
    auto c = find(did);
    return c && c->share;
}
bool FakeFacade::isShareVaild(const std::string& did) {
    auto c = find(did);
    // The test is turned round compared with isShareDevice: an unknown camera counts as valid, and
    // only an entry with shareValid false gives false.
    return !c || c->shareValid;
}

// Takes mutex_ itself, so callers must not hold it. The inner block frees the lock before the
// notify, so a woken waiter can take it straight away.
void RecordingSdk::record(SdkCall call) {
    {
        std::lock_guard guard(mutex_);
        calls_.push_back(std::move(call));
    }
    changed_.notify_all();
}

int RecordingSdk::init(const tagAPP_ENV& env) {
    {
        std::lock_guard guard(mutex_);
        // Stored before "init" is logged: a test that waits for that entry can call deliver at
        // once and find the callbacks in place.
        env_ = env;
    }
    record(SdkCall("init"));
    return 0;
}

int RecordingSdk::setServInfo(const std::string& did, const std::string& servers) {
    SdkCall c("serv", did);
    c.payload = servers;
    record(c);
    return 0;
}

int RecordingSdk::connect(const std::string& did, const std::string& key,
                          const std::array<uint8_t, APP_AUTH_SIZE>& auth, int32_t flags,
                          const std::optional<std::string>& lanAddr) {
    SdkCall c("connect", did);
    // Copied by length, so zero bytes among the authentication bytes are kept.
    c.payload.assign(reinterpret_cast<const char*>(auth.data()), auth.size());
    c.flags = flags;
    c.lan = lanAddr;
    c.key = key;
    record(c);
    // The lock is taken only after record has released it. The call is logged whatever result is
    // set, so refused connects show up too.
    std::lock_guard guard(mutex_);
    return connectResult_;
}

int RecordingSdk::disconnect(const std::string& did) {
    record(SdkCall("disconnect", did));
    return 0;
}

int RecordingSdk::send(const std::string& did, const std::optional<std::string>& subDid,
                       int32_t type, const uint8_t* data, int32_t length) {
    SdkCall c("send", did, subDid, type);
    // Null data or a length of zero or less is logged with an empty payload; the type and ids are
    // still there to check.
    if (data != nullptr && length > 0) {
        c.payload.assign(reinterpret_cast<const char*>(data), static_cast<size_t>(length));
    }
    record(c);
    std::lock_guard guard(mutex_);
    return sendResult_;
}

int RecordingSdk::tsend(const std::string& did, uint8_t flag) {
    SdkCall c("tsend", did);
    c.flags = flag;
    record(c);
    return 0;
}

std::vector<SdkCall> RecordingSdk::calls() const {
    std::lock_guard guard(mutex_);
    return calls_;
}

std::vector<SdkCall> RecordingSdk::callsOf(const std::string& kind) const {
    std::vector<SdkCall> out;
    // Walks a snapshot, so calls logged meanwhile are not seen; the order of the calls is kept.
    for (auto& c : calls()) {
        if (c.kind == kind) {
            out.push_back(c);
        }
    }
    return out;
}

void RecordingSdk::clear() {
    std::lock_guard guard(mutex_);
    calls_.clear();
}

bool RecordingSdk::waitFor(const std::function<bool(const std::vector<SdkCall>&)>& done,
                           std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    // The condition is tested before the first wait, so calls already logged count. It runs with
    // mutex_ held and must look only at the vector it is given: calling calls() from inside it
    // would deadlock. A timeout returns the condition's last result.
    return changed_.wait_for(lock, timeout, [&] { return done(calls_); });
}

void RecordingSdk::setSendResult(int result) {
    std::lock_guard guard(mutex_);
    sendResult_ = result;
}

void RecordingSdk::setConnectResult(int result) {
    std::lock_guard guard(mutex_);
    connectResult_ = result;
}

void RecordingSdk::deliver(const std::string& did, uint32_t type, const std::string& payload,
                           const char* subDid) {
    tagAPP_ENV env;
    {
        // Only the copy is made under the lock. The callback then runs on the caller's thread with
        // the lock free, so a handler may call send or connect, which lock it again.
        std::lock_guard guard(mutex_);
        env = env_;
    }
    env.pCbMsg(did.c_str(), type, payload.data(), static_cast<uint32_t>(payload.size()), subDid,
               APP_CHANNEL_FRAMED, env.pMsgUserData);
}

void RecordingSdk::deliverState(const std::string& did, int32_t state) {
    // State 1 on a little-endian machine becomes 01 00 00 00 followed by 52 zero bytes.
    std::string payload(56, '\0');
    std::memcpy(payload.data(), &state, 4);
    deliver(did, MSG_CONN_STATUS, payload);
}

}  // namespace livetest
