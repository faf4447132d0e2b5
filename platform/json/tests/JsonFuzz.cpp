// Any text: parse never throws; a parsed value maps into a record of every field kind without
// throwing, and its dump parses back to the same value.
#include "platform/json/Json.h"

#include <cstdint>
#include <cstdlib>

namespace {

// Record holds a list of itself, so nested input under "children" makes from_json and to_json
// recurse as deep as the text goes.
struct Record {
    std::string text;
    bool flag = false;
    int32_t small = 0;
    uint64_t big = 0;
    double real = 0;
    std::optional<std::string> maybe;
    std::vector<int64_t> list;
    std::map<std::string, bool> flags;
    std::vector<Record> children;
    platform::Json raw;
};

void from_json(const platform::Json& j, Record& r) {
    platform::read(j, "text", r.text);
    platform::read(j, "flag", r.flag);
    platform::read(j, "small", r.small);
    platform::read(j, "big", r.big);
    platform::read(j, "real", r.real);
    platform::read(j, "maybe", r.maybe);
    platform::read(j, "list", r.list);
    platform::read(j, "flags", r.flags);
    platform::read(j, "children", r.children);
    platform::read(j, "raw", r.raw);
}

void to_json(platform::Json& j, const Record& r) {
    platform::write(j, "text", r.text);
    platform::write(j, "flag", r.flag);
    platform::write(j, "small", r.small);
    platform::write(j, "big", r.big);
    platform::write(j, "real", r.real);
    platform::write(j, "maybe", r.maybe);
    platform::write(j, "list", r.list);
    platform::write(j, "flags", r.flags);
    platform::write(j, "children", r.children);
    platform::write(j, "raw", r.raw);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The input has no terminating zero, so the view must carry its size.
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::optional<platform::Json> value = platform::parse(text);
    if (!value) {
        return 0;
    }
    const std::string dumped = platform::dump(*value);
    const std::optional<platform::Json> again = platform::parse(dumped);
    // Texts are compared, not values: 1 and 1.0 are equal as Json values but dump differently, so
    // a number changing its form would show up here.
    if (!again || platform::dump(*again) != dumped) {
        std::abort();
    }
    Record record;
    // The result is not looked at, since valid JSON such as 3 is no record; an escaping exception
    // would end the run.
    platform::assign(*value, record);
    platform::Json out;
    to_json(out, record);
    // Only parsing is asked for, because coercion may change values: a "text" of 1 is written back
    // as "1".
    if (!platform::parse(platform::dump(out))) {
        std::abort();
    }
    return 0;
}
