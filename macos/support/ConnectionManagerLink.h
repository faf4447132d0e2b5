#pragma once
// What sign-out needs of the connection manager: its shared instance (the first request creates
// it, and with it the device session and the SDK's initialisation) and `Clean`, which resets
// every camera connection and empties its tables. The live-media layer installs a provider; until
// then a stand-in that holds no connection answers.

#include <functional>
#include <memory>

class ConnectionManagerLink {
  public:
    virtual ~ConnectionManagerLink() = default;
    virtual void Clean() = 0;
};

// The connection manager's shared instance, made on first call by the installed provider.
std::shared_ptr<ConnectionManagerLink> connectionManagerShareInstance();
// nullptr goes back to the stand-in.
void installConnectionManagerProvider(
    std::function<std::shared_ptr<ConnectionManagerLink>()> provider);
