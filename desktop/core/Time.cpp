#include "desktop/core/Time.h"

#include <chrono>

#if NIMBREL_PLATFORM_CLOCK
#include "platform/dispatch/Clock.h"
#endif

namespace nimbrel {

int64_t nowMillis() {
#if NIMBREL_PLATFORM_CLOCK
    const auto now = platform::Clock::wall();
#else
    const auto now = std::chrono::system_clock::now();
#endif
    return std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
}

}  // namespace nimbrel
