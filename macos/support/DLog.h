#pragma once
// The service layer's diagnostic log: a two-line record on standard output,
//   <file base name without "cpp"><method(params)>[<line>]:
//   <message>
// written in one piece, so records from several threads never interleave. It writes in every
// build. Callers never pass a password, token, signing key or whole header set: they log only
// whether such a value is present, or its length.

#include <version>
#if __has_include(<source_location>)
#include <source_location>
#endif
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>

namespace dlog {

// The first line of a record, without the line break.
std::string location(std::string_view fileName, std::string_view methodName, long lineNumber);
// "Foo::bar(int) const" style compiler names reduced to "bar(int)".
std::string methodOf(std::string_view functionName);
// Writes the whole record with one write under a lock.
void emit(std::string_view header, std::string_view message);

template <class T>
std::string describe(const T& value) {
    if constexpr (std::is_convertible_v<const T&, std::string_view>) {
        return std::string(std::string_view(value));
    } else if constexpr (std::is_same_v<T, bool>) {
        return value ? "true" : "false";
    } else {
        std::ostringstream out;
        out << value;
        return out.str();
    }
}

}  // namespace dlog

// The caller's place is filled in by the build; callers pass only the message.
#if defined(__cpp_lib_source_location)
template <class T>
void DLog(const T& message, std::source_location where = std::source_location::current()) {
    dlog::emit(dlog::location(where.file_name(), dlog::methodOf(where.function_name()),
                              static_cast<long>(where.line())),
               dlog::describe(message));
}
#else
// Compilers whose library lacks source_location: the name comes without its parameter list.
template <class T>
void DLog(const T& message, const char* file = __builtin_FILE(),
          const char* function = __builtin_FUNCTION(), int line = __builtin_LINE()) {
    dlog::emit(dlog::location(file, std::string(function) + "()", line), dlog::describe(message));
}
#endif

// With the place given explicitly.
template <class T>
void DLog(const T& message, std::string_view fileName, std::string_view methodName,
          long lineNumber) {
    dlog::emit(dlog::location(fileName, methodName, lineNumber), dlog::describe(message));
}
