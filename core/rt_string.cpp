// RtString construction, growth and the primitive text operations. The
// `capacity` field follows the 16-byte growth rule exactly, but the malloc'd
// block behind it is rounded up to a bucket (a power of two, at least 32): a growth that stays inside the bucket only moves `capacity`, so
// appends cost amortised O(1) instead of a reallocation every 16 bytes.
#include "core/rt_string.h"

#include <bit>

#include "core/rt_memory.h"

char string_empty_buffer[1] = {0};

namespace {

// Longest value we hold: growth beyond it is an allocation failure, so no
// size arithmetic below can wrap.
constexpr uint32_t kMaxLength = 0x7FFFFF00u;

inline uint32_t capacity_for(uint32_t n) { return static_cast<uint32_t>(string_capacity_for(n)); }

// Bytes of the block behind a capacity. A pure function of the capacity whose
// values are closed under it (block_for(c) >= c, and any c2 in (c, block_for(c)]
// has the same block), so the block size never needs storing.
inline size_t block_for(uint32_t cap) { return string_block_size(cap); }

// A value holding exactly these bytes, on the growth rule's capacity.
void set_bytes(RtString* s, const char* bytes, uint32_t n) {
    if (n == 0) return;
    string_reserve(s, n, false);
    std::memcpy(s->data, bytes, n);
    s->data[n] = 0;
    s->length = n;
}

}  // namespace

RtString::RtString(const char* text) { set_bytes(this, text, cstr_length(text)); }

RtString::RtString(const char* bytes, uint32_t n) { set_bytes(this, bytes, n); }

RtString::RtString(const RtString& other) { set_bytes(this, other.data, other.length); }

RtString& RtString::operator=(const RtString& other) {
    string_assign(this, &other);
    return *this;
}

RtString& RtString::operator=(const char* text) {
    string_assign_cstr(this, text);
    return *this;
}

void string_init_empty(RtString* s) {
    s->data = string_empty_buffer;
    s->capacity = 0;
    s->length = 0;
}

void string_release(RtString* s) {
    if (s->data && s->data != string_empty_buffer) rt_free(s->data);
    string_init_empty(s);
}

void string_grow(RtString* s, uint32_t n, bool keep) {
    if (n == 0 || s->capacity > n) return;
    if (n > kMaxLength) rt_out_of_memory();
    uint32_t cap = capacity_for(n);
    bool owned = s->capacity != 0 && s->data != string_empty_buffer;
    if (owned && cap <= block_for(s->capacity)) {
        // The block already holds it: the "new buffer" is the old one.
        if (!keep || s->length == 0) std::memset(s->data, 0, 4);
        s->capacity = cap;
        return;
    }
    char* p;
    if (keep && owned) {
        p = static_cast<char*>(rt_realloc(s->data, block_for(cap)));
        if (s->length == 0) p[0] = 0;
    } else {
        p = static_cast<char*>(rt_alloc(block_for(cap)));
        if (keep && s->length) {
            std::memcpy(p, s->data, s->length);
            p[s->length] = 0;
        } else {
            std::memset(p, 0, 4);
        }
        if (owned) rt_free(s->data);
    }
    s->data = p;
    s->capacity = cap;
}

const char* string_grow_for_append(RtString* s, const char* bytes, uint32_t n) {
    if (n > kMaxLength - s->length) rt_out_of_memory();
    if (string_grow_in_block(s, s->length + n)) return bytes;  // nothing moves
    // A source inside the target's own buffer moves along with it.
    bool inside = s->capacity != 0 && bytes >= s->data && bytes < s->data + s->capacity;
    size_t offset = inside ? static_cast<size_t>(bytes - s->data) : 0;
    string_grow(s, s->length + n, true);
    return inside ? s->data + offset : bytes;
}

char* string_get_buffer(RtString* s, uint32_t n) {
    string_reserve(s, n ? n : 1, true);
    return s->data;
}

void string_remeasure(RtString* s) {
    s->length = 0;
    if (s->capacity == 0) return;
    uint32_t len = 0;
    while (len < s->capacity && s->data[len] != 0) ++len;
    if (len == s->capacity) {
        s->data[len - 1] = 0;
        len = s->capacity - 1;
    }
    s->length = len;
}

void string_swap(RtString* a, RtString* b) {
    RtString t = static_cast<RtString&&>(*a);
    *a = static_cast<RtString&&>(*b);
    *b = static_cast<RtString&&>(t);
}

RtString string_from_cstr(const char* text) { return RtString(text); }

RtString string_from_bytes(const char* bytes, uint32_t n) { return RtString(bytes, n); }

RtString string_copy_construct(const RtString* s) { return RtString(*s); }

RtString* string_assign(RtString* target, const RtString* source) {
    if (target->data == source->data) return target;
    if (source->length == 0) {
        if (target->capacity) target->data[0] = 0;
        target->length = 0;
        return target;
    }
    uint32_t n = source->length;
    string_reserve(target, n, false);
    std::memcpy(target->data, source->data, n);
    target->data[n] = 0;
    target->length = n;
    return target;
}

RtString* string_assign_cstr(RtString* target, const char* text) {
    RtString fresh(text);  // built before the old buffer goes: text may lie inside it
    string_swap(target, &fresh);
    return target;
}

RtString* string_assign_cstr_exact(RtString* target, const char* text) {
    uint32_t n = cstr_length(text);
    if (n > kMaxLength) rt_out_of_memory();
    char* p = nullptr;
    if (n) {
        p = static_cast<char*>(rt_alloc(block_for(n + 1)));
        std::memcpy(p, text, n);
        p[n] = 0;
    }
    string_release(target);
    if (n) {
        target->data = p;
        target->capacity = n + 1;
        target->length = n;
    }
    return target;
}

RtString* string_from_wide(RtString* target, const char16_t* wide) {
    uint32_t n = 0;
    if (wide)
        while (wide[n]) {
            if (++n > kMaxLength) rt_out_of_memory();
        }
    target->length = 0;
    if (target->capacity) target->data[0] = 0;
    if (n == 0) return target;
    string_reserve(target, n, false);
    for (uint32_t i = 0; i < n; ++i) target->data[i] = wide[i] < 256 ? static_cast<char>(wide[i]) : '?';
    target->data[n] = 0;
    target->length = n;
    return target;
}

RtString string_mid(const RtString* s, int32_t start, int32_t count) {
    RtString r;
    int64_t len = s->length;
    int64_t c = count < 0 ? len : count;
    if (int64_t{start} + c > len) c = len - start;
    if (c <= 0 || start >= len || start < 0) return r;
    uint32_t n = static_cast<uint32_t>(c);
    string_reserve(&r, n + 1, false);
    std::memcpy(r.data, s->data + start, n);
    r.data[n] = 0;
    r.length = n;
    return r;
}

namespace {
bool in_set(char c, const RtString* set) {
    return set->length && std::memchr(set->data, c, set->length) != nullptr;
}
}  // namespace

RtString string_trim_right_set(const RtString* s, const RtString* set) {
    uint32_t end = s->length;
    while (end > 0 && in_set(s->data[end - 1], set)) --end;
    if (end == 0) return RtString();
    if (end == s->length) return RtString(*s);
    return string_mid(s, 0, static_cast<int32_t>(end));
}

RtString string_trim_left_set(const RtString* s, const RtString* set) {
    uint32_t start = 0;
    while (start < s->length && in_set(s->data[start], set)) ++start;
    if (start == s->length) return RtString();
    if (start == 0) return RtString(*s);
    return string_mid(s, static_cast<int32_t>(start), -1);
}

RtString string_upper_copy(const RtString* s) {
    RtString r(*s);
    string_to_upper_inplace(&r);
    return r;
}

RtString string_lower_copy(const RtString* s) {
    RtString r(*s);
    string_to_lower_inplace(&r);
    return r;
}

RtString string_chr(uint8_t code) {
    char c = static_cast<char>(code);
    return RtString(&c, 1);
}

void string_to_upper_inplace(RtString* s) {
    for (uint32_t i = 0; i < s->length; ++i) s->data[i] = static_cast<char>(ascii_upper(static_cast<uint8_t>(s->data[i])));
}

void string_to_lower_inplace(RtString* s) {
    for (uint32_t i = 0; i < s->length; ++i) s->data[i] = static_cast<char>(ascii_lower(static_cast<uint8_t>(s->data[i])));
}

void string_strip_trailing_controls(RtString* s) {
    while (s->length > 0 && static_cast<uint8_t>(s->data[s->length - 1]) <= 31) {
        s->data[s->length - 1] = 0;
        --s->length;
    }
}

bool string_ne_cstr(const RtString* s, const char* text) {
    return std::strcmp(s->data, text ? text : "") != 0;
}

void string_truncate(RtString* s, int32_t position) {
    if (position < 0 || static_cast<uint32_t>(position) >= s->length) return;
    s->data[position] = 0;
    s->length = static_cast<uint32_t>(position);
}

const char16_t* string_to_wide_static(const RtString* s) {
    static char16_t wide[512];
    uint32_t n = string_c_length(s);
    if (n > 511) n = 511;
    for (uint32_t i = 0; i < n; ++i) wide[i] = static_cast<uint8_t>(s->data[i]);
    wide[n] = 0;
    return wide;
}
