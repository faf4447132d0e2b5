// The client's debug log and the handler of failures that nobody waits for (plugin calls,
// wake-up series, preview refreshes). Both write to standard error until the program installs
// its own sinks (the crash log takes the unhandled failures). No header, body, token,
// password or access key is ever passed here.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace nimbrel {

void debugLog(std::string_view line);
// Replaces the debug log's sink; an empty function restores the default.
void setDebugLogSink(std::function<void(const std::string&)> sink);

// A failure of work that nobody waits for.
void reportUnhandledError(std::string_view description);
void setUnhandledErrorHandler(std::function<void(const std::string&)> handler);

}  // namespace nimbrel
