// The one judgement of a time stamp, from a table: in line within the slack;
// a jump honest when the stream after it goes on from it for longer than a
// damaged unit carries, an outlier when the stream comes back first; at a
// stream's end the other stream and the stated length decide.
#include "audio/media_stamp_judge.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

// The frames after the judged one as its read-ahead holds them, then the
// stream's end or (open) more still to read.
struct Ahead {
    std::vector<double> stamps;
    bool ended = false;
};

struct JudgeCase {
    const char* name;
    StampFacts facts;
    Ahead ahead;
    StampVerdict want;
};

// A stream at 40 ms a frame that stood at 2000 ms, with 20 ms of slack.
StampFacts at(double stamp) {
    StampFacts f;
    f.expected_ms = 2000;
    f.stamp_ms = stamp;
    f.length_ms = 40;
    f.slack_ms = 20;
    return f;
}

StampFacts within(StampFacts f, double clip_ms) {
    f.bound_ms = clip_ms;
    return f;
}

StampFacts other(StampFacts f, double reach, bool done) {
    f.other_reach_ms = reach;
    f.other_done = done;
    return f;
}

StampFacts alone(StampFacts f) {
    f.other_exists = false;
    return f;
}

// `count` frames 40 ms apart from `from`, then `then`.
Ahead frames(double from, int count, std::vector<double> then = {}, bool ended = false) {
    Ahead a;
    for (int i = 0; i < count; ++i) a.stamps.push_back(from + 40.0 * i);
    a.stamps.insert(a.stamps.end(), then.begin(), then.end());
    a.ended = ended;
    return a;
}

Ahead none_after() { return Ahead{{}, true}; }

StampReadAhead read_ahead(const Ahead& a) {
    return [&a](size_t i, double* ms) {
        if (i >= a.stamps.size()) return a.ended ? StampAhead::end : StampAhead::later;
        *ms = a.stamps[i];
        return StampAhead::stamp;
    };
}

const JudgeCase kCases[] = {
    {"on time", at(2000), {}, StampVerdict::in_line},
    {"within the slack either way", at(1980), {}, StampVerdict::in_line},
    {"just past the slack, nothing after read yet", at(2021), {}, StampVerdict::undecided},
    {"a slideshow's next still, 6 s on", at(8000), {{14000}}, StampVerdict::honest},
    {"a still 8 s on, the next 2 s after", at(10000), {{12000}}, StampVerdict::honest},
    {"a gap in the sound, half a second going on after it", at(3000), frames(3040, 13), StampVerdict::honest},
    {"a gap in the sound, less than half a second read after it", at(3000), frames(3040, 11),
     StampVerdict::undecided},
    {"8 s late, the next back in line", at(10000), {{2040}}, StampVerdict::outlier},
    {"a damaged cluster: 12 frames 8 s late, then back in line", at(10000), frames(10040, 11, {2480}),
     StampVerdict::outlier},
    {"a damaged PES: 8 frames 8 s late, then back in line", at(10000), frames(10040, 7, {2320}),
     StampVerdict::outlier},
    {"3 frames 256 ms late, then back in line", at(2256), frames(2296, 2, {2120}), StampVerdict::outlier},
    {"an hour ahead, the next back in line", at(3600000), {{2040}}, StampVerdict::outlier},
    {"8 s early, 3 frames so, then back in line", at(-6000), frames(-5960, 2, {2120}), StampVerdict::outlier},
    {"an overlap the stream goes on from", at(1900), frames(1940, 13), StampVerdict::honest},
    {"frames without stamps in a run are passed over", at(10000), {{NAN, NAN, 2120}}, StampVerdict::outlier},
    {"last, the other stream reaching past it", other(at(20000), 22000, false), none_after(), StampVerdict::honest},
    {"last, the other stream just short of it within the slack", other(at(20000), 19990, true), none_after(),
     StampVerdict::honest},
    {"last, the other stream short of it and going on", other(at(20000), 13000, false), none_after(),
     StampVerdict::undecided},
    {"last, the other stream short of it and done", other(at(20000), 13000, true), none_after(),
     StampVerdict::outlier},
    {"a short run to the end, the other stream short of it", other(at(20000), 13000, true),
     frames(20040, 3, {}, true), StampVerdict::outlier},
    {"last of a silent clip, its stated length covering it", alone(within(at(20520), 20560)), none_after(),
     StampVerdict::honest},
    {"last of a silent clip that states no length", alone(at(20520)), none_after(), StampVerdict::outlier},
    {"last of a silent clip, past its stated length", alone(within(at(20520), 3000)), none_after(),
     StampVerdict::outlier},
    {"two stills 6 s on in a 30 s clip", within(at(8000), 30000), {{14000}}, StampVerdict::honest},
    {"a still at the clip's stated end, within the slack", within(at(30010), 30000), {{30600}},
     StampVerdict::honest},
    {"two pictures hours past a 3 s clip's end", within(at(1.19e7), 3000), {{1.19e7 + 40}},
     StampVerdict::outlier},
    {"last, past the clip's end, the other stream reaching it", within(other(at(20000), 22000, false), 10000),
     none_after(), StampVerdict::outlier},
};

TEST(MediaStampJudge, EachStampIsJudgedByTheStreamAroundIt) {
    for (const JudgeCase& c : kCases)
        EXPECT_EQ(static_cast<int>(judge_stamp(c.facts, read_ahead(c.ahead))), static_cast<int>(c.want)) << c.name;
}

// Over a seeded generator of streams at 40 ms a frame: a run of 1 to 12
// frames (at most a cluster's worth) shifted by a random amount past the
// slack, then back in line, is an outlier at each of its frames; the same
// shift that the stream goes on from for a span is honest.
TEST(MediaStampJudge, RunsShorterThanADamagedUnitAreOutliersAndLongerOnesHonest) {
    std::mt19937 rng(39);
    std::uniform_int_distribution<int> length(1, 12);
    std::uniform_int_distribution<int> bit(6, 24);
    std::bernoulli_distribution back(0.3);
    for (int trial = 0; trial < 2000; ++trial) {
        const int run = length(rng);
        const double shift = (back(rng) ? -1.0 : 1.0) * static_cast<double>(1 << bit(rng));
        const std::string what = "run " + std::to_string(run) + " shifted " + std::to_string(shift);
        for (int k = 0; k < run; ++k) {  // the run's k-th frame, the frames before it judged in place
            StampFacts f = at(2000 + shift);
            const Ahead damaged = frames(2040 + shift, run - k - 1, {2000.0 + 40 * (run - k)});
            EXPECT_EQ(judge_stamp(f, read_ahead(damaged)), StampVerdict::outlier) << what << ", frame " << k;
        }
        const Ahead honest = frames(2040 + shift, 13);
        EXPECT_EQ(judge_stamp(at(2000 + shift), read_ahead(honest)), StampVerdict::honest) << what;
    }
}

}  // namespace
