// Every device command of the session object: the target, sub-device id, type and payload that
// reach the SDK, for a camera addressed directly and for a battery camera behind its gateway;
// the authentication and wake records against openssl's MD5; the talk path with an injected
// capture source, its frames checked against ffmpeg's A-law encoder.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>

#include "LiveTestSupport.h"
#include "ToolSupport.h"
#include "macos/live/TQManagement.h"
#include "macos/live/TalkAudio.h"
#include "platform/dispatch/Dispatch.h"

using namespace livetest;

namespace {

// A capture source the test feeds by hand, on its own thread like a real one.
class HandCapture : public PcmCaptureSource {
  public:
    // The fixture and each source the factory makes hold this state together, so the counts add up
    // over successive recorders and can still be read after a source has been destroyed.
    struct Shared {
        std::mutex m;
        Deliver deliver;
        uint32_t bufferBytes = 0;
        int starts = 0;
        int stops = 0;
    };
    explicit HandCapture(std::shared_ptr<Shared> s) : s_(std::move(s)) {}
    // Start always succeeds and parks the callback in the shared slot, where the fixture's
    // capture() finds it. The rate is checked here because it holds for every recorder a test
    // causes to start.
    bool start(int32_t rate, uint32_t bufferBytes, Deliver deliver) override {
        EXPECT_EQ(rate, 8000);
        std::lock_guard g(s_->m);
        s_->deliver = std::move(deliver);
        s_->bufferBytes = bufferBytes;
        ++s_->starts;
        return true;
    }
    // Emptying the slot makes a later capture() a no-op. Since successive sources share the one
    // slot, stopping an old source after starting its replacement would also silence the new one.
    void stop() override {
        std::lock_guard g(s_->m);
        s_->deliver = nullptr;
        ++s_->stops;
    }

  private:
    std::shared_ptr<Shared> s_;
};

// Three cameras cover the addressing cases: CAM is reached by its own id, BAT has type 3 and the
// parent GW, and EMPTY differs from CAM in having no qualities to choose from. The facade and the
// capture factory are process-wide hooks, so each test installs and removes them.
class Commands : public ::testing::Test {
  protected:
    void SetUp() override {
        facade_ = std::make_shared<FakeFacade>();
        Cam direct;
        direct.qualities = std::vector<QualityModel>{{"SD", "1"}, {"HD", "2"}, {"FHD", "5"}};
        facade_->set("CAM", direct);
        Cam battery;
        battery.type = "3";
        battery.parent = "GW";
        battery.key = std::string("bat-key");
        facade_->set("BAT", battery);
        Cam empty;
        // The list is set explicitly to one without entries; the table row that starts EMPTY with
        // index -1 relies on it to show which quality number is sent when there is nothing to
        // pick.
        empty.qualities = std::vector<QualityModel>{};
        facade_->set("EMPTY", empty);
        installCameraFacade(facade_);
        capture_ = std::make_shared<HandCapture::Shared>();
        // The lambda holds its own reference to the shared state, so a source made late still has
        // somewhere to write. Each call makes a new source over the same state.
        setPcmCaptureSourceFactory([c = capture_] { return std::make_unique<HandCapture>(c); });
        sdk_ = std::make_shared<RecordingSdk>();
        session_ = TQManagement::make(sdk_);
    }
    void TearDown() override {
        // The fixture gives up its session while the factory and the facade are still installed;
        // clearing both hooks afterwards keeps them from leaking into the next test.
        session_.reset();
        setPcmCaptureSourceFactory(nullptr);
        installCameraFacade(nullptr);
    }
    // Delivers one capture buffer as the capture thread would.
    void capture(const std::string& pcm) {
        // The callback is copied under the lock and called outside it. Were the lock held during
        // the call, a delivery that led to stop() would deadlock on the same mutex.
        PcmCaptureSource::Deliver deliver;
        {
            std::lock_guard g(capture_->m);
            deliver = capture_->deliver;
        }
        if (deliver) {
            // A separate thread stands in for the audio thread, and the immediate join makes the
            // call synchronous: when capture() returns, the callback has finished and its frames
            // can be counted.
            std::thread([&] {
                deliver(reinterpret_cast<const uint8_t*>(pcm.data()),
                        static_cast<uint32_t>(pcm.size()));
            }).join();
        }
    }
    // Start (264) and stop (268) of the talk path go through the same send as the audio, so the
    // frames are picked out by type 266, in the order they were sent.
    std::vector<SdkCall> talkFrames() {
        std::vector<SdkCall> out;
        for (auto& c : sdk_->callsOf("send")) {
            if (c.type == 266)
                out.push_back(c);
        }
        return out;
    }

    std::shared_ptr<FakeFacade> facade_;
    std::shared_ptr<HandCapture::Shared> capture_;
    std::shared_ptr<RecordingSdk> sdk_;
    std::shared_ptr<TQManagement> session_;
};

// One row is one call and what must come out of it. The id given to the call and the target differ
// for a camera behind a gateway: BAT goes in, GW/BAT is expected. The payload is written as two
// hex digits per byte, so a 32-bit 6 is 06000000, lowest byte first.
struct CommandRow {
    const char* name;
    std::function<int(TQManagement&, const std::string&)> op;
    const char* did;
    const char* target;  // "did" or "gateway/sub"
    int32_t type;
    const char* payloadHex;
};

// Gives zero bytes in the same hex form as the payloads, so z(14) is 28 characters long.
std::string z(int bytes) {
    return std::string(static_cast<size_t>(bytes) * 2, '0');
}

TEST_F(Commands, EveryCommandReachesTheSdkWithItsTargetTypeAndPayload) {
    using M = TQManagement;
    // Movement rows list only their two command bytes; these 14 zero bytes bring the payload to
    // 16, so "up" becomes 0100 followed by 28 zeros.
    const std::string p16 = z(14);
    // The first rows pin the choice of quality: 6 is sent as given though CAM lists only 1, 2 and
    // 5, 0 becomes the last listed number, 5, and -1 with an empty list becomes 2. A quality
    // change keeps the low byte, so 0x105 is sent as 5. Upgrade, factory reset and snapshot are
    // the exceptions for BAT: they name the camera itself, without its gateway.
    const std::vector<CommandRow> rows = {
        {"video start", [](M& m, auto& d) { return m.playVideoDeviceId(d, 6); }, "CAM", "CAM", 256,
         "06000000"},
        {"video start, last listed", [](M& m, auto& d) { return m.playVideoDeviceId(d, 0); }, "CAM",
         "CAM", 256, "05000000"},
        {"video start, empty list", [](M& m, auto& d) { return m.playVideoDeviceId(d, -1); },
         "EMPTY", "EMPTY", 256, "02000000"},
        {"video start, battery", [](M& m, auto& d) { return m.playVideoDeviceId(d, 1); }, "BAT",
         "GW/BAT", 256, "01000000"},
        {"video stop", [](M& m, auto& d) { return m.stopPlayVideoDeviceId(d); }, "CAM", "CAM", 258,
         "00000000"},
        {"video stop, battery", [](M& m, auto& d) { return m.stopPlayVideoDeviceId(d); }, "BAT",
         "GW/BAT", 258, "00000000"},
        {"audio start", [](M& m, auto& d) { return m.startPlayAudioWithDeviceId(d); }, "CAM", "CAM",
         260, ""},
        {"audio start, battery", [](M& m, auto& d) { return m.startPlayAudioWithDeviceId(d); },
         "BAT", "GW/BAT", 260, ""},
        {"audio stop", [](M& m, auto& d) { return m.stopPlayAudioWithDeviceId(d); }, "CAM", "CAM",
         262, ""},
        {"talk start", [](M& m, auto& d) { return m.startTalkWithDeviceId(d); }, "BAT", "GW/BAT",
         264, ""},
        {"talk stop", [](M& m, auto& d) { return m.stopTalkWithDeviceId(d); }, "CAM", "CAM", 268,
         ""},
        {"quality, low 8 bits", [](M& m, auto& d) { return m.changeVideoWithCameraID(d, 0x105); },
         "CAM", "CAM", 270, "05000000"},
        {"quality, battery", [](M& m, auto& d) { return m.changeVideoWithCameraID(d, 2); }, "BAT",
         "GW/BAT", 270, "02000000"},
        {"up", [](M& m, auto& d) { return m.turnPTZUpDeviceId(d); }, "CAM", "CAM", 272, "0100"},
        {"down", [](M& m, auto& d) { return m.turnPTZDownDeviceId(d); }, "CAM", "CAM", 272, "0200"},
        {"left", [](M& m, auto& d) { return m.turnPTZLeftDeviceId(d); }, "CAM", "CAM", 272, "0300"},
        {"right", [](M& m, auto& d) { return m.turnPTZRightDeviceId(d); }, "CAM", "CAM", 272,
         "0400"},
        {"up held", [](M& m, auto& d) { return m.turnPTZUpContinueDeviceId(d); }, "CAM", "CAM", 272,
         "0101"},
        {"down held", [](M& m, auto& d) { return m.turnPTZDownContinueDeviceId(d); }, "CAM", "CAM",
         272, "0201"},
        {"left held", [](M& m, auto& d) { return m.turnPTZLeftContinueDeviceId(d); }, "CAM", "CAM",
         272, "0301"},
        {"right held", [](M& m, auto& d) { return m.turnPTZRightContinueDeviceId(d); }, "CAM",
         "CAM", 272, "0401"},
        {"stop moving", [](M& m, auto& d) { return m.turnContinueStopDeviceId(d); }, "CAM", "CAM",
         272, "0001"},
        {"zoom in", [](M& m, auto& d) { return m.ZoomInStartDeviceId(d); }, "CAM", "CAM", 272,
         "6001"},
        {"zoom out", [](M& m, auto& d) { return m.ZoomOutStartDeviceId(d); }, "CAM", "CAM", 272,
         "6101"},
        {"focus in", [](M& m, auto& d) { return m.FocusInStartDeviceId(d); }, "CAM", "CAM", 272,
         "6201"},
        {"focus out", [](M& m, auto& d) { return m.FocusOutStartDeviceId(d); }, "CAM", "CAM", 272,
         "6301"},
        {"zoom/focus stop", [](M& m, auto& d) { return m.ZoomFocusStopDeviceId(d); }, "CAM", "CAM",
         272, "6401"},
        {"pan, battery", [](M& m, auto& d) { return m.turnPTZUpDeviceId(d); }, "BAT", "GW/BAT", 272,
         "0100"},
        {"long lens", [](M& m, auto& d) { return m.switchToLFocus(d); }, "CAM", "CAM", 276,
         "0100000000000000"},
        {"short lens", [](M& m, auto& d) { return m.switchToSFocus(d); }, "CAM", "CAM", 276,
         "0000000000000000"},
        {"lens, battery", [](M& m, auto& d) { return m.switchToLFocus(d); }, "BAT", "GW/BAT", 276,
         "0100000000000000"},
        {"which lens", [](M& m, auto& d) { return m.getCurrentLensWiththDeviceID(d); }, "CAM",
         "CAM", 278, "00000000"},
        {"sleep", [](M& m, auto& d) { return m.camSleep(d); }, "BAT", "GW/BAT", 146,
         "0000000000000000"},
        {"upgrade", [](M& m, auto& d) { return m.batterySingleUpgade(d); }, "BAT", "BAT", 514,
         "00000000"},
        {"factory reset", [](M& m, auto& d) { return m.batterySingleRefactory(d); }, "BAT", "BAT",
         516, "00000000"},
        {"snapshot", [](M& m, auto& d) { return m.batterySingleSnapshot(d); }, "BAT", "BAT", 518,
         "00000000"},
        {"memory card, type 3", [](M& m, auto& d) { return m.remoteTFCardToggleWithCameraID(d); },
         "BAT", "GW/BAT", 294, "0000000000000000"},
        {"memory card, direct", [](M& m, auto& d) { return m.remoteTFCardToggleWithCameraID(d); },
         "CAM", "CAM", 294, "0000000000000000"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The recorder is emptied and the result set back to 0 for each row, because the row
        // before it left two recorded sends and a refusing SDK behind.
        sdk_->clear();
        sdk_->setSendResult(0);
        EXPECT_EQ(row.op(*session_, row.did), 0);
        auto sends = sdk_->callsOf("send");
        // This check is fatal because sends[0] is read next; it also catches a command that is
        // sent twice.
        ASSERT_EQ(sends.size(), 1u);
        const auto& c = sends[0];
        // The sub-device id is optional, and only a present one adds the slash. A direct camera
        // sent with a sub-device id, even an empty one, therefore fails the comparison with plain
        // CAM.
        EXPECT_EQ(c.sub ? c.did + "/" + *c.sub : c.did, row.target);
        EXPECT_EQ(c.type, row.type);
        std::string expected = row.payloadHex;
        if (row.type == 272)
            expected += p16;
        EXPECT_EQ(hex(c.payload), expected);
        // A refusal of the layer comes back to the caller.
        sdk_->setSendResult(ERR_APP_NO_CONNECTION);
        // The same command is issued again with only the SDK's answer changed. The exact code must
        // come back, neither swallowed as success nor replaced by a general failure.
        EXPECT_EQ(row.op(*session_, row.did), ERR_APP_NO_CONNECTION);
    }
}

// These two calls are recorded under "tsend", apart from the ordinary commands. Opening for BAT
// must go to its gateway GW, while closing for CAM goes to CAM itself, and the flags differ
// between the two.
TEST_F(Commands, MemoryCardLinkUsesTheFileTransferSend) {
    EXPECT_EQ(session_->openRemoteTFTcpConnection("BAT"), 0);
    EXPECT_EQ(session_->closeRemoteTFTcpConnection("CAM"), 0);
    auto t = sdk_->callsOf("tsend");
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0].did, "GW");
    EXPECT_EQ(t[0].flags, 31);
    EXPECT_EQ(t[1].did, "CAM");
    EXPECT_EQ(t[1].flags, 15);
}

// The record is 32 bytes: a 16-byte digest, two 32-bit times, one flag byte and seven zero bytes.
// The digest covers both times and the key joined by colons; a key that itself holds colons shows
// that it is appended unescaped.
TEST_F(Commands, AuthenticationAndWakeRecordsCarryOpensslsMd5) {
    const uint32_t t = 1765000000u;
    const auto record = buildAuthRecord("k3y:with:colons", t, t, 1);
    // printf is used because a trailing newline would change the digest, and -r puts the digest
    // first in the output, which is why the first 32 characters are enough.
    const std::string md5 = runTool(
        "printf '%s' '1765000000:1765000000:k3y:with:colons' | " ZQ_OPENSSL " dgst -md5 -r");
    ASSERT_GE(md5.size(), 32u);
    EXPECT_EQ(hex(std::string(reinterpret_cast<const char*>(record.data()), 16)),
              md5.substr(0, 32));
    // The time 1765000000 is 0x6933c340, stored lowest byte first as 40c33369 and written twice.
    // The flag byte 01 is the last argument of the call.
    EXPECT_EQ(hex(std::string(reinterpret_cast<const char*>(record.data()) + 16, 16)),
              "40c3336940c33369"
              "01"
              "00000000000000");

    // The wake record: the same first 24 bytes, byte 24 zero, through the gateway.
    ASSERT_EQ(session_->wakeUpBatteryCam("BAT"), 0);
    const auto c = sdk_->callsOf("send").at(0);
    EXPECT_EQ(c.did, "GW");
    EXPECT_EQ(c.sub, "BAT");
    EXPECT_EQ(c.type, 144);
    ASSERT_EQ(c.payload.size(), 32u);
    uint32_t t1, t2;
    // The session chooses its own times, so they are read back out of the sent record and used to
    // build the expected one. memcpy avoids any assumption about the alignment of the payload.
    std::memcpy(&t1, c.payload.data() + 16, 4);
    std::memcpy(&t2, c.payload.data() + 20, 4);
    // Though the record travels to GW, the digest is made with the battery camera's own key.
    const auto again = buildAuthRecord("bat-key", t1, t2, 0);
    EXPECT_EQ(c.payload, std::string(reinterpret_cast<const char*>(again.data()), 32));
    EXPECT_EQ(hex(c.payload.substr(24)), z(8));
}

// Asking to talk only sends the request and notes the camera; recording waits for message 265,
// whose first byte must be 0. The test follows one talk from the request through framing to the
// stop.
TEST_F(Commands, TalkStartsOnlyOnAnAcceptedAnswerAndFramesEvery1280Bytes) {
    ASSERT_EQ(session_->startTalkWithDeviceId("CAM"), 0);
    EXPECT_EQ(session_->currentTalkDid(), "CAM");
    session_->handleMsgRecv("CAM", 265, "\x01", 1, nullptr, 127);
    // The queue is flushed before the count is read; without that, a start still waiting in the
    // queue would go unnoticed and the check for zero starts would prove nothing.
    session_->flushTalkQueue();
    EXPECT_EQ(capture_->starts, 0);
    session_->handleMsgRecv("CAM", 265, "\x00", 1, nullptr, 127);
    session_->flushTalkQueue();
    ASSERT_EQ(capture_->starts, 1);
    // 1280 bytes are 640 samples of 16 bits, which is 80 ms at 8000 Hz and exactly one frame.
    EXPECT_EQ(capture_->bufferBytes, 1280u);

    // 1000-byte buffers: frames after the 2nd, 3rd, 4th and 6th buffer.
    std::string pcm = sinePcm(440, 8000, 3000);
    std::vector<size_t> framesAfter;
    // Leftovers carry over between buffers: 1000 bytes make nothing, 2000 make a frame and leave
    // 720, 1720 leave 440, 1440 leave 160, 1160 make nothing, and 2160 make the fourth frame and
    // leave 880.
    for (int i = 0; i < 6; ++i) {
        capture(pcm.substr(static_cast<size_t>(i) * 1000, 1000));
        framesAfter.push_back(talkFrames().size());
    }
    EXPECT_EQ(framesAfter, (std::vector<size_t>{0, 1, 2, 3, 3, 4}));

    // Each frame: the head, then ffmpeg's A-law of the same 640 samples.
    auto dir = makeTempDir("live-talk");
    // Only the four complete frames are encoded for comparison, 4 times 1280 bytes. A-law turns
    // each 16-bit sample into one byte, hence the 2560 bytes expected back.
    writeFile(dir / "pcm", pcm.substr(0, 5120));
    const std::string alaw = runTool(std::string(ZQ_FFMPEG) +
                                     " -hide_banner -loglevel error -f s16le -ar 8000 -ac 1 -i '" +
                                     (dir / "pcm").string() + "' -f alaw -");
    ASSERT_EQ(alaw.size(), 2560u);
    auto frames = talkFrames();
    for (size_t i = 0; i < frames.size(); ++i) {
        const auto& f = frames[i];
        EXPECT_EQ(f.did, "CAM");
        // The length is checked first so that copying the 48-byte head cannot read past the
        // payload.
        ASSERT_EQ(f.payload.size(), 48u + 640u);
        tagAVHead head;
        std::memcpy(&head, f.payload.data(), 48);
        EXPECT_EQ(head.nCodecID, 258);
        EXPECT_EQ(head.param.audio.nSampleRate, 8000);
        EXPECT_EQ(head.param.audio.nChannels, 1);
        EXPECT_EQ(head.nDataSize, 640);
        EXPECT_EQ(head.nFrameType, 0);
        // The bound tells milliseconds since 1970 from seconds: a present-day time in seconds is
        // below two billion and would fail.
        EXPECT_GT(head.nTimeStamp, 1600000000000ull);
        // Frame i must equal the i-th block of 640 encoded bytes. As frames straddle the 1000-byte
        // buffers, a sample lost or repeated at a seam would show here.
        EXPECT_EQ(hex(f.payload.substr(48)), hex(alaw.substr(i * 640, 640))) << "frame " << i;
    }
    std::filesystem::remove_all(dir);

    // Stop: 268, capture ends, and a late buffer sends nothing.
    ASSERT_EQ(session_->stopTalkWithDeviceId("CAM"), 0);
    EXPECT_EQ(capture_->stops, 1);
    EXPECT_FALSE(session_->isTalking());
    EXPECT_EQ(sdk_->callsOf("send").back().type, 268);
    const size_t before = talkFrames().size();
    // The source's callback is already gone, so the session is called directly. A full 1280 bytes
    // would be enough for a frame, so silence here comes from the stop and not from a short
    // buffer.
    session_->processRecordAudioBuf(reinterpret_cast<const uint8_t*>(pcm.data()), 1280);
    EXPECT_EQ(talkFrames().size(), before);
    // Stopping ends the talk but leaves the last camera's id readable.
    EXPECT_EQ(session_->currentTalkDid(), "CAM");
}

// The answers arrive under the gateway's id with BAT as the sub-device, and the frames must go
// back out to that same pair.
TEST_F(Commands, SecondAcceptedAnswerReplacesTheRecorderAndEmptiesTheBuffer) {
    session_->startTalkWithDeviceId("BAT");
    session_->handleMsgRecv("GW", 265, "\x00", 1, "BAT", 127);
    session_->flushTalkQueue();
    capture(std::string(1000, '\0'));
    session_->handleMsgRecv("GW", 265, "\x00", 1, "BAT", 127);
    session_->flushTalkQueue();
    // One stop against two starts means the first recorder was ended and the second is still
    // running. The frame made further down also needs the old one to stop before the new one
    // starts, as both use one callback slot.
    EXPECT_EQ(capture_->starts, 2);
    EXPECT_EQ(capture_->stops, 1);
    capture(std::string(1000, '\0'));  // 1000 left over would have made a frame
    EXPECT_TRUE(talkFrames().empty());
    // With 1000 bytes waiting, another 1280 give 2280: one frame goes out and 1000 bytes stay
    // behind.
    capture(std::string(1280, '\0'));
    auto frames = talkFrames();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].did, "GW");
    EXPECT_EQ(frames[0].sub, "BAT");
}

// The size is rate times bytes per sample times seconds, with a ceiling. 8000 x 2 x 0.5 is 8000
// and is cut to 1280, while 1000 x 2 x 0.5 is 1000 and stays as it is.
TEST(RecorderBufferSize, HalfASecondCappedAt1280Bytes) {
    EXPECT_EQ(TQPcmRecorder::DeriveBufferSize(8000, 2, 0.5), 1280u);
    EXPECT_EQ(TQPcmRecorder::DeriveBufferSize(1000, 2, 0.5), 1000u);
    EXPECT_EQ(TQPcmRecorder::DeriveBufferSize(48000, 2, 0.5), 1280u);
}

}  // namespace
