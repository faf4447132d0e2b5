/*
 * Runs outside commands and captures what they print, handles temporary folders and whole files,
 * and makes and measures 16-bit mono sound for the live tests. sinePcm and dominantFrequency fit
 * together: both treat a sample as two bytes in the machine's own order, so a tone written by the
 * one can be recognised by the other. The functions share no state and can be called in any order.
 */
#include "ToolSupport.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

namespace livetest {

std::string runTool(const std::string& commandLine, int* status) {
    // In a pipeline this redirection covers the last command only.
    const std::string line = commandLine + " 2>/dev/null";
    FILE* pipe = ::popen(line.c_str(), "r");
    if (pipe == nullptr) {
        if (status != nullptr)
            *status = -1;
        return {};
    }
    std::string out;
    char buffer[65536];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        out.append(buffer, n);
    }
    // This is a wait status, not the plain exit code: a command that exits with 1 gives 256 here.
    // Zero still means success.
    const int rc = ::pclose(pipe);
    if (status != nullptr)
        *status = rc;
    return out;
}

std::string hex(const std::string& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    // Unsigned, so bytes from 0x80 up do not become negative indexes: 0xa7 gives 10 and 7, hence
    // "a7".
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

std::filesystem::path makeTempDir(const std::string& prefix) {
    std::string tmpl = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    // mkdtemp writes the final name over the X's, so it needs the string's own buffer. On failure
    // the path returned is empty.
    char* made = ::mkdtemp(tmpl.data());
    return made != nullptr ? std::filesystem::path(made) : std::filesystem::path();
}

void writeFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// `startSample` carries the phase on, so blocks made one after another join without a jump.
// `amplitude` must fit 16 bits.
std::string sinePcm(double hz, int rate, size_t samples, size_t startSample, double amplitude) {
    std::string out(samples * 2, '\0');
    for (size_t i = 0; i < samples; ++i) {
        const double t = static_cast<double>(startSample + i) / rate;
        const auto v = static_cast<int16_t>(std::lround(amplitude * std::sin(2 * M_PI * hz * t)));
        std::memcpy(out.data() + 2 * i, &v, 2);
    }
    return out;
}

double dominantFrequency(const std::string& pcm, int rate) {
    const size_t n = pcm.size() / 2;
    std::vector<double> x(n);
    for (size_t i = 0; i < n; ++i) {
        int16_t v;
        std::memcpy(&v, pcm.data() + 2 * i, 2);
        x[i] = v;
    }
    double best = 0, bestHz = 0;
    // Tries whole frequencies from 50 Hz to below half the rate. Silence or empty input never
    // beats the initial 0, so the result is then 0.
    for (int hz = 50; hz < rate / 2; ++hz) {
        // Goertzel power at hz.
        const double w = 2 * M_PI * hz / rate;
        const double c = 2 * std::cos(w);
        double s1 = 0, s2 = 0;
        for (double v : x) {
            const double s0 = v + c * s1 - s2;
            s2 = s1;
            s1 = s0;
        }
        const double power = s1 * s1 + s2 * s2 - c * s1 * s2;
        if (power > best) {
            best = power;
            bestHz = hz;
        }
    }
    return bestHz;
}

}  // namespace livetest
