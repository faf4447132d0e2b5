#pragma once
// Running the oracles (ffmpeg, openssl) and small byte helpers.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace livetest {

// Runs a shell command line and returns its standard output (standard error is dropped).
std::string runTool(const std::string& commandLine, int* status = nullptr);
std::string hex(const std::string& bytes);
std::filesystem::path makeTempDir(const std::string& prefix);
void writeFile(const std::filesystem::path& path, const std::string& bytes);
std::string readFile(const std::filesystem::path& path);
// 16-bit mono PCM of a sine tone.
std::string sinePcm(double hz, int rate, size_t samples, size_t startSample = 0,
                    double amplitude = 8000);
// The strongest frequency of 16-bit mono PCM, searched from 50 Hz to rate/2 in 1 Hz steps.
double dominantFrequency(const std::string& pcm, int rate);

}  // namespace livetest
