#pragma once
// Small text rules both programs read texts by.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The parts between separators, empty parts kept: "a,,b" gives "a", "", "b"; "" gives one empty
// part.
std::vector<std::string> split(std::string_view text, char separator);

// The leading integer of a text, as a platform text's integer value reads it: blanks, an
// optional sign, then digits up to the first other character; 0 when no digit follows. Digits
// that would overflow are not read.
std::int64_t integerValue(std::string_view text);

}  // namespace platform
