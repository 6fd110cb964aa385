// Who waits and who is closed for output, and when: outputs drain a window at
// a time; a peer is judged by how long the oldest byte it has not taken has
// waited, less a flooder's copies, memory by a per-peer cap, charged to a
// sender that filled the output past its limit, and a total, past which the
// party furthest behind is closed with a log line. No sender waits for one
// of its recipients.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "net/netgame_connection.h"
#include "net/netgame_flow_senders.h"
#include "net/netgame_limits.h"
#include "net/netgame_packet.h"

// `flood`: a sender whose messages filled another peer's output past its cap.
enum class NetFlowClose : std::uint8_t { none, behind, cap, total, flood };

// One peer as the judgement sees it.
struct NetFlowParty {
    std::size_t held = 0;  // memory its output keeps
    double behind_ms = 0;  // the wait of the first byte it is judged by
    bool self = false;     // the host's own connection, never closed
    bool closed = false;   // closed already, judged no more
    // Within the bound in time were the senders over their limit in its
    // output excused, having taken some of their copies: a peer that kept
    // reading and is behind only for them.
    bool relieved = false;
    // Its number, by which outputs name their senders, and whose copies its
    // output holds.
    std::uint64_t serial = 0;
    std::span<const NetFlowSenderBytes> senders;
    NetFlowClose close = NetFlowClose::none;
};

// What of an output holding `held` its peer pays for: all but the memory of
// the copies of senders over their limit there, which those senders pay for.
std::size_t net_flow_charged(std::size_t held, std::span<const NetFlowSenderBytes> senders);

// Who is closed, into each party's `close`: a peer behind more than
// NET_PEER_BEHIND_MS, unless it is `relieved` and a sender over its limit
// in its output is open, when those senders are closed instead (`flood`);
// for an output over NET_PEER_OUTPUT_CAP, each sender over its limit there
// (`flood`, unless closed already) and the peer itself when what it is
// charged still passes the cap; then, while what the others
// still hold passes NET_OUTPUT_TOTAL, the one furthest behind (the one
// holding most on a tie). Never the host's own connection, and never a
// sender for what it sent but past its limit to one peer over the cap.
void net_flow_judge(std::span<NetFlowParty> parties);

// What the flow rules decide of the worker's state: the peers a dispatch put
// over the mark, written to at once; whether the host's own output is over
// it, the host being behind; and the judgement's scratch, kept so a pass
// needs no memory.
struct NetFlowState {
    std::vector<NetConnection*> heavy;
    bool self_behind = false;
    std::vector<NetFlowParty> parties;
};

// Whether the connection's output is over the high-water mark.
inline bool net_flow_over_mark(const NetConnection& c) { return c.pending() > NET_PEER_OUTPUT_HIGH; }
// How far behind the peer is: the wait of the first byte it is judged by,
// its oldest not taken unless senders gone are excused from its time.
double net_flow_peer_behind_ms(const NetConnection& c, double now);
// Whether the peer, behind, would be within the bound were the senders over
// their limit in its output excused, having taken some of their copies.
bool net_flow_peer_relieved(const NetConnection& c, double now);
// The peer took n more bytes of its output.
void net_flow_taken(NetConnection& c, std::size_t n);
// Writes what the peer's window takes, making at most
// NET_PEER_COPIES_PER_FLUSH bytes of waiting copies; false when the
// connection broke or its copies found no memory.
bool net_flow_flush(NetConnection& c);
// Closes a peer, with one line in the error log naming it and `why`; with
// `why` null (memory ran out) no line, as the line would need memory.
void net_flow_close_peer(NetConnection& c, const char* why);
// Judges every peer at `now` (ms) and closes those the judgement names,
// each with its line. Then a sender over its limit in an output, once gone
// (closed or left), is excused from that output's peer's time: the peer was
// relieved of its memory and is judged by its own reading, not by how long
// the gone sender's copies take to drain. `state.parties` has room for
// every peer.
void net_flow_watch_outputs(NetFlowState& state, std::span<const std::unique_ptr<NetConnection>> peers, double now);
// Queues a copy of an encoded packet for each recipient in `to`, its `to`
// field set, charged to the peer numbered `payer` (0: nobody); past the cap
// the peer is closed at once for what it is charged; no memory closes it
// too. A sender is never held for it.
void net_flow_queue_output(NetConnection& c, const std::shared_ptr<const NetEncodedPacket>& packet,
                           std::span<const std::uint16_t> to, double now, std::uint64_t payer);
