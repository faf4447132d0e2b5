#pragma once
// The machine identifier that every request carries as its agent token: the one place it is
// worked out, derived from the system's machine id for this application. The kit's
// `MacUUID::uuidForDevice`, the request adapter's `agentToken()` and the facade's
// `uuidForDevice()` all give this value. It is read afresh on every call, never cached here. A
// test may install a provider that answers instead.

#include <functional>
#include <string>

class MacUUIDLink {
  public:
    MacUUIDLink() = delete;

    static std::string uuidForDevice();

    using Provider = std::function<std::string()>;
    // An empty function goes back to the built-in derivation.
    static void setProvider(Provider provider);
};
