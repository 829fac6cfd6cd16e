// The lab layer's own lifting machinery, shared by the 5/3 and 9/7 wavelets
// (not for use outside lab/): one lifting step over a line of samples with
// whole-sample symmetric extension, the same step over a block's rows at
// once (a column pass, every column in one sweep), the split of a lifted
// line into its low (even) and high (odd) samples and the merge back, and
// the levels of a 2-D transform over a plane.
//
// Whole-sample symmetric extension mirrors about the end samples
// themselves: x[-1] = x[1] and x[n] = x[n-2]. Mirroring keeps a sample's
// parity, so a step on the odd samples reads even ones and the other way
// round, also at the ends. A line of one sample is left as it is (JPEG 2000
// passes a lone sample of an even index through unchanged).
//
// A transform is given as a callable `steps(lift)` that calls
// lift(parity, f) once per lifting step, f(x, left, right) giving the new
// value of a sample of that parity from its own and its two neighbours'.
#pragma once

#include "lab/Subbands.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vantorel::lab::lifting {

template <class T, class F> void LiftLine(T* x, std::size_t n, std::size_t parity, F f)
{
    if (n < 2)
        return;
    for (std::size_t i = parity; i < n; i += 2)
        x[i] = f(x[i], x[i == 0 ? 1 : i - 1], x[i + 1 < n ? i + 1 : n - 2]);
}

// n samples, each a row of `width` cells `stride` apart.
template <class T, class F>
void LiftRows(T* plane, std::size_t stride, std::size_t n, std::size_t width, std::size_t parity, F f)
{
    if (n < 2)
        return;
    for (std::size_t i = parity; i < n; i += 2) {
        T* x = plane + i * stride;
        const T* a = plane + (i == 0 ? 1 : i - 1) * stride;
        const T* b = plane + (i + 1 < n ? i + 1 : n - 2) * stride;
        for (std::size_t c = 0; c < width; ++c)
            x[c] = f(x[c], a[c], b[c]);
    }
}

// Even samples to the front (ceil(n / 2) of them), odd ones after.
template <class T> void SplitLine(T* x, std::size_t n, std::vector<T>& scratch)
{
    scratch.resize(n / 2);
    for (std::size_t k = 0; 2 * k + 1 < n; ++k)
        scratch[k] = x[2 * k + 1];
    for (std::size_t k = 0; 2 * k < n; ++k)
        x[k] = x[2 * k];
    for (std::size_t k = 0; k < n / 2; ++k)
        x[n - n / 2 + k] = scratch[k];
}

template <class T> void MergeLine(T* x, std::size_t n, std::vector<T>& scratch)
{
    const std::size_t low = n - n / 2;
    scratch.assign(x + low, x + n);
    for (std::size_t k = low; k-- > 0;)
        x[2 * k] = x[k];
    for (std::size_t k = 0; k < n / 2; ++k)
        x[2 * k + 1] = scratch[k];
}

// The same for n rows of `width` cells: even rows to the top.
template <class T> void SplitRows(T* plane, std::size_t stride, std::size_t n, std::size_t width, std::vector<T>& scratch)
{
    scratch.resize(n / 2 * width);
    for (std::size_t k = 0; 2 * k + 1 < n; ++k)
        std::copy_n(plane + (2 * k + 1) * stride, width, scratch.begin() + std::ptrdiff_t(k * width));
    for (std::size_t k = 1; 2 * k < n; ++k)
        std::copy_n(plane + 2 * k * stride, width, plane + k * stride);
    for (std::size_t k = 0; k < n / 2; ++k)
        std::copy_n(scratch.begin() + std::ptrdiff_t(k * width), width, plane + (n - n / 2 + k) * stride);
}

template <class T> void MergeRows(T* plane, std::size_t stride, std::size_t n, std::size_t width, std::vector<T>& scratch)
{
    const std::size_t low = n - n / 2;
    scratch.resize(n / 2 * width);
    for (std::size_t k = 0; k < n / 2; ++k)
        std::copy_n(plane + (low + k) * stride, width, scratch.begin() + std::ptrdiff_t(k * width));
    for (std::size_t k = low; k-- > 1;)
        std::copy_n(plane + k * stride, width, plane + 2 * k * stride);
    for (std::size_t k = 0; k < n / 2; ++k)
        std::copy_n(scratch.begin() + std::ptrdiff_t(k * width), width, plane + (2 * k + 1) * stride);
}

// `levels` levels over a height x width plane (row stride `width`), each on
// the block of means the last one left: down the columns first, then along
// the rows, as JPEG 2000 orders the two passes.
template <class T, class Steps>
void Analyze(T* plane, std::int32_t height, std::int32_t width, std::int32_t levels, Steps steps)
{
    const std::size_t stride = std::size_t(width);
    std::vector<T> scratch;
    for (std::int32_t level = 1; level <= levels; ++level) {
        const std::size_t rows = std::size_t(LowSideAfter(height, level - 1));
        const std::size_t cols = std::size_t(LowSideAfter(width, level - 1));
        if (rows >= 2) {
            steps([&](std::size_t parity, auto f) { LiftRows(plane, stride, rows, cols, parity, f); });
            SplitRows(plane, stride, rows, cols, scratch);
        }
        if (cols >= 2)
            for (std::size_t r = 0; r < rows; ++r) {
                T* line = plane + r * stride;
                steps([&](std::size_t parity, auto f) { LiftLine(line, cols, parity, f); });
                SplitLine(line, cols, scratch);
            }
    }
}

// The inverse of Analyze, given the inverse steps: the rows, then the columns,
// from the deepest level.
template <class T, class Steps>
void Synthesize(T* plane, std::int32_t height, std::int32_t width, std::int32_t levels, Steps steps)
{
    const std::size_t stride = std::size_t(width);
    std::vector<T> scratch;
    for (std::int32_t level = levels; level >= 1; --level) {
        const std::size_t rows = std::size_t(LowSideAfter(height, level - 1));
        const std::size_t cols = std::size_t(LowSideAfter(width, level - 1));
        if (cols >= 2)
            for (std::size_t r = 0; r < rows; ++r) {
                T* line = plane + r * stride;
                MergeLine(line, cols, scratch);
                steps([&](std::size_t parity, auto f) { LiftLine(line, cols, parity, f); });
            }
        if (rows >= 2) {
            MergeRows(plane, stride, rows, cols, scratch);
            steps([&](std::size_t parity, auto f) { LiftRows(plane, stride, rows, cols, parity, f); });
        }
    }
}

// The norm of the synthesis function of `band`: the 2-D inverse of a unit
// coefficient is the product of the 1-D inverse along the rows and the 1-D
// inverse down the columns (each pass is linear and works along one
// direction alone), so its norm is the product of their two norms. Each is
// the inverse of a unit at the middle of the band's half of its level, on a
// line as long as the picture's side, with the same edges as the picture.
template <class Steps>
double SynthesisNorm(const DyadicBand& band, std::int32_t height, std::int32_t width, Steps inverseSteps)
{
    const auto norm1d = [&](std::int32_t length, Half half) {
        std::vector<double> x(std::size_t(std::max(length, 0)), 0.0), scratch;
        const std::int32_t side = LowSideAfter(length, band.level - 1);
        const std::int32_t low = side - side / 2;
        const std::int32_t begin = half == Half::Low ? 0 : low, end = half == Half::Low ? low : side;
        if (begin >= end)
            return 0.0;
        x[std::size_t(begin + (end - begin) / 2)] = 1.0;
        // The levels below the band's hold zeros, and zeros give zeros.
        for (std::int32_t level = band.level; level >= 1; --level) {
            const std::size_t n = std::size_t(LowSideAfter(length, level - 1));
            if (n < 2)
                continue;
            MergeLine(x.data(), n, scratch);
            inverseSteps([&](std::size_t parity, auto f) { LiftLine(x.data(), n, parity, f); });
        }
        double squares = 0;
        for (const double v : x)
            squares += v * v;
        return std::sqrt(squares);
    };
    return norm1d(width, band.alongRows) * norm1d(height, band.downColumns);
}

} // namespace vantorel::lab::lifting
