#include "lab/Explain.h"

#include "lab/Scales.h"
#include "lab/CsvFiles.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <unordered_map>

namespace vantorel::lab {

namespace {

// The kernels' arithmetic (wavelet/Haar.cpp): the exact sum or difference
// of two floats, formed in double, halved (exact) and rounded once to float.
float MeanOf(float a, float b) { return float((double(a) + double(b)) * 0.5); }
float HalfDiffOf(float a, float b) { return float((double(a) - double(b)) * 0.5); }
float SumOf(float a, float b) { return float(double(a) + double(b)); }
float DiffOf(float a, float b) { return float(double(a) - double(b)); }

CellRect Union(CellRect a, CellRect b)
{
    if (a.Empty())
        return b;
    if (b.Empty())
        return a;
    const std::int32_t top = std::min(a.top, b.top), left = std::min(a.left, b.left);
    const std::int32_t bottom = std::max(a.top + a.rows, b.top + b.rows);
    const std::int32_t right = std::max(a.left + a.columns, b.left + b.columns);
    return {top, left, bottom - top, right - left};
}

bool Writes(LevelBlock block, std::int32_t r, std::int32_t c)
{
    return block.rows > 0 && block.cols > 0 && r < block.rows && c < block.cols;
}

// A cell outside a level's pairs (the unpaired last row or column of its
// block): the kernels set it to 0.
bool Unpaired(LevelBlock block, std::int32_t r, std::int32_t c)
{
    return r >= block.rows / 2 * 2 || c >= block.cols / 2 * 2;
}

// The rule of a cut applied to one detail, as lab/Thresholds.cpp
// applies it.
float CutValue(const PlaneStep& step, float v)
{
    const double a = std::fabs(double(v));
    switch (step.kind) {
    case PlaneStep::Kind::Hard:
        return a < step.threshold ? 0.0f : v;
    case PlaneStep::Kind::Soft: {
        if (std::isnan(a))
            return v;
        const double shrunk = std::max(a - step.threshold, 0.0);
        return shrunk > 0 ? float(std::copysign(shrunk, double(v))) : 0.0f;
    }
    case PlaneStep::Kind::Drop:
        return 0.0f;
    default:
        return v;
    }
}

bool IsCut(const PlaneStep& step)
{
    return step.kind == PlaneStep::Kind::Hard || step.kind == PlaneStep::Kind::Soft
           || step.kind == PlaneStep::Kind::Drop;
}

constexpr std::size_t None = std::size_t(-1);

// The history replayed over the cells one value depends on. At(t, r, c) is
// cell (r, c) after the first t steps: the step that last wrote it before t
// recomputed from the cells it read, down to the picture that the last open
// or reset read. Memoised, so a cone of cells is computed once.
//
// Forward levels over a run of halving blocks straight after the read (the
// usual "HAAR", "HAAR", ...) have a shortcut: the means of every level over
// the aligned block of source pixels a value depends on, computed once
// level by level (a pyramid), so a cell of level 12 costs one pass over its
// 4096 x 4096 pixels and no memo entries.
class Replay {
public:
    Replay(const Workbench& bench, const ColourRows& source)
        : steps_(bench.History), source_(source), height_(bench.ImageHeight), width_(bench.ImageWidth)
    {
        stacks_.resize(steps_.size() + 1);
        for (std::size_t s = 0; s < steps_.size(); ++s) {
            stacks_[s + 1] = stacks_[s];
            if (steps_[s].kind == PlaneStep::Kind::Read) {
                stacks_[s + 1] = LevelStack{};
                stacks_[s + 1].sinceReset = true;
                pureFrom_ = s + 1;
            } else if (steps_[s].kind == PlaneStep::Kind::Forward)
                NoteForwardLevel(stacks_[s + 1], steps_[s].rows, steps_[s].cols);
            else if (steps_[s].kind == PlaneStep::Kind::Inverse)
                NoteInverseLevel(stacks_[s + 1], steps_[s].rows, steps_[s].cols);
        }
        // The halving run of forward levels straight after the last read.
        pure_ = pureFrom_;
        while (pure_ < steps_.size() && steps_[pure_].kind == PlaneStep::Kind::Forward
               && (pure_ == pureFrom_ ? steps_[pure_].rows <= height_ && steps_[pure_].cols <= width_
                              : steps_[pure_].rows == steps_[pure_ - 1].rows / 2
                                    && steps_[pure_].cols == steps_[pure_ - 1].cols / 2))
            ++pure_;
    }

    std::size_t Count() const { return steps_.size(); }
    const PlaneStep& Step(std::size_t s) const { return steps_[s]; }
    const LevelStack& StackBefore(std::size_t s) const { return stacks_[s]; }

    Band BandBefore(std::size_t s, std::int32_t r, std::int32_t c) const
    {
        return BandOfCell(height_, width_, stacks_[s], r, c);
    }

    // The last step before t that wrote (r, c), or None.
    std::size_t Writer(std::size_t t, std::int32_t r, std::int32_t c) const
    {
        for (std::size_t s = t; s-- > 0;) {
            const PlaneStep& step = steps_[s];
            if (step.kind == PlaneStep::Kind::Forward || step.kind == PlaneStep::Kind::Inverse) {
                if (Writes({step.rows, step.cols}, r, c))
                    return s;
            } else if (step.kind == PlaneStep::Kind::Read) {
                if (r < height_ && c < width_)
                    return s;
            } else if (r < height_ && c < width_) {
                const Band band = BandBefore(s, r, c);
                if (IsDetailBand(band)
                    && (step.kind != PlaneStep::Kind::Drop
                        || std::find(step.bands.begin(), step.bands.end(), band) != step.bands.end()))
                    return s;
            }
        }
        return None;
    }

    std::optional<float> At(std::size_t t, std::int32_t r, std::int32_t c)
    {
        const std::size_t s = Writer(t, r, c);
        if (s == None)
            return Initial(r, c);
        const std::uint64_t key = (std::uint64_t(s) << 28) | (std::uint64_t(r) << 14) | std::uint64_t(c);
        if (const auto found = memo_.find(key); found != memo_.end())
            return found->second;
        const std::optional<float> v = Compute(s, r, c);
        memo_.emplace(key, v);
        return v;
    }

    // The source pixels cell (r, c) depends on after t steps (a cut does
    // not change what a value was made from).
    CellRect SourceOf(std::size_t t, std::int32_t r, std::int32_t c)
    {
        const std::size_t s = Writer(t, r, c);
        if (s == None)
            return r < height_ && c < width_ ? CellRect{r, c, 1, 1} : CellRect{};
        const PlaneStep& step = steps_[s];
        if (IsCut(step))
            return SourceOf(s, r, c);
        if (step.kind == PlaneStep::Kind::Read)
            return {r, c, 1, 1};
        const LevelBlock block{step.rows, step.cols};
        if (Unpaired(block, r, c))
            return {};
        const std::uint64_t key = (std::uint64_t(s) << 28) | (std::uint64_t(r) << 14) | std::uint64_t(c);
        if (const auto found = sources_.find(key); found != sources_.end())
            return found->second;
        CellRect box;
        if (Pure(s)) {
            const std::int32_t side = std::int32_t(1) << LevelOf(s);
            const auto [y, x] = Quarter(block, r, c);
            box = {y * side, x * side, side, side};
        } else {
            for (const auto& [a, b] : Inputs(step, r, c))
                box = Union(box, SourceOf(s, a, b));
        }
        sources_.emplace(key, box);
        return box;
    }

    // The four cells step s (a level) read to make (r, c), in the order
    // p, q, s, t of a 2 x 2 block (forward) or L, HL, LH, HH (inverse).
    static std::array<std::pair<std::int32_t, std::int32_t>, 4> Inputs(const PlaneStep& step, std::int32_t r,
                                                                        std::int32_t c)
    {
        const std::int32_t hr = step.rows / 2, hc = step.cols / 2;
        if (step.kind == PlaneStep::Kind::Forward) {
            const auto [y, x] = Quarter({step.rows, step.cols}, r, c);
            return {{{2 * y, 2 * x}, {2 * y, 2 * x + 1}, {2 * y + 1, 2 * x}, {2 * y + 1, 2 * x + 1}}};
        }
        const std::int32_t j = r / 2, i = c / 2;
        return {{{j, i}, {j, hc + i}, {hr + j, i}, {hr + j, hc + i}}};
    }

    // The place of (r, c) in its quarter of a forward level's block.
    static std::pair<std::int32_t, std::int32_t> Quarter(LevelBlock block, std::int32_t r, std::int32_t c)
    {
        const std::int32_t hr = block.rows / 2, hc = block.cols / 2;
        return {r < hr ? r : r - hr, c < hc ? c : c - hc};
    }

private:
    // Whether step s is a level of the halving run after the last read,
    // and which.
    bool Pure(std::size_t s) const { return s >= pureFrom_ && s < pure_; }
    std::int32_t LevelOf(std::size_t s) const { return std::int32_t(s - pureFrom_ + 1); }

    std::optional<float> Initial(std::int32_t r, std::int32_t c) const
    {
        // The open read the picture into a plane of zeros.
        if (r < height_ && c < width_)
            return float(GrayLevelAt(source_, r, c));
        return 0.0f;
    }

    std::optional<float> Compute(std::size_t s, std::int32_t r, std::int32_t c)
    {
        const PlaneStep& step = steps_[s];
        if (IsCut(step)) {
            const std::optional<float> before = At(s, r, c);
            return before ? std::optional<float>(CutValue(step, *before)) : std::nullopt;
        }
        if (step.kind == PlaneStep::Kind::Read)
            return float(GrayLevelAt(source_, r, c));
        const LevelBlock block{step.rows, step.cols};
        if (Unpaired(block, r, c))
            return 0.0f;
        const bool lowRow = r < step.rows / 2, lowCol = c < step.cols / 2;
        std::array<float, 4> in{};
        if (Pure(s)) {
            const auto [y, x] = Quarter(block, r, c);
            in = PyramidInputs(LevelOf(s), y, x);
        } else {
            std::size_t k = 0;
            for (const auto& [a, b] : Inputs(step, r, c)) {
                const std::optional<float> v = At(s, a, b);
                if (!v)
                    return std::nullopt;
                in[k++] = *v;
            }
        }
        if (step.kind == PlaneStep::Kind::Forward) {
            // Row pass over both rows of the pair, then the column pass.
            const float top = lowCol ? MeanOf(in[0], in[1]) : HalfDiffOf(in[0], in[1]);
            const float bottom = lowCol ? MeanOf(in[2], in[3]) : HalfDiffOf(in[2], in[3]);
            return lowRow ? MeanOf(top, bottom) : HalfDiffOf(top, bottom);
        }
        // Inverse: the column pass (L +- LH, HL +- HH), then the row pass.
        const bool evenRow = r % 2 == 0, evenCol = c % 2 == 0;
        const float low = evenRow ? SumOf(in[0], in[2]) : DiffOf(in[0], in[2]);
        const float high = evenRow ? SumOf(in[1], in[3]) : DiffOf(in[1], in[3]);
        return evenCol ? SumOf(low, high) : DiffOf(low, high);
    }

    // The 2 x 2 block of level (k - 1)'s means that level k's value at
    // (y, x) of its quarter reads: source pixels for k = 1.
    std::array<float, 4> PyramidInputs(std::int32_t k, std::int32_t y, std::int32_t x)
    {
        const std::int32_t a = 2 * y, b = 2 * x;
        if (k == 1)
            return {float(GrayLevelAt(source_, a, b)), float(GrayLevelAt(source_, a, b + 1)),
                    float(GrayLevelAt(source_, a + 1, b)), float(GrayLevelAt(source_, a + 1, b + 1))};
        if (!Covers(k - 1, a, b))
            Build(k, y, x);
        const std::vector<float>& ll = pyramid_[std::size_t(k - 1)];
        const std::int32_t side = PyramidSide(k - 1);
        const std::int32_t r0 = a - (top_ >> (k - 1)), c0 = b - (left_ >> (k - 1));
        const auto at = [&](std::int32_t i, std::int32_t j) { return ll[std::size_t(i) * std::size_t(side) + std::size_t(j)]; };
        return {at(r0, c0), at(r0, c0 + 1), at(r0 + 1, c0), at(r0 + 1, c0 + 1)};
    }

    // The gray levels of row r from column `left`, as many as `out` holds,
    // with the kind of picture chosen once a row.
    void RowLevels(std::int32_t r, std::int32_t left, std::vector<float>& out) const
    {
        const std::ptrdiff_t at = std::ptrdiff_t(r) * source_.stride + left;
        const std::size_t n = out.size();
        if (source_.levels && source_.indexed) {
            for (std::size_t j = 0; j < n; ++j)
                out[j] = float(source_.levelOfIndex[source_.levels[at + std::ptrdiff_t(j)]]);
        } else if (source_.levels) {
            for (std::size_t j = 0; j < n; ++j)
                out[j] = float(source_.levels[at + std::ptrdiff_t(j)]);
        } else {
            for (std::size_t j = 0; j < n; ++j)
                out[j] = float(GrayOfColour(source_.pixels[at + std::ptrdiff_t(j)]));
        }
    }

    std::int32_t PyramidSide(std::int32_t j) const { return (std::int32_t(1) << levels_) >> j; }

    bool Covers(std::int32_t j, std::int32_t a, std::int32_t b) const
    {
        if (j > levels_ - 1 || j < 1)
            return false;
        const std::int32_t r0 = a - (top_ >> j), c0 = b - (left_ >> j), side = PyramidSide(j);
        return r0 >= 0 && c0 >= 0 && r0 + 1 < side && c0 + 1 < side;
    }

    // The means of levels 1 to k - 1 over the aligned 2^k block of source
    // pixels under level k's value at (y, x): level 1 from the pixels, each
    // next level from the one below, with the kernels' two roundings.
    void Build(std::int32_t k, std::int32_t y, std::int32_t x)
    {
        levels_ = k;
        top_ = y << k;
        left_ = x << k;
        pyramid_.assign(std::size_t(k), {});
        std::int32_t side = std::int32_t(1) << (k - 1);
        std::vector<float>& first = pyramid_[1];
        first.resize(std::size_t(side) * std::size_t(side));
        std::vector<float> upper(std::size_t(2 * side)), lower(upper.size());
        for (std::int32_t i = 0; i < side; ++i) {
            RowLevels(top_ + 2 * i, left_, upper);
            RowLevels(top_ + 2 * i + 1, left_, lower);
            float* out = &first[std::size_t(i) * std::size_t(side)];
            for (std::int32_t j = 0; j < side; ++j)
                out[j] = MeanOf(MeanOf(upper[std::size_t(2 * j)], upper[std::size_t(2 * j + 1)]),
                                MeanOf(lower[std::size_t(2 * j)], lower[std::size_t(2 * j + 1)]));
        }
        for (std::int32_t level = 2; level < k; ++level) {
            const std::vector<float>& below = pyramid_[std::size_t(level - 1)];
            const std::size_t wide = std::size_t(side);
            side /= 2;
            std::vector<float>& ll = pyramid_[std::size_t(level)];
            ll.resize(std::size_t(side) * std::size_t(side));
            for (std::int32_t i = 0; i < side; ++i)
                for (std::int32_t j = 0; j < side; ++j) {
                    const float* p = &below[std::size_t(2 * i) * wide + std::size_t(2 * j)];
                    ll[std::size_t(i) * std::size_t(side) + std::size_t(j)]
                        = MeanOf(MeanOf(p[0], p[1]), MeanOf(p[wide], p[wide + 1]));
                }
        }
    }

    const std::vector<PlaneStep>& steps_;
    const ColourRows& source_;
    std::int32_t height_, width_;
    std::vector<LevelStack> stacks_;
    std::size_t pureFrom_ = 0, pure_ = 0;
    std::unordered_map<std::uint64_t, std::optional<float>> memo_;
    std::unordered_map<std::uint64_t, CellRect> sources_;
    // The pyramid: pyramid_[j] holds level j's means (j = 1 .. levels_ - 1)
    // over the block of side 2^levels_ at (top_, left_) of the picture.
    std::int32_t levels_ = 0, top_ = 0, left_ = 0;
    std::vector<std::vector<float>> pyramid_;
};

} // namespace

std::string CutRuleText(const PlaneStep& step)
{
    switch (step.kind) {
    case PlaneStep::Kind::Hard:
        if (step.keep)
            return "keep " + CsvNumber(step.keepPercent) + " % (hard threshold " + CsvNumber(step.threshold) + ")";
        return "hard threshold " + CsvNumber(step.threshold);
    case PlaneStep::Kind::Soft:
        return "soft threshold " + CsvNumber(step.threshold);
    case PlaneStep::Kind::Drop: {
        std::string names;
        for (const Band& b : step.bands)
            names += (names.empty() ? "" : ", ") + BandName(b);
        return "drop " + names;
    }
    default:
        return {};
    }
}

namespace {

class Explainer {
public:
    Explainer(const Workbench& bench, const ColourRows& source) : bench_(bench), replay_(bench, source) {}

    // The cuts that reached (r, c) before step t, first first; `maker` gets
    // the level that made the value they cut (None: the picture itself).
    std::vector<ExplainCut> CutsOf(std::size_t t, std::int32_t r, std::int32_t c, std::size_t& maker)
    {
        std::vector<ExplainCut> cuts;
        std::size_t s = replay_.Writer(t, r, c);
        while (s != None && IsCut(replay_.Step(s))) {
            ExplainCut cut;
            cut.step = replay_.Step(s);
            cut.band = replay_.BandBefore(s, r, c);
            cut.before = replay_.At(s, r, c).value_or(NAN);
            cut.after = replay_.At(s + 1, r, c).value_or(NAN);
            const double dv = double(cut.after) - double(cut.before);
            const double pixels = double(bench_.ImageHeight) * double(bench_.ImageWidth);
            cut.mseShare = std::ldexp(1.0, 2 * cut.band.level) * dv * dv / pixels;
            cuts.push_back(cut);
            s = replay_.Writer(s, r, c);
        }
        std::reverse(cuts.begin(), cuts.end());
        maker = s;
        return cuts;
    }

    ExplainCoefficient Coefficient(std::size_t t, std::int32_t r, std::int32_t c)
    {
        ExplainCoefficient k;
        k.row = r;
        k.column = c;
        k.band = replay_.BandBefore(t, r, c);
        k.value = replay_.At(t, r, c).value_or(NAN);
        std::size_t maker = None;
        k.cuts = CutsOf(t, r, c, maker);
        return k;
    }

    // The inverses that made (r, c) from step s down (the deepest first),
    // then the forward steps of the mean the deepest one read.
    void Inverses(std::size_t s, std::int32_t r, std::int32_t c, Explanation& e)
    {
        const PlaneStep& step = replay_.Step(s);
        ExplainInverse inv;
        const LevelStack& before = replay_.StackBefore(s);
        const LevelStack& after = replay_.StackBefore(s + 1);
        inv.undid = after.Count() < before.Count() ? before.Count() : 0;
        inv.block = {0, 0, step.rows, step.cols};
        inv.row = r;
        inv.column = c;
        if (Unpaired({step.rows, step.cols}, r, c)) {
            e.zeroed = inv.zeroed = true;
            e.inverses.push_back(inv);
            return;
        }
        const auto in = Replay::Inputs(step, r, c);
        inv.mean = Coefficient(s, in[0].first, in[0].second);
        inv.across = Coefficient(s, in[1].first, in[1].second);
        inv.down = Coefficient(s, in[2].first, in[2].second);
        inv.diagonal = Coefficient(s, in[3].first, in[3].second);
        const bool evenRow = r % 2 == 0, evenCol = c % 2 == 0;
        inv.columnLow = evenRow ? SumOf(inv.mean.value, inv.down.value) : DiffOf(inv.mean.value, inv.down.value);
        inv.columnHigh
            = evenRow ? SumOf(inv.across.value, inv.diagonal.value) : DiffOf(inv.across.value, inv.diagonal.value);
        inv.value = evenCol ? SumOf(inv.columnLow, inv.columnHigh) : DiffOf(inv.columnLow, inv.columnHigh);
        // What made the mean: another inverse (undoing every level), or a
        // forward level, whose steps end the explanation.
        std::size_t maker = None;
        CutsOf(s, in[0].first, in[0].second, maker);
        if (maker != None && replay_.Step(maker).kind == PlaneStep::Kind::Inverse)
            Inverses(maker, in[0].first, in[0].second, e);
        else if (maker != None && replay_.Step(maker).kind == PlaneStep::Kind::Forward)
            Steps(maker, in[0].first, in[0].second, e);
        e.inverses.push_back(inv);
    }

    // The forward levels that made (r, c) at step s, from level 1: each
    // level's block read as it stood before that level.
    void Steps(std::size_t s, std::int32_t r, std::int32_t c, Explanation& e)
    {
        const PlaneStep& step = replay_.Step(s);
        if (Unpaired({step.rows, step.cols}, r, c)) {
            e.zeroed = true;
            return;
        }
        // The steps that pushed the levels standing after s.
        std::vector<std::size_t> pushers;
        for (std::size_t i = 0; i <= s; ++i) {
            const std::int32_t was = replay_.StackBefore(i).Count(), is = replay_.StackBefore(i + 1).Count();
            if (replay_.Step(i).kind == PlaneStep::Kind::Read)
                pushers.clear();
            else if (is > was)
                pushers.push_back(i);
            else if (is < was && !pushers.empty())
                pushers.pop_back();
        }
        if (pushers.empty() || pushers.back() != s)
            pushers = {s}; // a level that undid an inverse: that block alone
        const auto [y, x] = Replay::Quarter({step.rows, step.cols}, r, c);
        const std::int32_t k = std::int32_t(pushers.size());
        for (std::int32_t j = 1; j <= k; ++j) {
            ExplainStep st;
            st.level = j;
            const std::int32_t side = std::int32_t(1) << (k - j + 1);
            st.block = {y * side, x * side, side, side};
            if (side <= StepTableSide)
                Tables(pushers[std::size_t(j - 1)], st);
            e.steps.push_back(std::move(st));
        }
    }

    void Tables(std::size_t s, ExplainStep& st)
    {
        const std::int32_t n = st.block.rows;
        const auto at = [n](std::vector<float>& v, std::int32_t i, std::int32_t j) -> float& {
            return v[std::size_t(i) * std::size_t(n) + std::size_t(j)];
        };
        st.input.resize(std::size_t(n) * std::size_t(n));
        for (std::int32_t i = 0; i < n; ++i)
            for (std::int32_t j = 0; j < n; ++j)
                at(st.input, i, j) = replay_.At(s, st.block.top + i, st.block.left + j).value_or(NAN);
        st.rowsPass = st.input;
        st.columnsPass = st.input;
        const std::int32_t h = n / 2;
        for (std::int32_t i = 0; i < n; ++i)
            for (std::int32_t j = 0; j < h; ++j) {
                at(st.rowsPass, i, j) = MeanOf(at(st.input, i, 2 * j), at(st.input, i, 2 * j + 1));
                at(st.rowsPass, i, h + j) = HalfDiffOf(at(st.input, i, 2 * j), at(st.input, i, 2 * j + 1));
            }
        for (std::int32_t j = 0; j < n; ++j)
            for (std::int32_t i = 0; i < h; ++i) {
                at(st.columnsPass, i, j) = MeanOf(at(st.rowsPass, 2 * i, j), at(st.rowsPass, 2 * i + 1, j));
                at(st.columnsPass, h + i, j) = HalfDiffOf(at(st.rowsPass, 2 * i, j), at(st.rowsPass, 2 * i + 1, j));
            }
    }

    Replay& Replayed() { return replay_; }

private:
    const Workbench& bench_;
    Replay replay_;
};

void PlaceInBand(const Workbench& bench, Explanation& e)
{
    const Band b = e.band;
    if (b.kind != BandKind::Means && !IsDetailBand(b))
        return;
    const LevelBlock block = bench.Stack.levels[std::size_t(b.level - 1)];
    const std::int32_t hr = block.rows / 2, hc = block.cols / 2;
    e.bandRow = b.kind == BandKind::Down || b.kind == BandKind::Diagonal ? e.row - hr : e.row;
    e.bandColumn = b.kind == BandKind::Across || b.kind == BandKind::Diagonal ? e.column - hc : e.column;
    // PyWavelets: [cA_n, (cH_n, cV_n, cD_n), ..., (cH_1, cV_1, cD_1)]; its
    // cH is high down the columns (our LH), cV high along the rows (HL).
    e.levels = bench.Stack.Count();
    const std::string k = std::to_string(b.level);
    switch (b.kind) {
    case BandKind::Means:
        e.pywtName = "cA" + k;
        e.listIndex = 0;
        break;
    case BandKind::Down:
        e.pywtName = "cH" + k;
        e.tupleIndex = 0;
        break;
    case BandKind::Across:
        e.pywtName = "cV" + k;
        e.tupleIndex = 1;
        break;
    default:
        e.pywtName = "cD" + k;
        e.tupleIndex = 2;
        break;
    }
    if (b.kind != BandKind::Means)
        e.listIndex = e.levels - b.level + 1;
    const std::int32_t side = std::int32_t(1) << std::min(e.levels, 30);
    const LevelBlock first = bench.Stack.levels.front();
    e.pywtSameNumber = first.rows == e.height && first.cols == e.width && e.height % side == 0 && e.width % side == 0
                       && bench.Stack.pastInverses.empty();
}

} // namespace

Explanation Explain(const Workbench& bench, const ColourRows& source, std::int32_t row, std::int32_t column)
{
    if (!bench.HasPlanes())
        throw Refusal("There is no picture yet: open one, and then ask why a number is what it is.");
    if (row < 0 || column < 0 || row >= bench.ImageHeight || column >= bench.ImageWidth)
        throw Refusal("The cell of row " + std::to_string(row) + ", column " + std::to_string(column)
                      + " is outside the plane: its rows run from 0 to " + std::to_string(bench.ImageHeight - 1)
                      + " and its columns from 0 to " + std::to_string(bench.ImageWidth - 1) + ".");
    if (source.height != bench.ImageHeight || source.width != bench.ImageWidth)
        throw Failure("The source picture no longer matches the planes.");
    Explanation e;
    e.row = row;
    e.column = column;
    e.height = bench.ImageHeight;
    e.width = bench.ImageWidth;
    e.band = BandOfCell(e.height, e.width, bench.Stack, row, column);
    e.value = bench.CoefPlane[std::size_t(row) * bench.CoefStride() + std::size_t(column)];
    e.orthonormal = double(e.value) * OrthonormalFactor(e.band);
    e.byte = bench.GrayPlane[std::size_t(row) * std::size_t(e.width) + std::size_t(column)];
    e.pixel = GrayLevelAt(source, row, column);
    PlaceInBand(bench, e);

    Explainer explainer(bench, source);
    Replay& replay = explainer.Replayed();
    const std::size_t end = replay.Count();
    // The value first: its replay builds the means over its whole source
    // block once, which every step's tables then read.
    e.recomputed = replay.At(end, row, column);
    std::size_t maker = None;
    e.cuts = explainer.CutsOf(end, row, column, maker);
    if (maker != None && replay.Step(maker).kind == PlaneStep::Kind::Inverse)
        explainer.Inverses(maker, row, column, e);
    else if (maker != None && replay.Step(maker).kind == PlaneStep::Kind::Forward)
        explainer.Steps(maker, row, column, e);
    e.source = replay.SourceOf(end, row, column);
    if (!e.source.Empty() && std::int64_t(e.source.rows) * e.source.columns <= SourcePixelLimit)
        for (std::int32_t i = 0; i < e.source.rows; ++i)
            for (std::int32_t j = 0; j < e.source.columns; ++j)
                e.pixels.push_back(GrayLevelAt(source, e.source.top + i, e.source.left + j));
    e.agrees = e.recomputed && std::bit_cast<std::uint32_t>(*e.recomputed) == std::bit_cast<std::uint32_t>(e.value);
    if (e.band.kind == BandKind::Zeroed)
        e.zeroed = true;
    return e;
}

} // namespace vantorel::lab
