// Letting closed peers go: every player that came on a peer leaves, its
// departures published for the program, its unread account closed, and the
// peer taken out of the table.
#pragma once

#include "net/netgame_worker_state.h"

// Drops the closed, broken, oversized, stalled and flooding peers with
// their players; true when any went.
bool net_drop_dead_peers(NetWorker& w);
