// Pins the time zone and locale of this test program before anything reads them, so date texts
// compare with the fixtures Python wrote under the same zone.
#include <cstdlib>
#include <ctime>

namespace {
const bool pinned = [] {
    setenv("TZ", "America/New_York", 1);
    setenv("LC_ALL", "en_US.UTF-8", 1);
    setenv("LANG", "en_US.UTF-8", 1);
    tzset();
    return true;
}();
}  // namespace
