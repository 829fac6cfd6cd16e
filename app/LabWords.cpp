/*
 * Formats the lab's counts, errors and band statistics as text, with no state kept between calls.
 * Shares, typed amounts and working values each have their own formatter, because each must stay
 * exact in a different way. The threshold and drop sentences are put together from these and share
 * one energy clause. Table headers and cells are built separately and match only by position,
 * while the tab-separated copy is made from the CSV text and not from the cells.
 */
#include "app/LabWords.h"

#include "lab/CsvFiles.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>

namespace vantorel {

namespace {

QString Count(std::uint64_t n)
{
    return QString::number(n);
}

// "; 99.8% of the energy kept."
QString EnergyKept(const DetailCounts& counts)
{
    return QStringLiteral("; %1% of the energy kept.").arg(PercentText(counts.energyKeptPercent));
}

} // namespace

QString PercentText(double percent)
{
    // The loop reads its own rounded text back to see whether it landed on an end: 99.9996 gives
    // "100.00", then "100.000", then "99.9996" and stops. Exactly 0 and 100 keep two decimals, and
    // at eight decimals the loop gives up, so 0.000000001 still shows as zeros.
    int decimals = 2;
    QString text = QString::number(percent, 'f', decimals);
    // A share close to an end is shown with the digits that keep it off it.
    while (decimals < 8 && ((percent > 0 && percent < 1 && text.toDouble() == 0)
                            || (percent < 100 && percent > 99 && text.toDouble() == 100))) {
        text = QString::number(percent, 'f', ++decimals);
    }
    return text;
}

QString DecimalText(const TypedNumber& number)
{
    // Zeros at the end of the decimals say nothing: "5.0" is 5.
    std::uint64_t value = number.digits;
    // The number is digits / 10^scale, so 120 with scale 1 becomes 12 with scale 0. A zero value
    // loses its whole scale here and ends as "0".
    std::int32_t scale = number.scale;
    while (scale > 0 && value % 10 == 0) {
        value /= 10;
        --scale;
    }
    QString digits = QString::number(value);
    if (scale <= 0)
        return digits;
    // Pads so that one digit is left before the point: 5 with scale 3 becomes "0005", then
    // "0.005".
    if (digits.size() <= scale)
        digits.prepend(QString(scale - digits.size() + 1, QLatin1Char('0')));
    digits.insert(digits.size() - scale, QLatin1Char('.'));
    return digits;
}

QString ValueText(double value)
{
    // Negative zero compares equal to 0 and so prints without its sign; a NaN prints the same
    // whatever its sign.
    if (value == 0 || std::isnan(value))
        return std::isnan(value) ? QStringLiteral("nan") : QStringLiteral("0");
    // The cells are single precision: their shortest text as such.
    char text[32];
    // Narrowing to float first is what keeps the text short: the double nearest to single
    // precision's 0.1 would need many more digits. to_chars writes no terminating zero, hence the
    // explicit length below.
    const auto end = std::to_chars(text, text + sizeof text, float(value)).ptr;
    return QString::fromLatin1(text, end - text);
}

QString ThresholdCountsText(const Threshold& threshold, const DetailCounts& c)
{
    const QString amount = DecimalText(threshold.amount);
    switch (threshold.rule) {
    case ThresholdRule::Hard:
        return QStringLiteral("Hard threshold T = %1: kept %2 of %3 details, zeroed %4")
                   .arg(amount, Count(c.kept), Count(c.details), Count(c.zeroed))
               + EnergyKept(c);
    // %1 stands twice in this text, and the one amount fills both places.
    case ThresholdRule::Soft:
        return QStringLiteral("Soft threshold T = %1: %2 of %3 details stay non-zero, each moved %1 toward 0, "
                              "zeroed %4")
                   .arg(amount, Count(c.kept), Count(c.details), Count(c.zeroed))
               + EnergyKept(c);
    case ThresholdRule::Keep:
        break;
    }
    QString text = QStringLiteral("Keep largest %1%: K = %2 of %3 details").arg(amount, Count(c.wanted),
                                                                              Count(c.details));
    // With K = 0 there is no K-th magnitude to name, so the threshold is left out.
    if (c.wanted == 0)
        return text + QStringLiteral(", zeroed all %1").arg(Count(c.zeroed)) + EnergyKept(c);
    text += QStringLiteral(", the K-th largest magnitude is %1; kept %2, zeroed %3")
                .arg(ValueText(c.threshold), Count(c.kept), Count(c.zeroed))
            + EnergyKept(c);
    // With K = 3 and magnitudes 9, 5, 4, 4, 1 the threshold is 4 and four details are kept, which
    // would look like a miscount without this sentence.
    if (c.kept > c.wanted)
        text += QStringLiteral(" Ties at the threshold are all kept: %1 kept where K is %2.")
                    .arg(Count(c.kept), Count(c.wanted));
    return text;
}

QString DropCountsText(const BandSelection& selection, const DetailCounts& c)
{
    QStringList names;
    for (const Band& b : selection.bands)
        names << QString::fromStdString(BandName(b));
    return QStringLiteral("Dropped %1: zeroed %2 of %3 details, kept %4")
               .arg(names.join(QStringLiteral(", ")), Count(c.zeroed), Count(c.details), Count(c.kept))
           + EnergyKept(c);
}

QString ErrorText(const ReconstructionError& e)
{
    // The PSNR is infinite when the mean squared error is 0.
    const QString psnr = std::isinf(e.psnr) ? QStringLiteral("∞") : QString::number(e.psnr, 'f', 2);
    return QStringLiteral("MSE %1 · PSNR %2 dB · largest error %3")
        .arg(QString::number(e.mse, 'g', 6), psnr, QString::number(e.maxAbsError, 'g', 6));
}

QStringList StatisticsHeaders()
{
    QStringList headers;
    for (const std::string_view column : StatisticsColumns)
        headers << QString::fromUtf8(column.data(), qsizetype(column.size()));
    // Replaces the last column's CSV name for the window only; StatisticsColumns must not be
    // empty.
    headers.back() = QStringLiteral("energy %");
    return headers;
}

QStringList StatisticsCells(const BandStatistics& s)
{
    // Turns -0 into 0, so that no cell reads "-0".
    const auto number = [](double v) { return QString::number(v == 0 ? 0.0 : v, 'g', 6); };
    // The order must follow StatisticsColumns, with the energy share last. Minimum and maximum are
    // cell values and go through ValueText; mean and energy are computed, and are rounded to six
    // significant digits.
    return {QString::fromStdString(s.name),
            QString::number(s.block.top),
            QString::number(s.block.left),
            QString::number(s.block.rows),
            QString::number(s.block.columns),
            ValueText(s.min),
            ValueText(s.max),
            number(s.mean),
            Count(s.zeros),
            number(s.energy),
            PercentText(s.energyPercent)};
}

std::string StatisticsTsv(std::span<const BandStatistics> rows)
{
    // The CSV file's text with tabs for its commas: no field of it holds a
    // comma (numbers never, band names neither).
    std::string text = StatisticsCsv(rows);
    std::replace(text.begin(), text.end(), ',', '\t');
    return text;
}

} // namespace vantorel
