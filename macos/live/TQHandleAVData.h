#pragma once
// The per-player live media pipeline: packets from the device channel are kept in a bounded
// list, decoded on a decode thread (H.264/H.265 to I420, A-law/AAC to PCM), the pictures handed
// to the output receiver at the stream's pace on a video thread and the sound played in step
// with the picture on an audio thread. The same object takes snapshots and previews of the
// stream and records it into MP4/MOV files.
//
// Every start of the video bumps a generation number; frames carry the generation they were
// decoded in and a frame of an earlier generation is never shown, snapshotted or recorded.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "JX_MP4.h"
#include "macos/live/APICommon.h"
#include "macos/live/TQStreamClock.h"

class VideoManagerTool;
class AudioManagerTool;
struct JXVideoPicture;
class MP4;
class OpenALPlayer;

// The fields of the 48-byte audio-video head that the pipeline reads.
struct TQAVHead {
    static constexpr size_t kSize = 48;
    uint16_t codec = 0;
    uint64_t timestamp = 0;  // milliseconds of device time
    uint8_t frameType = 0;   // 0 key frame
    uint8_t fps = 0;
    uint32_t sequence = 0;
    // Empty when the packet is shorter than the head.
    static std::optional<TQAVHead> parse(const uint8_t* data, size_t size);
};

// The frame head's codec numbers the pipeline plays, as the media library names them.
enum : uint16_t {
    kTQCodecH264 = JX_CODEC_H264,
    kTQCodecH265 = JX_CODEC_H265,
    kTQCodecG711A = JX_CODEC_G711A,
    kTQCodecAAC = JX_CODEC_AAC,
};

struct TQAVPacket {
    uint64_t dataLength = 0;
    std::vector<uint8_t> data;  // head + payload, as received
    uint64_t generation = 0;
};

// Leaves new elements uninitialised: a picture buffer is written whole by its producer, and
// zeroing megabytes first would only cost time and resident pages it never uses.
template <typename T>
struct TQUninitAllocator : std::allocator<T> {
    template <typename U>
    struct rebind {
        using other = TQUninitAllocator<U>;
    };
    TQUninitAllocator() = default;
    template <typename U>
    TQUninitAllocator(const TQUninitAllocator<U>&) noexcept {}
    template <typename U>
    void construct(U* p) noexcept {
        ::new (static_cast<void*>(p)) U;
    }
    template <typename U, typename... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};
using TQPictureBytes = std::vector<uint8_t, TQUninitAllocator<uint8_t>>;

// A view of one I420 picture: three planes with their row strides in bytes; the chroma planes
// are (width + 1) / 2 by (high + 1) / 2.
struct TQVideoPlanes {
    const uint8_t* y = nullptr;
    const uint8_t* u = nullptr;
    const uint8_t* v = nullptr;
    int strideY = 0, strideU = 0, strideV = 0;
    int32_t width = 0;
    int32_t high = 0;
    // When set, holding it keeps the planes valid past the call that handed them out (the
    // decoder's own picture); without it the planes are valid for that call only.
    std::shared_ptr<const void> owner;

    int chromaWidth() const { return (width + 1) / 2; }
    int chromaHeight() const { return (high + 1) / 2; }
    // Bytes of the contiguous layout: Y, then U, then V, rows without padding.
    size_t packedSize() const;
    // Writes the contiguous layout into out (packedSize() bytes).
    void pack(uint8_t* out) const;
    // The contiguous layout of `bytes` (size bytes); an empty view when they are too few.
    static TQVideoPlanes ofPacked(const uint8_t* bytes, uint64_t size, int32_t width, int32_t high);
};

// One decoded picture. The pipeline keeps the decoder's own planes (`picture`, shared, never
// copied); `data` holds the contiguous I420 layout (Y, then U, then V) where a copy was made.
struct TQVideoFrame {
    int32_t width = 0;
    int32_t high = 0;
    int32_t fps = 0;
    int32_t frameType = 0;
    int32_t videoIndex = 0;
    uint64_t dataLength = 0;
    TQPictureBytes data;
    std::shared_ptr<const JXVideoPicture> picture;
    uint64_t nTimeStamp = 0;
    uint64_t generation = 0;

    TQVideoPlanes planes() const;
    // The contiguous layout in `data` (made from the planes when it is not there yet).
    void makePacked();
};

struct TQAudioFrame {
    uint64_t dataLength = 0;
    std::vector<uint8_t> data;  // 16-bit PCM
    uint64_t nTimeStamp = 0;
    uint64_t generation = 0;
};

// The device parameter record of message 149 (32 bytes).
#pragma pack(push, 1)
struct tagMSG_DEV_PARAM_SET {
    uint16_t v_nWidth[3];
    uint16_t v_nHeight[3];
    uint16_t a_nSampleRate;
    uint8_t a_nDataBit;
    uint8_t a_nChn;
    uint8_t reserve[16];
};
#pragma pack(pop)
static_assert(sizeof(tagMSG_DEV_PARAM_SET) == 32, "the device parameter record is 32 bytes");

// What receives the decoded pictures (the player's video surface). Called on the pipeline's
// video thread, one frame at a time, in order; the bytes are valid for the call only.
class TQHandleAVDataOutput {
  public:
    virtual ~TQHandleAVDataOutput() = default;
    // The picture in the contiguous I420 layout.
    virtual void TQVideoDataOutputWithData(const uint8_t* data, uint64_t dataSize, int32_t width,
                                           int32_t high, uint64_t generation) = 0;
    // The picture as the decoder's planes: what the pipeline calls. The default packs them into
    // the contiguous layout and calls the one above; a receiver that reads planes overrides it
    // and saves that copy.
    virtual void TQVideoPlanesOutput(const TQVideoPlanes& planes, uint64_t generation);
    // No picture could be shown for `TQHandleAVData::kNoPictureBound` since the last one (or
    // since a start that went out, when none came), while video kept coming without one or
    // stopped coming, or never came at all (the session and sound may go on).
    // Called once, on the decode thread or the pipeline's timer; the next picture output ends
    // the stretch. The default does nothing.
    virtual void TQVideoUndecodable(uint64_t generation) { (void)generation; }
};

// Where decoded sound goes. The default plays through OpenAL; play blocks while the device's
// queue is full, which paces the audio thread.
class TQAudioOutput {
  public:
    virtual ~TQAudioOutput() = default;
    virtual void setup(int32_t format, int32_t rate) = 0;
    virtual void play(const uint8_t* data, uint32_t length) = 0;
    virtual void stop() = 0;
};

// What the audio thread does with the sound frame at the head of its list, given the
// timestamp of the last picture shown.
enum class TQAudioSync { Wait, Drop, Play };
TQAudioSync tqAudioSyncFor(uint64_t videoPosition, uint64_t audioTimestamp);

// The absolute value of a signed 64-bit number.
int64_t fabs_long(int64_t value);

// Pause after one picture in microseconds, or -1 for none (30 or more frames queued).
int64_t tqPacingDelayMicros(int32_t fps, int64_t correctionMs, uint64_t queued);

// The clock correction: how far the stream's timestamps ran ahead of the wall clock since the
// anchor, within +-200 ms; otherwise the anchor is dropped and 0 returned.
class TQTickCorrection {
  public:
    int64_t correct(uint64_t nowMs, uint64_t positionMs);

  private:
    uint64_t anchorTime_ = 0;
    uint64_t anchorPosition_ = 0;
};

class TQHandleAVData {
  public:
    static constexpr size_t kRawListLimit = 50;
    // Decoded pictures queued at most; the oldest unshown ones go first.
    static constexpr size_t kVideoListLimit = 40;
    static constexpr int kPictureBufferSize = 3840 * 2160 * 3 / 2;
    static constexpr int kAudioBufferSize = 4096;
    static constexpr int kAudioOffset = 7;
    // This long (by the program's clock) without a picture that can be shown makes the pipeline
    // report the stream as giving no picture: video that comes without one, video that stopped,
    // or, for a stream whose start went out to the camera, no video at all since the start (a
    // camera's first frame comes within a second or two). The stretch runs from the last
    // picture, else from the start that went out, else from the first video. A decoder that fell
    // behind (its intake overflowed and it waits for the next key frame) drops pictures: that
    // stretch is not counted as one without them.
    static constexpr std::chrono::milliseconds kNoPictureBound{5000};
    // While the camera's predicted frames keep coming and the decoder waits for the stream's
    // first key frame, the stretch may last this long instead: a camera with a long key-frame
    // interval sends its first key frame up to 25 s after the start.
    static constexpr std::chrono::milliseconds kFirstKeyFrameBound{30000};
    // How often the timer looks at the time since the last picture.
    static constexpr std::chrono::milliseconds kNoPictureTick{250};

    explicit TQHandleAVData(std::string did);
    ~TQHandleAVData();
    TQHandleAVData(const TQHandleAVData&) = delete;
    TQHandleAVData& operator=(const TQHandleAVData&) = delete;

    void setDelegate(std::weak_ptr<TQHandleAVDataOutput> delegate);
    // Replaces the OpenAL output (before startPlayAudio).
    void setAudioOutput(std::unique_ptr<TQAudioOutput> output);

    void setupAudioPlayerWithBitRate(int32_t format, int32_t sampleRate);
    void setupDeviceParamInfo(const tagMSG_DEV_PARAM_SET* info);
    // Intake of one packet; called on the device channel's receive thread.
    void handleAVDataWithSNCode(const std::string& did, const uint8_t* data, uint32_t size);

    void startPlayVideo();
    // The start of the stream now playing went out to the camera: from now on, a stream that
    // brings no picture at all is reported like one that stops (see `kNoPictureBound`).
    void streamStartSent();
    void stopPlayVideo();
    void startPlayAudio();
    void stopPlayAudio();

    void flushRawAVDataList();
    void flushVideoFrameList();
    void flushAudioFrameList();

    static uint64_t getCurrentTime();
    // Stores the flag and re-arms the key-frame gate: decoding waits for the next key frame.
    void setIsChangeVideoQuality(bool change);
    bool isChangeVideoQuality() const { return isChangeVideoQuality_.load(); }
    // The position of the sound still to be played, in milliseconds (the audio clock less the
    // queued frames).
    int64_t getAudioClock() const;
    // Stops the audio output and drops it; the next start of the sound makes a new one.
    void cleanAudioCache();
    // Stops everything and frees the decoders, their buffers, an open recording and the audio
    // output ahead of destruction. The pipeline is not used again: starts are refused after it,
    // and destruction frees nothing twice.
    void releaseMemery();

    std::string snCode() const;
    uint64_t rawAVDataCount() const { return rawAVDataCount_.load(); }
    uint64_t videoFrameCount() const { return videoFrameCount_.load(); }
    uint64_t audioFrameCount() const { return audioFrameCount_.load(); }
    int32_t sampleRate() const { return sampleRate_.load(); }
    bool isPlayingVideo() const { return isPlayingVideo_.load(); }
    bool isPlayingAudio() const { return isPlayingAudio_.load(); }
    uint64_t generation() const { return generation_.load(); }
    // Codec of the last decoded picture (2 or 3), 0 before the first.
    int videoEncodeType() const { return videoEncodeType_.load(); }

    // --- snapshots, previews, recording -----------------------------------------------------
    using SnapCallback = std::function<void(const std::string& path)>;
    // The next picture shown is saved as a JPEG in the folder; the callback gets the file path.
    void capturePicture(const std::string& folder, SnapCallback callback);
    // The next picture shown is converted to RGB24 and handed to the preview sink, which the
    // player installs (it stores the camera's preview picture).
    void saveLivePreView();
    using PreviewSink = std::function<void(const std::string& did, const std::vector<uint8_t>& rgb,
                                           int width, int height)>;
    void setPreviewSink(PreviewSink sink);
    // Writes one I420 picture as a JPEG file, created exclusively; false when it cannot.
    static bool writeJpeg(const TQVideoFrame& frame, const std::string& path);
    // The oldest queued picture, when there is one, saved as the cover picture at `path` on the
    // calling thread (JPEG for a ".jpg" name, PNG otherwise, replacing the file); the snapshot
    // callback gets the path. False when nothing is queued or the picture cannot be saved.
    bool captureLastFrame(const std::string& path);
    // A contiguous I420 picture as an RGB image; empty when it cannot be converted.
    static TQRGBImage imageWithData(const uint8_t* yuv, size_t size, int32_t width, int32_t hight);
    // folder/yyyy-MM-dd_HHmmss.jpg at the given local time, with "-1", "-2"... when taken.
    static std::string snapshotName(const std::string& folder, std::time_t when, int attempt);

    // 0 opened (or waiting for the first key frame), 1 already recording, negative failures.
    // Finishes the recordings in the folder that a crash or a kill cut off before their end
    // (see JX_MP4.h), logging each; heavy work (it rewrites each file): off the main thread.
    // Returns how many were repaired.
    static int repairCutOffRecordings(const std::string& folder);
    // A recording that has written no picture is given up when the camera's third key frame
    // since its start could not begin the file, or when the camera's video has run on without
    // a key frame for the longer of kRecordNoKeyFrameLimitMs and three of the camera's own
    // key-frame intervals, in the camera's time: its file goes and the failure handler is
    // called (on the decode thread). Cameras with frugal encoders send a key frame every 10 to
    // 20 s, so waiting for one is no failure.
    int32_t startLocalRecord(const std::string& path);
    using RecordFailedHandler = std::function<void()>;
    void setRecordFailedHandler(RecordFailedHandler handler);
    static constexpr uint64_t kRecordNoKeyFrameLimitMs = 60000;
    static constexpr int kRecordNoPictureKeyFrames = 3;
    // 0, or -1 when a recording under way is stopped before it held a picture (it leaves no
    // file).
    int32_t stopLocalRecord();
    bool isRecording() const { return isRecording_.load(); }
    std::string recordLocalPath() const;
    // Files a recording was written to, in order (the rollover adds one).
    std::vector<std::string> recordedFiles() const;
    // Rollover span of one recording file in device milliseconds.
    void setRecordSpanForTesting(uint64_t ms) { recordSpanMs_ = ms; }

    int32_t addOneVideoFrameIntoLocalRecordFile(const uint8_t* data, int64_t size,
                                                uint64_t deviceTime, bool isIFrame, int codec);
    // AAC frames come with their 7-byte ADTS head; A-law frames as received. Sound of another
    // codec than the file was opened for is left out.
    int32_t addOneAudioFrameIntoLocalRecordFile(const uint8_t* data, int64_t size,
                                                uint64_t deviceTime, int codec);

  private:
    void decodeLoop(uint64_t generation);
    void renderVideoLoop(uint64_t generation);
    void renderAudioLoop(uint64_t generation);
    // Maps the head's device time onto its stream's continuous line (decode thread).
    void keepStreamClocks(TQAVHead& head);
    void decodeVideo(const TQAVHead& head, const uint8_t* payload, size_t n, uint64_t generation);
    // True when the packet gave a picture that was queued for showing.
    bool decodeVideoPicture(const TQAVHead& head, const uint8_t* payload, size_t n,
                            uint64_t generation);
    void decodeAudio(const TQAVHead& head, uint8_t* packetPayload, size_t n, uint64_t generation);
    void recordVideo(const TQAVHead& head, const uint8_t* payload, size_t n);
    void serveSnapshot(const TQVideoFrame& frame);
    bool captureCoverPictureWithFrame(const TQVideoFrame& frame);
    void servePreview(const TQVideoFrame& frame);
    void joinVideoThreads();
    void wakeVideoLoops();
    void joinAudioThread();
    int32_t openRecordLocked(const std::string& path, int codec);
    void closeRecordLocked();
    TQAudioOutput& audioOutput();

    mutable std::mutex stateLock_;
    std::string snCode_;
    std::weak_ptr<TQHandleAVDataOutput> delegate_;
    tagMSG_DEV_PARAM_SET deviceParamInfo_{};

    std::mutex rawLock_;
    std::deque<TQAVPacket> rawList_;
    std::atomic<uint64_t> rawAVDataCount_{0};
    std::condition_variable rawReady_;  // a packet arrived or the stream stopped
    std::mutex videoLock_;
    std::deque<TQVideoFrame> videoList_;
    std::atomic<uint64_t> videoFrameCount_{0};
    std::condition_variable videoReady_;  // a picture was queued or the stream stopped
    std::mutex audioLock_;
    std::deque<TQAudioFrame> audioList_;
    std::atomic<uint64_t> audioFrameCount_{0};
    std::condition_variable audioReady_;  // a sound frame was queued or the audio stopped
    void wakeAudioLoop();

    std::mutex threadLock_;  // the loop threads themselves
    std::thread decodeThread_, videoThread_, audioThread_;

    // Decoders and buffers: touched by the decode thread only.
    VideoManagerTool* h264_ = nullptr;
    VideoManagerTool* h265_ = nullptr;
    AudioManagerTool* aac_ = nullptr;
    AudioManagerTool* g711_ = nullptr;
    std::vector<uint8_t> decodeBuffer_;
    std::vector<uint8_t> pcmBuffer_;
    bool isFirstFrame_ = true;
    int32_t frameSequence_ = -1;
    bool isWaitForNextIFrame_ = false;
    int32_t previousWidth_ = 0;
    uint64_t lastRecordTimestamp_ = 0;
    TQStreamClock videoLine_, soundLine_;
    // The time of the last picture (or of a picture dropped because the decoder was behind),
    // read by the timer as well: nanoseconds of the program's monotonic clock.
    std::atomic<int64_t> lastPictureAt_{0};
    std::atomic<bool> videoSeen_{false};  // video came since this stream started
    std::atomic<bool> startSent_{false};  // this stream's start went out to the camera
    // The time of the last video packet, like `lastPictureAt_`.
    std::atomic<int64_t> lastVideoAt_{0};
    // The key-frame gate is shut: the decoder waits for the stream's first key frame.
    std::atomic<bool> awaitingKeyFrame_{true};
    std::atomic<bool> noPictureReported_{false};
    std::atomic<bool> intakeOverflowed_{false};  // set by the intake, taken by the decode thread
    bool pictureSinceOverflow_ = false;          // decode thread only
    bool behindUntilKey_ = false;                // decode thread only
    void notePicture();
    // Reports the stretch without a picture once it has lasted the bound.
    void checkNoPicture(uint64_t gen);
    // The timer of the picture: armed while video plays, stopped (and waited for) by its end.
    struct PictureWatch {
        std::mutex lock;
        TQHandleAVData* owner = nullptr;
        uint64_t generation = 0;
    };
    std::mutex watchLock_;
    std::shared_ptr<PictureWatch> pictureWatch_;
    void armPictureWatch(uint64_t gen);
    void disarmPictureWatch();
    static void schedulePictureWatch(std::weak_ptr<PictureWatch> watch);

    std::atomic<int> videoEncodeType_{0};
    std::atomic<uint64_t> videoPosition_{0};
    std::atomic<bool> isPlayingVideo_{false};
    std::atomic<bool> isPlayingAudio_{false};
    std::atomic<bool> pictureDecoded_{false};
    std::atomic<bool> rearmKeyFrameGate_{false};
    std::atomic<bool> isChangeVideoQuality_{false};
    std::atomic<bool> released_{false};
    // Never changed: nothing feeds them (kept for getAudioClock).
    int64_t audioClock_ = 0;
    std::atomic<int64_t> audioFrameNumLeft_{0};
    int64_t nSizeOfOneAudioFrame_ = 0;
    std::atomic<uint64_t> generation_{0};
    std::atomic<int32_t> sampleRate_{8000};
    TQTickCorrection tick_;

    std::mutex audioOutLock_;
    std::unique_ptr<TQAudioOutput> audioOut_;

    // Snapshot and preview requests, served by the video thread.
    std::mutex requestLock_;
    bool isCapturePicture_ = false;
    bool isSaveLivePreview_ = false;
    std::string snapLocalPath_;
    SnapCallback snapBack_;
    PreviewSink previewSink_;
    // Snapshot and preview conversions run on threads of their own; destruction waits for them.
    void runWorker(std::function<void()> work);
    std::mutex workLock_;
    std::condition_variable workDone_;
    int working_ = 0;

    // Recording, under recordLock_.
    mutable std::mutex recordLock_;
    MP4* writer_ = nullptr;
    std::atomic<bool> isRecording_{false};
    bool writerOpen_ = false;  // the file is open (the first key frame told the codec)
    bool isFirstIFrameForRecord_ = false;
    std::string recordLocalPath_;
    std::vector<std::string> recordedFiles_;
    uint64_t recordStartTimestamp_ = 0;
    uint64_t recordSpanMs_ = 1800000;
    int recordIndex_ = 0;
    int recordAudioCodec_ = 0;
    // Pictures the writer took into the current file, and what has come since the recording
    // started without one.
    uint64_t recordPictures_ = 0;
    int recordKeyFramesWithoutPicture_ = 0;
    // The camera's time of the first video the recording saw (none yet: nullopt), and the
    // camera's key-frame interval as last measured (0 unknown; decode thread, under recordLock_).
    std::optional<uint64_t> recordFirstVideoTime_;
    uint64_t lastKeyFrameTime_ = 0;
    uint64_t keyFrameInterval_ = 0;
    void noteKeyFrameLocked(uint64_t deviceTime);
    RecordFailedHandler recordFailed_;
    // Gives up a recording that got no picture; true when it did (the caller reports it).
    bool giveUpWithoutPictureLocked(uint64_t deviceTime);
    void notePicture(int32_t written, bool keyFrame);
    int32_t addVideoFrameLocked(const uint8_t* data, int64_t size, uint64_t deviceTime,
                                bool isIFrame, int codec);
    void removeEmptyRecordFilesLocked();
    // Pictures held from the first key frame until the camera's sound tells which audio track
    // the file needs (at most kRecordHoldMs of device time).
    struct HeldFrame {
        std::vector<uint8_t> data;
        uint64_t time;
        bool key;
        int codec;
    };
    std::vector<HeldFrame> held_;
    static constexpr uint64_t kRecordHoldMs = 1000;
    int32_t openAndFlushLocked(int audioCodec);
    std::atomic<int> lastAudioCodec_{0};  // codec of the camera's sound, 0 before any
};
