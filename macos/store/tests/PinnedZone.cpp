// Pins the time zone and locale of this test program before anything reads them: the rule tables
// were worked out by fixtures/make_rule_tables.py in the same zone (Berlin: UTC+1, UTC+2 in
// summer).
#include <cstdlib>
#include <ctime>

namespace {
const bool pinned = [] {
    setenv("TZ", "Europe/Berlin", 1);
    setenv("LC_ALL", "en_US.UTF-8", 1);
    setenv("LANG", "en_US.UTF-8", 1);
    tzset();
    return true;
}();
}  // namespace
