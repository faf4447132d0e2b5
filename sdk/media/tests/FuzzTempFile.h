// A file of the fuzz target's own for the readers that take a path: in a private temporary
// folder made once per process, rewritten with each input, removed when the process ends.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace fuzzfile {

inline std::string folder() {
    static const std::string dir = [] {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/zq-fuzz.XXXXXX";
        if (!mkdtemp(pattern.data())) {
            std::abort();
        }
        return pattern;
    }();
    // The folder goes with the process (on a normal exit; a crash keeps it for a look).
    static const bool removal = [] {
        return std::atexit([] {
                   const std::string d = folder();
                   for (const char* name : {"in.mp4", "in.ts", "out.mp4"}) {
                       unlink((d + "/" + name).c_str());
                   }
                   rmdir(d.c_str());
               }) == 0;
    }();
    (void)removal;
    return dir;
}

inline std::string path(const char* name) {
    return folder() + "/" + name;
}

// Writes data into the named file; its path.
inline std::string write(const char* name, const uint8_t* data, size_t size) {
    const std::string p = path(name);
    FILE* f = std::fopen(p.c_str(), "wb");
    if (!f) {
        std::abort();
    }
    if (size > 0 && std::fwrite(data, 1, size, f) != size) {
        std::abort();
    }
    std::fclose(f);
    return p;
}

}  // namespace fuzzfile
