// What a benchmark reads of its own process: the processor time it used and the kernel's peak
// of its resident memory (VmHWM: the true peak, not a sample of the moment).
#pragma once

#include <sys/resource.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace testbed {

// User and system time of every thread of the process so far, in seconds.
inline double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The largest resident size the process has had, in KiB (0 when the kernel does not say).
inline long peakResidentKiB() {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return 0;
}

}  // namespace testbed
