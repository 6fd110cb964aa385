// Sound slots: buffer rotation, the dropped request while a one-buffer sound
// plays, duplicates sharing samples, stop and status per voice, release.
#include <gtest/gtest.h>

#include "audio/sound_manager.h"
#include "tests/support/audio_test_support.h"
#include "files/file_stream.h"

namespace {

// Here the SoundEntry methods are called directly, without channel numbers or error codes: play
// returns a voice index or -1. Positions and voice counts are read from the mixer, and time passes
// only through snd.render.
class SoundEntryTest : public ::testing::Test {
protected:
    TempFolder tmp;
    DetachedSound snd;
    std::string tone;  // 1000 frames of a constant
    void SetUp() override {
        tone = tmp / "tone.wav";
        write_file(tone, wav16(std::vector<int16_t>(1000, 8000)));
    }
    // Returns a reference into the table that snd holds, so changes act on the real slot.
    SoundEntry& slot(int i) { return snd.slots[i]; }
};

// The shared samples are checked by pointer, not by value: equal copies would fail. The entry past
// the requested three stays null.
TEST_F(SoundEntryTest, DuplicatesShareTheFirstBuffersSamples) {
    ASSERT_TRUE(slot(5).load(&snd.manager, tone.c_str(), 3));
    EXPECT_EQ(slot(5).buffer_count, 3);
    for (int i = 0; i < 3; ++i) ASSERT_NE(slot(5).buffers[i], nullptr);
    EXPECT_EQ(slot(5).buffers[1]->data.get(), slot(5).buffers[0]->data.get());
    EXPECT_EQ(slot(5).buffers[2]->data.get(), slot(5).buffers[0]->data.get());
    EXPECT_EQ(slot(5).buffers[3], nullptr);
    EXPECT_EQ(slot(5).file_name, nullptr);  // borrowed only while loading
}

TEST_F(SoundEntryTest, ThreeBuffersRotateAndTheFourthPlayRestartsTheFirst) {
    ASSERT_TRUE(slot(7).load(&snd.manager, tone.c_str(), 3));
    EXPECT_EQ(slot(7).play(0, 100, 0), 0);
    // Moves voice 0 to frame 100 while the others have yet to start, so the restart below can be
    // seen as its position going from 100 to 0.
    snd.render(100);
    EXPECT_EQ(slot(7).play(0, 100, 0), 1);
    EXPECT_EQ(slot(7).play(0, 100, 0), 2);
    EXPECT_EQ(snd.mixer().position(slot(7).buffers[0]), 100u);
    EXPECT_EQ(slot(7).play(0, 100, 0), 0);
    EXPECT_EQ(snd.mixer().position(slot(7).buffers[0]), 0u);  // cut off and restarted
    auto out = snd.render(1);
    // 24000 is below the 16-bit limit, so saturation cannot hide a missing or extra copy.
    EXPECT_EQ(out[0], 3 * 8000);  // three copies sound together
}

// With several buffers the rotation restarts the oldest voice, but a single buffer that is still
// playing refuses with -1 and goes on from frame 400. The remaining 600 frames bring it to its
// end, after which it can be played again.
TEST_F(SoundEntryTest, OneBufferSoundStillPlayingDropsTheRequestAndKeepsItsPlace) {
    ASSERT_TRUE(slot(0).load(&snd.manager, tone.c_str(), 1));
    EXPECT_EQ(slot(0).play(0, 100, 0), 0);
    snd.render(400);
    EXPECT_EQ(slot(0).play(0, 100, 0), -1);
    EXPECT_EQ(snd.mixer().position(slot(0).buffers[0]), 400u);
    EXPECT_TRUE(slot(0).is_playing(0));
    snd.render(600);  // to its exact end
    EXPECT_FALSE(slot(0).is_playing(0));
    EXPECT_EQ(slot(0).play(0, 100, 0), 0);  // free again
}

// An index that is no voice of the slot stops every voice, but a status query with such an index
// is simply false. A slot that was never loaded returns false from stop and -1 from play.
TEST_F(SoundEntryTest, StopByIndexOrAllAndStatusOutsideTheSlot) {
    ASSERT_TRUE(slot(1).load(&snd.manager, tone.c_str(), 2));
    slot(1).play(0, 100, 0);
    slot(1).play(0, 100, 0);
    EXPECT_TRUE(slot(1).stop(1));
    EXPECT_TRUE(slot(1).is_playing(0));
    EXPECT_FALSE(slot(1).is_playing(1));
    EXPECT_TRUE(slot(1).stop(200));  // not a voice: all of them
    EXPECT_FALSE(slot(1).is_playing(0));
    EXPECT_FALSE(slot(1).is_playing(2));
    EXPECT_FALSE(slot(1).is_playing(-1));
    SoundEntry empty;
    EXPECT_FALSE(empty.stop(-1));
    EXPECT_EQ(empty.play(0, 100, 0), -1);
}

TEST_F(SoundEntryTest, AFailedDuplicateIsSkippedByStopAndStatus) {
    ASSERT_TRUE(slot(2).load(&snd.manager, tone.c_str(), 2));
    // Imitates a duplicate that could not be made. The pointer is cleared along with the release,
    // as the slot would otherwise keep a buffer the mixer has given up; buffer_count stays 2, so
    // the rotation still reaches the gap.
    snd.mixer().release(slot(2).buffers[1]);
    slot(2).buffers[1] = nullptr;
    EXPECT_EQ(slot(2).play(0, 100, 0), 0);
    EXPECT_EQ(slot(2).play(0, 100, 0), -1);  // rotation lands on the missing voice
    EXPECT_TRUE(slot(2).stop(-1));
    EXPECT_FALSE(slot(2).is_playing(1));
}

// The play call itself does the restoring: it still returns voice 0 and the voice sounds, with no
// step needed from the caller.
TEST_F(SoundEntryTest, LostBufferIsRestoredBeforeItPlays) {
    ASSERT_TRUE(slot(3).load(&snd.manager, tone.c_str(), 1));
    snd.mixer().mark_lost(slot(3).buffers[0]);
    EXPECT_EQ(slot(3).play(0, 100, 0), 0);
    EXPECT_TRUE(slot(3).is_playing(0));
}

// The mixer's voice count shows what each load gives back: 4 voices, then 1 after the reload, then
// 0. A failed load has already released the old sound, so a slot does not keep it as a fallback.
TEST_F(SoundEntryTest, ReloadReleasesAndAFailedLoadLeavesTheSlotEmpty) {
    ASSERT_TRUE(slot(4).load(&snd.manager, tone.c_str(), 4));
    EXPECT_EQ(snd.mixer().voice_count(), 4);
    ASSERT_TRUE(slot(4).load(&snd.manager, tone.c_str(), 1));
    EXPECT_EQ(snd.mixer().voice_count(), 1);
    EXPECT_FALSE(slot(4).load(&snd.manager, (tmp / "none.wav").c_str(), 2));
    EXPECT_EQ(slot(4).buffer_count, 0);
    EXPECT_EQ(snd.mixer().voice_count(), 0);
    SoundManager silent;  // never initialised: no device
    EXPECT_FALSE(slot(4).load(&silent, tone.c_str(), 1));
    EXPECT_FALSE(slot(4).load(nullptr, tone.c_str(), 1));
}

// The scale here is percent: 2000 * log10(volume / 100), so 50 gives -602 and 1 gives -4000. Zero
// and below give the floor of -10000, and values above 100 are held at 0.
TEST_F(SoundEntryTest, VolumeLawOfThePlayCommand) {
    EXPECT_EQ(sound_volume_to_attenuation(100), 0);
    EXPECT_EQ(sound_volume_to_attenuation(50), -602);
    EXPECT_EQ(sound_volume_to_attenuation(1), -4000);
    EXPECT_EQ(sound_volume_to_attenuation(0), -10000);
    EXPECT_EQ(sound_volume_to_attenuation(-5), -10000);
    EXPECT_EQ(sound_volume_to_attenuation(1000), 0);
}

TEST_F(SoundEntryTest, CreateAndFillBuildAFirstBufferFromAnOpenStream) {
    std::string path = tmp / "raw.bin";
    // Four filler bytes come before three 16-bit samples, so the fill below has to honour its
    // offset of 4 to read 10, 20, 30.
    write_file(path, "xxxx" + pcm16({10, 20, 30}));
    ASSERT_TRUE(slot(9).load(&snd.manager, tone.c_str(), 1));
    // Room for 6 bytes at 2 bytes a frame, which is three frames.
    ASSERT_TRUE(slot(9).create_buffer(6, 22050, 16, 2, false));
    FileStream s{};
    ASSERT_TRUE(s.open_read(path.c_str()));
    EXPECT_TRUE(slot(9).fill_buffer(&s, 6, 4));
    EXPECT_EQ(slot(9).buffers[0]->data->samples, (std::vector<int16_t>{10, 20, 30}));
    EXPECT_FALSE(slot(9).fill_buffer(&s, 6, 100));  // past the end
    // The file has 10 bytes, so 8 could be read from it; the refusal comes from the buffer's size
    // of 6.
    EXPECT_FALSE(slot(9).fill_buffer(&s, 8, 0));   // more than the buffer holds
    s.close();
    // 12 bits a sample is refused, and the failure also clears the slot's manager.
    EXPECT_FALSE(slot(9).create_buffer(6, 22050, 12, 2, false));
    EXPECT_EQ(slot(9).manager, nullptr);
}

}  // namespace
