// The one judgement of a time stamp, from a table: in line within the slack;
// a jump honest when the frame after goes on from it, an outlier when the
// frame after comes back; at a stream's end the other stream decides.
#include "audio/media_stamp_judge.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct JudgeCase {
    const char* name;
    StampFacts facts;
    StampVerdict want;
};

// A stream at 40 ms a frame that stood at 2000 ms, with 20 ms of slack.
StampFacts at(double stamp, double next = NAN) {
    StampFacts f;
    f.expected_ms = 2000;
    f.stamp_ms = stamp;
    f.length_ms = 40;
    f.slack_ms = 20;
    f.next_ms = next;
    return f;
}

StampFacts within(StampFacts f, double clip_ms) {
    f.bound_ms = clip_ms;
    return f;
}

StampFacts ended(StampFacts f, double other_reach, bool other_done) {
    f.stream_ended = true;
    f.other_reach_ms = other_reach;
    f.other_done = other_done;
    return f;
}

const JudgeCase kCases[] = {
    {"on time", at(2000), StampVerdict::in_line},
    {"within the slack either way", at(1980), StampVerdict::in_line},
    {"just past the slack, next unknown", at(2021), StampVerdict::undecided},
    {"a slideshow's next still, 6 s on", at(8000, 8040), StampVerdict::honest},
    {"a still 8 s on, the next 2 s after", at(10000, 12000), StampVerdict::honest},
    {"a gap in the sound, the next frame after it", at(3000, 3040), StampVerdict::honest},
    {"8 s late, the next back in line", at(10000, 2040), StampVerdict::outlier},
    {"8 s late, the next a frame on from where the stream stood", at(10040, 2080), StampVerdict::outlier},
    {"an hour ahead, the next back in line", at(3600000, 2040), StampVerdict::outlier},
    {"8 s early, the next back in line", at(-6000, 2040), StampVerdict::outlier},
    {"an overlap the stream goes on from", at(1900, 1940), StampVerdict::honest},
    {"last, the other stream reaching past it", ended(at(20000), 22000, false), StampVerdict::honest},
    {"last, the other stream just short of it within the slack", ended(at(20000), 19990, true), StampVerdict::honest},
    {"last, the other stream short of it and going on", ended(at(20000), 13000, false), StampVerdict::undecided},
    {"last, the other stream short of it and done", ended(at(20000), 13000, true), StampVerdict::outlier},
    {"last, an hour ahead with no other stream", ended(at(3600000), NAN, true), StampVerdict::outlier},
    {"two stills 6 s on in a 30 s clip", within(at(8000, 8040), 30000), StampVerdict::honest},
    {"a still at the clip's stated end, within the slack", within(at(30010, 30050), 30000), StampVerdict::honest},
    {"two pictures hours past a 3 s clip's end", within(at(1.19e7, 1.19e7 + 40), 3000), StampVerdict::outlier},
    {"last, past the clip's end, the other stream reaching it", within(ended(at(20000), 22000, false), 10000),
     StampVerdict::outlier},
};

TEST(MediaStampJudge, EachStampIsJudgedByTheStreamAroundIt) {
    for (const JudgeCase& c : kCases)
        EXPECT_EQ(static_cast<int>(judge_stamp(c.facts)), static_cast<int>(c.want)) << c.name;
}

}  // namespace
