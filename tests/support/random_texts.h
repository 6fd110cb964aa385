// Random texts for the round-trip tests of the line-based stores: every byte value can come, and
// the ones a line reader treats specially (blanks, "=", ";", "[", "]", NUL, CR, LF, other control
// bytes) and UTF-8 sequences come far more often than chance. Lengths run from 0 to 1,100, with
// lengths around a line's limit as likely as short ones. Seeded, so a run repeats exactly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

class RandomTexts {
public:
    explicit RandomTexts(uint32_t seed) : rng_(seed) {}

    uint32_t below(uint32_t n) { return static_cast<uint32_t>(rng_() % n); }
    bool one_in(uint32_t n) { return below(n) == 0; }

    // A length of 0 to 1,100: mostly short, a fifth anywhere, a fifth within 3 of `edge`.
    size_t length(size_t edge) {
        const uint32_t r = below(10);
        if (r < 6) return below(13);
        if (r < 8) return below(1101);
        const size_t n = edge + below(7);
        return n < 3 ? 0 : n - 3 > 1100 ? 1100 : n - 3;
    }

    // A text of `length` bytes. Most texts hold few special bytes, so that many of them are
    // ones a store keeps; some hold many.
    std::string bytes(size_t length) {
        static const uint32_t special_per_100[] = {0, 0, 1, 5, 30};
        const uint32_t special = special_per_100[below(5)];
        std::string s;
        while (s.size() < length) {
            if (below(100) < special) {
                s += special_byte();
            } else {
                const std::string piece = ordinary_piece();
                s += s.size() + piece.size() <= length ? piece : std::string(1, 'a');
            }
        }
        return s;
    }

    std::string text(size_t edge) { return bytes(length(edge)); }

    // One of the names, its ASCII letters' case changed at random now and then.
    std::string pick(const std::vector<std::string>& names) {
        std::string s = names[below(static_cast<uint32_t>(names.size()))];
        if (one_in(3))
            for (char& c : s)
                if (((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) && one_in(2)) c ^= 0x20;
        return s;
    }

private:
    char special_byte() {
        static const char specials[] = {' ', '\t', '=', ';', '[', ']', '\0', '\r', '\n'};
        const uint32_t r = below(12);
        if (r < 9) return specials[r];
        if (r < 11) return static_cast<char>(below(32));  // any control byte
        return static_cast<char>(below(256));
    }

    // Letters of both cases, digits, punctuation, control bytes that are no blank, bytes above
    // 127 alone, and whole UTF-8 sequences of two to four bytes.
    std::string ordinary_piece() {
        static const char plain[] =
            "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.,-_/:!'\"#%&()*+<>?@^{|}~";
        static const char* const utf8[] = {"\xC3\xA9", "\xC3\x9F", "\xE2\x82\xAC", "\xE6\x97\xA5", "\xF0\x9F\x98\x80"};
        const uint32_t r = below(100);
        if (r < 80) return std::string(1, plain[below(sizeof plain - 1)]);
        if (r < 90) return utf8[below(5)];
        if (r < 95) return std::string(1, static_cast<char>(128 + below(128)));
        static const char controls[] = {'\x01', '\x07', '\x0B', '\x0C', '\x1B', '\x1F', '\x7F'};
        return std::string(1, controls[below(sizeof controls)]);
    }

    std::mt19937 rng_;
};
