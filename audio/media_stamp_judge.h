// Whether a frame's time stamp is believed, judged by the stream around it;
// one rule for a video's pictures and its sound. A stamp that strays from
// where its stream stood is a jump: honest when the stream goes on from it
// (a slideshow's next still, sound after a gap), damaged when the stream
// comes back to its old timeline; then that frame alone is the outlier.
#pragma once

#include <cmath>

enum class StampVerdict {
    in_line,    // where the stream stood, within the slack
    honest,     // a jump the stream goes on from: the frame plays at its stamp
    outlier,    // a damaged stamp: the frame is dropped or placed in sequence
    undecided,  // a jump, and what follows it is not known yet
};

// What is known of a frame, in ms on one clock.
struct StampFacts {
    double expected_ms = 0;     // where the stream's own timeline puts it (the frame before's stamp plus its length)
    double stamp_ms = 0;        // its time stamp
    double length_ms = 0;       // its own length (for pictures, the stream's frame length)
    double slack_ms = 0;        // how far a stamp may stray from the expected and still be in line
    double next_ms = NAN;       // the stamp of the frame after it; NaN while not known
    bool stream_ended = false;  // no frame comes after it in its own stream
    // With its own stream ended, the other stream judges: the jump is honest
    // when the other's stamps reach it, an outlier when they do not and the
    // other has no more to tell.
    double other_reach_ms = NAN;  // how far the other stream's stamps reach; NaN: nowhere
    bool other_done = true;
    // The clip's stated length, when it states one: a jump landing past it is
    // damaged whatever follows, since the clip says it has ended by then.
    double bound_ms = INFINITY;
};

// The verdict on one frame's stamp. The frame after decides between the
// two timelines, whichever its stamp lies nearer; undecided only while that
// frame (or, at the stream's end, the other stream) is still to come.
StampVerdict judge_stamp(const StampFacts& f);
