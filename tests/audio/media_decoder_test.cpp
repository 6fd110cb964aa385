// The media decoder over files made by the FFmpeg encoders themselves: every
// codec, rate and channel count decodes to the mixer's format at the right
// pitch, length and level; files that hold no decodable sound are refused.
#include "audio/media_decoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "tests/support/audio_test_support.h"
#include "tests/support/media_encode.h"
#include "tests/support/video_fixture.h"

namespace {

constexpr int32_t kRate = 22050;

struct Measure {
    double seconds = 0, hz = 0, left_db = -200, right_db = -200;
};

// Length, pitch (rising zero crossings) and RMS of each channel over the
// middle half of stereo frames at kRate.
Measure measure(const std::vector<int16_t>& st) {
    Measure m;
    const size_t frames = st.size() / 2;
    m.seconds = double(frames) / kRate;
    const size_t a = frames / 4, b = frames * 3 / 4;
    int rises = 0;
    double l = 0, r = 0;
    for (size_t i = a; i < b; ++i) {
        rises += st[2 * (i - 1)] < 0 && st[2 * i] >= 0;
        l += double(st[2 * i]) * st[2 * i];
        r += double(st[2 * i + 1]) * st[2 * i + 1];
    }
    const double n = double(b - a);
    m.hz = rises / (n / kRate);
    m.left_db = 10 * std::log10(l / n / (32768.0 * 32768.0) + 1e-30);
    m.right_db = 10 * std::log10(r / n / (32768.0 * 32768.0) + 1e-30);
    return m;
}

class MediaDecoderTest : public ::testing::Test {
protected:
    TempFolder tmp;
};

TEST_F(MediaDecoderTest, EveryCodecRateAndLayoutDecodesAtItsPitchLengthAndLevel) {
    struct Case {
        ToneSpec tone;
        const char* ext;
    } cases[] = {
        {{"libvorbis", "ogg", 22050, 1}, "ogg"}, {{"libvorbis", "ogg", 22050, 2}, "ogg"},
        {{"libvorbis", "ogg", 44100, 1}, "ogg"}, {{"libvorbis", "ogg", 44100, 2}, "ogg"},
        {{"libvorbis", "ogg", 48000, 1}, "ogg"}, {{"libvorbis", "ogg", 48000, 2}, "ogg"},
        {{"libmp3lame", "mp3", 44100, 2}, "mp3"}, {{"libmp3lame", "mp3", 22050, 1}, "mp3"},
        {{"flac", "flac", 44100, 1}, "flac"},     {{"libopus", "ogg", 48000, 2}, "opus"},
        {{"pcm_s16le", "wav", 11025, 1}, "wav"},  {{"pcm_s16le", "wav", 22050, 2}, "wav"},
    };
    // A sine of amplitude 0.5 has an RMS of 0.5 / sqrt(2): -9.03 dBFS.
    const double expected_db = 20 * std::log10(0.5 / std::sqrt(2.0));
    for (const Case& c : cases) {
        const std::string what = std::string(c.tone.codec) + " " + std::to_string(c.tone.rate) + " Hz x" +
                                 std::to_string(c.tone.channels);
        const std::string path = tmp / (what + "." + c.ext);
        ASSERT_TRUE(encode_tone(path, c.tone)) << what;
        std::vector<int16_t> pcm;
        std::string why;
        ASSERT_TRUE(media_decode_all(path.c_str(), kRate, 2, &pcm, &why)) << what << ": " << why;
        Measure m = measure(pcm);
        EXPECT_NEAR(m.seconds, 1.0, 0.08) << what;
        EXPECT_NEAR(m.hz, 440.0, 3.0) << what;
        EXPECT_NEAR(m.left_db, expected_db, 1.0) << what;
        EXPECT_NEAR(m.right_db, expected_db, 1.0) << what;
    }
}

TEST_F(MediaDecoderTest, FilesWithoutDecodableSoundAreRefused) {
    const std::string ogg = tmp / "whole.ogg";
    ASSERT_TRUE(encode_tone(ogg, {"libvorbis", "ogg", 44100, 2}));
    const std::string whole = read_file(ogg);
    std::mt19937 rng(7);
    std::string noise(40000, '\0');
    for (char& ch : noise) ch = char(rng());
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"random bytes", noise},
        {"empty file", ""},
        {"cut inside the headers", whole.substr(0, 120)},
        {"headers only", whole.substr(0, 4000 < whole.size() / 4 ? 4000 : whole.size() / 8)},
        {"a WAV header and no data", wav16({})},
        // A resampling filter for such a rate would take minutes to build.
        {"a WAV at 755 MHz", riff(chunk("fmt ", fmt_body(1, 2, 754985745u, 4, 16)) + chunk("data", std::string(4096, '\x11')))},
    };
    for (const Case& c : cases) {
        const std::string path = tmp / "broken.bin";
        write_file(path, c.bytes);
        std::vector<int16_t> pcm;
        std::string why;
        EXPECT_FALSE(media_decode_all(path.c_str(), kRate, 2, &pcm, &why)) << c.what;
        EXPECT_TRUE(pcm.empty()) << c.what;
        EXPECT_FALSE(why.empty()) << c.what;
    }
    std::vector<int16_t> pcm;
    EXPECT_FALSE(media_decode_all((tmp / "missing.ogg").c_str(), kRate, 2, &pcm));
    EXPECT_FALSE(media_decode_all("", kRate, 2, &pcm));
    // A decoder that did not open reads nothing and cannot rewind.
    write_file(tmp / "noise.bin", noise);
    MediaAudioDecoder d;
    EXPECT_FALSE(d.open((tmp / "noise.bin").c_str(), kRate, 2));
    int16_t frames[8] = {};
    EXPECT_EQ(d.read(frames, 4), 0);
    EXPECT_FALSE(d.rewind());
}

// A file cut in the middle plays the part that is whole, at its pitch.
TEST_F(MediaDecoderTest, AFileCutInTheMiddlePlaysItsWholePart) {
    const std::string ogg = tmp / "long.ogg";
    ASSERT_TRUE(encode_tone(ogg, {"libvorbis", "ogg", 44100, 2, 6.0}));
    const std::string whole = read_file(ogg);
    write_file(tmp / "half.ogg", whole.substr(0, whole.size() / 2));
    std::vector<int16_t> pcm;
    std::string why;
    ASSERT_TRUE(media_decode_all((tmp / "half.ogg").c_str(), kRate, 2, &pcm, &why)) << why << " of " << whole.size();
    Measure m = measure(pcm);
    EXPECT_GT(m.seconds, 1.5);
    EXPECT_LT(m.seconds, 4.5);
    EXPECT_NEAR(m.hz, 440.0, 3.0);
}

// A long piece with a damaged packet after every good one (more damaged
// packets than a codec stuck on its data would make in a row) plays whole.
TEST_F(MediaDecoderTest, ScatteredDamageNeverEndsTheSound) {
    const std::string path = tmp / "scratched.mkv";
    ClipSpec recipe;
    recipe.cover = true;  // one picture: the file is sound for the rest
    recipe.rate = 48000;  // 24 ms a frame: 4,583 frames, each followed by a damaged one
    recipe.runs = {{0, 110}};
    recipe.junk_in_packets = true;
    ASSERT_TRUE(make_clip(path, recipe));
    std::vector<int16_t> pcm;
    std::string why;
    ASSERT_TRUE(media_decode_all(path.c_str(), kRate, 2, &pcm, &why)) << why;
    EXPECT_NEAR(double(pcm.size()) / 2 / kRate, 110.0, 0.5);
}

// Rewinding gives the same frames again, as a looping piece needs.
TEST_F(MediaDecoderTest, RewindStartsTheSoundOverExactly) {
    const std::string path = tmp / "loop.mp3";
    ASSERT_TRUE(encode_tone(path, {"libmp3lame", "mp3", 44100, 2}));
    MediaAudioDecoder d;
    ASSERT_TRUE(d.open(path.c_str(), kRate, 2)) << d.error();
    std::vector<int16_t> first(2 * 6000), again(2 * 6000);
    ASSERT_EQ(d.read(first.data(), 6000), 6000);
    ASSERT_TRUE(d.rewind());
    ASSERT_EQ(d.read(again.data(), 6000), 6000);
    EXPECT_EQ(first, again);
    // Mono output of the same file: one sample per frame.
    MediaAudioDecoder mono;
    ASSERT_TRUE(mono.open(path.c_str(), kRate, 1));
    std::vector<int16_t> m(6000);
    EXPECT_EQ(mono.read(m.data(), 6000), 6000);
}

}  // namespace
