// The sound commands: slot and channel checks with their error codes, the
// volume and pan mapping, finding a free slot, loading through the media
// archive, and a run on a real (file-writing) audio device.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "audio/sound_manager.h"
#include "tests/support/eventually.h"
#include "tests/support/audio_test_support.h"
#include "core/error.h"
#include "core/rt_string.h"
#include "files/media_archive.h"
#include "files/archive_writer.h"

namespace {

// The tests work on a DetachedSound: they issue the sound commands, then look straight into
// snd.slots and its buffers for the outcome. No device thread plays anything here, so a voice
// advances only when a test calls snd.render.
class SoundCommandsTest : public ::testing::Test {
protected:
    TempFolder tmp;
    DetachedSound snd;
    std::string tone;
    void SetUp() override {
        tone = tmp / "tone.wav";
        write_file(tone, wav16(std::vector<int16_t>(1000, 10000)));
    }
    // The RtString lives only for this call. A load's outcome is read afterwards from
    // error_last_code and from the slot.
    void load(const std::string& name, int slot, int buffers) {
        RtString s(name.c_str());
        sound_load(&s, slot, buffers);
    }
};

// A channel number is the slot shifted left by 8 plus the voice in the low byte, so 4096 << 8 is
// the first channel past the last slot, 4095.
TEST_F(SoundCommandsTest, SlotNumbersOutsideTheTableGiveError7) {
    struct Case {
        const char* what;
        // Lambdas without captures convert to this plain function pointer; the one for sound_stop
        // returns 0 itself to fit the table.
        int32_t (*run)();
        int32_t result;
    } cases[] = {
        {"play 4096", [] { return sound_play(4096, 0, 1); }, -1},
        {"play -1", [] { return sound_play(-1, 0, 1); }, -1},
        {"is_playing of slot 4096", [] { return sound_is_playing(4096 << 8); }, 0},
        {"is_playing of a negative channel", [] { return sound_is_playing(-5); }, 0},
        {"stop of slot 4096", [] { sound_stop(4096 << 8); return 0; }, 0},
    };
    for (const Case& c : cases) {
        // Cleared before each case, so that a code left by the case before cannot pass for this
        // one's.
        error_set(0);
        EXPECT_EQ(c.run(), c.result) << c.what;
        EXPECT_EQ(error_last_code(), ERROR_OUT_OF_MEMORY) << c.what;
    }
    // Stopping a negative channel is no error, whereas asking for the status of one, as in the
    // table above, sets the code.
    error_set(0);
    sound_stop(-1);
    EXPECT_EQ(error_last_code(), 0);
    load(tone, 4096, 1);
    EXPECT_EQ(error_last_code(), ERROR_OUT_OF_MEMORY);
    load(tone, -1, 1);
    EXPECT_EQ(error_last_code(), ERROR_OUT_OF_MEMORY);
}

// The buffer count is brought into 1 to 4: a request for 0 gives one buffer, a request for 9 gives
// four. An empty name is reported the same way as a file that is absent.
TEST_F(SoundCommandsTest, LoadClampsBuffersAndReportsMissingFiles) {
    load(tone, 10, 0);
    EXPECT_EQ(error_last_code(), 0);
    EXPECT_EQ(snd.slots[10].buffer_count, 1);
    load(tone, 11, 9);
    EXPECT_EQ(snd.slots[11].buffer_count, 4);
    load(tmp / "absent.wav", 12, 1);
    EXPECT_EQ(error_last_code(), ERROR_NO_SUCH_FILE);
    load("", 12, 1);
    EXPECT_EQ(error_last_code(), ERROR_NO_SUCH_FILE);
}

// Volume becomes hundredths of a decibel, 2000 * log10(volume): 0.5 gives -602. Anything above 1
// counts as 1, while zero, negative and NaN volumes give the floor of -10000. Pan is scaled by
// 10000 and limited, so 1.5 gives 10000 and -0.25 gives -2500; a NaN pan is the centre.
TEST_F(SoundCommandsTest, PlayMapsVolumeAndPanAndNamesTheChannel) {
    load(tone, 3, 4);
    struct Case {
        double pan, volume;
        int32_t attenuation, pan_value;
    } cases[] = {
        {0, 1.0, 0, 0},         {0, 0.5, -602, 0},       {0, 0, -10000, 0},      {0, -1, -10000, 0},
        {0, 2.0, 0, 0},         {1.5, 1, 0, 10000},      {-0.25, 1, 0, -2500},   {NAN, NAN, -10000, 0},
    };
    for (const Case& c : cases) {
        // Eight cases share the slot's four voices, so each starts with none left sounding from an
        // earlier case.
        sound_stop_all();
        int32_t ch = sound_play(3, c.pan, c.volume);
        ASSERT_GE(ch, 0);
        EXPECT_EQ(ch >> 8, 3);
        // The low byte of the channel is the index of the buffer that play chose, which is where
        // the mapped values were set.
        SoundBuffer* b = snd.slots[3].buffers[ch & 0xFF];
        EXPECT_EQ(b->attenuation, c.attenuation) << c.pan << " " << c.volume;
        EXPECT_EQ(b->pan, c.pan_value) << c.pan << " " << c.volume;
    }
}

TEST_F(SoundCommandsTest, ChannelStatusAndStop) {
    load(tone, 20, 3);
    // The two declarations run left to right, so a is voice 0 (channel 5120) and b is voice 1
    // (channel 5121).
    int32_t a = sound_play(20, 0, 1), b = sound_play(20, 0, 1);
    EXPECT_EQ(a, (20 << 8) + 0);
    EXPECT_EQ(b, (20 << 8) + 1);
    EXPECT_EQ(sound_is_playing(a), 1);
    sound_stop(a);
    EXPECT_EQ(sound_is_playing(a), 0);
    EXPECT_EQ(sound_is_playing(b), 1);
    sound_stop((20 << 8) + 200);  // not a voice: every voice of the slot
    EXPECT_EQ(sound_is_playing(b), 0);
    b = sound_play(20, 0, 1);
    // The tone is 1000 frames long, so this renders it to its exact end.
    snd.render(1000);
    EXPECT_EQ(sound_is_playing(b), 0);  // ran out by itself
    EXPECT_EQ(sound_play(21, 0, 1), -1);  // empty slot
}

// A slot counts as free when its buffer_count is 0. The search begins at 4095, and a full table
// gives -1 together with an error code.
TEST_F(SoundCommandsTest, FreeSlotSearchRunsDownFromTheTop) {
    EXPECT_EQ(sound_find_free_slot(), 4095);
    // Only the counts are faked; the buffer pointers stay as they were, so these slots must not be
    // played.
    for (int i = 0; i < SOUND_SLOT_COUNT; ++i) snd.slots[i].buffer_count = 1;  // as if all loaded
    snd.slots[17].buffer_count = 0;
    EXPECT_EQ(sound_find_free_slot(), 17);
    snd.slots[17].buffer_count = 1;
    EXPECT_EQ(sound_find_free_slot(), -1);
    EXPECT_EQ(error_last_code(), ERROR_OUT_OF_MEMORY);
    // The faked counts are taken back before the fixture and its slots are destroyed.
    for (int i = 0; i < SOUND_SLOT_COUNT; ++i) snd.slots[i].buffer_count = 0;
}

std::vector<uint8_t> bytes_of(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

TEST_F(SoundCommandsTest, LoadsFromTheMediaArchiveLikeFromDisk) {
    std::vector<int16_t> samples;
    // A ramp from -10000 that wraps: i = 152 gives 9912 and i = 153 gives -9957. Varying values
    // make a shifted or swapped sample show in the comparison below.
    for (int i = 0; i < 500; ++i) samples.push_back(static_cast<int16_t>((i * 131) % 20000 - 10000));
    std::string wav = wav16(samples);
    std::string archive = tmp / "game.bin";
    std::vector<uint8_t> blob;
    std::string problem;
    // The second entry keeps just the first 60 bytes of a WAV that has 1000 bytes of samples, so
    // it can be found by name but not loaded.
    ASSERT_TRUE(archive_build({{"boom.wav", bytes_of(wav)}, {"bad.wav", bytes_of(wav.substr(0, 60))}}, 0, &blob,
                              &problem))
        << problem;
    write_file(archive, std::string(blob.begin(), blob.end()));
    write_file(tmp / "disk.wav", wav);
    // The test installs its own archive in this global and deletes it at the end, so nothing may
    // be there already.
    ASSERT_EQ(media_archive_memory, nullptr);
    media_archive_memory = new MediaArchive{1, {}, {}, nullptr};
    RtString arch(archive.c_str());
    media_archives_set_file(&arch, &arch);
    load(tmp / "disk.wav", 1, 1);
    ASSERT_EQ(error_last_code(), 0);
    load("sounds/boom.wav", 2, 1);  // not on disk: the archive's entry by base name
    ASSERT_EQ(error_last_code(), 0);
    EXPECT_EQ(snd.slots[2].buffers[0]->data->samples, snd.slots[1].buffers[0]->data->samples);
    // An entry that is present but cut short gives the same error as a name found neither on disk
    // nor in the archive.
    load("sounds/bad.wav", 3, 1);
    EXPECT_EQ(error_last_code(), ERROR_NO_SUCH_FILE);
    load("sounds/none.wav", 3, 1);
    EXPECT_EQ(error_last_code(), ERROR_NO_SUCH_FILE);
    // Release comes before delete, and the pointer goes back to null, which the check at the start
    // of this test relies on when it runs again.
    media_archive_memory->release();
    delete media_archive_memory;
    media_archive_memory = nullptr;
}

// The manager is never initialised and so has no device. Loading then fails even though the file
// exists, play returns -1, and stop and status can still be called.
TEST(SoundWithoutDevice, CommandsFailQuietly) {
    SoundManager silent;
    std::unique_ptr<SoundEntry[]> slots(new SoundEntry[SOUND_SLOT_COUNT]);
    sound_bind(&silent, slots.get());
    TempFolder tmp;
    write_file(tmp / "t.wav", wav16({1, 2, 3, 4}));
    RtString name((tmp / "t.wav").c_str());
    sound_load(&name, 0, 1);
    EXPECT_EQ(error_last_code(), ERROR_NO_SUCH_FILE);
    EXPECT_EQ(sound_play(0, 0, 1), -1);
    sound_stop(0);
    EXPECT_EQ(sound_is_playing(0), 0);
    EXPECT_FALSE(silent.get_caps());
    // Unbound before the local manager and slots go out of scope, so the commands are not left
    // pointing at them.
    sound_bind(nullptr, nullptr);
}

// The whole road to a device: SDL's disk driver writes the mixed output to
// a file, which is then measured.
TEST(SoundDevice, DiskDriverReceivesTheMixAtTheLawsLevels) {
    TempFolder tmp;
    std::string out = tmp / "mix.raw";
    // SDL reads these variables when audio is opened, so they have to be set before sound_startup.
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", out.c_str(), 1);
    // The disk driver's wait between writes, in milliseconds, in place of the playing time of each
    // block.
    setenv("SDL_DISKAUDIODELAY", "1", 1);
    std::vector<int16_t> tone;
    for (int i = 0; i < 2205; ++i) tone.push_back(static_cast<int16_t>(16000 * std::sin(i * 0.2)));
    write_file(tmp / "tone.wav", wav16(tone));

    sound_startup(1, 1);
    SoundManager* m = sound_manager_get();
    ASSERT_NE(m, nullptr);
    // Startup can leave a manager without a device; it is shut down before the test is skipped.
    if (!m->device) {
        sound_shutdown();
        GTEST_SKIP() << "no disk audio driver";
    }
    EXPECT_TRUE(m->get_caps());
    EXPECT_EQ(m->caps.rate, 22050);
    RtString name((tmp / "tone.wav").c_str());
    sound_load(&name, 0, 1);
    ASSERT_EQ(error_last_code(), 0);
    int32_t ch = sound_play(0, -1.0, 0.5);
    ASSERT_EQ(ch, 0);
    EXPECT_TRUE(eventually([&] { return sound_is_playing(ch) == 0; }));
    // A voice stops playing once its last frame is mixed, which may be before that block has
    // reached the file.
    wait_for_capture_to_settle(out);
    sound_shutdown();
    unsetenv("SDL_DISKAUDIOFILE");
    unsetenv("SDL_DISKAUDIODELAY");
    // Set to the dummy driver, not unset, so that later tests in this process open no real device.
    setenv("SDL_AUDIODRIVER", "dummy", 1);

    std::string raw = read_file(out);
    // A frame is two 16-bit samples, 4 bytes, so the whole tone needs at least 8820 bytes.
    ASSERT_GE(raw.size(), 2205u * 4);
    const auto* s = reinterpret_cast<const int16_t*>(raw.data());
    size_t frames = raw.size() / 4;
    double left = 0, right = 0, source = 0;
    // Energy is summed over the whole capture. Silence before and after the tone adds nothing, so
    // the tone's place in the file need not be found.
    for (size_t i = 0; i < frames; ++i) {
        left += double(s[2 * i]) * s[2 * i];
        right += double(s[2 * i + 1]) * s[2 * i + 1];
    }
    for (int16_t v : tone) source += double(v) * v;
    // Everything the tone put out, on the left at half amplitude (a quarter
    // of the energy), nothing on the right.
    EXPECT_NEAR(left / source, 0.25, 0.01);
    // Full left pan makes the right gain exactly 0, so no tolerance is needed.
    EXPECT_EQ(right, 0.0);
}

}  // namespace
