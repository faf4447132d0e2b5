// Programming errors of the text layer (an accessor asked for where none was installed, a
// message called with the wrong arguments) stop the program at once with a line on stderr:
// they are faults of the code, never of the user's data, and going on would show wrong texts.
#pragma once

namespace nimbrel::texts_detail {

[[noreturn]] void fatal(const char* what);

}  // namespace nimbrel::texts_detail
