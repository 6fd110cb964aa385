// URL encoding (8-bit text travels as UTF-8), URL decoding with the fold of
// UTF-8 back to 8-bit characters, bytes to hexadecimal text, and the
// hexadecimal digit pair reader.
#include "core/rt_string.h"

namespace {
const char kLowerHex[] = "0123456789abcdef";
const char kUpperHex[] = "0123456789ABCDEF";

// The piece carries no NUL, so its length of 3 is passed explicitly.
void append_escape(RtString* out, uint8_t byte) {
    char piece[3] = {'%', kLowerHex[byte >> 4], kLowerHex[byte & 15]};
    string_append_bytes(out, piece, 3);
}

bool is_alnum(uint8_t c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Returns -1 for a byte that is no hexadecimal digit, so callers test the sign before using the
// value.
int hex_value(uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
}  // namespace

RtString string_url_encode(const RtString* s) {
    RtString out;
    for (uint32_t i = 0; i < s->length; ++i) {
        uint8_t c = static_cast<uint8_t>(s->data[i]);
        if (is_alnum(c)) {
            string_append_char(&out, c);
        } else if (c >= 0x80) {
            // Characters 0x80 to 0xFF become two UTF-8 bytes, each escaped: 0xE9 gives lead 0xC3
            // and then 0x80 | 0x29 = 0xA9, written as %c3%a9.
            append_escape(&out, c < 0xC0 ? 0xC2 : 0xC3);
            append_escape(&out, static_cast<uint8_t>(0x80 | (c & 0x3F)));
        } else {
            // Every other ASCII byte is escaped, so a space becomes %20, not '+'.
            append_escape(&out, c);
        }
    }
    return out;
}

RtString string_url_decode(const RtString* s) {
    RtString out;
    const uint8_t* d = reinterpret_cast<const uint8_t*>(s->data);
    uint32_t n = s->length;
    for (uint32_t i = 0; i < n; ++i) {
        uint8_t c = d[i];
        if (c == '%') {
            // Without two digits behind it, the '%' and the byte after it are both dropped: "%zz"
            // decodes to "z".
            ++i;
            // The byte behind the last one is the value's NUL: never a digit.
            if (i < n && hex_value(d[i]) >= 0 && i + 1 < n && hex_value(d[i + 1]) >= 0) {
                string_append_char(&out, static_cast<uint8_t>(hex_value(d[i]) * 16 + hex_value(d[i + 1])));
                ++i;
            }
        } else if (c == '+') {
            string_append_char(&out, ' ');
        } else {
            string_append_char(&out, c);
        }
    }
    // The fold has to wait until all escapes are decoded, because the bytes of one character
    // arrive as separate escapes.
    string_utf8_to_latin1(&out);
    return out;
}

// Works on byte patterns alone: continuation bytes are taken by position, not checked. The result
// grows in a separate value because the source is still being read.
void string_utf8_to_latin1(RtString* s) {
    RtString out;
    const uint8_t* d = reinterpret_cast<const uint8_t*>(s->data);
    uint32_t n = s->length;
    uint32_t i = 0;
    while (i < n) {
        uint8_t c = d[i];
        uint32_t left = n - i - 1;  // bytes after the lead
        if (c < 0x80) {
            string_append_char(&out, c);
            i += 1;
        } else if ((c & 0xE0) == 0xC0) {
            if (left < 1) break;
            // The cast keeps the low eight bits of the code point: C3 A9 gives 0xC0 | 0x29 = 0xE9.
            string_append_char(&out, static_cast<uint8_t>((c << 6) | (d[i + 1] & 0x3F)));
            i += 2;
        } else if ((c & 0xF0) == 0xE0) {
            // A lead cut off by the end is skipped alone; the bytes after it are then judged as
            // leads themselves.
            if (left < 2) {
                i += 1;
                continue;
            }
            string_append_char(&out, static_cast<uint8_t>((d[i + 1] << 6) | (d[i + 2] & 0x3F)));
            i += 3;
        } else if ((c & 0xF8) == 0xF0) {
            if (left < 3) {
                i += 1;
                continue;
            }
            string_append_char(&out, static_cast<uint8_t>(((d[i + 2] << 6) | (d[i + 3] & 0x3F)) + 0xB0));
            i += 4;
        } else {
            // Stray continuation bytes and leads from 0xF8 up produce no output.
            i += 1;
        }
    }
    string_assign(s, &out);
}

RtString string_hex_from_bytes(const void* bytes, int32_t n, int32_t upper) {
    RtString out;
    if (n <= 0 || !bytes) return out;
    const char* digits = upper ? kUpperHex : kLowerHex;
    const uint8_t* b = static_cast<const uint8_t*>(bytes);
    uint32_t len = static_cast<uint32_t>(n) * 2;
    // The digits are written straight into the buffer, so room must exist first, and the NUL and
    // length are set by hand afterwards.
    string_reserve(&out, len, false);
    for (int32_t i = 0; i < n; ++i) {
        out.data[2 * i] = digits[b[i] >> 4];
        out.data[2 * i + 1] = digits[b[i] & 15];
    }
    out.data[len] = 0;
    out.length = len;
    return out;
}

// A character that is no digit counts with its own signed code instead of failing: '1' and 'g'
// give 16 + 103 = 119, so the result can leave the byte range.
int32_t hex_pair_to_byte(signed char high, signed char low) {
    auto value = [](signed char c) -> int32_t {
        int v = hex_value(static_cast<uint8_t>(c));
        return v >= 0 ? v : static_cast<int32_t>(c);
    };
    return value(high) * 16 + value(low);
}
