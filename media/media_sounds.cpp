// The seven sound effects and the music's PCM, synthesised from oscillators and
// seeded noise and written as 16-bit mono 22050 Hz RIFF/WAVE. The build turns the
// music PCM into MP3 with the lame encoder.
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

// Synthesises every effect and the tune as doubles nominally within -1 to 1, then converts to
// 16-bit only when writing. Generators return a fresh buffer, which make_sounds may mix with
// another, fades at both ends and hands to write_wav. The tune skips the fade and is scaled by its
// own peak instead. Noise seeds are fixed, and a failed write ends the program, so later sounds
// are not produced.
constexpr int kRate = 22050;
constexpr double kTau = 6.28318530717959;

using Samples = std::vector<double>;

// The state must never be 0: shifts and xors keep it at 0, and next() would return -1 for good.
// Any other seed gives values strictly between -1 and 1.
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
    // The RIFF size leaves out its own 8 bytes, so it is 36 header bytes plus the samples; the
    // whole header is 44 bytes.
    std::fwrite("RIFF", 1, 4, f), u32(36 + data), std::fwrite("WAVE", 1, 4, f);
    std::fwrite("fmt ", 1, 4, f), u32(16), u16(1), u16(1), u32(kRate), u32(kRate * 2), u16(2), u16(16);
    std::fwrite("data", 1, 4, f), u32(data);
    // Clamping comes first because a larger value could wrap in int16_t and flip sign. 0.5 becomes
    // 16000, and anything above 1 becomes 32000.
    for (double v : in) u16(uint16_t(int16_t(std::lround(std::clamp(v, -1.0, 1.0) * 32000))));
    return std::fclose(f) == 0;
}

void write_wav(const std::string& path, const Samples& in) {
    if (write_wav_file(path, in)) return;
    std::fprintf(stderr, "make_media: cannot write %s\n", path.c_str());
    std::exit(1);
}

Samples make(double seconds) { return Samples(size_t(seconds * kRate)); }

// One-pole low-pass, for noise that should rumble rather than hiss.
void lowpass(Samples& s, double cutoff_hz) {
    // A higher cutoff brings a nearer to 1, so y follows the input faster; 900 Hz gives about
    // 0.23.
    double a = 1 - std::exp(-kTau * cutoff_hz / kRate), y = 0;
    for (double& v : s) v = y += a * (v - y);
}

void fade_ends(Samples& s) {  // no clicks at either end
    // Taking at most half the length keeps the two ramps from overlapping, and an empty buffer
    // gives n = 0.
    size_t n = std::min<size_t>(s.size() / 2, 64);
    for (size_t i = 0; i < n; ++i) s[i] *= i / double(n), s[s.size() - 1 - i] *= i / double(n);
}

Samples sweep(double seconds, double f0, double f1, double square_mix, double decay) {
    Samples s = make(seconds);
    double ph = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        double t = i / double(s.size());
        // The glide is geometric, so f0 and f1 must both be above zero: 1400 to 260 passes about
        // 603 Hz halfway.
        double f = f0 * std::pow(f1 / f0, t);
        // Summing phase step by step keeps the wave continuous while the pitch moves.
        ph += f / kRate;
        double sine = std::sin(kTau * ph), sq = std::fmod(ph, 1.0) < 0.5 ? 1 : -1;
        s[i] = (sine * (1 - square_mix) + sq * square_mix) * std::exp(-decay * t) * 0.7;
    }
    return s;
}

// The noise is filtered before the thud is mixed in, so the cutoff does not dull the thud. Its
// pitch falls towards 40% of thud_hz, 70 to 28 Hz.
Samples boom(double seconds, double cutoff, double thud_hz, uint32_t seed) {
    Samples s = make(seconds);
    Noise n{seed};
    for (double& v : s) v = n.next();
    lowpass(s, cutoff);
    double ph = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        double t = i / double(s.size());
        ph += thud_hz * (1 - 0.6 * t) / kRate;
        s[i] = (s[i] * 2.2 + 0.6 * std::sin(kTau * ph) * std::exp(-6 * t)) * std::exp(-4.5 * t);
    }
    return s;
}

void add(Samples& a, const Samples& b, double gain) {
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) a[i] += b[i] * gain;
}

// The music: a 32-bar loop in D minor at 112 beats per minute, bass, a plucked
// arpeggio and a lead on top, with a soft noise shaker.
Samples tune() {
    const double bpm = 112, beat = 60.0 / bpm, bar = beat * 4;
    // lead is indexed by bar, so this must not exceed its 16 entries.
    const int bars = 16;
    Samples s = make(bar * bars);
    auto hz = [](int midi) { return 440.0 * std::pow(2.0, (midi - 69) / 12.0); };
    // chord roots per bar (Dm, Bb, C, A), with their minor/major thirds
    const int roots[4] = {50, 46, 48, 45};
    const int thirds[4] = {3, 4, 4, 4};
    const int lead[16] = {74, 77, 76, 74, 72, 74, 70, 69, 74, 77, 79, 81, 79, 77, 76, 73};
    auto note = [&](double start, double len, double f, double amp, double bright, double decay) {
        size_t a = size_t(start * kRate), n = size_t(len * kRate);
        double ph = 0;
        for (size_t i = 0; i < n && a + i < s.size(); ++i) {
            double t = i / double(kRate);
            ph += f / kRate;
            double v = std::sin(kTau * ph) + bright * std::sin(2 * kTau * ph) * 0.5 + bright * std::sin(3 * kTau * ph) * 0.25;
            // A 5 ms attack avoids a click. Decay here is per second, whereas in sweep it spans
            // the whole sound.
            double env = std::min(1.0, t * 200) * std::exp(-decay * t);
            s[a + i] += v * env * amp;
        }
    };
    for (int b = 0; b < bars; ++b) {
        // Each chord lasts two bars, so the four chords fill eight bars and play twice.
        int ch = (b / 2) % 4;
        int root = roots[ch], third = thirds[ch];
        double t0 = b * bar;
        for (int q = 0; q < 8; ++q)  // eighth-note bass
            note(t0 + q * beat / 2, beat / 2, hz(root - 12 + (q % 4 == 3 ? 7 : 0)), 0.22, 0.6, 6);
        // Over root 50 with third 3 this plays 62, 65, 69, 74, 69, 65, 62, 69.
        const int arp[8] = {0, third, 7, 12, 7, third, 0, 7};
        for (int q = 0; q < 8; ++q) note(t0 + q * beat / 2, beat / 2, hz(root + 12 + arp[q]), 0.07, 0.3, 9);
        if (b >= 4) note(t0, bar * 0.9, hz(lead[b]), 0.09, 0.15, 1.2);
        // The answering note reads five entries ahead and wraps: bar 11 plays lead[0], which the
        // line above never reaches.
        if (b >= 4) note(t0 + beat * 2.5, beat, hz(lead[(b + 5) % 16]), 0.06, 0.15, 2.0);
    }
    Noise n{99};
    for (int q = 0; q < bars * 8; ++q) {  // shaker on the eighths
        size_t a = size_t(q * beat / 2 * kRate);
        for (size_t i = 0; i < 1200 && a + i < s.size(); ++i)
            s[a + i] += n.next() * 0.05 * std::exp(-double(i) / 250.0) * (q % 2 ? 0.6 : 1);
    }
    double peak = 0;
    for (double v : s) peak = std::max(peak, std::fabs(v));
    // Layered notes can add up past 1, so the loudest sample is scaled to 0.8 rather than left to
    // the clamp.
    for (double& v : s) v *= 0.8 / peak;
    return s;
}

}  // namespace

// The sounds directory must already exist, since fopen does not create it.
void make_sounds(const std::string& media_dir, const std::string& tune_wav) {
    const std::string d = media_dir + "/sounds/";
    Samples fire = sweep(0.22, 1400, 260, 0.45, 5);
    fade_ends(fire), write_wav(d + "PlayerFires.wav", fire);
    Samples jump = sweep(0.32, 240, 820, 0.2, 2.5);
    fade_ends(jump), write_wav(d + "PlayerJump.wav", jump);
    Samples crash = boom(1.0, 900, 70, 11);
    fade_ends(crash), write_wav(d + "PlayerCrash.wav", crash);
    Samples destroyed = boom(1.5, 700, 55, 12);
    // Mixed in before the fade, so both layers reach zero at the ends.
    add(destroyed, sweep(1.5, 600, 60, 0.5, 2), 0.35);
    fade_ends(destroyed), write_wav(d + "PlayerDestroyed.wav", destroyed);
    Samples alien_fire = make(0.3);
    for (size_t i = 0; i < alien_fire.size(); ++i) {
        double t = i / double(kRate);
        // Phase is f * t rather than a running sum, so the heard pitch drops twice as fast as f:
        // wobble aside, at 0.2 s f is 600 but the tone is at 300 Hz.
        double f = 900 - 1500 * t + 120 * std::sin(kTau * 30 * t);
        alien_fire[i] = std::sin(kTau * f * t) * std::exp(-7 * t) * 0.6;
    }
    fade_ends(alien_fire), write_wav(d + "AlienFires.wav", alien_fire);
    Samples alien_dead = boom(0.7, 2200, 140, 13);
    add(alien_dead, sweep(0.7, 1200, 150, 0.7, 3), 0.3);
    fade_ends(alien_dead), write_wav(d + "AlienDestroyed.wav", alien_dead);
    Samples rock = boom(0.5, 1500, 90, 14);
    fade_ends(rock), write_wav(d + "RockDestroyed.wav", rock);
    write_wav(tune_wav, tune());
}
