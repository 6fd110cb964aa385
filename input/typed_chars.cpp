// The typed-character queue: what the user typed, oldest first, filtered the
// way programs expect (carriage return as line feed, no other controls but
// backspace and tab), at most 16 waiting.
#include "core/rt_string.h"
#include "core/runtime_record.h"
#include "input/input_devices.h"

namespace {

// cp1252's letters and signs in 0x80-0x9F, by their Unicode code points.
constexpr std::uint16_t kCp1252High[32] = {
    0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0, 0x017D, 0, 0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178};

// cp1252 and Unicode agree below 0x80 and from 0xA0 to 0xFF, so the table serves just the 32 codes
// between. U+20AC at index 0 gives 0x80, U+0178 at index 31 gives 0x9F; -1 means no such byte.
int byte_of_code_point(std::uint32_t cp) {
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<int>(cp);
    for (int i = 0; i < 32; ++i)
        if (kCp1252High[i] != 0 && kCp1252High[i] == cp) return 0x80 + i;
    return -1;
}

// The queue must not be empty; both callers test count first.
int take_first(TypedCharQueue& q) {
    std::uint8_t b = q.bytes[q.head];
    q.head = (q.head + 1) % TYPED_CHAR_LIMIT;
    --q.count;
    return b;
}

}  // namespace

void input_push_typed_char(TypedCharQueue& q, int ch) {
    int c = ch & 0xFF;
    if (c == 0) return;
    // This must come before the control filter, which would drop 13.
    if (c == 13) c = 10;
    if (c < 32 && c != 8 && c != 9 && c != 10) return;
    // A full queue drops the new character and keeps those already waiting.
    if (q.count >= TYPED_CHAR_LIMIT) return;
    // The ring wraps: with a limit of 16, head 14 and count 3 write to slot 1.
    q.bytes[(q.head + q.count) % TYPED_CHAR_LIMIT] = static_cast<std::uint8_t>(c);
    ++q.count;
}

void input_push_typed_char(InputDevices* input, int ch) {
    if (input) input_push_typed_char(input->typed_chars, ch);
}

void input_push_typed_utf8(InputDevices* input, const char* utf8) {
    if (!input || !utf8) return;
    const auto* p = reinterpret_cast<const unsigned char*>(utf8);
    while (*p) {
        std::uint32_t cp;
        int extra;
        if (*p < 0x80) { cp = *p; extra = 0; }
        else if ((*p & 0xE0) == 0xC0) { cp = *p & 0x1F; extra = 1; }
        else if ((*p & 0xF0) == 0xE0) { cp = *p & 0x0F; extra = 2; }
        else if ((*p & 0xF8) == 0xF0) { cp = *p & 0x07; extra = 3; }
        else { ++p; continue; }  // a stray continuation byte
        ++p;
        bool ok = true;
        for (int i = 0; i < extra; ++i, ++p) {
            // The byte that breaks a sequence is not skipped, so the outer loop reads it afresh;
            // if it is the final zero, the loop ends there.
            if ((*p & 0xC0) != 0x80) { ok = false; break; }
            // E2 82 AC builds 0x2, 0x82, then 0x20AC, which is queued as byte 0x80.
            cp = (cp << 6) | (*p & 0x3F);
        }
        if (!ok) continue;
        int b = byte_of_code_point(cp);
        if (b > 0) input_push_typed_char(input->typed_chars, b);
    }
}

// Returns 0 for an empty queue, which is unambiguous because the push refuses zero. Bytes from
// 0x80 up come back negative, 0x80 as -128; typed_char_cmd's cast to char restores the byte.
std::int32_t input_pop_typed_char(TypedCharQueue& q) {
    if (q.count == 0) return 0;
    int b = take_first(q);
    if (b == 13) return 10;
    return static_cast<std::int8_t>(b);
}

std::uint32_t input_consume_typed_char(TypedCharQueue& q) {
    if (q.count == 0) return 0;
    return take_first(q) != 0 ? 1u : 0u;
}

RtString typed_char_cmd() {
    if (!g_runtime.input) return RtString();
    char c = static_cast<char>(input_pop_typed_char(g_runtime.input->typed_chars));
    if (c == 0) return RtString();
    return string_from_bytes(&c, 1);
}
