// The seven sound effects and the music's PCM, synthesised from oscillators and
// seeded noise and written as 16-bit mono 22050 Hz RIFF/WAVE. The build turns the
// music PCM into MP3 with the lame encoder.
//
// Levels are set for how the game plays them: effects at a quarter of full
// volume over the music at full volume. So every effect peaks just under full
// scale (-1 dBFS) and is made dense, while the tune sits about 28 dB under full
// scale in RMS, which leaves each effect well above the music around it.
// Nothing is ever clipped: every sound is scaled to its peak, never clamped.
#include "media/make_media.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/byte_order.h"

namespace {

constexpr int kRate = 22050;
constexpr double kTau = 6.28318530717959;
// Peak of every effect: -1 dBFS, so a lossy or resampled copy stays clear of full scale.
constexpr double kEffectPeak = 0.891;
// RMS of the tune (-28 dBFS) and a ceiling for its peaks.
constexpr double kTuneRms = 0.0398;
constexpr double kTunePeakCeiling = 0.6;

using Samples = std::vector<double>;

struct Noise {  // xorshift: same sounds every build
    uint32_t s = 2463534242u;
    double next() {
        s ^= s << 13, s ^= s >> 17, s ^= s << 5;
        return (s / 4294967296.0) * 2 - 1;
    }
};

bool write_wav_file(const std::string& path, const Samples& in) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    auto u32 = [&](uint32_t v) { uint8_t b[4]; store_le32(b, v); std::fwrite(b, 1, 4, f); };
    auto u16 = [&](uint16_t v) { uint8_t b[2]; store_le16(b, v); std::fwrite(b, 1, 2, f); };
    uint32_t data = uint32_t(in.size() * 2);
    std::fwrite("RIFF", 1, 4, f), u32(36 + data), std::fwrite("WAVE", 1, 4, f);
    std::fwrite("fmt ", 1, 4, f), u32(16), u16(1), u16(1), u32(kRate), u32(kRate * 2), u16(2), u16(16);
    std::fwrite("data", 1, 4, f), u32(data);
    // Inputs are scaled below full scale already; the clamp only guards rounding.
    for (double v : in) u16(uint16_t(int16_t(std::lround(std::clamp(v, -0.999, 0.999) * 32767))));
    return std::fclose(f) == 0;
}

void write_wav(const std::string& path, const Samples& in) {
    if (write_wav_file(path, in)) return;
    std::fprintf(stderr, "make_media: cannot write %s\n", path.c_str());
    std::exit(1);
}

Samples make(double seconds) { return Samples(size_t(seconds * kRate)); }

double peak_of(const Samples& s) {
    double p = 0;
    for (double v : s) p = std::max(p, std::fabs(v));
    return p;
}

void scale_to_peak(Samples& s, double peak) {
    double p = peak_of(s);
    if (p > 0) for (double& v : s) v *= peak / p;
}

// One-pole low-pass, for noise that should rumble rather than hiss.
void lowpass(Samples& s, double cutoff_hz) {
    double a = 1 - std::exp(-kTau * cutoff_hz / kRate), y = 0;
    for (double& v : s) v = y += a * (v - y);
}

// The complement of the low-pass: what is left above the cutoff.
void highpass(Samples& s, double cutoff_hz) {
    Samples low = s;
    lowpass(low, cutoff_hz);
    for (size_t i = 0; i < s.size(); ++i) s[i] -= low[i];
}

// Soft saturation: raises the body of a noisy burst toward its peak without
// the flat tops of clipping, so an explosion reads loud at a low volume.
void saturate(Samples& s, double drive) {
    double p = peak_of(s);
    if (p <= 0) return;
    for (double& v : s) v = std::tanh(drive * v / p);
}

void fade_ends(Samples& s) {  // no clicks at either end
    size_t n = std::min<size_t>(s.size() / 2, 64);
    for (size_t i = 0; i < n; ++i) s[i] *= i / double(n), s[s.size() - 1 - i] *= i / double(n);
}

void add(Samples& a, const Samples& b, double gain, size_t offset = 0) {
    for (size_t i = 0; offset + i < a.size() && i < b.size(); ++i) a[offset + i] += b[i] * gain;
}

void finish_effect(Samples& s, const std::string& path) {
    fade_ends(s);
    scale_to_peak(s, kEffectPeak);
    write_wav(path, s);
}

Samples sweep(double seconds, double f0, double f1, double square_mix, double decay) {
    Samples s = make(seconds);
    double ph = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        double t = i / double(s.size());
        double f = f0 * std::pow(f1 / f0, t);
        ph += f / kRate;
        double sine = std::sin(kTau * ph), sq = std::fmod(ph, 1.0) < 0.5 ? 1 : -1;
        s[i] = (sine * (1 - square_mix) + sq * square_mix) * std::exp(-decay * t);
    }
    return s;
}

// The rover's own blasts: a deep rumble with a falling thud under it and a
// metal clank on the hit, long and low.
Samples rover_blast(double seconds, uint32_t seed) {
    Samples s = make(seconds);
    Noise n{seed};
    for (double& v : s) v = n.next();
    lowpass(s, 420), lowpass(s, 900);
    double ph = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        double t = i / double(kRate), u = i / double(s.size());
        ph += (62 - 30 * u) / kRate;
        double clank = 0;
        for (double f : {310.0, 467.0, 733.0}) clank += std::sin(kTau * f * t) * std::exp(-t * 14);
        s[i] = (s[i] * 3.0 + 0.8 * std::sin(kTau * ph) * std::exp(-3 * u) + 0.25 * clank) * std::exp(-3.2 * u);
    }
    saturate(s, 2.5);
    return s;
}

// An alien bursting: a bright fizz and a warbling zap that falls fast; short.
Samples alien_blast(double seconds, uint32_t seed) {
    Samples s = make(seconds);
    Noise n{seed};
    for (double& v : s) v = n.next();
    highpass(s, 2500);
    double ph = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        double t = i / double(kRate), u = i / double(s.size());
        ph += (2400 * std::pow(300.0 / 2400.0, u)) / kRate;
        double warble = 0.6 + 0.4 * std::sin(kTau * 28 * t);
        double zap = (std::fmod(ph, 1.0) < 0.5 ? 1 : -1) * warble;
        s[i] = (s[i] * 1.6 * std::exp(-9 * u) + zap * 0.7 * std::exp(-4 * u));
    }
    saturate(s, 2.6);
    return s;
}

// A rock breaking: a crunch of short gravel cracks in a gravel hiss over a
// dry mid thud.
Samples rock_blast(double seconds, uint32_t seed) {
    Samples s = make(seconds);
    Noise n{seed};
    Samples grit = make(seconds);
    for (double& v : grit) v = n.next();
    highpass(grit, 700), lowpass(grit, 3000);
    // Cracks: 120 grains of 4-12 ms, packed toward the start.
    for (int g = 0; g < 120; ++g) {
        double at = std::pow((n.next() + 1) / 2, 2.0) * seconds * 0.75;
        size_t a = size_t(at * kRate), len = size_t((0.004 + 0.008 * (n.next() + 1) / 2) * kRate);
        double amp = 0.5 + 0.5 * (n.next() + 1) / 2;
        for (size_t i = 0; i < len && a + i < s.size(); ++i)
            s[a + i] += grit[a + i] * amp * std::exp(-double(i) / (len / 3.0)) * 3.0;
    }
    double ph = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        double u = i / double(s.size());
        ph += (150 - 70 * u) / kRate;
        s[i] = (s[i] + grit[i] * 0.8 + 1.5 * std::sin(kTau * ph) * std::exp(-8 * u)) * std::exp(-2.0 * u);
    }
    saturate(s, 6.0);
    return s;
}

// The music: a 16-bar loop in D minor at 112 beats per minute. The lead sings
// from the first beat; bass, a plucked arpeggio, a high bell and a hi-hat share
// the band so no one range carries the tune.
Samples tune() {
    const double bpm = 112, beat = 60.0 / bpm, bar = beat * 4;
    const int bars = 16;
    Samples s = make(bar * bars);
    auto hz = [](int midi) { return 440.0 * std::pow(2.0, (midi - 69) / 12.0); };
    // Partials 1..4 with their weights: a voice's timbre.
    auto note = [&](double start, double len, double f, double amp, const double (&partials)[4], double decay,
                    double vibrato) {
        size_t a = size_t(start * kRate), n = size_t(len * kRate);
        double ph = 0;
        for (size_t i = 0; i < n && a + i < s.size(); ++i) {
            double t = i / double(kRate);
            ph += f * (1 + vibrato * std::sin(kTau * 5.5 * t) * std::min(1.0, t * 4)) / kRate;
            double v = 0;
            for (int k = 0; k < 4; ++k) v += partials[k] * std::sin((k + 1) * kTau * ph);
            double release = std::min(1.0, (n - i) / (0.01 * kRate));
            double env = std::min(1.0, t * 300) * std::exp(-decay * t) * release;
            s[a + i] += v * env * amp;
        }
    };
    static const double kBass[4] = {1.0, 0.8, 0.5, 0.3};
    static const double kPluck[4] = {1.0, 0.4, 0.2, 0.1};
    static const double kLead[4] = {1.0, 0.5, 0.35, 0.15};
    static const double kBell[4] = {1.0, 0.0, 0.3, 0.0};
    // chord roots per two bars (Dm, Bb, C, A), with their minor/major thirds
    const int roots[4] = {50, 46, 48, 45};
    const int thirds[4] = {3, 4, 4, 4};
    // The lead: eight beats (two bars) per row, MIDI notes; 0 holds the note before.
    const int lead[8][8] = {
        {74, 0, 77, 76, 74, 0, 72, 74},  {70, 0, 0, 74, 72, 70, 69, 0},
        {72, 0, 76, 79, 77, 0, 76, 72},  {73, 0, 76, 0, 81, 79, 77, 76},
        {74, 77, 81, 0, 79, 77, 76, 74}, {77, 0, 74, 70, 72, 74, 77, 0},
        {79, 0, 76, 72, 76, 79, 84, 0},  {81, 79, 77, 76, 73, 0, 0, 0},
    };
    for (int b = 0; b < bars; ++b) {
        int ch = (b / 2) % 4;
        int root = roots[ch], third = thirds[ch];
        double t0 = b * bar;
        for (int q = 0; q < 8; ++q)  // eighth-note bass, an octave above its old rumble
            note(t0 + q * beat / 2, beat / 2, hz(root - 12 + (q % 4 == 3 ? 7 : 0)), 0.11, kBass, 5, 0);
        const int arp[8] = {0, third, 7, 12, 7, third, 0, 7};
        for (int q = 0; q < 8; ++q) note(t0 + q * beat / 2, beat / 2, hz(root + 12 + arp[q]), 0.09, kPluck, 8, 0);
        for (int q = 1; q < 8; q += 2)  // bell answers on the off-beats
            note(t0 + q * beat / 2, beat / 2, hz(root + 36 + arp[(q + b) % 8]), 0.035, kBell, 9, 0);
    }
    // The lead, note by note: a held note grows by the beats marked 0 after it.
    for (int row = 0; row < bars / 2; ++row)
        for (int i = 0; i < 8; ++i) {
            if (lead[row][i] == 0) continue;
            int len = 1;
            while (i + len < 8 && lead[row][i + len] == 0) ++len;
            note((row * 8 + i) * beat, len * beat * 0.95, hz(lead[row][i]), 0.12, kLead, 1.0, 0.006);
        }
    Noise n{99};
    Samples hat = make(0.06);
    for (int q = 0; q < bars * 8; ++q) {  // hi-hat on the eighths
        for (double& v : hat) v = n.next();
        highpass(hat, 6000);
        size_t a = size_t(q * beat / 2 * kRate);
        for (size_t i = 0; i < hat.size() && a + i < s.size(); ++i)
            s[a + i] += hat[i] * 0.25 * std::exp(-double(i) / 180.0) * (q % 2 ? 0.6 : 1);
    }
    // Level the loudness: a slow gain, following the RMS of 400 ms windows,
    // lifts the quiet stretches and tames the loud ones, so the effects can
    // rely on the tune's short-term level anywhere in it.
    double sum = 0;
    for (double v : s) sum += v * v;
    double rms = std::sqrt(sum / double(s.size()));
    const size_t hop = size_t(kRate * 0.2);
    std::vector<double> level;
    for (size_t a = 0; a < s.size(); a += hop) {
        double e = 0;
        size_t from = a >= hop ? a - hop : 0, to = std::min(s.size(), a + hop);
        for (size_t i = from; i < to; ++i) e += s[i] * s[i];
        level.push_back(std::sqrt(e / double(to - from)) + 1e-9);
    }
    for (size_t i = 0; i < s.size(); ++i) {
        double k = double(i) / double(hop);
        size_t k0 = std::min(level.size() - 1, size_t(k)), k1 = std::min(level.size() - 1, k0 + 1);
        double l = level[k0] + (level[k1] - level[k0]) * (k - double(k0));
        s[i] *= std::clamp(std::pow(rms / l, 0.7), 0.5, 2.0);
    }
    sum = 0;
    for (double v : s) sum += v * v;
    rms = std::sqrt(sum / double(s.size()));
    double gain = std::min(kTuneRms / rms, kTunePeakCeiling / peak_of(s));
    for (double& v : s) v *= gain;
    return s;
}

}  // namespace

void make_sounds(const std::string& media_dir, const std::string& tune_wav) {
    const std::string d = media_dir + "/sounds/";
    Samples fire = sweep(0.22, 1400, 260, 0.8, 3);
    finish_effect(fire, d + "PlayerFires.wav");
    Samples jump = sweep(0.32, 240, 820, 0.2, 2.5);
    finish_effect(jump, d + "PlayerJump.wav");
    Samples crash = rover_blast(1.0, 11);
    finish_effect(crash, d + "PlayerCrash.wav");
    Samples destroyed = rover_blast(1.5, 12);
    add(destroyed, rover_blast(1.0, 15), 0.7, size_t(0.3 * kRate));  // a second blast as the rover breaks up
    add(destroyed, sweep(1.5, 600, 60, 0.5, 2), 0.35);
    finish_effect(destroyed, d + "PlayerDestroyed.wav");
    Samples alien_fire = make(0.3);
    for (size_t i = 0; i < alien_fire.size(); ++i) {
        double t = i / double(kRate);
        double f = 900 - 1500 * t + 120 * std::sin(kTau * 30 * t);
        alien_fire[i] = std::sin(kTau * f * t) * std::exp(-7 * t);
    }
    finish_effect(alien_fire, d + "AlienFires.wav");
    Samples alien_dead = alien_blast(0.7, 13);
    finish_effect(alien_dead, d + "AlienDestroyed.wav");
    Samples rock = rock_blast(0.5, 14);
    finish_effect(rock, d + "RockDestroyed.wav");
    write_wav(tune_wav, tune());
}
