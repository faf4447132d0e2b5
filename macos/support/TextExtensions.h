#pragma once
// Texts cut by markers, trimmed and compared, and byte buffers read as UTF-8 or written as
// hexadecimal. Texts are searched literally and case-sensitively for the first occurrence; an
// empty marker is never found. Failure is an absent result or the empty text; nothing throws or
// logs.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// ---- cutting texts by markers
// The text between the end of `a` and the next `b` after it.
std::optional<std::string> substringFromTo(std::string_view text, std::string_view a,
                                           std::string_view b);
// The `n` characters that follow `a` (fewer when the text ends first).
std::optional<std::string> substringFromOffset(std::string_view text, std::string_view a,
                                               std::size_t n);
// The text before the first `a`.
std::optional<std::string> subStringTo(std::string_view text, std::string_view a);
// The rest after the end of the first `a`.
std::optional<std::string> subStringFrom(std::string_view text, std::string_view a);
// Both absent: true; one absent: false; else equal ignoring letter case.
bool ignoreCaseEqual(const std::optional<std::string>& x, const std::optional<std::string>& y);

// ---- trimming and emptiness
// Removes leading and trailing characters that occur in `chars`.
std::string trimString(std::string_view text, std::string_view chars);
// Removes leading and trailing Unicode space separators and tabs; line breaks stay.
std::string trimWhiteSpace(std::string_view text);
// Removes leading and trailing blanks and line breaks.
std::string trimSpaceAndNewline(std::string_view text);
// Removes every occurrence of `s`.
std::string trimAllString(std::string_view text, std::string_view s);
// True when trimWhiteSpace leaves nothing.
bool isEmptyStr(std::string_view text);

// ---- other receivers
// The bytes as UTF-8 text; none when they are not valid UTF-8.
std::optional<std::string> stringValue(std::string_view bytes);
bool isValidUtf8(std::string_view bytes);
// Two lower-case hexadecimal digits per byte.
std::string hexadecimal(std::string_view bytes);

// The element at `i`, or none outside the list.
template <class T>
std::optional<T> elementAt(const std::vector<T>& list, long long i) {
    if (i < 0 || static_cast<unsigned long long>(i) >= list.size()) {
        return std::nullopt;
    }
    return list[static_cast<std::size_t>(i)];
}
