// The read-ahead is looked at only for a stamp that jumped, and only as far
// as it takes to tell: a span of the stream or the first frame back on the
// old timeline, whichever comes first.
#include "audio/media_stamp_judge.h"

StampVerdict judge_stamp(const StampFacts& f, const StampReadAhead& ahead) {
    if (std::abs(f.stamp_ms - f.expected_ms) <= f.slack_ms) return StampVerdict::in_line;
    if (f.stamp_ms > f.bound_ms + f.slack_ms) return StampVerdict::outlier;
    for (size_t i = 0;; ++i) {
        double next = NAN;
        const StampAhead got = ahead(i, &next);
        if (got == StampAhead::later) return StampVerdict::undecided;
        if (got == StampAhead::end) break;
        if (std::isnan(next)) continue;
        const double on = static_cast<double>(i + 1) * f.length_ms;
        const double on_jump = std::abs(next - (f.stamp_ms + on));
        const double on_old = std::abs(next - (f.expected_ms + on));
        if (on_old < on_jump) return StampVerdict::outlier;
        if (next - f.stamp_ms >= STAMP_HONEST_SPAN_MS) return StampVerdict::honest;
    }
    if (!f.other_exists) return std::isfinite(f.bound_ms) ? StampVerdict::honest : StampVerdict::outlier;
    if (!std::isnan(f.other_reach_ms) && f.other_reach_ms >= f.stamp_ms - f.slack_ms) return StampVerdict::honest;
    return f.other_done ? StampVerdict::outlier : StampVerdict::undecided;
}
