// Finding known sounds in a captured output: normalised cross-correlation by
// FFT locates each copy of a template (an effect's first samples, the tune's
// first second) in the mix, with the gain it was played at, so the levels of
// music and effects can be compared in what the player actually hears.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace capture {

using Signal = std::vector<double>;

// In place, n a power of two, on real and imaginary parts apart, with the
// twiddle factors from a table: the sanitizer pass runs this unoptimised on a
// million points, where std::complex's calls and a running twiddle product
// cost seven times as much.
inline void fft(std::vector<double>& re, std::vector<double>& im, bool inverse) {
    const size_t n = re.size();
    double* r = re.data();
    double* m = im.data();
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) {
            const double ri = r[i], mi = m[i];
            r[i] = r[j], m[i] = m[j];
            r[j] = ri, m[j] = mi;
        }
    }
    std::vector<double> cos_table(n / 2), sin_table(n / 2);
    for (size_t k = 0; k < n / 2; ++k) {
        const double angle = 2 * M_PI * double(k) / double(n);
        cos_table[k] = std::cos(angle);
        sin_table[k] = inverse ? std::sin(angle) : -std::sin(angle);
    }
    const double* wr = cos_table.data();
    const double* wi = sin_table.data();
    for (size_t len = 2, step = n / 2; len <= n; len <<= 1, step >>= 1) {
        const size_t half = len / 2;
        for (size_t i = 0; i < n; i += len)
            for (size_t k = 0, w = 0; k < half; ++k, w += step) {
                const size_t a = i + k, b = a + half;
                const double vr = r[b] * wr[w] - m[b] * wi[w], vi = r[b] * wi[w] + m[b] * wr[w];
                r[b] = r[a] - vr, m[b] = m[a] - vi;
                r[a] += vr, m[a] += vi;
            }
    }
    if (inverse)
        for (size_t i = 0; i < n; ++i) r[i] /= double(n), m[i] /= double(n);
}

// c[t] = sum_i x[t + i] * e[i] for every t where the template fits. Both are
// real, so one transform of x + i e carries both spectra: X[k] = (Z[k] +
// conj Z[n-k]) / 2 and E[k] = (Z[k] - conj Z[n-k]) / 2i. Bins k and n-k are
// turned into X conj E together, in place.
inline Signal correlate(const Signal& x, const Signal& e) {
    size_t n = 1;
    while (n < x.size() + e.size()) n <<= 1;
    std::vector<double> zr(x), zi(e);
    zr.resize(n), zi.resize(n);
    fft(zr, zi, false);
    auto product = [&](size_t k, size_t j, double& re, double& im) {
        const double xr = (zr[k] + zr[j]) / 2, xi = (zi[k] - zi[j]) / 2;  // X[k]
        const double er = (zi[k] + zi[j]) / 2, ei = (zr[j] - zr[k]) / 2;  // E[k]
        re = xr * er + xi * ei;
        im = xi * er - xr * ei;
    };
    for (size_t k = 0; k <= n / 2; ++k) {
        const size_t j = (n - k) & (n - 1);
        double kr, ki, jr, ji;
        product(k, j, kr, ki);
        product(j, k, jr, ji);
        zr[k] = kr, zi[k] = ki;
        zr[j] = jr, zi[j] = ji;
    }
    fft(zr, zi, true);
    zr.resize(x.size() >= e.size() ? x.size() - e.size() + 1 : 0);
    return zr;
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
