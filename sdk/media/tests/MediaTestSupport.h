// Helpers shared by the media tests: temporary folders, running ffmpeg and
// ffprobe, and splitting Annex B streams into NAL units and access units.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace mediatest {

using Bytes = std::vector<uint8_t>;

// A folder under /tmp, removed with everything in it.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return m_path; }
    std::string file(const std::string& name) const { return m_path + "/" + name; }

  private:
    std::string m_path;
};

// Runs a shell command; returns its standard output. *status gets the exit code.
std::string run(const std::string& cmd, int* status = nullptr);
std::string ffmpeg();
std::string ffprobe();
// Runs ffmpeg with the arguments; false when it failed.
bool ffmpegRun(const std::string& args);
nlohmann::json ffprobeJson(const std::string& args);

Bytes readFile(const std::string& path);
void writeFile(const std::string& path, const Bytes& data);

struct Nal {
    size_t start;    // offset of the start code
    size_t payload;  // offset of the NAL header
    size_t end;      // offset past the unit (trailing zeros excluded)
};
std::vector<Nal> splitNals(const uint8_t* data, size_t size);
inline std::vector<Nal> splitNals(const Bytes& b) {
    return splitNals(b.data(), b.size());
}
// Payloads (header included, start codes excluded) of the NAL units.
std::vector<Bytes> nalPayloads(const uint8_t* data, size_t size);
inline std::vector<Bytes> nalPayloads(const Bytes& b) {
    return nalPayloads(b.data(), b.size());
}
// Payloads of length-prefixed (4-byte) NAL units, as MP4 samples hold them.
std::vector<Bytes> lengthPrefixedPayloads(const Bytes& b);

int h264Type(const Bytes& payload);
int h265Type(const Bytes& payload);

// Splits an Annex B stream (one slice per picture) into access units.
std::vector<Bytes> splitAccessUnits(const Bytes& stream, bool hevc);
// Rewrites an H.265 stream the way cameras send it: every unit behind a
// 4-byte start code, IDR pictures as type 19.
Bytes cameraStyleHevc(const Bytes& stream);

// Hex dump of ffprobe -show_data back to bytes.
Bytes parseProbeData(const std::string& dump);

// Fields "name = value" printed by the trace_headers bitstream filter, in
// order of appearance, for the first occurrence of each name.
std::vector<std::pair<std::string, long>> traceHeaders(const std::string& input,
                                                       const std::string& section);

// MD5 of bytes as 32 lower-case hex digits.
std::string md5Hex(const uint8_t* d, size_t n);
// The md5 column of ffmpeg's framemd5 output for the file (decoded to yuv420p).
std::vector<std::string> frameMd5s(const std::string& input);

double psnr8(const uint8_t* a, const uint8_t* b, size_t n);
double snr16(const int16_t* ref, const int16_t* test, size_t n);
// Sample-aligned SNR search over small delays (in samples).
double bestSnr16(const std::vector<int16_t>& ref, const std::vector<int16_t>& test, int maxDelay,
                 int* delayOut = nullptr);
std::vector<int16_t> toSamples(const Bytes& b);

}  // namespace mediatest
