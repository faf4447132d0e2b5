#pragma once
// What sign-out needs of the endpoint table, which sits above the session store: clearing the
// mall address. The table installs itself here when it is created; before that there is nothing
// to clear.

#include <optional>
#include <string>

class EndpointTableLink {
  public:
    virtual ~EndpointTableLink() = default;
    virtual void setSptMallUrl(std::optional<std::string> value) = 0;
};

// The installed table, or null.
EndpointTableLink* endpointTable();
void installEndpointTable(EndpointTableLink* table);
