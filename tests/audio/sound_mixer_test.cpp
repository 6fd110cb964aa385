// The mixer's output for known samples against the volume and pan law, the
// exact end of a sound, looping, saturation over music and streams.
#include "audio/sound_mixer.h"

#include <gtest/gtest.h>

#include <cmath>

#include "audio/sound_manager.h"

namespace {

// Builds samples of one value, interleaved when there are several channels. The cast comes before
// the multiplication so that the product is computed as size_t.
std::shared_ptr<SampleData> constant(int16_t value, uint32_t frames, int channels = 1) {
    auto d = std::make_shared<SampleData>();
    d->channels = channels;
    d->frames = frames;
    d->samples.assign(static_cast<size_t>(frames) * channels, value);
    return d;
}

// The output is always stereo, left and right interleaved, so frame i is at out[2 * i] and out[2 *
// i + 1].
std::vector<int16_t> render(SoundMixer& m, int frames) {
    std::vector<int16_t> out(static_cast<size_t>(frames) * 2);
    m.render(out.data(), frames);
    return out;
}

// A gain is 10^(attenuation / 2000), so -602 gives 0.50003. Pan weakens only the side it moves
// away from: 2500 leaves the right at 1 and puts the left at 10^-1.25 = 0.056234. The two add up:
// -602 with pan 2000 puts the left at 10^-1.301 = 0.050003. At -10000 and below the gain is
// exactly 0, not the 0.00001 the formula would give.
TEST(SoundMixer, GainsFollowTheAttenuationAndPanLaw) {
    struct Case {
        int32_t att, pan;
        double left, right;
    } cases[] = {
        {0, 0, 1.0, 1.0},
        {-602, 0, 0.50003, 0.50003},
        {-4000, 0, 0.01, 0.01},
        {-10000, 0, 0.0, 0.0},
        {-12000, 0, 0.0, 0.0},
        {0, -2500, 1.0, 0.056234},
        {0, 2500, 0.056234, 1.0},
        {0, -10000, 1.0, 0.0},
        {0, 10000, 0.0, 1.0},
        {-602, 2000, 0.050003, 0.50003},
    };
    for (const Case& c : cases) {
        float l, r;
        sound_gains(c.att, c.pan, &l, &r);
        EXPECT_NEAR(l, c.left, 1e-5) << c.att << " " << c.pan;
        EXPECT_NEAR(r, c.right, 1e-5) << c.att << " " << c.pan;
    }
}

TEST(SoundMixer, MonoVoiceIsScaledOnEachSideByTheLaw) {
    SoundMixer m(22050);
    SoundBuffer* b = m.create_buffer(constant(10000, 100), true);
    m.set_volume(b, -602);
    m.set_pan(b, -2500);
    ASSERT_TRUE(m.play(b, false));
    auto out = render(m, 4);
    float l, r;
    sound_gains(-602, -2500, &l, &r);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(out[2 * i], std::lrint(10000 * l));
        EXPECT_EQ(out[2 * i + 1], std::lrint(10000 * r));
    }
    // The loop above takes its expectation from sound_gains; these fixed numbers also hold that
    // function to the law: 10000 * 0.50003 rounds to 5000, and 10000 * 10^-1.551 to 281.
    EXPECT_EQ(out[0], 5000);
    EXPECT_EQ(out[1], 281);
}

// A voice and its duplicate play the same two stereo frames, so each sample comes out doubled with
// its side kept. The third frame lies past the end of both and is silent.
TEST(SoundMixer, StereoVoiceKeepsItsSidesAndVoicesAdd) {
    SoundMixer m(22050);
    auto d = std::make_shared<SampleData>();
    d->channels = 2;
    d->frames = 2;
    d->samples = {1000, -2000, 3000, -4000};
    SoundBuffer* a = m.create_buffer(d, true);
    SoundBuffer* b = m.duplicate(a);
    ASSERT_NE(b, nullptr);
    m.play(a, false);
    m.play(b, false);
    auto out = render(m, 3);
    EXPECT_EQ(out, (std::vector<int16_t>{2000, -4000, 6000, -8000, 0, 0}));
}

TEST(SoundMixer, SoundEndsExactlyAfterItsLastFrameAndRewinds) {
    SoundMixer m(22050);
    SoundBuffer* b = m.create_buffer(constant(100, 1000), true);
    m.play(b, false);
    // Stops one frame short of the end, so that the next render covers both the last frame and the
    // silence after it.
    render(m, 999);
    EXPECT_EQ(m.status(b) & SOUND_STATUS_PLAYING, SOUND_STATUS_PLAYING);
    EXPECT_EQ(m.position(b), 999u);
    auto out = render(m, 2);
    EXPECT_EQ(out[0], 100);  // the last frame
    EXPECT_EQ(out[2], 0);    // then silence
    // A sound that ends by itself is rewound to 0, unlike one that is stopped, so it can be played
    // again from the start.
    EXPECT_EQ(m.status(b), 0u);
    EXPECT_EQ(m.position(b), 0u);
    EXPECT_EQ(m.playing_count(), 0);
}

// Seven frames of a three-frame sound pass its end twice in a single render call, so the wrap has
// to happen inside the block.
TEST(SoundMixer, LoopingVoiceWrapsWithinOneBlock) {
    SoundMixer m(22050);
    auto d = std::make_shared<SampleData>();
    d->frames = 3;
    d->samples = {1, 2, 3};
    SoundBuffer* b = m.create_buffer(d, true);
    m.play(b, true);
    auto out = render(m, 7);
    std::vector<int16_t> left;
    for (int i = 0; i < 7; ++i) left.push_back(out[2 * i]);
    EXPECT_EQ(left, (std::vector<int16_t>{1, 2, 3, 1, 2, 3, 1}));
    EXPECT_TRUE(m.status(b) & SOUND_STATUS_PLAYING);
}

// Unlike render, mix_into adds to what the buffer already holds. With 30000 added to each sample,
// 40000 and 62767 are held at 32767, while 20000 and -2768 fit and stay exact.
TEST(SoundMixer, MixIntoMusicSaturatesInsteadOfWrapping) {
    SoundMixer m(22050);
    SoundBuffer* b = m.create_buffer(constant(30000, 4), true);
    m.play(b, false);
    std::vector<int16_t> music = {10000, -10000, -32768, 32767};
    m.mix_into(music.data(), 2);
    EXPECT_EQ(music, (std::vector<int16_t>{32767, 20000, -2768, 32767}));
}

// A buffer created with false as its second argument refuses both setters and plays at full level
// on both sides.
TEST(SoundMixer, VoiceWithoutControlsIgnoresVolumeAndPan) {
    SoundMixer m(22050);
    SoundBuffer* b = m.create_buffer(constant(1234, 10), false);
    EXPECT_FALSE(m.set_volume(b, -10000));
    EXPECT_FALSE(m.set_pan(b, 10000));
    m.play(b, false);
    auto out = render(m, 1);
    EXPECT_EQ(out[0], 1234);
    EXPECT_EQ(out[1], 1234);
}

TEST(SoundMixer, ReleasingPlayingVoicesLeavesTheOthersSounding) {
    SoundMixer m(22050);
    std::vector<SoundBuffer*> v;
    for (int i = 0; i < 5; ++i) {
        // Each voice has its own power of two, so the sum tells which voices sound: with 2 and 8
        // released, 1 + 4 + 16 is left.
        v.push_back(m.create_buffer(constant(static_cast<int16_t>(1 << i), 50), true));
        m.play(v.back(), false);
    }
    m.release(v[1]);
    m.release(v[3]);
    // Releasing null is allowed and leaves the voice count alone.
    m.release(nullptr);
    EXPECT_EQ(m.voice_count(), 3);
    auto out = render(m, 1);
    EXPECT_EQ(out[0], 1 + 4 + 16);
}

// A stopped voice adds silence but stays at frame 10 until set_position moves it. A position past
// the sound's 100 frames is refused.
TEST(SoundMixer, StoppedVoiceKeepsItsPositionUntilRewound) {
    SoundMixer m(22050);
    SoundBuffer* b = m.create_buffer(constant(5, 100), true);
    m.play(b, false);
    render(m, 10);
    m.stop(b);
    EXPECT_EQ(m.position(b), 10u);
    EXPECT_EQ(render(m, 1)[0], 0);
    EXPECT_TRUE(m.set_position(b, 0));
    EXPECT_FALSE(m.set_position(b, 101));
}

TEST(SoundMixer, StreamPlaysWhatWasPushedThenSilence) {
    SoundMixer m(22050);
    // The stream holds 4 frames; a push returns how many it took, and the caller has to keep the
    // rest.
    SoundStream* s = m.open_stream(4);
    int16_t frames[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    EXPECT_EQ(m.stream_push(s, frames, 5), 4u);  // only what fits
    auto out = render(m, 3);
    EXPECT_EQ(out, (std::vector<int16_t>{1, 2, 3, 4, 5, 6}));
    // One frame is still queued at this point. The pointer is 8 samples on, which is the fifth
    // frame, the one refused before, so the next render gives 7, 8, then 9, 10, then silence.
    EXPECT_EQ(m.stream_push(s, frames + 8, 1), 1u);
    out = render(m, 3);
    EXPECT_EQ(out, (std::vector<int16_t>{7, 8, 9, 10, 0, 0}));
    m.close_stream(s);
}

// The stream's clock: frames sounded while active, the silence of a run dry
// included, plus those queued; it stands while inactive and clearing zeroes it.
TEST(SoundMixer, StreamClockCountsSilenceWhileActiveAndStandsWhileNot) {
    SoundMixer m(22050);
    SoundStream* s = m.open_stream(8);
    int16_t frames[8] = {};
    m.stream_push(s, frames, 3);
    EXPECT_EQ(m.stream_next_frame(s), 3u);
    render(m, 5);  // 3 played, 2 of silence
    EXPECT_EQ(m.stream_next_frame(s), 5u);
    m.stream_push(s, frames, 2);
    m.stream_set_active(s, false);
    render(m, 4);
    // 5 frames sounded plus the 2 just queued; the 4 frames rendered while inactive neither use up
    // the queue nor advance the clock.
    EXPECT_EQ(m.stream_next_frame(s), 7u);
    m.stream_set_active(s, true);
    render(m, 1);
    EXPECT_EQ(m.stream_next_frame(s), 7u);  // one frame moved from queued to sounded
    m.stream_clear(s);
    // Clearing drops the queued frame as well as the count of sounded ones, or 1 or 6 would be
    // left here.
    EXPECT_EQ(m.stream_next_frame(s), 0u);
    m.close_stream(s);
}

}  // namespace
