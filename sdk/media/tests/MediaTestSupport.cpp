/*
 * Runs ffmpeg and ffprobe through the shell and turns their output, along with raw H.264 and H.265
 * bytes, into values that tests can compare. The tool calls go through run(), whose exit status
 * decides whether ffmpegRun and ffprobeJson report success. The stream helpers build on splitNals,
 * which yields offsets into the caller's buffer; payloads, access units and rewritten streams are
 * copied from those offsets. Arguments enter the command line unquoted, so paths must be free of
 * spaces and shell characters.
 */
#include "MediaTestSupport.h"

#include <openssl/evp.h>

#include <cstdio>
#include <sstream>

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace mediatest {

TempDir::TempDir() {
    // mkdtemp replaces the X's in place, so the template has to be a writable array, and m_path is
    // taken from it afterwards.
    char tmpl[] = "/tmp/sdk_media_XXXXXX";
    if (!mkdtemp(tmpl))
        throw std::runtime_error("mkdtemp failed");
    m_path = tmpl;
}

TempDir::~TempDir() {
    // The error_code overload reports a failed removal in ec, which is ignored, rather than
    // throwing out of a destructor.
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
}

// Standard error is collected only where the command itself redirects it. *status becomes -1 when
// the pipe could not be opened or the shell did not exit normally, for example when a signal ended
// it.
std::string run(const std::string& cmd, int* status) {
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) {
        if (status)
            *status = -1;
        return out;
    }
    char buf[65536];
    size_t n;
    // Appending by count keeps zero bytes, so binary output such as raw PCM survives.
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    int st = pclose(p);
    if (status)
        *status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return out;
}

std::string ffmpeg() {
    return ZQ_FFMPEG;
}
std::string ffprobe() {
    return ZQ_FFPROBE;
}

// The captured text is dropped and the exit code alone decides. -nostdin keeps ffmpeg off the
// terminal, and -y overwrites an existing output instead of asking.
bool ffmpegRun(const std::string& args) {
    int st = 0;
    run(ffmpeg() + " -nostdin -y -v error " + args + " 2>&1", &st);
    return st == 0;
}

nlohmann::json ffprobeJson(const std::string& args) {
    int st = 0;
    std::string out = run(ffprobe() + " -v error -of json " + args, &st);
    if (st != 0)
        return nlohmann::json();
    // With exceptions turned off, malformed output gives a discarded value instead of a throw;
    // that value and the null one above both answer false to contains().
    return nlohmann::json::parse(out, nullptr, false);
}

// A file that cannot be opened reads as empty, so callers should check the size or content.
Bytes readFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

void writeFile(const std::string& path, const Bytes& data) {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

std::vector<Nal> splitNals(const uint8_t* d, size_t size) {
    std::vector<Nal> nals;
    size_t i = 0;
    auto findSc = [&](size_t from) -> size_t {
        // Written as k + 2 < size because size - 2 would wrap around for buffers shorter than two
        // bytes.
        for (size_t k = from; k + 2 < size; ++k)
            if (d[k] == 0 && d[k + 1] == 0 && d[k + 2] == 1)
                return k;
        return size;
    };
    size_t sc = findSc(0);
    while (sc < size) {
        // A zero just before 00 00 01 makes it a four-byte start code, so the unit starts there.
        // For 00 00 00 01 65 88 the code is found at 1, start is 0 and payload is 4. The sc > i
        // test also prevents a read before the buffer when sc is 0.
        size_t start = (sc > i && d[sc - 1] == 0) ? sc - 1 : sc;
        size_t payload = sc + 3;
        size_t next = findSc(payload);
        size_t end = next;
        // Zeros ahead of the next start code are padding or that code's own first byte, so they
        // are cut from this unit. Two adjacent start codes give an empty unit with end equal to
        // payload.
        while (end > payload && d[end - 1] == 0)
            --end;
        nals.push_back({start, payload, end});
        i = payload;
        sc = next;
    }
    return nals;
}

std::vector<Bytes> nalPayloads(const uint8_t* data, size_t size) {
    std::vector<Bytes> out;
    for (const Nal& n : splitNals(data, size))
        out.emplace_back(data + n.payload, data + n.end);
    return out;
}

std::vector<Bytes> lengthPrefixedPayloads(const Bytes& b) {
    std::vector<Bytes> out;
    size_t i = 0;
    // Each length is big-endian: 00 00 00 02 41 9A gives one payload of two bytes. A unit that
    // runs past the buffer ends the loop and is left out, while the units before it are kept.
    while (i + 4 <= b.size()) {
        size_t len =
            (size_t(b[i]) << 24) | (size_t(b[i + 1]) << 16) | (size_t(b[i + 2]) << 8) | b[i + 3];
        i += 4;
        if (i + len > b.size())
            break;
        out.emplace_back(b.begin() + i, b.begin() + i + len);
        i += len;
    }
    return out;
}

// The type is the low five bits of the header byte, so 0x67 gives 7 (SPS). An empty payload gives
// -1.
int h264Type(const Bytes& p) {
    return p.empty() ? -1 : p[0] & 0x1F;
}
// The type sits in bits 1 to 6 of the first of two header bytes, so 0x40 gives 32 (VPS).
int h265Type(const Bytes& p) {
    return p.empty() ? -1 : (p[0] >> 1) & 0x3F;
}

std::vector<Bytes> splitAccessUnits(const Bytes& s, bool hevc) {
    std::vector<Bytes> aus;
    Bytes cur;
    bool haveSlice = false;
    for (const Nal& n : splitNals(s)) {
        Bytes payload(s.begin() + n.payload, s.begin() + n.end);
        bool slice, startsPicture;
        if (hevc) {
            int t = h265Type(payload);
            slice = t < 32;
            // The slice header follows the two-byte NAL header, and its top bit marks the first
            // slice segment of a picture.
            startsPicture = slice && payload.size() > 2 && (payload[2] & 0x80);
        } else {
            int t = h264Type(payload);
            slice = t >= 1 && t <= 5;
            // first_mb_in_slice == 0 is ue "1": the top bit of the first byte.
            startsPicture = slice && payload.size() > 1 && (payload[1] & 0x80);
        }
        // Once the current unit holds a slice, parameter sets, SEI or a new picture's first slice
        // open the next one. Further slices of the same picture stay with it.
        bool newAu = haveSlice && (!slice || startsPicture);
        if (newAu) {
            aus.push_back(cur);
            cur.clear();
            haveSlice = false;
        }
        cur.insert(cur.end(), s.begin() + n.start, s.begin() + n.end);
        if (slice)
            haveSlice = true;
    }
    if (!cur.empty())
        aus.push_back(cur);
    return aus;
}

Bytes cameraStyleHevc(const Bytes& s) {
    Bytes out;
    for (const Nal& n : splitNals(s)) {
        Bytes p(s.begin() + n.payload, s.begin() + n.end);
        int t = h265Type(p);
        // The mask 0x81 keeps the header's outer bits while the type changes from 20 to 19, so
        // 0x28 becomes 0x26.
        if (t == 20)
            p[0] = static_cast<uint8_t>((p[0] & 0x81) | (19 << 1));
        out.insert(out.end(), {0, 0, 0, 1});
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

Bytes parseProbeData(const std::string& dump) {
    Bytes out;
    std::istringstream in(dump);
    std::string line;
    while (std::getline(in, line)) {
        size_t colon = line.find(": ");
        if (colon == std::string::npos)
            continue;
        // Forty characters hold a full row of 16 bytes, eight groups of four digits and a space
        // each, and so leave out the text column, whose characters could pass for hex digits.
        std::string hex = line.substr(colon + 2, 40);
        for (size_t i = 0; i + 1 < hex.size();) {
            if (hex[i] == ' ') {
                ++i;
                continue;
            }
            if (!isxdigit(static_cast<unsigned char>(hex[i])) ||
                !isxdigit(static_cast<unsigned char>(hex[i + 1])))
                break;
            out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
            i += 2;
        }
    }
    return out;
}

// Collects the fields printed under headings that contain `section`, with stderr merged in because
// the filter writes to the log. A name that occurs repeatedly gets an entry each time.
std::vector<std::pair<std::string, long>> traceHeaders(const std::string& input,
                                                       const std::string& section) {
    std::string out = run(ffmpeg() + " -nostdin -v info -i " + input +
                          " -frames:v 1 -c:v copy -bsf:v trace_headers -f null - 2>&1");
    std::vector<std::pair<std::string, long>> fields;
    std::istringstream in(out);
    std::string line;
    bool inSection = false;
    while (std::getline(in, line)) {
        if (line.rfind("[trace_headers", 0) != 0)
            continue;
        size_t close = line.find(']');
        if (close == std::string::npos)
            continue;
        std::istringstream rest(line.substr(close + 1));
        std::vector<std::string> words;
        for (std::string w; rest >> w;)
            words.push_back(w);
        // A field: "<bit position> <name> <bits> = <value>".
        bool field = words.size() == 5 && words[3] == "=" &&
                     words[0].find_first_not_of("0123456789") == std::string::npos &&
                     words[2].find_first_not_of("01") == std::string::npos;
        if (field) {
            // A field line such as "0 forbidden_zero_bit 0 = 0" gives the pair
            // (forbidden_zero_bit, 0). Other lines act as headings and switch collecting on or
            // off, except "Packet:" lines, which leave it unchanged.
            if (inSection)
                fields.emplace_back(words[1], std::stol(words[4]));
        } else if (!words.empty() && words[0] != "Packet:") {
            std::string heading = line.substr(close + 1);
            inSection = heading.find(section) != std::string::npos;
        }
    }
    return fields;
}

double psnr8(const uint8_t* a, const uint8_t* b, size_t n) {
    double se = 0;
    for (size_t i = 0; i < n; ++i) {
        double d = double(a[i]) - double(b[i]);
        se += d * d;
    }
    // Equal buffers would divide by zero, so 99 dB stands for a perfect match. An error of 1 in
    // every byte gives about 48.1 dB.
    if (se == 0)
        return 99.0;
    return 10.0 * std::log10(255.0 * 255.0 * n / se);
}

double snr16(const int16_t* ref, const int16_t* test, size_t n) {
    double sig = 0, noise = 0;
    for (size_t i = 0; i < n; ++i) {
        sig += double(ref[i]) * ref[i];
        double d = double(ref[i]) - test[i];
        noise += d * d;
    }
    if (noise == 0)
        return 99.0;
    return 10.0 * std::log10(sig / noise);
}

// Tries each shift of `test` against `ref` over their overlap. The strict comparison keeps the
// smallest delay on a tie. If no shift beats the starting value, as when `test` is empty, -1e9 is
// returned and *delayOut is untouched.
double bestSnr16(const std::vector<int16_t>& ref, const std::vector<int16_t>& test, int maxDelay,
                 int* delayOut) {
    double best = -1e9;
    for (int d = 0; d <= maxDelay; ++d) {
        if (test.size() <= size_t(d))
            break;
        size_t n = std::min(ref.size(), test.size() - d);
        double s = snr16(ref.data(), test.data() + d, n);
        if (s > best) {
            best = s;
            if (delayOut)
                *delayOut = d;
        }
    }
    return best;
}

std::vector<int16_t> toSamples(const Bytes& b) {
    std::vector<int16_t> s(b.size() / 2);
    // Bytes are little-endian, so 34 12 becomes 0x1234; an odd last byte is dropped.
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = static_cast<int16_t>(b[2 * i] | (b[2 * i + 1] << 8));
    return s;
}

std::string md5Hex(const uint8_t* d, size_t n) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(d, n, md, &len, EVP_md5(), nullptr);
    std::string hex;
    char buf[3];
    for (unsigned i = 0; i < len; ++i) {
        std::snprintf(buf, sizeof buf, "%02x", md[i]);
        hex += buf;
    }
    return hex;
}

std::vector<std::string> frameMd5s(const std::string& input) {
    std::string out =
        run(ffmpeg() + " -nostdin -v error -i " + input + " -pix_fmt yuv420p -f framemd5 -");
    std::vector<std::string> md5s;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        // The hash is the last comma-separated column of a framemd5 row, padded with spaces that
        // are stripped below.
        size_t comma = line.rfind(',');
        if (comma == std::string::npos)
            continue;
        std::string md5 = line.substr(comma + 1);
        md5.erase(0, md5.find_first_not_of(' '));
        md5s.push_back(md5);
    }
    return md5s;
}

}  // namespace mediatest
