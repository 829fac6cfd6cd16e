/*
 * Writes an Explanation as paragraphs for a reader: the cell and its value, the source pixels, the
 * forward levels, the inverse levels, the cuts, the value on other scales, and the outcome of the
 * replay. ExplainText sets that order and leaves out sections with nothing to tell, while the
 * helpers each return a finished piece of text. The results in the formulas are read from the
 * explanation, not worked out again here, so the text shows what was recorded. Whether there are
 * inverses changes the wording of the forward levels too, since these then lead to a mean and not
 * to the cell itself.
 */
#include "lab/ExplainText.h"

#include "lab/Scales.h"
#include "output/CellText.h"
#include "lab/CsvFiles.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <span>

namespace vantorel::lab {

namespace {

// Only NaN is reworded; an infinity goes on to CsvNumber.
std::string N(double v)
{
    return std::isnan(v) ? "unknown" : CsvNumber(v);
}

std::string Cell(std::int32_t r, std::int32_t c)
{
    return "(row " + std::to_string(r) + ", column " + std::to_string(c) + ")";
}

// Both ends are inclusive, hence the - 1: top 4 with 4 rows reads as rows 4 to 7. A block without
// rows would end before it starts, so ExplainText asks for the source's text only when it is not
// empty.
std::string Rect(const CellRect& b)
{
    return "rows " + std::to_string(b.top) + " to " + std::to_string(b.top + b.rows - 1) + ", columns "
           + std::to_string(b.left) + " to " + std::to_string(b.left + b.columns - 1) + " ("
           + std::to_string(b.rows) + " x " + std::to_string(b.columns) + ")";
}

// A table of rows x cols numbers, right-aligned in columns of one width.
template <class T> std::string Table(std::span<const T> cells, std::int32_t rows, std::int32_t cols)
{
    // Two passes are needed, since the width of a column is known only once each number has been
    // formatted. With -3 and 12.5 the widest is 4, so -3 gets four spaces before it and 12.5 two.
    // As wide is the maximum, the padding below cannot go under zero.
    std::vector<std::string> text;
    std::size_t wide = 1;
    for (const T& v : cells) {
        text.push_back(N(double(v)));
        wide = std::max(wide, text.back().size());
    }
    std::string out;
    for (std::int32_t i = 0; i < rows; ++i) {
        out += "   ";
        for (std::int32_t j = 0; j < cols; ++j) {
            const std::string& t = text[std::size_t(i) * std::size_t(cols) + std::size_t(j)];
            out += std::string(wide + 2 - t.size(), ' ') + t;
        }
        out += '\n';
    }
    return out;
}

// "(a + b) / 2 = m" or "(a - b) / 2 = d".
std::string Pair(float a, float b, bool sum, float result)
{
    // A negative second operand is put in brackets so that two signs never meet: 5 and -3 with a
    // minus read (5 - (-3)) / 2 = 4.
    const std::string second = b < 0 ? std::string("(").append(N(b)).append(")") : N(b);
    return std::string("(").append(N(a)).append(sum ? " + " : " - ").append(second).append(") / 2 = ").append(N(result));
}

// Tells one forward level: its row pass, its column pass, and where its result goes. The block is
// taken to be square, n a side, with h the half where means end and differences begin. The last
// flag matters only to the closing sentence.
std::string StepText(const ExplainStep& st, bool last, const Explanation& e)
{
    const std::int32_t n = st.block.rows, h = n / 2;
    std::string out = "Level " + std::to_string(st.level) + ", over " + Rect(st.block) + " of the plane ("
                      + (st.level == 1 ? std::string("the source pixels") : "the means of level " + std::to_string(st.level - 1))
                      + "):\n";
    if (!st.HasTables() || n > TextTableSide)
        return out + "  (the tables of a block this large are left out; explain-json= holds them up to "
                     + std::to_string(StepTableSide) + " x " + std::to_string(StepTableSide) + ")\n";
    const auto at = [n](const std::vector<float>& v, std::int32_t i, std::int32_t j) {
        return v[std::size_t(i) * std::size_t(n) + std::size_t(j)];
    };
    // The formulas grow with the number of cells, so larger blocks get the tables alone.
    if (n <= 4) {
        out += "  The row pass, each pair of a row: the mean (p + q) / 2, the half-difference (p - q) / 2:\n";
        for (std::int32_t i = 0; i < n; ++i) {
            out += "    row " + std::to_string(st.block.top + i) + ":";
            // Pair j of a row is cells 2j and 2j + 1; its mean lands in column j and its
            // half-difference in column h + j. With n = 4, cells 2 and 3 give columns 1 and 3.
            for (std::int32_t j = 0; j < h; ++j)
                out += "  " + Pair(at(st.input, i, 2 * j), at(st.input, i, 2 * j + 1), true, at(st.rowsPass, i, j));
            for (std::int32_t j = 0; j < h; ++j)
                out += "  "
                       + Pair(at(st.input, i, 2 * j), at(st.input, i, 2 * j + 1), false, at(st.rowsPass, i, h + j));
            out += '\n';
        }
    }
    out += "  After the row pass (means on the left, half-differences on the right):\n"
           + Table<float>(st.rowsPass, n, n);
    if (n <= 4) {
        out += "  The column pass, each pair of a column: the mean (upper + lower) / 2, the half-difference "
               "(upper - lower) / 2:\n";
        // This pass reads rowsPass, not the input, and halves the rows the same way: rows 2i and
        // 2i + 1 give rows i and h + i. Columns are numbered within the block here, while the row
        // pass above numbers rows in the plane.
        for (std::int32_t j = 0; j < n; ++j) {
            out += "    column " + std::to_string(j) + " of the block:";
            for (std::int32_t i = 0; i < h; ++i)
                out += "  "
                       + Pair(at(st.rowsPass, 2 * i, j), at(st.rowsPass, 2 * i + 1, j), true, at(st.columnsPass, i, j));
            for (std::int32_t i = 0; i < h; ++i)
                out += "  "
                       + Pair(at(st.rowsPass, 2 * i, j), at(st.rowsPass, 2 * i + 1, j), false,
                              at(st.columnsPass, h + i, j));
            out += '\n';
        }
    }
    out += "  After the column pass (means above, half-differences below):\n" + Table<float>(st.columnsPass, n, n);
    if (!last)
        out += "  Its top-left " + std::to_string(h) + " x " + std::to_string(h)
               + " block, the means of level " + std::to_string(st.level) + ", goes on to level "
               + std::to_string(st.level + 1) + ".\n";
    else if (n == 2 && !e.inverses.empty())
        out += "  Of these four, the inverse below reads the mean " + N(at(st.columnsPass, 0, 0)) + ".\n";
    else if (n == 2) {
        // Down and Diagonal lie in the lower half, Across and Diagonal in the right half; the
        // means keep 0, 0. An Across cell thus gives i = 0, j = 1, the upper right one.
        const std::int32_t i = e.band.kind == BandKind::Down || e.band.kind == BandKind::Diagonal ? 1 : 0;
        const std::int32_t j = e.band.kind == BandKind::Across || e.band.kind == BandKind::Diagonal ? 1 : 0;
        out += "  The cell is the " + std::string(i ? "lower " : "upper ") + (j ? "right" : "left")
               + " one of these four: " + N(at(st.columnsPass, i, j)) + ".\n";
    }
    return out;
}

std::string CoefficientText(const char* name, const ExplainCoefficient& k)
{
    std::string out = std::string(name) + " = " + N(k.value) + " at " + Cell(k.row, k.column) + ", "
                      + (BandName(k.band).empty() ? "outside the picture" : BandName(k.band));
    // The cuts are told in their stored order. One counts as having kept the value only if it is
    // exactly equal before and after.
    for (const ExplainCut& cut : k.cuts)
        out += "; " + CutRuleText(cut.step)
               + (cut.before == cut.after ? " kept it" : " made it " + N(cut.after) + " from " + N(cut.before));
    return out;
}

// A number as the second operand of a sum or difference.
std::string Operand(float v)
{
    return v < 0 ? "(" + N(v) + ")" : N(v);
}

std::string InverseText(const ExplainInverse& inv)
{
    std::string out = "An inverse level over " + Rect(inv.block) + " of the plane ("
                      + (inv.undid > 0 ? "it undid level " + std::to_string(inv.undid)
                                       : std::string("it undid no level"))
                      + ") made cell " + Cell(inv.row, inv.column);
    if (inv.zeroed)
        return out + ": an unpaired row or column of its block, set to 0.\n";
    // The parity of the cell's row and column picks the sign of each pass. The inverse works on
    // columns first and then rows, the reverse of the forward level. Take mean 10, down 2, across
    // 3, diagonal 1, in an odd row and an even column: 10 - 2 = 8 and 3 - 1 = 2, then 8 + 2 = 10.
    const bool evenRow = inv.row % 2 == 0, evenCol = inv.column % 2 == 0;
    const char* rs = evenRow ? " + " : " - ";
    const char* cs = evenCol ? " + " : " - ";
    out += " from four coefficients:\n";
    out += "    " + CoefficientText("L", inv.mean) + "\n";
    out += "    " + CoefficientText("HL", inv.across) + "\n";
    out += "    " + CoefficientText("LH", inv.down) + "\n";
    out += "    " + CoefficientText("HH", inv.diagonal) + "\n";
    out += std::string("  The column pass (") + (evenRow ? "an even row: L + H" : "an odd row: L - H") + "): "
           + N(inv.mean.value) + rs + Operand(inv.down.value) + " = " + N(inv.columnLow) + ", " + N(inv.across.value)
           + rs + Operand(inv.diagonal.value) + " = " + N(inv.columnHigh) + ".\n";
    out += std::string("  The row pass (") + (evenCol ? "an even column: L + H" : "an odd column: L - H") + "): "
           + N(inv.columnLow) + cs + Operand(inv.columnHigh) + " = " + N(inv.value) + ".\n";
    return out;
}

std::string ByteText(const Explanation& e)
{
    const double whole = std::trunc(double(e.value));
    return std::to_string(e.byte) + ": " + N(e.value) + " truncated toward zero is " + N(whole)
           + ", and the byte is its low eight bits (the integer modulo 256).";
}

std::string PywtText(const Explanation& e)
{
    if (e.pywtName.empty())
        return "PyWavelets has no band for this cell.";
    std::string at = "wavedec2(x, \"haar\", level=" + std::to_string(e.levels) + ")[" + std::to_string(e.listIndex)
                     + "]";
    // A negative tupleIndex means the list entry is an array itself, so the row and column follow
    // the list index directly.
    if (e.tupleIndex >= 0)
        at += "[" + std::to_string(e.tupleIndex) + "]";
    at += "[" + std::to_string(e.bandRow) + ", " + std::to_string(e.bandColumn) + "]";
    std::string out = "PyWavelets names the band " + e.pywtName + ": the value is " + at;
    if (!e.pywtSameNumber)
        out += ", though PyWavelets holds another number there: it pads an odd row or column where this program "
               "zeroes it, and its first level covers the whole picture";
    return out + ".";
}

} // namespace

// The switch has no default: Outside breaks out to the last return, which also catches a kind not
// listed.
std::string BandWords(Band band)
{
    const std::string k = std::to_string(band.level);
    switch (band.kind) {
    case BandKind::Means:
        return "LL" + k + ", the means of level " + k;
    case BandKind::Across:
        return "HL" + k + ", the left-minus-right differences of level " + k;
    case BandKind::Down:
        return "LH" + k + ", the upper-minus-lower differences of level " + k;
    case BandKind::Diagonal:
        return "HH" + k + ", the diagonal differences of level " + k;
    case BandKind::Zeroed:
        return BandName(band) + ": the unpaired last row or column of a level's block, which the level sets to 0";
    case BandKind::Picture:
        return "picture: a cell outside the levels";
    case BandKind::PastInverse:
        return BandName(band);
    case BandKind::Outside:
        break;
    }
    return "outside the picture";
}

std::string ExplainText(const Explanation& e)
{
    std::string out = "Cell " + Cell(e.row, e.column) + " of the plane of a " + std::to_string(e.width) + " x "
                      + std::to_string(e.height) + " picture: " + BandWords(e.band);
    if (e.bandRow >= 0)
        out += ", at " + Cell(e.bandRow, e.bandColumn) + " of the band";
    out += ".\n";
    const std::string listed = CoefDecimalText(e.value);
    out += "Its value: " + N(e.value) + " on the listed scale";
    // The rounding is mentioned only if the listed text does not read back to the same number. NaN
    // differs even from itself, so without the finite test it would be called rounded.
    if (std::isfinite(e.value) && std::strtod(listed.c_str(), nullptr) != double(e.value))
        out += " (the listing rounds it to " + listed + ")";
    out += ".\n";
    if (e.source.Empty()) {
        out += "It depends on no source pixel: " + std::string(e.zeroed ? "a level set it to 0." : "it lies outside the picture.") + "\n";
    } else {
        out += "It depends on the source pixels of " + Rect(e.source) + ":\n";
        if (!e.pixels.empty() && e.source.rows <= TextTableSide && e.source.columns <= TextTableSide)
            out += Table<std::uint8_t>(e.pixels, e.source.rows, e.source.columns);
        else
            out += "   (their gray levels are left out here: the block is larger than " + std::to_string(TextTableSide)
                   + " x " + std::to_string(TextTableSide) + ")\n";
    }

    // With inverses present the forward steps explain only the mean they start from, so the
    // heading must not promise the cell's own value.
    if (!e.steps.empty()) {
        out += e.inverses.empty() ? "\nHow the levels computed it:\n"
                                  : "\nHow the levels computed the mean that the inverses below started from:\n";
        for (std::size_t i = 0; i < e.steps.size(); ++i)
            out += StepText(e.steps[i], i + 1 == e.steps.size(), e);
    }
    if (!e.inverses.empty()) {
        out += "\nHow the inverse levels rebuilt it, the deepest first:\n";
        // The order is that of the explanation; nothing is sorted here, though the heading depends
        // on it.
        for (const ExplainInverse& inv : e.inverses)
            out += InverseText(inv);
    }
    if (!e.cuts.empty()) {
        out += "\nWhat the cuts did to it:\n";
        for (const ExplainCut& cut : e.cuts) {
            out += "  " + CutRuleText(cut.step) + " (the cell was " + BandName(cut.band) + "): " + N(cut.before)
                   + (cut.before == cut.after ? " was kept" : " became " + N(cut.after)) + ".\n";
            // A kept value adds no error, so the formula is shown only for a change. At level 2, a
            // cut from 6 to 0 in a 64 x 64 picture gives 16 x 36 / 4096 = 0.140625. The pixel
            // count is multiplied in 64 bits, as the product of two 32-bit sides may not fit in
            // 32.
            if (cut.before != cut.after)
                out += "    Its share of the error's MSE: 4^" + std::to_string(cut.band.level) + " x ("
                       + N(cut.after) + " - " + N(cut.before) + ")^2 / " + std::to_string(std::int64_t(e.height) * e.width)
                       + " pixels = " + N(cut.mseShare) + " (exact where every level's block is even).\n";
        }
    }

    out += "\nThe same value in other words:\n";
    out += "  On the orthonormal scale: " + N(e.orthonormal);
    const double factor = OrthonormalFactor(e.band);
    if (factor != 1)
        out += " (the listed value x " + N(factor) + ", 2^" + std::to_string(e.band.level) + ")";
    out += ".\n  " + PywtText(e) + "\n";
    out += "  Its stored byte: " + ByteText(e) + "\n";
    // The pixel is set beside the value only for a cell of the picture or one that inverse levels
    // rebuilt; a coefficient has no single pixel to compare with.
    if (e.pixel && (e.band.kind == BandKind::Picture || !e.inverses.empty()))
        out += "  The source pixel of this cell: " + std::to_string(*e.pixel) + ".\n";

    out += "\nChecked: ";
    // This test must come first, since both branches after it read the recomputed value.
    if (!e.recomputed)
        out += "it could not be recomputed.\n";
    else if (e.agrees)
        out += "replaying the levels and cuts from the source pixels in single precision, as the kernels compute, "
               "gives " + N(*e.recomputed) + ", the plane's value.\n";
    else
        out += "replaying the levels and cuts from the source pixels gives " + N(*e.recomputed)
               + ", and the plane holds " + N(e.value) + ": THEY DIFFER.\n";
    return out;
}

} // namespace vantorel::lab
