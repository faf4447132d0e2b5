/*
 * Cuts, trims, compares and checks texts held as UTF-8 bytes. The marker functions build on
 * subStringFrom and subStringTo, which search bytes; the trimming functions share trimIf, which
 * walks whole code points from both ends and asks a predicate what to drop. The decoding helpers
 * for trimming are lenient, while isValidUtf8 is strict and decides what stringValue accepts. No
 * state is kept between calls.
 */
#include "macos/support/TextExtensions.h"

#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "macos/support/IcuText.h"

using icutext::unicode;

namespace {

// Decodes the code point that starts at `at`; returns its length in bytes (1 for a stray byte).
std::size_t decodeAt(std::string_view s, std::size_t at, char32_t& cp) {
    const auto b0 = static_cast<unsigned char>(s[at]);
    // The high bits of the first byte give the length: 0xC3 (110 00011) starts two bytes, 0xE2
    // three, 0xF0 four.
    std::size_t len = b0 < 0x80           ? 1
                      : (b0 >> 5) == 0x6  ? 2
                      : (b0 >> 4) == 0xE  ? 3
                      : (b0 >> 3) == 0x1E ? 4
                                          : 1;
    // A sequence cut off by the end of the text counts as single bytes, so the reads below stay
    // inside the text.
    if (at + len > s.size()) {
        len = 1;
    }
    if (len == 1) {
        cp = b0;
        return 1;
    }
    // Keeps the payload bits of the first byte: the mask is 0x1F for two bytes, 0x0F for three and
    // 0x07 for four. For C3 A9 this gives 3, then 3 * 64 + 0x29 = 0xE9.
    cp = b0 & (0xFF >> (len + 1));
    for (std::size_t i = 1; i < len; ++i) {
        cp = (cp << 6) | (static_cast<unsigned char>(s[at + i]) & 0x3F);
    }
    return len;
}

// The start of the code point that ends just before `end`.
std::size_t previousStart(std::string_view s, std::size_t end) {
    // Needs `end` above 0, which trimIf ensures by calling only while end > begin. The loop steps
    // back over at most three continuation bytes, the most a four-byte character has.
    std::size_t at = end - 1;
    while (at > 0 && end - at < 4 && (static_cast<unsigned char>(s[at]) & 0xC0) == 0x80) {
        --at;
    }
    return at;
}

bool isSpaceSeparator(char32_t c) {
    return c == 0x20 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

bool isBlank(char32_t c) {
    return c == '\t' || isSpaceSeparator(c);
}

bool isBlankOrNewline(char32_t c) {
    // The range 0x0A to 0x0D also takes in vertical tab and form feed; 0x85, 0x2028 and 0x2029 are
    // the Unicode line breaks outside ASCII.
    return isBlank(c) || (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

template <class Pred>
std::string trimIf(std::string_view s, Pred drop) {
    std::size_t begin = 0, end = s.size();
    while (begin < end) {
        char32_t cp;
        const std::size_t n = decodeAt(s, begin, cp);
        if (!drop(cp)) {
            break;
        }
        begin += n;
    }
    // The front is trimmed first; a text made up only of dropped characters leaves begin == end,
    // so this loop does not run and the result is empty.
    while (end > begin) {
        const std::size_t start = previousStart(s, end);
        char32_t cp;
        decodeAt(s, start, cp);
        if (!drop(cp)) {
            break;
        }
        end = start;
    }
    return std::string(s.substr(begin, end - begin));
}

}  // namespace

std::optional<std::string> substringFromTo(std::string_view text, std::string_view a,
                                           std::string_view b) {
    auto rest = subStringFrom(text, a);
    if (!rest) {
        return std::nullopt;
    }
    // The search for `b` sees only what follows `a`, so an earlier `b` does not count: "x;k=v;y"
    // cut from "=" to ";" gives "v". Without a later `b` the result is absent, not the rest.
    return subStringTo(*rest, b);
}

std::optional<std::string> substringFromOffset(std::string_view text, std::string_view a,
                                               std::size_t n) {
    auto rest = subStringFrom(text, a);
    if (!rest) {
        return std::nullopt;
    }
    std::size_t at = 0;
    // Counts code points, not bytes, so a two-byte letter uses up one of `n`. With `n` 0 the
    // result is the empty text, which differs from the absent result for a missing marker.
    for (std::size_t count = 0; count < n && at < rest->size(); ++count) {
        char32_t cp;
        at += decodeAt(*rest, at, cp);
    }
    return rest->substr(0, at);
}

std::optional<std::string> subStringTo(std::string_view text, std::string_view a) {
    if (a.empty()) {
        // find() reports an empty marker at position 0, so it has to be refused before the search.
        return std::nullopt;
    }
    const auto at = text.find(a);
    if (at == std::string_view::npos) {
        return std::nullopt;
    }
    return std::string(text.substr(0, at));
}

std::optional<std::string> subStringFrom(std::string_view text, std::string_view a) {
    if (a.empty()) {
        return std::nullopt;
    }
    const auto at = text.find(a);
    if (at == std::string_view::npos) {
        return std::nullopt;
    }
    return std::string(text.substr(at + a.size()));
}

bool ignoreCaseEqual(const std::optional<std::string>& x, const std::optional<std::string>& y) {
    if (!x || !y) {
        return !x && !y;
    }
    // Full case folding, independent of the locale, can match texts of different length: "Straße"
    // equals "STRASSE".
    return unicode(*x).caseCompare(unicode(*y), U_FOLD_CASE_DEFAULT) == 0;
}

std::string trimString(std::string_view text, std::string_view chars) {
    // `chars` is decoded again for each character tested, so the set may hold multi-byte
    // characters and they match whole, never by a single byte. An empty set drops nothing.
    return trimIf(text, [chars](char32_t c) {
        for (std::size_t at = 0; at < chars.size();) {
            char32_t cp;
            at += decodeAt(chars, at, cp);
            if (cp == c) {
                return true;
            }
        }
        return false;
    });
}

std::string trimWhiteSpace(std::string_view text) {
    return trimIf(text, isBlank);
}

std::string trimSpaceAndNewline(std::string_view text) {
    return trimIf(text, isBlankOrNewline);
}

std::string trimAllString(std::string_view text, std::string_view s) {
    std::string out(text);
    if (s.empty()) {
        return out;
    }
    // The search resumes at the cut without stepping back, so a match formed across the cut stays:
    // "aabb" without "ab" gives "ab".
    for (auto at = out.find(s); at != std::string::npos; at = out.find(s, at)) {
        out.erase(at, s.size());
    }
    return out;
}

bool isEmptyStr(std::string_view text) {
    return trimWhiteSpace(text).empty();
}

bool isValidUtf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        std::size_t len;
        char32_t cp;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c >> 5) == 0x6) {
            len = 2, cp = c & 0x1F;
        } else if ((c >> 4) == 0xE) {
            len = 3, cp = c & 0x0F;
        } else if ((c >> 3) == 0x1E) {
            len = 4, cp = c & 0x07;
        } else {
            return false;
        }
        // Unlike decodeAt, a sequence that runs past the end makes the whole text invalid.
        if (i + len > s.size()) {
            return false;
        }
        for (std::size_t k = 1; k < len; ++k) {
            const auto cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80) {
                return false;
            }
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
        if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) ||
            (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) {
            return false;
        }
        i += len;
    }
    return true;
}

std::optional<std::string> stringValue(std::string_view bytes) {
    if (!isValidUtf8(bytes)) {
        return std::nullopt;
    }
    return std::string(bytes);
}

std::string hexadecimal(std::string_view bytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (char ch : bytes) {
        // The cast matters where char is signed: a byte such as 0xAF would otherwise be negative
        // and index outside kHex. Here it gives 10 and 15, so "af".
        const auto c = static_cast<unsigned char>(ch);
        out += kHex[c >> 4];
        out += kHex[c & 0xF];
    }
    return out;
}
