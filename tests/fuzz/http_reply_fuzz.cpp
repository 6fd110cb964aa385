// libFuzzer target for the HTTP reply reader: the input's first bytes choose
// how the rest is cut into received chunks, the reply is read that way and
// in one piece, and both readings must agree (body, end state, whether it is
// whole at close), with every body span inside its chunk.
// With TARMINO_FUZZ_SEEDS=<folder> set, it writes sample replies there and exits.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "net/http_reply.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

struct Reading {
    std::string body;
    HttpReplyState state;
    bool complete;
    bool header_too_long;
};

Reading read_reply(const uint8_t* data, size_t size, const std::vector<size_t>& cuts) {
    HttpReply r;
    std::string body;
    size_t start = 0;
    for (size_t i = 0; i <= cuts.size() && start <= size; ++i) {
        size_t end = i < cuts.size() ? std::min(size, start + cuts[i]) : size;
        size_t at = start;
        while (at < end) {
            HttpReplyStep s = http_reply_feed(&r, data + at, end - at);
            if (s.consumed > end - at || s.body_offset + s.body_length > s.consumed) std::abort();
            body.append(reinterpret_cast<const char*>(data + at + s.body_offset), s.body_length);
            at += s.consumed;
            if (s.consumed == 0) break;
        }
        if (r.state == HttpReplyState::done || r.state == HttpReplyState::failed) break;
        start = end;
    }
    return Reading{body, r.state, http_reply_complete_at_close(r), r.header_too_long};
}

void write_seeds(const char* folder) {
    const char* replies[] = {
        "HTTP/1.0 200 OK\r\nServer: x\r\n\r\nhello",
        "HTTP/1.0 404 Not Found\r\nContent-Length: 9\r\n\r\nnot found",
        "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nWiki\r\n5;a=b\r\npedia\r\n0\r\nT: x\r\n\r\n",
        "HTTP/1.0 200 OK\nContent-Length: 3\n\nabcdef",
        "HTTP/1.0 200 OK\n\r\nbody",
    };
    int n = 0;
    for (const char* reply : replies) {
        // Two bytes first: the chunk sizes this input is read in.
        fuzz::write_bytes(std::string(folder) + "/reply" + std::to_string(n++), std::string("\x03\x11") + reply);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::write_seeds_if_asked(write_seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    // Two bytes of chunk sizes, used in turn (0 counts as 1).
    const size_t a = data[0] ? data[0] : 1, b = data[1] ? data[1] : 1;
    data += 2;
    size -= 2;
    std::vector<size_t> cuts;
    for (size_t total = 0; total < size; total += cuts.back()) cuts.push_back(cuts.size() % 2 ? b : a);
    Reading whole = read_reply(data, size, {});
    Reading cut = read_reply(data, size, cuts);
    if (whole.body != cut.body || whole.state != cut.state || whole.complete != cut.complete ||
        whole.header_too_long != cut.header_too_long)
        std::abort();
    return 0;
}
