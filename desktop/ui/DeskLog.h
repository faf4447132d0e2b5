// The client's log file: the debug log's lines (requests, connection reports, plugin events) go
// to a file of the client's state folder, one line each behind the UTC time, so the terminal
// stays quiet; with the switch on they also go to standard error as before. The file is turned
// over to "<name>.1" when it outgrows its bound. Nothing secret reaches the debug log (see
// desktop/core/Log.h), so nothing secret reaches this file.
#pragma once

#include <cstdint>
#include <filesystem>

namespace nimbrel::desk_log {

// The file the client writes: "$XDG_STATE_HOME/nimbrel_desk/nimbrel_desk.log".
std::filesystem::path defaultFile();
// Whether NIMBREL_DESK_TRACE is set to "1": the lines go to the terminal too.
bool traceSwitchOn();
// From now on the debug log writes to `file` (its folder is made), and to standard error too
// when `alsoToTerminal`. A file that cannot be opened leaves the lines on standard error.
void install(const std::filesystem::path& file, bool alsoToTerminal,
             std::uintmax_t bound = 8u << 20);
// Back to standard error alone; the file is closed.
void remove();

}  // namespace nimbrel::desk_log
