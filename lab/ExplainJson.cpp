/*
 * Renders one Explanation as a single JSON object ending in a newline. Small helpers turn its
 * pieces into finished JSON text, and ExplainJson joins them from the inside out: cuts go into
 * coefficients, coefficients into inverses, and the lists of these into the outer object. Object
 * does not check what it is given, so text has to pass through JsonString and floating-point
 * numbers through Number first. What has no value is written as null or left out, depending on the
 * member.
 */
#include "lab/ExplainJson.h"

#include "lab/ExplainText.h"
#include "output/CellText.h"
#include "lab/CsvFiles.h"

#include <cmath>
#include <cstdio>
#include <span>

namespace vantorel::lab {

namespace {

// JSON has no NaN and no infinity: such a number is null.
std::string Number(double v)
{
    return std::isfinite(v) ? CsvNumber(v) : "null";
}

std::string Int(std::int64_t v)
{
    return std::to_string(v);
}

std::string Bool(bool v)
{
    return v ? "true" : "false";
}

// Members written in order: Field("row", "3").Field(...).
class Object {
public:
    // The name is escaped here, but json goes in as it stands and must already be a complete JSON
    // value. An empty text_ means no member yet, which is how the first call gets the brace and
    // later ones the comma.
    Object& Field(std::string_view name, const std::string& json)
    {
        text_ += (text_.empty() ? "{" : ", ") + JsonString(name) + ": " + json;
        return *this;
    }
    std::string Text() const { return text_.empty() ? "{}" : text_ + "}"; }

private:
    std::string text_;
};

template <class T> std::string Rows(std::span<const T> cells, std::int32_t rows, std::int32_t cols)
{
    // The cells are absent though the shape asks for some: null tells this from a shape of no
    // rows, which gives []. Otherwise cells must hold rows x cols values, row after row: 1, 2, 3,
    // 4 as 2 x 2 become [[1, 2], [3, 4]].
    if (cells.empty() && rows * cols > 0)
        return "null";
    std::string out = "[";
    for (std::int32_t i = 0; i < rows; ++i) {
        out += i ? ", [" : "[";
        for (std::int32_t j = 0; j < cols; ++j) {
            if (j)
                out += ", ";
            out += Number(double(cells[std::size_t(i) * std::size_t(cols) + std::size_t(j)]));
        }
        out += "]";
    }
    return out + "]";
}

std::string Block(const CellRect& b)
{
    return Object().Field("top", Int(b.top)).Field("left", Int(b.left)).Field("rows", Int(b.rows))
        .Field("columns", Int(b.columns)).Text();
}

const char* KindName(PlaneStep::Kind kind)
{
    switch (kind) {
    case PlaneStep::Kind::Hard:
        return "hard";
    case PlaneStep::Kind::Soft:
        return "soft";
    case PlaneStep::Kind::Drop:
        return "drop";
    default:
        return "";
    }
}

std::string Cut(const ExplainCut& cut)
{
    Object o;
    // A keep step is named keep whatever its kind, yet the kind still decides below whether a
    // threshold is written: a keep of kind Hard carries both threshold and keep_percent.
    o.Field("rule", JsonString(CutRuleText(cut.step)))
        .Field("kind", JsonString(cut.step.keep ? "keep" : KindName(cut.step.kind)));
    if (cut.step.kind != PlaneStep::Kind::Drop)
        o.Field("threshold", Number(cut.step.threshold));
    if (cut.step.keep)
        o.Field("keep_percent", Number(cut.step.keepPercent));
    return o.Field("band", JsonString(BandName(cut.band)))
        .Field("before", Number(cut.before))
        .Field("after", Number(cut.after))
        .Field("mse_share", Number(cut.mseShare))
        .Text();
}

// Cut, Step and Inverse share the signature taken here, so one loop serves all three lists; an
// empty list gives [].
template <class T> std::string Array(const std::vector<T>& items, std::string (*one)(const T&))
{
    std::string out = "[";
    for (std::size_t i = 0; i < items.size(); ++i)
        out += (i ? ", " : "") + one(items[i]);
    return out + "]";
}

std::string Coefficient(const ExplainCoefficient& k)
{
    return Object().Field("row", Int(k.row)).Field("column", Int(k.column))
        .Field("band", JsonString(BandName(k.band))).Field("value", Number(k.value))
        .Field("cuts", Array(k.cuts, Cut)).Text();
}

std::string Inverse(const ExplainInverse& inv)
{
    Object o;
    o.Field("undid", Int(inv.undid)).Field("block", Block(inv.block)).Field("row", Int(inv.row))
        .Field("column", Int(inv.column)).Field("zeroed", Bool(inv.zeroed));
    // A zeroed cell has no coefficients to show, so these members are missing from its object
    // rather than null.
    if (!inv.zeroed)
        o.Field("mean", Coefficient(inv.mean)).Field("across", Coefficient(inv.across))
            .Field("down", Coefficient(inv.down)).Field("diagonal", Coefficient(inv.diagonal))
            .Field("columns_pass", std::string("[").append(Number(inv.columnLow)).append(", ").append(Number(inv.columnHigh)).append("]"));
    return o.Field("value", Number(inv.value)).Text();
}

std::string Step(const ExplainStep& st)
{
    // One side serves for both dimensions: the tables are taken to be square.
    const std::int32_t n = st.HasTables() ? st.block.rows : 0;
    return Object().Field("level", Int(st.level)).Field("block", Block(st.block))
        .Field("input", st.HasTables() ? Rows<float>(st.input, n, n) : "null")
        .Field("rows_pass", st.HasTables() ? Rows<float>(st.rowsPass, n, n) : "null")
        .Field("columns_pass", st.HasTables() ? Rows<float>(st.columnsPass, n, n) : "null")
        .Text();
}

std::string Pywt(const Explanation& e)
{
    if (e.pywtName.empty())
        return "null";
    // The index has four numbers, or three where tupleIndex is negative: list entry 1, tuple entry
    // 2, row 0, column 3 give [1, 2, 0, 3].
    std::string index = std::string("[").append(Int(e.listIndex));
    if (e.tupleIndex >= 0)
        index += ", " + Int(e.tupleIndex);
    index += ", " + Int(e.bandRow) + ", " + Int(e.bandColumn) + "]";
    return Object().Field("name", JsonString(e.pywtName)).Field("band", JsonString(e.pywtName.substr(0, 2)))
        .Field("level", Int(e.band.level)).Field("levels", Int(e.levels)).Field("index", index)
        .Field("same_number", Bool(e.pywtSameNumber)).Text();
}

} // namespace

std::string JsonString(std::string_view text)
{
    std::string out = "\"";
    for (const char ch : text) {
        // Where char is signed, bytes from 0x80 up would be negative and pass the test for control
        // characters below. As unsigned they fail it and are copied unchanged, so UTF-8 text stays
        // UTF-8.
        const unsigned char c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            if (c < 0x20) {
                // The backslash, the u and four digits take six characters, the terminator a
                // seventh.
                char u[8];
                std::snprintf(u, sizeof u, "\\u%04x", unsigned(c));
                out += u;
            } else {
                out += ch;
            }
        }
    }
    return out + "\"";
}

std::string ExplainJson(const Explanation& e)
{
    // An empty source gets [] for its pixels; a source with cells but no gray levels held gets
    // null from Rows.
    const std::string source
        = Object().Field("top", Int(e.source.top)).Field("left", Int(e.source.left))
              .Field("rows", Int(e.source.rows)).Field("columns", Int(e.source.columns))
              .Field("pixels", e.source.Empty() ? "[]" : Rows<std::uint8_t>(e.pixels, e.source.rows, e.source.columns))
              .Text();
    // The band's level is reported only for a cell with a place in a band or one that a level
    // zeroed; other cells get level 0.
    const bool leveled = e.bandRow >= 0 || e.band.kind == BandKind::Zeroed;
    return Object()
               .Field("row", Int(e.row))
               .Field("column", Int(e.column))
               .Field("height", Int(e.height))
               .Field("width", Int(e.width))
               .Field("band", JsonString(BandName(e.band)))
               .Field("band_words", JsonString(BandWords(e.band)))
               .Field("level", Int(leveled ? e.band.level : 0))
               .Field("band_row", e.bandRow >= 0 ? Int(e.bandRow) : "null")
               .Field("band_column", e.bandColumn >= 0 ? Int(e.bandColumn) : "null")
               .Field("value", Number(e.value))
               .Field("listed", JsonString(CoefDecimalText(e.value)))
               .Field("orthonormal", Number(e.orthonormal))
               .Field("byte", Int(e.byte))
               .Field("pywt", Pywt(e))
               .Field("source", source)
               .Field("steps", Array(e.steps, Step))
               .Field("cuts", Array(e.cuts, Cut))
               .Field("inverses", Array(e.inverses, Inverse))
               .Field("zeroed", Bool(e.zeroed))
               .Field("recomputed", e.recomputed ? Number(*e.recomputed) : "null")
               .Field("agrees", Bool(e.agrees))
               .Text()
           + "\n";
}

} // namespace vantorel::lab
