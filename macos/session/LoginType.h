#pragma once
// How an account signs in: phone number, e-mail address or sign-in with Apple.

#include <optional>
#include <string_view>

enum class LoginType {
    moblie,  // "1": phone number
    email,   // "2": e-mail address
    apple,   // "3": sign-in with Apple
};

std::string_view rawValue(LoginType type);
// No case for any text other than "1", "2" and "3".
std::optional<LoginType> LoginTypeFromRawValue(std::string_view text);
