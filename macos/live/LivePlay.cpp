/*
 * Ties one camera's target, media pipeline and sink together. Commands that need a pipeline go
 * through pipeline(), which builds and wires it on first use; stops and queries use
 * existingPipeline(), so they build nothing. Device messages enter at onMessage, are matched
 * against the feed's target and then set up the pipeline or notify the sink, while frames bypass
 * this code and reach the pipeline through the feed. The mutex lock_ guards the pipeline pointer
 * and the registration state; the target lives in the feed under the feed's own lock.
 */
#include "macos/live/LivePlay.h"

#include <cstdio>
#include <cstring>

#include "macos/live/ZQConnectionManager.h"
#include "macos/support/DLog.h"

// For example, 16 bits at 4000 Hz gives {0x1101, 8000}, and 8 bits at 11025 Hz gives {0x1100,
// 11025}.
LiveAudioSetup liveAudioSetupFor(int bits, int sampleRate) {
    return {bits == 16 ? 0x1101 : 0x1100, sampleRate < 8000 ? 8000 : sampleRate};
}

LivePlay::LivePlay(std::weak_ptr<LivePictureSink> sink) : sink_(std::move(sink)) {}

LivePlay::~LivePlay() {
    // The manager may still share the feed after the play is gone, so the feed must let go of the
    // pipeline here, or it would keep it alive and go on passing it frames.
    feed_->setPipeline(nullptr);
    end();
}

// Only the routing changes: a pipeline that already exists keeps the id it was made with, so set
// the target before the first call that makes one.
void LivePlay::setTarget(LivePlayTarget target) {
    feed_->setTarget(std::move(target));
}

LivePlayTarget LivePlay::target() const {
    return feed_->target();
}

TQHandleAVData& LivePlay::pipeline() {
    // Held through the whole setup, so two threads asking at once get the same pipeline, fully
    // wired. cameraID() takes the feed's lock inside this one; keep that order.
    std::lock_guard guard(lock_);
    if (!pipeline_) {
        pipeline_ = std::make_shared<TQHandleAVData>(cameraID());
        pipeline_->setDelegate(sink_);
        // The preview is the shown camera's: for a camera behind a base station the pipeline's
        // own id is the station's, whose channel carries the pictures.
        std::weak_ptr<LivePlay> weak = weak_from_this();
        std::weak_ptr<LivePictureSink> sink = sink_;
        // The play is captured weakly because a strong capture would close a ring, play to
        // pipeline to callback to play, and none of them would be freed.
        pipeline_->setPreviewSink([weak, sink](const std::string& did,
                                               const std::vector<std::uint8_t>& rgb, int width,
                                               int height) {
            const auto to = sink.lock();
            if (!to)
                return;
            const auto self = weak.lock();
            // The target is read for each picture, so a changed target shows at once; the
            // pipeline's did is the fallback when the play is gone or its target has no id.
            const std::string played = self ? self->cameraID() : std::string();
            to->livePreview(played.empty() ? did : played, rgb, width, height);
        });
        pipeline_->setRecordFailedHandler([sink] {
            if (auto to = sink.lock())
                to->liveRecordFailed();
        });
        feed_->setPipeline(pipeline_);
    }
    return *pipeline_;
}

std::shared_ptr<TQHandleAVData> LivePlay::existingPipeline() const {
    std::lock_guard guard(lock_);
    return pipeline_;
}

bool LivePlay::attach(const std::shared_ptr<ZQConnectionManager>& manager) {
    if (!manager)
        return false;
    {
        std::lock_guard guard(lock_);
        if (isAddCallBack_)
            return false;
        // Claimed under the lock before registering, so of two simultaneous calls only one goes
        // on. The manager is then called with the lock released.
        isAddCallBack_ = true;
        registeredWith_ = manager;
    }
    // The callbacks hold the play, which lives until they are removed.
    std::shared_ptr<LivePlay> held = shared_from_this();
    manager->addMsgObserver(held, [held](const char* did, uint32_t type, const char* msg,
                                         uint32_t size, const char* subDid, int32_t) {
        held->onMessage(did, type, msg, size, subDid);
    });
    // The camera's frames go from the connection manager to the pipeline through the feed.
    manager->addLiveFeed(held, feed_);
    return true;
}

void LivePlay::detach() {
    std::shared_ptr<ZQConnectionManager> manager;
    {
        std::lock_guard guard(lock_);
        isAddCallBack_ = false;
        // Only a weak reference is kept, so a manager that is already gone leaves nothing to
        // remove.
        manager = registeredWith_.lock();
        registeredWith_.reset();
    }
    if (manager)
        manager->removeDataCallBack(shared_from_this());
}

bool LivePlay::isAddCallBack() const {
    std::lock_guard guard(lock_);
    return isAddCallBack_;
}

void LivePlay::onMessage(const char* did, std::uint32_t type, const char* msg, std::uint32_t size,
                         const char* subDid) {
    if (!feed_->messageIsForTarget(did, subDid))
        return;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(msg);
    switch (type) {
        case 145: {  // wake answer
            if (size < 1 || bytes == nullptr)
                return;
            char line[48];
            std::snprintf(line, sizeof line, "WAKEUP resp result:%d", bytes[0]);
            DLog(line);
            if (bytes[0] == 0) {
                if (auto to = sink_.lock())
                    to->liveCameraWoke(cameraID());
            }
            return;
        }
        case 149: {  // device parameters
            if (size < sizeof(tagMSG_DEV_PARAM_SET) || bytes == nullptr)
                return;
            tagMSG_DEV_PARAM_SET info;
            // Copied out rather than cast in place, since the message buffer need not be aligned
            // for the struct.
            std::memcpy(&info, bytes, sizeof info);
            if (auto p = existingPipeline())
                p->setupDeviceParamInfo(&info);
            return;
        }
        case 153: {  // connection state
            if (size < 4 || bytes == nullptr)
                return;
            std::int32_t state = 0;
            std::memcpy(&state, bytes, 4);
            DLog("connect state " + std::to_string(state));
            return;
        }
        case 261: {  // audio format
            if (size < 8 || bytes == nullptr)
                return;
            // The rate is little-endian: bytes 0x40, 0x1F give 64 + 31 * 256 = 8000. Byte 7 is
            // read below for the log, hence the minimum size of 8.
            const int rate = bytes[4] | (bytes[5] << 8);
            const int bits = bytes[6];
            const LiveAudioSetup setup = liveAudioSetupFor(bits, rate);
            if (auto p = existingPipeline())
                p->setupAudioPlayerWithBitRate(setup.format, setup.sampleRate);
            // The sink gets the rate as reported, not the one raised to 8000 for the player.
            if (auto to = sink_.lock())
                to->liveSoundFormat(bits, rate);
            char line[96];
            std::snprintf(line, sizeof line, "AA_audioformat:%d audioSampleRate:%d channel:%d",
                          bits, rate, bytes[7]);
            DLog(line);
            return;
        }
        default:
            return;
    }
}

void LivePlay::startVideo() {
    pipeline().startPlayVideo();
}

void LivePlay::stopVideo() {
    if (auto p = existingPipeline())
        p->stopPlayVideo();
}

void LivePlay::startSound() {
    pipeline().startPlayAudio();
}

void LivePlay::stopSound() {
    if (auto p = existingPipeline())
        p->stopPlayAudio();
}

void LivePlay::end() {
    if (auto p = existingPipeline()) {
        // The callbacks go before the loops stop, so nothing produced while stopping reaches the
        // sink. pipeline() wires them only on creation, so starting again after this does not
        // bring them back.
        p->setDelegate({});
        p->setPreviewSink({});
        p->setRecordFailedHandler({});
        p->stopPlayVideo();
        p->stopPlayAudio();
    }
}

void LivePlay::capturePicture(const std::string& folder, TQHandleAVData::SnapCallback callback) {
    pipeline().capturePicture(folder, std::move(callback));
}

void LivePlay::savePreview() {
    pipeline().saveLivePreView();
}

std::int32_t LivePlay::startRecord(const std::string& path) {
    return pipeline().startLocalRecord(path);
}

std::int32_t LivePlay::stopRecord() {
    auto p = existingPipeline();
    return p ? p->stopLocalRecord() : 0;
}

bool LivePlay::isRecording() const {
    auto p = existingPipeline();
    return p && p->isRecording();
}
