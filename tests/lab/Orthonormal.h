// An orthonormal 2-D Haar transform in double, written for the lab's tests
// apart from the program's kernels: what PyWavelets' wavedec2(x, "haar")
// holds, on sizes that 2^levels divides. Each 2 x 2 block p q / s t of a
// level's means gives (p+q+s+t)/2, (p-q+s-t)/2 (HL), (p+q-s-t)/2 (LH) and
// (p-q-s+t)/2 (HH); the inverse puts the block back.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace ortho {

struct Coefficient {
    std::string band; // "HL2", "HH1", "LL3"
    int level = 0;
    double value = 0;
    bool detail = true;
};

// The transform of a height x width picture (row by row): the last means,
// then the details of each level.
struct Transform {
    int h = 0, w = 0, levels = 0;
    std::vector<double> ll;                 // (h >> levels) x (w >> levels)
    // details[j - 1]: level j's HL, LH, HH, each (h >> j) x (w >> j), row by row.
    std::vector<std::vector<double>> hl, lh, hh;
};

inline Transform Forward(const std::vector<double>& picture, int h, int w, int levels)
{
    Transform t{h, w, levels, picture, {}, {}, {}};
    int rows = h, cols = w;
    for (int j = 1; j <= levels; ++j) {
        const int hr = rows / 2, hc = cols / 2;
        std::vector<double> ll(std::size_t(hr * hc)), hl(ll.size()), lh(ll.size()), hh(ll.size());
        for (int i = 0; i < hr; ++i)
            for (int k = 0; k < hc; ++k) {
                const auto at = [&](int r, int c) { return t.ll[std::size_t(r * cols + c)]; };
                const double p = at(2 * i, 2 * k), q = at(2 * i, 2 * k + 1), s = at(2 * i + 1, 2 * k),
                             u = at(2 * i + 1, 2 * k + 1);
                const std::size_t o = std::size_t(i * hc + k);
                ll[o] = (p + q + s + u) / 2;
                hl[o] = (p - q + s - u) / 2;
                lh[o] = (p + q - s - u) / 2;
                hh[o] = (p - q - s + u) / 2;
            }
        t.ll = ll;
        t.hl.push_back(hl);
        t.lh.push_back(lh);
        t.hh.push_back(hh);
        rows = hr;
        cols = hc;
    }
    return t;
}

inline std::vector<double> Inverse(const Transform& t)
{
    std::vector<double> x = t.ll;
    for (int j = t.levels; j >= 1; --j) {
        const int hr = t.h >> j, hc = t.w >> j, cols = 2 * hc;
        std::vector<double> y(std::size_t(4 * hr * hc));
        for (int i = 0; i < hr; ++i)
            for (int k = 0; k < hc; ++k) {
                const std::size_t o = std::size_t(i * hc + k);
                const double a = x[o], b = t.hl[std::size_t(j - 1)][o], c = t.lh[std::size_t(j - 1)][o],
                             d = t.hh[std::size_t(j - 1)][o];
                y[std::size_t((2 * i) * cols + 2 * k)] = (a + b + c + d) / 2;
                y[std::size_t((2 * i) * cols + 2 * k + 1)] = (a - b + c - d) / 2;
                y[std::size_t((2 * i + 1) * cols + 2 * k)] = (a + b - c - d) / 2;
                y[std::size_t((2 * i + 1) * cols + 2 * k + 1)] = (a - b - c + d) / 2;
            }
        x = y;
    }
    return x;
}

// Every detail coefficient, by reference, with its level.
template <class F> void ForEachDetail(Transform& t, F&& f)
{
    for (int j = 1; j <= t.levels; ++j)
        for (auto* band : {&t.hl[std::size_t(j - 1)], &t.lh[std::size_t(j - 1)], &t.hh[std::size_t(j - 1)]})
            for (double& v : *band)
                f(v, j);
}

inline double Psnr(const std::vector<double>& x, const std::vector<std::uint8_t>& reference)
{
    double squares = 0;
    for (std::size_t i = 0; i < x.size(); ++i)
        squares += (x[i] - reference[i]) * (x[i] - reference[i]);
    const double mse = squares / double(x.size());
    return mse > 0 ? 10 * std::log10(255.0 * 255.0 / mse) : INFINITY;
}

} // namespace ortho
