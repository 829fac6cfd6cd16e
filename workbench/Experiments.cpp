/*
 * Turns typed amounts and band names into thresholds and selections, zeroes or shrinks the detail
 * coefficients of a Haar plane by them, and measures what that costs in energy, zeros and
 * reconstruction error. Amounts stay exact decimals (digits and a power of ten), so limits and
 * cell counts are decided in integers; their doubles meet the cells. The same code works on the
 * bench's plane, changed in place once RequireDetails has passed, and on a PlaneCopy, through a
 * View that hides their different strides. A threshold run lists the detail blocks, takes the
 * energies, changes the cells and takes the energy again, so the first measurement has to come
 * before the change. CompressionCurve repeats this for a list of shares, each time from the
 * untouched cells, and then undoes the levels to compare with a reference picture.
 */
#include "workbench/Experiments.h"

#include "wavelet/Haar.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <limits>

namespace vantorel {

// Reads the text as digits / 10^scale, so nothing is rounded before the caller's integer tests.
// "2.50" gives digits 250 and scale 2, and "0.05" gives digits 5 and scale 2, because a skipped
// zero behind the point still raises the scale.
std::optional<Decimal> ParseDecimal(std::string_view text, int* significant)
{
    Decimal d;
    bool point = false, digit = false;
    int digits = 0;
    for (const char c : text) {
        if (c == '.' && !point) {
            point = true;
        } else if (c >= '0' && c <= '9') {
            digit = true;
            // Leading zeros carry nothing; 18 digits fit 64 bits.
            if (d.digits == 0 && c == '0') {
                if (point)
                    ++d.scale;
                continue;
            }
            if (++digits > MaxDecimalDigits)
                continue; // counted, for the caller's message
            d.digits = d.digits * 10 + std::uint64_t(c - '0');
            if (point)
                ++d.scale;
        } else {
            // A second point ends up here too, like a sign, a space or an exponent. `*significant`
            // is left untouched on this path, so a caller that starts it at 0 can tell a foreign
            // character from too many digits.
            return std::nullopt;
        }
    }
    if (significant)
        *significant = digits;
    // An empty text or a lone point has no digit and is no number. Past the digit limit d.digits
    // lacks the digits that were skipped, so the value must not be handed out.
    if (!digit || digits > MaxDecimalDigits)
        return std::nullopt;
    // Zero gets one form however many zeros were typed: "0.000" arrives here with scale 3 and
    // leaves as 0 with scale 0.
    if (d.digits == 0)
        d.scale = 0;
    // The nearest double, whatever the locale's decimal point.
    const std::string canonical = std::to_string(d.digits) + "e-" + std::to_string(d.scale);
    std::from_chars(canonical.data(), canonical.data() + canonical.size(), d.value);
    return d;
}

namespace {

// Whether digits / 10^scale > 100, in integers: the nearest double of
// 100.000000000000001 is 100.
bool AboveHundred(const Decimal& d)
{
    // digits < 10^18 <= 100 * 10^16: from scale 16 on the number is below 100.
    if (d.scale >= 16)
        return false;
    // Both sides are brought to the same power of ten: 100.5 is digits 1005 with scale 1, compared
    // with 1000. At the largest scale reaching this loop, 15, `hundred` is 10^17, which fits 64
    // bits.
    std::uint64_t hundred = 100;
    for (std::int32_t i = 0; i < d.scale; ++i)
        hundred *= 10;
    return d.digits > hundred;
}

} // namespace

// Refusals go from the most specific to the most general: a minus sign, too many digits, not a
// number, out of range. Just a share to keep has an upper limit here; a hard or soft threshold may
// be any decimal from 0 up. Messages quote the text as typed, spaces included.
Threshold Threshold::Parse(ThresholdRule rule, std::string_view text, ValueScale scale)
{
    const bool keep = rule == ThresholdRule::Keep;
    const std::string what = keep ? "The share to keep" : "The threshold";
    std::string_view trimmed = text;
    while (!trimmed.empty() && trimmed.front() == ' ')
        trimmed.remove_prefix(1);
    while (!trimmed.empty() && trimmed.back() == ' ')
        trimmed.remove_suffix(1);
    // The sign gets its own message if a number follows it: "-5" is below 0 and "-0" is merely
    // written wrongly. Something like "-x" fails this parse and falls through to the general
    // message below.
    if (trimmed.starts_with('-')) {
        if (const std::optional<Decimal> magnitude = ParseDecimal(trimmed.substr(1))) {
            if (magnitude->digits != 0)
                throw Refusal(what + " cannot be negative: \"" + std::string(text) + "\" is below 0.");
            throw Refusal(what + " takes no sign: \"" + std::string(text) + "\" is 0, written 0.");
        }
    }
    // Has to start at 0: ParseDecimal does not write it when it meets a foreign character, and the
    // next test would then read it unset.
    int significant = 0;
    const std::optional<Decimal> amount = ParseDecimal(trimmed, &significant);
    if (!amount && significant > MaxDecimalDigits) // digits and a point alone, too many of them
        throw Refusal(what + " has at most " + std::to_string(MaxDecimalDigits)
                      + " digits, not counting the zeros in front: \"" + std::string(text) + "\" has "
                      + std::to_string(significant) + ".");
    if (!amount)
        throw Refusal(what + " must be a decimal number such as " + (keep ? "5 or 0.5" : "12 or 2.5") + ": \""
                      + std::string(text) + "\" is not one.");
    if (keep && AboveHundred(*amount))
        throw Refusal("The share to keep is a per cent from 0 to 100: \"" + std::string(text) + "\" is above 100.");
    return {rule, *amount, scale};
}

namespace {

struct Rect {
    std::int32_t rows = 0, cols = 0;
};

std::uint64_t Area(std::int32_t rows, std::int32_t cols)
{
    // A block clipped down to nothing may have a side of 0 or less, which must count as no cells
    // and not wrap round as unsigned. The sides are widened before the product, so it is formed in
    // 64 bits.
    return rows > 0 && cols > 0 ? std::uint64_t(rows) * std::uint64_t(cols) : 0;
}

bool IsDetail(BandKind kind)
{
    return kind == BandKind::Across || kind == BandKind::Down || kind == BandKind::Diagonal;
}

// The weight of a cell's square in the energy: 4^k for a band of level k.
double WeightOf(Band band)
{
    const bool leveled = band.kind == BandKind::Means || IsDetail(band.kind);
    // A listed value at level k is 2^k times smaller than the orthonormal one, so its square
    // weighs (2^k)^2. A listed 3 at level 1 counts as 4 * 9 = 36, the square of 6. Bands that
    // belong to no level weigh 1.
    return leveled ? std::ldexp(1.0, 2 * band.level) : 1.0;
}

using Details = DetailCells;

// The factor of a detail of `band` on `scale`: 2^level on the orthonormal
// one (a power of two: the products below are exact), 1 on the listed one.
double ScaleOf(Band band, ValueScale scale)
{
    return scale == ValueScale::Orthonormal ? std::ldexp(1.0, band.level) : 1.0;
}

} // namespace

// Lists the detail blocks and counts the cells a threshold is a share of, which include the
// unpaired lines the levels zeroed. With a 5 x 5 first block, 4 means and 12 band details, count
// is 25 - 4 = 21 and zeroedLines is 21 - 12 = 9: a row of 5 and the 4 cells left of a column. A
// stack without levels gives no blocks.
DetailCells DetailCellsOf(std::int32_t height, std::int32_t width, const LevelStack& stack)
{
    Details d;
    d.layout = BandLayout(height, width, stack);
    if (stack.levels.empty())
        return d;
    // Inside the first level's block (less an inverse over it) every cell is
    // a mean, a detail or zeroed by a level.
    const auto clip = [&](LevelBlock b) { return LevelBlock{std::min(b.rows, height), std::min(b.cols, width)}; };
    const LevelBlock first = clip(stack.levels.front());
    std::uint64_t inside = Area(first.rows, first.cols);
    if (!stack.pastInverses.empty()) {
        const LevelBlock inverse = clip(stack.pastInverses.back());
        // Both blocks start at the top left corner, so their overlap is the smaller height by the
        // smaller width.
        inside -= Area(std::min(first.rows, inverse.rows), std::min(first.cols, inverse.cols));
    }
    std::uint64_t means = 0, details = 0;
    for (const BandBlock& b : d.layout) {
        if (IsDetail(b.band.kind)) {
            d.blocks.push_back(b);
            details += Area(b.rows, b.columns);
        } else if (b.band.kind == BandKind::Means) {
            means += Area(b.rows, b.columns);
        }
    }
    // These are unsigned differences: the layout's means and details have to lie within `inside`,
    // or the counts would wrap round to huge numbers.
    d.count = inside - means;
    d.zeroedLines = d.count - details;
    return d;
}

namespace {

Details DetailsOf(std::int32_t height, std::int32_t width, const LevelStack& stack)
{
    return DetailCellsOf(height, width, stack);
}

// A view of working values: cell (r, c) at cells[r * stride + c].
template <class T> struct View {
    // Borrowed, not owned: the view is good for as long as the vector behind it keeps its storage.
    T* cells;
    std::size_t stride;
    T& At(std::int32_t r, std::int32_t c) const { return cells[std::size_t(r) * stride + std::size_t(c)]; }
    // Lets a writable view go to readers such as EnergyOf, which take a const one.
    operator View<const T>() const { return {cells, stride}; }
};
using Cells = View<float>;
using ConstCells = View<const float>;

template <class T, class F> void ForEachCell(const View<T>& plane, const BandBlock& b, F&& f)
{
    // The callback gets a reference into the plane, so the same walk serves reading and writing.
    // There is no bounds check: the block has to be clipped to the plane beforehand.
    for (std::int32_t r = b.top; r < b.top + b.rows; ++r) {
        T* row = &plane.At(r, b.left);
        for (std::int32_t c = 0; c < b.columns; ++c)
            f(row[c]);
    }
}

double EnergyOf(const ConstCells& plane, const std::vector<BandBlock>& blocks)
{
    double total = 0;
    for (const BandBlock& b : blocks) {
        double sum = 0;
        ForEachCell(plane, b, [&sum](float v) {
            // One infinite or NaN cell would make the whole sum, and each percentage taken from
            // it, meaningless, so such cells are left out.
            if (std::isfinite(v))
                sum += double(v) * double(v);
        });
        total += WeightOf(b.band) * sum;
    }
    return total;
}

double SharePercent(double part, double whole)
{
    // A plane without energy has none to lose, so it counts as fully kept and the division by 0 is
    // avoided.
    return whole > 0 ? 100.0 * part / whole : 100.0;
}

} // namespace

// K = ceil(P * N / 100), with P = digits / 10^scale, in integers.
std::uint64_t WantedOf(const Decimal& percent, std::uint64_t n)
{
    // Zero per cent is the one share of a non-empty plane that asks for no cell. However small a
    // positive share is, it rounds up to at least one.
    if (percent.digits == 0 || n == 0)
        return 0;
    // digits < 10^18 and n < 2^63 make the numerator less than 10^37: from
    // that scale on the share is less than one cell, which rounds up to one,
    // and 100 * 10^scale would no longer fit 128 bits.
    if (percent.scale >= 35)
        return 1;
    unsigned __int128 denominator = 100;
    for (std::int32_t i = 0; i < percent.scale; ++i)
        denominator *= 10;
    const unsigned __int128 numerator = (unsigned __int128)percent.digits * n;
    // Adding denominator - 1 makes the integer division round up: 10 per cent of 21 is (210 + 99)
    // / 100 = 3. The cap at n holds K within the magnitudes even for a share above 100.
    return std::uint64_t(std::min<unsigned __int128>((numerator + denominator - 1) / denominator, n));
}

namespace {

// Every detail's magnitude on `scale`, the zeroed lines' zeros included.
// 2^j |v| is exact in float: a power of two, far from the float's range.
std::vector<float> MagnitudesOf(const ConstCells& plane, const Details& d, ValueScale scale = ValueScale::Listed)
{
    std::vector<float> m;
    m.reserve(d.count);
    for (const BandBlock& b : d.blocks) {
        const float f = float(ScaleOf(b.band, scale));
        ForEachCell(plane, b, [&m, f](float v) { m.push_back(f * std::fabs(v)); });
    }
    // With these zeros the list has exactly d.count entries, the number K was worked out from, so
    // a K up to that count has an entry. A K that reaches past the nonzero details gives a
    // threshold of 0.
    m.insert(m.end(), d.zeroedLines, 0.0f);
    return m;
}

// The K-th largest of the magnitudes (K >= 1), reordering them.
float KthLargest(std::vector<float>& magnitudes, std::uint64_t k)
{
    // k must lie between 1 and the number of magnitudes, which is why callers deal with k = 0
    // themselves. For 5, 3, 3, 1 and k = 2 the result is 3.
    const auto nth = magnitudes.begin() + std::ptrdiff_t(k - 1);
    std::nth_element(magnitudes.begin(), nth, magnitudes.end(), std::greater<float>());
    return *nth;
}

// Hard (every |v| < t becomes 0) or soft (|v| shrunk by t) over the
// details, t the listed threshold of each band: listedOf(band). The zeroed
// lines hold 0 and belong to no band: a hard threshold keeps them when
// `keepsZeros` (a threshold of 0).
template <class ListedOf>
DetailCounts ThresholdBands(const Cells& plane, const Details& d, ListedOf listedOf, bool soft, bool keepsZeros)
{
    DetailCounts counts;
    counts.details = d.count;
    // At t = 2 a hard threshold leaves 2 and -5 alone, while a soft one turns 2 into 0 and -5 into
    // -3. So a magnitude equal to t is kept by the hard rule and zeroed by the soft one.
    for (const BandBlock& b : d.blocks) {
        const double t = listedOf(b.band);
        ForEachCell(plane, b, [&](float& v) {
            const double a = std::fabs(double(v));
            if (soft) {
                if (a > t)
                    ++counts.kept;
                // One rounding, from double; a result of 0 is +0, never -0.
                const double shrunk = std::max(a - t, 0.0);
                // A NaN stays as it is: its `shrunk` is not above 0, so without this test it would
                // be overwritten by 0.
                if (!std::isnan(a))
                    v = shrunk > 0 ? float(std::copysign(shrunk, double(v))) : 0.0f;
            } else if (a < t) {
                v = 0.0f;
            } else {
                ++counts.kept;
            }
        });
    }
    // The soft rule counts a cell as kept when its magnitude is above t, so for t of 0 or more it
    // does not count zeros, and the zeroed lines are left out in the same way.
    if (!soft && keepsZeros)
        counts.kept += d.zeroedLines;
    counts.zeroed = counts.details - counts.kept;
    return counts;
}

// One threshold t for every detail, on `scale`: t / 2^j at level j in
// listed terms (exact: a power of two).
DetailCounts ThresholdDetails(const Cells& plane, const Details& d, double t, bool soft,
                              ValueScale scale = ValueScale::Listed)
{
    // Dividing the threshold instead of multiplying each cell gives the same comparison: an
    // orthonormal t of 12 is 3 in listed terms at level 2, where the factor is 4.
    DetailCounts counts = ThresholdBands(plane, d, [&](Band band) { return t / ScaleOf(band, scale); }, soft, t <= 0);
    // Reported as it was given, on `scale`, not as the listed value that differs from level to
    // level.
    counts.threshold = t;
    return counts;
}

// Serves all three rules. Keep is turned into a hard threshold at the K-th largest magnitude,
// while Hard and Soft use the typed amount directly.
DetailCounts ApplyThresholdTo(const Cells& plane, std::int32_t height, std::int32_t width, const LevelStack& stack,
                              const Threshold& threshold)
{
    const Details d = DetailsOf(height, width, stack);
    const double before = EnergyOf(plane, d.layout);
    const double detailsBefore = EnergyOf(plane, d.blocks);
    DetailCounts counts;
    if (threshold.rule == ThresholdRule::Keep) {
        const std::uint64_t k = WantedOf(threshold.amount, d.count);
        // For K = 0 no magnitude can serve as the threshold; infinity lies above each finite value
        // and so zeroes them all.
        double t = std::numeric_limits<double>::infinity();
        if (k > 0) {
            std::vector<float> magnitudes = MagnitudesOf(plane, d, threshold.scale);
            t = KthLargest(magnitudes, k);
        }
        // Cells equal to the threshold survive, so more than K may be kept: magnitudes 5, 3, 3, 1
        // with K = 2 give t = 3 and keep three cells.
        counts = ThresholdDetails(plane, d, t, false, threshold.scale);
        // Set after the call, because the assignment above replaces the whole of `counts`.
        counts.wanted = k;
    } else {
        counts = ThresholdDetails(plane, d, threshold.amount.value, threshold.rule == ThresholdRule::Soft,
                                  threshold.scale);
    }
    // A threshold leaves the cells outside the detail blocks alone, so their energy is the
    // difference of the two earlier sums. With 100 before, 40 of it in details and 10 left there,
    // 60 + 10 gives 70 per cent. The details are measured again, since a soft threshold also
    // shrinks the cells it keeps.
    counts.energyKeptPercent = SharePercent(before - detailsBefore + EnergyOf(plane, d.blocks), before);
    return counts;
}

Cells CellsOf(Workbench& bench)
{
    // The bench's rows lie CoefStride() cells apart, which may be wider than the picture; a
    // PlaneCopy's rows lie `cols` apart.
    return {bench.CoefPlane.data(), bench.CoefStride()};
}

Cells CellsOf(PlaneCopy& plane)
{
    return {plane.cells.data(), std::size_t(plane.cols)};
}

ConstCells CellsOf(const PlaneCopy& plane)
{
    return {plane.cells.data(), std::size_t(plane.cols)};
}

std::string StatisticsName(Band band)
{
    switch (band.kind) {
    case BandKind::PastInverse:
        return "inverse";
    default:
        return BandName(band);
    }
}

// The rows "zeroed by level k" (and "zeroed by an undone level") of the
// statistics: each level's unpaired row, then its column less the corner,
// clipped to the picture, with the energy the level recorded before it
// zeroed them; the cells' own figures are those they hold now.
std::vector<BandStatistics> ZeroedLineRows(const PlaneCopy& plane)
{
    std::vector<BandStatistics> rows;
    const auto add = [&](Band band, const LevelBlock& b) {
        // The corner shared by the two lines must be counted once. In a 5 x 7 block the row line
        // is row 4 with all 7 cells, and the column line is column 6 with just the 4 paired rows
        // above it.
        const std::int32_t pairedRows = b.rows / 2 * 2;
        const BandBlock lines[] = {{band, b.rows - 1, 0, b.rows % 2, b.cols},
                                   {band, 0, b.cols - 1, pairedRows, b.cols % 2}};
        const double energies[] = {b.zeroedRowEnergy, b.zeroedColumnEnergy};
        for (int i = 0; i < 2; ++i) {
            BandBlock line = lines[i];
            line.rows = std::max(std::min(line.rows, plane.height - line.top), 0);
            line.columns = std::max(std::min(line.columns, plane.width - line.left), 0);
            // An even side has no unpaired line (b.rows % 2 is 0), and a line beyond the picture
            // is clipped to nothing; neither makes a row.
            if (line.rows == 0 || line.columns == 0)
                continue;
            BandStatistics s;
            s.block = line;
            s.name = BandName(band);
            double lo = INFINITY, hi = -INFINITY, sum = 0;
            ForEachCell(CellsOf(plane), line, [&](float v) {
                s.zeros += v == 0;
                lo = std::min(lo, double(v));
                hi = std::max(hi, double(v));
                sum += v;
            });
            if (std::isfinite(lo) && std::isfinite(hi)) {
                s.min = lo;
                s.max = hi;
                s.mean = sum / double(Area(line.rows, line.columns));
            }
            s.energy = energies[i];
            rows.push_back(std::move(s));
        }
    };
    // Levels are numbered from 1, so level k sits at index k - 1. Level 0 below marks lines whose
    // level has been undone.
    for (std::size_t k = plane.stack.levels.size(); k > 0; --k)
        add({BandKind::Zeroed, std::int32_t(k)}, plane.stack.levels[k - 1]);
    for (const LevelBlock& lost : plane.stack.lostLines)
        add({BandKind::Zeroed, 0}, lost);
    // What undone levels zeroed, in no block any more: one row of no cells.
    if (plane.stack.undoneZeroedEnergy > 0) {
        BandStatistics s;
        s.block.band = {BandKind::Zeroed, 0};
        s.name = BandName(s.block.band);
        s.energy = plane.stack.undoneZeroedEnergy;
        rows.push_back(std::move(s));
    }
    return rows;
}

// Undoes the plane's levels in `plane`'s own cells (see Reconstruction).
void ReconstructInPlace(PlaneCopy& plane)
{
    // Steps are undone from the back of each list, the past inverses before the levels, because a
    // step can be undone only from the cells it left behind. A past inverse is undone by a forward
    // level and a forward level by an inverse.
    const std::span<float> cells(plane.cells);
    const std::size_t stride = std::size_t(plane.cols);
    for (auto b = plane.stack.pastInverses.rbegin(); b != plane.stack.pastInverses.rend(); ++b)
        ForwardLevelInPlace(cells, stride, b->rows, b->cols);
    for (auto b = plane.stack.levels.rbegin(); b != plane.stack.levels.rend(); ++b)
        InverseLevelInPlace(cells, stride, b->rows / 2 * 2, b->cols / 2 * 2);
}

std::vector<float> PictureArea(const PlaneCopy& plane)
{
    std::vector<float> out(Area(plane.height, plane.width));
    // Closes the gap between rows: they are `cols` apart in the copy and `width` apart in the
    // result, which is the shape ErrorOf compares with a reference.
    for (std::int32_t r = 0; r < plane.height; ++r)
        std::copy_n(plane.cells.begin() + std::ptrdiff_t(std::size_t(r) * std::size_t(plane.cols)), plane.width,
                    out.begin() + std::ptrdiff_t(std::size_t(r) * std::size_t(plane.width)));
    return out;
}

} // namespace

bool BandSelection::Holds(Band band) const
{
    return std::find(bands.begin(), bands.end(), band) != bands.end();
}

// Each name stands for the bands it matches, and the selection is their union: "hh, 1" takes HH of
// each level and all three kinds of level 1, with HH1 in it once. A name that matches no present
// band is refused, so a mistyped level does not pass as an empty choice.
BandSelection BandSelection::Parse(std::string_view names, std::int32_t height, std::int32_t width,
                                   const LevelStack& stack)
{
    // The detail bands the plane has, with at least one cell each.
    std::vector<Band> present;
    for (const BandBlock& b : BandLayout(height, width, stack))
        if (IsDetail(b.band.kind) && std::find(present.begin(), present.end(), b.band) == present.end())
            present.push_back(b.band);
    const auto isDigits = [](const std::string& t) {
        // The limit of four digits is what lets std::stoi below run without overflowing.
        return !t.empty() && t.size() <= 4 && std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    BandSelection selection;
    std::size_t start = 0;
    // With <= an empty list or a trailing comma still yields one last, empty name, which is then
    // refused as not a band.
    while (start <= names.size()) {
        std::size_t end = names.find(',', start);
        if (end == std::string_view::npos)
            end = names.size();
        // The name as typed, for the messages; in capitals, to match.
        std::string typed(names.substr(start, end - start));
        start = end + 1;
        // For a name of spaces alone find_first_not_of returns npos and the whole text goes. In
        // the next line npos + 1 wraps to 0, which erases from the start, so that case needs no
        // branch.
        typed.erase(0, typed.find_first_not_of(' '));
        typed.erase(typed.find_last_not_of(' ') + 1);
        std::string name = typed;
        for (char& c : name)
            if (c >= 'a' && c <= 'z')
                c = char(c - 'a' + 'A');
        const auto notABand = [&typed] {
            return Refusal("\"" + typed + "\" is not a band: name a band as HH1 or HL2, every band of a kind as HH, "
                                          "every band of a level as 1, and separate them with commas.");
        };
        // No kind means any kind. A name of digits alone keeps it empty and is all level text;
        // "HH" sets it and leaves the level text empty, meaning any level.
        std::optional<BandKind> kind;
        std::string levelText = name;
        if (!isDigits(name)) {
            const std::string kindText = name.substr(0, 2);
            if (kindText == "LL")
                throw Refusal("The means (\"" + typed + "\") are never dropped: choose detail bands (HL, LH, HH).");
            if (kindText == "HL")
                kind = BandKind::Across;
            else if (kindText == "LH")
                kind = BandKind::Down;
            else if (kindText == "HH")
                kind = BandKind::Diagonal;
            else
                throw notABand();
            levelText = name.substr(2);
            if (!levelText.empty() && !isDigits(levelText))
                throw notABand();
        }
        const bool anyLevel = levelText.empty();
        const std::int32_t level = anyLevel ? 0 : std::stoi(levelText);
        std::size_t found = 0;
        for (const Band& b : present)
            if ((!kind || b.kind == *kind) && (anyLevel || b.level == level)) {
                if (!selection.Holds(b))
                    selection.bands.push_back(b);
                // Counts matches, not additions: a band named twice is found again but not added
                // again, and that is no error.
                ++found;
            }
        if (found == 0) {
            std::string have;
            for (const Band& b : present)
                have += (have.empty() ? "" : ", ") + BandName(b);
            throw Refusal("The plane has no band \"" + typed + "\": "
                          + (have.empty() ? (stack.levels.empty() ? "it holds no Haar level."
                                                                  : "its levels left no detail band.")
                                          : "its detail bands are " + have + "."));
        }
    }
    return selection;
}

PlaneCopy CopyForExperiments(const Workbench& bench)
{
    PlaneCopy copy;
    copy.height = bench.ImageHeight;
    copy.width = bench.ImageWidth;
    copy.stack = bench.Stack;
    copy.rows = bench.ImageHeight;
    copy.cols = bench.ImageWidth;
    // A level's block may reach past the picture, and undoing the level needs those cells too, so
    // the copy grows to the largest block of either list.
    for (const auto* blocks : {&bench.Stack.levels, &bench.Stack.pastInverses})
        for (const LevelBlock& b : *blocks) {
            copy.rows = std::max(copy.rows, b.rows);
            copy.cols = std::max(copy.cols, b.cols);
        }
    const std::size_t stride = bench.CoefStride();
    // The copy takes at most twice the picture's height, and at most one stride across, so that a
    // copied row does not run into the bench's next one.
    copy.rows = std::min<std::int32_t>(copy.rows, 2 * bench.ImageHeight);
    copy.cols = std::min<std::int32_t>(copy.cols, std::int32_t(stride));
    copy.cells.resize(Area(copy.rows, copy.cols));
    // Without planes nothing is copied, and the copy keeps its shape with all cells 0.
    for (std::int32_t r = 0; r < copy.rows && bench.HasPlanes(); ++r)
        std::copy_n(bench.CoefPlane.begin() + std::ptrdiff_t(std::size_t(r) * stride), copy.cols,
                    copy.cells.begin() + std::ptrdiff_t(std::size_t(r) * std::size_t(copy.cols)));
    return copy;
}

void RequireDetails(const Workbench& bench)
{
    RequirePlanes(bench);
    // Tested before the empty stack, so that a plane holding nothing but a past inverse is told
    // about the inverse and not asked for a level first.
    if (!bench.Stack.pastInverses.empty())
        throw NeedsHaar("The plane holds an inverse level that undid no level, which mixes its bands: ", false,
                        " to undo it, or \"reset\", before a threshold or a drop.");
    if (bench.Stack.levels.empty())
        throw NeedsHaar("There are no detail coefficients yet: the plane holds no Haar level. ", true, " first.");
}

DetailCounts ApplyThreshold(Workbench& bench, const Threshold& threshold)
{
    RequireDetails(bench);
    return ApplyThresholdTo(CellsOf(bench), bench.ImageHeight, bench.ImageWidth, bench.Stack, threshold);
}

DetailCounts ApplyThreshold(PlaneCopy& plane, const Threshold& threshold)
{
    // No RequireDetails here: a copy without levels has no detail blocks, so no cell of it
    // changes.
    return ApplyThresholdTo(CellsOf(plane), plane.height, plane.width, plane.stack, threshold);
}

double KeepThresholdOf(const PlaneCopy& plane, const Decimal& share, ValueScale scale)
{
    // Finds the threshold ApplyThreshold would use for this share, by the same K and the same
    // magnitudes, without changing the plane.
    const Details d = DetailsOf(plane.height, plane.width, plane.stack);
    const std::uint64_t k = WantedOf(share, d.count);
    if (k == 0)
        return std::numeric_limits<double>::infinity();
    std::vector<float> magnitudes = MagnitudesOf(CellsOf(plane), d, scale);
    return KthLargest(magnitudes, k);
}

std::vector<double> KeepThresholdsOf(const PlaneCopy& plane, std::span<const Decimal> shares, ValueScale scale)
{
    const Details d = DetailsOf(plane.height, plane.width, plane.stack);
    // Each keep's threshold is the K-th largest magnitude, found by
    // nth_element in the part not yet set apart: after a keep of K the K
    // largest lie at the front, so that a smaller keep after it (the keeps
    // usually fall) looks at those alone. Much cheaper than sorting them all.
    std::vector<float> magnitudes = MagnitudesOf(CellsOf(plane), d, scale);
    std::size_t unordered = magnitudes.size();
    std::vector<double> thresholds;
    for (const Decimal& share : shares) {
        const std::uint64_t k = WantedOf(share, d.count);
        double t = std::numeric_limits<double>::infinity();
        if (k > 0) {
            // A keep larger than the one before it has to look at all the magnitudes again. With
            // 1000 details and shares 50, 10 and 20, K is 500, 100 and 200: the second searches
            // the first 500, and the third is past the 100 set apart and goes back to 1000.
            if (k > unordered)
                unordered = magnitudes.size();
            const auto nth = magnitudes.begin() + std::ptrdiff_t(k - 1);
            std::nth_element(magnitudes.begin(), nth, magnitudes.begin() + std::ptrdiff_t(unordered),
                             std::greater<float>());
            t = double(*nth);
            unordered = std::size_t(k);
        }
        thresholds.push_back(t);
    }
    return thresholds;
}

namespace {

DetailCounts ApplyBandThresholdsTo(const Cells& plane, std::int32_t height, std::int32_t width,
                                   const LevelStack& stack, std::span<const BandThreshold> thresholds, bool soft)
{
    const Details d = DetailsOf(height, width, stack);
    const double before = EnergyOf(plane, d.layout);
    const double detailsBefore = EnergyOf(plane, d.blocks);
    const auto listedOf = [&](Band band) {
        // The thresholds come on the orthonormal scale and are brought to listed terms per band.
        // If a band is named twice, its first entry counts.
        for (const BandThreshold& t : thresholds)
            if (t.band == band)
                return t.threshold / ScaleOf(band, ValueScale::Orthonormal);
        // A band not named gets a threshold of 0, which leaves its values as they are under either
        // rule.
        return 0.0;
    };
    // The zeroed lines' zeros count as kept where every band named keeps its
    // zeros (T = 0), as one hard threshold of 0 keeps them.
    const bool keepsZeros = std::all_of(thresholds.begin(), thresholds.end(),
                                        [](const BandThreshold& t) { return t.threshold <= 0; });
    DetailCounts counts = ThresholdBands(plane, d, listedOf, soft, keepsZeros);
    counts.energyKeptPercent = SharePercent(before - detailsBefore + EnergyOf(plane, d.blocks), before);
    return counts;
}

} // namespace

DetailCounts ApplyBandThresholds(Workbench& bench, std::span<const BandThreshold> thresholds, bool soft)
{
    RequireDetails(bench);
    return ApplyBandThresholdsTo(CellsOf(bench), bench.ImageHeight, bench.ImageWidth, bench.Stack, thresholds, soft);
}

DetailCounts ApplyBandThresholds(PlaneCopy& plane, std::span<const BandThreshold> thresholds, bool soft)
{
    return ApplyBandThresholdsTo(CellsOf(plane), plane.height, plane.width, plane.stack, thresholds, soft);
}

DetailCounts ApplyDrop(Workbench& bench, const BandSelection& selection)
{
    RequireDetails(bench);
    const Cells plane = CellsOf(bench);
    const Details d = DetailsOf(bench.ImageHeight, bench.ImageWidth, bench.Stack);
    const double before = EnergyOf(plane, d.layout);
    double removed = 0;
    DetailCounts counts;
    counts.details = d.count;
    for (const BandBlock& b : d.blocks) {
        if (!selection.Holds(b.band))
            continue;
        // Must come before the cells are zeroed, for there is nothing left to measure afterwards.
        removed += EnergyOf(plane, {b});
        ForEachCell(plane, b, [](float& v) { v = 0.0f; });
        // Counts the whole band, cells that already were 0 included. The levels' zeroed lines
        // belong to no band, so a drop leaves them among the kept.
        counts.zeroed += Area(b.rows, b.columns);
    }
    counts.kept = counts.details - counts.zeroed;
    counts.energyKeptPercent = SharePercent(before - removed, before);
    return counts;
}

std::vector<BandStatistics> StatisticsOf(const PlaneCopy& plane)
{
    const ConstCells view = CellsOf(plane);
    const std::vector<BandBlock> layout = BandLayout(plane.height, plane.width, plane.stack);
    std::vector<BandStatistics> rows;
    double total = 0;
    for (const BandBlock& b : layout) {
        BandStatistics s;
        s.block = b;
        s.name = StatisticsName(b.band);
        double lo = INFINITY, hi = -INFINITY, sum = 0, squares = 0;
        std::uint64_t finite = 0;
        ForEachCell(view, b, [&](float v) {
            if (v == 0)
                ++s.zeros;
            // Min, max, mean and energy come from finite cells alone; a band without any keeps its
            // default figures.
            if (!std::isfinite(v))
                return;
            ++finite;
            lo = std::min(lo, double(v));
            hi = std::max(hi, double(v));
            sum += v;
            squares += double(v) * double(v);
        });
        if (finite > 0) {
            s.min = lo;
            s.max = hi;
            s.mean = sum / double(finite);
        }
        s.energy = WeightOf(b.band) * squares;
        total += s.energy;
        rows.push_back(std::move(s));
    }
    for (BandStatistics& s : ZeroedLineRows(plane)) {
        // The energy the levels zeroed joins the total, so the percentages are shares of the
        // plane's energy with those lines counted in, not just of what the cells hold now.
        total += s.energy;
        rows.push_back(std::move(s));
    }
    // Needs a second pass, since the total is known only after the last row. A plane without
    // energy gives 0 per cent here, where SharePercent would say 100.
    for (BandStatistics& s : rows)
        s.energyPercent = total > 0 ? 100.0 * s.energy / total : 0.0;
    // The means from the deepest level, then the details from the deepest
    // level, HL, LH, HH; then the rest as the layout has it.
    const auto rank = [](const BandStatistics& s) {
        const Band b = s.block.band;
        switch (b.kind) {
        case BandKind::Means:
            return std::pair(0, -b.level);
        case BandKind::Across:
        case BandKind::Down:
        case BandKind::Diagonal:
            // Four places per level keep the levels apart: level 2 takes -8, -7 and -6 for its
            // three kinds, level 1 takes -4, -3 and -2. This relies on Across, Down and Diagonal
            // being consecutive in BandKind.
            return std::pair(1, -4 * b.level + int(b.kind) - int(BandKind::Across));
        case BandKind::PastInverse:
            return std::pair(2, 0);
        case BandKind::Zeroed:
            // Zeroed lines go last, the deepest level first; level 0, the undone ones, gets 1 and
            // so follows all the negative ranks.
            return std::pair(4, b.level > 0 ? -b.level : 1);
        default:
            return std::pair(3, 0);
        }
    };
    // The sort must be stable: rows of equal rank, such as a level's zeroed row and column, stay
    // in the order they were added.
    std::stable_sort(rows.begin(), rows.end(),
                     [&rank](const BandStatistics& a, const BandStatistics& b) { return rank(a) < rank(b); });
    return rows;
}

std::vector<std::uint8_t> GrayLevelsOf(const ColourRows& picture)
{
    std::vector<std::uint8_t> grays(Area(picture.height, picture.width));
    for (std::int32_t y = 0; y < picture.height; ++y) {
        std::uint8_t* out = grays.data() + std::size_t(y) * std::size_t(picture.width);
        // Levels take precedence over colours, and go through the levelOfIndex table when they are
        // indexes. The stride counts elements of the array in use: bytes here, 32-bit pixels
        // below. With neither array the grays stay 0.
        if (picture.levels) {
            const std::uint8_t* row = picture.levels + std::ptrdiff_t(y) * picture.stride;
            for (std::int32_t x = 0; x < picture.width; ++x)
                out[x] = picture.indexed ? picture.levelOfIndex[row[x]] : row[x];
        } else if (picture.pixels) {
            const std::uint32_t* row = picture.pixels + std::ptrdiff_t(y) * picture.stride;
            for (std::int32_t x = 0; x < picture.width; ++x)
                out[x] = GrayOfColour(row[x]);
        }
    }
    return grays;
}

// Takes the plane by value because it is overwritten: a caller who passes a copy keeps the
// original, and one who moves it in saves the memory.
std::vector<float> Reconstruction(PlaneCopy plane)
{
    ReconstructInPlace(plane);
    // The picture area packed in the copy's own cells: row r moves to
    // r * width, never past where it was (width <= cols), so each row is
    // copied forward onto cells already read.
    const std::size_t width = std::size_t(plane.width), cols = std::size_t(plane.cols);
    // Row 0 is already in place. With width 3 and cols 4, row 2 moves from cells 8 to 10 onto 6 to
    // 8: the ranges overlap, but the target starts first, as std::copy requires.
    for (std::size_t r = 1; r < std::size_t(plane.height) && width < cols; ++r)
        std::copy(plane.cells.begin() + std::ptrdiff_t(r * cols), plane.cells.begin() + std::ptrdiff_t(r * cols + width),
                  plane.cells.begin() + std::ptrdiff_t(r * width));
    plane.cells.resize(Area(plane.height, plane.width));
    // A member of a parameter is not moved on return by itself; without std::move the cells would
    // be copied.
    return std::move(plane.cells);
}

ReconstructionError ErrorOf(std::span<const float> reconstruction, std::span<const std::uint8_t> reference)
{
    ReconstructionError e;
    // Compares the common length alone, cell by cell, so both have to be packed to the same width.
    // If either is empty, the default error is returned.
    const std::size_t n = std::min(reconstruction.size(), reference.size());
    if (n == 0)
        return e;
    double squares = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double d = double(reconstruction[i]) - double(reference[i]);
        squares += d * d;
        e.maxAbsError = std::max(e.maxAbsError, std::fabs(d));
    }
    e.mse = squares / double(n);
    // The peak is 255, the top of an 8-bit gray: a mean square error of 65.025 gives 10 *
    // log10(1000) = 30 dB. Equal pictures have no finite ratio and give infinity.
    e.psnr = e.mse > 0 ? 10.0 * std::log10(255.0 * 255.0 / e.mse) : std::numeric_limits<double>::infinity();
    return e;
}

std::vector<float> BandValues(const PlaneCopy& plane, const BandBlock& block)
{
    std::vector<float> values;
    values.reserve(Area(block.rows, block.columns));
    ForEachCell(CellsOf(plane), block, [&values](float v) { values.push_back(v); });
    return values;
}

std::size_t RiceBins(std::uint64_t n)
{
    // ceil(2 * cbrt(n)) is the least k with k^3 >= 8n: the cube root in
    // double only guesses it (cbrt(216) is 6.000000000000001), the cubes
    // decide, exactly in 128 bits. At most 256 bins: 8n > 255^3 gives 256.
    const unsigned __int128 eight = (unsigned __int128)n * 8;
    const auto cube = [](std::uint64_t k) { return (unsigned __int128)k * k * k; };
    if (eight > cube(255))
        return 256;
    std::uint64_t k = std::uint64_t(std::ceil(2.0 * std::cbrt(double(n))));
    // One loop raises a guess that is too low, the other lowers one that is too high. For n = 100,
    // 8n is 800: 9^3 = 729 falls short and 10^3 reaches it, so the result is 10. For n = 0 it is
    // 0.
    while (cube(k) < eight)
        ++k;
    while (k > 0 && cube(k - 1) >= eight)
        --k;
    return std::size_t(k);
}

std::vector<HistogramBin> HistogramOf(std::span<const float> values)
{
    double lo = INFINITY, hi = -INFINITY;
    std::uint64_t n = 0;
    for (const float v : values)
        if (std::isfinite(v)) {
            lo = std::min(lo, double(v));
            hi = std::max(hi, double(v));
            ++n;
        }
    if (n == 0)
        return {};
    // If all finite values are equal, the width would be 0 and the index below a division by 0, so
    // they share a single bin with equal ends.
    if (!(hi > lo))
        return {{lo, hi, n}};
    const std::size_t k = RiceBins(n);
    std::vector<HistogramBin> bins(k);
    const double width = hi - lo;
    for (std::size_t i = 0; i < k; ++i) {
        bins[i].low = lo + double(i) * width / double(k);
        // The last edge is `hi` itself, as the formula could round to slightly beside it.
        bins[i].high = i + 1 == k ? hi : lo + double(i + 1) * width / double(k);
    }
    for (const float v : values)
        if (std::isfinite(v))
            ++bins[std::min(std::size_t((double(v) - lo) / width * double(k)), k - 1)].count;
    return bins;
}

std::vector<std::string> StandardKeeps()
{
    // Kept as text, so that they pass through Threshold::Parse like a typed share and 0.1 stays
    // exact. The falling order is the one KeepThresholdsOf handles most cheaply.
    return {"100", "50", "20", "10", "5", "2", "1", "0.5", "0.2", "0.1"};
}

std::vector<CurvePoint> CompressionCurve(const PlaneCopy& plane, std::span<const std::uint8_t> reference,
                                         std::span<const std::string> keeps,
                                         const std::function<bool(std::size_t done)>& goOn, ValueScale scale)
{
    std::vector<CurvePoint> points;
    PlaneCopy work = plane;
    const Details d = DetailsOf(plane.height, plane.width, plane.stack);
    std::vector<Decimal> shares;
    for (const std::string& keep : keeps)
        shares.push_back(Threshold::Parse(ThresholdRule::Keep, keep).amount);
    const std::vector<double> thresholds = KeepThresholdsOf(plane, shares, scale);
    const double before = EnergyOf(CellsOf(work), d.layout);
    const double detailsBefore = EnergyOf(CellsOf(work), d.blocks);
    for (std::size_t i = 0; i < keeps.size(); ++i) {
        // Asked before each point with the number already done. An answer of false ends the curve
        // early, and the points so far are returned.
        if (goOn && !goOn(points.size()))
            break;
        const Threshold threshold{ThresholdRule::Keep, shares[i], scale};
        const double t = thresholds[i];
        // The previous round left thresholded and reconstructed cells here, so each point starts
        // again from the plane. The sizes match, so the storage is reused.
        work.cells = plane.cells;
        const DetailCounts counts = ThresholdDetails(CellsOf(work), d, t, false, scale);
        CurvePoint p;
        p.keepPercent = threshold.amount.value;
        p.threshold = t;
        p.kept = counts.kept;
        p.energyPercent = SharePercent(before - detailsBefore + EnergyOf(CellsOf(work), d.blocks), before);
        // Counted between threshold and reconstruction, since ReconstructInPlace writes picture
        // values over the coefficients. The energy above has to be taken before it for the same
        // reason.
        std::uint64_t zeros = 0;
        for (std::int32_t r = 0; r < plane.height; ++r)
            for (std::int32_t c = 0; c < plane.width; ++c)
                zeros += work.At(r, c) == 0.0f;
        p.zerosPercent = 100.0 * double(zeros) / double(std::max<std::uint64_t>(Area(plane.height, plane.width), 1));
        ReconstructInPlace(work);
        // Where the rows are the picture's own, the picture area is the
        // copy's first cells: no 4096 x 4096 area is made afresh per point.
        const std::size_t area = Area(plane.height, plane.width);
        p.error = work.cols == plane.width && work.cells.size() >= area
                      ? ErrorOf(std::span<const float>(work.cells.data(), area), reference)
                      : ErrorOf(PictureArea(work), reference);
        points.push_back(p);
    }
    return points;
}

} // namespace vantorel
