// Reading an HTTP reply as it arrives, chunk by chunk, without any socket:
// the header is skipped up to its first empty line, then the body is handed
// out as spans of the input. A well-formed Content-Length bounds the body and
// a chunked body is decoded; otherwise the body runs until the connection
// closes. The status line is not read: an error page is a body like any other.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The longest header kept before the reply counts as broken.
inline constexpr size_t HTTP_HEADER_MAX = 64 * 1024;

enum class HttpReplyState : uint8_t {
    header,
    body_to_close,  // no length given: everything until the close
    body_sized,     // Content-Length bytes
    chunk_size,     // hex digits of a chunk size
    chunk_extension,  // rest of the size line up to its line feed
    chunk_data,
    chunk_data_end,  // the line end after a chunk's data
    chunk_data_lf,   // its line feed after a carriage return
    trailer,         // header lines after the last chunk, up to an empty line
    done,            // the body is complete; nothing more is taken
    failed,          // broken framing or an over-long header
};

// What the header says about the body's extent.
struct HttpFraming {
    bool chunked = false;
    bool has_length = false;
    uint64_t length = 0;
};

struct HttpReply {
    HttpReplyState state = HttpReplyState::header;
    int line_ends = 0;     // line feeds in a row (carriage returns aside) while in the header or a trailer
    std::string header;    // header bytes seen so far, the end included
    uint64_t remaining = 0;  // body_sized: bytes left; chunk states: size or bytes left of the chunk
    bool size_digit = false;  // a chunk size line had at least one digit
    uint32_t line_length = 0;  // length of the current size or trailer line
    uint64_t trailer_bytes = 0;
    bool header_too_long = false;  // why it failed: the header or trailer passed its bound
};

// One step of reading: `consumed` bytes of the input were taken, of which
// [body_offset, body_offset + body_length) are body bytes.
struct HttpReplyStep {
    size_t consumed = 0;
    size_t body_offset = 0;
    size_t body_length = 0;
};

// Scans header bytes for its end: "\n" adds one to the counter, "\r" leaves
// it, anything else sets it to 0; the header ends where the counter reaches
// 2. Returns the index just past that byte, or n when it has not ended. The
// counter carries over between chunks.
size_t http_header_scan(int* line_ends, const uint8_t* data, size_t n);
// The body framing of a complete header.
HttpFraming http_header_framing(const std::string& header);

// Takes the next piece of the input. Call again with the rest until all of
// it is consumed or the state is done or failed (then nothing is taken).
HttpReplyStep http_reply_feed(HttpReply* reply, const uint8_t* data, size_t n);
// Whether the reply is whole when the connection closes now.
bool http_reply_complete_at_close(const HttpReply& reply);
