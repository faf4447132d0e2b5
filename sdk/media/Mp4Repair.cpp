// Finishing a recording that was cut off before its close: the samples its journal lists are
// read back from the file and written again, with the same tracks, timestamps and order,
// through the same muxer, so the result is the file an orderly stop at that point would have
// left.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
}

#include "JX_MP4.h"
#include "RecordJournal.h"

namespace {

using recordjournal::Contents;
using recordjournal::Sample;
using recordjournal::Track;

// Owns the muxer context on every return path. The I/O handle is closed first because freeing the
// context does not close it; writeRepaired normally closes it itself, which leaves pb null and
// this step idle.
struct Output {
    AVFormatContext* oc = nullptr;
    ~Output() {
        if (!oc)
            return;
        if (oc->pb)
            avio_closep(&oc->pb);
        avformat_free_context(oc);
    }
};

// Closes its descriptor on scope exit. It serves for the recording and also for the locked
// journal, which therefore stays open until the repair returns.
struct Input {
    int fd = -1;
    ~Input() {
        if (fd >= 0)
            ::close(fd);
    }
};

// Loops because pread may return fewer bytes than asked. An interrupted call is retried, while end
// of file counts as failure, so true means the whole range was filled.
bool readAt(int fd, uint8_t* out, size_t size, uint64_t offset) {
    while (size > 0) {
        ssize_t n = ::pread(fd, out, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        out += n;
        size -= size_t(n);
        offset += uint64_t(n);
    }
    return true;
}

// H.264 and H.265 pictures under Annex B parameter sets were given to the muxer as Annex B,
// which stored them length-prefixed: they go back to it as they came (both prefixes are four
// bytes).
bool wasAnnexB(const Track& t) {
    // An avcC or hvcC record starts with version byte 1, whereas Annex B data starts with a zero
    // of its start code.
    return (t.codecId == AV_CODEC_ID_H264 || t.codecId == AV_CODEC_ID_HEVC) &&
           !t.extradata.empty() && t.extradata[0] != 1;
}

void toAnnexB(uint8_t* data, size_t size) {
    size_t at = 0;
    while (size - at >= 4) {
        // The length must be taken before the next lines overwrite it with the start code.
        // Conversion is in place because both are four bytes long.
        const size_t n = (size_t(data[at]) << 24) | (size_t(data[at + 1]) << 16) |
                         (size_t(data[at + 2]) << 8) | size_t(data[at + 3]);
        data[at] = data[at + 1] = data[at + 2] = 0;
        data[at + 3] = 1;
        // A length that runs past the sample ends the walk, and the remaining bytes stay as they
        // are. The check also keeps at from passing size, so the loop's subtraction cannot wrap.
        if (n > size - at - 4)
            return;
        at += 4 + n;
    }
}

// On false the half-filled stream still belongs to oc and is freed with it.
bool addStream(AVFormatContext* oc, const Track& t) {
    AVStream* st = avformat_new_stream(oc, nullptr);
    if (!st)
        return false;
    AVCodecParameters* p = st->codecpar;
    p->codec_type = static_cast<AVMediaType>(t.codecType);
    p->codec_id = static_cast<AVCodecID>(t.codecId);
    p->width = t.width;
    p->height = t.height;
    p->sample_rate = t.sampleRate;
    if (t.codecType == AVMEDIA_TYPE_AUDIO) {
        // Mono and stereo in native order get the standard layout. Anything else keeps just its
        // channel count, since the track does not say which speakers are meant.
        if (t.channelOrder == AV_CHANNEL_ORDER_NATIVE && (t.channels == 1 || t.channels == 2)) {
            av_channel_layout_default(&p->ch_layout, t.channels);
        } else {
            p->ch_layout.order = AV_CHANNEL_ORDER_UNSPEC;
            p->ch_layout.nb_channels = t.channels;
        }
    }
    p->frame_size = t.frameSize;
    p->bits_per_coded_sample = t.bitsPerCodedSample;
    st->time_base = AVRational{t.timeBaseNum, t.timeBaseDen};
    if (!t.extradata.empty()) {
        // libavformat frees this block together with the stream, so it has to come from its own
        // allocator, and the zeroed padding is required by readers that fetch beyond the end.
        p->extradata =
            static_cast<uint8_t*>(av_mallocz(t.extradata.size() + AV_INPUT_BUFFER_PADDING_SIZE));
        if (!p->extradata)
            return false;
        std::memcpy(p->extradata, t.extradata.data(), t.extradata.size());
        p->extradata_size = static_cast<int>(t.extradata.size());
    }
    // The angle is stored twice, as a text tag and as a display matrix of nine 32-bit values. The
    // matrix takes the opposite sign: a rotate of 90 is passed on as -90.
    if (t.rotate != 0) {
        char text[16];
        std::snprintf(text, sizeof text, "%d", t.rotate);
        uint8_t* matrix =
            av_stream_new_side_data(st, AV_PKT_DATA_DISPLAYMATRIX, 9 * sizeof(int32_t));
        if (av_dict_set(&st->metadata, "rotate", text, 0) < 0 || !matrix)
            return false;
        av_display_rotation_set(reinterpret_cast<int32_t*>(matrix), -t.rotate);
    }
    return true;
}

// The samples that can be trusted: each lies wholly in the file, after the one before it.
size_t usableSamples(const Contents& c, uint64_t fileSize) {
    uint64_t end = 0;
    for (size_t i = 0; i < c.samples.size(); ++i) {
        const Sample& s = c.samples[i];
        // The size is compared with what is left behind the offset so that no sum can overflow: in
        // a file of 1000 bytes, a sample of 200 at 900 fails because only 100 remain.
        if (s.stream >= c.setup.tracks.size() || s.size == 0 || s.offset < end ||
            s.offset > fileSize || s.size > fileSize - s.offset)
            return i;
        end = s.offset + s.size;
    }
    return c.samples.size();
}

// Writes the first count samples to out and returns 0 or -3. The descriptor stays the caller's,
// and a failure can leave a partial file that the caller removes.
int writeRepaired(const Contents& c, size_t count, int in, const std::string& out) {
    Output o;
    if (avformat_alloc_output_context2(&o.oc, nullptr, c.setup.format.c_str(), out.c_str()) < 0 ||
        !o.oc)
        return -3;
    for (const Track& t : c.setup.tracks)
        if (!addStream(o.oc, t))
            return -3;
    if (avio_open(&o.oc->pb, out.c_str(), AVIO_FLAG_WRITE) < 0 ||
        avformat_write_header(o.oc, nullptr) < 0)
        return -3;
    for (unsigned i = 0; i < o.oc->nb_streams; ++i)
        if (o.oc->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO)
            o.oc->streams[i]->start_time = 0;
    AVPacket* pkt = av_packet_alloc();
    if (!pkt)
        return -3;
    int result = 0;
    for (size_t i = 0; i < count && result == 0; ++i) {
        const Sample& s = c.samples[i];
        // Leaving the loop here skips the unref below, but av_packet_free releases the data too.
        if (av_new_packet(pkt, static_cast<int>(s.size)) < 0 ||
            !readAt(in, pkt->data, s.size, s.offset)) {
            result = -3;
            break;
        }
        if (wasAnnexB(c.setup.tracks[s.stream]))
            toAnnexB(pkt->data, s.size);
        pkt->stream_index = s.stream;
        pkt->flags = s.flags;
        pkt->dts = s.dts;
        pkt->pts = s.pts;
        pkt->duration = s.duration;
        // Samples are written directly in journal order, without libavformat's interleaving queue.
        // The call does not take over the packet's data, hence the unref after each one.
        if (av_write_frame(o.oc, pkt) < 0)
            result = -3;
        av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
    if (result == 0 && av_write_trailer(o.oc) < 0)
        result = -3;
    // Closing flushes buffered data, so a full disk may only show up here; its result counts as
    // much as that of the writes.
    if (avio_closep(&o.oc->pb) < 0)
        result = -3;
    return result;
}

// Opens the finished file again by path because the muxer's handle is already closed. A read-only
// descriptor is enough for fsync.
bool syncFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

}  // namespace

// Returns 1 when repaired, 0 when there is nothing to do, -1 when the recording is missing or has
// no picture, -2 when its journal cannot be read, and -3 when writing failed. After -3 the
// recording and journal are both still there, so the repair can be tried again.
int JXMP4_RepairFile(const char* path) {
    if (!path || !*path)
        return 0;
    const std::string media = path;
    const std::string journal = recordjournal::journalPath(media);
    // Missing, or its recording is still being written (by this process or another).
    Input lock;
    lock.fd = recordjournal::lockForRepair(journal);
    if (lock.fd < 0)
        return 0;
    const std::optional<Contents> contents = recordjournal::read(lock.fd);
    // Only the journal goes; the recording is left as it is.
    if (!contents) {
        ::unlink(journal.c_str());
        return -2;
    }
    Input in;
    in.fd = ::open(media.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat ms;
    if (in.fd < 0 || ::fstat(in.fd, &ms) != 0) {
        ::unlink(journal.c_str());  // the recording itself is gone
        return -1;
    }
    const size_t count = usableSamples(*contents, static_cast<uint64_t>(ms.st_size));
    bool picture = false;
    // Indexing tracks by the sample's stream needs no check, as usableSamples stopped before any
    // entry with an unknown one. Audio alone does not count as a picture.
    for (size_t i = 0; i < count && !picture; ++i)
        picture =
            contents->setup.tracks[contents->samples[i].stream].codecType == AVMEDIA_TYPE_VIDEO;
    if (!picture) {
        // Not one picture reached the file: a recording that holds nothing is not kept.
        ::unlink(media.c_str());
        ::unlink(journal.c_str());
        return -1;
    }
    const size_t slash = media.rfind('/');
    const size_t nameAt = slash == std::string::npos ? 0 : slash + 1;
    // For /rec/a.mp4 this is /rec/.a.mp4.repair. Staying in the same folder keeps both names on
    // one file system, which rename needs to replace the recording in a single step.
    const std::string temp = media.substr(0, nameAt) + "." + media.substr(nameAt) + ".repair";
    const int written = writeRepaired(*contents, count, in.fd, temp);
    // The order matters: the copy must be complete and on disk before it takes the recording's
    // name, and the journal is deleted only after that.
    if (written != 0 || !syncFile(temp) || ::rename(temp.c_str(), media.c_str()) != 0) {
        ::unlink(temp.c_str());
        return -3;
    }
    ::unlink(journal.c_str());
    return 1;
}

// Returns how many files were repaired. The callback, which may be null, hears of repairs and
// failures but not of files skipped with 0; its path is valid only during the call.
int JXMP4_RepairFolder(const char* folder, void (*repaired)(const char*, int, void*), void* user) {
    if (!folder || !*folder)
        return 0;
    DIR* dir = ::opendir(folder);
    if (!dir)
        return 0;
    std::vector<std::string> media;
    // Names are gathered before any repair starts, because repairing creates, renames and deletes
    // entries in the folder being listed.
    while (const dirent* e = ::readdir(dir)) {
        std::string found = recordjournal::mediaPathOf(std::string(folder) + "/" + e->d_name);
        if (!found.empty())
            media.push_back(std::move(found));
    }
    ::closedir(dir);
    int count = 0;
    for (const std::string& m : media) {
        const int r = JXMP4_RepairFile(m.c_str());
        if (r == 1)
            ++count;
        if (repaired && r != 0)
            repaired(m.c_str(), r, user);
    }
    return count;
}
