// Whether a frame's time stamp is believed, judged by the stream after it;
// one rule for a video's pictures and its sound. A stamp that strays from
// where its stream stood is a jump: honest when the stream goes on from it
// for longer than one damaged unit of a container can carry (a PES, a
// cluster), damaged when the stream comes back to its old timeline first.
#pragma once

#include <cmath>
#include <cstddef>
#include <functional>

enum class StampVerdict {
    in_line,    // where the stream stood, within the slack
    honest,     // a jump the stream goes on from: the frame plays at its stamp
    outlier,    // a damaged stamp: the frame plays in place, in sequence
    undecided,  // a jump, and not enough of what follows it is read yet
};

// Longer than one damaged unit of a container carries: a PES of sound is
// about 200 ms, a cluster of a video with a key picture each half second
// less than that.
constexpr double STAMP_HONEST_SPAN_MS = 500.0;

// What is known of a frame, in ms on one clock.
struct StampFacts {
    double expected_ms = 0;  // where the stream's own timeline puts it (the frame before's end)
    double stamp_ms = 0;     // its time stamp
    double length_ms = 0;    // its own length (for pictures, the stream's frame length)
    double slack_ms = 0;     // how far a stamp may stray from the expected and still be in line
    // The clip's stated length, when it states one: a jump landing past it is
    // damaged whatever follows, since the clip says it has ended by then.
    double bound_ms = INFINITY;
    // With its own stream ended, the other stream judges: the jump is honest
    // when the other's stamps reach it, an outlier when they do not and the
    // other has no more to tell. A clip with no other stream believes a jump
    // its stated length covers.
    double other_reach_ms = NAN;  // how far the other stream's stamps reach; NaN: nowhere
    bool other_done = true;
    bool other_exists = true;
};

// The read-ahead of the judged frame's stream: the stamp of the `i`th frame
// after it into *ms (NaN: it has none), `later` while that is not read yet,
// `end` when the stream has no more.
enum class StampAhead { stamp, later, end };
using StampReadAhead = std::function<StampAhead(size_t i, double* ms)>;

// The verdict on one frame's stamp. Each frame after a jump decides on its
// own between the two timelines, whichever its stamp lies nearer: on the
// old one the jump was damage; on the new one for longer than
// STAMP_HONEST_SPAN_MS, it was honest. A stream that ends first leaves it
// to the other stream and the stated length.
StampVerdict judge_stamp(const StampFacts& f, const StampReadAhead& ahead);
