// The reply reader's states: header scan with a size bound, then a body that
// runs to the close, to its Content-Length, or through chunk framing whose
// sizes are checked against overflow.
#include "net/http_reply.h"

#include <algorithm>
#include <cstring>

namespace {

// Folds only ASCII A-Z, independent of the locale. Lengths must match first, so a header name with
// a space before its colon is not recognised.
bool equals_nocase(const std::string& a, const char* b) {
    size_t n = std::strlen(b);
    if (a.size() != n) return false;
    for (size_t i = 0; i < n; ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
        if (x != y) return false;
    }
    return true;
}

// Strips a carriage return too, because callers cut lines at the line feed and a value from a
// "\r\n" line still ends in '\r'.
std::string trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return "";
    size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

// Decimal digits only, no overflow; false otherwise.
bool parse_length(const std::string& s, uint64_t* out) {
    // Nineteen digits is the overflow guard: 9999999999999999999 still fits in 64 bits, while
    // twenty digits might not. Leading zeros count towards the limit.
    if (s.empty() || s.size() > 19) return false;
    uint64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + static_cast<uint64_t>(c - '0');
    }
    *out = v;
    return true;
}

// The -1 for a non-digit is what tells the chunk_size state that the number has ended.
int hex_value(uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A size line or a trailer line longer than this is not a sane reply.
constexpr uint32_t kLineMax = 4096;

// Enters the final failed state and reports no body bytes for this step; spans handed out by
// earlier steps are not taken back.
HttpReplyStep fail(HttpReply* r, size_t consumed) {
    r->state = HttpReplyState::failed;
    return HttpReplyStep{consumed, 0, 0};
}

}  // namespace

size_t http_header_scan(int* line_ends, const uint8_t* data, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        if (data[i] == '\n') {
            // The counter belongs to the caller, so an end split as "\r\n\r" and then "\n" is
            // still found: the first piece leaves it at 1, the second makes it 2 and returns 1.
            if (++*line_ends == 2) return i + 1;
        } else if (data[i] != '\r') {
            *line_ends = 0;
        }
    }
    return n;
}

HttpFraming http_header_framing(const std::string& header) {
    HttpFraming f;
    bool length_seen = false, length_bad = false;
    uint64_t length = 0;
    size_t start = header.find('\n');  // the status line says nothing about framing
    while (start != std::string::npos && start < header.size()) {
        size_t end = header.find('\n', start + 1);
        // start is below header.size() here, so start + 1 is at most the size and substr cannot
        // throw; after the final line feed it yields an empty line, skipped for lack of a colon.
        std::string line = header.substr(start + 1, end == std::string::npos ? std::string::npos : end - start - 1);
        start = end;
        size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string name = line.substr(0, colon);
        std::string value = trim(line.substr(colon + 1));
        if (equals_nocase(name, "Content-Length")) {
            uint64_t v = 0;
            // Repeated equal lengths are accepted, but 5 followed by 6 marks the length bad, and
            // no later line clears that.
            if (!parse_length(value, &v) || (length_seen && v != length)) length_bad = true;
            length = v;
            length_seen = true;
        } else if (equals_nocase(name, "Transfer-Encoding")) {
            // Only the last coding listed counts: "gzip, chunked" is chunked, "chunked, gzip" is
            // not. With several such lines the last one decides.
            size_t comma = value.rfind(',');
            std::string last = trim(comma == std::string::npos ? value : value.substr(comma + 1));
            f.chunked = equals_nocase(last, "chunked");
        }
    }
    // A chunked body carries its own lengths; a broken or contradicting
    // Content-Length is no bound at all.
    if (!f.chunked && length_seen && !length_bad) {
        f.has_length = true;
        f.length = length;
    }
    return f;
}

HttpReplyStep http_reply_feed(HttpReply* r, const uint8_t* data, size_t n) {
    switch (r->state) {
        case HttpReplyState::done:
        case HttpReplyState::failed: return HttpReplyStep{};
        case HttpReplyState::header: {
            size_t end = http_header_scan(&r->line_ends, data, n);
            // Checked before appending, so the stored header never grows past the bound, however
            // the input is split.
            if (r->header.size() + end > HTTP_HEADER_MAX) {
                r->header_too_long = true;
                return fail(r, end);
            }
            r->header.append(reinterpret_cast<const char*>(data), end);
            if (r->line_ends < 2) return HttpReplyStep{end, 0, 0};
            HttpFraming f = http_header_framing(r->header);
            r->line_ends = 0;
            if (f.chunked) {
                r->state = HttpReplyState::chunk_size;
                r->remaining = 0;
                r->size_digit = false;
                r->line_length = 0;
            } else if (f.has_length) {
                r->remaining = f.length;
                // A zero length must finish here: body_sized reaches done only when fed again, and
                // a close before that would count as incomplete.
                r->state = f.length == 0 ? HttpReplyState::done : HttpReplyState::body_sized;
            } else {
                r->state = HttpReplyState::body_to_close;
            }
            return HttpReplyStep{end, 0, 0};
        }
        case HttpReplyState::body_to_close: return HttpReplyStep{n, 0, n};
        case HttpReplyState::body_sized: {
            // The minimum is taken in 64 bits, so a huge remaining length is not cut short where
            // size_t is narrower; the result is at most n, so the cast loses nothing.
            size_t take = static_cast<size_t>(std::min<uint64_t>(n, r->remaining));
            r->remaining -= take;
            if (r->remaining == 0) r->state = HttpReplyState::done;
            return HttpReplyStep{take, 0, take};
        }
        case HttpReplyState::chunk_data: {
            size_t take = static_cast<size_t>(std::min<uint64_t>(n, r->remaining));
            r->remaining -= take;
            if (r->remaining == 0) r->state = HttpReplyState::chunk_data_end;
            return HttpReplyStep{take, 0, take};
        }
        default: break;
    }
    // Framing bytes: walk them until body bytes follow or the input ends.
    size_t i = 0;
    for (; i < n; ++i) {
        const uint8_t c = data[i];
        switch (r->state) {
            case HttpReplyState::chunk_size: {
                int h = hex_value(c);
                if (h >= 0) {
                    // Refuses a digit once the top four bits are in use, since the shift would
                    // drop them. "1a" gives 1, then 1 * 16 + 10 = 26.
                    if (r->remaining > (UINT64_MAX >> 4)) return fail(r, i);
                    r->remaining = (r->remaining << 4) | static_cast<uint64_t>(h);
                    r->size_digit = true;
                    if (++r->line_length > kLineMax) return fail(r, i);
                    break;
                }
                if (!r->size_digit) return fail(r, i);
                if (c != '\r' && c != '\n' && c != ';' && c != ' ' && c != '\t') return fail(r, i);
                // From here on hex digits no longer count, so "5;a" stays 5. The falling through
                // lets this same byte end the line if it is a line feed.
                r->state = HttpReplyState::chunk_extension;
                [[fallthrough]];
            }
            case HttpReplyState::chunk_extension:
                if (c == '\n') {
                    r->line_length = 0;
                    r->size_digit = false;
                    if (r->remaining == 0) {
                        r->state = HttpReplyState::trailer;
                        // For "0\r\n\r\n" the second line feed then brings the count to 2 and ends
                        // the reply; a trailer line's first character resets it to 0.
                        r->line_ends = 1;  // the size line's end starts the empty-line count
                        r->trailer_bytes = 0;
                    } else {
                        r->state = HttpReplyState::chunk_data;
                        // Stops before the data, since a step carries a single body span; the next
                        // call hands it out from chunk_data.
                        return HttpReplyStep{i + 1, 0, 0};
                    }
                } else if (++r->line_length > kLineMax) {
                    return fail(r, i);
                }
                break;
            case HttpReplyState::chunk_data_end:
                // A bare line feed is accepted as well. Remaining is already 0 here, so the next
                // size builds up from zero.
                if (c == '\r') r->state = HttpReplyState::chunk_data_lf;
                else if (c == '\n') r->state = HttpReplyState::chunk_size;
                else return fail(r, i);
                break;
            case HttpReplyState::chunk_data_lf:
                if (c != '\n') return fail(r, i);
                r->state = HttpReplyState::chunk_size;
                break;
            case HttpReplyState::trailer:
                if (++r->trailer_bytes > HTTP_HEADER_MAX) {
                    r->header_too_long = true;
                    return fail(r, i);
                }
                if (c == '\n') {
                    if (++r->line_ends == 2) {
                        r->state = HttpReplyState::done;
                        return HttpReplyStep{i + 1, 0, 0};
                    }
                } else if (c != '\r') {
                    r->line_ends = 0;
                }
                break;
            default: return HttpReplyStep{i, 0, 0};
        }
    }
    return HttpReplyStep{i, 0, 0};
}

// A sized body still short of its length, or a chunked one whose trailer has not ended, counts as
// cut off.
bool http_reply_complete_at_close(const HttpReply& r) {
    return r.state == HttpReplyState::body_to_close || r.state == HttpReplyState::done;
}
