// RtString, the runtime's one text type: bytes + capacity + length, always
// NUL-terminated, length authoritative (NUL bytes may sit inside). Empty values
// share one static zero byte, so they cost no allocation. Values own their
// buffers (deep copies, released once); operations take values by pointer and
// return new values by value. Hot paths (append, reserve) are inline here.
// Buffers come only from these operations (malloc'd, sized from `capacity`):
// never store a buffer of your own in `data`.
#pragma once

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>

// The one zero byte every value without a buffer points at; never written.
extern char string_empty_buffer[1];

struct RtString {
    char* data = string_empty_buffer;
    uint32_t capacity = 0;  // bytes owned, the NUL included; 0 on string_empty_buffer
    uint32_t length = 0;

    RtString() = default;
    explicit RtString(const char* text);
    RtString(const char* bytes, uint32_t n);
    RtString(const RtString& other);
    RtString(RtString&& other) noexcept
        : data(other.data), capacity(other.capacity), length(other.length) {
        other.data = string_empty_buffer;
        other.capacity = 0;
        other.length = 0;
    }
    RtString& operator=(const RtString& other);
    RtString& operator=(const char* text);  // string_assign_cstr
    RtString& operator=(RtString&& other) noexcept {
        if (this != &other) {
            if (capacity) std::free(data);
            data = other.data;
            capacity = other.capacity;
            length = other.length;
            other.data = string_empty_buffer;
            other.capacity = 0;
            other.length = 0;
        }
        return *this;
    }
    ~RtString() {
        if (capacity) std::free(data);
    }

    const char* c_str() const { return data; }
};

// Length of a text pointer: bytes before the NUL, 0 for a null pointer.
inline uint32_t cstr_length(const char* text) {
    return text ? static_cast<uint32_t>(std::strlen(text)) : 0u;
}

// ---- construction, release, storage --------------------------------------

void string_init_empty(RtString* s);
void string_release(RtString* s);

// Slow path of growth: a new buffer of ((n + 1) & ~15) + 16 bytes.
void string_grow(RtString* s, uint32_t n, bool keep);

// Room for n bytes plus the NUL; never shrinks, never changes `length`.
inline void string_reserve(RtString* s, uint32_t n, bool keep) {
    if (n == 0 || s->capacity > n) return;
    string_grow(s, n, keep);
}

// Reserves n bytes keeping the contents and hands out `data` for a raw write
// of up to n bytes and a NUL; follow with string_remeasure.
char* string_get_buffer(RtString* s, uint32_t n);
void string_remeasure(RtString* s);
void string_swap(RtString* a, RtString* b);

// ---- building and assigning ----------------------------------------------

RtString string_from_cstr(const char* text);
RtString string_from_bytes(const char* bytes, uint32_t n);
RtString string_copy_construct(const RtString* s);
RtString* string_assign(RtString* target, const RtString* source);
// The text may lie inside the target's own buffer.
RtString* string_assign_cstr(RtString* target, const char* text);
// Exactly length + 1 bytes (capacity = length + 1) for a non-empty text.
RtString* string_assign_cstr_exact(RtString* target, const char* text);
// 16-bit text narrowed unit by unit; units above 255 become '?'.
RtString* string_from_wide(RtString* target, const char16_t* wide);

// ---- appending ------------------------------------------------------------

// Slow path of an append that must grow; returns `bytes` moved along with the
// buffer when they pointed into it.
const char* string_grow_for_append(RtString* s, const char* bytes, uint32_t n);

// Bytes of the malloc'd block behind a capacity (a power of two, at least
// 32): growth inside it only moves `capacity`.
inline size_t string_block_size(uint32_t capacity) {
    return capacity <= 32 ? 32 : std::bit_ceil(size_t{capacity});
}

// The growth rule: room for n bytes and the NUL in steps of 16.
inline uint64_t string_capacity_for(uint64_t n) { return ((n + 1) & ~uint64_t{15}) + 16; }

// Raises `capacity` to hold n bytes when the block behind it already has the
// room. The test is on the capacity that results, not on n: a capacity past
// the block would let later appends write beyond it.
inline bool string_grow_in_block(RtString* s, uint64_t n) {
    uint64_t cap = string_capacity_for(n);
    if (s->capacity == 0 || cap > string_block_size(s->capacity)) return false;
    s->capacity = static_cast<uint32_t>(cap);
    return true;
}

// Appends n bytes (may point into the target's own buffer).
inline RtString* string_append_bytes(RtString* s, const char* bytes, uint32_t n) {
    if (n == 0) return s;
    uint32_t len = s->length;
    uint32_t cap = s->capacity;
    if (n >= cap - len) [[unlikely]] {
        if (!string_grow_in_block(s, uint64_t{len} + n)) bytes = string_grow_for_append(s, bytes, n);
    }
    char* d = s->data;
    std::memmove(d + len, bytes, n);
    d[len + n] = 0;
    s->length = len + n;
    return s;
}

inline RtString* string_append(RtString* target, const RtString* source) {
    return string_append_bytes(target, source->data, source->length);
}

inline RtString* string_append_cstr(RtString* target, const char* text) {
    return string_append_bytes(target, text, cstr_length(text));
}

inline void string_append_char(RtString* s, uint8_t byte) {
    uint32_t len = s->length;
    uint32_t cap = s->capacity;
    if (cap - len < 2) [[unlikely]] {
        if (!string_grow_in_block(s, len + 1)) string_grow(s, len + 1, true);
    }
    char* d = s->data;  // loaded once: stores through char* may alias anything
    d[len] = static_cast<char>(byte);
    d[len + 1] = 0;
    s->length = len + 1;
}

// ---- new values from a value ---------------------------------------------

RtString string_mid(const RtString* s, int32_t start, int32_t count);
RtString string_trim_right_set(const RtString* s, const RtString* set);
RtString string_trim_left_set(const RtString* s, const RtString* set);
RtString string_upper_copy(const RtString* s);
RtString string_lower_copy(const RtString* s);
RtString string_chr(uint8_t code);

// ---- in place ---------------------------------------------------------------

void string_to_upper_inplace(RtString* s);
void string_to_lower_inplace(RtString* s);
void string_strip_trailing_controls(RtString* s);

// ---- queries -----------------------------------------------------------------

inline bool string_equals(const RtString* a, const RtString* b) {
    return a->length == b->length && std::memcmp(a->data, b->data, a->length) == 0;
}
inline bool string_equals_cstr(const RtString* s, const char* text) {
    uint32_t n = cstr_length(text);
    return s->length == n && (n == 0 || std::memcmp(s->data, text, n) == 0);
}
// True when they differ in byte order (up to the first NUL of each).
bool string_ne_cstr(const RtString* s, const char* text);
inline uint32_t string_c_length(const RtString* s) { return cstr_length(s->data); }
inline uint32_t string_c_length(const char* text) { return cstr_length(text); }
inline uint32_t string_first_char_code(const RtString* s) {
    return s->length ? static_cast<uint8_t>(s->data[0]) : 0u;
}
inline uint32_t string_char_code_at(const RtString* s, int32_t index) {
    if (index < 0 || static_cast<uint32_t>(index) >= s->length) return 0;
    return static_cast<uint8_t>(s->data[index]);
}

// ASCII case folding, as the "C" locale does it; other bytes stay.
inline int ascii_upper(int c) { return (c >= 'a' && c <= 'z') ? c - 32 : c; }
inline int ascii_lower(int c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }

// ---- conversions (text <-> numbers) ----------------------------------------

double string_to_double(const RtString* s);
int32_t string_to_int(const RtString* s);
// The locale-independent readers behind them (leading blanks, sign, digits;
// decimal only, so "0x10" reads as 0); null reads as empty.
double text_to_double(const char* text);
int32_t text_to_int(const char* text);
void string_truncate(RtString* s, int32_t position);
// Widens byte by byte into one shared 512-unit buffer (511 units at most and
// a NUL); valid until the next call.
const char16_t* string_to_wide_static(const RtString* s);

RtString string_from_int(int32_t value);
RtString string_from_int64(int64_t value);
RtString string_from_double(double value);
RtString string_from_float(float value);
RtString string_from_uint_hex(uint32_t value);
// Digits of `value` in `radix` (2..36; any other radix gives "") into a buffer
// of at least 66 bytes; returns the buffer.
char* int64_to_text(int64_t value, char* buffer, int32_t radix);
int64_t text_parse_int64(const char* text);
int64_t string_parse_int64(const RtString* s);
RtString format_double(double width, double decimals, double value);
RtString format_int(double width, double decimals, int32_t value);
RtString format_int64(double width, double decimals, int64_t value);
int32_t double_text_length(double value);
int32_t int_text_length(int32_t value);

// Writers into a caller's buffer, the cores of the conversions above; each
// returns the number of bytes written (no NUL).
int number_text_int(char* buf, int32_t value);        // 12 bytes suffice
int number_text_int64(char* buf, int64_t value);      // 21 bytes suffice
int number_text_double(char* buf, double value);      // 32 bytes suffice

// ---- search, replace, split -------------------------------------------------

int32_t bmh_search(const char* text, uint32_t n, const char* needle, uint32_t m);
int32_t cstr_instr_cstr(const char* text, const char* needle, int32_t start);
int32_t cstr_instr_string(const char* text, const RtString* needle, int32_t start);
int32_t string_instr_cstr(const RtString* s, const char* needle, int32_t start);
int32_t string_instr(const RtString* s, const RtString* needle, int32_t start);
int32_t cstr_rinstr_cstr(const char* text, const char* needle, int32_t start);
int32_t cstr_rinstr_string(const char* text, const RtString* needle, int32_t start);
int32_t string_rinstr_cstr(const RtString* s, const char* needle, int32_t start);
int32_t string_rinstr(const RtString* s, const RtString* needle, int32_t start);
const char* cstr_find_first_of(const char* text, const char* set);
const char* cstr_find_first_not_of(const char* text, const char* set);
RtString string_replace(const RtString* text, const RtString* find, const RtString* with);

// ---- codecs -------------------------------------------------------------------

RtString string_url_encode(const RtString* s);
RtString string_url_decode(const RtString* s);
void string_utf8_to_latin1(RtString* s);
RtString string_hex_from_bytes(const void* bytes, int32_t n, int32_t upper);
int32_t hex_pair_to_byte(signed char high, signed char low);

// ---- cipher -------------------------------------------------------------------

RtString string_encrypt(const RtString* key, const RtString* text);
RtString string_decrypt(const RtString* key, RtString* cipher_text);

// Concatenation, append and comparison operators live in core/string_ops.h.
