/*
 * Keeps the installed endpoint table in an atomic pointer, without owning it.
 */
#include "macos/session/EndpointTableLink.h"

#include <atomic>

namespace {
std::atomic<EndpointTableLink*> g_table{nullptr};
}

EndpointTableLink* endpointTable() {
    return g_table.load();
}

void installEndpointTable(EndpointTableLink* table) {
    g_table.store(table);
}
