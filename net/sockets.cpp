// Minimal socket layer: no slot is ever open yet, so sends fail and the
// clean-up only keeps the start-up count.
#include "net/sockets.h"

namespace {
int g_startups = 0;
}

int socket_send(int, const void*, int, const void*) { return -1; }

void socket_startup() { ++g_startups; }

void socket_cleanup() {
    if (g_startups > 0) --g_startups;
}

int socket_startup_count() { return g_startups; }
