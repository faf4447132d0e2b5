#pragma once
// The home window's texts from the strings table.

#include <QString>
#include <string>

namespace hometext {

// The localised text of `key`.
QString text(const char* key);
// The localised format of `key` with its one "%@" replaced by `argument` (never read as a
// format itself); a format without "%@" gets the argument after a space.
std::string fill(const char* key, const std::string& argument);

}  // namespace hometext
