// Pins the time zone and locale of this test program before anything reads them: Tokyo keeps
// UTC+9 all year, so a time stamp has one local text.
#include <cstdlib>
#include <ctime>

namespace {
const bool pinned = [] {
    setenv("TZ", "Asia/Tokyo", 1);
    setenv("LC_ALL", "en_US.UTF-8", 1);
    setenv("LANG", "en_US.UTF-8", 1);
    tzset();
    return true;
}();
}  // namespace
