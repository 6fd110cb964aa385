// Mixing cost: one second of output (22050 frames, in the device's 512-frame
// blocks) with 64 sounding voices, through the mixer, beside a plain summing
// loop over the same samples and gains (what one would write by hand), and
// with the 64 voices among 16384 loaded ones.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "audio/sound_manager.h"
#include "audio/sound_mixer.h"

namespace {

// Both benchmarks play the sounds of make_sounds with the same volume and pan formulas, so their
// times can be compared. Each timed iteration produces one second in blocks, and the positions
// carry on from one iteration to the next, with the voices looping so that none runs out. Building
// the sounds, creating the buffers and working out the plain loop's gains happen before the timing
// starts.
constexpr int kVoices = 64;
constexpr int kBlock = 512;
constexpr int kSecond = 22050;

std::vector<std::shared_ptr<SampleData>> make_sounds() {
    std::vector<std::shared_ptr<SampleData>> sounds;
    for (int v = 0; v < kVoices; ++v) {
        auto d = std::make_shared<SampleData>();
        // Every fourth voice is stereo, which makes 16 of the 64, so both the mono and the stereo
        // paths are exercised.
        d->channels = v % 4 == 0 ? 2 : 1;
        // Lengths run from 22050 to 85050 frames, all different, so the voices do not wrap at the
        // same moment.
        d->frames = kSecond + 1000 * v;
        d->samples.resize(static_cast<size_t>(d->frames) * d->channels);
        for (size_t i = 0; i < d->samples.size(); ++i)
            d->samples[i] = static_cast<int16_t>(8000 * std::sin(0.01 * (v + 1) * static_cast<double>(i)));
        sounds.push_back(d);
    }
    return sounds;
}

// Gives each voice its own setting: volumes go from 0 down to -2331 and pans from -10000 up to
// 9593. The plain loop repeats these two formulas, so a change here must be made there too.
void start_voices(SoundMixer& m, const std::vector<std::shared_ptr<SampleData>>& sounds) {
    for (int v = 0; v < kVoices; ++v) {
        SoundBuffer* b = m.create_buffer(sounds[v], true);
        m.set_volume(b, -(v * 37) % 3000);
        m.set_pan(b, (v * 311) % 20001 - 10000);
        m.play(b, true);
    }
}

void BM_MixerOneSecond64Voices(benchmark::State& state) {
    auto sounds = make_sounds();
    SoundMixer m(kSecond);
    // The extra buffers are created first and never played. Their count leaves out kVoices because
    // start_voices adds those itself.
    if (state.range(0)) {
        // Loaded but silent voices: 4096 slots of four.
        for (int i = 0; i < SOUND_SLOT_COUNT * SOUND_BUFFERS_MAX - kVoices; ++i) m.create_buffer(sounds[i % kVoices], true);
    }
    start_voices(m, sounds);
    std::vector<int16_t> out(kBlock * 2);
    for (auto _ : state) {
        // 22050 is not a multiple of 512: 43 full blocks are followed by one of 34 frames, hence
        // the min.
        for (int done = 0; done < kSecond; done += kBlock) m.render(out.data(), std::min(kBlock, kSecond - done));
        benchmark::DoNotOptimize(out.data());
    }
    state.SetLabel(state.range(0) ? "64 of 16384 loaded" : "64 loaded");
}
BENCHMARK(BM_MixerOneSecond64Voices)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The same work as a plain loop: positions, gains, float sum and clamp, no
// locking, voice lists or end handling.
void BM_PlainSumOneSecond64Voices(benchmark::State& state) {
    auto sounds = make_sounds();
    std::vector<float> gl(kVoices), gr(kVoices);
    std::vector<uint32_t> pos(kVoices, 0);
    for (int v = 0; v < kVoices; ++v) sound_gains(-(v * 37) % 3000, (v * 311) % 20001 - 10000, &gl[v], &gr[v]);
    std::vector<float> acc(kBlock * 2);
    std::vector<int16_t> out(kBlock * 2);
    for (auto _ : state) {
        for (int done = 0; done < kSecond; done += kBlock) {
            int n = std::min(kBlock, kSecond - done);
            std::fill(acc.begin(), acc.begin() + 2 * n, 0.0f);
            for (int v = 0; v < kVoices; ++v) {
                const SampleData& d = *sounds[v];
                const int16_t* s = d.samples.data();
                const float l = gl[v], r = gr[v];
                uint32_t p = pos[v];
                // The channel test sits outside the frame loops, so it costs one branch per voice
                // and block.
                if (d.channels == 2) {
                    for (int i = 0; i < n; ++i) {
                        acc[2 * i] += s[2 * p] * l;
                        acc[2 * i + 1] += s[2 * p + 1] * r;
                        if (++p == d.frames) p = 0;
                    }
                } else {
                    for (int i = 0; i < n; ++i) {
                        float x = s[p];
                        acc[2 * i] += x * l;
                        acc[2 * i + 1] += x * r;
                        if (++p == d.frames) p = 0;
                    }
                }
                // Saved so that the voice's next block continues where this one stopped.
                pos[v] = p;
            }
            // The sum can leave the 16-bit range, since 64 voices peak at 8000 each before gain,
            // and converting an out-of-range float to int16_t is undefined.
            for (int i = 0; i < 2 * n; ++i) out[i] = static_cast<int16_t>(std::clamp(acc[i], -32768.0f, 32767.0f));
        }
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_PlainSumOneSecond64Voices)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
