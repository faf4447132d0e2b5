// How long a test waits for what it needs. A test waits for a condition, never for a fixed time,
// and its bound is generous for an idle machine; the sanitizer trees run the product several
// times slower (AddressSanitizer about 3 times, ThreadSanitizer 5 to 15), so there every bound
// given through patience() is scaled by the factor the tree's build sets (ZQ_TEST_TIME_SCALE,
// cmake/ZqTesting.cmake; 1 in the main tree).
#pragma once

#include <chrono>

#ifndef ZQ_TEST_TIME_SCALE
#define ZQ_TEST_TIME_SCALE 1
#endif

namespace testbed {

inline constexpr int kTimeScale = ZQ_TEST_TIME_SCALE;

// `bound` as this tree's tests wait for it.
template <class Rep, class Period>
constexpr std::chrono::milliseconds patience(std::chrono::duration<Rep, Period> bound) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(bound) * kTimeScale;
}

}  // namespace testbed
