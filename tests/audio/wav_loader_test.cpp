// WAV reading: the chunk walk, the declared format, broken and hostile files
// (all failing without loading anything), memory blocks read like disk files,
// files in the layouts common tools write, and, as an extra, real sound files
// of the machine when it has them.
#include "audio/wav_loader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "core/error.h"
#include "core/rt_string.h"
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
    // Twice the rate: exactly twice the frames.
    EXPECT_EQ(d->frames, 8u);
    // At the mixer's own rate the bytes are only widened, sample for sample.
    auto same = put("m8same.wav", riff(chunk("fmt ", fmt_body(1, 1, 22050, 1, 8)) + chunk("data", body)));
    d = load_slot(snd, same, &ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(d->frames, 4u);
    EXPECT_EQ(d->samples, (std::vector<int16_t>{0, 127 * 256, -128 * 256, 256}));
}

// A sine of `hz` at `rate`, amplitude 0.5, one second, as a 16-bit mono WAV.
std::string tone_wav(double hz, uint32_t rate) {
    std::vector<int16_t> s(rate);
    for (uint32_t i = 0; i < rate; ++i) s[i] = static_cast<int16_t>(std::lround(16384 * std::sin(2 * M_PI * hz * i / rate)));
    return wav16(s, 1, rate);
}

// Amplitude of the `hz` component of the middle half of `s` (at `rate`),
// through a Hann window so the sound's edges and far tones do not leak in.
double amplitude_at(const std::vector<double>& s, double hz, double rate) {
    const size_t a = s.size() / 4, n = s.size() / 2;
    double re = 0, im = 0, wsum = 0;
    for (size_t i = 0; i < n; ++i) {
        double w = 0.5 - 0.5 * std::cos(2 * M_PI * i / (n - 1));
        double ph = 2 * M_PI * hz * double(i) / rate;
        re += s[a + i] * w * std::cos(ph), im += s[a + i] * w * std::sin(ph);
        wsum += w;
    }
    return 2 * std::hypot(re, im) / wsum;
}

// The left channel of a sound played at full volume through the mixer.
std::vector<double> played(DetachedSound& snd, const std::string& path) {
    RtString name(path.c_str());
    sound_load(&name, 0, 1);
    EXPECT_EQ(error_last_code(), 0) << path;
    EXPECT_EQ(sound_play(0, 0.0, 1.0), 0);
    const int32_t frames = int32_t(snd.mixer().rate());
    std::vector<int16_t> out = snd.render(frames);
    std::vector<double> left(frames);
    for (int32_t i = 0; i < frames; ++i) left[i] = out[2 * i];
    return left;
}

// A tone above the mixer's Nyquist limit is filtered out, not folded back:
// nothing in the played band comes within 60 dB of the tone.
TEST_F(WavLoaderTest, ATonePastTheMixersRangeLeavesNoAliases) {
    std::vector<double> out = played(snd, put("t15k.wav", tone_wav(15000, 48000)));
    const double rate = snd.mixer().rate(), tone = 16384;
    double worst = 0, worst_hz = 0;
    for (double hz = 50; hz < rate / 2; hz += 25) {
        double a = amplitude_at(out, hz, rate);
        if (a > worst) worst = a, worst_hz = hz;
    }
    EXPECT_LT(20 * std::log10(std::max(worst, 1e-9) / tone), -60.0) << "at " << worst_hz << " Hz";
}

// A 1 kHz tone keeps its pitch and level from every common rate.
TEST_F(WavLoaderTest, AToneKeepsItsPitchAndLevelFromEveryRate) {
    for (uint32_t rate : {8000u, 11025u, 44100u, 48000u}) {
        std::vector<double> out = played(snd, put("t1k.wav", tone_wav(1000, rate)));
        const double mixer_rate = snd.mixer().rate();
        EXPECT_NEAR(20 * std::log10(amplitude_at(out, 1000, mixer_rate) / 16384), 0.0, 0.5) << rate;
        // Pitch: rising zero crossings over the middle half.
        int rises = 0;
        for (size_t i = out.size() / 4 + 1; i < out.size() * 3 / 4; ++i) rises += out[i - 1] < 0 && out[i] >= 0;
        EXPECT_NEAR(rises / (out.size() / 2 / mixer_rate), 1000.0, 4.0) << rate;
    }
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

namespace {

// A WAV as common tools write it: the format chunk (the extensible form when asked, as tools
// write for more than two channels or more than 16 bits), chunks of their own before the data
// (a LIST of text, a fact), and the samples.
struct WavLayout {
    const char* name;
    uint16_t tag, channels;
    uint32_t rate;
    uint16_t bits;
    bool extensible = false;
    std::string before_data = {};
};

std::string wav_file(const WavLayout& w, const std::string& samples) {
    const uint16_t align = uint16_t(w.channels * ((w.bits + 7) / 8));
    std::string fmt = fmt_body(w.extensible ? 0xFFFE : w.tag, w.channels, w.rate, align, w.bits);
    if (w.extensible) {
        static const char pcm_guid_tail[] = "\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71";
        fmt += le16s(22) + le16s(w.bits) + le32s(w.channels == 2 ? 3 : 4) + le16s(w.tag) +
               std::string(pcm_guid_tail, 14);
    }
    return riff(chunk("fmt ", fmt) + w.before_data + chunk("data", samples));
}

// Samples of a sound in the file's own coding: signed 16-bit values in, the bytes of `bits`
// out (8 bits unsigned, as tools cut them: the low byte dropped; wider ones padded below).
std::string coded(const std::vector<int16_t>& s, uint16_t bits) {
    std::string out;
    for (int16_t v : s) {
        if (bits == 8) {
            out.push_back(char(uint8_t((v >> 8) + 128)));
            continue;
        }
        for (int pad = bits / 8 - 2; pad > 0; --pad) out.push_back('\0');
        out += le16s(uint16_t(v));
    }
    return out;
}

// A plucked string: a few harmonics dying away at their own rates.
std::vector<int16_t> plucked_string(int frames, int channels, uint32_t rate) {
    std::vector<int16_t> s;
    for (int i = 0; i < frames; ++i) {
        const double t = double(i) / rate;
        double v = 0;
        for (int h = 1; h <= 5; ++h) v += std::sin(2 * M_PI * 196.0 * h * t) * std::exp(-t * 3.0 * h) / h;
        for (int c = 0; c < channels; ++c)
            s.push_back(int16_t(std::clamp<long>(std::lround(v * (c == 0 ? 16000 : 12000)), -32768, 32767)));
    }
    return s;
}

const std::string kListChunk = chunk("LIST", "INFOISFT" + le32s(14) + std::string("Sound tool 2\0\0", 14));

}  // namespace

// The layouts common tools write, at the rates they offer: 8- and 16-bit mono and stereo load
// (whatever the format tag or the chunks before the data), wider samples and more channels are
// refused whole, leaving the slot empty.
TEST_F(WavLoaderTest, FilesInTheLayoutsCommonToolsWrite) {
    const std::string fact = chunk("fact", le32s(500));
    const struct Case {
        WavLayout layout;
        bool plays;
    } cases[] = {
        {{"8-bit mono 8000", 1, 1, 8000, 8}, true},
        {{"8-bit stereo 11025", 1, 2, 11025, 8, false, kListChunk}, true},
        {{"16-bit mono 22050", 1, 1, 22050, 16}, true},
        {{"16-bit stereo 44100", 1, 2, 44100, 16, false, kListChunk + fact}, true},
        {{"16-bit mono 48000", 1, 1, 48000, 16}, true},
        {{"16-bit stereo 96000", 1, 2, 96000, 16}, true},
        {{"16-bit stereo, extensible", 1, 2, 32000, 16, true}, true},
        {{"mu-law 8-bit (taken as PCM)", 7, 1, 8000, 8, false, fact}, true},
        {{"24-bit stereo", 1, 2, 44100, 24}, false},
        {{"24-bit, extensible", 1, 2, 48000, 24, true}, false},
        {{"32-bit integer", 1, 1, 44100, 32}, false},
        {{"32-bit float", 3, 2, 44100, 32, false, fact}, false},
        {{"16-bit, six channels", 1, 6, 48000, 16, true}, false},
    };
    for (const Case& c : cases) {
        const WavLayout& w = c.layout;
        SCOPED_TRACE(w.name);
        const int frames = 500;
        const std::vector<int16_t> sound = plucked_string(frames, w.channels, w.rate);
        const std::string path = put("layout.wav", wav_file(w, coded(sound, w.bits)));
        Loaded h = header_of(path);
        ASSERT_TRUE(h.ok);
        EXPECT_EQ(h.header.file_channels, w.channels);
        EXPECT_EQ(h.header.data_bytes, uint32_t(frames * w.channels * (w.bits / 8)));
        EXPECT_EQ(wave_format_playable(h.header.format, h.header.data_bytes), c.plays);
        bool ok = !c.plays;
        auto d = load_slot(snd, path, &ok);
        ASSERT_EQ(ok, c.plays);
        if (!c.plays) {
            EXPECT_EQ(snd.slots[0].buffer_count, 0);
            continue;
        }
        EXPECT_EQ(d->channels, w.channels);
        // As many frames as the same length takes at the mixer's rate, within one.
        EXPECT_NEAR(double(d->frames), frames * 22050.0 / w.rate, 1.0);
    }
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

// An extra over the sound files the machine holds, written by tools nobody
// here wrote: playable ones load, the others (24 and 32 bits, say) fail
// cleanly. TARMINO_WAV_DIR adds a folder, and the game's built sounds join
// them; it says when it found none.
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
    if (playable + refused == 0) std::printf("no WAV files on this machine: only the generated layouts checked\n");
    EXPECT_EQ(loaded, playable);
    RecordProperty("playable", playable);
    RecordProperty("refused", refused);
}

// One plucked string saved at 8, 16, 24 and 32 bits (stereo, 11025 Hz, with a LIST chunk before
// the data, the 8-bit file cut from the 16-bit samples as tools cut them): the 8- and 16-bit files
// load to the same sound within 8-bit rounding, twice as many frames at the mixer's rate; the
// wider ones are refused whole.
TEST_F(WavLoaderTest, APluckedStringAtEightAndSixteenBitsLoadsToTheSameSound) {
    const std::vector<int16_t> pluck = plucked_string(6000, 2, 11025);
    const auto save = [&](const char* name, uint16_t bits, bool extensible = false) {
        return put(name, wav_file({name, 1, 2, 11025, bits, extensible, kListChunk}, coded(pluck, bits)));
    };
    const std::string folder = tmp / "";
    save("pluck-pcm8.wav", 8);
    save("pluck-pcm16.wav", 16);
    save("pluck-pcm24.wav", 24);
    save("pluck-pcm24-ext.wav", 24, true);
    save("pluck-pcm32.wav", 32);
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
    double square = 0;
    for (size_t i = 0; i < s16->samples.size(); ++i) {
        int diff = int(s8->samples[i]) - int(s16->samples[i]);
        worst = std::max(worst, std::abs(diff));
        square += double(diff) * diff;
        peak = std::max(peak, std::abs(int(s16->samples[i])));
    }
    // Within one 8-bit step (256) on average, as the tool's truncation to 8
    // bits leaves; the resampling filter's ringing may add up a few of those
    // errors at one sample.
    EXPECT_LE(std::sqrt(square / s16->samples.size()), 192.0);
    EXPECT_LE(worst, 512);
    EXPECT_GT(peak, 16000);  // a real sound, not silence
    for (const char* wide : {"pluck-pcm24.wav", "pluck-pcm24-ext.wav", "pluck-pcm32.wav"}) {
        bool ok = true;
        load_slot(snd, folder + wide, &ok);
        EXPECT_FALSE(ok) << wide;
        EXPECT_EQ(snd.slots[0].buffer_count, 0) << wide;
    }
}

}  // namespace
