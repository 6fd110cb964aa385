// The reply reader as a pure function over lists of received chunks: where
// the header ends, which bytes are body, and whether the body is whole when
// the connection closes. Every case gives the same answer however the bytes
// are split into chunks.
#include "net/http_reply.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Runs canned replies through http_reply_feed in many splits and compares the outcome with one
// expected result. chunkings() makes the splits, decode() plays the connection for one of them,
// and Decoded holds what is compared: the body gathered, the state reached and whether a close at
// that point leaves a whole reply. The reader keeps its place in an HttpReply between calls, so
// one object must see the chunks of one reply in order. The remaining tests call the header scan
// and the framing parser directly, and feed header lines until the reader gives up.
struct Decoded {
    std::string body;
    HttpReplyState state;
    bool complete;
    bool operator==(const Decoded& o) const {
        return body == o.body && state == o.state && complete == o.complete;
    }
};

// A step may stop before the end of its input, so one chunk can take several feeds, with `at`
// moved on by what the last one consumed.
Decoded decode(const std::vector<std::string>& chunks) {
    HttpReply r;
    std::string body;
    for (const std::string& c : chunks) {
        const auto* data = reinterpret_cast<const uint8_t*>(c.data());
        size_t at = 0;
        while (at < c.size()) {
            HttpReplyStep s = http_reply_feed(&r, data + at, c.size() - at);
            // body_offset counts from the bytes handed to this feed, not from the start of the
            // chunk, so `at` is added. append throws if that start lies past the end of c, even
            // for a length of 0.
            body.append(c, at + s.body_offset, s.body_length);
            at += s.consumed;
            // A step that consumes nothing would be repeated for ever on the same input.
            if (s.consumed == 0) break;
        }
        // Bytes behind the end are not fed: the JUNK after a last chunk must not change the
        // result.
        if (r.state == HttpReplyState::done || r.state == HttpReplyState::failed) break;
    }
    return Decoded{body, r.state, http_reply_complete_at_close(r)};
}

// The whole text, every split into two chunks, and one byte per chunk.
std::vector<std::vector<std::string>> chunkings(const std::string& text) {
    // A text of n bytes gives n + 1 chunkings: the whole, n - 1 cuts and the drip.
    std::vector<std::vector<std::string>> out{{text}};
    for (size_t i = 1; i < text.size(); ++i) out.push_back({text.substr(0, i), text.substr(i)});
    std::vector<std::string> drip;
    for (char c : text) drip.emplace_back(1, c);
    out.push_back(drip);
    return out;
}

}  // namespace

TEST(HttpHeaderScan, FindsTheEmptyLineAcrossAnySplit) {
    // body_at is the offset just past the line feed of the empty line. In the first case the
    // status line ends at 17 and the field at 23, so the body starts at 25. Extra carriage returns
    // leave a line empty (fourth case), but a space does not (last case).
    const struct {
        std::string text;
        size_t body_at;  // std::string::npos: the header never ends
    } cases[] = {
        {"HTTP/1.0 200 OK\r\nA: b\r\n\r\nBODY", 25},
        {"HTTP/1.0 200 OK\nA: b\n\nBODY", 22},
        {"HTTP/1.0 200 OK\nA: b\n\r\nBODY", 23},
        {"HTTP/1.0 200 OK\r\n\r\r\r\nBODY", 21},
        {"HTTP/1.0 200 OK\r\nA: b\r\n", std::string::npos},
        {"HTTP/1.0 200 OK\r\nA: b\r\n \r\n", std::string::npos},
    };
    for (const auto& c : cases) {
        for (const auto& chunks : chunkings(c.text)) {
            // Carried from chunk to chunk, so two line feeds are paired even when a cut falls
            // between them.
            int counter = 0;
            size_t offset = 0;
            size_t end = std::string::npos;
            for (const std::string& chunk : chunks) {
                size_t at = http_header_scan(&counter, reinterpret_cast<const uint8_t*>(chunk.data()), chunk.size());
                // `at` is an offset within this chunk; adding the sizes of the chunks before it
                // gives the place in the whole text.
                if (counter == 2) {
                    end = offset + at;
                    break;
                }
                EXPECT_EQ(at, chunk.size());
                offset += chunk.size();
            }
            EXPECT_EQ(end, c.body_at) << c.text << " in " << chunks.size() << " chunks";
        }
    }
}

TEST(HttpReply, BodiesAndTheirEndsHoweverTheBytesArrive) {
    using S = HttpReplyState;
    const std::string ok = "HTTP/1.0 200 OK\r\n";
    const std::string chunked = ok + "Transfer-Encoding: chunked\r\n\r\n";
    // Chunk sizes are hexadecimal: `10` announces 16 bytes, so three of them leave the reader in
    // chunk_data. Sixteen F digits still fit in 64 bits and the reader waits for more data, while
    // a 1 with sixteen zeros is 2^64 and fails.
    const struct {
        const char* what;
        std::string reply;
        Decoded expected;
    } cases[] = {
        {"read to close", ok + "Server: x\r\n\r\nhello", {"hello", S::body_to_close, true}},
        {"error page is a body", "HTTP/1.0 404 Not Found\r\nContent-Length: 9\r\n\r\nnot found", {"not found", S::done, true}},
        {"bytes past Content-Length are not taken", ok + "content-length:  5 \r\n\r\nhello world", {"hello", S::done, true}},
        {"short Content-Length", ok + "Content-Length: 10\r\n\r\nhello", {"hello", S::body_sized, false}},
        {"empty body by length", ok + "Content-Length: 0\r\n\r\n", {"", S::done, true}},
        {"broken length reads to close", ok + "Content-Length: 5x\r\n\r\nhello world", {"hello world", S::body_to_close, true}},
        {"conflicting lengths read to close", ok + "Content-Length: 5\r\nContent-Length: 6\r\n\r\nabcdefg", {"abcdefg", S::body_to_close, true}},
        {"chunked", chunked + "4\r\nWiki\r\n5;name=v\r\npedia\r\n0\r\nTrailer: x\r\n\r\nJUNK", {"Wikipedia", S::done, true}},
        {"chunked, bare line feeds", chunked + "A\n0123456789\n0\n\n", {"0123456789", S::done, true}},
        {"chunked wins over a length", ok + "Content-Length: 2\r\nTransfer-Encoding: gzip, chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n", {"abc", S::done, true}},
        {"chunked, cut mid-chunk", chunked + "10\r\nabc", {"abc", S::chunk_data, false}},
        {"chunked, no last chunk", chunked + "3\r\nabc\r\n", {"abc", S::chunk_size, false}},
        {"chunked, data longer than its size", chunked + "4\r\nWikiX\r\n0\r\n\r\n", {"Wiki", S::failed, false}},
        {"chunked, size not hex", chunked + "G\r\n", {"", S::failed, false}},
        {"chunked, size missing", chunked + "\r\nabc", {"", S::failed, false}},
        {"chunked, size after junk", chunked + "3x\r\nabc\r\n0\r\n\r\n", {"", S::failed, false}},
        {"chunked, largest size", chunked + "FFFFFFFFFFFFFFFF\r\nab", {"ab", S::chunk_data, false}},
        {"chunked, size overflows", chunked + "10000000000000000\r\nab", {"", S::failed, false}},
        {"header with no end", ok + "A: b\r\n", {"", S::header, false}},
    };
    for (const auto& c : cases) {
        for (const auto& chunks : chunkings(c.reply)) {
            Decoded d = decode(chunks);
            // Decoded has no printer of its own, so the message spells out body and state.
            EXPECT_EQ(d, c.expected) << c.what << " in " << chunks.size() << " chunks: body '" << d.body
                                     << "' state " << int(d.state);
        }
    }
}

TEST(HttpReply, AnEndlessHeaderFailsAtItsBound) {
    HttpReply r;
    // 1012 bytes: 10 of name, 1000 of filler and the line end. No empty line ever follows, so the
    // header cannot end.
    std::string line = "X-Filler: " + std::string(1000, 'y') + "\r\n";
    size_t fed = 0;
    // The second condition ends the loop if the reader should accept the lines without a bound.
    while (r.state == HttpReplyState::header && fed < 10 * HTTP_HEADER_MAX) {
        http_reply_feed(&r, reinterpret_cast<const uint8_t*>(line.data()), line.size());
        fed += line.size();
    }
    EXPECT_EQ(r.state, HttpReplyState::failed);
    EXPECT_TRUE(r.header_too_long);
    // The reader may overrun the bound by at most the one line being fed when it fails.
    EXPECT_LE(fed, HTTP_HEADER_MAX + line.size());
}

TEST(HttpReply, FramingReadsOnlyWellFormedFields) {
    // Expected values stand in the order chunked, has_length, length. A length that is negative,
    // empty or too large for 64 bits counts as absent and leaves 0. Chunked counts when it is the
    // last coding, so `chunked, gzip` does not.
    const struct {
        const char* header;
        HttpFraming expected;
    } cases[] = {
        {"HTTP/1.0 200 OK\r\nContent-Length: 12\r\n\r\n", {false, true, 12}},
        {"HTTP/1.0 200 OK\r\nCONTENT-LENGTH:7\r\n\r\n", {false, true, 7}},
        {"HTTP/1.0 200 OK\r\nContent-Length: -1\r\n\r\n", {false, false, 0}},
        {"HTTP/1.0 200 OK\r\nContent-Length: 99999999999999999999\r\n\r\n", {false, false, 0}},
        {"HTTP/1.0 200 OK\r\nContent-Length: \r\n\r\n", {false, false, 0}},
        {"Content-Length: 3\r\n\r\n", {false, false, 0}},  // the first line is the status line
        {"HTTP/1.0 200 OK\r\nTransfer-Encoding: Chunked\r\n\r\n", {true, false, 0}},
        {"HTTP/1.0 200 OK\r\nTransfer-Encoding: chunked, gzip\r\n\r\n", {false, false, 0}},
    };
    for (const auto& c : cases) {
        HttpFraming f = http_header_framing(c.header);
        EXPECT_EQ(f.chunked, c.expected.chunked) << c.header;
        EXPECT_EQ(f.has_length, c.expected.has_length) << c.header;
        EXPECT_EQ(f.length, c.expected.length) << c.header;
    }
}
