#pragma once
// The text-fit check the window tests share: every visible label and button of every visible
// window measured with its own font's metrics against the room its widget gives it.

#include <string>

// One line per text wider than its room; empty when everything fits.
std::string overflows();
