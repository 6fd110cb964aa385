// Pixel probes as tables: each {x, y, colour} row says what colour a picture holds at
// one place, and one check runs the whole table, naming every row that differs, so
// a test reads as the picture it expects instead of a column of near-equal asserts.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <sstream>

// A colour a test expects at (x, y), in whatever encoding the picture's reader gives.
struct Probe {
    int x, y;
    uint32_t colour;
};

// Whether colour_at(x, y) is each probe's colour, the bits of `ignored` left out of the
// comparison (an alpha the check does not care about, say).
template <class ColourAt>
::testing::AssertionResult colours_match(ColourAt&& colour_at, std::initializer_list<Probe> probes,
                                         uint32_t ignored = 0) {
    bool ok = true;
    std::ostringstream wrong;
    for (const Probe& e : probes) {
        const uint32_t want = e.colour | ignored, got = uint32_t(colour_at(e.x, e.y)) | ignored;
        if (got == want) continue;
        ok = false;
        wrong << "\n  (" << e.x << ", " << e.y << ") is " << std::hex << got << ", expected " << want << std::dec;
    }
    return ok ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << "colours differ at:" << wrong.str();
}
