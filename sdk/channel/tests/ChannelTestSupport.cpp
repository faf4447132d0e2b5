/*
 * Lets the connection layer run in tests without a real device. A scripted transport looks up a
 * plan by device id when the layer's connect thread calls it, and fails, hangs, or opens a
 * loopback session whose other end the test drives as the device. Frames built here are written to
 * that end, and what the layer then delivers lands in the recorder, where tests wait for it.
 * Recorder and script each have their own mutex and condition variable. A plan must be set before
 * the connect that uses it, and the layer must be stopped before the transport is restored.
 */
#include "ChannelTestSupport.h"

#include <arpa/inet.h>
#include <unistd.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <thread>

#include "ChannelInternal.h"
#include "PPPP_DataChannel.h"
#include "PPPP_Session.h"
#include "TestSupport.h"
#include "platform/crypto/Crypto.h"
#include "sdk_p2p.h"

namespace chtest {

namespace {

int onMsg(const char* did, uint32_t type, const char* payload, uint32_t size, const char* subDid,
          uint8_t channel, void* user) {
    auto* r = static_cast<Recorder*>(user);
    {
        std::lock_guard<std::mutex> lock(r->m);
        // Counts callbacks in progress, messages and audio/video together. Finding another one
        // already inside marks the run as concurrent. The mutex is released before the yield,
        // since holding it throughout would hide any overlap.
        if (r->inside++ > 0) {
            r->concurrent = true;
        }
    }
    // Give an overlapping callback the chance to show itself.
    std::this_thread::yield();
    std::lock_guard<std::mutex> lock(r->m);
    --r->inside;
    // A state report has 56 bytes: the state in bytes 0-3 and the mode in byte 4. Any other
    // message is kept whole in msgs.
    if (type == MSG_CONN_STATUS && channel == APP_CHANNEL_FRAMED && size == 56) {
        int32_t state;
        std::memcpy(&state, payload, 4);
        r->states.push_back({did, state, static_cast<uint8_t>(payload[4])});
    } else {
        // The payload is copied because it is valid only during the call. "(null)" keeps a null
        // sub-device id distinct from an empty one.
        r->msgs.push_back({did, type, std::string(payload, size),
                           subDid != nullptr ? subDid : "(null)", channel});
    }
    r->cv.notify_all();
    return 0;
}

// Shares the inside counter with onMsg, so an audio/video callback overlapping a message callback
// is noticed too.
int onAv(const char* did, const char* frame, uint32_t size, void* user, uint8_t channel) {
    auto* r = static_cast<Recorder*>(user);
    {
        std::lock_guard<std::mutex> lock(r->m);
        if (r->inside++ > 0) {
            r->concurrent = true;
        }
    }
    std::this_thread::yield();
    std::lock_guard<std::mutex> lock(r->m);
    --r->inside;
    r->avs.push_back({did, std::string(frame, size), channel});
    r->cv.notify_all();
    return 0;
}

}  // namespace

Recorder& Recorder::instance() {
    static Recorder r;
    return r;
}

tagAPP_ENV Recorder::env() {
    // Value initialisation leaves both encryption methods at 0.
    tagAPP_ENV e{};
    e.bAutoReconnect = 1;
    e.pCbMsg = onMsg;
    e.pMsgUserData = this;
    e.pCbAv = onAv;
    e.pAvUserData = this;
    return e;
}

void Recorder::clear() {
    std::lock_guard<std::mutex> lock(m);
    states.clear();
    msgs.clear();
    avs.clear();
    // The inside counter is left alone, because a callback running now will still decrement it.
    concurrent = false;
}

// The predicate runs with m held. It may read the vectors directly but must not call statesOf or
// countState, which would lock m again. Returns false when the time runs out with the predicate
// still false.
bool Recorder::waitFor(const std::function<bool()>& pred, int timeoutMs) {
    std::unique_lock<std::mutex> lock(m);
    return cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), pred);
}

std::vector<int32_t> Recorder::statesOf(const std::string& did) {
    std::lock_guard<std::mutex> lock(m);
    std::vector<int32_t> out;
    for (const auto& s : states) {
        if (s.did == did) {
            out.push_back(s.state);
        }
    }
    return out;
}

// Also satisfied by a report that came earlier. For an id that is connected repeatedly, use
// waitStateAfter.
bool Recorder::waitState(const std::string& did, int32_t state, int timeoutMs) {
    return waitFor(
        [&] {
            for (const auto& s : states) {
                if (s.did == did && s.state == state) {
                    return true;
                }
            }
            return false;
        },
        timeoutMs);
}

size_t Recorder::countState(const std::string& did, int32_t state) {
    std::lock_guard<std::mutex> lock(m);
    size_t n = 0;
    for (const auto& s : states) {
        n += s.did == did && s.state == state;
    }
    return n;
}

// Waits for a new report rather than an old one: take `before` from countState ahead of the
// action. With before = 1, the second report of that state ends the wait.
bool Recorder::waitStateAfter(const std::string& did, int32_t state, size_t before, int timeoutMs) {
    return waitFor(
        [&] {
            // Counted here because countState would lock the mutex that waitFor already holds.
            size_t n = 0;
            for (const auto& s : states) {
                n += s.did == did && s.state == state;
            }
            return n > before;
        },
        timeoutMs);
}

// ---------------------------------------------------------------- loopback transport

namespace loop {
namespace {

enum class Kind { Fail, Peer, InProcess, Hang };
// What the transport does for one id: `code` is used by Fail and `port` by Peer.
struct Plan {
    Kind kind = Kind::Fail;
    int code = -3;
    uint16_t port = 0;
};
// Everything is guarded by m. The condition variable signals both a break and a new device handle,
// so waiters recheck their own id.
struct State {
    std::mutex m;
    std::condition_variable cv;
    std::map<std::string, Plan> plans;
    std::map<std::string, int> device;  // device-side handle of the last in-process connect
    std::map<std::string, int> count;
    std::map<std::string, bool> broken;
};
State& st() {
    static State s;
    return s;
}

// Stands in for opening a session and runs on the layer's connect thread. The plan is copied under
// the lock and carried out after releasing it, so that other ids can connect or be broken
// meanwhile.
int connect(const char* did, uint16_t, int, uint32_t, const char*) {
    Plan plan;
    {
        std::lock_guard<std::mutex> lock(st().m);
        ++st().count[did];
        // Clears a break meant for an earlier connect of this id, which would otherwise end a new
        // hang at once.
        st().broken[did] = false;
        auto it = st().plans.find(did);
        if (it == st().plans.end()) {
            return ERROR_PPPP_NO_SERVER_ENTRY;
        }
        plan = it->second;
    }
    switch (plan.kind) {
        case Kind::Fail:
            return plan.code;
        case Kind::Hang: {
            std::unique_lock<std::mutex> lock(st().m);
            // Waiting releases m, which lets breakBy set the flag. The limit of 20 seconds ends a
            // hang that nobody breaks, as a timeout.
            bool broken =
                st().cv.wait_for(lock, std::chrono::seconds(20), [&] { return st().broken[did]; });
            return broken ? ERROR_PPPP_USER_CONNECT_BREAK : ERROR_PPPP_TIME_OUT;
        }
        case Kind::Peer: {
            sockaddr_in own{};
            int skt = p2ptest::loopbackSocket(&own);
            sockaddr_in peer{};
            peer.sin_family = AF_INET;
            peer.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            peer.sin_port = htons(plan.port);
            // Opens a session straight to a UDP port on the loopback address, without any server
            // lookup.
            int h = PPPP__OpenReadySession(skt, &peer, 0, 0, 0, 1, 0, "nmy", did);
            if (h < 0) {
                // The socket is closed here only when the open failed; after a success the session
                // goes on using it.
                close(skt);
            }
            return h;
        }
        case Kind::InProcess: {
            p2ptest::SessionPair pair = p2ptest::makeSockets();
            if (!p2ptest::openSessions(pair, 0, nullptr, nullptr)) {
                return ERROR_PPPP_MAX_SESSION;
            }
            std::lock_guard<std::mutex> lock(st().m);
            // End b is published for deviceHandle before end a goes to the layer, so a test can
            // act as the device as soon as the connect returns.
            st().device[did] = pair.b;
            st().cv.notify_all();
            return pair.a;
        }
    }
    return ERROR_PPPP_TIME_OUT;
}

int breakBy(const char* did) {
    std::lock_guard<std::mutex> lock(st().m);
    st().broken[did] = true;
    // Wakes all waiters, as hanging connects of different ids share the condition variable; those
    // not broken go back to waiting.
    st().cv.notify_all();
    return 0;
}

const tagAPP_TRANSPORT kLoop = {connect, breakBy};

}  // namespace

void install() {
    APP__setTransport(&kLoop);
}
void uninstall() {
    APP__setTransport(nullptr);
}
void reset() {
    std::lock_guard<std::mutex> lock(st().m);
    st().plans.clear();
    st().device.clear();
    st().count.clear();
    st().broken.clear();
}
void failWith(const std::string& did, int code) {
    std::lock_guard<std::mutex> lock(st().m);
    st().plans[did] = {Kind::Fail, code, 0};
}
void peerAt(const std::string& did, uint16_t port) {
    std::lock_guard<std::mutex> lock(st().m);
    st().plans[did] = {Kind::Peer, 0, port};
}
void inProcess(const std::string& did) {
    std::lock_guard<std::mutex> lock(st().m);
    st().plans[did] = {Kind::InProcess, 0, 0};
    // Forgets the device end of an earlier connect, so that deviceHandle waits for the new one
    // instead of returning a stale handle.
    st().device.erase(did);
}
void hang(const std::string& did) {
    std::lock_guard<std::mutex> lock(st().m);
    st().plans[did] = {Kind::Hang, 0, 0};
}
// Waits for the connect thread to publish the device end; -1 if that does not happen in time.
int deviceHandle(const std::string& did, int timeoutMs) {
    std::unique_lock<std::mutex> lock(st().m);
    st().cv.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                     [&] { return st().device.count(did) != 0; });
    auto it = st().device.find(did);
    return it == st().device.end() ? -1 : it->second;
}
int connects(const std::string& did) {
    std::lock_guard<std::mutex> lock(st().m);
    // An id that was never connected gets a fresh entry and so counts 0.
    return st().count[did];
}

}  // namespace loop

// ---------------------------------------------------------------- bytes

bool eventually(const std::function<bool()>& pred, int timeoutMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // The predicate is tried before the deadline is looked at, so it runs at least once even with
    // a timeout of 0. No lock is held, so unlike in waitFor it may call functions that lock.
    while (!pred()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

std::string readExact(int h, int channel, size_t n, int timeoutMs) {
    std::string out(n, '\0');
    size_t got = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (got < n && std::chrono::steady_clock::now() < deadline) {
        // `want` carries the number of bytes asked for into the read and the number received out
        // of it. Slices of 100 ms let the loop check its own deadline.
        int want = static_cast<int>(n - got);
        int rc = PPPP_Read(h, static_cast<uint8_t>(channel), out.data() + got, &want, 100);
        // Added before the result is checked, because a read that times out may still have
        // delivered some bytes.
        got += static_cast<size_t>(want);
        if (rc < 0 && rc != ERROR_PPPP_TIME_OUT) {
            break;
        }
    }
    // All or nothing: if 50 of 80 bytes arrive, the result is empty and those 50 are lost to the
    // caller.
    return got == n ? out : std::string();
}

bool writeAll(int h, int channel, const std::string& bytes) {
    return PPPP_Write(h, static_cast<uint8_t>(channel), bytes.data(),
                      static_cast<int>(bytes.size())) == static_cast<int>(bytes.size());
}

std::string le32(uint32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) {
        // Lowest byte first: 0x12345678 becomes 78 56 34 12.
        s[i] = static_cast<char>(v >> (8 * i));
    }
    return s;
}

// Builds an "HH01" frame as a device would send it, at the offsets of tagMSG_HEAD: type 6, size 8,
// sub-device id 12, channel 30. Type 151 is stored as 97 00. The encryption flags stay 0, which
// marks the payload as plain.
std::string msgFrame(uint16_t type, const std::string& payload, const std::string& sub,
                     uint8_t channelByte) {
    std::string head(48, '\0');
    std::memcpy(head.data(), "HH01", 4);
    head[6] = static_cast<char>(type);
    head[7] = static_cast<char>(type >> 8);
    std::memcpy(head.data() + 8, le32(static_cast<uint32_t>(payload.size())).data(), 4);
    // Cut to the 18 bytes of the field; an id that long leaves no terminating zero.
    std::memcpy(head.data() + 12, sub.data(), std::min<size_t>(sub.size(), 18));
    head[30] = static_cast<char>(channelByte);
    return head + payload;
}

std::string avFrame(const char* tag, uint16_t codec, const std::string& payload, uint32_t seq) {
    std::string head(48, '\0');
    std::memcpy(head.data(), tag, 4);
    const uint32_t n = static_cast<uint32_t>(payload.size());
    // The payload size sits at a different offset for each head: 12 in "HH02", 8 in "HH03", 4 in
    // the remaining form. Codec and sequence number are written for "HH02" alone.
    if (std::strcmp(tag, "HH02") == 0) {
        head[4] = 127;
        head[6] = static_cast<char>(codec);
        head[7] = static_cast<char>(codec >> 8);
        std::memcpy(head.data() + 12, le32(n).data(), 4);
        std::memcpy(head.data() + 44, le32(seq).data(), 4);
    } else if (std::strcmp(tag, "HH03") == 0) {
        std::memcpy(head.data() + 8, le32(n).data(), 4);
    } else {
        std::memcpy(head.data() + 4, le32(n).data(), 4);
    }
    return head + payload;
}

// Uses the same time for t1 and t2. The digest covers the times and the key but not the flags, so
// a caller may change byte 24 or 25 afterwards without hashing again.
std::string authRecord(const std::string& key, uint32_t t, uint8_t sendAuth) {
    std::string rec(32, '\0');
    std::string text = std::to_string(t) + ":" + std::to_string(t) + ":" + key;
    uint8_t digest[16];
    UTI_md5(reinterpret_cast<const uint8_t*>(text.data()), static_cast<uint32_t>(text.size()),
            digest);
    std::memcpy(rec.data(), digest, 16);
    std::memcpy(rec.data() + 16, le32(t).data(), 4);
    std::memcpy(rec.data() + 20, le32(t).data(), 4);
    rec[24] = static_cast<char>(sendAuth);
    return rec;
}

int run(const std::string& command, std::string* out) {
    FILE* f = popen(command.c_str(), "r");
    if (f == nullptr) {
        return -1;
    }
    std::string text;
    char piece[4096];
    size_t n;
    // Reads to the end before pclose, so a command with much output does not block on a full pipe.
    while ((n = fread(piece, 1, sizeof piece, f)) > 0) {
        text.append(piece, n);
    }
    int status = pclose(f);
    if (out != nullptr) {
        *out = text;
    }
    // -1 also stands for a command that did not exit normally, such as one ended by a signal.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool makeMedia(const std::string& dir, std::string* video, std::string* audio) {
    *video = dir + "/source.h264";
    *audio = dir + "/source.aac";
    std::string ff = std::string(ZQ_FFMPEG) + " -v error -y -nostdin ";
    // Two seconds at 25 frames give 50 pictures, with a key frame at least every 25. The audio is
    // made only if the video succeeded, and 2>&1 brings ffmpeg's error text into the captured
    // output.
    return run(ff + "-f lavfi -i testsrc=size=320x240:rate=25 -t 2 -pix_fmt yuv420p " +
               "-c:v libx264 -g 25 -x264-params aud=1 -f h264 " + *video + " 2>&1") == 0 &&
           run(ff + "-f lavfi -i sine=frequency=440:sample_rate=16000 -t 2 -ac 1 -c:a aac " +
               "-f adts " + *audio + " 2>&1") == 0;
}

std::string readFile(const std::string& path) {
    // A file that cannot be opened reads as an empty string.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

void ChannelTest::SetUp() {
    rec.clear();
    loop::reset();
    // Installed before APP_init, so no connect of the test can reach the real transport.
    loop::install();
    ASSERT_EQ(APP_init(rec.env()), 0);
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "-" + info->name();
    for (char& ch : name) {
        // Names of parameterised tests contain '/', which would turn one directory into nested
        // ones.
        if (ch == '/') {
            ch = '_';
        }
    }
    dir = (std::filesystem::temp_directory_path() /
           ("sdk-channel-" + std::to_string(getpid()) + "-" + name))
              .string();
    std::filesystem::create_directories(dir);
}

void ChannelTest::TearDown() {
    // Must come first: it ends the connect and receive threads, and the transport may be swapped
    // only while no connect runs.
    APP_uninit();
    loop::uninstall();
    std::error_code ec;
    // The error_code form keeps a failed removal from throwing out of TearDown.
    std::filesystem::remove_all(dir, ec);
}

// Connects an id through a session pair and plays the device's part of the authentication. Returns
// the device-side handle, or -1 if a step fails or times out.
int ChannelTest::connectInProcess(const std::string& did, uint8_t sendAuth, std::string* authFrame,
                                  const std::string& key, uint8_t avEncrypt,
                                  const std::string& answer, bool waitConnected) {
    loop::inProcess(did);
    // Taken before the connect, so that a CONNECTED report of an earlier round does not end the
    // wait below.
    const size_t connectedBefore = rec.countState(did, E_CONN_STATUS_CONNECTED);
    std::string auth = authRecord(key, 1700000000u, sendAuth);
    auth[25] = static_cast<char>(avEncrypt);
    if (APP_connect(did.c_str(), reinterpret_cast<const uint8_t*>(key.data()),
                    static_cast<int>(key.size()), reinterpret_cast<const uint8_t*>(auth.data()), 7,
                    nullptr) != 0) {
        return -1;
    }
    int dev = loop::deviceHandle(did, 10000);
    if (dev < 0) {
        return -1;
    }
    if (sendAuth != 0) {
        // 80 bytes are the 48-byte head and the 32-byte authentication record.
        std::string frame = readExact(dev, 0, 80, 10000);
        if (authFrame != nullptr) {
            *authFrame = frame;
        }
        // The layer is waiting for this answer; its payload is the caller's choice, so a test can
        // also send a refusal.
        if (frame.size() != 80 || !writeAll(dev, 0, msgFrame(MSG_AUTH_RESP, answer))) {
            return -1;
        }
    }
    // For callers that expect a state other than CONNECTED or want to act before it is reported.
    if (!waitConnected) {
        return dev;
    }
    return rec.waitStateAfter(did, E_CONN_STATUS_CONNECTED, connectedBefore, 10000) ? dev : -1;
}

}  // namespace chtest
