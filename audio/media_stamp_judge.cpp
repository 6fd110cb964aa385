// The read-ahead is looked at only for a stamp that jumped, and only as far
// as it takes to tell: the unit's span of the stream or the first frame back
// on the old timeline, whichever comes first.
#include "audio/media_stamp_judge.h"

#include <algorithm>

namespace {

// Whether a run of stamps from `f.stamp_ms` reaching `furthest_ms` is a unit
// moved past the clip's stated end: moved back by its jump, it ends within.
bool moved_past_the_end(const StampFacts& f, double furthest_ms) {
    const double end = f.bound_ms + f.slack_ms;
    return furthest_ms > end && furthest_ms - (f.stamp_ms - f.expected_ms) <= end;
}

}  // namespace

StampVerdict judge_stamp(const StampFacts& f, const StampReadAhead& ahead) {
    if (std::abs(f.stamp_ms - f.expected_ms) <= f.slack_ms) return StampVerdict::in_line;
    // Past the end, and within it moved back however long the run: no need to read the run.
    if (f.stamp_ms > f.bound_ms + f.slack_ms && f.expected_ms + f.unit_ms <= f.bound_ms + f.slack_ms)
        return StampVerdict::outlier;
    // Each frame read is weighed against the one before it: going on from
    // it, or back by the jump. A frame length guessed wrong (a damaged file's
    // rate is guessed from damaged stamps) then never adds up over a long run.
    const double moved = f.stamp_ms - f.expected_ms;
    double last = f.stamp_ms, furthest = f.stamp_ms;
    // An Ogg page's stamp is the time at the end of its last packet: it
    // stamps the next page's first packet too.
    size_t unit_ends = 0;
    for (size_t i = 0;; ++i) {
        double next = NAN;
        const StampAhead got = ahead(i, &next);
        if (got == StampAhead::later) return StampVerdict::undecided;
        if (got == StampAhead::end) break;
        if (got == StampAhead::unit_stamp) unit_ends = i + 2;
        if (std::isnan(next)) {
            last += f.length_ms;
            continue;
        }
        const double on_jump = std::abs(next - (last + f.length_ms));
        const double on_old = std::abs(next - (last - moved + f.length_ms));
        if (on_old < on_jump) return StampVerdict::outlier;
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
    if (!f.other_exists) return std::isfinite(f.bound_ms) ? StampVerdict::honest : StampVerdict::outlier;
    double reach = f.other_reach_ms;
    bool done = f.other_done;
    double read = NAN;
    if (f.other_read && f.other_read(&read)) done = true;
    if (!std::isnan(read)) reach = std::isnan(reach) ? read : std::max(reach, read);
    if (!std::isnan(reach) && reach >= f.stamp_ms - f.slack_ms) return StampVerdict::honest;
    // A run longer than one frame's own stamp moves, ending the stream within
    // the clip (a sound that starts after the pictures ended): what a unit
    // would move with the other stream, had the other one been there.
    if (furthest - f.stamp_ms >= STAMP_HONEST_SPAN_MS) return StampVerdict::honest;
    return done ? StampVerdict::outlier : StampVerdict::undecided;
}
