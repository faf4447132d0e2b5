#pragma once
// UTF-8 texts to and from ICU's strings, for the extensions that go through ICU.

#include <string>
#include <string_view>

#include <unicode/unistr.h>

namespace icutext {

inline icu::UnicodeString unicode(std::string_view s) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
}

inline std::string utf8(const icu::UnicodeString& s) {
    std::string out;
    s.toUTF8String(out);
    return out;
}

}  // namespace icutext
