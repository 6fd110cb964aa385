// Video decoding on a fake clock: each frame's colour at its time, the end
// reached on its own, rewinding, broken inputs, the sound track.
#include "audio/video_player.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "audio/media_packet_queues.h"
#include "tests/support/audio_test_support.h"
#include "tests/support/video_fixture.h"

namespace {

double g_now = 0;

const std::vector<Rgb> kColours = {{255, 0, 0},   {0, 255, 0},   {0, 0, 255},    {255, 255, 255}, {0, 0, 0},
                                   {255, 255, 0}, {0, 255, 255}, {255, 0, 255},  {128, 128, 128}, {255, 128, 0}};

void expect_colour(MediaPlayer* w, const Rgb& want, const std::string& what) {
    uint32_t px = 0;
    ASSERT_TRUE(video_player_pixel(w, 32, 24, &px)) << what;
    EXPECT_NEAR(int(px & 255), want.r, 16) << what;
    EXPECT_NEAR(int((px >> 8) & 255), want.g, 16) << what;
    EXPECT_NEAR(int((px >> 16) & 255), want.b, 16) << what;
}

class VideoPlayerTest : public ::testing::TestWithParam<std::pair<const char*, const char*>> {
protected:
    TempFolder tmp;
    std::string path;
    void SetUp() override {
        path = tmp / (std::string("clip.") + GetParam().second);
        if (!avcodec_find_encoder_by_name(GetParam().first)) GTEST_SKIP() << "no " << GetParam().first << " encoder";
        ASSERT_TRUE(make_video(path, GetParam().first, 64, 48, 25, kColours)) << GetParam().first;
        g_now = 0;
        video_player_set_clock([] { return g_now; });
    }
    void TearDown() override { video_player_set_clock(nullptr); }
};

TEST_P(VideoPlayerTest, EachFrameShowsItsColourAtItsTimeAndTheVideoEndsByItself) {
    MediaPlayer* w = video_player_open(path.c_str());
    ASSERT_NE(w, nullptr);
    MediaRect src = w->source();
    EXPECT_EQ(src.right - src.left, 64);
    EXPECT_EQ(src.bottom - src.top, 48);
    int64_t length = w->length_ms();
    // Program streams carry no index: their length is an estimate, which
    // never ends a video before its last frame.
    bool indexed = std::string(GetParam().second) != "mpg";
    if (indexed) {
        EXPECT_NEAR(length, 400, 30);
    }
    EXPECT_EQ(w->start_ms(), 0);
    EXPECT_TRUE(w->play());
    for (size_t i = 0; i < kColours.size(); ++i) {
        g_now = 40.0 * i + 20;
        int64_t pos = w->position_ms();
        EXPECT_LT(pos, length) << i;
        expect_colour(w, kColours[i], "frame " + std::to_string(i));
    }
    EXPECT_EQ(video_player_frames_shown(w), 10);
    g_now = 440;
    EXPECT_GE(w->position_ms(), length);

    w->seek_to_start();
    w->play();
    g_now += 10;
    EXPECT_LT(w->position_ms(), length);
    expect_colour(w, kColours[0], "after rewinding");
    media_close(w);
}

TEST_P(VideoPlayerTest, ClockStandsStillUntilPlayAndWhileStopped) {
    MediaPlayer* w = video_player_open(path.c_str());
    ASSERT_NE(w, nullptr);
    g_now = 500;
    EXPECT_EQ(w->position_ms(), 0);
    w->play();
    int64_t at = std::min<int64_t>(100, w->length_ms() - 1);
    g_now = 600;
    EXPECT_EQ(w->position_ms(), at);
    w->stop();
    g_now = 5000;
    EXPECT_EQ(w->position_ms(), at);
    expect_colour(w, kColours[2], "stopped at 100 ms");
    media_close(w);
}

INSTANTIATE_TEST_SUITE_P(Formats, VideoPlayerTest,
                         ::testing::Values(std::make_pair("mpeg4", "avi"), std::make_pair("mpeg1video", "mpg"),
                                           std::make_pair("mpeg4", "mp4"), std::make_pair("mjpeg", "avi"),
                                           std::make_pair("libx264", "mp4"), std::make_pair("libvpx", "webm")),
                         [](const auto& info) {
                             std::string name = std::string(info.param.first) + "_" + info.param.second;
                             return name.substr(name.rfind("lib", 0) == 0 ? 3 : 0);
                         });

TEST(VideoPlayerInput, BrokenAndPictureLessFilesAreRefused) {
    TempFolder tmp;
    write_file(tmp / "noise.avi", std::string(4096, '\x5a'));
    write_file(tmp / "empty.mp4", "");
    write_file(tmp / "sound.wav", wav16(std::vector<int16_t>(2000, 100)));
    std::string cut = tmp / "cut.avi";
    ASSERT_TRUE(make_video(cut, "mpeg4", 64, 48, 10, kColours));
    std::string bytes = read_file(cut);
    write_file(cut, bytes.substr(0, bytes.size() / 3));
    for (const char* name : {"noise.avi", "empty.mp4", "sound.wav", "missing.avi"})
        EXPECT_EQ(video_player_open((tmp / name).c_str()), nullptr) << name;
    EXPECT_EQ(video_player_open(""), nullptr);
    EXPECT_EQ(video_player_open(nullptr), nullptr);
    // A file cut short plays what it has and still ends.
    MediaPlayer* w = video_player_open(cut.c_str());
    if (w) {
        g_now = 0;
        video_player_set_clock([] { return g_now; });
        w->play();
        int64_t end = w->length_ms();
        int64_t pos = 0;
        for (int i = 0; i < 100 && pos < end; ++i) {
            g_now += 100;
            pos = w->position_ms();
        }
        EXPECT_GE(pos, end);
        media_close(w);
        video_player_set_clock(nullptr);
    }
}

// The sound track goes to the effects mixer as the pictures are decoded.
TEST(VideoPlayerSound, SoundTrackIsStreamedIntoTheMixer) {
    TempFolder tmp;
    std::string path = tmp / "talkie.avi";
    ASSERT_TRUE(make_video(path, "mpeg4", 64, 48, 25, kColours, false, 440.0));
    DetachedSound snd;
    g_now = 0;
    video_player_set_clock([] { return g_now; });
    MediaPlayer* w = video_player_open(path.c_str());
    ASSERT_NE(w, nullptr);
    w->play();
    int64_t end = w->length_ms();
    for (int i = 0; i < 50 && w->position_ms() < end; ++i) g_now += 40;
    auto out = snd.render(4410);  // the first fifth of a second
    double energy = 0;
    for (int16_t v : out) energy += double(v) * v;
    double rms = std::sqrt(energy / static_cast<double>(out.size()));
    EXPECT_NEAR(rms, 12000 / std::sqrt(2.0), 1500);
    media_close(w);
    out = snd.render(10);  // the stream went with the player
    EXPECT_EQ(out[0], 0);
    video_player_set_clock(nullptr);
}

constexpr int kStepMs = 20;

// One step of the fake clock with the mix rendered, its level added to `rms`.
void render_step(DetachedSound& snd, std::vector<double>* rms) {
    auto out = snd.render(snd.mixer().rate() * kStepMs / 1000);
    double energy = 0;
    for (int16_t v : out) energy += double(v) * v;
    rms->push_back(std::sqrt(energy / static_cast<double>(out.size())));
    g_now += kStepMs;
}

// Plays on the fake clock with the mix rendered in step, until the player's
// position reaches `until` ms.
void play_in_step(MediaPlayer* w, DetachedSound& snd, int64_t until, std::vector<double>* rms) {
    for (int i = 0; i < 1000 && w->position_ms() < until; ++i) render_step(snd, rms);
}

// Plays the clip at `path` to its end on the fake clock with the mix
// rendered in step: the level of each step. With `pause_at` set, the player
// is stopped there for five seconds, while the mix must be silent. With
// `stall_at` set, the player is not asked for its position for half a second
// from there on (a main thread held up), while the mix goes on.
std::vector<double> play_clip(const std::string& path, int64_t pause_at = -1, int64_t stall_at = -1) {
    std::vector<double> rms;
    DetachedSound snd;
    g_now = 0;
    video_player_set_clock([] { return g_now; });
    MediaPlayer* w = video_player_open(path.c_str());
    EXPECT_NE(w, nullptr) << path;
    if (w) {
        w->play();
        if (pause_at >= 0) {
            play_in_step(w, snd, pause_at, &rms);
            w->stop();
            for (int16_t v : snd.render(snd.mixer().rate() / 5)) EXPECT_EQ(v, 0);
            g_now += 5000;
            w->play();
        }
        if (stall_at >= 0) {
            play_in_step(w, snd, stall_at, &rms);
            for (int i = 0; i < 500 / kStepMs; ++i) render_step(snd, &rms);
        }
        play_in_step(w, snd, w->length_ms(), &rms);
        media_close(w);
    }
    video_player_set_clock(nullptr);
    return rms;
}

// Three seconds of pictures at 25 a second.
std::vector<Rgb> three_seconds() {
    std::vector<Rgb> colours;
    for (size_t i = 0; i < 75; ++i) colours.push_back(kColours[i % kColours.size()]);
    return colours;
}

// The start of each step of a 3 s tone's play that is quiet, except steps
// wholly within a frame of the start or the end; "" when there is none and
// the steps reach the end.
std::string quiet_steps(const std::vector<double>& rms) {
    if (rms.size() * kStepMs < 2960) return "the play stopped at " + std::to_string(rms.size() * kStepMs);
    std::string quiet;
    for (size_t i = 0; i < rms.size(); ++i) {
        int64_t from = static_cast<int64_t>(i) * kStepMs;
        if (from + kStepMs <= 40 || from >= 3000 - 40) continue;
        if (rms[i] < 0.5 * 12000 / std::sqrt(2.0)) (quiet += ' ') += std::to_string(from);
    }
    return quiet;
}

// Sound and pictures stored in each container's own order (Ogg keeps about a
// second of sound behind the pictures it goes with; program streams vary):
// played on a fake clock with the mix rendered in step with it, the sound
// runs from the first picture to the end within a frame, without a hole,
// also when the player is not asked for its position for half a second.
struct SoundCase {
    const char* video;
    const char* sound;
    const char* extension;
};

void PrintTo(const SoundCase& c, std::ostream* os) { *os << c.video << " and " << c.sound << " in ." << c.extension; }

class VideoSoundTrack : public ::testing::TestWithParam<SoundCase> {};

TEST_P(VideoSoundTrack, SoundRunsFromTheFirstPictureToTheEndWithoutAHole) {
    const SoundCase& c = GetParam();
    if (!avcodec_find_encoder_by_name(c.video) || !avcodec_find_encoder_by_name(c.sound))
        GTEST_SKIP() << "no " << c.video << " or " << c.sound << " encoder";
    TempFolder tmp;
    std::string path = tmp / (std::string("talkie.") + c.extension);
    ASSERT_TRUE(make_video(path, c.video, 64, 48, 25, three_seconds(), false, 440.0, c.sound));
    EXPECT_EQ(quiet_steps(play_clip(path)), "") << "quiet from these ms on";
    EXPECT_EQ(quiet_steps(play_clip(path, -1, 1500)), "") << "held up from 1500 ms: quiet from these ms on";
}

// Stopped, the sound queued ahead waits with the picture and goes on with it.
TEST(VideoPlayerSound, StoppedSoundWaitsWithThePicture) {
    TempFolder tmp;
    std::string path = tmp / "talkie.avi";
    ASSERT_TRUE(make_video(path, "mpeg4", 64, 48, 25, three_seconds(), false, 440.0));
    EXPECT_EQ(quiet_steps(play_clip(path, 1000)), "") << "quiet from these ms on";
}

// Sound that starts half a second after the first picture starts then, not
// with the picture.
// AVI keeps no start time for sound, so it has no such case.
class LateSoundTrack : public VideoSoundTrack {};

TEST_P(LateSoundTrack, SoundStartingLaterWaitsForItsTime) {
    const SoundCase& c = GetParam();
    if (!avcodec_find_encoder_by_name(c.video) || !avcodec_find_encoder_by_name(c.sound))
        GTEST_SKIP() << "no " << c.video << " or " << c.sound << " encoder";
    TempFolder tmp;
    std::string path = tmp / (std::string("late.") + c.extension);
    std::vector<Rgb> colours(50, Rgb{10, 20, 30});  // 2 s
    ASSERT_TRUE(make_video(path, c.video, 64, 48, 25, colours, false, 440.0, c.sound, 0.5));
    std::vector<double> rms = play_clip(path);
    std::string wrong;
    for (size_t i = 0; i < rms.size(); ++i) {
        int64_t from = static_cast<int64_t>(i) * kStepMs;
        bool sounding = rms[i] >= 0.5 * 12000 / std::sqrt(2.0);
        if ((from + kStepMs <= 500 - 40 && rms[i] > 500) || (from >= 540 && from < 1960 && !sounding))
            (wrong += ' ') += std::to_string(from);
    }
    EXPECT_EQ(wrong, "") << "wrong from these ms on";
}

INSTANTIATE_TEST_SUITE_P(Containers, VideoSoundTrack,
                         ::testing::Values(SoundCase{"libtheora", "libvorbis", "ogv"},
                                           SoundCase{"mpeg1video", "mp2", "mpg"}, SoundCase{"mpeg4", "aac", "mp4"},
                                           SoundCase{"libvpx", "libopus", "webm"}, SoundCase{"mpeg4", "mp2", "avi"},
                                           SoundCase{"mpeg4", "libvorbis", "mkv"}),
                         [](const auto& info) { return std::string(info.param.extension); });
INSTANTIATE_TEST_SUITE_P(Containers, LateSoundTrack,
                         ::testing::Values(SoundCase{"libtheora", "libvorbis", "ogv"},
                                           SoundCase{"mpeg1video", "mp2", "mpg"}, SoundCase{"mpeg4", "aac", "mp4"},
                                           SoundCase{"libvpx", "libopus", "webm"},
                                           SoundCase{"mpeg4", "libvorbis", "mkv"}),
                         [](const auto& info) { return std::string(info.param.extension); });

// Sounding stretches of a clip, in ms from its first picture.
using Runs = std::vector<std::pair<double, double>>;

// One picture at 25 a second: how near the player's timeline is to FFmpeg's.
constexpr double kPictureMs = 40.0;

// Stretches closer than this are one: a quiet moment shorter than this is no
// silence a listener hears.
constexpr double kQuietRunMs = 20.0;

std::string show(const Runs& runs) {
    std::string s;
    for (const auto& [from, to] : runs)
        s += " [" + std::to_string(std::lround(from)) + ", " + std::to_string(std::lround(to)) + ")";
    return s.empty() ? " none" : s;
}

Runs merged(Runs runs) {
    std::sort(runs.begin(), runs.end());
    Runs out;
    for (const auto& r : runs) {
        if (!out.empty() && r.first <= out.back().second + kQuietRunMs)
            out.back().second = std::max(out.back().second, r.second);
        else
            out.push_back(r);
    }
    return out;
}

// Feeds every packet of the stream to a decoder of its own and hands each
// frame it gives to on_frame, those it holds back to the end too; nothing
// when the decoder cannot be opened.
template <class OnFrame>
void decode_every_frame(AVFormatContext* fmt, int stream, const AVCodec* codec, OnFrame on_frame) {
    AVCodecContext* dec = avcodec_alloc_context3(codec);
    if (dec && avcodec_parameters_to_context(dec, fmt->streams[stream]->codecpar) >= 0 &&
        avcodec_open2(dec, codec, nullptr) >= 0) {
        AVPacket* pkt = av_packet_alloc();
        AVFrame* f = av_frame_alloc();
        auto receive = [&] {
            while (avcodec_receive_frame(dec, f) == 0) {
                on_frame(f);
                av_frame_unref(f);
            }
        };
        while (av_read_frame(fmt, pkt) >= 0) {
            if (pkt->stream_index == stream) avcodec_send_packet(dec, pkt);
            av_packet_unref(pkt);
            receive();
        }
        avcodec_send_packet(dec, nullptr);
        receive();
        av_frame_free(&f);
        av_packet_free(&pkt);
    }
    avcodec_free_context(&dec);
}

// FFmpeg's own timeline of the clip's sound: every frame its decoder gives
// for the stream the player picks, at its time stamp for its length, from
// the first picture on.
Runs reference_timeline(const std::string& path) {
    Runs runs;
    AVFormatContext* fmt = nullptr;
    if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0) return runs;
    const AVCodec* codec = nullptr;
    int vs = -1, as = -1;
    if (avformat_find_stream_info(fmt, nullptr) >= 0 &&
        (vs = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0)) >= 0 &&
        (as = av_find_best_stream(fmt, AVMEDIA_TYPE_AUDIO, -1, vs, &codec, 0)) >= 0) {
        const AVStream* v = fmt->streams[vs];
        const AVStream* a = fmt->streams[as];
        const double zero =
            v->start_time != AV_NOPTS_VALUE ? static_cast<double>(v->start_time) * av_q2d(v->time_base) : 0;
        double next = 0;
        decode_every_frame(fmt, as, codec, [&](const AVFrame* f) {
            double at = f->best_effort_timestamp == AV_NOPTS_VALUE
                            ? next
                            : 1000.0 * (static_cast<double>(f->best_effort_timestamp) * av_q2d(a->time_base) - zero);
            next = at + 1000.0 * f->nb_samples / f->sample_rate;
            if (next > 0) runs.emplace_back(std::max(at, 0.0), next);
        });
    }
    avformat_close_input(&fmt);
    return merged(runs);
}

// One step of the fake clock, `step_ms` long, with its `frames` of the mix
// rendered onto the end of `mix`.
void render_mix_step(DetachedSound& snd, int32_t frames, int step_ms, std::vector<int16_t>* mix) {
    const std::vector<int16_t> out = snd.render(frames);
    mix->insert(mix->end(), out.begin(), out.end());
    g_now += step_ms;
}

// A picture shown: when, and its grey level (the clips' pictures are grey,
// each a level of its own among its neighbours).
struct Shown {
    double at_ms;
    int level;
};

std::vector<Shown> g_shown;

// The centre pixel's red, which is the grey's level.
void record_picture(const uint8_t* rgba, int32_t w, int32_t h, const MediaRect&) {
    g_shown.push_back({g_now, rgba[(static_cast<size_t>(h / 2) * w + w / 2) * 4]});
}

// What the player did with a clip played to its end.
struct Played {
    Runs sound;                   // the stretches where the mix sounds
    std::vector<Shown> pictures;  // each picture as it was shown
    size_t most_packets = 0, most_bytes = 0;  // the most it held read ahead
    double end_ms = 0;                        // when its position reached its length
    int64_t length_ms = 0;                    // the length it gave
};

// The sounding stretches of `mix` appended to `runs`, its first frame at `from_ms`.
void add_runs(const std::vector<int16_t>& mix, double from_ms, double ms_per_frame, Runs* runs) {
    for (size_t i = 0; i + 1 < mix.size(); i += 2) {
        if (std::abs(mix[i]) < 200 && std::abs(mix[i + 1]) < 200) continue;
        const double at = from_ms + static_cast<double>(i / 2) * ms_per_frame;
        if (!runs->empty() && at <= runs->back().second + kQuietRunMs) runs->back().second = at + ms_per_frame;
        else
            runs->emplace_back(at, at + ms_per_frame);
    }
}

// The player's timeline of the clip: played on the fake clock to its end
// with the mix rendered in step.
Played played_timeline(const std::string& path, int step_ms = kStepMs) {
    DetachedSound snd;
    g_now = 0;
    g_shown.clear();
    video_player_set_clock([] { return g_now; });
    VideoPictureSink sink;
    sink.draw = record_picture;
    video_player_set_picture_sink(sink);
    MediaPlayer* w = video_player_open(path.c_str());
    EXPECT_NE(w, nullptr) << path;
    Played played;
    const double ms_per_frame = 1000.0 / snd.mixer().rate();
    if (w) {
        w->play();
        const int64_t end = w->length_ms();
        played.length_ms = end;
        const int32_t step = snd.mixer().rate() * step_ms / 1000;
        std::vector<int16_t> mix;
        for (int i = 0; i < 100000 && w->position_ms() < end; ++i) {
            size_t packets = 0, bytes = 0;
            video_player_queued(w, &packets, &bytes);
            played.most_packets = std::max(played.most_packets, packets);
            played.most_bytes = std::max(played.most_bytes, bytes);
            mix.clear();
            render_mix_step(snd, step, step_ms, &mix);
            add_runs(mix, static_cast<double>(i) * step * ms_per_frame, ms_per_frame, &played.sound);
        }
        played.end_ms = g_now;
        media_close(w);
    }
    video_player_set_picture_sink(VideoPictureSink{});
    video_player_set_clock(nullptr);
    played.pictures = g_shown;
    return played;
}

// FFmpeg's own times of the clip's pictures: each picture its decoder gives,
// at its best-effort time stamp from the first (one without follows the one
// before by a frame of the guessed rate), with its grey level in RGB.
std::vector<Shown> reference_pictures(const std::string& path) {
    std::vector<Shown> pictures;
    AVFormatContext* fmt = nullptr;
    if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0) return pictures;
    const AVCodec* codec = nullptr;
    int vs = -1;
    if (avformat_find_stream_info(fmt, nullptr) >= 0 &&
        (vs = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0)) >= 0) {
        const AVStream* v = fmt->streams[vs];
        const int64_t start = v->start_time != AV_NOPTS_VALUE ? v->start_time : 0;
        const AVRational rate = av_guess_frame_rate(fmt, fmt->streams[vs], nullptr);
        const double frame_ms = rate.num > 0 && rate.den > 0 ? 1000.0 * rate.den / rate.num : 40.0;
        decode_every_frame(fmt, vs, codec, [&](const AVFrame* f) {
            const int64_t stamp = f->best_effort_timestamp;
            const double at = stamp != AV_NOPTS_VALUE
                                  ? 1000.0 * static_cast<double>(stamp - start) * av_q2d(v->time_base)
                                  : (pictures.empty() ? 0.0 : pictures.back().at_ms + frame_ms);
            const int y = f->data[0][(f->height / 2) * f->linesize[0] + f->width / 2];
            const bool full = f->color_range == AVCOL_RANGE_JPEG || f->format == AV_PIX_FMT_YUVJ420P;
            const double level = full ? y : (y - 16) * 255.0 / 219;
            pictures.push_back({at, std::clamp(static_cast<int>(std::lround(level)), 0, 255)});
        });
    }
    avformat_close_input(&fmt);
    return pictures;
}


// Whether `pictures` hold one of `level` shown within a picture of `at_ms`
// (a step later allowed: the clock moves by steps).
bool shown_near(const std::vector<Shown>& pictures, double at_ms, int level, int step_ms) {
    auto it = std::lower_bound(pictures.begin(), pictures.end(), at_ms - kPictureMs - step_ms,
                               [](const Shown& s, double t) { return s.at_ms < t; });
    for (; it != pictures.end() && it->at_ms <= at_ms + kPictureMs + step_ms; ++it)
        if (std::abs(it->level - level) <= 8) return true;
    return false;
}

// The pictures out of place both ways: FFmpeg's pictures (each held at least
// a step, so one the clock cannot pass over) that the player did not show
// within a picture of their time, and the player's shown pictures FFmpeg
// has no picture of near that time. Each as " at ms (level)".
std::pair<std::string, std::string> pictures_out_of_place(std::vector<Shown> want, std::vector<Shown> got,
                                                         int step_ms) {
    auto by_time = [](const Shown& a, const Shown& b) { return a.at_ms < b.at_ms; };
    std::stable_sort(want.begin(), want.end(), by_time);
    std::stable_sort(got.begin(), got.end(), by_time);
    std::string missed, stray;
    for (size_t i = 0; i < want.size(); ++i) {
        const double held = i + 1 < want.size() ? want[i + 1].at_ms - want[i].at_ms : 1e9;
        if (held >= step_ms && !shown_near(got, want[i].at_ms, want[i].level, step_ms))
            missed += " " + std::to_string(std::lround(want[i].at_ms)) + " (" + std::to_string(want[i].level) + ")";
    }
    for (const Shown& s : got)
        if (!shown_near(want, s.at_ms, s.level, step_ms))
            stray += " " + std::to_string(std::lround(s.at_ms)) + " (" + std::to_string(s.level) + ")";
    return {missed, stray};
}

// For SHOW_TIMELINE: the largest distance of a shown picture from FFmpeg's
// time of the same picture, among those shown near it.
double largest_picture_deviation(const std::vector<Shown>& want, const std::vector<Shown>& got) {
    double worst = 0;
    for (const Shown& s : got) {
        double nearest = 1e9;
        for (const Shown& w : want)
            if (std::abs(w.level - s.level) <= 8) nearest = std::min(nearest, std::abs(w.at_ms - s.at_ms));
        if (nearest <= kPictureMs + kStepMs) worst = std::max(worst, nearest);
    }
    return worst;
}

size_t entries(const std::string& list) { return static_cast<size_t>(std::count(list.begin(), list.end(), '(')); }

// Stretches with a quiet moment shorter than a picture between them made one.
Runs joined_within_a_picture(const Runs& runs) {
    Runs out;
    for (const auto& r : runs) {
        if (!out.empty() && r.first - out.back().second < kPictureMs) out.back().second = r.second;
        else
            out.push_back(r);
    }
    return out;
}

// The same stretches, each starting and ending within `tolerance_ms` of the
// other's (quiet moments shorter than a picture joined).
bool same_stretches(const Runs& runs_a, const Runs& runs_b, double tolerance_ms) {
    const Runs a = joined_within_a_picture(runs_a), b = joined_within_a_picture(runs_b);
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::abs(a[i].first - b[i].first) > tolerance_ms || std::abs(a[i].second - b[i].second) > tolerance_ms)
            return false;
    return true;
}

// Equal within a picture at 25 a second.
bool same_timeline(const Runs& a, const Runs& b) { return same_stretches(a, b, kPictureMs); }

struct TimelineCase {
    const char* name;
    const char* extension;
    ClipSpec recipe;
    int parts = 1;         // joined byte for byte, each a second later than the one before
    double stated_s = -1;  // a Matroska header that states this length instead
    size_t outliers = 0;   // pictures whose damaged stamp may cost them their place
    double kept = 1;       // the share of the file's bytes kept (a copy cut short)
};

void PrintTo(const TimelineCase& c, std::ostream* os) { *os << c.name; }

// A Matroska file's Segment Duration (an 8-byte float, in ms) set to `ms`.
bool state_length(const std::string& path, double ms) {
    std::string bytes = read_file(path);
    const size_t at = bytes.find("\x44\x89\x88");
    if (at == std::string::npos) return false;
    uint64_t bits = 0;
    std::memcpy(&bits, &ms, 8);
    for (int i = 0; i < 8; ++i) bytes[at + 3 + i] = static_cast<char>(bits >> (56 - 8 * i));
    write_file(path, bytes);
    return true;
}

// The header of the Matroska file at `path` made to state `stated_s`, when
// above 0 (else it keeps the muxer's own); false when it states none.
bool stated_as(const std::string& path, double stated_s) {
    return stated_s <= 0 || state_length(path, stated_s * 1000);
}

class VideoSoundTimeline : public ::testing::TestWithParam<TimelineCase> {};

// Every sound sample and every picture plays at the time its stream's time
// stamps give, to the end, whatever the container, the gaps, the format
// changes, the header claim or the jumps: the player's timeline is FFmpeg's
// own, within a picture; a damaged stamp costs its own frame only. The read
// ahead stays within the packet queue's bound.
TEST_P(VideoSoundTimeline, SoundAndPicturesPlayWhereFfmpegDecodesThem) {
    const TimelineCase& c = GetParam();
    TempFolder tmp;
    const std::string path = tmp / (std::string("clip.") + c.extension);
    std::string joined;
    for (int part = 0; part < c.parts; ++part) {
        ClipSpec recipe = c.recipe;
        recipe.ts_offset = part;
        if (c.parts == 3 && part == 1) {  // the middle second in another format
            recipe.rate = 48000;
            recipe.channels = 3 - recipe.channels;
        }
        const std::string one = tmp / ("part" + std::to_string(part) + "." + c.extension);
        ASSERT_TRUE(make_clip(one, recipe)) << c.name;
        joined += read_file(one);
    }
    write_file(path, joined.substr(0, static_cast<size_t>(static_cast<double>(joined.size()) * c.kept)));
    if (c.stated_s > 0) {
        ASSERT_TRUE(state_length(path, c.stated_s * 1000)) << "no Segment Duration";
    }
    const Runs want = reference_timeline(path);
    ASSERT_FALSE(want.empty()) << "FFmpeg decodes no sound in " << c.name;
    const std::vector<Shown> want_pictures = reference_pictures(path);
    const Played played = played_timeline(path);
    const Runs& got = played.sound;
    EXPECT_TRUE(same_timeline(got, want)) << "played:" << show(got) << "\nFFmpeg:" << show(want);
    const auto [missed, stray] = pictures_out_of_place(want_pictures, played.pictures, kStepMs);
    EXPECT_LE(entries(missed), c.outliers) << "FFmpeg's pictures not shown on time:" << missed;
    EXPECT_LE(entries(stray), c.outliers) << "pictures shown where FFmpeg has none:" << stray;
    EXPECT_LE(played.most_bytes, MEDIA_QUEUE_MAX_BYTES * 2);
    if (std::getenv("SHOW_TIMELINE"))
        std::printf("%s played:%s\n  FFmpeg:%s\n  pictures %zu of %zu, at most %.0f ms off, missed:%s stray:%s; "
                    "held %zu packets, %zu bytes\n",
                    c.name, show(got).c_str(), show(want).c_str(), played.pictures.size(), want_pictures.size(),
                    largest_picture_deviation(want_pictures, played.pictures), missed.c_str(), stray.c_str(),
                    played.most_packets, played.most_bytes);
}

ClipSpec clip(const char* video, const char* sound, double pictures, Runs runs) {
    ClipSpec s;
    s.video = video;
    s.sound = sound;
    s.picture_seconds = pictures;
    s.runs = std::move(runs);
    return s;
}

ClipSpec damaged(ClipSpec s, double from, double to) {
    s.damaged_from = from;
    s.damaged_to = to;
    return s;
}

ClipSpec at_fps(ClipSpec s, int fps) {
    s.fps = fps;
    return s;
}

ClipSpec at_100_fps(ClipSpec s) {
    s.fps = 100;
    return s;
}

ClipSpec at_48k(ClipSpec s) {
    s.rate = 48000;
    return s;
}

ClipSpec mono(ClipSpec s) {
    s.channels = 1;
    return s;
}

ClipSpec with_cover(ClipSpec s) {
    s.cover = true;
    return s;
}

// Pictures only at `times` (seconds), over sound from 0 to `sound_s`.
ClipSpec stills(const char* video, const char* sound, std::vector<double> times, double sound_s) {
    ClipSpec s = clip(video, sound, 0, {{0, sound_s}});
    s.picture_times = std::move(times);
    return s;
}

// A low-rate mono sound track: long clips stay cheap to make and play.
ClipSpec cheap_sound(ClipSpec s) {
    s.channels = 1;
    return s;
}

// Clusters `seconds` long, as the tools mux by default: a key picture that
// often, the muxer's cluster time limit the same.
ClipSpec clusters_of(ClipSpec s, int seconds) {
    static const char* const kLimits[] = {"cluster_time_limit=1000", "cluster_time_limit=5000"};
    s.gop = s.fps * seconds;
    s.muxer_options = kLimits[seconds == 1 ? 0 : 1];
    return s;
}

// A recording with nothing from `at` for `gap` seconds, both streams, going
// on to `end`: a cut, or a recorder paused.
ClipSpec cut(ClipSpec s, double at, double gap, double end) {
    s.runs = {{0, at}, {at + gap, end}};
    s.picture_times.clear();
    for (int i = 0; i < std::lround((end - gap) * s.fps); ++i) {
        const double t = static_cast<double>(i) / s.fps;
        s.picture_times.push_back(t < at ? t : t + gap);
    }
    return s;
}

// A key picture every `gop` pictures only, as encoders write by default:
// Matroska clusters seconds long.
ClipSpec keys_every(ClipSpec s, int gop) {
    s.gop = gop;
    return s;
}

ClipSpec with_b_frames(ClipSpec s) {
    s.b_frames = 2;
    return s;
}

ClipSpec late_sound_packet(ClipSpec s, int packet) {
    s.late_sound_packet = packet;
    return s;
}

ClipSpec late_picture(ClipSpec s, int picture) {
    s.late_picture = picture;
    return s;
}

ClipSpec last_picture_at(ClipSpec s, double seconds) {
    s.last_picture_at = seconds;
    return s;
}

INSTANTIATE_TEST_SUITE_P(
    Clips, VideoSoundTimeline,
    ::testing::Values(TimelineCase{"ogv", "ogv", clip("libtheora", "libvorbis", 3, {{0, 3}})},
                      TimelineCase{"mpg", "mpg", clip("mpeg1video", "mp2", 3, {{0, 3}})},
                      TimelineCase{"mp4", "mp4", clip("mpeg4", "aac", 3, {{0, 3}})},
                      TimelineCase{"webm", "webm", at_48k(clip("libvpx", "libopus", 3, {{0, 3}}))},
                      TimelineCase{"avi", "avi", clip("mpeg4", "mp2", 3, {{0, 3}})},
                      TimelineCase{"mkv", "mkv", clip("mpeg4", "libvorbis", 3, {{0, 3}})},
                      TimelineCase{"gap_mkv", "mkv", clip("mpeg4", "libvorbis", 3, {{0, 1}, {2, 3}})},
                      TimelineCase{"gap_mp4", "mp4", clip("mpeg4", "aac", 3, {{0, 1}, {2, 3}})},
                      TimelineCase{"damaged_flac_mkv", "mkv", damaged(clip("mpeg4", "flac", 3, {{0, 3}}), 1.0, 1.5)},
                      TimelineCase{"format_change_ts", "ts", mono(clip("mpeg2video", "mp2", 1, {{0, 1}})), 3},
                      TimelineCase{"understated_length_mkv", "mkv", clip("mpeg4", "libvorbis", 5, {{0, 5}}), 1, 2.0},
                      TimelineCase{"longer_sound_mp4", "mp4", clip("mpeg4", "aac", 3, {{0, 5}})},
                      TimelineCase{"longer_sound_mkv", "mkv", clip("mpeg4", "libvorbis", 3, {{0, 5}})},
                      TimelineCase{"longer_sound_ogv", "ogv", clip("libtheora", "libvorbis", 3, {{0, 5}})},
                      TimelineCase{"shorter_sound_avi", "avi", clip("mpeg4", "mp2", 3, {{0, 1.5}})},
                      TimelineCase{"cover_mp3", "mp3", with_cover(clip("mpeg4", "libmp3lame", 0, {{0, 3}}))},
                      TimelineCase{"late_sound_mkv", "mkv", clip("mpeg4", "libvorbis", 20, {{12, 32}})},
                      // More pictures before a Matroska cluster's reach of the sound than the packet
                      // queue holds: a late start is judged as one stamp's jump, and sounds on time.
                      TimelineCase{"late_sound_over_many_pictures_mkv", "mkv",
                                   at_fps(clip("mpeg4", "libvorbis", 40, {{0.5, 40}}), 300)},
                      // Past the sound's end, more pictures than the packet queue's bound.
                      TimelineCase{"sound_ends_long_before_pictures_avi", "avi",
                                   at_100_fps(clip("mpeg4", "mp2", 95, {{0, 2}}))},
                      // Honest jumps: a slideshow, and stills held 2, 8, 2, 8 and 2 s.
                      TimelineCase{"slideshow_mkv", "mkv", stills("mpeg4", "mp2", {0, 6, 12, 18, 24}, 30)},
                      TimelineCase{"slideshow_mp4", "mp4", stills("libx264", "aac", {0, 6, 12, 18, 24}, 30)},
                      TimelineCase{"stills_mkv", "mkv", stills("libx264", "mp2", {0, 2, 10, 12, 20}, 22)},
                      TimelineCase{"stills_mp4", "mp4", stills("libx264", "aac", {0, 2, 10, 12, 20}, 22)},
                      // Damaged stamps, each 8 s late, and a picture an hour ahead: each costs its own frame.
                      TimelineCase{"late_sound_packet_mkv", "mkv",
                                   late_sound_packet(clip("mpeg4", "mp2", 20, {{0, 20}}), 100)},
                      TimelineCase{"late_picture_mkv", "mkv", late_picture(clip("mpeg4", "mp2", 10, {{0, 10}}), 50), 1,
                                   -1, 1},
                      TimelineCase{"late_picture_mp4", "mp4", late_picture(clip("libx264", "aac", 10, {{0, 10}}), 50),
                                   1, -1, 1},
                      TimelineCase{"hour_ahead_mkv", "mkv", last_picture_at(clip("mpeg4", "mp2", 0.4, {{0, 3}}), 3600.36),
                                   1, -1, 1},
                      // Pictures that end long before the sound: more sound packets than the queue's bound.
                      TimelineCase{"still_over_4_minutes_mp4", "mp4", cheap_sound(stills("libx264", "aac", {0}, 240))},
                      TimelineCase{"pictures_end_at_20_s_mp4", "mp4", cheap_sound(clip("mpeg4", "aac", 20, {{0, 240}}))},
                      TimelineCase{"pictures_end_at_20_s_mkv", "mkv",
                                   cheap_sound(clip("mpeg4", "libvorbis", 20, {{0, 240}}))},
                      TimelineCase{"pictures_end_at_20_s_webm", "webm",
                                   at_48k(cheap_sound(clip("libvpx", "libopus", 20, {{0, 240}})))},
                      // Pictures the decoder holds back (stored before the ones shown before
                      // them) come out when no picture packet lies within the queue's bound.
                      TimelineCase{"held_back_still_over_4_minutes_mp4", "mp4",
                                   cheap_sound(with_b_frames(stills("libx264", "aac", {0}, 240)))},
                      TimelineCase{"held_back_still_over_4_minutes_mkv", "mkv",
                                   cheap_sound(with_b_frames(stills("libx264", "libvorbis", {0}, 240)))},
                      TimelineCase{"held_back_pictures_end_at_20_s_mkv", "mkv",
                                   cheap_sound(with_b_frames(clip("libx264", "libvorbis", 20, {{0, 240}})))},
                      // Honest long jumps in containers of long units: followed by less of the
                      // streams than a unit (judged by the other stream) and by more.
                      TimelineCase{"cut_a_minute_on_mkv", "mkv",
                                   cut(clusters_of(clip("mpeg4", "libvorbis", 0, {}), 5), 6, 60, 72)},
                      TimelineCase{"recorder_paused_for_a_minute_mkv", "mkv",
                                   cut(clusters_of(clip("mpeg4", "libvorbis", 0, {}), 5), 4, 60, 104)},
                      TimelineCase{"recorder_paused_for_a_minute_ogv", "ogv",
                                   cut(clip("libtheora", "libvorbis", 0, {}), 4, 60, 80)},
                      // Longer than an Ogg page and the packet its stamp also stamps.
                      TimelineCase{"recorder_paused_for_3_s_ogv", "ogv",
                                   cut(clip("libtheora", "libvorbis", 0, {}), 4, 3, 12)},
                      TimelineCase{"still_over_a_song_mkv", "mkv",
                                   cheap_sound(with_b_frames(keys_every(clip("libx264", "libvorbis", 60, {{0, 60}}), 250)))},
                      // Pictures 2 s past the song, the header stating the song's length (the tools'
                      // shortest-stream cut leaves pictures past it): the stills pass it, it is wrong.
                      TimelineCase{"still_over_a_song_past_its_stated_end_mkv", "mkv",
                                   cheap_sound(with_b_frames(keys_every(clip("libx264", "libvorbis", 62.04, {{0, 60}}), 250))),
                                   1, 60.0},
                      TimelineCase{"theora_cut_in_half_ogv", "ogv", clip("libtheora", "libvorbis", 6, {{0, 6}}), 1, -1,
                                   0, 0.5}),
    [](const auto& info) { return std::string(info.param.name); });

// Damage in the written bytes, where a muxer would not write it.
// The `index`th Matroska Cluster's Timecode with `bit` flipped: every block
// of the cluster, pictures and sound, takes its time from it.
bool flip_cluster_timecode(const std::string& path, int index, int bit) {
    std::string bytes = read_file(path);
    size_t at = 0;
    for (int i = 0; i <= index; ++i) {
        at = bytes.find("\x1F\x43\xB6\x75", at);
        if (at == std::string::npos) return false;
        at += 4;
    }
    at += static_cast<size_t>(__builtin_clz(static_cast<uint8_t>(bytes[at])) - 24 + 1);  // past the size
    if (static_cast<uint8_t>(bytes[at]) == 0xBF) at += 6;  // a CRC-32 element, which readers do not check
    if (static_cast<uint8_t>(bytes[at]) != 0xE7) return false;
    const size_t size = static_cast<uint8_t>(bytes[at + 1]) & 0x7F;
    if (bit >= static_cast<int>(size * 8)) return false;
    bytes[at + 2 + size - 1 - static_cast<size_t>(bit / 8)] ^= static_cast<char>(1 << (bit % 8));
    write_file(path, bytes);
    return true;
}

// The `index`th sound PES of an MPEG transport stream with `bit` of its
// presentation stamp (33 bits at 90 kHz) flipped: every frame the parser
// cuts from it takes its time from it.
bool flip_pes_stamp(const std::string& path, int index, int bit) {
    std::string bytes = read_file(path);
    auto u = [&](size_t i) { return static_cast<uint8_t>(bytes[i]); };
    int seen = 0;
    for (size_t p = 0; p + 188 <= bytes.size(); p += 188) {
        if (u(p) != 0x47 || !(u(p + 1) & 0x40)) continue;
        size_t at = p + 4;
        if (u(p + 3) & 0x20) at += 1 + u(p + 4);  // an adaptation field
        if (at + 14 > p + 188 || u(at) || u(at + 1) || u(at + 2) != 1 || (u(at + 3) & 0xE0) != 0xC0) continue;
        if (!(u(at + 7) & 0x80) || seen++ != index) continue;
        const size_t ts = at + 9;
        uint64_t pts = (uint64_t{u(ts)} >> 1 & 7) << 30 | uint64_t{u(ts + 1)} << 22 | (uint64_t{u(ts + 2)} >> 1) << 15 |
                       uint64_t{u(ts + 3)} << 7 | uint64_t{u(ts + 4)} >> 1;
        pts ^= uint64_t{1} << bit;
        bytes[ts] = static_cast<char>((u(ts) & 0xF1) | ((pts >> 30 & 7) << 1));
        bytes[ts + 1] = static_cast<char>(pts >> 22);
        bytes[ts + 2] = static_cast<char>(((pts >> 15 & 0x7F) << 1) | 1);
        bytes[ts + 3] = static_cast<char>(pts >> 7);
        bytes[ts + 4] = static_cast<char>(((pts & 0x7F) << 1) | 1);
        write_file(path, bytes);
        return true;
    }
    return false;
}

// The CRC-32 of an Ogg page, taken with its own field as zero.
uint32_t ogg_page_crc(const std::string& bytes, size_t from, size_t size) {
    uint32_t crc = 0;
    for (size_t i = 0; i < size; ++i) {
        const uint8_t b = i >= 22 && i < 26 ? 0 : static_cast<uint8_t>(bytes[from + i]);
        crc ^= static_cast<uint32_t>(b) << 24;
        for (int k = 0; k < 8; ++k) crc = crc & 0x80000000u ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    }
    return crc;
}

// The `index`th Ogg page that gives a time (a granule position past the
// headers') with `bit` of its granule position flipped and its CRC made good
// again: the page's stamp written wrong, which a reader takes as it is.
bool flip_page_granule(const std::string& path, int index, int bit) {
    std::string bytes = read_file(path);
    int seen = 0;
    for (size_t at = bytes.find("OggS"); at != std::string::npos && at + 27 <= bytes.size();
         at = bytes.find("OggS", at + 4)) {
        const size_t segments = static_cast<uint8_t>(bytes[at + 26]);
        if (at + 27 + segments > bytes.size()) return false;
        size_t size = 27 + segments;
        for (size_t i = 0; i < segments; ++i) size += static_cast<uint8_t>(bytes[at + 27 + i]);
        if (at + size > bytes.size()) return false;
        uint64_t granule = 0;
        for (int i = 7; i >= 0; --i) granule = granule << 8 | static_cast<uint8_t>(bytes[at + 6 + static_cast<size_t>(i)]);
        if (granule == 0 || granule == ~uint64_t{0} || seen++ != index) continue;
        bytes[at + 6 + static_cast<size_t>(bit / 8)] ^= static_cast<char>(1 << (bit % 8));
        const uint32_t crc = ogg_page_crc(bytes, at, size);
        for (int i = 0; i < 4; ++i) bytes[at + 22 + static_cast<size_t>(i)] = static_cast<char>(crc >> (8 * i));
        write_file(path, bytes);
        return true;
    }
    return false;
}

// How much of `a` no stretch of `b` covers, in ms.
double uncovered_ms(const Runs& a, const Runs& b) {
    double total = 0;
    for (const auto& [from, to] : a) {
        double left = to - from;
        for (const auto& [bf, bt] : b) left -= std::max(0.0, std::min(to, bt) - std::max(from, bf));
        total += std::max(0.0, left);
    }
    return total;
}

// Damage in a clip: how it is made, from a clean twin.
struct Damage {
    enum Kind { in_stamps, cluster_timecode, pes_stamp, page_granule } kind = in_stamps;
    int unit = 0;  // which cluster, PES or page
    int bit = 0;
};

// How many of `played` come before a picture shown before them: each
// matched to the clean clip's picture of its level nearest in time, within
// 400 ms (no two of ten neighbours share a level).
size_t out_of_sequence(const std::vector<Shown>& clean, const std::vector<Shown>& played) {
    size_t wrong = 0;
    size_t last = 0;
    for (const Shown& s : played) {
        size_t best = clean.size();
        for (size_t i = 0; i < clean.size(); ++i)
            if (std::abs(clean[i].level - s.level) <= 3 && std::abs(clean[i].at_ms - s.at_ms) <= 400 &&
                (best == clean.size() || std::abs(clean[i].at_ms - s.at_ms) < std::abs(clean[best].at_ms - s.at_ms)))
                best = i;
        if (best == clean.size()) continue;
        if (best < last) ++wrong;
        last = std::max(last, best);
    }
    return wrong;
}

// A damaged clip played to its end, beside FFmpeg's timelines of it and of
// its clean twin.
struct DamagedPlay {
    Runs want;                           // the clean clip's sound
    std::vector<Shown> clean_pictures;   // and its pictures
    Runs ffmpeg;                         // the damaged clip's sound on FFmpeg's timeline
    std::vector<Shown> ffmpeg_pictures;  // and its pictures
    Played played;
};

DamagedPlay play_damaged(const std::string& clean, const std::string& damaged) {
    return {reference_timeline(clean), reference_pictures(clean), reference_timeline(damaged),
            reference_pictures(damaged), played_timeline(damaged)};
}

// What is wrong with the player's play of a damaged clip: "" when nothing.
// Against FFmpeg's timeline of the damaged clip, the pictures FFmpeg puts
// where its clean twin has none may be elsewhere, every other picture is in
// its place; pictures play in the clean clip's sequence without a freeze;
// against FFmpeg's timeline of the clean twin, the sound loses no more than
// FFmpeg's timeline of the damaged clip loses, plus a frame, and sounds
// nowhere the clean clip is quiet; the clip ends with the clean clip's end,
// whatever length the damaged one states.
// With `in_place`, the sound loses no more than a frame, whatever FFmpeg's
// timeline loses: a damaged run that came back plays where it belongs.
std::string faults_of_damaged_play(const std::string& clean, const std::string& damaged, bool in_place = false) {
    constexpr double kSoundFrameMs = 30;  // the longest frame of the sound codecs played here
    const auto& [want, clean_pictures, ffmpeg, ffmpeg_pictures, played] = play_damaged(clean, damaged);
    std::string faults;
    const double lost = uncovered_ms(want, played.sound), ffmpeg_lost = uncovered_ms(want, ffmpeg);
    if (lost > (in_place ? 0 : ffmpeg_lost) + kSoundFrameMs)
        faults += "\n sound lost " + std::to_string(std::lround(lost)) + " ms, FFmpeg's timeline " +
                  std::to_string(std::lround(ffmpeg_lost)) + " ms";
    if (uncovered_ms(played.sound, want) > kSoundFrameMs) faults += "\n sound where the clip is quiet";
    const std::string runs = "\n  played:" + show(played.sound) + "\n  FFmpeg:" + show(ffmpeg) + "\n  clean:" + show(want);
    if (!faults.empty()) faults += runs;
    if (std::getenv("SHOW_TIMELINE")) std::printf("%s\n", runs.c_str());
    // FFmpeg's pictures off their clean place, paired in decoding order.
    size_t misplaced = 0;
    for (size_t i = 0; i < ffmpeg_pictures.size(); ++i)
        if (i >= clean_pictures.size() || std::abs(ffmpeg_pictures[i].at_ms - clean_pictures[i].at_ms) > kPictureMs)
            ++misplaced;
    const auto [missed, stray] = pictures_out_of_place(ffmpeg_pictures, played.pictures, kStepMs);
    if (entries(missed) > misplaced || entries(stray) > misplaced)
        faults += "\n pictures missed:" + missed + "\n stray:" + stray;
    if (const size_t wrong = out_of_sequence(clean_pictures, played.pictures))
        faults += "\n " + std::to_string(wrong) + " pictures out of sequence";
    double longest_held = 0, longest_wanted = 0;
    for (size_t i = 1; i < played.pictures.size(); ++i)
        longest_held = std::max(longest_held, played.pictures[i].at_ms - played.pictures[i - 1].at_ms);
    for (size_t i = 1; i < clean_pictures.size(); ++i)
        longest_wanted = std::max(longest_wanted, clean_pictures[i].at_ms - clean_pictures[i - 1].at_ms);
    if (longest_held > longest_wanted + 4 * kPictureMs + kStepMs)
        faults += "\n a picture held " + std::to_string(std::lround(longest_held)) + " ms";
    const double last = clean_pictures.empty() ? 0 : clean_pictures.back().at_ms;
    const double clean_end = std::max(want.empty() ? 0 : want.back().second, last + kPictureMs);
    if (played.end_ms > clean_end + 2 * kStepMs)
        faults += "\n ended at " + std::to_string(std::lround(played.end_ms)) + " ms, length " +
                  std::to_string(played.length_ms) + " ms, the clean clip's " + std::to_string(std::lround(clean_end));
    return faults;
}

// A clip made clean from its recipe and again with the damage.
bool make_damaged_clip(const std::string& clean, const std::string& damaged, ClipSpec recipe, const Damage& d) {
    ClipSpec twin = recipe;
    twin.late_picture = twin.late_sound_packet = -1;
    if (!make_clip(clean, twin)) return false;
    if (d.kind == Damage::in_stamps) return make_clip(damaged, recipe);
    write_file(damaged, read_file(clean));
    switch (d.kind) {
    case Damage::cluster_timecode: return flip_cluster_timecode(damaged, d.unit, d.bit);
    case Damage::pes_stamp: return flip_pes_stamp(damaged, d.unit, d.bit);
    case Damage::page_granule: return flip_page_granule(damaged, d.unit, d.bit);
    case Damage::in_stamps: break;
    }
    return false;
}

struct DamageCase {
    const char* name;
    const char* extension;
    ClipSpec recipe;
    Damage damage;
    double stated_s = -1;   // a Matroska header that states this length instead
    bool in_place = true;   // the damaged sound plays where it belongs, none lost
};

void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.name; }

class DamagedClip : public ::testing::TestWithParam<DamageCase> {};

// A damaged run of stamps, in either stream, at the start, the middle or the
// end, plays in place and in sequence; stamps past the stated length hold
// nothing; the honest rows above show the same judgement believing jumps.
TEST_P(DamagedClip, PlaysInPlaceAndInSequence) {
    const DamageCase& c = GetParam();
    TempFolder tmp;
    const std::string clean = tmp / (std::string("clean.") + c.extension);
    const std::string damaged = tmp / (std::string("damaged.") + c.extension);
    ASSERT_TRUE(make_damaged_clip(clean, damaged, c.recipe, c.damage)) << c.name;
    ASSERT_TRUE(stated_as(damaged, c.stated_s)) << "no Segment Duration";
    EXPECT_EQ(faults_of_damaged_play(clean, damaged, c.in_place), "");
}

ClipSpec as_tools_mux(ClipSpec s) {
    s.max_delay_s = 0.7;
    return s;
}

// A run of `count` packets from `first` of a stream moved by `by_s`.
ClipSpec late_pictures(ClipSpec s, int first, int count, double by_s = 8) {
    s.late_picture = first;
    s.late_run = count;
    s.late_by = by_s;
    return s;
}

ClipSpec late_sound(ClipSpec s, int first, int count, double by_s = 8) {
    s.late_sound_packet = first;
    s.late_run = count;
    s.late_by = by_s;
    return s;
}

const ClipSpec kTwentySeconds = clip("mpeg4", "mp2", 20, {{0, 20}});
const ClipSpec kTwentyOggSeconds = clip("libtheora", "libvorbis", 20, {{0, 20}});


INSTANTIATE_TEST_SUITE_P(
    Clips, DamagedClip,
    ::testing::Values(
        // 8.2 s on: the cluster's half second of pictures and sound.
        DamageCase{"flipped_cluster_timecode_mkv", "mkv", kTwentySeconds, {Damage::cluster_timecode, 10, 13}},
        // Whole clusters of the tools' default muxing, 8.2 and 16.4 s on, and 8.2 s back.
        DamageCase{"flipped_5_s_cluster_timecode_mkv", "mkv", clusters_of(kTwentySeconds, 5),
                   {Damage::cluster_timecode, 2, 13}},
        DamageCase{"flipped_5_s_cluster_timecode_webm", "webm",
                   clusters_of(at_48k(clip("libvpx", "libopus", 20, {{0, 20}})), 5), {Damage::cluster_timecode, 1, 14}},
        DamageCase{"1_s_cluster_moved_back_mkv", "mkv", clusters_of(kTwentySeconds, 1),
                   {Damage::cluster_timecode, 9, 13}},

        // The first Ogg page of sound, about a second, 5.9 s on (a later page's stamp moves one packet).
        DamageCase{"flipped_first_sound_page_granule_ogv", "ogv", kTwentyOggSeconds, {Damage::page_granule, 25, 18}},
        // One flipped bit of the first pages' granule positions, 17 min on: the first picture's page
        // sets the clip's time 0, which moves back when the pictures go on from far before it; the
        // sound, decoded before that, loses what FFmpeg's timeline loses.
        DamageCase{"flipped_first_page_granule_ogv", "ogv", kTwentyOggSeconds, {Damage::page_granule, 0, 30}, -1,
                   false},
        DamageCase{"flipped_second_page_granule_ogv", "ogv", kTwentyOggSeconds, {Damage::page_granule, 1, 30}},
        DamageCase{"flipped_cluster_timecode_back_mkv", "mkv", kTwentySeconds, {Damage::cluster_timecode, 20, 12}},
        // 11.6 s on: the PES's 8 sound frames.
        DamageCase{"flipped_pes_stamp_ts", "ts", as_tools_mux(clip("mpeg2video", "mp2", 20, {{0, 20}})),
                   {Damage::pes_stamp, 30, 20}},
        DamageCase{"three_pictures_8_s_late_mkv", "mkv", late_pictures(kTwentySeconds, 250, 3), {}},
        DamageCase{"three_pictures_8_s_late_mp4", "mp4",
                   late_pictures(clip("libx264", "aac", 20, {{0, 20}}), 250, 3), {}},
        DamageCase{"two_pictures_in_the_first_second_mkv", "mkv", late_pictures(kTwentySeconds, 5, 2), {}},
        DamageCase{"three_pictures_in_the_last_second_mkv", "mkv", late_pictures(kTwentySeconds, 490, 3), {}},
        // The last two pictures 8 s late: a stream that ends is no evidence, only a stated length they pass.
        DamageCase{"last_two_pictures_8_s_late_mkv", "mkv", late_pictures(kTwentySeconds, 498, 2), {}, 20},
        DamageCase{"three_sound_frames_8_s_late_mkv", "mkv", late_sound(kTwentySeconds, 300, 3), {}},
        DamageCase{"two_sound_frames_in_the_first_second_mkv", "mkv", late_sound(kTwentySeconds, 3, 2), {}},
        DamageCase{"three_sound_frames_in_the_last_second_mkv", "mkv", late_sound(kTwentySeconds, 755, 3), {}},
        DamageCase{"three_sound_frames_in_the_last_second_mp4", "mp4",
                   late_sound(clip("mpeg4", "aac", 20, {{0, 20}}), 840, 3), {}},
        // Past the clip's stated length.
        DamageCase{"two_sound_frames_an_hour_late_mkv", "mkv", late_sound(kTwentySeconds, 300, 2, 3600), {}},
        DamageCase{"two_pictures_an_hour_late_mkv", "mkv", late_pictures(kTwentySeconds, 250, 2, 3600), {}},
        DamageCase{"last_two_sound_frames_an_hour_late_mkv", "mkv", late_sound(kTwentySeconds, 764, 2, 3600), {}, 20},
        DamageCase{"last_two_pictures_an_hour_late_mkv", "mkv", late_pictures(kTwentySeconds, 498, 2, 3600), {}, 20},
        // Longer than a damaged unit, an hour past the stated length: only the length tells.
        DamageCase{"last_second_of_sound_an_hour_late_mkv", "mkv", late_sound(kTwentySeconds, 728, 40, 3600), {}, 20},
        DamageCase{"last_second_of_pictures_an_hour_late_mkv", "mkv", late_pictures(kTwentySeconds, 475, 25, 3600),
                   {}, 20}),
    [](const auto& info) { return std::string(info.param.name); });

// Over a seeded generator of damage to clean clips of four containers: a
// run of 1 to 8 packets of either stream moved as a flipped bit of their
// stamps moves them, a flipped bit of a Matroska cluster's timecode or of a
// transport stream's sound PES stamp. Each damaged file plays as above.
std::string worse_than_ffmpeg(const std::string& clean, const std::string& damaged);

// The packets of the clip's best stream of `type`.
int packets_of(const std::string& path, AVMediaType type) {
    AVFormatContext* fmt = nullptr;
    if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0) return 0;
    int count = 0;
    const int st = avformat_find_stream_info(fmt, nullptr) >= 0 ? av_find_best_stream(fmt, type, -1, -1, nullptr, 0) : -1;
    AVPacket* p = av_packet_alloc();
    while (st >= 0 && av_read_frame(fmt, p) >= 0) {
        count += p->stream_index == st;
        av_packet_unref(p);
    }
    av_packet_free(&p);
    avformat_close_input(&fmt);
    return count;
}

TEST(DamagedClipGenerator, EachDamagedClipPlaysInPlaceAndInSequence) {
    struct Clean {
        const char* extension;
        ClipSpec recipe;
        Damage::Kind container_damage;  // in_stamps: none of the container's own
    };
    const Clean cleans[] = {
        {"mkv", clip("mpeg4", "mp2", 4, {{0, 4}}), Damage::cluster_timecode},
        {"ts", as_tools_mux(clip("mpeg2video", "mp2", 4, {{0, 4}})), Damage::pes_stamp},
        {"mp4", clip("mpeg4", "aac", 4, {{0, 4}}), Damage::in_stamps},
        {"mpg", clip("mpeg1video", "mp2", 4, {{0, 4}}), Damage::in_stamps},
    };
    std::mt19937 rng(39);
    auto pick = [&rng](int from, int to) { return std::uniform_int_distribution<int>(from, to)(rng); };
    TempFolder tmp;
    std::string faults;
    int files = 0, ends = 0;
    for (int round = 0; round < 12; ++round) {
        for (const Clean& c : cleans) {
            ClipSpec recipe = c.recipe;
            Damage d;
            std::string what;
            if (c.container_damage != Damage::in_stamps && pick(0, 2) == 0) {
                d.kind = c.container_damage;
                d.unit = pick(2, 12);  // a cluster past the first half second: a timecode of 2 bytes
                d.bit = d.kind == Damage::cluster_timecode ? pick(5, 15) : pick(11, 30);  // ms (2 bytes); 90 kHz ticks
                what = std::string(d.kind == Damage::cluster_timecode ? "cluster " : "PES ") + std::to_string(d.unit);
            } else {
                recipe.late_run = pick(1, 8);
                if (pick(0, 1) == 0) {
                    recipe.late_picture = pick(0, 99);
                    recipe.flip_bit = pick(0, 16);  // in frames at 25 a second
                    what = "pictures from " + std::to_string(recipe.late_picture);
                } else {
                    recipe.late_sound_packet = pick(0, 150);
                    recipe.flip_bit = pick(8, 26);  // in samples
                    what = "sound packets from " + std::to_string(recipe.late_sound_packet);
                }
                what += ", " + std::to_string(recipe.late_run) + " of them";
            }
            what += ", bit " + std::to_string(d.kind == Damage::in_stamps ? recipe.flip_bit : d.bit);
            const std::string clean = tmp / (std::string("clean.") + c.extension);
            const std::string damaged = tmp / ("damaged" + std::to_string(files) + "." + c.extension);
            if (!make_damaged_clip(clean, damaged, recipe, d)) {
                faults += std::string("\n") + c.extension + " " + what + ": not made";
                continue;
            }
            ++files;
            // A run that its stream ends with is never seen to come back: it plays as FFmpeg's timeline has it.
            const bool to_the_end =
                recipe.late_picture >= 0
                    ? recipe.late_picture + recipe.late_run >= packets_of(clean, AVMEDIA_TYPE_VIDEO)
                    : recipe.late_sound_packet >= 0 &&
                          recipe.late_sound_packet + recipe.late_run >= packets_of(clean, AVMEDIA_TYPE_AUDIO);
            ends += to_the_end;
            const std::string f = to_the_end ? worse_than_ffmpeg(clean, damaged) : faults_of_damaged_play(clean, damaged);
            if (!f.empty()) faults += std::string("\n") + c.extension + " " + what + ":" + f;
        }
    }
    EXPECT_EQ(faults, "");
    std::printf("%d damaged files played, %d with the run at their stream's end\n", files, ends);
}

// When each picture first shows on FFmpeg's timeline of `pictures` watched
// on a clock stepping by `step_ms`: at each step the picture with the
// latest time due, as the player shows the newest due one.
std::vector<double> ffmpeg_showings(std::vector<Shown> pictures, int step_ms) {
    std::stable_sort(pictures.begin(), pictures.end(), [](const Shown& a, const Shown& b) { return a.at_ms < b.at_ms; });
    std::vector<double> shown;
    size_t due = 0;
    for (double now = 0; due < pictures.size(); now += step_ms) {
        const size_t before = due;
        while (due < pictures.size() && pictures[due].at_ms <= now) ++due;
        if (due > before) shown.push_back(now);
    }
    return shown;
}

// The longest the picture stands still in [0, end_ms) between showings.
double longest_freeze(const std::vector<double>& showings, double end_ms) {
    double longest = 0, last = 0;
    for (double at : showings) {
        longest = std::max(longest, std::min(at, end_ms) - last);
        last = std::max(last, at);
    }
    return std::max(longest, end_ms - last);
}

// What is wrong with the player's play of a damaged clip measured against
// FFmpeg's timeline of the same file: "" when nothing. Frozen no longer than
// FFmpeg's timeline or the clean clip and silent no more than FFmpeg's
// timeline, each within half a second; no more
// pictures never shown than FFmpeg's timeline, within 2 % of them; nothing
// past the clip's stated length and a second.
std::string worse_than_ffmpeg(const std::string& clean, const std::string& damaged) {
    const auto& [want, clean_pictures, ffmpeg, ffmpeg_pictures, played] = play_damaged(clean, damaged);
    std::string faults;
    const double silent = uncovered_ms(want, played.sound), ffmpeg_silent = uncovered_ms(want, ffmpeg);
    if (silent > ffmpeg_silent + 500)
        faults += "\n silent " + std::to_string(std::lround(silent)) + " ms, FFmpeg's timeline " +
                  std::to_string(std::lround(ffmpeg_silent)) + " ms";
    const double end = clean_pictures.empty() ? 0 : clean_pictures.back().at_ms;
    std::vector<double> showings;
    for (const Shown& p : played.pictures) showings.push_back(p.at_ms);
    const std::vector<double> ffmpeg_shown = ffmpeg_showings(ffmpeg_pictures, kStepMs);
    std::vector<double> clean_shown;
    for (const Shown& p : clean_pictures) clean_shown.push_back(p.at_ms);
    // A freeze the clean clip has (a recording's pause) is no fault.
    const double frozen = longest_freeze(showings, end),
                 ffmpeg_frozen = std::max(longest_freeze(ffmpeg_shown, end), longest_freeze(clean_shown, end));
    if (frozen > ffmpeg_frozen + 500)
        faults += "\n frozen " + std::to_string(std::lround(frozen)) + " ms, FFmpeg's timeline or the clean clip " +
                  std::to_string(std::lround(ffmpeg_frozen)) + " ms";
    const double all = static_cast<double>(ffmpeg_pictures.size());
    const double unseen = all - static_cast<double>(played.pictures.size());
    const double ffmpeg_unseen = all - static_cast<double>(ffmpeg_shown.size());
    if (unseen > ffmpeg_unseen + std::ceil(0.02 * all))
        faults += "\n " + std::to_string(std::lround(unseen)) + " of " + std::to_string(std::lround(all)) +
                  " pictures never shown, FFmpeg's timeline " + std::to_string(std::lround(ffmpeg_unseen));
    const double sound_end = played.sound.empty() ? 0 : played.sound.back().second;
    if (std::max(played.end_ms, sound_end) > static_cast<double>(played.length_ms) + 1000 + kStepMs)
        faults += "\n ended at " + std::to_string(std::lround(std::max(played.end_ms, sound_end))) +
                  " ms, length " + std::to_string(played.length_ms) + " ms";
    if (!faults.empty() || std::getenv("SHOW_TIMELINE"))
        faults += "\n  played:" + show(played.sound) + "\n  FFmpeg:" + show(ffmpeg) + "\n  clean:" + show(want);
    return faults;
}

// Over a seeded generator of damage to whole units of each container's
// default muxing: a Matroska or WebM cluster of 1 to 10 s, an Ogg page (about
// a second of a stream: a stream's first page moves whole, a later page's
// stamp the next page's first packet), a transport stream's sound PES, or a run of MP4
// samples, its stamp moved as a flipped bit moves it. Each damaged file
// plays no worse than FFmpeg's own timeline of it.
TEST(DamagedClipGenerator, WholeUnitsPlayNoWorseThanFfmpegsTimeline) {
    std::mt19937 rng(48);
    auto pick = [&rng](int from, int to) { return std::uniform_int_distribution<int>(from, to)(rng); };
    TempFolder tmp;
    std::string faults;
    int files = 0;
    // DAMAGE_ROUNDS runs more of them (five files a round).
    const int rounds = std::getenv("DAMAGE_ROUNDS") ? std::atoi(std::getenv("DAMAGE_ROUNDS")) : 6;
    for (int round = 0; round < rounds; ++round) {
        for (const char* extension : {"mkv", "webm", "ogv", "ts", "mp4"}) {
            const std::string ext = extension;
            ClipSpec recipe = ext == "webm"  ? at_48k(clip("libvpx", "libopus", 20, {{0, 20}}))
                              : ext == "ogv" ? clip("libtheora", "libvorbis", 20, {{0, 20}})
                              : ext == "ts"  ? as_tools_mux(clip("mpeg2video", "mp2", 20, {{0, 20}}))
                              : ext == "mp4" ? clip("libx264", "aac", 20, {{0, 20}})
                                             : kTwentySeconds;
            Damage d;
            std::string what;
            std::string options;
            if (ext == "mkv" || ext == "webm") {
                const int seconds = pick(1, 10);
                recipe.gop = recipe.fps * seconds;
                options = "cluster_time_limit=" + std::to_string(seconds * 1000);
                recipe.muxer_options = options.c_str();
                d = {Damage::cluster_timecode, pick(1, 19 / seconds), pick(5, 15)};
                what = std::to_string(seconds) + " s clusters, cluster " + std::to_string(d.unit);
            } else if (ext == "ogv") {
                d = {Damage::page_granule, pick(0, 40), pick(4, 20)};  // each stream's first pages among them
                what = "page " + std::to_string(d.unit);
            } else if (ext == "ts") {
                d = {Damage::pes_stamp, pick(1, 25), pick(11, 30)};
                what = "PES " + std::to_string(d.unit);
            } else {
                recipe.late_run = pick(1, 12);  // within half a second: an MP4 table entry's run
                recipe.late_picture = pick(0, 480);
                recipe.flip_bit = pick(0, 9);  // in frames at 25 a second
                what = "pictures from " + std::to_string(recipe.late_picture) + ", " +
                       std::to_string(recipe.late_run) + " of them";
            }
            what += ", bit " + std::to_string(d.kind == Damage::in_stamps ? recipe.flip_bit : d.bit);
            const std::string clean = tmp / ("clean." + ext);
            const std::string damaged = tmp / ("damaged" + std::to_string(files) + "." + ext);
            if (!make_damaged_clip(clean, damaged, recipe, d)) {
                faults += "\n" + ext + " " + what + ": not made";
                continue;
            }
            ++files;
            const std::string f = worse_than_ffmpeg(clean, damaged);
            if (!f.empty()) faults += "\n" + ext + " " + what + ":" + f;
        }
    }
    EXPECT_EQ(faults, "");
    std::printf("%d damaged files played\n", files);
}

// A cluster near the start 64 ms on: the frame rate is guessed from its
// damaged stamps, at five times the stream's own, and each picture lies a
// guessed frame's four lengths from the one before. They still play as
// FFmpeg's timeline has them, none held back.
TEST(DamagedClipGenerator, AFrameRateGuessedFromDamagedStampsCostsNoPictures) {
    TempFolder tmp;
    const std::string clean = tmp / "clean.webm", damaged = tmp / "damaged.webm";
    ASSERT_TRUE(make_damaged_clip(clean, damaged, clusters_of(at_48k(clip("libvpx", "libopus", 20, {{0, 20}})), 5),
                                  {Damage::cluster_timecode, 1, 6}));
    EXPECT_EQ(worse_than_ffmpeg(clean, damaged), "");
}

// Frames the codec fails on, scattered over a long film, each followed by
// good ones: more of them than a codec may fail in a row, and the sound still
// plays to its end.
TEST(VideoPlayerSound, ScatteredDamageNeverEndsTheSound) {
    TempFolder tmp;
    const std::string path = tmp / "scratched.mkv";
    ClipSpec recipe = clip("mpeg4", "mp2", 110, {{0, 110}});
    recipe.rate = 48000;            // 24 ms a frame: 4,583 frames
    recipe.junk_in_packets = true;  // after each frame, one the codec fails on
    ASSERT_TRUE(make_clip(path, recipe));
    const Runs want = reference_timeline(path);
    ASSERT_FALSE(want.empty());
    const Runs got = played_timeline(path, 200).sound;
    EXPECT_TRUE(same_timeline(got, want)) << "played:" << show(got) << "\nFFmpeg:" << show(want);
}

// Clips without sound, played to their end on the fake clock: each picture
// shows at its stamp when the clip's stated length covers it (a screen
// recording pausing 20 s before its last picture, stills), and follows the
// one before by a frame when it lies past it (a picture an hour ahead of
// the one before, a damaged stream the fuzzer found, in a header stating
// 0.4 s), instead of holding the clip's end. The header the muxer wrote
// states the hour: then the hour is the clip's.
struct SilentCase {
    const char* name;
    const char* extension;
    std::vector<double> times;  // each picture's stamp, s
    double stated_s;            // a Matroska header stating this instead; -1: the muxer's own
    std::vector<double> want;   // when each picture shows, s
    double end_s;               // when the clip ends: its last picture held a frame of its rate
    int b_frames = 0;           // pictures stored after the one they are shown before
};

void PrintTo(const SilentCase& c, std::ostream* os) { *os << c.name; }

class SilentClip : public ::testing::TestWithParam<SilentCase> {};

TEST_P(SilentClip, EachPictureShowsAtItsStampWithinTheStatedLength) {
    const SilentCase& c = GetParam();
    TempFolder tmp;
    const std::string path = tmp / (std::string("silent.") + c.extension);
    ClipSpec recipe = clip("mpeg4", nullptr, 0, {});
    recipe.picture_times = c.times;
    recipe.b_frames = c.b_frames;
    ASSERT_TRUE(make_clip(path, recipe));
    ASSERT_TRUE(stated_as(path, c.stated_s)) << "no Segment Duration";
    g_now = 0;
    g_shown.clear();
    video_player_set_clock([] { return g_now; });
    VideoPictureSink sink;
    sink.draw = record_picture;
    video_player_set_picture_sink(sink);
    MediaPlayer* w = video_player_open(path.c_str());
    ASSERT_NE(w, nullptr);
    w->play();
    const int64_t end = w->length_ms();
    // Steps of a picture's length, then of a second past the first minute.
    while (g_now < 4.0e6 && w->position_ms() < end) g_now += g_now < 60000 ? kStepMs : 1000;
    const double step_ms = g_now < 60000 ? kStepMs : 1000;
    std::string shown;
    for (const Shown& p : g_shown) shown += " " + std::to_string(std::lround(p.at_ms));
    ASSERT_EQ(g_shown.size(), c.want.size()) << "shown at" << shown;
    for (size_t i = 0; i < c.want.size(); ++i)
        EXPECT_NEAR(g_shown[i].at_ms, c.want[i] * 1000, step_ms) << "picture " << i << "; shown at" << shown;
    EXPECT_NEAR(g_now, c.end_s * 1000, 2 * step_ms) << "the end came then (ms)";
    media_close(w);
    video_player_set_picture_sink(VideoPictureSink{});
    video_player_set_clock(nullptr);
}

std::vector<double> every_40_ms(int count, std::vector<double> then = {}) {
    std::vector<double> t;
    for (int i = 0; i < count; ++i) t.push_back(0.04 * i);
    t.insert(t.end(), then.begin(), then.end());
    return t;
}

INSTANTIATE_TEST_SUITE_P(
    Clips, SilentClip,
    ::testing::Values(
        SilentCase{"hour_ahead_stated_short_mkv", "mkv", every_40_ms(10, {3600.36}), 0.4, every_40_ms(11), 0.44},
        SilentCase{"hour_ahead_stated_by_the_muxer_mkv", "mkv", every_40_ms(10, {3600.36}), -1,
                   every_40_ms(10, {3600.36}), 3600.4},
        SilentCase{"screen_recording_mkv", "mkv", {0, 0.52, 20.52}, -1, {0, 0.52, 20.52}, 20.56},
        // MP4 gives the last picture the length of the stream's mean frame.
        SilentCase{"screen_recording_mp4", "mp4", {0, 0.52, 20.52}, -1, {0, 0.52, 20.52}, 21.52},
        SilentCase{"stills_mp4", "mp4", {0, 2, 10, 12, 20}, -1, {0, 2, 10, 12, 20}, 21.0},
        SilentCase{"screen_recording_stated_short_mkv", "mkv", {0, 0.52, 20.52}, 1.0, {0, 0.52, 0.56}, 0.6},
        SilentCase{"stills_mkv", "mkv", {0, 2, 10, 12, 20}, -1, {0, 2, 10, 12, 20}, 20.04},
        // A header stating a length the stills pass even moved back: the header is wrong, not the stills.
        SilentCase{"stills_stated_short_mkv", "mkv", {0, 2, 10, 12, 20}, 2.2, {0, 2, 10, 12, 20}, 20.04},
        SilentCase{"five_pictures_half_a_second_apart_with_b_frames_mkv", "mkv", {0, 0.52, 1.04, 1.56, 2.08}, -1,
                   {0, 0.52, 1.04, 1.56, 2.08}, 2.12, 2},
        SilentCase{"screen_recording_with_b_frames_mkv", "mkv", {0, 0.04, 0.08, 0.52, 0.56, 20.52, 20.56},
                   -1, {0, 0.04, 0.08, 0.52, 0.56, 20.52, 20.56}, 20.6, 2}),
    [](const auto& info) { return std::string(info.param.name); });

// The pitch of the left side of a stereo mix over [from_ms, to_ms), from its
// zero crossings.
double pitch_hz(const std::vector<int16_t>& mix, int32_t rate, double from_ms, double to_ms) {
    const auto a = static_cast<size_t>(from_ms * rate / 1000), b = static_cast<size_t>(to_ms * rate / 1000);
    int crossings = 0;
    for (size_t i = a + 1; i < b && 2 * i < mix.size(); ++i)
        if ((mix[2 * i - 2] < 0) != (mix[2 * i] < 0)) ++crossings;
    return crossings / 2.0 / ((to_ms - from_ms) / 1000);
}

// Held up for two seconds, longer than the sound queued ahead, the player
// lets the mix run dry and then goes on with the sound due at that time, not
// with the sound a second late: each second of the clip plays its own pitch.
TEST(VideoPlayerSound, AfterARunDrySoundComesBackAtItsOwnTime) {
    TempFolder tmp;
    const std::string path = tmp / "steps.mkv";
    ClipSpec recipe = clip("mpeg4", "libvorbis", 5, {{0, 5}});
    recipe.hz_per_second = 110;  // 440, 550, 660, 770, 880 Hz
    ASSERT_TRUE(make_clip(path, recipe));
    DetachedSound snd;
    g_now = 0;
    video_player_set_clock([] { return g_now; });
    MediaPlayer* w = video_player_open(path.c_str());
    ASSERT_NE(w, nullptr);
    w->play();
    const int64_t end = w->length_ms();
    const int32_t rate = snd.mixer().rate();
    const int32_t step = rate * kStepMs / 1000;
    std::vector<int16_t> mix;
    // From 1 s to 3 s the player is not asked for its position, so it does no work.
    for (int i = 0; i < 1000 && (g_now < 1000 || g_now >= 3000 ? w->position_ms() < end : true); ++i)
        render_mix_step(snd, step, kStepMs, &mix);
    media_close(w);
    video_player_set_clock(nullptr);
    for (int second : {0, 3, 4}) {
        const double want = 440.0 + 110 * second;
        EXPECT_NEAR(pitch_hz(mix, rate, second * 1000 + 200, second * 1000 + 800), want, 15) << "second " << second;
    }
    EXPECT_LT(pitch_hz(mix, rate, 2200, 2800), 50) << "the mix ran dry";
}

// Sound longer than the pictures holds the clip's end only while the mixer
// takes it: with a mixer that never runs, the clip still ends by itself, also
// when more sound than the packet queue holds lies before the end of the
// pictures (they read on through it once the sound stalls).
TEST(VideoPlayerSound, AMixerThatDoesNotRunDoesNotHoldTheEnd) {
    const std::pair<const char*, ClipSpec> clips[] = {
        {"long_sound.mkv", clip("mpeg4", "libvorbis", 1, {{0, 10}})},
        {"still_over_4_minutes.mp4", cheap_sound(stills("libx264", "aac", {0}, 240))},
    };
    for (const auto& [name, recipe] : clips) {
        TempFolder tmp;
        const std::string path = tmp / name;
        ASSERT_TRUE(make_clip(path, recipe)) << name;
        DetachedSound snd;  // never rendered
        g_now = 0;
        video_player_set_clock([] { return g_now; });
        MediaPlayer* w = video_player_open(path.c_str());
        ASSERT_NE(w, nullptr) << name;
        w->play();
        const int64_t end = w->length_ms();
        while (g_now < 20000 && w->position_ms() < end) g_now += kStepMs;
        EXPECT_LT(g_now, 4000) << name << ": the end came so late (ms)";
        media_close(w);
        video_player_set_clock(nullptr);
    }
}


// An honest corpus made with the ffmpeg tool, as people make their clips:
// layouts the libraries' encoders do not give here (a slideshow of stills
// with B-frames remuxed from MP4 to Matroska without decode stamps, a
// recorder's pause written to a pipe, a Vorbis track whose packets outrun
// the pictures by thousands). Each plays as FFmpeg's own timeline has it:
// every picture within 100 ms of its stamp, none where FFmpeg has none, the
// sound's stretches within half a second.
struct CorpusCase {
    const char* name;
    std::vector<std::string> commands;  // ffmpeg arguments, run in turn in the clip's folder
    std::string clip;                   // the clip they leave there
    std::string list = {};              // a concat list written first as "list.txt"
};

void PrintTo(const CorpusCase& c, std::ostream* os) { *os << c.name; }

// The ffmpeg tool run with `args` in `folder` under a time limit; its
// messages into ffmpeg.log there. False when it fails or is missing.
bool run_ffmpeg(const std::string& folder, const std::string& args) {
    const std::string cmd = "cd '" + folder + "' && timeout 120 ffmpeg -nostdin -hide_banner -loglevel error -y " +
                            args + " 2>>ffmpeg.log </dev/null";
    return std::system(cmd.c_str()) == 0;
}


// FFmpeg's pictures that the player did not show at their time (from the
// stamp to 100 ms after it), and pictures it showed where FFmpeg shows none.
std::string pictures_off_their_stamps(std::vector<Shown> want, const std::vector<Shown>& got) {
    constexpr double kLateMs = 100.0;
    std::stable_sort(want.begin(), want.end(), [](const Shown& a, const Shown& b) { return a.at_ms < b.at_ms; });
    auto shown_within = [](const std::vector<Shown>& list, double from, double to, int level) {
        for (const Shown& s : list)
            if (s.at_ms >= from && s.at_ms <= to && std::abs(s.level - level) <= 8) return true;
        return false;
    };
    std::string faults;
    for (size_t i = 0; i < want.size(); ++i) {
        const double held = i + 1 < want.size() ? want[i + 1].at_ms - want[i].at_ms : 1e9;
        if (held >= kStepMs && !shown_within(got, want[i].at_ms - 1, want[i].at_ms + kLateMs, want[i].level))
            faults += " missed " + std::to_string(std::lround(want[i].at_ms)) + " (" +
                      std::to_string(want[i].level) + ")";
    }
    for (const Shown& s : got)
        if (!shown_within(want, s.at_ms - kLateMs, s.at_ms + 1, s.level))
            faults += " stray " + std::to_string(std::lround(s.at_ms)) + " (" + std::to_string(s.level) + ")";
    return faults;
}

class HonestCorpus : public ::testing::TestWithParam<CorpusCase> {};

TEST_P(HonestCorpus, PlaysAtFfmpegsStamps) {
    const CorpusCase& c = GetParam();
    TempFolder tmp;
    const std::string folder = tmp / "";
    if (!c.list.empty()) write_file(tmp / "list.txt", c.list);
    for (const std::string& args : c.commands)
        ASSERT_TRUE(run_ffmpeg(folder, args)) << c.name << ": ffmpeg " << args << "\n" << read_file(tmp / "ffmpeg.log");
    const std::string path = tmp / c.clip;
    const std::vector<Shown> want_pictures = reference_pictures(path);
    ASSERT_FALSE(want_pictures.empty()) << "FFmpeg decodes no picture in " << c.name;
    const Runs want = reference_timeline(path);
    const Played played = played_timeline(path);
    EXPECT_EQ(pictures_off_their_stamps(want_pictures, played.pictures), "");
    EXPECT_TRUE(same_stretches(played.sound, want, 500)) << "played:" << show(played.sound) << "\nFFmpeg:" << show(want);
    if (std::getenv("SHOW_TIMELINE")) {
        std::string shown;
        for (const Shown& s : played.pictures) shown += " " + std::to_string(std::lround(s.at_ms));
        std::printf("%s: %zu of %zu pictures, at most %.0f ms off; shown at%s\n  sound:%s\n  FFmpeg:%s\n", c.name,
                    played.pictures.size(), want_pictures.size(),
                    largest_picture_deviation(want_pictures, played.pictures), shown.c_str(),
                    show(played.sound).c_str(), show(want).c_str());
    }
}

// Still `i` of seven as a PNG, "s1.png" to "s7.png", each a grey of its own.
const std::string kStills =
    "-f lavfi -i \"color=c=black:s=64x48:r=1:d=7,geq=lum='30+N*30':cb=128:cr=128\" s%d.png";

// A concat list of the stills held `seconds` each (the last listed twice, as
// the concat demuxer wants it for its length).
std::string still_list(const std::vector<double>& seconds) {
    std::string list;
    for (size_t i = 0; i < seconds.size(); ++i)
        list += "file 's" + std::to_string(i + 1) + ".png'\nduration " + std::to_string(seconds[i]) + "\n";
    return list + "file 's" + std::to_string(seconds.size()) + ".png'\n";
}

// A 440 Hz tone at `rate` for `seconds`, as a second input.
std::string tone(int rate, double seconds) {
    return " -f lavfi -i sine=f=440:r=" + std::to_string(rate) + ":d=" + std::to_string(seconds);
}

// A slideshow of stills held `seconds` each, H.264 with B-frames in MP4 (with
// AAC sound over it when `sound`), then remuxed to "slides.mkv" and to
// "slides.webm" (VP9 and Opus).
CorpusCase slideshow(const char* name, const std::string& clip, const std::vector<double>& seconds, bool sound) {
    double total = 0;
    for (double s : seconds) total += s;
    const std::string in = "-f concat -i list.txt" + (sound ? tone(48000, total) : std::string());
    std::vector<std::string> commands = {kStills};
    if (clip == "slides.webm")
        commands.push_back(in + " -fps_mode vfr -c:v libvpx-vp9 -pix_fmt yuv420p" + (sound ? " -c:a libopus" : "") +
                           " slides.webm");
    else
        commands.insert(commands.end(), {in + " -fps_mode vfr -c:v libx264 -pix_fmt yuv420p" +
                                             (sound ? " -c:a aac" : "") + " slides.mp4",
                                         "-i slides.mp4 -c copy slides.mkv"});
    return {name, commands, clip, still_list(seconds)};
}

// A screen recording at 25 pictures a second, each its own grey, paused
// `pause` s at 2 s and going on 2 s more; with sound paused alike.
// `container` as the muxer's name, written to a pipe when `piped` (no stated
// length), into "rec.<extension>".
CorpusCase recording(const char* name, double pause, bool sound, const char* codec, const char* muxer, bool piped) {
    const std::string p = std::to_string(pause);
    const std::string ext = std::string(muxer) == "matroska" ? "mkv" : muxer;
    std::string args = "-f lavfi -i \"color=c=black:s=64x48:r=25:d=4,geq=lum='mod(N*37\\,180)+40':cb=128:cr=128,"
                       "setpts='PTS+gte(T\\,2)*" + p + "/TB'\"";
    if (sound) args += " -f lavfi -i \"sine=f=440:r=48000:d=4,asetpts='PTS+gte(T\\,2)*" + p + "/TB'\"";
    args += std::string(" -fps_mode vfr -c:v ") + codec + " -pix_fmt yuv420p";
    if (sound) args += ext == "webm" ? " -c:a libopus" : ext == "mp4" ? " -c:a aac" : " -c:a libvorbis";
    args += std::string(" -f ") + muxer + (piped ? " - > rec." : " rec.") + ext;
    return {name, {args}, "rec." + ext};
}

// 20 s of pictures over 240 s of Vorbis: the last pictures lie after 9,000 sound packets.
const CorpusCase kVorbisUnderPictures{
    "pictures_over_4_minutes_of_vorbis_mkv",
    {"-f lavfi -i testsrc=s=64x48:r=25:d=20,hue=s=0 -f lavfi -i \"aevalsrc=0.25*sin(2*PI*1000*t):s=48000:d=240\" "
     "-c:v libx264 -pix_fmt yuv420p -c:a libvorbis early.mkv"},
    "early.mkv"};

INSTANTIATE_TEST_SUITE_P(
    Clips, HonestCorpus,
    ::testing::Values(
        slideshow("slideshow_mp4", "slides.mp4", {5, 5, 5, 5, 5, 5, 5}, true),
        slideshow("slideshow_mkv", "slides.mkv", {5, 5, 5, 5, 5, 5, 5}, true),
        slideshow("silent_slideshow_mkv", "slides.mkv", {5, 5, 5, 5, 5, 5, 5}, false),
        slideshow("slideshow_webm", "slides.webm", {5, 5, 5, 5, 5, 5, 5}, true),
        slideshow("stills_2_8_mkv", "slides.mkv", {2, 8, 2, 8, 2}, true),
        slideshow("silent_stills_2_8_mkv", "slides.mkv", {2, 8, 2, 8, 2}, false),
        // Five stills 0.52, 20, 1 and 0.48 s apart: no decode stamps in the Matroska copy.
        slideshow("screen_stills_with_b_frames_mkv", "slides.mkv", {0.52, 20, 1, 0.48, 0.5}, false),
        recording("recording_paused_20_s_piped_mkv", 20, false, "libx264", "matroska", true),
        recording("recording_paused_20_s_piped_webm", 20, false, "libvpx-vp9", "webm", true),
        recording("recording_paused_half_a_second_mkv", 0.5, true, "libx264", "matroska", false),
        recording("recording_paused_60_s_piped_mkv", 60, true, "libx264", "matroska", true),
        recording("recording_paused_20_s_webm", 20, true, "libvpx-vp9", "webm", false),
        recording("recording_paused_5_s_mp4", 5, true, "libx264", "mp4", false),
        // Uncompressed 640x480 pictures, 92 Mbit/s, paused 20 s, in clusters as long as a muxer
        // makes them: more picture bytes after the pause, in its cluster, than the packet queue holds.
        CorpusCase{"high_bitrate_recording_paused_20_s_mkv",
                   {"-f lavfi -i \"testsrc=s=640x480:r=25:d=6,hue=s=0,setpts='PTS+gte(T\\,2)*20/TB'\" -f lavfi -i "
                    "\"sine=f=440:r=48000:d=6,asetpts='PTS+gte(T\\,2)*20/TB'\" -fps_mode vfr -c:v rawvideo "
                    "-pix_fmt yuv420p -c:a libvorbis -cluster_time_limit 30000 -cluster_size_limit 1G high.mkv"},
                   "high.mkv"},
        kVorbisUnderPictures),
    [](const auto& info) { return std::string(info.param.name); });

// The damage generator over the honest corpus' layouts: each clip made once
// with the ffmpeg tool, then copies of it with a whole cluster's time code
// moved as a flipped bit moves it (32 ms to 32.8 s, either way): a slideshow
// of stills with B-frames remuxed to Matroska, recordings paused 20 s (a
// pipe's Matroska without a stated length, WebM with sound), and 20 s of
// pictures over 4 minutes of Vorbis. Each damaged copy plays no worse than
// FFmpeg's own timeline of it (the honest clips themselves play exactly, in
// HonestCorpus). DAMAGE_ROUNDS runs more of them.
TEST(DamagedClipGenerator, HonestCorpusLayoutsDamagedPlayNoWorseThanFfmpegsTimeline) {
    std::vector<CorpusCase> layouts = {
        slideshow("slideshow_mkv", "slides.mkv", {5, 5, 5, 5, 5, 5, 5}, true),
        slideshow("silent_stills_2_8_mkv", "slides.mkv", {2, 8, 2, 8, 2}, false),
        recording("recording_paused_20_s_piped_mkv", 20, false, "libx264", "matroska", true),
        recording("recording_paused_20_s_webm", 20, true, "libvpx-vp9", "webm", false),
        kVorbisUnderPictures,
    };
    std::mt19937 rng(56);
    auto pick = [&rng](int from, int to) { return std::uniform_int_distribution<int>(from, to)(rng); };
    const int rounds = std::getenv("DAMAGE_ROUNDS") ? std::atoi(std::getenv("DAMAGE_ROUNDS")) : 3;
    std::string faults, counts;
    for (const CorpusCase& c : layouts) {
        TempFolder tmp;
        if (!c.list.empty()) write_file(tmp / "list.txt", c.list);
        for (const std::string& args : c.commands) ASSERT_TRUE(run_ffmpeg(tmp / "", args)) << c.name << ": " << args;
        const std::string clean = tmp / c.clip;
        const std::string bytes = read_file(clean);
        int clusters = 0;
        for (size_t at = bytes.find("\x1F\x43\xB6\x75"); at != std::string::npos; at = bytes.find("\x1F\x43\xB6\x75", at + 4))
            ++clusters;
        // The long Vorbis clip costs seconds a play: a third of the rounds.
        const int files = c.name == std::string(kVorbisUnderPictures.name) ? std::max(1, rounds / 3) : rounds;
        int played = 0;
        for (int i = 0; i < files && clusters > 1; ++i) {
            const int unit = pick(1, clusters - 1), bit = pick(5, 15);
            const std::string damaged = tmp / ("damaged" + std::to_string(i) + c.clip.substr(c.clip.find('.')));
            write_file(damaged, bytes);
            if (!flip_cluster_timecode(damaged, unit, bit)) continue;
            ++played;
            const std::string f = worse_than_ffmpeg(clean, damaged);
            if (!f.empty())
                faults += std::string("\n") + c.name + " cluster " + std::to_string(unit) + " of " +
                          std::to_string(clusters) + ", bit " + std::to_string(bit) + ":" + f;
        }
        counts += " " + std::string(c.name) + " " + std::to_string(played);
        EXPECT_GT(played, 0) << c.name;
    }
    EXPECT_EQ(faults, "");
    std::printf("damaged copies played:%s\n", counts.c_str());
}

// How far ahead the stamp judge reads, per container: a recording paused
// 20 s, going on 40 s after it, pictures only at 25 a second, the most it
// holds read ahead counted in pictures. It reads past the next unit of the
// container and half a second on: a Matroska cluster (a second here) or an
// Ogg page (about a second), and half a second where each frame is stamped
// on its own; never a Matroska cluster's reach of 32.8 s. Each picture
// still shows at its stamp.
struct ReachCase {
    const char* name;
    const char* extension;
    ClipSpec recipe;
    double most_ms;  // the read-ahead's bound, in ms of pictures
};

void PrintTo(const ReachCase& c, std::ostream* os) { *os << c.name; }

class JudgeReach : public ::testing::TestWithParam<ReachCase> {};

TEST_P(JudgeReach, ReadsAheadOneUnitOfItsContainer) {
    const ReachCase& c = GetParam();
    TempFolder tmp;
    const std::string path = tmp / (std::string("paused.") + c.extension);
    ASSERT_TRUE(make_clip(path, c.recipe));
    const Played played = played_timeline(path);
    EXPECT_EQ(pictures_off_their_stamps(reference_pictures(path), played.pictures), "");
    const double reach_ms = static_cast<double>(played.most_packets) * kPictureMs;
    EXPECT_LE(reach_ms, c.most_ms);
    if (std::getenv("SHOW_TIMELINE")) std::printf("%s: read %.0f ms ahead\n", c.name, reach_ms);
}

ClipSpec paused_recording(const char* video) { return cut(clip(video, nullptr, 0, {}), 2, 20, 62); }

INSTANTIATE_TEST_SUITE_P(
    Containers, JudgeReach,
    ::testing::Values(ReachCase{"mkv", "mkv", clusters_of(paused_recording("mpeg4"), 1), 3000},
                      ReachCase{"webm", "webm", clusters_of(paused_recording("libvpx"), 1), 3000},
                      ReachCase{"ogv", "ogv", paused_recording("libtheora"), 3000},
                      ReachCase{"mp4", "mp4", paused_recording("mpeg4"), 800},
                      ReachCase{"ts", "ts", paused_recording("mpeg2video"), 800},
                      ReachCase{"avi", "avi", paused_recording("mpeg4"), 800}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
