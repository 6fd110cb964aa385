// Whether a frame's time stamp is believed, judged by the stream after it;
// one rule for a video's pictures and its sound. A stamp that strays from
// where its stream stood is a jump, and a jump is believed, as the stream's
// own timeline has it, unless the stream is seen to come back to its old
// timeline: only that shows the jumped stamp damaged. The stream is read, in
// presentation order, past the next unit of its container (a Matroska
// cluster, an Ogg page: one damaged stamp moves a unit whole, so a run within
// it shows nothing, and the next unit shows whether it came back) and half a
// second on. A stream that ends first, or a read-ahead at its bound, is no
// evidence: the stamp plays.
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
// frame or each short unit and do not tell their units apart: a PES of sound
// is about 200 ms, a run of samples of one MP4 table entry less than that.
constexpr double STAMP_HONEST_SPAN_MS = 500.0;

// How far past its stated length a clip may play a damaged unit that the
// judge cannot place, as FFmpeg's own timeline plays it.
constexpr double STAMP_PAST_STATED_END_MS = 1000.0;

// What is known of a frame, in ms on one clock.
struct StampFacts {
    double expected_ms = 0;  // where the stream's own timeline puts it (the frame before's end)
    double stamp_ms = 0;     // its time stamp
    double length_ms = 0;    // its own length (for pictures, the stream's frame length)
    double slack_ms = 0;     // how far a stamp may stray from the expected and still be in line
    // The clip's stated length, when it states one. A frame more than
    // STAMP_PAST_STATED_END_MS past it whose run, moved back by its jump,
    // would lie within it is damaged: the clip says it has ended by then. A
    // run past it either way shows the stated length is wrong, and the
    // stream alone judges.
    double bound_ms = INFINITY;
    // How far past the jump a frame past the next unit must lie to show the
    // jump honest (MediaDamageUnits::span_ms): the longest run one damaged
    // stamp moves.
    double unit_ms = STAMP_HONEST_SPAN_MS;
    // A stream's first frame has no timeline of its own to come back to: a
    // late start is judged past its own unit (and the next unit's first
    // packet) and `unit_ms`, not past the whole next unit (more of the file
    // than the other stream has taken yet).
    bool first = false;
};

// The read-ahead of the judged frame's stream in presentation order: the
// stamp of the `i`th frame after it into *ms (NaN: it has none), as
// `unit_stamp` while that frame may lie in the judged frame's own unit of
// the container, `next_unit_stamp` in the next one (where the stream shows
// whether it came back: an Ogg page's stamp, the time at the end of its last
// packet, stamps the next page's first packet too), `later` while it is not
// read yet, `end` when the stream has no more or no more can be held (both
// no evidence).
enum class StampAhead { stamp, unit_stamp, next_unit_stamp, later, end };
using StampReadAhead = std::function<StampAhead(size_t i, double* ms)>;

// The verdict on one frame's stamp. Each frame after a jump decides on its
// own between the two timelines, whichever its stamp lies nearer: on the
// old one the jump was damage; on the new one past the next unit (and past
// `unit_ms`), it was honest.
StampVerdict judge_stamp(const StampFacts& f, const StampReadAhead& ahead);
