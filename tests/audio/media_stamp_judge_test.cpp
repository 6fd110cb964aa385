// The one judgement of a time stamp, from a table: in line within the slack;
// a jump honest when the stream after it goes on from it in a later unit of
// its container (past half a second where units are not told apart), an
// outlier when the stream comes back first; a stream that ends first is no
// evidence, and only the stated length holds a jump back.
#include "audio/media_stamp_judge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

// The frames after the judged one as its read-ahead holds them, then the
// stream's end or (open) more still to read.
struct Ahead {
    std::vector<double> stamps;
    bool ended = false;
    size_t in_unit = 0;  // how many of the first lie in the judged frame's unit or the next (an Ogg page, a cluster)
    size_t in_next = 0;  // how many after those lie in the next unit, told apart from the judged frame's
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

// Judged in a container whose damaged unit moves up to `unit` ms of frames.
StampFacts in_units_of(StampFacts f, double unit) {
    f.unit_ms = unit;
    return f;
}

// After the frames in the judged frame's own unit, `count` of `a` in the
// next unit.
Ahead then_next_unit(Ahead a, size_t count) {
    a.in_next = count;
    return a;
}

// The stream's first frame: no timeline of its own before it.
StampFacts first(StampFacts f) {
    f.first = true;
    return f;
}

// A frame length guessed as `length` ms while the frames are 40 ms apart.
StampFacts guessed(StampFacts f, double length) {
    f.length_ms = length;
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

// The first `count` of `a` in the judged frame's unit (an Ogg page, a
// Matroska cluster) or the next one.
Ahead within_next_unit(Ahead a, size_t count) {
    a.in_unit = count;
    return a;
}

StampReadAhead read_ahead(const Ahead& a) {
    return [&a](size_t i, double* ms) {
        if (i >= a.stamps.size()) return a.ended ? StampAhead::end : StampAhead::later;
        *ms = a.stamps[i];
        if (i < a.in_unit) return StampAhead::unit_stamp;
        return i < a.in_unit + a.in_next ? StampAhead::next_unit_stamp : StampAhead::stamp;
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
    // The stream's end, or a read-ahead at its bound, tells nothing: the stamp plays.
    {"last, a jump", at(20000), none_after(), StampVerdict::honest},
    {"a short run to the end", at(20000), frames(20040, 3, {}, true), StampVerdict::honest},
    {"last of a silent clip, its stated length covering it", within(at(20520), 20560), none_after(),
     StampVerdict::honest},
    {"last of a silent clip that states no length (written to a pipe)", at(20520), none_after(),
     StampVerdict::honest},
    {"last of a silent clip, past its stated length", within(at(20520), 3000), none_after(),
     StampVerdict::outlier},
    {"two stills 6 s on in a 30 s clip", within(at(8000), 30000), {{14000}}, StampVerdict::honest},
    {"a still at the clip's stated end, within the slack", within(at(30010), 30000), none_after(),
     StampVerdict::honest},
    {"a still over a second past the stated end, the next too, within it moved back", within(at(31100), 30000),
     {{31700}, true}, StampVerdict::outlier},
    {"a still within the stated end, the stills after it past it", within(at(6100), 22000), {{14100, 24100}, true},
     StampVerdict::honest},
    {"two pictures hours past a 3 s clip's end", within(at(1.19e7), 3000), {{1.19e7 + 40}, true},
     StampVerdict::outlier},
    {"a cluster 32.8 s on, then a pause's next cluster back before it", at(34000),
     within_next_unit(frames(34040, 24, {22000, 22040}), 24),
     StampVerdict::outlier},
    {"a still 5 s on, a later still damaged back before it alone, then going on", at(10000), {{8637, 15000}, true},
     StampVerdict::honest},
    // A stream's first frame: its own unit, the next unit's first packet and half a second decide.
    {"a first frame half a second late, going on half a second into the next unit", first(at(2500)),
     then_next_unit(within_next_unit(frames(2540, 30), 10), 100), StampVerdict::honest},
    {"a first frame half a second late, going on within its own unit only", first(at(2500)),
     within_next_unit(frames(2540, 30), 30), StampVerdict::undecided},
    {"a first frame 6 s late, its page back in line", first(at(8000)), within_next_unit(frames(8040, 3, {2160}), 30),
     StampVerdict::outlier},
    {"a run half a second past a 20 s clip's stated end, to the stream's end", within(at(20000), 19500),
     frames(20040, 10, {}, true), StampVerdict::honest},
    {"last, past the clip's end", within(at(20000), 10000), none_after(), StampVerdict::outlier},
    // Units of seconds (a Matroska cluster reaches 32.8 s).
    {"a damaged 5 s cluster: 125 frames 8 s late, then back in line", in_units_of(at(10000), 32768),
     frames(10040, 124, {7000}), StampVerdict::outlier},
    {"the same 5 s cluster 8 s early, then back in line", in_units_of(at(-6000), 32768), frames(-5960, 124, {7000}),
     StampVerdict::outlier},
    {"a cut: the stream goes on past a cluster's reach", in_units_of(at(10000), 32768), frames(10040, 820),
     StampVerdict::honest},
    {"a 5 s run read, more still to read", in_units_of(at(10000), 32768), frames(10040, 124), StampVerdict::undecided},
    {"a damaged run, its frame length guessed 5 times short", guessed(in_units_of(at(10000), 32768), 8),
     frames(10040, 124, {7000}), StampVerdict::outlier},
    {"a cut, its frame length guessed 5 times short", guessed(in_units_of(at(4000), 32768), 8), frames(4040, 820),
     StampVerdict::honest},
    // Ogg pages of a second (a page's stamp also stamps the next page's first packet).
    {"a damaged page: a second 6 s late, the next page's first packet too, then back in line", at(8000),
     within_next_unit(frames(8040, 25, {3040}), 49), StampVerdict::outlier},
    {"a page going on from a pause: past the next page", at(8000),
     within_next_unit(frames(8040, 50), 49), StampVerdict::honest},
    {"a muxer's own run of 8 sound frames, over clusters it started between the streams", at(10000),
     within_next_unit(frames(10040, 7, {2320}), 3), StampVerdict::outlier},
    {"the next page read in part, more still to read", at(8000), within_next_unit(frames(8040, 30), 49),
     StampVerdict::undecided},
    // At the stream's end, within the unit.
    {"a cut 6 s before the end", in_units_of(at(60000), 32768), frames(60040, 149, {}, true), StampVerdict::honest},
    {"a short run to the end", in_units_of(at(20000), 32768), frames(20040, 5, {}, true), StampVerdict::honest},
    {"sound starting 2 s on after pictures that ended", in_units_of(at(4000), 32768), frames(4040, 49, {}, true),
     StampVerdict::honest},
    {"the last cluster moved back a second", in_units_of(at(1000), 32768), frames(1040, 24, {}, true),
     StampVerdict::outlier},
    {"the last pictures a decoder gives, a step back", in_units_of(at(1880), 32768), frames(1920, 2, {}, true),
     StampVerdict::honest},
    {"a run before the clip's first picture, to the end", in_units_of(at(-1000), 32768), frames(-960, 49, {}, true),
     StampVerdict::honest},
    // The stated length.
    {"the last cluster moved on past the stated end", within(in_units_of(at(10000), 32768), 3000),
     frames(10040, 24, {}, true), StampVerdict::outlier},
    {"stills past a stated length they pass even moved back", within(in_units_of(at(10000), 32768), 2200),
     {{12000, 20000}, true}, StampVerdict::honest},
    {"a run past a stated length and a second it passes even moved back, going on past the unit",
     within(at(10000), 1200), frames(10040, 13), StampVerdict::honest},
    // Units told apart (Matroska clusters read for their headers, Ogg pages): the next unit decides.
    {"a pause: the next cluster goes on from it", at(22000), within_next_unit(frames(22040, 15), 5),
     StampVerdict::honest},
    {"a damaged cluster: its frames 8 s late, the next cluster's first back in line", at(10000),
     within_next_unit(frames(10040, 124, {7000}), 150), StampVerdict::outlier},
    {"three blocks 8 s late, the last two in the next cluster, then back in line", at(10000),
     within_next_unit(frames(10040, 2, {2120}), 20), StampVerdict::outlier},
    {"the next cluster read in part, more still to read", at(10000),
     within_next_unit(frames(10040, 124), 150), StampVerdict::undecided},
    {"a cluster at the end of the stream", at(10000), within_next_unit(frames(10040, 124, {}, true), 124),
     StampVerdict::honest},
    {"a cluster moved past the stated end, at the end of the stream", within(at(10000), 3000),
     within_next_unit(frames(10040, 24, {}, true), 24), StampVerdict::outlier},
};

// How a flipped `bit` of a stamp in ms moves it, on or, as `back` draws, back
// (drawn after the bit, so a seed gives the same streams on any compiler).
double flipped(int bit, std::bernoulli_distribution& back, std::mt19937& rng) {
    return (back(rng) ? -1.0 : 1.0) * static_cast<double>(1 << bit);
}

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
        const double shift = flipped(bit(rng), back, rng);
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

// Over a seeded generator of Matroska clusters of 1 to 10 s at 40 ms a
// frame, each moved as a flipped bit of its time code moves it (32 ms to
// 32.8 s, either way), with a frame length guessed right or 5 times short
// (then moved past twice the guess's error of 32 ms a frame, at 128 ms):
// back in line after the cluster, each of its frames is an outlier; the same
// shift the stream goes on from past a cluster's reach is honest.
TEST(MediaStampJudge, WholeClustersThatComeBackAreOutliersAndCutsPastTheirReachHonest) {
    std::mt19937 rng(48);
    std::uniform_int_distribution<int> seconds(1, 10);
    std::uniform_int_distribution<int> bit(5, 15);
    std::bernoulli_distribution back(0.5), short_guess(0.3);
    for (int trial = 0; trial < 300; ++trial) {
        const int run = 25 * seconds(rng);
        const double length = short_guess(rng) ? 8 : 40;
        const int bit_flipped = length < 40 ? std::max(bit(rng), 7) : bit(rng);
        const double shift = flipped(bit_flipped, back, rng);
        const std::string what = "cluster of " + std::to_string(run) + " frames shifted " + std::to_string(shift) +
                                 ", frames guessed " + std::to_string(length) + " ms";
        for (int k : {0, run / 2, run - 1}) {  // the run's k-th frame, the frames before it judged in place
            StampFacts f = guessed(in_units_of(at(2000 + shift), 32768), length);
            const Ahead damaged = frames(2040 + shift, run - k - 1, {2000.0 + 40 * (run - k)});
            EXPECT_EQ(judge_stamp(f, read_ahead(damaged)), StampVerdict::outlier) << what << ", frame " << k;
        }
        const Ahead cut = frames(2040 + shift, 820);
        EXPECT_EQ(judge_stamp(guessed(in_units_of(at(2000 + shift), 32768), length), read_ahead(cut)),
                  StampVerdict::honest)
            << what;
    }
}

// Over a seeded generator of units told apart (Ogg pages, Matroska clusters)
// of 1 to 250 frames at 40 ms (up to 10 s), each moved as a flipped bit of
// its stamp moves it (32 ms to 17 min, either way), the next unit's first
// packet moved with it (an Ogg page's stamp stamps it too): back in line
// after that, each of the unit's frames is an outlier; the same shift the
// stream goes on from past the next unit, and half a second, is honest,
// however long the units.
TEST(MediaStampJudge, WholeUnitsThatComeBackAreOutliersAndPausesHonest) {
    std::mt19937 rng(4848);
    std::uniform_int_distribution<int> length(1, 250);
    std::uniform_int_distribution<int> bit(5, 20);
    std::bernoulli_distribution back(0.3);
    for (int trial = 0; trial < 300; ++trial) {
        const int page = length(rng), next_page = length(rng);
        const double shift = flipped(bit(rng), back, rng);
        const std::string what = "page of " + std::to_string(page) + " frames shifted " + std::to_string(shift) +
                                 ", the next of " + std::to_string(next_page);
        for (int k : {0, page / 2, page - 1}) {  // the page's k-th frame, the frames before it judged in place
            // The rest of the page and the next page's first packet moved, the rest of that page back.
            std::vector<double> back_in_line;
            for (int j = 1; j < next_page; ++j) back_in_line.push_back(2000.0 + 40 * (page - k + j));
            const Ahead damaged = frames(2040 + shift, page - k, back_in_line);
            EXPECT_EQ(judge_stamp(at(2000 + shift), read_ahead(within_next_unit(damaged, 1000))),
                      next_page > 1 ? StampVerdict::outlier : StampVerdict::undecided)
                << what << ", frame " << k;
        }
        const auto within = static_cast<size_t>(page - 1 + next_page);
        const Ahead pause = within_next_unit(frames(2040 + shift, page + next_page + 13), within);
        EXPECT_EQ(judge_stamp(at(2000 + shift), read_ahead(pause)), StampVerdict::honest) << what;
    }
}

}  // namespace
