#include "PPPP_Session.h"

// The network detection against the rendezvous servers runs only on an IPv6-only network.
// Until the detection procedure exists, no server is taken as having answered, which keeps
// the layer on IPv4.
int PPPP__NetworkDetectForServInfo(const char*) {
    return 0;
}
