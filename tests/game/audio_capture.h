// Finding known sounds in a captured output: normalised cross-correlation by
// FFT locates each copy of a template (an effect's first samples, the tune's
// first second) in the mix, with the gain it was played at, so the levels of
// music and effects can be compared in what the player actually hears.
#pragma once

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

namespace capture {

using Signal = std::vector<double>;

inline void fft(std::vector<std::complex<double>>& a, bool inverse) {
    const size_t n = a.size();
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1) {
        const double ang = 2 * M_PI / double(len) * (inverse ? 1 : -1);
        const std::complex<double> wl(std::cos(ang), std::sin(ang));
        for (size_t i = 0; i < n; i += len) {
            std::complex<double> w(1);
            for (size_t k = 0; k < len / 2; ++k, w *= wl) {
                std::complex<double> u = a[i + k], v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
            }
        }
    }
    if (inverse)
        for (auto& v : a) v /= double(n);
}

// c[t] = sum_i x[t + i] * e[i] for every t where the template fits.
inline Signal correlate(const Signal& x, const Signal& e) {
    size_t n = 1;
    while (n < x.size() + e.size()) n <<= 1;
    std::vector<std::complex<double>> fx(n), fe(n);
    for (size_t i = 0; i < x.size(); ++i) fx[i] = x[i];
    for (size_t i = 0; i < e.size(); ++i) fe[i] = e[i];
    fft(fx, false), fft(fe, false);
    for (size_t i = 0; i < n; ++i) fx[i] *= std::conj(fe[i]);
    fft(fx, true);
    Signal c(x.size() >= e.size() ? x.size() - e.size() + 1 : 0);
    for (size_t t = 0; t < c.size(); ++t) c[t] = fx[t].real();
    return c;
}

inline double energy(const Signal& s, size_t from, size_t to) {
    double sum = 0;
    for (size_t i = from; i < std::min(to, s.size()); ++i) sum += s[i] * s[i];
    return sum;
}

inline double rms(const Signal& s, size_t from, size_t to) {
    to = std::min(to, s.size());
    return to > from ? std::sqrt(energy(s, from, to) / double(to - from)) : 0.0;
}

struct Match {
    size_t at;    // first sample of the copy
    double gain;  // amplitude it was played at, by least squares
    double score; // normalised correlation, 1 = the template alone
};

// Every copy of `e` in `x` whose normalised correlation passes `threshold`,
// at least the template's length apart (the best of each neighbourhood).
inline std::vector<Match> find_copies(const Signal& x, const Signal& e, double threshold) {
    std::vector<Match> found;
    const Signal c = correlate(x, e);
    const double ee = energy(e, 0, e.size());
    if (c.empty() || ee <= 0) return found;
    std::vector<double> prefix(x.size() + 1, 0.0);
    for (size_t i = 0; i < x.size(); ++i) prefix[i + 1] = prefix[i] + x[i] * x[i];
    Signal score(c.size());
    for (size_t t = 0; t < c.size(); ++t) {
        const double ex = prefix[t + e.size()] - prefix[t];
        score[t] = ex > 0 ? c[t] / std::sqrt(ee * ex) : 0.0;
    }
    for (size_t t = 0; t < score.size(); ++t) {
        if (score[t] < threshold) continue;
        size_t best = t;
        for (size_t u = t; u < std::min(score.size(), t + e.size()); ++u)
            if (score[u] > score[best]) best = u;
        found.push_back({best, c[best] / ee, score[best]});
        t = best + e.size();
    }
    return found;
}

}  // namespace capture
