// A video's sound on the mixer's clock on its own, without the player: each
// frame placed by its believed stamp (silence over an honest gap, a late
// start kept), a frame with a damaged stamp played in place, and how far
// the believed stamps reach once all is decoded.
#include "audio/video_sound_timeline.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "audio/media_damage_unit.h"
#include "audio/media_packet_queues.h"
#include "tests/support/audio_test_support.h"
#include "tests/support/video_fixture.h"

namespace {

using Runs = std::vector<std::pair<double, double>>;

struct TimelineUnitCase {
    const char* name;
    ClipSpec recipe;
    Runs want;  // where the mix sounds, in ms, each end within 40 ms
};

void PrintTo(const TimelineUnitCase& c, std::ostream* os) { *os << c.name; }

ClipSpec tone(std::vector<std::pair<double, double>> runs, double pictures) {
    ClipSpec s;
    s.sound = "mp2";
    s.picture_seconds = pictures;
    s.runs = std::move(runs);
    return s;
}

ClipSpec late_packet(ClipSpec s, int packet) {
    s.late_sound_packet = packet;
    return s;
}

class VideoSoundTimelineUnit : public ::testing::TestWithParam<TimelineUnitCase> {};

TEST_P(VideoSoundTimelineUnit, EachFrameSoundsWhereItsBelievedStampPutsIt) {
    const TimelineUnitCase& c = GetParam();
    TempFolder tmp;
    const std::string path = tmp / "clip.mkv";
    ASSERT_TRUE(make_clip(path, c.recipe));
    AVFormatContext* fmt = nullptr;
    ASSERT_GE(avformat_open_input(&fmt, path.c_str(), nullptr, nullptr), 0);
    ASSERT_GE(avformat_find_stream_info(fmt, nullptr), 0);
    const int vs = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    DetachedSound snd;
    MediaPacketQueues queues;
    MediaDamageUnits units;
    units.open(fmt);
    {
        ::VideoSoundTimeline sound;
        const int as = sound.open(fmt, vs, &snd.mixer(), &queues, units);
        ASSERT_GE(as, 0);
        queues.open([fmt](AVPacket* p) { return av_read_frame(fmt, p) >= 0; }, vs, as, MEDIA_QUEUE_MAX_BYTES,
                    [&units](const AVPacket* p) { return units.starts_unit(p); });
        sound.set_running(true);
        // The pictures are not taken: their queue only grows, far below its bound.
        const int32_t rate = snd.mixer().rate();
        const int32_t step = rate / 50;  // 20 ms
        Runs runs;
        double now = 0;
        for (int i = 0; i < 10000 && !sound.over(now, true); ++i, now += 20) {
            sound.fill();
            const std::vector<int16_t> out = snd.render(step);
            for (size_t k = 0; k < out.size(); k += 2) {
                if (std::abs(out[k]) < 200) continue;
                const double at = now + 1000.0 * static_cast<double>(k / 2) / rate;
                if (!runs.empty() && at - runs.back().second < 40) runs.back().second = at;
                else
                    runs.emplace_back(at, at);
            }
        }
        bool same = runs.size() == c.want.size();
        for (size_t i = 0; same && i < runs.size(); ++i)
            same = std::abs(runs[i].first - c.want[i].first) <= 40 && std::abs(runs[i].second - c.want[i].second) <= 40;
        std::string got;
        for (const auto& [from, to] : runs)
            got += " [" + std::to_string(std::lround(from)) + ", " + std::to_string(std::lround(to)) + ")";
        EXPECT_TRUE(same) << "sounded:" << got;
    }
    queues.close();
    avformat_close_input(&fmt);
}

INSTANTIATE_TEST_SUITE_P(
    Clips, VideoSoundTimelineUnit,
    ::testing::Values(TimelineUnitCase{"whole", tone({{0, 3}}, 3), {{0, 3000}}},
                      TimelineUnitCase{"honest_gap", tone({{0, 1}, {2, 3}}, 3), {{0, 1000}, {2000, 3000}}},
                      TimelineUnitCase{"late_start", tone({{2, 4}}, 1), {{2000, 4000}}},
                      // Packet 50 (1.3 s in) stamped 8 s late: no later frame is trimmed as an overlap.
                      TimelineUnitCase{"one_damaged_stamp", late_packet(tone({{0, 4}}, 4), 50), {{0, 4000}}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
