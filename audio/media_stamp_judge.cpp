// The read-ahead is looked at only for a stamp that jumped, and only as far
// as it takes to tell: a frame past the next unit going on from the jump,
// the first frame back on the old timeline, or the end of what can be read.
#include "audio/media_stamp_judge.h"

#include <algorithm>

namespace {

// Where a clip that states its length has ended, past that length: FFmpeg's
// own timeline plays a damaged unit it cannot place up to there, and the
// clip must not run on past it.
double stated_end(const StampFacts& f) { return f.bound_ms + std::max(f.slack_ms, STAMP_PAST_STATED_END_MS); }

// Whether a run of stamps from `f.stamp_ms` reaching `furthest_ms` is a unit
// moved past the clip's stated end: the judged frame lies past it, and the
// run, moved back by its jump, ends within. A frame within the stated end
// is not held back by later ones (stills after a pause): each is judged in
// its turn.
bool moved_past_the_end(const StampFacts& f, double furthest_ms) {
    const double end = stated_end(f);
    return f.stamp_ms > end && furthest_ms - (f.stamp_ms - f.expected_ms) <= end;
}

}  // namespace

StampVerdict judge_stamp(const StampFacts& f, const StampReadAhead& ahead) {
    if (std::abs(f.stamp_ms - f.expected_ms) <= f.slack_ms) return StampVerdict::in_line;
    // Each frame read is weighed against the one before it: going on from
    // it, or back by the jump. A frame length guessed wrong (a damaged file's
    // rate is guessed from damaged stamps) then never adds up over a long run.
    const double moved = f.stamp_ms - f.expected_ms;
    double last = f.stamp_ms, furthest = f.stamp_ms;
    // The frames of the jumped unit and the next show nothing going on.
    size_t unit_ends = 0;
    bool behind = false;
    for (size_t i = 0;; ++i) {
        double next = NAN;
        const StampAhead got = ahead(i, &next);
        if (got == StampAhead::later) return StampVerdict::undecided;
        if (got == StampAhead::end) break;
        if (got == StampAhead::unit_stamp) unit_ends = i + (f.first ? 2 : 1);
        if (got == StampAhead::next_unit_stamp && !f.first) unit_ends = i + 1;
        if (std::isnan(next)) {
            last += f.length_ms;
            continue;
        }
        const double on_jump = std::abs(next - (last + f.length_ms));
        const double on_old = std::abs(next - (last - moved + f.length_ms));
        if (on_old < on_jump) return StampVerdict::outlier;
        // In presentation order, back before the jumped stamp: one such frame
        // alone may be damaged on its own; two in a row show the stream
        // went on from back there (a pause after a damaged unit), not from
        // the jump.
        if (next < f.stamp_ms - f.slack_ms) {
            if (behind) return StampVerdict::outlier;
            behind = true;
            continue;
        }
        behind = false;
        last = next;
        furthest = std::max(furthest, next);
        if (next - f.stamp_ms >= f.unit_ms && i >= unit_ends)
            return moved_past_the_end(f, furthest) ? StampVerdict::outlier : StampVerdict::honest;
    }
    if (moved_past_the_end(f, furthest)) return StampVerdict::outlier;
    // Far back into time the clip already played, with nothing after it to
    // go on from: played there, it would only be passed over. A short step
    // back is a decoder's reordering of its last pictures.
    if (moved < -STAMP_HONEST_SPAN_MS && f.stamp_ms >= 0) return StampVerdict::outlier;
    // The stream ended, or no more of it can be held, without coming back.
    return StampVerdict::honest;
}
