#pragma once
// A stable identifier of this computer, sent with every cloud request ("x-agent-token") and
// with the account operations. It is derived from the system's machine id for this application
// (keyed hash, written as an upper-case UUID), so the raw machine id never leaves the computer.
// The request road works it out (macos/net/MacUUIDLink.h); this is the kit's name for it.

#include <string>
#include <string_view>

class MacUUID {
  public:
    MacUUID() = delete;

    // The identifier, 36 characters; "" when the system has no machine id. Computed afresh at
    // every call; safe from any thread.
    static std::string uuidForDevice();

    // The value of the "IOPlatformUUID" entry in the output of a registry dump, as printed by
    // the macOS registry tool: the 36 characters that start 19 characters after the first
    // occurrence of the key (the key, closing quote, " = ", opening quote). "" when the key is
    // missing or fewer than 36 characters follow. Kept for tools that read such dumps.
    static std::string platformUUIDFromRegistryOutput(std::string_view output);
};
