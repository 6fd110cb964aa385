// The shipped sounds, decoded, against the levels the game plays them at:
// effects at a quarter volume over full-volume music must peak near full scale
// without touching it, the explosions must tell their sources apart, and the
// tune must start its melody at once and spread its energy over the band.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "game_harness.h"
#include "tests/support/temp_folder.h"

namespace {

using namespace harness;

constexpr double kRate = 22050;

// 16-bit mono PCM of a RIFF/WAVE file as -1..1; empty when it is not one.
std::vector<double> read_wav(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<double> pcm;
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0) return pcm;
    for (size_t p = 12; p + 8 <= bytes.size();) {
        uint32_t len;
        std::memcpy(&len, &bytes[p + 4], 4);
        if (std::memcmp(&bytes[p], "data", 4) == 0) {
            size_t n = std::min<size_t>(len, bytes.size() - p - 8) / 2;
            for (size_t i = 0; i < n; ++i) {
                int16_t v;
                std::memcpy(&v, &bytes[p + 8 + 2 * i], 2);
                pcm.push_back(v / 32768.0);
            }
            break;
        }
        p += 8 + len + (len & 1);
    }
    return pcm;
}

std::vector<double> decoded_tune() {
    TempFolder tmp;
    const std::string out = tmp / "tune.wav";
    if (std::system(("lame --quiet --decode '" + media_dir() + "/music/tune.mp3' '" + out + "'").c_str()) != 0) return {};
    return read_wav(out);
}

double peak(const std::vector<double>& s) {
    double p = 0;
    for (double v : s) p = std::max(p, std::fabs(v));
    return p;
}

double energy(const std::vector<double>& s, size_t from = 0, size_t to = SIZE_MAX) {
    double e = 0;
    for (size_t i = from; i < std::min(to, s.size()); ++i) e += s[i] * s[i];
    return e;
}

double db(double ratio) { return 20 * std::log10(ratio); }

// A second-order Butterworth section (low- or high-pass), run in place.
void biquad(std::vector<double>& s, double cutoff, bool high) {
    const double w = 2 * M_PI * cutoff / kRate, alpha = std::sin(w) / std::sqrt(2.0), c = std::cos(w);
    double b0 = high ? (1 + c) / 2 : (1 - c) / 2, b1 = high ? -(1 + c) : 1 - c, b2 = b0;
    const double a0 = 1 + alpha, a1 = -2 * c, a2 = 1 - alpha;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (double& v : s) {
        double y = (b0 * v + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2) / a0;
        x2 = x1, x1 = v, y2 = y1, y1 = y;
        v = y;
    }
}

// Mean frequency of a sound, from the energy of its slope against its own:
// a low rumble moves slowly, a fizz fast.
double mean_frequency(const std::vector<double>& s) {
    double d = 0;
    for (size_t i = 1; i < s.size(); ++i) d += (s[i] - s[i - 1]) * (s[i] - s[i - 1]);
    return kRate / (2 * M_PI) * std::sqrt(d / energy(s));
}

const char* const kEffects[] = {"PlayerFires", "PlayerJump", "PlayerCrash", "PlayerDestroyed",
                                "AlienFires", "AlienDestroyed", "RockDestroyed"};

TEST(MediaLevelsTest, EveryEffectPeaksWithinThreeDecibelsOfFullScaleWithoutReachingIt) {
    for (const char* name : kEffects) {
        std::vector<double> s = read_wav(media_dir() + "/sounds/" + name + ".wav");
        ASSERT_FALSE(s.empty()) << name;
        double p = peak(s);
        EXPECT_LT(p, 32767 / 32768.0) << name;  // no sample at full scale
        // Nor clipped below it: a hard limit leaves flat tops, runs of
        // samples held at the peak.
        int held = 0, longest = 0;
        for (size_t i = 0; i < s.size(); ++i) {
            held = std::fabs(s[i]) >= p - 1.5 / 32768 ? held + 1 : 0;
            longest = std::max(longest, held);
        }
        EXPECT_LT(longest, 3) << name;
        EXPECT_GT(db(p), -3.0) << name;
    }
}

TEST(MediaLevelsTest, ExplosionsOfAlienRockAndRoverSoundApart) {
    struct Blast {
        const char* name;
        double hz, seconds;
    };
    std::vector<Blast> blasts;
    for (const char* name : {"AlienDestroyed", "RockDestroyed", "PlayerCrash"}) {
        std::vector<double> s = read_wav(media_dir() + "/sounds/" + name + ".wav");
        ASSERT_FALSE(s.empty()) << name;
        blasts.push_back({name, mean_frequency(s), s.size() / kRate});
    }
    // Each pair differs by a third in pitch, or by a third in length.
    for (size_t a = 0; a < blasts.size(); ++a)
        for (size_t b = a + 1; b < blasts.size(); ++b) {
            double pitch = std::max(blasts[a].hz, blasts[b].hz) / std::min(blasts[a].hz, blasts[b].hz);
            double length = std::max(blasts[a].seconds, blasts[b].seconds) / std::min(blasts[a].seconds, blasts[b].seconds);
            EXPECT_TRUE(pitch >= 1.33 || length >= 1.33)
                << blasts[a].name << " " << blasts[a].hz << " Hz against " << blasts[b].name << " " << blasts[b].hz << " Hz";
        }
}

TEST(MediaLevelsTest, TuneSpreadsItsEnergyAndStaysUnderTheEffects) {
    std::vector<double> tune = decoded_tune();
    ASSERT_GT(tune.size(), size_t(kRate * 20));
    EXPECT_LT(peak(tune), 32767 / 32768.0);
    std::vector<double> low = tune, high = tune;
    biquad(low, 150, false), biquad(low, 150, false);
    biquad(high, 1200, true), biquad(high, 1200, true);
    double total = energy(tune);
    EXPECT_LT(energy(low) / total, 0.5);
    EXPECT_GT(db(std::sqrt(energy(high) / total)), -20.0);  // the top of the band is heard too
    // Level: the effects play at a quarter volume (-12 dB) and peak near full
    // scale; the tune's RMS stays well below where they land.
    double rms = std::sqrt(total / tune.size());
    EXPECT_LT(db(rms), -24.0);
    EXPECT_GT(db(rms), -32.0);
}

TEST(MediaLevelsTest, MelodyEntersWithinTwoSeconds) {
    std::vector<double> tune = decoded_tune();
    ASSERT_GT(tune.size(), size_t(kRate * 20));
    // The melody's band, above the bass and the arpeggio's roots.
    biquad(tune, 550, true), biquad(tune, 550, true), biquad(tune, 2500, false);
    const size_t window = size_t(kRate / 20);
    std::vector<double> levels;
    for (size_t a = 0; a + window <= tune.size(); a += window) levels.push_back(std::sqrt(energy(tune, a, a + window) / window));
    std::vector<double> sorted = levels;
    std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
    const double median = sorted[sorted.size() / 2];
    size_t onset = 0;
    while (onset < levels.size() && levels[onset] < 0.5 * median) ++onset;
    EXPECT_LT(onset * window / kRate, 2.0);
}

}  // namespace
