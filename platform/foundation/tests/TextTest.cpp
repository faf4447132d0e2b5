/*
 * Checks the split and integerValue helpers against small tables, including empty and overflowing
 * text.
 */
#include <gtest/gtest.h>

#include "platform/foundation/Text.h"

namespace {

using Parts = std::vector<std::string>;

// There is one part more than there are separators, so empty text gives one empty part, not none.
TEST(Text, SplitKeepsEmptyParts) {
    EXPECT_EQ(platform::split("a,,b", ','), (Parts{"a", "", "b"}));
    EXPECT_EQ(platform::split("", ','), (Parts{""}));
    EXPECT_EQ(platform::split(",", ','), (Parts{"", ""}));
    EXPECT_EQ(platform::split("720:HD:1:1", ':'), (Parts{"720", "HD", "1", "1"}));
    EXPECT_EQ(platform::split("no separator", ';'), (Parts{"no separator"}));
}

TEST(Text, IntegerValueReadsTheLeadingInteger) {
    struct Case {
        std::string_view text;
        std::int64_t value;
    };
    // Leading blanks and one sign are accepted, reading stops at the first other character, and no
    // digits give 0.
    const Case cases[] = {
        {"42", 42},
        {"  -7x", -7},
        {"+0086", 86},
        {"\t\n12:30", 12},
        {"", 0},
        {"abc", 0},
        {"-", 0},
        {"3.9", 3},
        {"9223372036854775807", 922337203685477580},  // the digit that would overflow is not read
        {"480", 480},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::integerValue(c.text), c.value) << c.text;
    }
}

}  // namespace
