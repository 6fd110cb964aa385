// libFuzzer target for the network game's packet reading: the input is a
// series of chunks, each for one of four connections (this process's client
// connection and three peers of a host), cut into packets by each
// connection's framer and dispatched by the host's rules. Each connection's
// packets must not depend on how its bytes were cut, sends go only to known
// connections, and the host's table stays consistent with its id index.
// With TARMINO_FUZZ_SEEDS=<folder> set, it writes sample games there and exits.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "net/netgame_dispatch.h"
#include "net/netgame_framing.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

// Input bytes take two passes. The first frames each connection's bytes twice, once in the pieces
// they arrived in and once joined, and compares the resulting packet texts. The second replays the
// same chunks in arrival order through one lasting framer per connection and dispatches each
// packet into a single shared session, checking the actions and the player table after every feed.
// A broken rule calls abort, which libFuzzer reports as a crash on that input.
constexpr int kSources = 4;
constexpr std::int32_t kPeerSlot0 = 11;

// Indexes 1 to 3 become 11 to 13, for example 11 + 3 - 1 = 13 for the last peer.
std::int32_t source_of(int index) { return index == 0 ? NET_SOURCE_CLIENT : kPeerSlot0 + index - 1; }

struct Chunk {
    int source;
    std::string bytes;
};

// A chunk is a source byte, a length byte and that many bytes. The length is clipped to what is
// left, so the bytes 5, 3, 'a', 'b' give source 5 % 4 = 1 with the text "ab". A lone last byte is
// dropped.
std::vector<Chunk> chunks_of(const std::uint8_t* data, std::size_t size) {
    std::vector<Chunk> out;
    std::size_t at = 0;
    while (at + 2 <= size) {
        const int source = data[at] % kSources;
        std::size_t n = data[at + 1];
        at += 2;
        if (n > size - at) n = size - at;
        out.push_back(Chunk{source, std::string(reinterpret_cast<const char*>(data + at), n)});
        at += n;
    }
    return out;
}

// The ids are copied as they lie in memory, which is enough because texts are only compared within
// one run. Appending by length keeps zero bytes inside the payload.
std::string packet_text(const NetPacket& p) {
    std::string s;
    s.push_back(static_cast<char>(p.type));
    s.append(reinterpret_cast<const char*>(&p.to), 2);
    s.append(reinterpret_cast<const char*>(&p.from), 2);
    s.append(reinterpret_cast<const char*>(p.payload), p.length);
    // The framer must leave a zero just past the payload, whatever its length.
    if (p.payload[p.length] != 0) std::abort();
    return s;
}

// Frames one connection's bytes; the packets as text, "!" for a refused length.
std::vector<std::string> frame(const std::vector<std::string>& pieces) {
    NetFramer f;
    std::vector<std::string> out;
    for (const std::string& piece : pieces) {
        std::size_t at = 0;
        while (at < piece.size()) {
            std::size_t used = 0;
            // A feed may stop before the end of the piece, so the loop resumes after the bytes it
            // used. One that used none without refusing would loop forever.
            NetFrameResult r = net_framer_feed(f, reinterpret_cast<const std::uint8_t*>(piece.data()) + at,
                                               piece.size() - at, &used);
            if (used > piece.size() - at) std::abort();
            at += used;
            if (r == NetFrameResult::packet) out.push_back(packet_text(f.packet));
            if (r == NetFrameResult::too_long) {
                // Nothing after a refusal is framed, so both cuttings must end at the same "!".
                out.push_back("!");
                return out;
            }
        }
    }
    return out;
}

// The index needs an entry for each of the 65,536 ids, and a player's entry must point back to
// that very node. Two listed players sharing an id would therefore fail, since one entry cannot
// point to both.
void check_table(NetSession& s) {
    std::int32_t n = 0;
    for (NetPlayer* p = s.all_players.first; p; p = p->next, ++n) {
        if (!net_id_assigned(p->id) || s.player_by_id.size() != 0x10000 || s.player_by_id[p->id] != p) std::abort();
        if (std::strlen(p->name) > NET_NAME_SIZE - 1) std::abort();
    }
    if (n != s.all_players.count) std::abort();
}

void free_players(NetList<NetPlayer>& list) {
    // The queues go first, while the list still leads to their players.
    for (NetPlayer* p = list.first; p; p = p->next) net_list_free(p->queue);
    net_list_free(list);
}

void write_seeds(const char* folder) {
    // Encodes into a full-size buffer, then cuts it because a chunk's length must fit one byte:
    // 450 bytes become pieces of 200, 200 and 50, which the framer joins again.
    auto chunk = [](int source, const NetPacket& p) {
        std::string bytes(NET_PACKET_BUFFER_SIZE, '\0');
        bytes.resize(net_packet_encode(p, reinterpret_cast<std::uint8_t*>(bytes.data())));
        std::string out;
        for (std::size_t at = 0; at < bytes.size(); at += 200) {
            std::string piece = bytes.substr(at, 200);
            out.push_back(static_cast<char>(source));
            out.push_back(static_cast<char>(piece.size()));
            out += piece;
        }
        return out;
    };
    // The first game speaks as two peers, the second as the client connection. The 7 in its last
    // message is the id of the local player set up for each input.
    const std::string games[] = {
        chunk(1, net_create_request(NET_ID_REQUEST_QUEUED, true, "query")) +
            chunk(1, net_packet_make(NET_PACKET_HELLO, 0, 101)) +
            chunk(2, net_create_request(NET_ID_REQUEST_QUEUED, false, "ann")) +
            chunk(1, net_packet_make(NET_PACKET_PLAYER_COUNT, 0, 101)) +
            chunk(1, net_packet_make_u16(NET_PACKET_PLAYER_ID, 0, 101, 0)) +
            chunk(1, net_packet_make_u16(NET_PACKET_PLAYER_NAME, 0, 101, 102)) +
            chunk(2, net_packet_make(NET_PACKET_MESSAGE, 0xFFFF, 102, "hi all", 6)) +
            chunk(2, net_packet_make(NET_PACKET_MESSAGE, 101, 102, "hi", 2)) +
            chunk(2, net_packet_make(NET_PACKET_REMOVE_PLAYER, 0, 102)),
        chunk(0, net_packet_make(NET_PACKET_PLAYER_CREATED, 101, 0)) +
            chunk(0, net_packet_make_u16(NET_PACKET_HELLO, 101, 0, 1)) +
            chunk(0, net_packet_make(NET_PACKET_MESSAGE, 7, 101, "local", 5)),
    };
    int n = 0;
    for (const std::string& game : games) {
        fuzz::write_bytes(std::string(folder) + "/game" + std::to_string(n++), game);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::write_seeds_if_asked(write_seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<Chunk> chunks = chunks_of(data, size);

    // Cut-independence: each connection framed chunk by chunk and whole.
    std::vector<std::string> pieces[kSources];
    std::string whole[kSources];
    for (const Chunk& c : chunks) {
        pieces[c.source].push_back(c.bytes);
        whole[c.source] += c.bytes;
    }
    // A connection with no chunks passes too: no pieces and one empty string both frame to
    // nothing.
    for (int i = 0; i < kSources; ++i)
        if (frame(pieces[i]) != frame({whole[i]})) std::abort();

    // Dispatch in arrival order on a host with one local player.
    NetSession s;
    s.listen_slot = 1;
    auto* local = new NetPlayer;
    local->id = 7;
    // The list holds the player from here on; free_players releases it at the end.
    net_list_append(s.local_players, local);
    // These outlive a chunk, so a packet split over two chunks is completed by the later one.
    NetFramer framers[kSources];
    bool closed[kSources] = {};
    std::vector<NetAction> actions;
    for (const Chunk& c : chunks) {
        if (closed[c.source]) continue;
        std::size_t at = 0;
        while (at < c.bytes.size() && !closed[c.source]) {
            std::size_t used = 0;
            NetFrameResult r = net_framer_feed(framers[c.source],
                                               reinterpret_cast<const std::uint8_t*>(c.bytes.data()) + at,
                                               c.bytes.size() - at, &used);
            at += used;
            NetDispatchState st = net_dispatch_state(&s);
            // Emptied each time so that the checks below see only this step's actions.
            actions.clear();
            if (r == NetFrameResult::packet) net_dispatch(st, framers[c.source].packet, source_of(c.source), actions);
            if (r == NetFrameResult::too_long) {
                // A refused length ends the connection: the rest of this chunk and its later
                // chunks are skipped. For a peer the dispatcher is told as well, and the actions
                // that yields are checked like the others.
                closed[c.source] = true;
                if (c.source != 0) net_dispatch_connection_closed(st, source_of(c.source), actions);
            }
            for (const NetAction& a : actions) {
                if (a.packet.length > NET_PACKET_PAYLOAD_SIZE) std::abort();
                if (a.kind == NetActionKind::send && (a.connection < kPeerSlot0 || a.connection >= kPeerSlot0 + 3))
                    std::abort();
            }
            // Checking after every feed stops the run at the step that broke the table.
            check_table(s);
        }
    }
    // One process runs many inputs, so players left here would pile up.
    free_players(s.all_players);
    free_players(s.local_players);
    return 0;
}
