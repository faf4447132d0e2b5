/*
 * Writes one line to stderr, flushes it and aborts the process, never returning.
 */
#include "desktop/texts/Fatal.h"

#include <cstdio>
#include <cstdlib>

namespace nimbrel::texts_detail {

void fatal(const char* what) {
    std::fprintf(stderr, "nimbrel texts: %s\n", what);
    std::fflush(stderr);
    std::abort();
}

}  // namespace nimbrel::texts_detail
