/*
 * Replays the workbench's wavelet steps in plain loops and reports where a real workbench differs.
 * Open sizes the planes and calls Reset to fill them; Forward and Inverse then rework the region
 * rows x cols of the float plane and call Convert, which derives the bytes from it. The float
 * plane has twice the picture's height and width, so its rows are 2 * W cells apart, while the
 * byte plane packs rows W apart. Sums in both transforms go through RoundedSum, because Difference
 * compares floats by their bits.
 */
#include "support/ReferenceModel.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace reference {

// 65793 is 0x010101, so a gray colour gives back its level: 0x070707 / 65793 = 7. The largest
// masked value, 0xFFFFFF, gives 255, so the result fits a byte.
std::uint8_t GrayOf(std::uint32_t colour)
{
    return std::uint8_t((colour & 0xFFFFFFu) / 65793u);
}

std::uint8_t CoefByte(float value)
{
    // NaN fails both range comparisons below and would reach the integer cast, which is undefined
    // for it.
    if (std::isnan(value))
        return 0;
    const long double t = std::trunc(static_cast<long double>(value));
    // Tested before the cast, since converting a value outside the range is undefined. Infinities
    // end here too.
    if (t < -9223372036854775808.0L || t > 9223372036854775807.0L)
        return 0;
    // The remainder takes the sign of the dividend, so negatives are lifted by 256: -1.5 truncates
    // to -1 and gives 255, while 300 gives 44.
    long long m = static_cast<long long>(t) % 256;
    if (m < 0)
        m += 256;
    return std::uint8_t(m);
}

// TwoSum keeps what the double sum loses when the exponents lie far apart,
// and decides the one case where it matters: a double sum exactly halfway
// between two floats.
float RoundedSum(float a, float b, double scale)
{
    const double x = a, y = b;
    const double hi = x + y;
    const double yy = hi - x;
    // For 1 + 2^-60, hi is 1 and yy is 0, so lo comes out as the lost 2^-60.
    const double lo = (x - (hi - yy)) + (y - yy);
    const double s = hi * scale, e = lo * scale;
    const float f = float(s);
    // With no residue the conversion to float was the only rounding. If s is itself a float, the
    // residue is too small to reach a neighbour.
    if (e == 0 || double(f) == s || std::isinf(f))
        return f;
    const float below = double(f) < s ? f : std::nextafter(f, -INFINITY);
    const float above = std::nextafter(below, INFINITY);
    // The midpoint of two neighbouring floats is exact in double, so equality is a true test for a
    // tie; the residue's sign then picks the side.
    if (s == (double(below) + double(above)) / 2)
        return e > 0 ? above : below;
    return f;
}

// Set capacity before calling: it is read here to size the byte plane. H and W come before Reset,
// which indexes by them.
void Bench::Open(int h, int w, const std::vector<std::uint32_t>& colours)
{
    H = h;
    W = w;
    gray.assign(std::max(std::size_t(h) * std::size_t(w), capacity), 0);
    coef.assign(4 * std::size_t(h) * std::size_t(w), 0.0f);
    Reset(colours);
    rows = h;
    cols = w;
}

// Needs at least H * W colours. It rewrites only the picture's corner of the float plane and
// leaves rows and cols alone, so the region stays as small as earlier levels made it.
void Bench::Reset(const std::vector<std::uint32_t>& colours)
{
    for (int i = 0; i < H; ++i)
        for (int j = 0; j < W; ++j) {
            const std::uint8_t g = GrayOf(colours[std::size_t(i) * std::size_t(W) + std::size_t(j)]);
            gray[std::size_t(i) * std::size_t(W) + std::size_t(j)] = g;
            C(i, j) = float(g);
        }
}

// Covers the whole picture, not just the region. Bytes past H * W keep the zeros from Open.
void Bench::Convert()
{
    for (int i = 0; i < H; ++i)
        for (int j = 0; j < W; ++j)
            gray[std::size_t(i) * std::size_t(W) + std::size_t(j)] = CoefByte(C(i, j));
}

void Bench::Forward()
{
    const std::size_t R = std::size_t(rows), K = std::size_t(cols);
    std::vector<float> in(R * K), mid(R * K, 0.0f), out(R * K, 0.0f);
    for (std::size_t r = 0; r < R; ++r)
        for (std::size_t k = 0; k < K; ++k)
            in[r * K + k] = C(int(r), int(k));
    // With an odd side the last column or row has no partner and ends as zeros: for K = 5,
    // averages go to 0 and 1, half differences to 2 and 3, and 4 stays 0.
    const std::size_t hc = K / 2, hr = R / 2;
    for (std::size_t r = 0; r < R; ++r)
        for (std::size_t j = 0; j < hc; ++j) {
            const float a = in[r * K + 2 * j], b = in[r * K + 2 * j + 1];
            // The pair 10, 4 becomes the average 7 and the half difference 3; Inverse gets back 7
            // + 3 = 10 and 7 - 3 = 4.
            mid[r * K + j] = RoundedSum(a, b, 0.5);
            mid[r * K + hc + j] = RoundedSum(a, -b, 0.5);
        }
    for (std::size_t k = 0; k < K; ++k)
        for (std::size_t j = 0; j < hr; ++j) {
            const float a = mid[2 * j * K + k], b = mid[(2 * j + 1) * K + k];
            out[j * K + k] = RoundedSum(a, b, 0.5);
            out[(hr + j) * K + k] = RoundedSum(a, -b, 0.5);
        }
    for (std::size_t r = 0; r < R; ++r)
        for (std::size_t k = 0; k < K; ++k)
            C(int(r), int(k)) = out[r * K + k];
    Convert();
    rows /= 2;
    cols /= 2;
}

bool Bench::Inverse()
{
    // A region as large as the picture may still double once, filling the 2H x 2W plane; the next
    // call is refused before anything is written.
    if (!Has() || 2 * rows > 2 * H || 2 * cols > 2 * W)
        return false;
    rows *= 2;
    cols *= 2;
    const std::size_t R = std::size_t(rows), K = std::size_t(cols);
    std::vector<float> in(R * K), mid(R * K, 0.0f), out(R * K, 0.0f);
    for (std::size_t r = 0; r < R; ++r)
        for (std::size_t k = 0; k < K; ++k)
            in[r * K + k] = C(int(r), int(k));
    const std::size_t hc = K / 2, hr = R / 2;
    // Undoes the vertical pass first, the reverse of Forward. Each pass rounds, so swapping them
    // could change bits.
    for (std::size_t k = 0; k < K; ++k)
        for (std::size_t j = 0; j < hr; ++j) {
            const float l = in[j * K + k], h = in[(hr + j) * K + k];
            mid[2 * j * K + k] = RoundedSum(l, h, 1.0);
            mid[(2 * j + 1) * K + k] = RoundedSum(l, -h, 1.0);
        }
    for (std::size_t r = 0; r < R; ++r)
        for (std::size_t j = 0; j < hc; ++j) {
            const float l = mid[r * K + j], h = mid[r * K + hc + j];
            out[r * K + 2 * j] = RoundedSum(l, h, 1.0);
            out[r * K + 2 * j + 1] = RoundedSum(l, -h, 1.0);
        }
    for (std::size_t r = 0; r < R; ++r)
        for (std::size_t k = 0; k < K; ++k)
            C(int(r), int(k)) = out[r * K + k];
    Convert();
    return true;
}

std::string Difference(const vantorel::Workbench& real, const Bench& model)
{
    const auto pair = [](long long a, long long b) { return std::to_string(a) + " x " + std::to_string(b); };
    if (real.HasPlanes() != model.Has())
        return real.HasPlanes() ? "the workbench has planes, the model none" : "the model has planes, the workbench none";
    if (!model.Has()) {
        if (!real.GrayPlane.empty() || real.RegionRows != 0 || real.RegionCols != 0)
            return "no planes, but a byte plane or a region";
        return {};
    }
    if (real.ImageHeight != model.H || real.ImageWidth != model.W)
        return "size " + pair(real.ImageHeight, real.ImageWidth) + ", want " + pair(model.H, model.W);
    if (real.RegionRows != model.rows || real.RegionCols != model.cols)
        return "region " + pair(real.RegionRows, real.RegionCols) + ", want " + pair(model.rows, model.cols);
    if (real.CoefPlane.size() != model.coef.size())
        return "CoefPlane of " + std::to_string(real.CoefPlane.size()) + " cells, want "
               + std::to_string(model.coef.size());
    // Comparing bits tells -0 from +0 and lets identical NaNs match, which == would not. The size
    // check above keeps the index in range.
    for (std::size_t i = 0; i < model.coef.size(); ++i)
        if (std::bit_cast<std::uint32_t>(real.CoefPlane[i]) != std::bit_cast<std::uint32_t>(model.coef[i])) {
            const std::size_t stride = 2 * std::size_t(model.W);
            return "CoefPlane cell (" + std::to_string(i / stride) + ", " + std::to_string(i % stride) + ") is "
                   + std::to_string(real.CoefPlane[i]) + ", want " + std::to_string(model.coef[i]);
        }
    if (real.GrayPlane.size() != model.gray.size())
        return "GrayPlane of " + std::to_string(real.GrayPlane.size()) + " cells, want "
               + std::to_string(model.gray.size());
    if (!model.gray.empty() && std::memcmp(real.GrayPlane.data(), model.gray.data(), model.gray.size()) != 0)
        for (std::size_t i = 0; i < model.gray.size(); ++i)
            if (real.GrayPlane[i] != model.gray[i])
                return "GrayPlane cell " + std::to_string(i) + " is " + std::to_string(real.GrayPlane[i]) + ", want "
                       + std::to_string(model.gray[i]);
    return {};
}

} // namespace reference
