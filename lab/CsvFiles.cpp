/*
 * Builds CSV text in memory from the lab's statistics, errors, curves and histograms. Each
 * exported function starts a string with a header line, then appends one line per row through a
 * temporary CsvLine, which places the commas, while CsvNumber fixes how a double is written. The
 * order of the chained calls has to match the order of the header's names, as nothing else ties a
 * value to its column. Empty input gives the header line alone.
 */
#include "lab/CsvFiles.h"

#include <charconv>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>
#include <system_error>

namespace vantorel {

namespace {

// The fields of one line appended to `out`, each after its comma; End ends
// the line.
class CsvLine {
public:
    // Keeps a reference, so the string must outlive the line. One object serves one line: after
    // End the next field would still get a comma in front.
    explicit CsvLine(std::string& out) : out_(out) {}

    // The text goes in as it is, without quoting, so it must hold no comma, quote or line break.
    CsvLine& Text(std::string_view text)
    {
        Separate();
        out_ += text;
        return *this;
    }
    CsvLine& Number(double value)
    {
        Separate();
        out_ += CsvNumber(value);
        return *this;
    }
    CsvLine& Count(std::uint64_t value)
    {
        Separate();
        char digits[24];
        // std::to_chars writes no terminating zero; its returned pointer marks the end of the
        // digits. The largest 64-bit count has 20 digits, so 24 characters are enough and the
        // error code needs no look.
        out_.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
        return *this;
    }

    void End() { out_ += '\n'; }

private:
    void Separate()
    {
        if (!first_)
            out_ += ',';
        first_ = false;
    }
    std::string& out_;
    bool first_ = true;
};

std::string Header(std::span<const std::string_view> names)
{
    std::string out;
    CsvLine line(out);
    for (const std::string_view name : names)
        line.Text(name);
    line.End();
    return out;
}

// Lets callers pass a braced list. The list's array lives until the call is over, so the span into
// it stays valid while the other overload reads it.
std::string Header(std::initializer_list<std::string_view> names)
{
    return Header(std::span<const std::string_view>(names.begin(), names.size()));
}

} // namespace

std::string CsvNumber(double value)
{
    // -0 would read as a sign where there is none.
    if (value == 0)
        value = 0;
    // The longest shortest form of a double is 24 characters
    // ("-2.2250738585072014e-308").
    char text[32];
    // Without a format or precision argument, std::to_chars gives the shortest text that reads
    // back to the same double, and it ignores the locale.
    const std::to_chars_result r = std::to_chars(text, text + sizeof text, value);
    return std::string(text, r.ptr);
}

std::string StatisticsCsv(std::span<const BandStatistics> rows)
{
    std::string out = Header(StatisticsColumns);
    // The temporary lives until the end of the chained statement, so each row starts afresh with
    // no leading comma.
    for (const BandStatistics& s : rows)
        CsvLine(out)
            .Text(s.name)
            .Count(std::uint64_t(s.block.top))
            .Count(std::uint64_t(s.block.left))
            .Count(std::uint64_t(s.block.rows))
            .Count(std::uint64_t(s.block.columns))
            .Number(s.min)
            .Number(s.max)
            .Number(s.mean)
            .Count(s.zeros)
            .Number(s.energy)
            .Number(s.energyPercent)
            .End();
    return out;
}

std::string ErrorCsv(const ReconstructionError& error)
{
    std::string out = Header({"mse", "psnr_db", "max_abs_error"});
    CsvLine(out).Number(error.mse).Number(error.psnr).Number(error.maxAbsError).End();
    return out;
}

std::string ErrorCsv(const ReconstructionError& error, const ReconstructionError& eightBit)
{
    std::string out = Header({"mse", "psnr_db", "max_abs_error", "mse_8bit", "psnr_8bit_db"});
    CsvLine(out)
        .Number(error.mse)
        .Number(error.psnr)
        .Number(error.maxAbsError)
        .Number(eightBit.mse)
        .Number(eightBit.psnr)
        .End();
    return out;
}

// The largest absolute error of a point is left out: CompressionCurve gives NaN for it where the
// point comes from sums.
std::string CurveCsv(std::span<const CurvePoint> points)
{
    std::string out
        = Header({"keep_percent", "threshold", "kept", "zeros_percent", "energy_percent", "mse", "psnr_db"});
    for (const CurvePoint& p : points)
        CsvLine(out)
            .Number(p.keepPercent)
            .Number(p.threshold)
            .Count(p.kept)
            .Number(p.zerosPercent)
            .Number(p.energyPercent)
            .Number(p.error.mse)
            .Number(p.error.psnr)
            .End();
    return out;
}

std::string HistogramCsv(std::span<const HistogramBin> bins)
{
    std::string out = Header({"low", "high", "count"});
    for (const HistogramBin& b : bins)
        CsvLine(out).Number(b.low).Number(b.high).Count(b.count).End();
    return out;
}

} // namespace vantorel
