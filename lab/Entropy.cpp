#include "lab/Entropy.h"

#include "lab/Quantizer.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <utility>

namespace vantorel::lab {

double EntropyOfCounts(std::span<const std::uint64_t> counts)
{
    // In ascending order, so that the same counts in any order (one pass's,
    // the histogram's) give the same bits to the last digit.
    std::vector<std::uint64_t> sorted(counts.begin(), counts.end());
    std::sort(sorted.begin(), sorted.end());
    std::uint64_t n = 0;
    for (const std::uint64_t c : sorted)
        n += c;
    if (n == 0)
        return 0;
    // -sum (c/n) log2 (c/n) = log2 n - (sum c log2 c) / n.
    double weighted = 0;
    for (const std::uint64_t c : sorted)
        if (c > 0)
            weighted += double(c) * std::log2(double(c));
    return std::max(0.0, std::log2(double(n)) - weighted / double(n));
}

std::vector<std::uint64_t> GrayCounts(std::span<const std::uint8_t> levels)
{
    std::vector<std::uint64_t> counts(256, 0);
    for (const std::uint8_t v : levels)
        ++counts[v];
    return counts;
}

std::vector<std::uint64_t> SymbolCountsOf(std::span<const double> values, double step)
{
    std::vector<std::int64_t> symbols(values.size());
    std::int64_t lo = 0, hi = 0;
    for (std::size_t i = 0; i < values.size(); ++i) {
        symbols[i] = Quantize(values[i], step);
        lo = std::min(lo, symbols[i]);
        hi = std::max(hi, symbols[i]);
    }
    std::vector<std::uint64_t> counts;
    // Symbols within a few times as many cells as there are values are
    // counted in place; a wider spread (a tiny step) is sorted instead.
    if (std::uint64_t(hi - lo) <= 2 * std::uint64_t(values.size()) + 65536) {
        std::vector<std::uint64_t> dense(std::size_t(hi - lo) + 1, 0);
        for (const std::int64_t q : symbols)
            ++dense[std::size_t(q - lo)];
        for (const std::uint64_t c : dense)
            if (c > 0)
                counts.push_back(c);
        return counts;
    }
    std::sort(symbols.begin(), symbols.end());
    for (std::size_t i = 0; i < symbols.size();) {
        std::size_t j = i;
        while (j < symbols.size() && symbols[j] == symbols[i])
            ++j;
        counts.push_back(j - i);
        i = j;
    }
    return counts;
}

namespace {

// The keys in ascending order: a radix sort, 16 bits at a time from the
// lowest, skipping a digit that every key shares (the high bits of a
// band's magnitudes mostly are). Several times faster than a comparison
// sort on the millions of values of a large band.
void SortKeys(std::vector<std::uint64_t>& keys)
{
    std::vector<std::uint64_t> other(keys.size());
    std::vector<std::size_t> counts(65536);
    for (int shift = 0; shift < 64; shift += 16) {
        std::fill(counts.begin(), counts.end(), 0);
        for (const std::uint64_t k : keys)
            ++counts[(k >> shift) & 0xFFFF];
        if (!keys.empty() && counts[(keys[0] >> shift) & 0xFFFF] == keys.size())
            continue;
        std::size_t at = 0;
        for (std::size_t& c : counts)
            at += std::exchange(c, at);
        for (const std::uint64_t k : keys)
            other[counts[(k >> shift) & 0xFFFF]++] = k;
        keys.swap(other);
    }
}

} // namespace

MagnitudeHistogram::MagnitudeHistogram(std::vector<double> values) : count_(values.size())
{
    // A key per value: the bits of |v| (a non-negative double's bits rise
    // with it), shifted up, the sign below them. Sorted, the keys of one
    // magnitude lie together, its positive values first.
    std::vector<std::uint64_t> keys(values.size());
    for (std::size_t i = 0; i < values.size(); ++i)
        keys[i] = (std::bit_cast<std::uint64_t>(std::fabs(values[i])) << 1) | std::uint64_t(std::signbit(values[i]));
    values = {};
    SortKeys(keys);
    std::uint64_t positive = 0, negative = 0;
    for (std::size_t i = 0; i < keys.size();) {
        const std::uint64_t magnitudeBits = keys[i] >> 1;
        std::size_t j = i;
        for (; j < keys.size() && keys[j] >> 1 == magnitudeBits; ++j)
            ++((keys[j] & 1) ? negative : positive);
        if (magnitudeBits == 0) {
            zeros_ = j - i; // +0 and -0
            positive = negative = 0;
        } else {
            magnitudes_.push_back(std::bit_cast<double>(magnitudeBits));
            positiveBefore_.push_back(positive);
            negativeBefore_.push_back(negative);
        }
        i = j;
    }
}

std::vector<std::uint64_t> MagnitudeHistogram::SymbolCounts(double step) const
{
    std::vector<std::uint64_t> counts;
    std::uint64_t zeroSymbol = zeros_;
    const std::size_t n = magnitudes_.size();
    for (std::size_t i = 0; i < n;) {
        const std::int64_t k = Quantize(magnitudes_[i], step);
        const auto same = [&](double m) { return Quantize(m, step) == k; };
        // The end of k's run: a galloping search, so that a step with few
        // symbols costs a few searches, not a walk over every magnitude.
        std::size_t bound = 1;
        while (i + bound < n && same(magnitudes_[i + bound]))
            bound *= 2;
        const auto end = std::partition_point(magnitudes_.begin() + std::ptrdiff_t(i + bound / 2),
                                              magnitudes_.begin() + std::ptrdiff_t(std::min(i + bound, n)), same);
        const std::size_t j = std::size_t(end - magnitudes_.begin());
        const std::uint64_t positive = positiveBefore_[j] - positiveBefore_[i];
        const std::uint64_t negative = negativeBefore_[j] - negativeBefore_[i];
        if (k == 0) {
            zeroSymbol += positive + negative;
        } else {
            if (positive > 0)
                counts.push_back(positive);
            if (negative > 0)
                counts.push_back(negative);
        }
        i = j;
    }
    if (zeroSymbol > 0)
        counts.push_back(zeroSymbol);
    return counts;
}

std::vector<std::uint64_t> MagnitudeHistogram::ValueCounts() const
{
    std::vector<std::uint64_t> counts;
    if (zeros_ > 0)
        counts.push_back(zeros_);
    for (std::size_t i = 0; i < magnitudes_.size(); ++i) {
        if (positiveBefore_[i + 1] > positiveBefore_[i])
            counts.push_back(positiveBefore_[i + 1] - positiveBefore_[i]);
        if (negativeBefore_[i + 1] > negativeBefore_[i])
            counts.push_back(negativeBefore_[i + 1] - negativeBefore_[i]);
    }
    return counts;
}

} // namespace vantorel::lab
