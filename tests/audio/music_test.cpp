// Music looping on a fake clock against a recording media player: deadlines,
// the 500 ms floor, pausing, volume, failures; then one piece decoded and
// played on the real (dummy) device.
#include "audio/music.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "audio/music_player.h"
#include "audio/music_track.h"
#include "tests/support/eventually.h"
#include "tests/support/audio_test_support.h"
#include "core/error.h"
#include "core/rt_string.h"
#include "files/archive_writer.h"
#include "files/media_archive.h"

namespace {

double g_now = 0;
std::vector<std::string> g_log;  // every call any fake player got
int64_t g_length = 0;
int64_t g_position = 0;
int g_players_open = 0;

// Records every call by name and answers the length and position set by the test.
class FakePlayer final : public MediaPlayer {
public:
    FakePlayer() { ++g_players_open; }
    ~FakePlayer() override { --g_players_open; }
    int64_t length_ms() override { return log("LENGTH"), g_length; }
    int64_t end_ms() override { return log("END"), g_length; }
    int64_t position_ms() override { return log("POSITION"), g_position; }
    void set_volume(int32_t v) override { log("VOLUME " + std::to_string(v)); }
    bool play() override { return log("PLAY"), true; }
    void seek_to_start() override { log("SEEK -1"); }
    void stop() override { log("STOP"); }
    void pause() override { log("PAUSE"); }
    void resume() override { log("RESUME"); }
    void close() override { log("CLOSE"); }

private:
    static void log(const std::string& call) { g_log.push_back(call); }
};

bool g_fail_create = false;
MediaPlayer* fake_factory(MediaKind, const char*) { return g_fail_create ? nullptr : new FakePlayer(); }

class MusicTest : public ::testing::Test {
protected:
    TempFolder tmp;
    std::string tune;
    void SetUp() override {
        tune = tmp / "tune.mp3";
        write_file(tune, "not decoded by the fake");
        g_now = 0;
        g_log.clear();
        g_length = 0;
        g_position = 0;
        g_fail_create = false;
        music_set_clock([] { return g_now; });
        music_set_player_factory(fake_factory);
    }
    void TearDown() override {
        music_stop();
        EXPECT_EQ(g_players_open, 0);
        music_set_clock(nullptr);
        music_set_player_factory(nullptr);
        music_set_hooks(MusicHooks{});
    }
    double deadline() const { return music_state().loop_deadline; }
};

TEST_F(MusicTest, LoopingPieceRestartsAtItsDeadlineCountingFromTheCheck) {
    g_length = 180000;
    g_now = 1000;
    music_play_cstr(tune.c_str(), true);
    EXPECT_EQ(error_last_code(), 0);
    EXPECT_EQ(deadline(), 181000);
    g_log.clear();
    g_now = 180999;
    music_loop_check();
    EXPECT_TRUE(g_log.empty());
    g_now = 181020;
    music_loop_check();
    EXPECT_EQ(g_log, (std::vector<std::string>{"LENGTH", "LENGTH", "PLAY", "SEEK -1", "PLAY"}));
    EXPECT_EQ(deadline(), 361020);
}

TEST_F(MusicTest, ShortOrUnknownPiecesLoopEvery500ms) {
    for (int64_t length : {300, 0, -1}) {
        g_length = length;
        g_now = 0;
        music_play_cstr(tune.c_str(), true);
        EXPECT_EQ(deadline(), 500) << length;
        g_log.clear();
        g_now = 500;
        music_loop_check();
        EXPECT_EQ(deadline(), 1000) << length;
        // The length is asked once only when it is under the floor.
        EXPECT_EQ(g_log[0], "LENGTH");
        EXPECT_EQ(g_log[1], "PLAY");
    }
}

TEST_F(MusicTest, PlayStopsThePreviousPieceAndStartsFromTheTopAtFullVolume) {
    g_length = 2000;
    music_play_cstr(tune.c_str(), false);
    EXPECT_EQ(g_log, (std::vector<std::string>{"LENGTH", "LENGTH", "SEEK -1", "PLAY", "VOLUME 1000"}));
    EXPECT_EQ(deadline(), 0);
    g_log.clear();
    music_set_volume(1.0);
    EXPECT_TRUE(g_log.empty());
    music_set_volume(0.5);
    EXPECT_EQ(g_log, (std::vector<std::string>{"VOLUME 500"}));
    g_log.clear();
    music_set_volume(NAN);  // differs from anything: sent, as 0
    music_set_volume(1e300);
    EXPECT_EQ(g_log, (std::vector<std::string>{"VOLUME 0", "VOLUME 2147483647"}));
    g_log.clear();
    music_play_cstr(tune.c_str(), false);
    EXPECT_EQ(g_log[0], "STOP");
    EXPECT_EQ(g_log[1], "CLOSE");
    EXPECT_EQ(g_players_open, 1);
}

TEST_F(MusicTest, PauseNegatesTheDeadlineAndResumeMovesItByThePause) {
    g_length = 4000;
    g_now = 5000;
    music_play_cstr(tune.c_str(), true);
    ASSERT_EQ(deadline(), 9000);
    music_pause(true);
    EXPECT_EQ(deadline(), -9000);
    g_now = 6000;
    music_pause(true);  // a second pause keeps the first pause time
    g_now = 8000;
    music_loop_check();  // paused: no restart
    EXPECT_EQ(deadline(), -9000);
    music_pause(false);
    EXPECT_EQ(deadline(), 12000);
    g_log.clear();
    music_pause(false);  // never paused: only the resume message
    EXPECT_EQ(g_log, (std::vector<std::string>{"RESUME"}));
    EXPECT_EQ(deadline(), 12000);
}

TEST_F(MusicTest, IsPlayingForLoopingPiecesAndFromTheWindowOtherwise) {
    EXPECT_EQ(music_is_playing(), 0);
    g_length = 1000;
    music_play_cstr(tune.c_str(), true);
    g_position = 1000;
    EXPECT_EQ(music_is_playing(), 1);  // at its very end, still looping
    music_pause(true);
    EXPECT_EQ(music_is_playing(), 0);  // paused: end vs position decides
    g_position = 10;
    EXPECT_EQ(music_is_playing(), 1);
    music_play_cstr(tune.c_str(), false);
    g_position = 1000;
    EXPECT_EQ(music_is_playing(), 0);
    music_stop();
    EXPECT_EQ(music_is_playing(), 0);
    EXPECT_EQ(music_state().volume_cache, -1.0);
}

TEST_F(MusicTest, MissingFileSetsError3AfterStoppingThePreviousPiece) {
    g_length = 1000;
    music_play_cstr(tune.c_str(), true);
    music_play_cstr((tmp / "gone.mp3").c_str(), true);
    EXPECT_EQ(error_last_code(), ERROR_NO_SUCH_FILE);
    EXPECT_EQ(music_state().player, nullptr);
    EXPECT_EQ(deadline(), 0);
    EXPECT_EQ(g_players_open, 0);
    RtString empty;
    music_play(&empty, false);
    EXPECT_EQ(error_last_code(), ERROR_NO_SUCH_FILE);
}

// A piece no player can decode is an error like a missing file, not a
// silent piece that claims to loop.
TEST_F(MusicTest, UndecodablePieceIsError3AndNothingLoops) {
    g_length = 1000;
    music_play_cstr(tune.c_str(), true);
    g_fail_create = true;
    g_now = 100;
    music_play_cstr(tune.c_str(), true);
    EXPECT_EQ(error_last_code(), ERROR_NO_SUCH_FILE);
    EXPECT_EQ(music_state().player, nullptr);
    EXPECT_EQ(g_players_open, 0);  // the previous piece was stopped
    EXPECT_EQ(deadline(), 0);
    g_now = 600;
    music_loop_check();
    EXPECT_EQ(deadline(), 0);
    EXPECT_EQ(music_is_playing(), 0);
    music_pause(true);
    EXPECT_EQ(deadline(), 0);
}

TEST_F(MusicTest, MouseAndPauseStepsAroundTheStart) {
    static std::vector<int> shown;
    static int paused_calls;
    static int mode;
    shown.clear();
    paused_calls = 0;
    mode = 0;  // relative
    MusicHooks hooks;
    hooks.mouse_mode_get = [] { return mode; };
    hooks.mouse_show_cursor = [](int32_t s) { shown.push_back(s); mode = s; };
    hooks.set_paused = [](int32_t p) { paused_calls += p == 0; };
    music_set_hooks(hooks);
    music_play_cstr(tune.c_str(), false);
    EXPECT_EQ(shown, (std::vector<int>{0, 0, 1, 0}));
    EXPECT_EQ(paused_calls, 1);
}

std::string g_opened_path;
MediaPlayer* recording_factory(MediaKind, const char* path) {
    g_opened_path = path;
    return new FakePlayer();
}

// A piece that is not on disk comes out of the media archive into a
// temporary file, which the player opens by its path.
TEST_F(MusicTest, ArchivedPieceIsUnpackedToATemporaryFile) {
    std::string tune_bytes = "ID3-pretend-this-is-music";
    std::vector<uint8_t> blob;
    std::string problem;
    ASSERT_TRUE(archive_build({{"tune.mp3", std::vector<uint8_t>(tune_bytes.begin(), tune_bytes.end())}}, 0, &blob,
                              &problem))
        << problem;
    std::string archive = tmp / "game.bin";
    write_file(archive, std::string(blob.begin(), blob.end()));
    ASSERT_EQ(media_archive_temp, nullptr);
    media_archive_temp = new MediaArchive{1, {}, {}, nullptr};
    RtString arch(archive.c_str());
    media_archives_set_file(nullptr, &arch);
    music_set_player_factory(recording_factory);
    music_play_cstr("music/tune.mp3", true);
    EXPECT_EQ(error_last_code(), 0);
    EXPECT_NE(g_opened_path, "music/tune.mp3");
    EXPECT_EQ(read_file(g_opened_path), tune_bytes);
    music_stop();
    media_archive_temp->release();
    delete media_archive_temp;
    media_archive_temp = nullptr;
}

// A real piece on the dummy device: its length in milliseconds, a position
// that moves, and the end of a piece played once.
TEST(MusicDevice, DecodedPieceReportsLengthAndEnds) {
    TempFolder tmp;
    std::vector<int16_t> s;
    for (int i = 0; i < 22050 * 3 / 10; ++i) s.push_back(static_cast<int16_t>(8000 * std::sin(i * 0.05)));
    std::string path = tmp / "short.wav";
    write_file(path, wav16(s));
    MediaPlayer* w = music_player_open(path.c_str());
    if (!w) GTEST_SKIP() << "no audio device";
    EXPECT_NEAR(w->length_ms(), 300, 2);
    media_close(w);

    music_play_cstr(path.c_str(), false);
    ASSERT_NE(music_state().player, nullptr);
    EXPECT_EQ(music_is_playing(), 1);
    EXPECT_TRUE(eventually([] { return music_is_playing() == 0; }));
    music_restart();
    EXPECT_EQ(music_is_playing(), 1);
    music_stop();
    EXPECT_EQ(music_player_open((tmp / "none.ogg").c_str()), nullptr);
}

// Two pieces open at once (a player opened while another still closes): the
// device follows the newer one, and closing the older does not take it away.
TEST(MusicDevice, ClosingAnOlderPieceLeavesTheNewerOneOnTheDevice) {
    TempFolder tmp;
    std::vector<int16_t> s(22050, 4000);
    std::string path = tmp / "long.wav";
    write_file(path, wav16(s));
    MediaPlayer* older = music_player_open(path.c_str());
    if (!older) GTEST_SKIP() << "no audio device";
    MediaPlayer* newer = music_player_open(path.c_str());
    ASSERT_NE(newer, nullptr);
    media_close(older);
    EXPECT_TRUE(newer->play());
    EXPECT_TRUE(eventually([&] { return newer->position_ms() >= 100; })) << "the device still plays the newer piece";
    media_close(newer);
}

// The game plays its tune again at every life start, from a temporary file of
// a new name when it is archived: the same bytes are not decoded again, other
// bytes under the same name are.
TEST(MusicDevice, APiecePlayedAgainIsNotDecodedAgain) {
    TempFolder tmp;
    std::vector<int16_t> s(22050 / 4, 3000);
    write_file(tmp / "a.wav", wav16(s));
    MediaPlayer* first = music_player_open((tmp / "a.wav").c_str());
    if (!first) GTEST_SKIP() << "no audio device";
    const int32_t decodes = music_track_decodes();
    media_close(first);
    write_file(tmp / "copy.wav", read_file(tmp / "a.wav"));
    MediaPlayer* again = music_player_open((tmp / "copy.wav").c_str());
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(music_track_decodes(), decodes);
    EXPECT_NEAR(again->length_ms(), 250, 2);
    media_close(again);
    s.resize(22050 / 2);
    write_file(tmp / "a.wav", wav16(s));
    MediaPlayer* changed = music_player_open((tmp / "a.wav").c_str());
    ASSERT_NE(changed, nullptr);
    EXPECT_EQ(music_track_decodes(), decodes + 1);
    EXPECT_NEAR(changed->length_ms(), 500, 2);
    media_close(changed);
}

// The game's own MP3, made by the build with an encoder: decoded, with a
// length, a position that advances, and a restart from the top.
TEST(MusicDevice, GameMp3Decodes) {
    std::string path = std::string(TARMINO_BINARY_DIR) + "/Media/music/tune.mp3";
    if (read_file(path).empty()) GTEST_SKIP() << "no game media built";
    MediaPlayer* w = music_player_open(path.c_str());
    if (!w) GTEST_SKIP() << "no audio device";
    EXPECT_GT(w->length_ms(), 1000);
    EXPECT_EQ(w->position_ms(), 0);
    EXPECT_TRUE(w->play());
    EXPECT_TRUE(eventually([&] { return w->position_ms() >= 100; }));
    const int64_t pos = w->position_ms();
    w->seek_to_start();
    EXPECT_EQ(w->position_ms(), 0);
    w->play();
    EXPECT_LT(w->position_ms(), pos);
    media_close(w);
}

}  // namespace
