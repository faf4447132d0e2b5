// The index of a recording in progress, kept beside its file so that a recording cut off by
// a crash (no index at its end) can still be finished into a playable file.
//
// While the MP4 writer records, the media data go into the file as they come; the journal
// holds how the file was set up (container, tracks and their configuration) and, for every
// sample the muxer wrote, where it lies and its timestamps. Samples are added to the journal
// only once their bytes were handed to the system, so every entry of the journal points at
// data that is in the file. An orderly close removes the journal; one that is still there
// marks a recording that never got its index.
//
// File: "." + the recording's name + ".journal", in the recording's folder. Native byte
// order: the journal never leaves the machine that wrote it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace recordjournal {

// A track as it was handed to the muxer before its header was written.
struct Track {
    int32_t codecType = 0;  // AVMediaType
    int32_t codecId = 0;    // AVCodecID
    int32_t width = 0, height = 0;
    int32_t sampleRate = 0;
    int32_t channels = 0;
    int32_t channelOrder = 0;  // AVChannelOrder
    int32_t frameSize = 0;
    int32_t bitsPerCodedSample = 0;
    int32_t timeBaseNum = 1, timeBaseDen = 1;
    int32_t rotate = 0;  // degrees, 0 when none
    std::vector<uint8_t> extradata;
};

struct Setup {
    std::string format;  // "mp4" or "mov"
    std::vector<Track> tracks;
};

// One sample as written, with the timestamps it was handed to the muxer with.
struct Sample {
    uint8_t stream = 0;
    uint8_t flags = 0;  // AV_PKT_FLAG_*
    uint32_t size = 0;
    uint64_t offset = 0;
    int64_t dts = 0, pts = 0, duration = 0;
};

std::string journalPath(const std::string& mediaPath);
// The recording a journal belongs to; empty when the name is not a journal's.
std::string mediaPathOf(const std::string& journalPath);

class Writer {
  public:
    Writer() = default;
    ~Writer();
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    // Creates the journal with the file's set-up; false when it cannot be written.
    bool open(const std::string& mediaPath, const Setup& setup);
    bool isOpen() const { return m_fd >= 0; }
    // Notes a sample whose bytes may still sit in the muxer's buffer.
    void add(const Sample& sample) { m_pending.push_back(sample); }
    // The samples noted so far reached the file: they go into the journal.
    void commit();
    // The recording was finished in order: the journal goes.
    void remove();
    // Stops writing and leaves the journal where it is.
    void close();

  private:
    int m_fd = -1;
    std::string m_path;
    std::vector<Sample> m_pending;
    std::vector<uint8_t> m_bytes;
};

struct Contents {
    Setup setup;
    std::vector<Sample> samples;  // up to the first entry that is torn or damaged
};

// Opens a journal whose recording is no longer being written, and keeps it so while the
// descriptor is open; -1 when it is missing or its recording still goes on.
int lockForRepair(const std::string& journalPath);
// Reads a journal; nothing when its set-up cannot be read.
std::optional<Contents> read(int fd);

}  // namespace recordjournal
