// Whether a frame's time stamp is believed, judged by the stream after it;
// one rule for a video's pictures and its sound. A stamp that strays from
// where its stream stood is a jump: honest when the stream goes on from it
// for longer than one damaged unit of its container can carry (a PES, a
// Matroska cluster of many seconds), damaged when the stream comes back to
// its old timeline first, however long the damaged unit.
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

// The longest run one damaged stamp moves in containers that stamp each
// frame or each short unit: a PES of sound is about 200 ms, a run of samples
// of one MP4 table entry less than that.
constexpr double STAMP_HONEST_SPAN_MS = 500.0;

// What is known of a frame, in ms on one clock.
struct StampFacts {
    double expected_ms = 0;  // where the stream's own timeline puts it (the frame before's end)
    double stamp_ms = 0;     // its time stamp
    double length_ms = 0;    // its own length (for pictures, the stream's frame length)
    double slack_ms = 0;     // how far a stamp may stray from the expected and still be in line
    // The clip's stated length, when it states one. A run past it that,
    // moved back by its jump, would lie within it is a damaged unit: the clip
    // says it has ended by then. A run past it either way shows the stated
    // length is wrong, and the stream alone judges.
    double bound_ms = INFINITY;
    // The longest run one damaged unit of the container moves together
    // (stamp_damage_unit_ms): a stream that goes on from a jump for longer
    // shows the jump honest without looking further.
    double unit_ms = STAMP_HONEST_SPAN_MS;
    // With its own stream ended, the other stream judges: the jump is honest
    // when the other's stamps (decoded or read ahead) reach it, an outlier
    // when they do not and the other has no more to tell. A clip with no
    // other stream believes a jump its stated length covers.
    double other_reach_ms = NAN;  // how far the other stream's stamps reach; NaN: nowhere
    bool other_done = true;
    bool other_exists = true;
    // What the other stream's packets read so far tell, asked once the run
    // is read (reading it reads theirs too): how far their stamps reach into
    // *ms (NaN: nowhere), and true when the container is read to its end, so
    // that they have no more to tell. Unset: nothing.
    std::function<bool(double* ms)> other_read;
};

// The read-ahead of the judged frame's stream: the stamp of the `i`th frame
// after it into *ms (NaN: it has none), as `unit_stamp` while that frame lies
// in the judged frame's own unit of the container (an Ogg page, however
// long: one damaged stamp moves it whole, so it shows no jump honest),
// `later` while it is not read yet, `end` when the stream has no more (or no
// more can be held).
enum class StampAhead { stamp, unit_stamp, later, end };
using StampReadAhead = std::function<StampAhead(size_t i, double* ms)>;

// The verdict on one frame's stamp. Each frame after a jump decides on its
// own between the two timelines, whichever its stamp lies nearer: on the
// old one the jump was damage; on the new one for longer than the unit, it
// was honest. A stream that ends first leaves it to the stated length and
// the other stream.
StampVerdict judge_stamp(const StampFacts& f, const StampReadAhead& ahead);
