/*
 * Joins the printed fields with no separator but their own padding and ends each row, the last
 * included, with CR LF. The two listings differ in their field and in their row stride: the float
 * plane's rows are twice as long as the part printed.
 */
#include "support/ListingOracle.h"

#include <cmath>
#include <cstdio>

namespace oracle {

std::string GrayField(std::uint8_t value, bool hex)
{
    char buf[32];
    const int n = std::snprintf(buf, sizeof buf, hex ? "%6X" : "%6d", unsigned(value));
    return std::string(buf, std::size_t(n));
}

std::string CoefField(float value, bool hex)
{
    char buf[512];
    int n;
    if (!hex) {
        n = std::snprintf(buf, sizeof buf, "%10.2f", double(value));
    } else {
        const double t = std::trunc(double(value));
        // Tested before the cast, since converting an out-of-range double to an integer is
        // undefined; NaN fails both comparisons. As hex, -5.25 becomes -5 and prints FFFFFFFB, and
        // 0 prints as 00.
        const bool inRange = t >= -9223372036854775808.0 && t < 9223372036854775808.0;
        n = std::snprintf(buf, sizeof buf, "%10.2X",
                          inRange ? unsigned(std::uint32_t(std::uint64_t(std::int64_t(t)))) : 0u);
    }
    return std::string(buf, std::size_t(n));
}

std::string GrayListing(std::span<const std::uint8_t> plane, int height, int width, bool hex)
{
    std::string out;
    for (int r = 0; r < height; ++r) {
        for (int c = 0; c < width; ++c)
            out += GrayField(plane[std::size_t(r) * std::size_t(width) + std::size_t(c)], hex);
        out += "\r\n";
    }
    return out;
}

std::string CoefListing(std::span<const float> plane, int height, int width, bool hex)
{
    std::string out;
    for (int r = 0; r < height; ++r) {
        for (int c = 0; c < width; ++c)
            out += CoefField(plane[std::size_t(r) * 2 * std::size_t(width) + std::size_t(c)], hex);
        out += "\r\n";
    }
    return out;
}

} // namespace oracle
