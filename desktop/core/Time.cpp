/*
 * Reads the platform's wall clock and cuts its time since the epoch to whole milliseconds.
 */
#include "desktop/core/Time.h"

#include <chrono>

#include "platform/dispatch/Clock.h"

namespace nimbrel {

int64_t nowMillis() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               platform::Clock::wall().time_since_epoch())
        .count();
}

}  // namespace nimbrel
