// One connection of the network game's worker, the client's or a peer's: a
// framer that completes packets over passes and an output that waits for the
// peer's window, so a stalled peer holds up no other.
#pragma once

#include <cstddef>
#include <cstdint>

#include "net/netgame_flow_reads.h"
#include "net/netgame_flow_sent.h"
#include "net/netgame_framing.h"
#include "net/netgame_output.h"

struct NetConnection {
    std::int32_t slot = -1;
    // A peer's number for its unread account, which no later peer takes.
    std::uint64_t serial = 0;
    NetFramer framer;
    std::uint8_t in[8192];
    std::size_t in_start = 0;
    std::size_t in_end = 0;
    // Packets not yet taken by the peer's window, a queue per sender.
    NetOutput out;
    // What the peer took of it, sampled over the last NET_PEER_IDLE_MS.
    NetFlowReads reads;
    // The host's own connection back to itself, known once a player of the
    // program came on it: never closed for its output, and its players'
    // messages are charged to each sender, as on a joiner.
    bool self = false;
    bool dead = false;
    // framer.packet found no room in the unread bound and is offered again
    // before anything after it is read.
    bool waiting = false;
    // Listed among the connections over the high-water mark this pass.
    bool heavy = false;
    // Over its share in some peer's output: read no further until it is not.
    bool held = false;
    // Let past for a slow peer and then never out of messages to read for
    // long: it floods everyone, and is let past nowhere while it is behind
    // anywhere.
    bool floods = false;
    // When (ms) a read of it last found nothing waiting, and when it was
    // last let past for a peer.
    double dry_at = 0;
    double let_past_at = -1e300;
    // What it sent lately, by recipient, as a sender held for one of them is
    // judged by it.
    NetFlowSent sent;
    std::size_t pending() const { return net_output_owed(out); }
};
