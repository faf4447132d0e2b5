// The present wall time as the client reads it (the platform clock, which tests can replace).
#pragma once

#include <cstdint>

namespace nimbrel {

int64_t nowMillis();

}  // namespace nimbrel
