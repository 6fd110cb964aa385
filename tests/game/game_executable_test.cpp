// The real executable on an X server of its own: a scripted stretch from
// the title through get ready into play with a jump and shots, ended by the Escape
// key (sent with xdotool); screenshots checked by pixels; the sound it sends to
// the audio device, captured by SDL's disk driver. The single-file build,
// with its media packed in, runs the same stretch from a folder without Media/.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "audio/media_decoder.h"
#include "audio_capture.h"
#include "game/game_entry.h"
#include "game_harness.h"
#include "gfx2d/image_read.h"
#include "gfx2d/sprite_table.h"
#include "tests/support/file_bytes.h"
#include "tests/support/in_folder.h"
#include "tests/support/private_x_server.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::vector<int>> g_in_process;
long g_in_process_pass = 0;

// The state changes of the real loop in this process, keys as the script gives
// them (Return on the title only), drawn and heard by nothing.
std::vector<std::vector<int>> idle_game_trace(uint32_t seed, long passes) {
    harness::reset_game_globals();
    random_seed(seed);
    g_in_process.clear();
    g_in_process_pass = 0;
    game_state_observer_set([](const GameSession& s) {
        g_in_process.push_back({int(g_in_process_pass), s.state, game_lives, game_stage, game_score, s.scroll_x});
    });
    {
        InFolder in_media(harness::media_dir());
        game_globals_init();
        GameSession s{};
        EXPECT_TRUE(game_loop_start(&s));
        for (g_in_process_pass = 1; g_in_process_pass < passes; ++g_in_process_pass) {
            // Script frame f is applied after the f-th frame end, before pass f.
            harness::rec().keys[KEY_RETURN] = g_in_process_pass >= 1 && g_in_process_pass < 70;
            game_frame(&s);
        }
    }
    game_state_observer_set(nullptr);
    game_io = game_services_null();
    return g_in_process;
}

struct Rgb {
    int r, g, b;
};

bool near(const uint8_t* p, Rgb c, int tol) {
    return std::abs(p[0] - c.r) <= tol && std::abs(p[1] - c.g) <= tol && std::abs(p[2] - c.b) <= tol;
}

// Pixels of the area close to the colour.
int count_near(const ImageBuffer& img, int x0, int y0, int x1, int y1, Rgb c, int tol = 10) {
    int n = 0;
    for (int y = y0; y < y1 && y < img.height; ++y)
        for (int x = x0; x < x1 && x < img.width; ++x) n += near(img.pixel(x, y), c, tol);
    return n;
}

std::vector<std::vector<int>> read_trace(const fs::path& p) {
    std::vector<std::vector<int>> rows;
    std::ifstream in(p);
    for (std::string line; std::getline(in, line);) {
        std::istringstream ss(line);
        std::vector<int> v;
        for (int x; ss >> x;) v.push_back(x);
        if (v.size() == 6) rows.push_back(v);
    }
    return rows;
}

class GameExecutableTest : public ::testing::Test {
protected:
    TempFolder folder{"dunewalker_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_"};
    const fs::path dir = folder.path();
    // The game and the keys sent to it meet on a display of their own: on a shared
    // one, other windows take the focus and the keys of one run reach another.
    std::unique_ptr<PrivateXServer> x_server;

    void SetUp() override {
        if (std::system("command -v Xvfb >/dev/null 2>&1") != 0) GTEST_SKIP() << "Xvfb is not installed";
        x_server = std::make_unique<PrivateXServer>(dir, 1024, 768);
        ASSERT_FALSE(x_server->display().empty()) << "no X server of our own";
        std::ofstream keys(dir / "keys.txt");
        // frame scan-code down: Return on the title, fire held in play, one jump.
        keys << "1 28 1\n70 28 0\n175 46 1\n230 45 1\n232 45 0\n";
    }
    void TearDown() override {
        x_server.reset();
        folder.keep = std::getenv("KEEP_RUN_DIR") != nullptr;
    }

    // Runs the game; `ending` is shell text run once the last screenshot exists.
    // The waits only bound a hung run, on the clock rather than by a count of
    // polls that a loaded machine makes slower: under the sanitizers such a
    // machine may take many minutes where a quiet one takes seconds.
    int run(const std::string& exe, const std::string& shots, const std::string& last_shot, const std::string& ending,
            const std::string& extra_env = "") {
        std::ofstream script(dir / "run.sh");
        script << "#!/bin/bash\n"
               << "export DISPLAY='" << x_server->display() << "'\n"
               << "export SDL_AUDIODRIVER=dummy TARMINO_NO_DIALOGS=1 DUNEWALKER_SEED=7 TMPDIR='" << dir.string() << "'\n"
               << "export DUNEWALKER_KEYS='" << (dir / "keys.txt").string() << "' DUNEWALKER_TRACE='"
               << (dir / "trace.txt").string() << "' DUNEWALKER_SHOTS='" << shots << "' " << extra_env << "\n"
               << "cd '" << fs::path(exe).parent_path().string() << "'\n"
               << "'" << exe << "' > '" << (dir / "out.txt").string() << "' 2>&1 &\n"
               << "pid=$!\n"
               << "end=$((SECONDS + 900))\n"
               << "while [ ! -s '" << last_shot << "' ] && kill -0 $pid 2>/dev/null && ((SECONDS < end)); do sleep 0.05; done\n"
               << ending << "\n"
               << "while kill -0 $pid 2>/dev/null && ((SECONDS < end)); do sleep 0.05; done\n"
               << "kill -0 $pid 2>/dev/null && { kill $pid; wait $pid; exit 99; }\n"
               << "wait $pid\n";
        script.close();
        int status = std::system(("bash '" + (dir / "run.sh").string() + "' > '" + (dir / "script.txt").string() +
                                  "' 2>&1").c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    ImageBuffer shot(const std::string& name) {
        ImageBuffer img;
        EXPECT_TRUE(image_read_png(img, (dir / name).string().c_str(), NO_COLOUR_KEY)) << name;
        return img;
    }
};

TEST_F(GameExecutableTest, TitleGetReadyPlayJumpShootAndEscape) {
    if (std::system("command -v xdotool >/dev/null 2>&1") != 0) GTEST_SKIP() << "xdotool is not installed";
    const std::string exe = std::string(TARMINO_BINARY_DIR) + "/dunewalker";
    std::string shots = "35:" + (dir / "title.png").string() + ",53:" + (dir / "ready.png").string() + ",262:" +
                        (dir / "play.png").string();
    int rc = run(exe, shots, (dir / "play.png").string(),
                 // The game reads Escape as held each frame: hold it until the game is gone, and
                 // press again should the window have lost the focus.
                 "wid=$(xdotool search --all --pid $pid --name '^Dunewalker$' | head -1); "
                 "while kill -0 $pid 2>/dev/null && ((SECONDS < end)); do xdotool windowfocus $wid; "
                 "xdotool keydown Escape; "
                 "for i in $(seq 1 40); do kill -0 $pid 2>/dev/null || break; sleep 0.05; done; "
                 "xdotool keyup Escape; done");
    EXPECT_EQ(rc, 0) << "Escape ends the program with status 0";

    auto trace = read_trace(dir / "trace.txt");
    ASSERT_GE(trace.size(), 3u);
    EXPECT_EQ(trace[0], (std::vector<int>{0, 0, 3, 0, 0, 0}));
    EXPECT_EQ(trace[1], (std::vector<int>{50, 1, 2, 0, 0, 0}));
    EXPECT_EQ(trace[2], (std::vector<int>{170, 2, 2, 0, 0, 0}));

    ImageBuffer title = shot("title.png"), picture;
    ASSERT_TRUE(image_read_png(picture, (std::string(TARMINO_BINARY_DIR) + "/Media/sprites/title.png").c_str(),
                               NO_COLOUR_KEY));
    ASSERT_EQ(title.width, 640);
    int same = 0;
    for (int y = 0; y < 380; y += 7)
        for (int x = 0; x < 640; x += 7) same += near(title.pixel(x, y), {picture.pixel(x, y)[0], picture.pixel(x, y)[1], picture.pixel(x, y)[2]}, 6);
    EXPECT_GT(same, 55 * 92 * 9 / 10) << "the title picture is the background";
    EXPECT_GT(count_near(title, 256, 392, 384, 456, {255, 244, 226}, 12), 100) << "the bright play prompt";

    ImageBuffer ready = shot("ready.png");
    EXPECT_GT(count_near(ready, 242, 150, 398, 218, {255, 206, 92}, 30), 300) << "the go prompt, bright phase";

    ImageBuffer play = shot("play.png");
    for (int d = 0; d < 6; ++d)
        EXPECT_GT(count_near(play, 256 + 20 * d, 2, 276 + 20 * d, 26, {255, 206, 92}, 40), 20) << "score digit " << d;
    EXPECT_GT(count_near(play, 0, 40, 640, 100, {44, 32, 86}, 6), 640 * 60 / 2) << "the dusk sky of stage 1";
    EXPECT_GT(count_near(play, 90, 250, 200, 345, {228, 232, 240}, 12), 100) << "the rover high in its jump";
    EXPECT_GT(count_near(play, 170, 30, 640, 480, {255, 226, 110}, 16) +
                  count_near(play, 170, 30, 640, 480, {255, 255, 235}, 10),
              4)
        << "a shot in flight";
}

TEST_F(GameExecutableTest, TheSingleFileBuildRunsWithoutAMediaFolder) {
    const std::string exe = std::string(TARMINO_BINARY_DIR) + "/packed/dunewalker";
    ASSERT_TRUE(fs::exists(exe));
    ASSERT_FALSE(fs::exists(fs::path(exe).parent_path() / "Media"));
    int rc = run(exe, "200:" + (dir / "play.png").string(), (dir / "play.png").string(), "",
                 "DUNEWALKER_END_AT=205");
    EXPECT_EQ(rc, 0);
    auto trace = read_trace(dir / "trace.txt");
    ASSERT_EQ(trace.size(), 3u);
    EXPECT_EQ(trace[2][1], 2);
    ImageBuffer play = shot("play.png");
    EXPECT_GT(count_near(play, 0, 40, 640, 100, {44, 32, 86}, 6), 640 * 60 / 2) << "map tiles from the archive";
    EXPECT_GT(count_near(play, 256, 2, 376, 26, {255, 206, 92}, 40), 120) << "digits from the archive";
}

// Real key presses reach the game through the runtime's keyboard: Return held on
// the title starts a life, Escape ends the program.
TEST_F(GameExecutableTest, RealKeysStartALifeAndEndTheProgram) {
    if (std::system("command -v xdotool >/dev/null 2>&1") != 0) GTEST_SKIP() << "xdotool is not installed";
    const std::string exe = std::string(TARMINO_BINARY_DIR) + "/dunewalker";
    std::ofstream(dir / "keys.txt") << "";
    const std::string trace = (dir / "trace.txt").string();
    int rc = run(exe, "5:" + (dir / "up.png").string(), (dir / "up.png").string(),
                 // The window may take the focus only after the first press: focus and press again until seen.
                 "wid=$(xdotool search --all --pid $pid --name '^Dunewalker$' | head -1); "
                 "until grep -q '^[0-9]* 1 ' '" + trace + "' || ((SECONDS >= end)); do "
                 "xdotool windowfocus $wid; xdotool keydown Return; sleep 0.25; done; "
                 "xdotool keyup Return; "
                 "while kill -0 $pid 2>/dev/null && ((SECONDS < end)); do xdotool windowfocus $wid; "
                 "xdotool keydown Escape; "
                 "for i in $(seq 1 40); do kill -0 $pid 2>/dev/null || break; sleep 0.05; done; "
                 "xdotool keyup Escape; done",
                 "DUNEWALKER_END_AT=100000");
    EXPECT_EQ(rc, 0);
    auto rows = read_trace(dir / "trace.txt");
    ASSERT_GE(rows.size(), 2u);
    EXPECT_GE(rows[1][0], 50) << "the title takes no key before its 50th pass";
    EXPECT_EQ(rows[1][1], GAME_STATE_GET_READY);
}

// The executable and the in-process loop play the same game: an idle rover, the
// same seed, the same map; every state change on the same pass with the same
// lives, stage, score and scroll.
TEST_F(GameExecutableTest, ExecutableAndInProcessLoopAgreeFrameForFrame) {
    const std::string exe = std::string(TARMINO_BINARY_DIR) + "/dunewalker";
    std::ofstream(dir / "keys.txt") << "1 28 1\n70 28 0\n";
    int rc = run(exe, "", (dir / "none.png").string(), "", "DUNEWALKER_UNPACED=1 DUNEWALKER_END_AT=2300");
    EXPECT_EQ(rc, 0);
    auto exe_trace = read_trace(dir / "trace.txt");
    ASSERT_GE(exe_trace.size(), 8u) << "three lives lost, then the lost screen";
    EXPECT_EQ(exe_trace[7][1], 4);

    auto in_process = idle_game_trace(7, 2300);
    ASSERT_GE(in_process.size(), exe_trace.size());
    for (size_t i = 0; i < exe_trace.size(); ++i) EXPECT_EQ(exe_trace[i], in_process[i]) << "transition " << i;
}

// The music is heard: the mixer's output, written to a file by SDL's disk driver
// (22050 Hz, 16-bit stereo), is silent on the title and carries the tune once the
// first life starts (get ready from frame 50, where nothing else sounds).
TEST_F(GameExecutableTest, TheTuneSoundsFromTheFirstLife) {
    const std::string exe = std::string(TARMINO_BINARY_DIR) + "/dunewalker";
    const fs::path audio = dir / "audio.raw";
    int rc = run(exe, "165:" + (dir / "late.png").string(), (dir / "late.png").string(), "",
                 "DUNEWALKER_END_AT=170 SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE='" + audio.string() + "'");
    EXPECT_EQ(rc, 0);
    const std::string bytes = read_file(audio);
    std::vector<int16_t> pcm(bytes.size() / 2);
    std::memcpy(pcm.data(), bytes.data(), pcm.size() * 2);
    const size_t second = 2 * 22050;
    ASSERT_GE(pcm.size(), second * 3 / 2) << "the run lasts about 2.8 seconds";
    auto rms = [&](size_t from, size_t to) {
        double sum = 0;
        for (size_t i = from; i < to; ++i) sum += double(pcm[i]) * pcm[i];
        return std::sqrt(sum / double(to - from));
    };
    EXPECT_LT(rms(0, second * 4 / 10), 50) << "the title is silent";
    EXPECT_GT(rms(pcm.size() - second * 8 / 10, pcm.size()), 1000) << "the tune plays in get ready";
}

// What the player hears: the game's output captured by SDL's disk driver over
// twenty seconds of the autopilot playing stage 1, where a jump key held from
// frame 300 to 500 keeps it from jumping, so the rover crashes once and a
// second life starts. The tune is located in the capture and taken out; each
// shot and explosion is then found in what is left. Every one must stand at
// least 6 dB above the music around it.
TEST_F(GameExecutableTest, ShotsAndExplosionsStandAboveTheMusicInTheRealOutput) {
    using namespace capture;
    const std::string exe = std::string(TARMINO_BINARY_DIR) + "/dunewalker";
    const std::string raw = (dir / "output.raw").string();
    std::ofstream(dir / "keys.txt", std::ios::app) << "300 200 1\n500 200 0\n";  // Up, a jump key
    const auto began = std::chrono::steady_clock::now();
    const int rc = run(exe, "1400:" + (dir / "late.png").string(), (dir / "late.png").string(), "",
                       "DUNEWALKER_DEMO=1 DUNEWALKER_END_AT=1420 SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE='" + raw + "'");
    const double run_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    EXPECT_EQ(rc, 0) << "the run ends at its last frame with status 0";
    int life_starts = 0;
    for (const auto& row : read_trace(dir / "trace.txt")) life_starts += row[1] == GAME_STATE_GET_READY;
    ASSERT_EQ(life_starts, 2) << "the held jump key costs the rover one life";
    std::ifstream in(raw, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Signal out(bytes.size() / 4);
    for (size_t i = 0; i < out.size(); ++i) {
        int16_t v;
        std::memcpy(&v, bytes.data() + 4 * i, 2);  // left; effects play centred, so right is the same
        out[i] = v / 32768.0;
    }
    ASSERT_GT(out.size(), size_t(22050 * 15)) << "the device ran for the whole stretch";

    auto decode = [](const std::string& path) {
        std::vector<int16_t> pcm;
        EXPECT_TRUE(media_decode_all(path.c_str(), 22050, 1, &pcm)) << path;
        Signal s(pcm.size());
        for (size_t i = 0; i < pcm.size(); ++i) s[i] = pcm[i] / 32768.0;
        return s;
    };
    const Signal tune = decode(harness::media_dir() + "/music/tune.mp3");
    ASSERT_GT(tune.size(), size_t(22050));
    // The tune starts at every life start and at every loop; a start is a copy of
    // its first second. That second also comes back inside the tune (a repeated
    // bar), so a copy counts as a start only where a restart explains the output
    // up to the next copy better than the tune going on from the start before.
    // The fit decides, so a copy is looked for loosely: a slow machine loops the
    // tune more often, in the middle of play, where shots and blasts sound over
    // its first second.
    const std::vector<Match> copies = find_copies(out, Signal(tune.begin(), tune.begin() + 22050), 0.5);
    ASSERT_FALSE(copies.empty()) << "the tune is in the output";
    auto tune_from = [&](size_t start, size_t i) { return i - start < tune.size() ? tune[i - start] : 0.0; };
    std::vector<size_t> starts{copies[0].at};
    for (size_t k = 1; k < copies.size(); ++k) {
        const size_t at = copies[k].at, end = k + 1 < copies.size() ? copies[k + 1].at : out.size();
        double restart = 0, going_on = 0;
        for (size_t i = at; i < end; ++i) {
            restart += std::pow(out[i] - tune_from(at, i), 2);
            going_on += std::pow(out[i] - tune_from(starts.back(), i), 2);
        }
        if (restart < going_on) starts.push_back(at);
    }
    // Every life starts the tune, and a loop comes only once a whole tune's length of
    // the real clock has passed since the last start. A quiet machine plays the
    // stretch in less than one tune, so each start is a life's; a slow one may loop
    // too, and its device, falling behind the real clock, may play less than the
    // whole tune before the loop: there the starts only lie between the two counts.
    const int loops_at_most = int(run_s / (double(tune.size()) / 22050));
    EXPECT_GE(int(starts.size()), life_starts) << "the tune starts with every life";
    EXPECT_LE(int(starts.size()), life_starts + loops_at_most)
        << "the tune starts only with a life or once it has played through, in " << run_s << " s";
    // The piece plays once from each start: a loop is a start of its own.
    Signal music(out.size(), 0.0);
    for (size_t k = 0; k < starts.size(); ++k) {
        const size_t end = k + 1 < starts.size() ? starts[k + 1] : out.size();
        for (size_t i = starts[k]; i < end; ++i) music[i] = tune_from(starts[k], i);
    }
    double cross = 0, self = 0;
    for (size_t i = 0; i < out.size(); ++i) cross += out[i] * music[i], self += music[i] * music[i];
    const double music_gain = cross / self;
    EXPECT_NEAR(music_gain, 1.0, 0.1) << "the music plays at full volume";
    Signal rest(out.size());
    for (size_t i = 0; i < out.size(); ++i) rest[i] = out[i] - music_gain * music[i];

    struct Effect {
        const char* name;
        bool shot;
        Signal whole, head;
        std::vector<Match> found;
    } effects[] = {{"PlayerFires", true, {}, {}, {}},  {"AlienDestroyed", false, {}, {}, {}},
                   {"RockDestroyed", false, {}, {}, {}}, {"PlayerCrash", false, {}, {}, {}},
                   {"PlayerDestroyed", false, {}, {}, {}}};
    for (Effect& fx : effects) {
        fx.whole = decode(harness::media_dir() + "/sounds/" + fx.name + ".wav");
        fx.head.assign(fx.whole.begin(), fx.whole.begin() + std::min<size_t>(fx.whole.size(), 2048));
        fx.found = find_copies(rest, fx.head, 0.6);
    }
    // Effects that begin alike (the crash and the destruction) each match the
    // other's onset too; what played there is the one that fits best.
    auto alike = [](const Signal& a, const Signal& b) {
        const size_t n = std::min(a.size(), b.size());
        double ab = 0, aa = 0, bb = 0;
        for (size_t i = 0; i < n; ++i) ab += a[i] * b[i], aa += a[i] * a[i], bb += b[i] * b[i];
        return ab >= 0.6 * std::sqrt(aa * bb);
    };
    auto outfitted = [&](const Effect& fx, const Match& m) {
        for (const Effect& other : effects)
            if (&other != &fx && alike(fx.head, other.head))
                for (const Match& o : other.found)
                    if (o.score > m.score && (o.at > m.at ? o.at - m.at : m.at - o.at) < 64) return true;
        return false;
    };
    int shots = 0, blasts = 0;
    double least = 1e9;
    std::string least_at;
    const size_t window = 22050 / 5;  // the music's level over 400 ms around the onset
    for (const Effect& fx : effects) {
        for (const Match& m : fx.found) {
            if (outfitted(fx, m)) continue;
            EXPECT_NEAR(m.gain, 0.25, 0.03) << fx.name << " at " << m.at / 22050.0 << " s plays at a quarter volume";
            const double effect = m.gain * rms(fx.whole, 0, 2205);  // its first 100 ms
            const double around = music_gain * rms(music, m.at > window ? m.at - window : 0, m.at + window);
            if (around <= 0) continue;  // no music there at all
            const double margin = 20 * std::log10(effect / around);
            EXPECT_GE(margin, 6.0) << fx.name << " at " << m.at / 22050.0 << " s";
            if (margin < least) least = margin, least_at = std::string(fx.name) + " at " + std::to_string(m.at / 22050.0) + " s";
            (fx.shot ? shots : blasts) += 1;
        }
    }
    EXPECT_GE(shots, 3);
    EXPECT_GE(blasts, 1);
    std::printf("shots %d, explosions %d, least margin over the music %.1f dB (%s), music gain %.3f\n", shots, blasts, least,
                least_at.c_str(), music_gain);
}

}  // namespace
