// Video playback's loop against a scripted player and scripted input: the
// destination rectangle, keys before and during playback, looping, length 0,
// a refused start, names that do not resolve; then a real clip played to its
// end while looping music keeps its deadline.
#include "frame/movie.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "audio/music.h"
#include "core/rt_string.h"
#include "platform/clock.h"
#include "tests/support/audio_test_support.h"
#include "tests/support/video_fixture.h"

namespace {

struct Script {
    int64_t length = 300;
    int64_t step = 100;  // position gained per position query
    bool play_refused = false;
    MediaRect source{0, 0, 640, 360};
    int64_t position = 0;
    MediaRect dest{};
    std::vector<std::string> log;
    std::deque<bool> input;  // answers of take_input, false once used up
    int pumps = 0;
    bool open_fails = false;
};
Script* g = nullptr;

class ScriptedPlayer final : public MediaPlayer {
public:
    int64_t length_ms() override { return g->length; }
    MediaRect source() override { return g->source; }
    void set_destination(const MediaRect& dest) override { g->dest = dest; }
    bool play() override { return g->log.push_back("PLAY"), !g->play_refused; }
    void seek_to_start() override {
        g->log.push_back("SEEK");
        g->position = 0;
    }
    void stop() override { g->log.push_back("STOP"); }
    void close() override { g->log.push_back("CLOSE"); }
    int64_t position_ms() override {
        g->position += g->step;
        g->log.push_back("POS");
        return g->position;
    }
};

class MovieTest : public ::testing::Test {
protected:
    TempFolder tmp;
    Script script;
    std::string clip;
    void SetUp() override {
        g = &script;
        clip = tmp / "clip.avi";
        write_file(clip, "scripted");
        MovieHost host;
        host.open = [](const char*) -> MediaPlayer* { return g->open_fails ? nullptr : new ScriptedPlayer(); };
        host.client_size = [](int32_t* w, int32_t* h) { *w = 640; *h = 480; return true; };
        host.take_input = [] {
            if (g->input.empty()) return false;
            bool v = g->input.front();
            g->input.pop_front();
            return v;
        };
        host.pump = [] { ++g->pumps; };
        movie_set_host(host);
    }
    void TearDown() override {
        movie_set_host(MovieHost{});
        g = nullptr;
    }
};

TEST(MovieDestination, PictureFillsTheClientAreaByItsAspectAndIsCentred) {
    struct Case {
        int32_t sw, sh, cw, ch;
        MediaRect want;
    } cases[] = {
        {320, 240, 640, 480, {0, 0, 640, 480}},   {640, 360, 640, 480, {0, 60, 640, 420}},
        {480, 480, 640, 480, {80, 0, 560, 480}},  {1920, 1080, 640, 480, {0, 60, 640, 420}},
        {3, 2, 640, 480, {0, 27, 640, 453}},      {0, 0, 640, 480, {0, 0, 0, 0}},
        {640, 0, 640, 480, {0, 0, 0, 0}},         {320, 240, 0, 0, {0, 0, 0, 0}},
        {1, 2000000000, 640, 480, {320, 0, 320, 479}},
    };
    for (const Case& c : cases) {
        MediaRect r = movie_destination(c.sw, c.sh, c.cw, c.ch);
        EXPECT_EQ(r.left, c.want.left) << c.sw << "x" << c.sh;
        EXPECT_EQ(r.top, c.want.top) << c.sw << "x" << c.sh;
        EXPECT_EQ(r.right, c.want.right) << c.sw << "x" << c.sh;
        EXPECT_EQ(r.bottom, c.want.bottom) << c.sw << "x" << c.sh;
    }
}

TEST_F(MovieTest, PlaysOnceToItsEndPumpingOnEveryPass) {
    EXPECT_EQ(movie_play_cstr(clip.c_str(), false), 0);
    EXPECT_EQ(script.log, (std::vector<std::string>{"PLAY", "POS", "POS", "POS", "STOP", "CLOSE"}));
    EXPECT_EQ(script.pumps, 3);
    EXPECT_EQ(script.dest.top, 60);
    EXPECT_EQ(script.dest.bottom, 420);
}

TEST_F(MovieTest, KeysTypedBeforeTheStartAreDiscardedAndAKeyDuringPlaybackEndsIt) {
    script.length = 100000;
    script.input = {true, true, true, false, false, false, true};
    EXPECT_EQ(movie_play_cstr(clip.c_str(), false), 0);
    // Three taken before PLAY, a false that ends the wait, then two quiet
    // passes and the key on the third.
    EXPECT_EQ(script.log, (std::vector<std::string>{"PLAY", "POS", "POS", "POS", "STOP", "CLOSE"}));
    EXPECT_EQ(script.pumps, 2);
    EXPECT_TRUE(script.input.empty());
}

TEST_F(MovieTest, LoopingRestartsAtTheEndUntilAKey) {
    script.length = 200;
    script.input = {false, false, false, false, false, false, true};
    EXPECT_EQ(movie_play_cstr(clip.c_str(), true), 0);
    EXPECT_EQ(script.log, (std::vector<std::string>{"PLAY", "POS", "POS", "SEEK", "PLAY", "POS", "POS", "SEEK", "PLAY",
                                                    "POS", "POS", "STOP", "CLOSE"}));
}

TEST_F(MovieTest, ZeroLengthRefusedStartAndUnresolvedNames) {
    script.length = 0;
    EXPECT_EQ(movie_play_cstr(clip.c_str(), false), 0);
    EXPECT_EQ(script.log, (std::vector<std::string>{"PLAY", "STOP", "CLOSE"}));
    script.log.clear();
    script.length = 500;
    script.play_refused = true;
    EXPECT_EQ(movie_play_cstr(clip.c_str(), true), 0);
    EXPECT_EQ(script.log, (std::vector<std::string>{"PLAY", "STOP", "CLOSE"}));
    EXPECT_EQ(movie_play_cstr((tmp / "missing.avi").c_str(), false), 3);
    EXPECT_EQ(movie_play_cstr("", false), 3);
    script.open_fails = true;
    RtString name(clip.c_str());
    EXPECT_EQ(movie_play_once(&name), 3);
}

TEST_F(MovieTest, ZeroSizedPictureGetsAnEmptyDestination) {
    script.source = MediaRect{0, 0, 0, 0};
    EXPECT_EQ(movie_play_cstr(clip.c_str(), false), 0);
    EXPECT_EQ(script.dest.right - script.dest.left, 0);
}

int g_music_plays = 0;
class MusicFake final : public MediaPlayer {
public:
    bool play() override { return ++g_music_plays, true; }
    int64_t length_ms() override { return 50; }  // floored to 500 ms
};

// A real clip through the real player: it ends by itself, and music started
// looping before keeps being restarted by its deadline meanwhile. Both run on
// the real clock, as in a program: the clip's second has passed by its last
// pass however slow the machine, and so has the music's half-second deadline.
TEST(MoviePlayback, RealClipEndsByItselfWhileMusicKeepsLooping) {
    TempFolder tmp;
    std::string path = tmp / "clip.avi";
    std::vector<Rgb> colours(10, Rgb{0, 200, 0});
    ASSERT_TRUE(make_video(path, "mpeg4", 64, 48, 10, colours));  // one second
    write_file(tmp / "tune.ogg", "fake");
    music_set_player_factory([](MediaKind, const char*) -> MediaPlayer* { return new MusicFake(); });
    music_set_clock(platform_clock_ms);
    MovieHost host;
    host.take_input = [] { return false; };
    host.pump = [] {};
    host.client_size = [](int32_t* w, int32_t* h) { *w = 64; *h = 48; return true; };
    movie_set_host(host);
    music_play_cstr((tmp / "tune.ogg").c_str(), true);
    int plays_before = g_music_plays;
    EXPECT_EQ(movie_play_cstr(path.c_str(), false), 0);
    EXPECT_GT(g_music_plays, plays_before);  // restarted at least once by the deadline
    music_stop();
    movie_set_host(MovieHost{});
    music_set_clock(nullptr);
    music_set_player_factory(nullptr);
}

}  // namespace
