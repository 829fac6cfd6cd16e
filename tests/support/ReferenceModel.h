// A plain model of the workbench, written from its rules alone and kept as
// simple as they are: one cell at a time, fresh buffers for every level, a
// sum rounded to single precision by an argument that does not rest on the
// double sum being exact. The core tests and the fuzz target compare the
// real workbench with it after every step. Standard C++ only.
#pragma once

#include "workbench/Workbench.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace reference {

// Colour value / 65793, bits 24-31 ignored.
std::uint8_t GrayOf(std::uint32_t colour);
// The integer part toward zero, modulo 256; NaN and integer parts outside
// the signed 64-bit range give 0.
std::uint8_t CoefByte(float value);
// (a + b) * scale rounded once to single precision (scale 1 or 0.5).
float RoundedSum(float a, float b, double scale);

struct Bench {
    int H = 512, W = 512;
    std::size_t capacity = 0; // GrayPlaneRows x GrayPlaneCols: the smallest byte plane
    std::vector<std::uint8_t> gray;
    std::vector<float> coef;
    int rows = 0, cols = 0;

    bool Has() const { return !coef.empty(); }
    float& C(int r, int k) { return coef[std::size_t(r) * 2 * std::size_t(W) + std::size_t(k)]; }

    // A picture of h x w colour values, row-major.
    void Open(int h, int w, const std::vector<std::uint32_t>& colours);
    void Reset(const std::vector<std::uint32_t>& colours);
    // "HAAR": the level, the bytes, then the region halved.
    void Forward();
    // "-HAAR": false (and nothing changes) when the doubled region would not fit.
    bool Inverse();
    void Convert();
};

// Empty when the workbench holds exactly what the model holds (sizes,
// region, both planes bit for bit, the whole byte plane); else the first
// difference, in words.
std::string Difference(const vantorel::Workbench& real, const Bench& model);

} // namespace reference
