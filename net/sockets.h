// The socket layer as far as the runtime's shutdown needs it: sending on a
// slot and the counted clean-up. With no socket ever opened both do nothing
// but count; the full layer fills in the slots.
#pragma once

#include <cstdint>

// Bytes sent, or -1 (no such open slot).
int socket_send(int slot, const void* data, int length, const void* address);
// One start-up of the socket layer, counted; `socket_cleanup` undoes one and
// closes every open slot once the count reaches 0.
void socket_startup();
void socket_cleanup();
// How many start-ups are still counted (never below 0).
int socket_startup_count();
