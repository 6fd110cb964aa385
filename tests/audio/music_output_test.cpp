// Music as it leaves the runtime: played through SDL's disk audio driver, which
// writes every block the device renders to a file, then measured there. Each
// codec, rate and layout must come out audible, at its pitch and length; files
// without decodable sound must fail with error 3 and leave nothing playing.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "audio/music.h"
#include "core/error.h"
#include "platform/audio_device.h"
#include "tests/support/eventually.h"
#include "tests/support/audio_test_support.h"
#include "tests/support/media_encode.h"

namespace {

constexpr double kDeviceRate = 22050;

// Routes the device to a file for the fixture's life; the device must be
// closed when it starts, so the driver is chosen anew.
class MusicOutputTest : public ::testing::Test {
protected:
    TempFolder tmp;
    std::string capture;
    std::string old_driver;
    void SetUp() override {
        ASSERT_FALSE(audio_device_is_open());
        capture = tmp / "capture.raw";
        const char* d = std::getenv("SDL_AUDIODRIVER");
        old_driver = d ? d : "";
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", capture.c_str(), 1);
    }
    void TearDown() override {
        music_stop();
        if (old_driver.empty()) unsetenv("SDL_AUDIODRIVER");
        else setenv("SDL_AUDIODRIVER", old_driver.c_str(), 1);
        unsetenv("SDL_DISKAUDIOFILE");
    }

    // Plays `path` once to its end (a bounded wait) and returns the left
    // channel of everything the device wrote.
    std::vector<double> play_through(const std::string& path, double volume = 1.0) {
        music_play_cstr(path.c_str(), false);
        EXPECT_EQ(error_last_code(), 0) << path;
        music_set_volume(volume);
        EXPECT_TRUE(eventually([] { return music_is_playing() == 0; })) << path;
        wait_for_capture_to_settle(capture);  // the last blocks reach the file
        music_stop();
        std::string raw = read_file(capture);
        std::vector<double> left(raw.size() / 4);
        for (size_t i = 0; i < left.size(); ++i) {
            int16_t v;
            std::memcpy(&v, raw.data() + 4 * i, 2);
            left[i] = v / 32768.0;
        }
        return left;
    }
};

struct Heard {
    double seconds = 0, hz = 0, rms_db = -200;
};

// The sounding stretch of a capture (from the first to the last sample above
// -40 dBFS), its pitch by rising zero crossings and its RMS over the middle.
Heard listen(const std::vector<double>& s) {
    Heard h;
    size_t first = 0, last = s.size();
    while (first < s.size() && std::fabs(s[first]) < 0.01) ++first;
    while (last > first && std::fabs(s[last - 1]) < 0.01) --last;
    if (last <= first + 100) return h;
    h.seconds = (last - first) / kDeviceRate;
    const size_t a = first + (last - first) / 4, b = first + (last - first) * 3 / 4;
    int rises = 0;
    double e = 0;
    for (size_t i = a; i < b; ++i) {
        rises += s[i - 1] < 0 && s[i] >= 0;
        e += s[i] * s[i];
    }
    h.hz = rises / ((b - a) / kDeviceRate);
    h.rms_db = 10 * std::log10(e / (b - a));
    return h;
}

TEST_F(MusicOutputTest, EveryCodecRateAndLayoutIsHeardAtItsPitchAndLength) {
    struct Case {
        ToneSpec tone;
        const char* ext;
    } cases[] = {
        {{"libvorbis", "ogg", 22050, 1, 0.6}, "ogg"}, {{"libvorbis", "ogg", 22050, 2, 0.6}, "ogg"},
        {{"libvorbis", "ogg", 44100, 1, 0.6}, "ogg"}, {{"libvorbis", "ogg", 44100, 2, 0.6}, "ogg"},
        {{"libvorbis", "ogg", 48000, 1, 0.6}, "ogg"}, {{"libvorbis", "ogg", 48000, 2, 0.6}, "ogg"},
        {{"libmp3lame", "mp3", 44100, 2, 0.6}, "mp3"}, {{"flac", "flac", 44100, 1, 0.6}, "flac"},
        {{"libopus", "ogg", 48000, 2, 0.6}, "opus"},   {{"pcm_s16le", "wav", 22050, 1, 0.6}, "wav"},
    };
    const double expected_db = 20 * std::log10(0.5 / std::sqrt(2.0));
    for (const Case& c : cases) {
        const std::string what = std::string(c.tone.codec) + " " + std::to_string(c.tone.rate) + " Hz x" +
                                 std::to_string(c.tone.channels);
        const std::string path = tmp / (what + "." + c.ext);
        ASSERT_TRUE(encode_tone(path, c.tone)) << what;
        Heard h = listen(play_through(path));
        EXPECT_NEAR(h.seconds, 0.6, 0.08) << what;
        EXPECT_NEAR(h.hz, 440.0, 4.0) << what;
        EXPECT_NEAR(h.rms_db, expected_db, 1.0) << what;
    }
}

// Half volume is half the amplitude: 6 dB down, at the same pitch.
TEST_F(MusicOutputTest, HalfVolumeIsSixDecibelsDown) {
    const std::string path = tmp / "tone.wav";
    ASSERT_TRUE(encode_tone(path, {"pcm_s16le", "wav", 44100, 2, 0.6}));
    Heard h = listen(play_through(path, 0.5));
    EXPECT_NEAR(h.rms_db, 20 * std::log10(0.25 / std::sqrt(2.0)), 0.5);
    EXPECT_NEAR(h.hz, 440.0, 4.0);
}

TEST_F(MusicOutputTest, FilesWithoutDecodableSoundFailWithError3AndPlayNothing) {
    const std::string ogg = tmp / "whole.ogg";
    ASSERT_TRUE(encode_tone(ogg, {"libvorbis", "ogg", 44100, 2}));
    std::string noise(30000, '\0');
    std::mt19937 rng(3);
    for (char& ch : noise) ch = char(rng());
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {{"random bytes", noise}, {"truncated in its headers", read_file(ogg).substr(0, 200)}};
    for (const Case& c : cases) {
        const std::string path = tmp / "broken.ogg";
        write_file(path, c.bytes);
        music_play_cstr(path.c_str(), true);
        EXPECT_EQ(error_last_code(), 3) << c.what;
        EXPECT_EQ(music_is_playing(), 0) << c.what;
        music_loop_check();  // nothing to restart
        EXPECT_EQ(music_is_playing(), 0) << c.what;
    }
}

}  // namespace
