// WAV reading: the chunk walk, the declared format, broken and hostile files
// (all failing without loading anything), memory blocks read like disk files,
// and real sound files of the machine when it has them.
#include "audio/wav_loader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "tests/support/audio_test_support.h"
#include "files/file_stream.h"

namespace {

struct Loaded {
    bool ok = false;
    WavHeader header{};
};

Loaded header_of(const std::string& path) {
    FileStream s{};
    Loaded r;
    if (s.open_read(path.c_str())) r.ok = wav_read_header(&s, &r.header);
    s.close();
    return r;
}

// Loads into a detached slot; the slot's samples when it worked.
std::shared_ptr<const SampleData> load_slot(DetachedSound& snd, const std::string& name, bool* ok) {
    SoundEntry& e = snd.slots[0];
    *ok = e.load(&snd.manager, name.c_str(), 1);
    return *ok ? e.buffers[0]->data : nullptr;
}

class WavLoaderTest : public ::testing::Test {
protected:
    TempFolder tmp;
    DetachedSound snd;
    std::string put(const std::string& name, const std::string& bytes) {
        std::string p = tmp / name;
        write_file(p, bytes);
        return p;
    }
};

TEST_F(WavLoaderTest, ChunkLayoutsThatLoad) {
    const std::string fmt = chunk("fmt ", fmt_body(1, 1, 22050, 2, 16));
    const std::string data = chunk("data", pcm16({100, -100, 200, -200}));
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"plain", riff(fmt + data)},
        {"chunk before fmt", riff(chunk("LIST", "abcd") + fmt + data)},
        {"chunk between fmt and data", riff(fmt + chunk("fact", "wxyz") + data)},
        {"18-byte fmt", riff(chunk("fmt ", fmt_body(1, 1, 22050, 2, 16) + le16s(0)) + data)},
        {"odd chunk with its pad byte", riff(chunk("LIST", "abc") + fmt + data)},
        {"odd chunk without a pad byte", riff(chunk("LIST", "abc", false) + fmt + data)},
        {"format tag not PCM, 16 bits", riff(chunk("fmt ", fmt_body(3, 1, 22050, 2, 16)) + data)},
    };
    for (const Case& c : cases) {
        bool ok = false;
        auto d = load_slot(snd, put("t.wav", c.bytes), &ok);
        ASSERT_TRUE(ok) << c.what;
        EXPECT_EQ(d->frames, 4u) << c.what;
        EXPECT_EQ(d->samples, (std::vector<int16_t>{100, -100, 200, -200})) << c.what;
        EXPECT_EQ(d->declared.format_tag, 1) << c.what;
    }
}

TEST_F(WavLoaderTest, Mono8BitDeclaresItsOwnFormatAndIsWidened) {
    std::string body = {char(0x80), char(0xFF), char(0x00), char(0x81)};
    auto p = put("m8.wav", riff(chunk("fmt ", fmt_body(1, 1, 11025, 1, 8)) + chunk("data", body)));
    bool ok = false;
    auto d = load_slot(snd, p, &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(d->declared.channels, 1);
    EXPECT_EQ(d->declared.bits_per_sample, 8);
    EXPECT_EQ(d->declared.samples_per_sec, 11025u);
    EXPECT_EQ(d->declared.block_align, 1);
    EXPECT_EQ(d->declared.avg_bytes_per_sec, 11025u);
    EXPECT_EQ(d->declared_bytes, 4u);
    // Twice the rate: eight frames, interpolated between the widened samples.
    ASSERT_EQ(d->frames, 8u);
    EXPECT_EQ(d->samples[0], 0);
    EXPECT_EQ(d->samples[2], 127 * 256);
    EXPECT_EQ(d->samples[4], -128 * 256);
}

TEST_F(WavLoaderTest, BrokenAndHostileFilesLoadNothing) {
    const std::string fmt = chunk("fmt ", fmt_body(1, 1, 22050, 2, 16));
    const std::string data = chunk("data", pcm16({1, 2, 3, 4}));
    std::string truncated = riff(fmt + data);
    truncated.resize(truncated.size() - 3);
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty file", ""},
        {"riff header only", riff("")},
        {"wrong magic", "RIFX" + riff(fmt + data).substr(4)},
        {"not WAVE", riff(fmt + data).replace(8, 4, "AVI ")},
        {"data before fmt", riff(data + fmt)},
        {"no data chunk", riff(fmt)},
        {"short fmt record", riff(chunk("fmt ", "abcdefgh"))},
        {"data cut short", truncated},
        {"data size beyond the file", riff(fmt + "data" + le32s(0xFFFFFFFFu) + pcm16({1, 2}))},
        {"skipped chunk beyond the file", riff("LIST" + le32s(0x7FFFFFF0u) + fmt + data)},
        {"fmt extra beyond the file", riff("fmt " + le32s(0xFFFFFFF0u) + fmt_body(1, 1, 22050, 2, 16))},
        {"zero channels", riff(chunk("fmt ", fmt_body(1, 0, 22050, 2, 16)) + data)},
        {"32-bit float", riff(chunk("fmt ", fmt_body(3, 1, 22050, 4, 32)) + data)},
        {"24 bits", riff(chunk("fmt ", fmt_body(1, 1, 22050, 3, 24)) + chunk("data", std::string(6, 'x')))},
        {"block align mismatch", riff(chunk("fmt ", fmt_body(1, 2, 22050, 2, 16)) + data)},
        {"absurd rate", riff(chunk("fmt ", fmt_body(1, 1, 4000000000u, 2, 16)) + data)},
        {"rate zero", riff(chunk("fmt ", fmt_body(1, 1, 0, 2, 16)) + data)},
        {"six channels", riff(chunk("fmt ", fmt_body(1, 6, 22050, 12, 16)) + chunk("data", std::string(24, 0)))},
        {"too few bytes", riff(fmt + chunk("data", "ab"))},
        // 1.3 MB at 100 Hz would become 287 MB at the mixer's rate.
        {"rate so low the converted sound passes the limit",
         riff(chunk("fmt ", fmt_body(1, 1, 100, 2, 16)) + chunk("data", std::string(1300000, 0)))},
    };
    for (const Case& c : cases) {
        bool ok = true;
        load_slot(snd, put("bad.wav", c.bytes), &ok);
        EXPECT_FALSE(ok) << c.what;
        EXPECT_EQ(snd.slots[0].buffer_count, 0) << c.what;
        EXPECT_EQ(snd.slots[0].buffers[0], nullptr) << c.what;
    }
    EXPECT_EQ(snd.mixer().voice_count(), 0);
    bool ok = true;
    load_slot(snd, tmp / "missing.wav", &ok);
    EXPECT_FALSE(ok);
    load_slot(snd, "", &ok);
    EXPECT_FALSE(ok);
}

TEST_F(WavLoaderTest, MemoryBlockLoadsLikeTheDiskFileAndFailsAlikeWhenCut) {
    std::vector<int16_t> s;
    for (int i = 0; i < 300; ++i) s.push_back(static_cast<int16_t>(i * 97 - 15000));
    std::string bytes = wav16(s, 2, 44100);
    bool ok_disk = false, ok_mem = false;
    auto disk = load_slot(snd, put("s.wav", bytes), &ok_disk);
    MemoryBlock* block = block_of(bytes);
    auto mem = load_slot(snd, name_of(block), &ok_mem);
    ASSERT_TRUE(ok_disk);
    ASSERT_TRUE(ok_mem);
    EXPECT_EQ(disk->samples, mem->samples);
    EXPECT_EQ(mem->channels, 2);
    EXPECT_EQ(mem->frames, 75u);  // 150 frames at 44100 become 75 at 22050
    memory_block_release(block);

    MemoryBlock* cut = block_of(bytes.substr(0, bytes.size() - 1));
    bool ok = true;
    load_slot(snd, name_of(cut), &ok);
    EXPECT_FALSE(ok);
    memory_block_release(cut);
}

TEST_F(WavLoaderTest, HeaderStopsAtTheDataAndReportsTheFileChannels) {
    auto p = put("h.wav", riff(chunk("fmt ", fmt_body(1, 2, 8000, 4, 16)) + chunk("data", std::string(8, 0))));
    Loaded l = header_of(p);
    ASSERT_TRUE(l.ok);
    EXPECT_EQ(l.header.file_channels, 2);
    EXPECT_EQ(l.header.data_bytes, 8u);
    EXPECT_EQ(l.header.format.avg_bytes_per_sec, 32000u);
}

// The test folders of the machine's Python installations (system ones and
// those a version manager keeps in the home folder), which carry sound files
// made by other people's tools.
std::vector<std::string> python_test_folders() {
    namespace fs = std::filesystem;
    std::vector<std::string> libs = {"/usr/lib", "/usr/local/lib"};
    std::error_code ec;
    std::string versions = std::getenv("PYENV_ROOT") ? std::string(std::getenv("PYENV_ROOT")) + "/versions"
                                                     : std::string(std::getenv("HOME") ? std::getenv("HOME") : "") +
                                                           "/.pyenv/versions";
    if (fs::is_directory(versions, ec))
        for (const auto& v : fs::directory_iterator(versions, ec)) libs.push_back((v.path() / "lib").string());
    std::vector<std::string> out;
    for (const std::string& lib : libs) {
        if (!fs::is_directory(lib, ec)) continue;
        for (const auto& d : fs::directory_iterator(lib, ec))
            if (d.path().filename().string().rfind("python", 0) == 0 && fs::is_directory(d.path() / "test", ec))
                out.push_back((d.path() / "test").string());
    }
    return out;
}

// Sound files that ship with the machine, written by tools nobody here
// wrote: playable ones load, the others (24 and 32 bits, say) fail cleanly.
// TARMINO_WAV_DIR adds a folder, and the game's built sounds join them;
// skipped where there are none.
TEST_F(WavLoaderTest, RealWavFilesOfTheMachine) {
    namespace fs = std::filesystem;
    std::vector<std::string> roots = {"/usr/share/sounds", "/usr/share/games"};
    std::error_code ec;
    for (const std::string& t : python_test_folders()) roots.push_back(t);
    if (const char* extra = std::getenv("TARMINO_WAV_DIR")) roots.push_back(extra);
    roots.push_back(std::string(TARMINO_BINARY_DIR) + "/Media/sounds");  // the game's, when built
    int playable = 0, loaded = 0, refused = 0;
    for (const std::string& root : roots) {
        if (!fs::is_directory(root, ec)) continue;
        int seen = 0;
        for (auto it = fs::recursive_directory_iterator(root, ec); it != fs::recursive_directory_iterator();
             it.increment(ec)) {
            if (ec || seen >= 40) break;
            if (!it->is_regular_file(ec) || it->path().extension() != ".wav") continue;
            ++seen;
            Loaded h = header_of(it->path().string());
            bool can_play = h.ok && wave_format_playable(h.header.format, h.header.data_bytes);
            bool ok = false;
            auto d = load_slot(snd, it->path().string(), &ok);
            EXPECT_EQ(ok, can_play) << it->path();
            if (can_play) {
                ++playable;
                if (ok && d->frames > 0) ++loaded;
            } else {
                ++refused;
            }
        }
    }
    if (playable + refused == 0) GTEST_SKIP() << "no WAV files on this machine";
    EXPECT_EQ(loaded, playable);
    RecordProperty("playable", playable);
    RecordProperty("refused", refused);
}

// One plucked string saved by an outside tool at 8, 16, 24 and 32 bits
// (stereo, 11025 Hz, with a LIST chunk before the data): the 8- and 16-bit
// files load to the same sound within 8-bit rounding, twice as many frames
// at the mixer's rate; the wider ones are refused whole.
TEST_F(WavLoaderTest, OutsideFilesAtEightAndSixteenBitsLoadToTheSameSound) {
    namespace fs = std::filesystem;
    std::string folder;
    std::error_code ec;
    for (const std::string& t : python_test_folders())
        if (fs::exists(t + "/audiodata/pluck-pcm8.wav", ec) && fs::exists(t + "/audiodata/pluck-pcm16.wav", ec)) {
            folder = t + "/audiodata/";
            break;
        }
    if (folder.empty()) GTEST_SKIP() << "no outside 8- and 16-bit pair on this machine";
    bool ok8 = false, ok16 = false;
    auto s8 = load_slot(snd, folder + "pluck-pcm8.wav", &ok8);
    auto s16 = load_slot(snd, folder + "pluck-pcm16.wav", &ok16);
    ASSERT_TRUE(ok8);
    ASSERT_TRUE(ok16);
    EXPECT_EQ(s8->declared.bits_per_sample, 8);
    EXPECT_EQ(s16->declared.bits_per_sample, 16);
    EXPECT_EQ(s16->declared.samples_per_sec, 11025u);
    EXPECT_EQ(s16->channels, 2);
    Loaded h = header_of(folder + "pluck-pcm16.wav");
    ASSERT_TRUE(h.ok);
    EXPECT_EQ(s16->frames, 2 * (h.header.data_bytes / 4));
    ASSERT_EQ(s8->samples.size(), s16->samples.size());
    int worst = 0, peak = 0;
    for (size_t i = 0; i < s16->samples.size(); ++i) {
        worst = std::max(worst, std::abs(int(s8->samples[i]) - int(s16->samples[i])));
        peak = std::max(peak, std::abs(int(s16->samples[i])));
    }
    EXPECT_LE(worst, 300);
    EXPECT_GT(peak, 16000);  // a real sound, not silence
    for (const char* wide : {"pluck-pcm24.wav", "pluck-pcm24-ext.wav", "pluck-pcm32.wav"}) {
        if (!fs::exists(folder + wide, ec)) continue;
        bool ok = true;
        load_slot(snd, folder + wide, &ok);
        EXPECT_FALSE(ok) << wide;
        EXPECT_EQ(snd.slots[0].buffer_count, 0) << wide;
    }
}

}  // namespace
