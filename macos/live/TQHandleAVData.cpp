#include "macos/live/TQHandleAVData.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>
#include <filesystem>

#include "JX_AudioCodec.h"
#include "JX_MP4.h"
#include "JX_VideoCodec.h"
#include "Jpeg.h"
#include "macos/live/ColorConvert.h"
#include "macos/live/OpenALPlayer.h"
#include "macos/support/DLog.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Dispatch.h"

namespace {

// The access-unit delimiters that may lead a frame (H.264 type 9, H.265 type 35): the file
// writer reads the parameter sets from the frame's first units, and a delimiter is no sample
// data of an MP4 file. Returns the offset of the first other unit.
size_t leadingDelimiters(const uint8_t* p, size_t n, int codec) {
    size_t at = 0;
    for (;;) {
        size_t header;
        if (n - at >= 4 && p[at] == 0 && p[at + 1] == 0 && p[at + 2] == 0 && p[at + 3] == 1) {
            header = at + 4;
        } else if (n - at >= 3 && p[at] == 0 && p[at + 1] == 0 && p[at + 2] == 1) {
            header = at + 3;
        } else {
            return at;
        }
        if (header >= n) {
            return at;
        }
        const bool delimiter =
            codec == kTQCodecH265 ? ((p[header] >> 1) & 0x3F) == 35 : (p[header] & 0x1F) == 9;
        if (!delimiter) {
            return at;
        }
        size_t next = header + 1;
        while (next + 2 < n && !(p[next] == 0 && p[next + 1] == 0 && p[next + 2] == 1)) {
            ++next;
        }
        if (next + 2 >= n) {
            return at;  // a delimiter alone: left as it is
        }
        if (next > header + 1 && p[next - 1] == 0) {
            --next;  // a four-byte start code
        }
        at = next;
    }
}

template <typename T>
T readLe(const uint8_t* p) {
    T v = 0;
    for (size_t i = 0; i < sizeof(T); ++i)
        v |= static_cast<T>(p[i]) << (8 * i);
    return v;
}

void sleepMicros(int64_t us) {
    std::this_thread::sleep_for(std::chrono::microseconds(us));
}

class OpenALOutput : public TQAudioOutput {
  public:
    void setup(int32_t format, int32_t rate) override {
        player_.initOpenALWithParams(format, rate);
    }
    void play(const uint8_t* data, uint32_t length) override {
        player_.playAudioWithBuffer(data, length);
    }
    void stop() override { player_.stopPlay(); }

  private:
    OpenALPlayer player_;
};

}  // namespace

size_t TQVideoPlanes::packedSize() const {
    if (width <= 0 || high <= 0)
        return 0;
    return static_cast<size_t>(width) * high +
           2 * static_cast<size_t>(chromaWidth()) * chromaHeight();
}

void TQVideoPlanes::pack(uint8_t* out) const {
    auto rows = [&out](const uint8_t* plane, int stride, int rowBytes, int count) {
        for (int r = 0; r < count; ++r) {
            std::memcpy(out, plane + static_cast<ptrdiff_t>(r) * stride, rowBytes);
            out += rowBytes;
        }
    };
    rows(y, strideY, width, high);
    rows(u, strideU, chromaWidth(), chromaHeight());
    rows(v, strideV, chromaWidth(), chromaHeight());
}

TQVideoPlanes TQVideoPlanes::ofPacked(const uint8_t* bytes, uint64_t size, int32_t width,
                                      int32_t high) {
    TQVideoPlanes p;
    p.width = width;
    p.high = high;
    const size_t need = p.packedSize();
    if (!bytes || need == 0 || size < need)
        return {};
    const size_t luma = static_cast<size_t>(width) * high;
    const size_t chroma = static_cast<size_t>(p.chromaWidth()) * p.chromaHeight();
    p.y = bytes;
    p.u = bytes + luma;
    p.v = bytes + luma + chroma;
    p.strideY = width;
    p.strideU = p.strideV = p.chromaWidth();
    return p;
}

TQVideoPlanes TQVideoFrame::planes() const {
    if (!picture)
        return TQVideoPlanes::ofPacked(data.data(), data.size(), width, high);
    TQVideoPlanes p;
    p.y = picture->data[0];
    p.u = picture->data[1];
    p.v = picture->data[2];
    p.strideY = picture->linesize[0];
    p.strideU = picture->linesize[1];
    p.strideV = picture->linesize[2];
    p.width = width;
    p.high = high;
    p.owner = picture;
    return p;
}

void TQVideoFrame::makePacked() {
    if (!data.empty() || !picture)
        return;
    const TQVideoPlanes p = planes();
    data.resize(p.packedSize());
    p.pack(data.data());
    dataLength = data.size();
}

void TQHandleAVDataOutput::TQVideoPlanesOutput(const TQVideoPlanes& planes, uint64_t generation) {
    // One buffer per video thread, reused from picture to picture.
    thread_local TQPictureBytes packed;
    packed.resize(planes.packedSize());
    if (packed.empty())
        return;
    planes.pack(packed.data());
    TQVideoDataOutputWithData(packed.data(), packed.size(), planes.width, planes.high, generation);
}

std::optional<TQAVHead> TQAVHead::parse(const uint8_t* data, size_t size) {
    if (!data || size < kSize)
        return std::nullopt;
    TQAVHead h;
    h.codec = readLe<uint16_t>(data + 6);
    h.timestamp = readLe<uint64_t>(data + 16);
    h.frameType = data[24];
    h.fps = data[25];
    h.sequence = readLe<uint32_t>(data + 44);
    return h;
}

TQAudioSync tqAudioSyncFor(uint64_t videoPosition, uint64_t audioTimestamp) {
    int64_t d = static_cast<int64_t>(videoPosition - audioTimestamp) + 100;
    if (d < -500)
        return TQAudioSync::Wait;
    // Sound held up with the stream (a large key frame before it) arrives together with
    // pictures that are then shown at once: it is still played, from the player's queue
    // (TQSoundQueue), unless it is more than a second behind the picture.
    if (d > 1100)
        return TQAudioSync::Drop;
    return TQAudioSync::Play;
}

int64_t fabs_long(int64_t value) {
    // The most negative value has no positive counterpart: it stays the largest one.
    if (value == INT64_MIN)
        return INT64_MAX;
    return value < 0 ? -value : value;
}

int64_t tqPacingDelayMicros(int32_t fps, int64_t correctionMs, uint64_t queued) {
    if (queued >= 30)
        return -1;
    float base = fps != 0 ? static_cast<float>(1000 / fps) : 66.0f;
    float delay = base + static_cast<float>(correctionMs);
    if (queued >= 10 && queued < 20)
        delay -= 5;
    delay = std::max(delay, 0.01f);
    return static_cast<int64_t>(delay * 1000);
}

int64_t TQTickCorrection::correct(uint64_t nowMs, uint64_t positionMs) {
    if (anchorTime_ == 0) {
        anchorTime_ = nowMs;
        anchorPosition_ = positionMs;
        return 0;
    }
    int64_t c = static_cast<int64_t>(positionMs - anchorPosition_) -
                static_cast<int64_t>(nowMs - anchorTime_);
    if (c >= -200 && c <= 200)
        return c;
    anchorTime_ = 0;
    return 0;
}

TQHandleAVData::TQHandleAVData(std::string did)
    : snCode_(std::move(did)), decodeBuffer_(kAudioBufferSize), pcmBuffer_(kAudioBufferSize) {
    if (JXVideo_Create(JX_VIDEO_H264, &h264_) != 1)
        h264_ = nullptr;
    // The AAC handle comes with the camera's first AAC sound (decodeAudio).
    if (JXAudio_Create(JX_AUDIO_G711A, 8000, 1, &g711_) != 1)
        g711_ = nullptr;
}

TQHandleAVData::~TQHandleAVData() {
    stopPlayVideo();
    stopPlayAudio();
    joinVideoThreads();
    joinAudioThread();
    {
        std::unique_lock lock(workLock_);
        workDone_.wait(lock, [this] { return working_ == 0; });
    }
    stopLocalRecord();
    if (h264_)
        JXVideo_Destroy(&h264_);
    if (h265_)
        JXVideo_Destroy(&h265_);
    if (aac_) {
        JXAudio_Destroy(&aac_);
        aac_ = nullptr;
    }
    if (g711_) {
        JXAudio_Destroy(&g711_);
        g711_ = nullptr;
    }
}

void TQHandleAVData::setDelegate(std::weak_ptr<TQHandleAVDataOutput> delegate) {
    std::lock_guard lock(stateLock_);
    delegate_ = std::move(delegate);
}

void TQHandleAVData::setAudioOutput(std::unique_ptr<TQAudioOutput> output) {
    std::lock_guard lock(audioOutLock_);
    audioOut_ = std::move(output);
}

TQAudioOutput& TQHandleAVData::audioOutput() {
    // Called with audioOutLock_ held.
    if (!audioOut_)
        audioOut_ = std::make_unique<OpenALOutput>();
    return *audioOut_;
}

void TQHandleAVData::setupAudioPlayerWithBitRate(int32_t format, int32_t sampleRate) {
    sampleRate_ = sampleRate;
    std::lock_guard lock(audioOutLock_);
    audioOutput().setup(format, sampleRate);
}

void TQHandleAVData::setupDeviceParamInfo(const tagMSG_DEV_PARAM_SET* info) {
    if (!info)
        return;
    std::lock_guard lock(stateLock_);
    std::memcpy(&deviceParamInfo_, info, sizeof deviceParamInfo_);
}

std::string TQHandleAVData::snCode() const {
    std::lock_guard lock(stateLock_);
    return snCode_;
}

void TQHandleAVData::handleAVDataWithSNCode(const std::string& did, const uint8_t* data,
                                            uint32_t size) {
    {
        std::lock_guard lock(stateLock_);
        snCode_ = did;
    }
    // A packet too short for its head is no frame at all.
    if (!data || size < TQAVHead::kSize)
        return;
    TQAVPacket p;
    p.dataLength = size;
    p.data.assign(data, data + size);  // copied before the lock: the decode loop never waits on it
    p.generation = generation_.load();
    {
        std::lock_guard lock(rawLock_);
        if (rawList_.size() >= kRawListLimit) {
            rawList_.clear();
            rawAVDataCount_ = 0;
            intakeOverflowed_ = true;
            return;
        }
        rawList_.push_back(std::move(p));
        ++rawAVDataCount_;
    }
    // Woken after the unlock: a loop woken under the lock would at once sleep again on it.
    rawReady_.notify_one();
}

void TQHandleAVData::flushRawAVDataList() {
    std::lock_guard lock(rawLock_);
    rawList_.clear();
    rawAVDataCount_ = 0;
}

void TQHandleAVData::flushVideoFrameList() {
    std::deque<TQVideoFrame> dropped;
    {
        std::lock_guard lock(videoLock_);
        dropped.swap(videoList_);
        videoFrameCount_ = 0;
    }
    // The decoder's pictures go back outside the lock.
}

void TQHandleAVData::flushAudioFrameList() {
    std::lock_guard lock(audioLock_);
    audioList_.clear();
    audioFrameCount_ = 0;
}

uint64_t TQHandleAVData::getCurrentTime() {
    timeval tv{};
    gettimeofday(&tv, nullptr);
    return static_cast<uint64_t>(tv.tv_sec) * 1000 + static_cast<uint64_t>(tv.tv_usec) / 1000;
}

void TQHandleAVData::setIsChangeVideoQuality(bool change) {
    isChangeVideoQuality_ = change;
    // The decode thread re-arms its key-frame gate at its next turn.
    rearmKeyFrameGate_ = true;
}

int64_t TQHandleAVData::getAudioClock() const {
    const int64_t rate = std::max<int64_t>(sampleRate_.load(), 8000);
    const int64_t num = audioFrameNumLeft_.load() + static_cast<int64_t>(audioFrameCount_.load());
    const int64_t pts = audioClock_ - num * nSizeOfOneAudioFrame_ / (rate * 2);
    DLog("AA getAudioClock, nNum=" + std::to_string(num) + " pts=" + std::to_string(pts));
    return pts;
}

void TQHandleAVData::cleanAudioCache() {
    std::lock_guard lock(audioOutLock_);
    if (audioOut_) {
        audioOut_->stop();
        audioOut_.reset();
    }
}

void TQHandleAVData::releaseMemery() {
    released_ = true;
    // The loops use the decoders and buffers: they end first.
    stopPlayVideo();
    stopPlayAudio();
    joinVideoThreads();
    joinAudioThread();
    stopLocalRecord();
    cleanAudioCache();
    for (VideoManagerTool** v : {&h264_, &h265_})
        if (*v)
            JXVideo_Destroy(v);
    for (AudioManagerTool** a : {&aac_, &g711_}) {
        if (*a)
            JXAudio_Destroy(a);
        *a = nullptr;
    }
    std::vector<uint8_t>().swap(decodeBuffer_);
    std::vector<uint8_t>().swap(pcmBuffer_);
}

void TQHandleAVData::wakeVideoLoops() {
    // Taking each lock orders the wake-up after any waiter's check of its condition.
    { std::lock_guard lock(rawLock_); }
    rawReady_.notify_all();
    { std::lock_guard lock(videoLock_); }
    videoReady_.notify_all();
}

void TQHandleAVData::joinVideoThreads() {
    std::lock_guard lock(threadLock_);
    for (std::thread* t : {&decodeThread_, &videoThread_}) {
        if (!t->joinable())
            continue;
        if (t->get_id() == std::this_thread::get_id())
            t->detach();  // stopped from its own loop: it ends after this turn
        else
            t->join();
    }
}

void TQHandleAVData::joinAudioThread() {
    std::lock_guard lock(threadLock_);
    if (!audioThread_.joinable())
        return;
    if (audioThread_.get_id() == std::this_thread::get_id())
        audioThread_.detach();
    else
        audioThread_.join();
}

void TQHandleAVData::startPlayVideo() {
    if (isPlayingVideo_ || released_)
        return;
    joinVideoThreads();  // a previous stream's loops end before the new ones start
    uint64_t gen = ++generation_;
    flushRawAVDataList();
    flushVideoFrameList();
    pictureDecoded_ = false;
    videoPosition_ = 0;
    videoSeen_ = false;
    startSent_ = false;
    awaitingKeyFrame_ = true;
    noPictureReported_ = false;
    // Here rather than on the decode thread, whose start may come after a start sent at once.
    notePicture();
    isPlayingVideo_ = true;
    armPictureWatch(gen);
    std::lock_guard lock(threadLock_);
    decodeThread_ = std::thread([this, gen] { decodeLoop(gen); });
    videoThread_ = std::thread([this, gen] { renderVideoLoop(gen); });
}

void TQHandleAVData::streamStartSent() {
    if (!isPlayingVideo_)
        return;
    // Also a start sent again while the stream plays without a picture (a retry): the stretch
    // runs from this start and is reported again once it has lasted the bound.
    notePicture();
    startSent_ = true;
    noPictureReported_ = false;
}

void TQHandleAVData::stopPlayVideo() {
    isPlayingVideo_ = false;
    disarmPictureWatch();
    ++generation_;  // late frames of the stopped stream are never shown nor recorded
    flushRawAVDataList();
    flushVideoFrameList();
    wakeVideoLoops();
    if (isPlayingAudio_)
        stopPlayAudio();
    stopLocalRecord();
    joinVideoThreads();
}

void TQHandleAVData::startPlayAudio() {
    if (isPlayingAudio_ || released_)
        return;
    joinAudioThread();
    flushAudioFrameList();
    isPlayingAudio_ = true;
    {
        std::lock_guard lock(audioOutLock_);
        audioOutput();
    }
    uint64_t gen = generation_.load();
    std::lock_guard lock(threadLock_);
    audioThread_ = std::thread([this, gen] { renderAudioLoop(gen); });
}

void TQHandleAVData::stopPlayAudio() {
    isPlayingAudio_ = false;
    wakeAudioLoop();
    {
        std::lock_guard lock(audioOutLock_);
        if (audioOut_)
            audioOut_->stop();
    }
    flushAudioFrameList();
    joinAudioThread();
}

void TQHandleAVData::armPictureWatch(uint64_t gen) {
    auto watch = std::make_shared<PictureWatch>();
    watch->owner = this;
    watch->generation = gen;
    {
        std::lock_guard lock(watchLock_);
        pictureWatch_ = watch;
    }
    schedulePictureWatch(watch);
}

void TQHandleAVData::disarmPictureWatch() {
    std::shared_ptr<PictureWatch> watch;
    {
        std::lock_guard lock(watchLock_);
        watch.swap(pictureWatch_);
    }
    if (!watch)
        return;
    // A look under way ends first; none starts after.
    std::lock_guard lock(watch->lock);
    watch->owner = nullptr;
}

void TQHandleAVData::schedulePictureWatch(std::weak_ptr<PictureWatch> watch) {
    platform::dispatch::after(kNoPictureTick,
                              platform::dispatch::globalQueue(platform::dispatch::Priority::Low),
                              [watch] {
                                  auto w = watch.lock();
                                  if (!w)
                                      return;
                                  {
                                      std::lock_guard lock(w->lock);
                                      if (!w->owner)
                                          return;
                                      w->owner->checkNoPicture(w->generation);
                                  }
                                  schedulePictureWatch(watch);
                              });
}

void TQHandleAVData::notePicture() {
    lastPictureAt_ = platform::Clock::monotonic().time_since_epoch().count();
}

void TQHandleAVData::checkNoPicture(uint64_t gen) {
    if (!(videoSeen_ || startSent_) || noPictureReported_ || generation_ != gen || !isPlayingVideo_)
        return;
    const auto now = platform::Clock::monotonic();
    auto since = [&now](const std::atomic<int64_t>& at) {
        return now - std::chrono::steady_clock::time_point(
                         std::chrono::steady_clock::duration(at.load()));
    };
    const auto stretch = since(lastPictureAt_);
    if (stretch < kNoPictureBound)
        return;
    // Predicted frames still coming ahead of the first key frame: the camera's key-frame
    // interval, not a camera without pictures (one whose video stopped is timed as usual).
    if (awaitingKeyFrame_ && videoSeen_ && since(lastVideoAt_) < kNoPictureBound &&
        stretch < kFirstKeyFrameBound)
        return;
    if (noPictureReported_.exchange(true))
        return;
    DLog("no picture for " + std::to_string(kNoPictureBound.count()) + " ms");
    std::shared_ptr<TQHandleAVDataOutput> out;
    {
        std::lock_guard lock(stateLock_);
        out = delegate_.lock();
    }
    if (out && generation_ == gen)
        out->TQVideoUndecodable(gen);
}

void TQHandleAVData::decodeLoop(uint64_t gen) {
    pictureSinceOverflow_ = false;
    behindUntilKey_ = false;
    intakeOverflowed_ = false;
    isFirstFrame_ = true;
    frameSequence_ = -1;
    isWaitForNextIFrame_ = false;
    previousWidth_ = 0;
    lastRecordTimestamp_ = 0;
    videoLine_.reset();
    soundLine_.reset();
    {
        std::lock_guard lock(recordLock_);
        lastKeyFrameTime_ = 0;  // the new stream's line may start anywhere
    }
    while (isPlayingVideo_ && generation_ == gen) {
        TQAVPacket packet;
        {
            std::unique_lock lock(rawLock_);
            // Asleep until a packet arrives or the stream stops (both wake it, after changing
            // what the wait looks at under this lock): one wake-up per packet.
            rawReady_.wait(
                lock, [&] { return !rawList_.empty() || !isPlayingVideo_ || generation_ != gen; });
            if (!rawList_.empty()) {
                packet = std::move(rawList_.front());
                rawList_.pop_front();
                --rawAVDataCount_;
            }
        }
        // A quality change re-arms the key-frame gate before the next packet is looked at.
        if (rearmKeyFrameGate_.exchange(false)) {
            isFirstFrame_ = true;
            awaitingKeyFrame_ = true;
            frameSequence_ = -1;
            isWaitForNextIFrame_ = false;
        }
        if (packet.data.empty())
            continue;
        if (packet.generation != gen)
            continue;
        auto head = TQAVHead::parse(packet.data.data(), packet.data.size());
        if (!head)
            continue;
        uint8_t* payload = packet.data.data() + TQAVHead::kSize;
        size_t n = packet.data.size() - TQAVHead::kSize;
        keepStreamClocks(*head);
        switch (head->codec) {
            case kTQCodecH264:
            case kTQCodecH265:
                decodeVideo(*head, payload, n, gen);
                break;
            case kTQCodecG711A:
            case kTQCodecAAC:
                decodeAudio(*head, payload, n, gen);
                break;
            default:
                // Sound of a codec the pipeline neither plays nor records (G.726, ADPCM): noted,
                // so a recording leaves it out instead of waiting for it.
                if (head->codec >= JX_CODEC_ADPCM && head->codec < JX_CODEC_DATA)
                    lastAudioCodec_ = head->codec;
                break;
        }
    }
    DLog("end decode AVData...");
}

void TQHandleAVData::keepStreamClocks(TQAVHead& head) {
    // Pacing, the sound's gate and recordings all read these times: each stream's clock is
    // kept continuous here, once, whatever the camera does with it.
    const auto now = static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                               platform::Clock::monotonic().time_since_epoch())
                                               .count());
    switch (head.codec) {
        case kTQCodecH264:
        case kTQCodecH265:
            head.timestamp = videoLine_.map(head.timestamp, now);
            break;
        case kTQCodecG711A:
        case kTQCodecAAC:
            // Sound before the first picture is not played nor recorded; its line starts beside
            // the picture's.
            if (videoLine_.started())
                head.timestamp = soundLine_.map(head.timestamp, now, videoLine_.last());
            break;
        default:
            break;
    }
}

void TQHandleAVData::decodeVideo(const TQAVHead& head, const uint8_t* payload, size_t n,
                                 uint64_t gen) {
    if (!isPlayingVideo_)
        return;
    lastVideoAt_ = platform::Clock::monotonic().time_since_epoch().count();
    // The bound runs from the first video, unless a start that went out set it going already.
    if (!videoSeen_.exchange(true) && !startSent_)
        notePicture();
    // An overflowed intake dropped packets: a decoder that was giving pictures is behind, and
    // what it skips until the next key frame are pictures dropped, not missing.
    // Once behind, it stays so until the key frame, however often the intake overflows meanwhile.
    if (intakeOverflowed_.exchange(false)) {
        behindUntilKey_ = behindUntilKey_ || pictureSinceOverflow_;
        pictureSinceOverflow_ = false;
    }
    if (head.frameType == 0)
        behindUntilKey_ = false;
    const bool pictured = decodeVideoPicture(head, payload, n, gen);
    awaitingKeyFrame_ = isFirstFrame_;
    // A camera whose video keeps coming without a picture that can be shown (undecodable
    // payloads, a size past the picture buffer) is reported once; the next picture ends it. A
    // camera whose video stops is reported by the timer.
    if (pictured) {
        pictureSinceOverflow_ = true;
        notePicture();
        noPictureReported_ = false;
    } else if (behindUntilKey_) {
        notePicture();
    } else {
        checkNoPicture(gen);
    }
}

bool TQHandleAVData::decodeVideoPicture(const TQAVHead& head, const uint8_t* payload, size_t n,
                                        uint64_t gen) {
    const bool key = head.frameType == 0;
    if (head.codec == kTQCodecH265 && !h265_ && !released_ &&
        JXVideo_Create(JX_VIDEO_H265, &h265_) != 1)
        h265_ = nullptr;
    if (isFirstFrame_) {
        if (!key)
            return false;
        isFirstFrame_ = false;
    }
    VideoManagerTool* decoder = head.codec == kTQCodecH265 ? h265_ : h264_;
    if (!decoder) {
        DLog("*-8-8-8-8-8-8-decode");
        recordVideo(head, payload, n);
        return false;
    }
    int32_t s = static_cast<int32_t>(head.sequence);
    if (!(frameSequence_ < 0 || s == frameSequence_ + 1 || (s == 0 && frameSequence_ == 0)))
        isWaitForNextIFrame_ = true;
    if (key)
        isWaitForNextIFrame_ = false;
    frameSequence_ = s;

    // The decoder lends its own planes: the picture is never copied on its way to the output.
    JXVideoPicture decoded{};
    int result = 0;
    if (!isWaitForNextIFrame_ && n > 0)
        result = JXVideo_Decode2Picture(decoder, payload, 0, static_cast<int>(n), &decoded);
    std::shared_ptr<const JXVideoPicture> picture;
    if (result > 0 && decoded.opaque) {
        picture.reset(new JXVideoPicture(decoded), [](const JXVideoPicture* p) {
            JXVideoPicture owned = *p;
            JXVideo_ReleasePicture(&owned);
            delete p;
        });
        decoded = JXVideoPicture{};
    }
    const int width = picture ? picture->width : 0, height = picture ? picture->height : 0;
    TQVideoFrame frame;
    frame.width = width;
    frame.high = height;
    TQVideoPlanes shape;
    shape.width = width;
    shape.high = height;
    const size_t size = shape.packedSize();
    bool queued = false;
    if (picture && size > 0 && size <= static_cast<size_t>(kPictureBufferSize)) {
        videoEncodeType_ = head.codec;
        frame.fps = head.fps;
        frame.frameType = head.frameType;
        frame.dataLength = size;
        frame.picture = std::move(picture);
        frame.nTimeStamp = head.timestamp;
        frame.generation = gen;
        TQVideoFrame dropped;  // declared first: its picture goes back outside the lock
        {
            std::lock_guard lock(videoLock_);
            if (previousWidth_ == 0)
                previousWidth_ = width;
            bool accept = width == previousWidth_;
            if (!accept && key) {
                previousWidth_ = width;
                accept = true;
            }
            if (accept && generation_ == gen) {
                if (videoList_.size() >= kVideoListLimit) {
                    dropped = std::move(videoList_.front());
                    videoList_.pop_front();
                    --videoFrameCount_;
                }
                videoList_.push_back(std::move(frame));
                ++videoFrameCount_;
                pictureDecoded_ = true;
                queued = true;
            }
        }
        if (queued)
            videoReady_.notify_one();
    }
    // The writer learns the picture size from the first key frame it gets: record after decoding.
    recordVideo(head, payload, n);
    return queued;
}

void TQHandleAVData::recordVideo(const TQAVHead& head, const uint8_t* payload, size_t n) {
    const bool key = head.frameType == 0;
    if (key) {
        // The camera's key-frame interval, for a recording waiting for its first key frame.
        std::lock_guard lock(recordLock_);
        noteKeyFrameLocked(head.timestamp);
    }
    if (!isRecording_ || n == 0)
        return;
    uint64_t ts = head.timestamp;
    if (ts != 0 && ts < lastRecordTimestamp_)
        ts = lastRecordTimestamp_ + 1;
    lastRecordTimestamp_ = ts;
    const size_t skip = leadingDelimiters(payload, n, head.codec);
    addOneVideoFrameIntoLocalRecordFile(payload + skip, static_cast<int64_t>(n - skip), ts, key,
                                        head.codec);
}

void TQHandleAVData::decodeAudio(const TQAVHead& head, uint8_t* payload, size_t n, uint64_t gen) {
    lastAudioCodec_ = head.codec;
    if (!isPlayingAudio_ || !pictureDecoded_ || n == 0)
        return;
    const bool aac = head.codec == kTQCodecAAC;
    const size_t room = aac ? kAudioBufferSize - kAudioOffset : kAudioBufferSize;
    if (n > room)
        return;  // larger than any frame of camera audio
    if (isRecording_) {
        if (aac) {
            uint8_t framed[kAudioBufferSize];
            assembleAACHead(framed, 11, static_cast<int>(n + 7));
            std::memcpy(framed + 7, payload, n);
            addOneAudioFrameIntoLocalRecordFile(framed, static_cast<int64_t>(n + 7), head.timestamp,
                                                kTQCodecAAC);
        } else {
            addOneAudioFrameIntoLocalRecordFile(payload, static_cast<int64_t>(n), head.timestamp,
                                                kTQCodecG711A);
        }
    }
    int rate;
    {
        std::lock_guard lock(stateLock_);
        rate = deviceParamInfo_.a_nSampleRate ? deviceParamInfo_.a_nSampleRate : 8000;
    }
    int outLen = kAudioBufferSize;
    int r = 0;
    if (aac) {
        if (!aac_ && !released_ && JXAudio_Create(JX_AUDIO_AAC, 8000, 1, &aac_) != 1)
            aac_ = nullptr;
        if (!aac_)
            return;
        std::memcpy(decodeBuffer_.data() + kAudioOffset, payload, n);
        r = JXAudio_Decode2(aac_, 0, rate, decodeBuffer_.data(), 0, static_cast<int>(n),
                            pcmBuffer_.data(), 0, &outLen);
    } else {
        if (!g711_)
            return;
        std::memcpy(decodeBuffer_.data(), payload, n);
        r = JXAudio_Decode2(g711_, 1, rate, decodeBuffer_.data(), 0, static_cast<int>(n),
                            pcmBuffer_.data(), 0, &outLen);
    }
    if (r <= 0 || outLen <= 0)
        return;
    TQAudioFrame frame;
    frame.dataLength = static_cast<uint64_t>(outLen);
    frame.data.assign(pcmBuffer_.data(), pcmBuffer_.data() + outLen);
    frame.nTimeStamp = head.timestamp;
    frame.generation = gen;
    {
        std::lock_guard lock(audioLock_);
        audioList_.push_back(std::move(frame));
        ++audioFrameCount_;
    }
    audioReady_.notify_one();
}

void TQHandleAVData::renderVideoLoop(uint64_t gen) {
    while (isPlayingVideo_ && generation_ == gen) {
        TQVideoFrame frame;
        uint64_t queued = 0;
        bool have = false;
        {
            std::unique_lock lock(videoLock_);
            videoReady_.wait(lock, [&] {
                return !videoList_.empty() || !isPlayingVideo_ || generation_ != gen;
            });
            if (!videoList_.empty()) {
                frame = std::move(videoList_.front());
                videoList_.pop_front();
                --videoFrameCount_;
                queued = videoList_.size();
                have = true;
            }
        }
        if (!have || frame.generation != gen)
            continue;
        serveSnapshot(frame);
        servePreview(frame);
        std::shared_ptr<TQHandleAVDataOutput> out;
        {
            std::lock_guard lock(stateLock_);
            out = delegate_.lock();
        }
        if (out)
            out->TQVideoPlanesOutput(frame.planes(), frame.generation);
        videoPosition_ = frame.nTimeStamp;
        if (isPlayingAudio_) {
            // Sound that waited for the picture may be due now; an empty list waits for sound,
            // whose arrival wakes the loop, so it is left asleep.
            bool soundWaits;
            {
                std::lock_guard lock(audioLock_);
                soundWaits = !audioList_.empty();
            }
            if (soundWaits)
                audioReady_.notify_all();
        }
        int64_t c = tick_.correct(getCurrentTime(), frame.nTimeStamp);
        int64_t delay = tqPacingDelayMicros(frame.fps, c, queued);
        frame = TQVideoFrame{};  // the decoder's picture goes back before the pause
        if (delay > 0)
            sleepMicros(delay);
    }
    DLog("stop rendvideo Frame");
}

void TQHandleAVData::wakeAudioLoop() {
    { std::lock_guard lock(audioLock_); }
    audioReady_.notify_all();
}

void TQHandleAVData::renderAudioLoop(uint64_t gen) {
    while (isPlayingAudio_) {
        TQAudioFrame frame;
        bool play = false;
        {
            std::unique_lock lock(audioLock_);
            // Asleep while there is nothing to play, or while the first frame waits for the
            // picture: a queued frame, a picture shown by the video loop and the stop wake it.
            audioReady_.wait(lock, [&] {
                return !isPlayingAudio_ ||
                       (!audioList_.empty() &&
                        tqAudioSyncFor(videoPosition_.load(), audioList_.front().nTimeStamp) !=
                            TQAudioSync::Wait);
            });
            if (audioList_.empty())
                continue;
            TQAudioSync sync = tqAudioSyncFor(videoPosition_.load(), audioList_.front().nTimeStamp);
            if (sync == TQAudioSync::Wait && isPlayingAudio_)
                continue;  // the picture went back (a new stream): wait again
            frame = std::move(audioList_.front());
            audioList_.pop_front();
            --audioFrameCount_;
            play = sync == TQAudioSync::Play;
        }
        if (play && frame.generation >= gen) {
            std::lock_guard lock(audioOutLock_);
            if (audioOut_ && isPlayingAudio_)
                audioOut_->play(frame.data.data(), static_cast<uint32_t>(frame.dataLength));
        }
    }
    DLog("stop rendAudio Frame");
}
