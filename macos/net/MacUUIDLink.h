#pragma once
// The machine identifier that every request carries as its agent token. The interface kit
// installs its own provider when it starts; until then (and in tests that install nothing) the
// identifier is derived from the system's machine id for this application. It is read afresh on
// every call, never cached here.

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
