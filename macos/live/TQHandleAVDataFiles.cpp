// Snapshots, previews and local recordings of the live pipeline.
#include <fcntl.h>
#include <unistd.h>

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "JX_MP4.h"
#include "JX_VideoCodec.h"
#include "Jpeg.h"
#include "macos/live/ColorConvert.h"
#include "macos/live/TQHandleAVData.h"
#include "macos/support/DLog.h"

namespace fs = std::filesystem;

namespace {

// Writes all bytes to a file created exclusively; the file is removed when anything fails.
bool writeExclusive(const std::string& path, const uint8_t* data, size_t size) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    size_t done = 0;
    while (done < size) {
        ssize_t w = ::write(fd, data + done, size - done);
        if (w <= 0) {
            ::close(fd);
            ::unlink(path.c_str());
            return false;
        }
        done += static_cast<size_t>(w);
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        ::unlink(path.c_str());
        return false;
    }
    return true;
}

std::string withSuffix(const std::string& path, int n) {
    fs::path p(path);
    return (p.parent_path() /
            (p.stem().string() + "-" + std::to_string(n) + p.extension().string()))
        .string();
}

// A contiguous I420 picture (chroma (width + 1) / 2 by (height + 1) / 2) as RGB24 through the
// SDK's conversion, the one every picture the user keeps goes through. That conversion works in
// whole 2 x 2 blocks: a picture with an odd side is converted with its last column or row
// repeated and the repeat left out. False, with nothing written, when it cannot be converted.
bool sdkRgb24(const uint8_t* yuv, size_t size, int w, int h, uint8_t* out, size_t capacity) {
    if (w <= 0 || h <= 0 || size < zqlive::i420Size(w, h) ||
        capacity < static_cast<size_t>(w) * h * 3)
        return false;
    const int ew = w + (w & 1), eh = h + (h & 1);
    std::vector<uint8_t> padded;
    const uint8_t* in = yuv;
    if (ew != w || eh != h) {
        const size_t chroma = static_cast<size_t>(ew / 2) * (eh / 2);
        padded.resize(static_cast<size_t>(ew) * eh + 2 * chroma);
        for (int row = 0; row < eh; ++row) {
            const uint8_t* src = yuv + static_cast<size_t>(std::min(row, h - 1)) * w;
            uint8_t* dst = padded.data() + static_cast<size_t>(row) * ew;
            std::memcpy(dst, src, w);
            if (ew != w)
                dst[w] = src[w - 1];
        }
        // The chroma planes already have the even picture's shape.
        std::memcpy(padded.data() + static_cast<size_t>(ew) * eh, yuv + static_cast<size_t>(w) * h,
                    2 * chroma);
        in = padded.data();
    }
    const size_t inLen = static_cast<size_t>(ew) * eh * 3 / 2;
    std::vector<uint8_t> wide;
    uint8_t* rgb = out;
    if (ew != w || eh != h) {
        wide.resize(static_cast<size_t>(ew) * eh * 3);
        rgb = wide.data();
    }
    int rgbSize = static_cast<int>(ew != w || eh != h ? wide.size() : capacity);
    if (JXVideo_YUV420toRGB24(in, static_cast<int>(inLen), rgb, &rgbSize, ew, eh) != 1)
        return false;
    if (rgb != out)
        for (int row = 0; row < h; ++row)
            std::memcpy(out + static_cast<size_t>(row) * w * 3,
                        wide.data() + static_cast<size_t>(row) * ew * 3,
                        static_cast<size_t>(w) * 3);
    return true;
}

}  // namespace

std::string TQHandleAVData::snapshotName(const std::string& folder, std::time_t when, int attempt) {
    std::tm tm{};
    localtime_r(&when, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d_%H%M%S", &tm);
    std::string name = folder + "/" + stamp;
    if (attempt > 0)
        name += "-" + std::to_string(attempt);
    return name + ".jpg";
}

namespace {

// The picture as a JPEG file's bytes; empty when it cannot be encoded.
std::vector<uint8_t> encodeJpeg(const TQVideoFrame& source) {
    TQVideoFrame packed;
    const TQVideoFrame* frame = &source;
    if (source.data.empty() && source.picture) {
        packed = source;
        packed.makePacked();
        frame = &packed;
    }
    const int w = frame->width, h = frame->high;
    if (w <= 0 || h <= 0 || frame->data.size() < zqlive::i420Size(w, h)) {
        DLog("snapshot: unsupported picture " + std::to_string(w) + "x" + std::to_string(h));
        return {};
    }
    // The camera's limited-range picture becomes RGB through the one conversion of the views,
    // then the full-range YCbCr that a JPEG file holds.
    std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3);
    if (!sdkRgb24(frame->data.data(), frame->data.size(), w, h, rgb.data(), rgb.size()))
        return {};
    const size_t cw = (w + 1) / 2, ch = (h + 1) / 2;
    std::vector<uint8_t> planes(static_cast<size_t>(w) * h + 2 * cw * ch);
    uint8_t* Y = planes.data();
    uint8_t* U = Y + static_cast<size_t>(w) * h;
    uint8_t* V = U + cw * ch;
    auto clamp8 = [](double v) {
        return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v + 0.5);
    };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint8_t* p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
            Y[static_cast<size_t>(y) * w + x] = clamp8(0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2]);
        }
    // Each chroma sample averages the pixels of its 2 x 2 square that lie inside the picture.
    for (size_t y = 0; y < ch; ++y)
        for (size_t x = 0; x < cw; ++x) {
            double r = 0, g = 0, b = 0;
            int count = 0;
            for (size_t dy = 0; dy < 2 && 2 * y + dy < static_cast<size_t>(h); ++dy)
                for (size_t dx = 0; dx < 2 && 2 * x + dx < static_cast<size_t>(w); ++dx) {
                    const uint8_t* p = &rgb[((2 * y + dy) * w + 2 * x + dx) * 3];
                    r += p[0];
                    g += p[1];
                    b += p[2];
                    ++count;
                }
            r /= count;
            g /= count;
            b /= count;
            U[y * cw + x] = clamp8(128 - 0.168736 * r - 0.331264 * g + 0.5 * b);
            V[y * cw + x] = clamp8(128 + 0.5 * r - 0.418688 * g - 0.081312 * b);
        }
    std::vector<uint8_t> jpeg(static_cast<size_t>(w) * h * 3 + 4096);
    long length = 0;
    if (YUV2Jpg(Y, U, V, w, h, 90, w, jpeg.data(), static_cast<long>(jpeg.size()), &length) != 0 ||
        length <= 0)
        return {};
    jpeg.resize(static_cast<size_t>(length));
    return jpeg;
}

// An RGB24 picture as a PNG file's bytes (8-bit RGB, no interlace, every row unfiltered).
std::vector<uint8_t> encodePng(const std::vector<uint8_t>& rgb, int w, int h) {
    std::vector<uint8_t> raw;
    raw.reserve((static_cast<size_t>(w) * 3 + 1) * h);
    for (int y = 0; y < h; ++y) {
        raw.push_back(0);
        const uint8_t* row = rgb.data() + static_cast<size_t>(y) * w * 3;
        raw.insert(raw.end(), row, row + static_cast<size_t>(w) * 3);
    }
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::vector<uint8_t> packed(packedSize);
    if (compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()), 6) !=
        Z_OK)
        return {};
    packed.resize(packedSize);
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    auto be32 = [&png](uint32_t v) {
        for (int i = 3; i >= 0; --i)
            png.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    auto chunk = [&](const char* type, const std::vector<uint8_t>& body) {
        be32(static_cast<uint32_t>(body.size()));
        const size_t start = png.size();
        png.insert(png.end(), type, type + 4);
        png.insert(png.end(), body.begin(), body.end());
        be32(static_cast<uint32_t>(
            crc32(0, png.data() + start, static_cast<uInt>(png.size() - start))));
    };
    std::vector<uint8_t> header;
    for (uint32_t v : {static_cast<uint32_t>(w), static_cast<uint32_t>(h)})
        for (int i = 3; i >= 0; --i)
            header.push_back(static_cast<uint8_t>(v >> (8 * i)));
    header.insert(header.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, no filter, no interlace
    chunk("IHDR", header);
    chunk("IDAT", packed);
    chunk("IEND", {});
    return png;
}

// Replaces the file at path with the bytes: a temporary file beside it, then a rename.
bool writeReplacing(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::string temp = path + ".tmp-XXXXXX";
    int fd = ::mkstemp(temp.data());
    if (fd < 0)
        return false;
    ::close(fd);
    ::unlink(temp.c_str());
    if (!writeExclusive(temp, bytes.data(), bytes.size()))
        return false;
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

}  // namespace

bool TQHandleAVData::writeJpeg(const TQVideoFrame& frame, const std::string& path) {
    const std::vector<uint8_t> jpeg = encodeJpeg(frame);
    return !jpeg.empty() && writeExclusive(path, jpeg.data(), jpeg.size());
}

TQRGBImage TQHandleAVData::imageWithData(const uint8_t* yuv, size_t size, int32_t width,
                                         int32_t hight) {
    if (width <= 0 || hight <= 0)
        return {};
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * hight * 3);
    if (!sdkRgb24(yuv, size, width, hight, rgb.data(), rgb.size()))
        return {};
    return APICommon::RGB888toImage(rgb.data(), width, hight);
}

bool TQHandleAVData::captureLastFrame(const std::string& path) {
    TQVideoFrame frame;
    {
        std::lock_guard lock(videoLock_);
        if (videoList_.empty())
            return false;
        frame = videoList_.front();
    }
    {
        std::lock_guard lock(requestLock_);
        snapLocalPath_ = path;
    }
    return captureCoverPictureWithFrame(frame);
}

bool TQHandleAVData::captureCoverPictureWithFrame(const TQVideoFrame& source) {
    std::string path;
    SnapCallback callback;
    {
        std::lock_guard lock(requestLock_);
        path = snapLocalPath_;
        callback = snapBack_;
    }
    if (path.empty())
        return false;
    TQVideoFrame frame = source;
    frame.makePacked();
    std::vector<uint8_t> bytes;
    if (fs::path(path).extension() == ".jpg") {
        bytes = encodeJpeg(frame);
    } else {
        const TQRGBImage image =
            imageWithData(frame.data.data(), frame.data.size(), frame.width, frame.high);
        if (!image.empty())
            bytes = encodePng(image.rgb, image.width, image.height);
    }
    if (bytes.empty())
        return false;
    const bool saved = writeReplacing(path, bytes);
    {
        std::lock_guard lock(requestLock_);
        snapLocalPath_.clear();
    }
    if (saved && callback)
        callback(path);
    return saved;
}

void TQHandleAVData::runWorker(std::function<void()> work) {
    {
        std::lock_guard lock(workLock_);
        ++working_;
    }
    std::thread([this, work = std::move(work)] {
        work();
        std::lock_guard lock(workLock_);
        --working_;
        workDone_.notify_all();
    }).detach();
}

void TQHandleAVData::capturePicture(const std::string& folder, SnapCallback callback) {
    std::lock_guard lock(requestLock_);
    snapLocalPath_ = folder;
    snapBack_ = std::move(callback);
    isCapturePicture_ = true;
}

void TQHandleAVData::saveLivePreView() {
    std::lock_guard lock(requestLock_);
    isSaveLivePreview_ = true;
}

void TQHandleAVData::setPreviewSink(PreviewSink sink) {
    std::lock_guard lock(requestLock_);
    previewSink_ = std::move(sink);
}

void TQHandleAVData::serveSnapshot(const TQVideoFrame& frame) {
    std::lock_guard lock(requestLock_);
    if (!isCapturePicture_)
        return;
    isCapturePicture_ = false;
    std::string folder = snapLocalPath_;
    SnapCallback callback = snapBack_;
    // Converted off the video thread so the picture keeps its pace.
    runWorker([frame, folder, callback] {
        if (folder.empty())
            return;
        std::time_t now = std::time(nullptr);
        for (int attempt = 0; attempt < 100; ++attempt) {
            std::string path = snapshotName(folder, now, attempt);
            std::error_code ec;
            if (fs::exists(path, ec))
                continue;
            if (writeJpeg(frame, path)) {
                if (callback)
                    callback(path);
                return;
            }
            if (!fs::exists(path, ec))  // not a name clash: the write itself failed
                break;
        }
        DLog("snapshot failed in " + folder);
    });
}

void TQHandleAVData::servePreview(const TQVideoFrame& frame) {
    std::lock_guard lock(requestLock_);
    if (!isSaveLivePreview_)
        return;
    isSaveLivePreview_ = false;
    PreviewSink sink = previewSink_;
    if (!sink)
        return;
    std::string did = snCode();
    runWorker([frame = TQVideoFrame(frame), sink, did]() mutable {
        frame.makePacked();
        std::vector<uint8_t> rgb(static_cast<size_t>(frame.width) * frame.high * 3);
        if (!sdkRgb24(frame.data.data(), frame.data.size(), frame.width, frame.high, rgb.data(),
                      rgb.size()))
            return;
        sink(did, rgb, frame.width, frame.high);
    });
}

std::string TQHandleAVData::recordLocalPath() const {
    std::lock_guard lock(recordLock_);
    return recordLocalPath_;
}

std::vector<std::string> TQHandleAVData::recordedFiles() const {
    std::lock_guard lock(recordLock_);
    return recordedFiles_;
}

int TQHandleAVData::repairCutOffRecordings(const std::string& folder) {
    return JXMP4_RepairFolder(
        folder.c_str(),
        [](const char* path, int result, void*) {
            if (result == 1)
                DLog(std::string("recording cut off before its end, repaired: ") + path);
            else if (result == -1)
                DLog(std::string("recording cut off before its first picture, removed: ") + path);
            else
                DLog(std::string("recording cut off before its end, not repaired (") +
                     std::to_string(result) + "): " + path);
        },
        nullptr);
}

int32_t TQHandleAVData::startLocalRecord(const std::string& path) {
    std::lock_guard lock(recordLock_);
    if (isRecording_)
        return 1;
    if (path.empty())
        return -1;
    // The file is claimed now so that a recording that cannot start is reported at once; the
    // writer fills it from the first key frame, which tells it the codec and the picture size.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        DLog("failed beign local record path=" + path);
        return -1;
    }
    ::close(fd);
    if (JXMP4_Create(&writer_) < 0 || !writer_) {
        if (writer_)
            JXMP4_Destroy(&writer_);
        writer_ = nullptr;
        ::unlink(path.c_str());
        return -2;
    }
    DLog("recordPath=" + path);
    recordLocalPath_ = path;
    recordedFiles_.clear();
    writerOpen_ = false;
    held_.clear();
    isFirstIFrameForRecord_ = false;
    recordStartTimestamp_ = 0;
    recordIndex_ = 0;
    recordPictures_ = 0;
    recordKeyFramesWithoutPicture_ = 0;
    recordFirstVideoTime_.reset();
    isRecording_ = true;
    return 0;
}

void TQHandleAVData::setRecordFailedHandler(RecordFailedHandler handler) {
    std::lock_guard lock(recordLock_);
    recordFailed_ = std::move(handler);
}

void TQHandleAVData::noteKeyFrameLocked(uint64_t deviceTime) {
    if (lastKeyFrameTime_ != 0 && deviceTime > lastKeyFrameTime_)
        keyFrameInterval_ = deviceTime - lastKeyFrameTime_;
    lastKeyFrameTime_ = deviceTime;
}

bool TQHandleAVData::giveUpWithoutPictureLocked(uint64_t deviceTime) {
    if (!isRecording_ || recordPictures_ > 0 || recordIndex_ > 0)
        return false;
    if (!recordFirstVideoTime_)
        recordFirstVideoTime_ = deviceTime;
    // A key frame taken and held for the sound is the file's start: no failure.
    const bool keyFramesFailed = recordKeyFramesWithoutPicture_ >= kRecordNoPictureKeyFrames;
    const uint64_t bound = std::max(kRecordNoKeyFrameLimitMs, 3 * keyFrameInterval_);
    const bool noKeyFrame = held_.empty() && deviceTime >= *recordFirstVideoTime_ + bound;
    if (!keyFramesFailed && !noKeyFrame)
        return false;
    DLog("recording got no picture, given up: " + recordLocalPath_);
    held_.clear();
    isRecording_ = false;
    recordStartTimestamp_ = 0;
    closeRecordLocked();
    return true;
}

int32_t TQHandleAVData::openRecordLocked(const std::string& requested, int codec) {
    std::string path = requested;
    // An H.265 picture goes into a QuickTime file; name it so.
    if (codec == kTQCodecH265 && fs::path(path).extension() == ".mp4") {
        std::string mov = fs::path(path).replace_extension(".mov").string();
        ::unlink(path.c_str());  // the placeholder claimed at start
        int fd = ::open(mov.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0)
            return -1;
        ::close(fd);
        path = mov;
    }
    tagMSG_DEV_PARAM_SET p;
    {
        std::lock_guard lock(stateLock_);
        p = deviceParamInfo_;
    }
    int width = 0, height = 0;
    {
        std::lock_guard lock(videoLock_);
        if (!videoList_.empty()) {
            width = videoList_.back().width;
            height = videoList_.back().high;
        }
    }
    if (width == 0) {
        width = p.v_nWidth[0];
        height = p.v_nHeight[0];
    }
    int rate = p.a_nSampleRate ? p.a_nSampleRate : 8000;
    int channels = p.a_nChn ? p.a_nChn : 1;
    // A-law sound is turned into AAC by the writer itself; before the camera's sound has said
    // its codec, AAC. Sound of any other codec cannot be written as these cameras send it: the
    // recording holds the picture alone, and says so.
    const int heard = lastAudioCodec_;
    int audio = heard == kTQCodecG711A ? kTQCodecG711A : kTQCodecAAC;
    if (heard != 0 && heard != kTQCodecG711A && heard != kTQCodecAAC) {
        DLog("the camera's sound (codec " + std::to_string(heard) +
             ") cannot be recorded: the recording holds the picture only");
        audio = 0;
    }
    int r =
        JXMP4_OpenMp4File(writer_, path.c_str(), width, height, codec, rate, channels, audio, 0);
    if (r < 0) {
        DLog("failed beign local record path=" + path);
        return r;
    }
    if (path != requested)
        DLog("recordPath=" + path);
    recordLocalPath_ = path;
    recordedFiles_.push_back(path);
    writerOpen_ = true;
    recordAudioCodec_ = audio;
    return 0;
}

void TQHandleAVData::closeRecordLocked() {
    if (writer_) {
        if (writerOpen_)
            JXMP4_CloseMp4File(writer_);
        JXMP4_Destroy(&writer_);
        writer_ = nullptr;
    }
    removeEmptyRecordFilesLocked();
    writerOpen_ = false;
}

void TQHandleAVData::removeEmptyRecordFilesLocked() {
    // A recording that never got a picture leaves no empty file behind: neither the name
    // claimed at the start nor a file the writer never began.
    std::vector<std::string> paths = recordedFiles_;
    paths.push_back(recordLocalPath_);
    for (const std::string& path : paths) {
        std::error_code ec;
        if (!path.empty() && fs::is_regular_file(path, ec) && fs::file_size(path, ec) == 0 && !ec)
            fs::remove(path, ec);
    }
}

int32_t TQHandleAVData::stopLocalRecord() {
    std::lock_guard lock(recordLock_);
    const bool wasRecording = isRecording_;
    if (isRecording_ && !writerOpen_ && !held_.empty())
        openAndFlushLocked(0);  // the pictures held so far are not lost
    // A rollover happens only after a file full of pictures.
    const bool kept = recordPictures_ > 0 || recordIndex_ > 0;
    isRecording_ = false;
    recordStartTimestamp_ = 0;
    closeRecordLocked();
    // Stopped before its first picture (no key frame yet, or a camera that sent nothing): no
    // file is left, and the caller must not tell the user one was kept.
    return wasRecording && !kept ? -1 : 0;
}

int32_t TQHandleAVData::openAndFlushLocked(int audioCodec) {
    if (audioCodec)
        lastAudioCodec_ = audioCodec;
    std::vector<HeldFrame> held = std::move(held_);
    held_.clear();
    if (held.empty())
        return 0;
    if (openRecordLocked(recordLocalPath_, held.front().codec) < 0) {
        isRecording_ = false;
        closeRecordLocked();
        return -1;
    }
    recordStartTimestamp_ = held.front().time;
    for (const HeldFrame& f : held)
        notePicture(JXMP4_AddVideoFrame(writer_, f.data.data(), 0, static_cast<int>(f.data.size()),
                                        static_cast<uint32_t>(f.time), f.key ? 1 : 0),
                    f.key);
    return 0;
}

void TQHandleAVData::notePicture(int32_t written, bool keyFrame) {
    // The writer answers 0 only once its file has begun: from there on the file holds a picture.
    if (written == 0)
        ++recordPictures_;
    else if (keyFrame && recordPictures_ == 0)
        ++recordKeyFramesWithoutPicture_;
}

int32_t TQHandleAVData::addOneVideoFrameIntoLocalRecordFile(const uint8_t* data, int64_t size,
                                                            uint64_t deviceTime, bool isIFrame,
                                                            int codec) {
    RecordFailedHandler failed;
    int32_t result = 0;
    {
        std::lock_guard lock(recordLock_);
        result = addVideoFrameLocked(data, size, deviceTime, isIFrame, codec);
        if (giveUpWithoutPictureLocked(deviceTime))
            failed = recordFailed_;
    }
    if (failed)
        failed();
    return result;
}

int32_t TQHandleAVData::addVideoFrameLocked(const uint8_t* data, int64_t size, uint64_t deviceTime,
                                            bool isIFrame, int codec) {
    if (!isRecording_ || !writer_)
        return 0;
    if (!writerOpen_) {
        if (held_.empty() && !isIFrame)
            return 0;  // the file starts at a key frame
        held_.push_back({std::vector<uint8_t>(data, data + size), deviceTime, isIFrame, codec});
        // Sound known (or none to wait for): open now; otherwise hold the pictures a while.
        bool wait = lastAudioCodec_ == 0 && isPlayingAudio_ &&
                    deviceTime < held_.front().time + kRecordHoldMs;
        if (wait)
            return 0;
        return openAndFlushLocked(0);
    }
    if (recordStartTimestamp_ == 0)
        recordStartTimestamp_ = deviceTime;
    if (deviceTime > recordStartTimestamp_ + recordSpanMs_ && isIFrame) {
        // Rollover: this file is finished and the next one starts with this key frame.
        JXMP4_CloseMp4File(writer_);
        writerOpen_ = false;
        std::string next = withSuffix(recordedFiles_.front(), ++recordIndex_);
        int fd = ::open(next.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0)
            ::close(fd);
        if (fd < 0 || openRecordLocked(next, codec) < 0) {
            isRecording_ = false;
            recordLocalPath_ = next;
            closeRecordLocked();
            return -1;
        }
        recordStartTimestamp_ = deviceTime;
        recordPictures_ = 0;
    }
    const int32_t written =
        JXMP4_AddVideoFrame(writer_, data, 0, static_cast<int>(size),
                            static_cast<uint32_t>(deviceTime), isIFrame ? 1 : 0);
    notePicture(written, isIFrame);
    return written;
}

int32_t TQHandleAVData::addOneAudioFrameIntoLocalRecordFile(const uint8_t* data, int64_t size,
                                                            uint64_t deviceTime, int codec) {
    std::lock_guard lock(recordLock_);
    if (!isRecording_ || !writer_)
        return 0;
    if (!writerOpen_ && !held_.empty() && openAndFlushLocked(codec) < 0)
        return -1;
    if (!writerOpen_ || codec != recordAudioCodec_)
        return 0;
    return JXMP4_AddAudioFrame(writer_, data, 0, static_cast<int>(size),
                               static_cast<uint32_t>(deviceTime));
}
