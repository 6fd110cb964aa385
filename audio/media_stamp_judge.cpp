// One frame of look-ahead is enough for an isolated damaged stamp, and keeps
// the judgement cheap: the caller decodes at most one frame early, and only
// for a frame whose stamp jumped.
#include "audio/media_stamp_judge.h"

StampVerdict judge_stamp(const StampFacts& f) {
    if (std::abs(f.stamp_ms - f.expected_ms) <= f.slack_ms) return StampVerdict::in_line;
    if (f.stamp_ms > f.bound_ms + f.slack_ms) return StampVerdict::outlier;
    if (!std::isnan(f.next_ms)) {
        const double on_jump = std::abs(f.next_ms - (f.stamp_ms + f.length_ms));
        const double on_old = std::abs(f.next_ms - (f.expected_ms + f.length_ms));
        return on_jump <= on_old ? StampVerdict::honest : StampVerdict::outlier;
    }
    if (!f.stream_ended) return StampVerdict::undecided;
    if (!std::isnan(f.other_reach_ms) && f.other_reach_ms >= f.stamp_ms - f.slack_ms) return StampVerdict::honest;
    return f.other_done ? StampVerdict::outlier : StampVerdict::undecided;
}
