// Numbers to text and text to numbers, all locale-independent (std::to_chars
// and our own readers), written straight into the result's buffer. Floating
// text is "%.10g" with a trailing "." dropped; fixed-width formatting sizes
// its text, so no width or magnitude can overflow a buffer.
#include <charconv>
#include <cmath>
#include <cstring>

#include "core/rt_math.h"
#include "core/number_text.h"
#include "core/rt_memory.h"
#include "core/rt_string.h"
#include "core/string_ops.h"

int number_text_int(char* buf, int32_t value) {
    return static_cast<int>(std::to_chars(buf, buf + 12, value).ptr - buf);
}

int number_text_int64(char* buf, int64_t value) {
    return static_cast<int>(std::to_chars(buf, buf + 21, value).ptr - buf);
}

int number_text_double(char* buf, double value) {
    int n = static_cast<int>(std::to_chars(buf, buf + 32, value, std::chars_format::general, 10).ptr - buf);
    if (n == 2 && buf[0] == '.' && buf[1] == '0') {
        buf[0] = '0';
        n = 1;
    } else if (n > 0 && buf[n - 1] == '.') {
        --n;
    }
    buf[n] = 0;
    return n;
}

namespace {

// A result holding `n` bytes of `text`, its buffer reserved for `room`.
RtString text_result(const char* text, int n, uint32_t room) {
    RtString r;
    string_reserve(&r, room > static_cast<uint32_t>(n) ? room : static_cast<uint32_t>(n), false);
    std::memcpy(r.data, text, static_cast<size_t>(n));
    r.data[n] = 0;
    r.length = static_cast<uint32_t>(n);
    return r;
}

// Width and decimals arrive as doubles: truncated toward zero, bounded so a
// stray value cannot ask for gigabytes.
constexpr int32_t kMaxWidth = 65535;
int32_t width_arg(double w) {
    int32_t v = trunc_to_i32(w);
    if (v > kMaxWidth) return kMaxWidth;
    if (v < -kMaxWidth) return -kMaxWidth;
    return v;
}

// The digits padded with blanks to |width|: right-aligned for a positive
// width, left-aligned for a negative one.
RtString padded(const char* digits, int n, int32_t width) {
    int32_t w = width < 0 ? -width : width;
    if (n >= w) return RtString(digits, static_cast<uint32_t>(n));
    RtString r;
    string_reserve(&r, static_cast<uint32_t>(w), false);
    if (width > 0) {
        std::memset(r.data, ' ', static_cast<size_t>(w - n));
        std::memcpy(r.data + (w - n), digits, static_cast<size_t>(n));
    } else {
        std::memcpy(r.data, digits, static_cast<size_t>(n));
        std::memset(r.data + n, ' ', static_cast<size_t>(w - n));
    }
    r.data[w] = 0;
    r.length = static_cast<uint32_t>(w);
    return r;
}

bool is_blank(unsigned char c) { return c == ' ' || (c >= 9 && c <= 13); }

}  // namespace

RtString string_from_int(int32_t value) {
    char buf[16];
    return text_result(buf, number_text_int(buf, value), 15);
}

RtString string_from_int64(int64_t value) {
    char buf[24];
    return text_result(buf, number_text_int64(buf, value), 63);
}

RtString string_from_double(double value) {
    char buf[40];
    return text_result(buf, number_text_double(buf, value), 63);
}

RtString string_from_float(float value) { return string_from_double(static_cast<double>(value)); }

RtString string_from_uint_hex(uint32_t value) {
    char buf[12];
    int n = static_cast<int>(std::to_chars(buf, buf + 12, value, 16).ptr - buf);
    return text_result(buf, n, 16);
}

char* int64_to_text(int64_t value, char* buffer, int32_t radix) {
    if (radix < 2 || radix > 36) {
        buffer[0] = 0;
        return buffer;
    }
    bool negative = radix == 10 && value < 0;
    uint64_t u = static_cast<uint64_t>(value);
    if (negative) u = 0 - u;
    char tmp[66];
    int pos = 66;
    do {
        uint32_t digit = static_cast<uint32_t>(u % static_cast<uint64_t>(radix));
        u /= static_cast<uint64_t>(radix);
        tmp[--pos] = static_cast<char>(digit <= 9 ? '0' + digit : 'a' + digit - 10);
    } while (u != 0);
    if (negative) tmp[--pos] = '-';
    std::memcpy(buffer, tmp + pos, static_cast<size_t>(66 - pos));
    buffer[66 - pos] = 0;
    return buffer;
}

int64_t text_parse_int64(const char* text) {
    if (!text) return 0;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    while (is_blank(*p)) ++p;
    bool negative = false;
    if (*p == '+') {
        ++p;
    } else if (*p == '-') {
        negative = true;
        ++p;
    }
    uint64_t v = 0;
    while (*p >= '0' && *p <= '9') v = v * 10 + (*p++ - '0');
    if (negative) v = 0 - v;
    return static_cast<int64_t>(v);
}

int64_t string_parse_int64(const RtString* s) {
    // The NUL behind the last byte ends the number at the latest.
    return text_parse_int64(s->data);
}

RtString format_double(double width, double decimals, double value) {
    int32_t w = width_arg(width);
    int32_t d = trunc_to_i32(decimals);
    if (d < 0) d = 0;
    if (d > 100) d = 100;
    // The largest double in fixed notation is 309 digits; with a sign, the
    // point and 100 decimals it fits 512 bytes.
    char buf[512];
    int n;
    if (std::isfinite(value)) {
        n = static_cast<int>(std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, d).ptr - buf);
    } else {
        n = static_cast<int>(std::to_chars(buf, buf + sizeof buf, value).ptr - buf);
    }
    return padded(buf, n, w);
}

RtString format_int(double width, double /*decimals*/, int32_t value) {
    char buf[16];
    return padded(buf, number_text_int(buf, value), width_arg(width));
}

RtString format_int64(double width, double /*decimals*/, int64_t value) {
    char buf[24];
    return padded(buf, number_text_int64(buf, value), width_arg(width));
}

int32_t double_text_length(double value) {
    char buf[40];
    return number_text_double(buf, value);
}

int32_t int_text_length(int32_t value) {
    char buf[16];
    return number_text_int(buf, value);
}

// ---- text to numbers --------------------------------------------------------

int32_t text_to_int(const char* text) {
    if (!text) return 0;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    while (is_blank(*p)) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    int64_t v = 0;
    // Saturates instead of wrapping: a too long number reads as the limit.
    while (*p >= '0' && *p <= '9') {
        v = v * 10 + (*p++ - '0');
        if (v > int64_t{INT32_MAX} + 1) v = int64_t{INT32_MAX} + 1;
    }
    if (negative) v = -v;
    if (v > INT32_MAX) v = INT32_MAX;
    return static_cast<int32_t>(v);
}

namespace {
// The exponent's digits in [p, end), held near 1e17 past that: an exponent so
// large decides alone, and the sum with the digit place below cannot overflow.
long long exponent_value(const char* p, const char* end) {
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
    long long e = 0;
    for (; p < end && *p >= '0' && *p <= '9'; ++p)
        if (e < 100000000000000000LL) e = e * 10 + (*p - '0');
    return negative ? -e : e;
}
}  // namespace

bool number_text_overflows(const char* p, const char* end) {
    long long exp10 = 0;
    bool seen_digit = false, after_point = false;
    long long int_digits = 0, zeros_after_point = 0;
    for (; p < end; ++p) {
        char c = *p;
        if (c == '.') {
            after_point = true;
        } else if (c >= '0' && c <= '9') {
            if (!seen_digit && c == '0') {
                if (after_point) ++zeros_after_point;
                continue;
            }
            seen_digit = true;
            if (!after_point) ++int_digits;
        } else if (c == 'e' || c == 'E') {
            exp10 = exponent_value(p + 1, end);
            break;
        } else {
            break;
        }
    }
    // Position of the first non-zero digit relative to the point.
    long long lead = int_digits > 0 ? int_digits - 1 : -(zeros_after_point + 1);
    return exp10 > -lead;
}

double text_to_double(const char* text) {
    if (!text) return 0.0;
    const char* p = text;
    while (is_blank(static_cast<unsigned char>(*p))) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
        if (*p == '+' || *p == '-') return 0.0;
    }
    const char* end = p + std::strlen(p);
    double v = 0.0;
    auto r = std::from_chars(p, end, v, std::chars_format::general);
    if (r.ec == std::errc::result_out_of_range) {
        v = number_text_overflows(p, r.ptr) ? HUGE_VAL : 0.0;
    } else if (r.ec != std::errc()) {
        v = 0.0;
    }
    return negative ? -v : v;
}

double string_to_double(const RtString* s) { return text_to_double(s->data); }

int32_t string_to_int(const RtString* s) { return text_to_int(s->data); }

int32_t string_compare_int(const RtString* s, int32_t n) {
    int32_t v = string_to_int(s);
    return v < n ? -1 : v > n ? 1 : 0;
}

int32_t string_compare_double(const RtString* s, double n) {
    double v = string_to_double(s);
    return n > v ? -1 : v > n ? 1 : 0;
}
