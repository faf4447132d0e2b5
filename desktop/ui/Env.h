// The edition this build is for, with the texts and preference keys that carry its name.
#pragma once

#include <string>
#include <string_view>

namespace nimbrel {

class Env {
  public:
    static const std::string& editionName();
    // `text` with every "Quorvane" (case-sensitive) replaced by the edition name.
    static std::string getFlavorStringAll(std::string_view text);
};

// Preference keys: a fixed prefix followed by the edition name.
std::string keyRememberUsername();
// The name of the credential entry of the remembered password (never a preference).
std::string keyRememberPassword();
std::string keyAppCacheDir();
// The quad groups of the signed-in account (AppSession::userName), formed anew at each use.
std::string keyQuadList();

// The keyring service of remembered passwords: apart from every other item of the program, so
// clearing one never touches the other.
constexpr const char* kRememberedPasswordService = "org.nimbrel.desk.remembered";

}  // namespace nimbrel
