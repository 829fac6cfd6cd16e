// Zeroth-order entropy: the rate an ideal entropy coder reaches on symbols
// coded one at a time with one model (the symbols' own frequencies) per
// band: H = -sum p log2 p bits per symbol over the symbols that occur, and
// the band's bits count * H. Not the size of a real file, which also carries
// its models and does better or worse with context.
//
// A band's symbols at many steps come from one pass over its values: the
// histogram of its magnitudes, sorted, with the counts of the positive and
// the negative values of each (MagnitudeHistogram). The symbol of c at step
// D, sign(c) floor(|c| / D) as lab/Quantizer.h computes it, depends on c
// only through its sign and |c|, and floor(|c| / D) in double does not
// decrease as |c| grows (a correctly rounded quotient by a positive D is
// monotone, and so is floor): the magnitudes of one symbol are one run of
// the sorted histogram, found by a search, and its counts are exactly the
// direct pass's.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace vantorel::lab {

// -sum p log2 p of symbols with these counts (zeros ignored), bits per
// symbol; 0 for one symbol or none. The same for the counts in any order.
double EntropyOfCounts(std::span<const std::uint64_t> counts);

// The counts of the gray levels 0-255.
std::vector<std::uint64_t> GrayCounts(std::span<const std::uint8_t> levels);

// The counts of each symbol that occurs among Quantize(v, step) of the
// values (finite), in no particular order: one pass.
std::vector<std::uint64_t> SymbolCountsOf(std::span<const double> values, double step);

class MagnitudeHistogram {
public:
    // The values (finite) are taken and sorted.
    explicit MagnitudeHistogram(std::vector<double> values);
    std::uint64_t Count() const { return count_; }
    // The counts of the symbols at `step`, as SymbolCountsOf gives them.
    std::vector<std::uint64_t> SymbolCounts(double step) const;
    // The values coded as they are: one symbol per distinct value.
    std::vector<std::uint64_t> ValueCounts() const;
    double LargestMagnitude() const { return magnitudes_.empty() ? 0.0 : magnitudes_.back(); }

private:
    // The distinct magnitudes above 0, ascending, and how many positive and
    // negative values come before each (one more entry: the totals), so
    // that a symbol's counts are two subtractions.
    std::vector<double> magnitudes_;
    std::vector<std::uint64_t> positiveBefore_{0}, negativeBefore_{0};
    std::uint64_t zeros_ = 0, count_ = 0;
};

} // namespace vantorel::lab
