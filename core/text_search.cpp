// Substring search (one routine behind every find: Boyer-Moore-Horspool, with
// a memchr scan for needles of up to 8 bytes),
// byte-set scans and replace-all. Replace-all builds its result in one pass;
// the search resumes behind each replacement, so inserted text is never
// searched again.
#include <cstring>

#include "core/rt_string.h"

int32_t bmh_search(const char* text, uint32_t n, const char* needle, uint32_t m) {
    if (m == 0 || !text || !needle || m > n) return -1;
    if (m == n) return std::memcmp(text, needle, m) == 0 ? 0 : -1;
    if (m <= 8) {
        // Short needles: a Horspool window would move at most m bytes per
        // step; memchr for the first byte skips far faster and finds the same
        // first occurrence.
        const char* p = text;
        const char* last_start = text + (n - m);
        while (p <= last_start) {
            const char* hit = static_cast<const char*>(std::memchr(p, needle[0], static_cast<size_t>(last_start - p) + 1));
            if (!hit) return -1;
            if (std::memcmp(hit + 1, needle + 1, m - 1) == 0) return static_cast<int32_t>(hit - text);
            p = hit + 1;
        }
        return -1;
    }
    uint32_t skip[256];
    for (uint32_t& s : skip) s = m;
    const unsigned char* nd = reinterpret_cast<const unsigned char*>(needle);
    const unsigned char* tx = reinterpret_cast<const unsigned char*>(text);
    for (uint32_t k = 0; k + 1 < m; ++k) skip[nd[k]] = m - 1 - k;
    unsigned char last = nd[m - 1];
    uint32_t pos = 0;
    while (n - pos >= m) {
        unsigned char c = tx[pos + m - 1];
        if (c == last && std::memcmp(tx + pos, nd, m - 1) == 0) return static_cast<int32_t>(pos);
        pos += skip[c];
    }
    return -1;
}

namespace {

// A negative start is read as 0: the search never begins before the text.
int32_t find_forward(const char* text, uint32_t len, const char* needle, uint32_t m, int32_t start) {
    if (start < 0) start = 0;
    if (static_cast<uint32_t>(start) >= len) return -1;
    int32_t r = bmh_search(text + start, len - static_cast<uint32_t>(start), needle, m);
    return r < 0 ? -1 : start + r;
}

int32_t find_reverse(const char* text, uint32_t len, const char* needle, uint32_t m, int32_t start) {
    int64_t limit = start;
    if (start < 0) {
        limit = int64_t{len} - m;
        if (limit < 0) return -1;
    }
    int32_t last = -1;
    uint32_t p = 0;
    while (p <= len) {
        int32_t r = bmh_search(text + p, len - p, needle, m);
        if (r < 0 || int64_t{p} + r > limit) break;
        last = static_cast<int32_t>(p + static_cast<uint32_t>(r));
        p = static_cast<uint32_t>(last) + 1;
    }
    return last;
}

}  // namespace

int32_t cstr_instr_cstr(const char* text, const char* needle, int32_t start) {
    return find_forward(text, cstr_length(text), needle, cstr_length(needle), start);
}
int32_t cstr_instr_string(const char* text, const RtString* needle, int32_t start) {
    return find_forward(text, cstr_length(text), needle->data, needle->length, start);
}
int32_t string_instr_cstr(const RtString* s, const char* needle, int32_t start) {
    return find_forward(s->data, s->length, needle, cstr_length(needle), start);
}
int32_t string_instr(const RtString* s, const RtString* needle, int32_t start) {
    return find_forward(s->data, s->length, needle->data, needle->length, start);
}
int32_t cstr_rinstr_cstr(const char* text, const char* needle, int32_t start) {
    return find_reverse(text, cstr_length(text), needle, cstr_length(needle), start);
}
int32_t cstr_rinstr_string(const char* text, const RtString* needle, int32_t start) {
    return find_reverse(text, cstr_length(text), needle->data, needle->length, start);
}
int32_t string_rinstr_cstr(const RtString* s, const char* needle, int32_t start) {
    return find_reverse(s->data, s->length, needle, cstr_length(needle), start);
}
int32_t string_rinstr(const RtString* s, const RtString* needle, int32_t start) {
    return find_reverse(s->data, s->length, needle->data, needle->length, start);
}

const char* cstr_find_first_of(const char* text, const char* set) {
    if (!text || !set || !*set) return nullptr;
    for (; *text; ++text)
        if (std::strchr(set, *text)) return text;
    return nullptr;
}

const char* cstr_find_first_not_of(const char* text, const char* set) {
    if (!text) return nullptr;
    if (!set) set = "";
    for (; *text; ++text)
        if (!std::strchr(set, *text)) return text;
    return nullptr;
}

RtString string_replace(const RtString* text, const RtString* find, const RtString* with) {
    uint32_t f = find->length, w = with->length;
    if (f == 0) return RtString(*text);
    if (f == w) {
        RtString result(*text);
        // Same length: edited in place.
        uint32_t p = 0;
        while (p < result.length) {
            int32_t r = bmh_search(result.data + p, result.length - p, find->data, f);
            if (r < 0) break;
            std::memcpy(result.data + p + r, with->data, w);
            p += static_cast<uint32_t>(r) + w;
        }
        return result;
    }
    // Other lengths: one pass from the source into a fresh value. Matches are
    // found in the source, which is what the edited text holds ahead of the
    // search position, so the outcome is the same as editing step by step.
    RtString out;
    uint32_t p = 0;
    while (p < text->length) {
        int32_t r = bmh_search(text->data + p, text->length - p, find->data, f);
        if (r < 0) break;
        string_append_bytes(&out, text->data + p, static_cast<uint32_t>(r));
        string_append_bytes(&out, with->data, w);
        p += static_cast<uint32_t>(r) + f;
    }
    if (p == 0) return RtString(*text);
    string_append_bytes(&out, text->data + p, text->length - p);
    return out;
}
