// The rules of the unread-bytes bound. Each message is charged when it is
// queued and given back when it is read, so the table's total is what the
// queues hold; a closed account stays until what it left has been read.
#include "net/netgame_unread.h"

#include "net/netgame_packet_node.h"

namespace {

constexpr std::uint64_t kPeerKeys = 0x10000;

}  // namespace

std::size_t net_unread_charge(std::size_t payload_length) {
    const std::size_t asked = sizeof(NetPacketNode) + payload_length + 1;
    return (asked + sizeof(void*) + 15) & ~std::size_t{15};
}

std::uint64_t net_unread_player_key(std::uint16_t id) { return id; }

std::uint64_t net_unread_peer_key(std::uint64_t serial) { return kPeerKeys + serial; }

bool net_unread_is_peer_key(std::uint64_t key) { return key >= kPeerKeys; }

NetAdmitVerdict net_unread_admit(const NetUnread& unread, std::uint64_t source, std::size_t bytes, bool from_peer) {
    const auto own = unread.accounts.find(source);
    const std::size_t held = own == unread.accounts.end() ? 0 : own->second.bytes;
    if (own != unread.accounts.end() && own->second.closed) {
        // A refused player stays refused until the program has made room.
        if (from_peer || held > NET_UNREAD_SHARE / 2 || unread.total > NET_UNREAD_RESUME_TOTAL)
            return {NetAdmit::refuse, 0};
    }
    if (held + bytes > NET_UNREAD_SHARE) return {NetAdmit::refuse, source};
    if (unread.total + bytes <= NET_UNREAD_TOTAL) return {NetAdmit::take, 0};
    // Full: nobody is closed for it. A peer waits in its window.
    if (from_peer) return {NetAdmit::wait, 0};
    return {NetAdmit::refuse, source};
}

void net_unread_add(NetUnread& unread, std::uint64_t source, std::size_t bytes) {
    NetUnreadAccount& account = unread.accounts[source];
    account.bytes += bytes;
    // Only an admitted message is charged: a refused player's is let in
    // again once it was read down.
    if (!net_unread_is_peer_key(source)) account.closed = false;
    unread.total += bytes;
}

bool net_unread_admit_copy(const NetUnread& unread, std::uint16_t to, std::size_t bytes, bool* newly) {
    *newly = false;
    const auto it = unread.recipients.find(to);
    if (it == unread.recipients.end()) return true;
    const NetUnreadRecipient& r = it->second;
    if (r.refused) return r.bytes <= NET_UNREAD_PLAYER_SHARE / 2 && r.bytes + bytes <= NET_UNREAD_PLAYER_SHARE;
    if (r.bytes + bytes <= NET_UNREAD_PLAYER_SHARE) return true;
    const bool left_unread = r.past_half && unread.asks > r.half_at && r.own_ask <= r.half_at;
    *newly = left_unread;
    return !left_unread;
}

void net_unread_refuse_copies(NetUnread& unread, std::uint16_t to) { unread.recipients[to].refused = true; }

void net_unread_add_copy(NetUnread& unread, std::uint16_t to, std::size_t bytes) {
    NetUnreadRecipient& r = unread.recipients[to];
    r.bytes += bytes;
    r.refused = false;
    if (!r.past_half && r.bytes > NET_UNREAD_PLAYER_SHARE / 2) {
        r.past_half = true;
        r.half_at = unread.asks;
    }
}

void net_unread_asked(NetUnread& unread, std::uint16_t to) {
    ++unread.asks;
    const auto r = unread.recipients.find(to);
    if (r != unread.recipients.end()) r->second.own_ask = unread.asks;
}

void net_unread_remove(NetUnread& unread, std::uint64_t source, std::uint16_t to, std::size_t bytes) {
    const auto r = unread.recipients.find(to);
    if (r != unread.recipients.end()) {
        r->second.bytes -= bytes < r->second.bytes ? bytes : r->second.bytes;
        if (r->second.bytes <= NET_UNREAD_PLAYER_SHARE / 2) r->second.past_half = false;
        if (r->second.bytes == 0 && !r->second.refused) unread.recipients.erase(r);
    }
    const auto it = unread.accounts.find(source);
    if (it == unread.accounts.end()) return;
    const std::size_t given = bytes < it->second.bytes ? bytes : it->second.bytes;
    it->second.bytes -= given;
    unread.total -= given;
    if (it->second.bytes == 0 && (!it->second.closed || net_unread_is_peer_key(source))) unread.accounts.erase(it);
}

bool net_unread_close(NetUnread& unread, std::uint64_t source) {
    const auto it = unread.accounts.find(source);
    if (it == unread.accounts.end()) {
        // A peer with nothing unread leaves no trace; a refused player must.
        if (!net_unread_is_peer_key(source)) unread.accounts[source].closed = true;
        return true;
    }
    if (it->second.closed) return false;
    it->second.closed = true;
    if (it->second.bytes == 0 && net_unread_is_peer_key(source)) unread.accounts.erase(it);
    return true;
}
