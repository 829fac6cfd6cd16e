/*
 * Puts thresholds, detail counts, noise levels, errors and band statistics into the sentences and
 * table cells that the lab shows. The functions keep no state and build their text from their
 * arguments. The number formatters feed the sentences, chosen by where a number comes from:
 * DecimalText for typed amounts, ValueText for coefficients, NoiseNumber for σ, PercentText for
 * shares. ListedPerLevel restates an orthonormal amount in the listed values of the levels, and
 * the sentences about kept and zeroed details end with the energy kept.
 */
#include "app/lab/LabWords.h"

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

// Two decimals as a rule, more when rounding would claim exactly 0 or 100 for a share that is not:
// 99.999 would read "100.00" and becomes "99.999", 0.004 becomes "0.004". Eight decimals are the
// limit, so a share still closer to an end does read as 0 or 100. A true 0 or 100 keeps its two
// decimals.
QString PercentText(double percent)
{
    int decimals = 2;
    QString text = QString::number(percent, 'f', decimals);
    // A share close to an end is shown with the digits that keep it off it.
    while (decimals < 8 && ((percent > 0 && percent < 1 && text.toDouble() == 0)
                            || (percent < 100 && percent > 99 && text.toDouble() == 100))) {
        text = QString::number(percent, 'f', ++decimals);
    }
    return text;
}

// Works on the typed digits and their scale as integers, so the text shows the number as typed,
// without the rounding of a double. Digits 250 at scale 2 become 25 at scale 1 and read "2.5".
QString DecimalText(const TypedNumber& number)
{
    // Zeros at the end of the decimals say nothing: "5.0" is 5.
    std::uint64_t value = number.digits;
    std::int32_t scale = number.scale;
    while (scale > 0 && value % 10 == 0) {
        value /= 10;
        --scale;
    }
    QString digits = QString::number(value);
    if (scale <= 0)
        return digits;
    // The point needs a digit before it. For 25 at scale 3, two zeros make "0025", and the point
    // three places from the end gives "0.025".
    if (digits.size() <= scale)
        digits.prepend(QString(scale - digits.size() + 1, QLatin1Char('0')));
    digits.insert(digits.size() - scale, QLatin1Char('.'));
    return digits;
}

// Zero is handled first, so that a negative zero reads "0" and not "-0".
QString ValueText(double value)
{
    if (value == 0 || std::isnan(value))
        return std::isnan(value) ? QStringLiteral("nan") : QStringLiteral("0");
    // The cells are single precision: their shortest text as such.
    char text[32];
    // As a float, 0.1 reads "0.1", while the double widened from it would show digits the cell
    // never had. to_chars writes no terminating zero, so the length is passed on.
    const auto end = std::to_chars(text, text + sizeof text, float(value)).ptr;
    return QString::fromLatin1(text, end - text);
}

QString NoiseNumber(double v)
{
    return std::isinf(v) ? QStringLiteral("∞") : QString::number(v, 'g', 6);
}

// For T = 5 and two levels the list reads "2.5 at level 1, 1.25 at level 2". The caller chooses
// the formatter, so the listed amounts look like the number they stand next to.
QString ListedPerLevel(double orthonormal, int levels, QString (*text)(double))
{
    // A detail of level j is 2^j times its listed value on the orthonormal
    // scale (lab/Scales.h): T / 2^j, exact in double.
    QStringList at;
    for (int j = 1; j <= levels; ++j)
        at << QStringLiteral("%1 at level %2").arg(text(std::ldexp(orthonormal, -j))).arg(j);
    return QStringLiteral("in listed values: ") + at.join(QStringLiteral(", "));
}

// Hard and Soft return from the switch; Keep leaves it and is worded below, since its amount is a
// percentage and its threshold follows from the count K. The scale decides the wording throughout:
// an orthonormal amount is also given in listed values, level by level.
QString ThresholdCountsText(const Threshold& threshold, const DetailCounts& c, int levels)
{
    const QString amount = DecimalText(threshold.amount);
    const bool orthonormal = threshold.scale == ValueScale::Orthonormal;
    // "T = 5 in listed values", "T = 5 on the orthonormal scale (in listed values: 2.5 at level 1)".
    const QString t = orthonormal ? QStringLiteral("T = %1 on the orthonormal scale (%2)")
                                        .arg(amount, ListedPerLevel(threshold.amount.value, levels))
                                  : QStringLiteral("T = %1 in listed values").arg(amount);
    switch (threshold.rule) {
    case ThresholdRule::Hard:
        return QStringLiteral("Hard threshold %1: kept %2 of %3 details, zeroed %4")
                   .arg(t, Count(c.kept), Count(c.details), Count(c.zeroed))
               + EnergyKept(c);
    // On the orthonormal scale the shift differs between levels in listed values, so the formula
    // stands in place of one number: T = 6 moves a detail by 3 at level 1 and by 1.5 at level 2.
    case ThresholdRule::Soft:
        return QStringLiteral("Soft threshold %1: %2 of %3 details stay non-zero, each moved %4 toward 0, "
                              "zeroed %5")
                   .arg(t, Count(c.kept), Count(c.details),
                        orthonormal ? QStringLiteral("T / 2^j at level j in listed values") : amount, Count(c.zeroed))
               + EnergyKept(c);
    case ThresholdRule::Keep:
        break;
    }
    QString text = QStringLiteral("%1 %2%: K = %3 of %4 details")
                       .arg(orthonormal ? QStringLiteral("Keep largest") : QStringLiteral("Keep largest listed values"),
                            amount, Count(c.wanted), Count(c.details));
    // With K = 0 there is no K-th largest magnitude to name, so the sentence ends here.
    if (c.wanted == 0)
        return text + QStringLiteral(", zeroed all %1").arg(Count(c.zeroed)) + EnergyKept(c);
    text += QStringLiteral(", the K-th largest magnitude is %1; kept %2, zeroed %3")
                .arg(orthonormal ? QStringLiteral("%1 on the orthonormal scale (%2)")
                                       .arg(ValueText(c.threshold), ListedPerLevel(c.threshold, levels))
                                 : QStringLiteral("%1 in listed values").arg(ValueText(c.threshold)),
                     Count(c.kept), Count(c.zeroed))
            + EnergyKept(c);
    // With magnitudes 9, 7, 4, 4 and K = 3 the threshold is 4 and four details are kept. The extra
    // sentence explains why that is more than K.
    if (c.kept > c.wanted)
        text += QStringLiteral(" Ties at the threshold are all kept: %1 kept where K is %2.")
                    .arg(Count(c.kept), Count(c.wanted));
    return text;
}

// The parts go in with a single arg call, so a percent sign and digit inside `what` would not be
// taken for a place to fill.
QString BandThresholdCountsText(const QString& what, const DetailCounts& c)
{
    return QStringLiteral("%1: kept %2 of %3 details, zeroed %4")
               .arg(what, Count(c.kept), Count(c.details), Count(c.zeroed))
           + EnergyKept(c);
}

// `why` is used just when there is no estimate. A typed σ is added to the estimate and does not
// hide it, so the reader can compare the two.
QString NoiseText(const std::optional<double>& estimate, const QString& why, const std::optional<double>& typed,
                  int levels)
{
    QString text = estimate ? QStringLiteral("Noise σ̂ = %1 gray levels on the orthonormal scale, from HH1 (%2)")
                                  .arg(NoiseNumber(*estimate), ListedPerLevel(*estimate, levels, NoiseNumber))
                            : QStringLiteral("Noise σ̂: %1").arg(why);
    if (typed)
        text += QStringLiteral("; the σ typed, %1 gray levels on the orthonormal scale (%2), is used in its place")
                    .arg(NoiseNumber(*typed), ListedPerLevel(*typed, levels, NoiseNumber));
    return text + QLatin1Char('.');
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

// The short form names no scale, so "T = 5" is ambiguous by itself; ScaleWords has the words for
// it.
QString RuleText(const Threshold& threshold)
{
    const QString amount = DecimalText(threshold.amount);
    switch (threshold.rule) {
    case ThresholdRule::Hard:
        return QStringLiteral("hard, T = %1").arg(amount);
    case ThresholdRule::Soft:
        return QStringLiteral("soft, T = %1").arg(amount);
    case ThresholdRule::Keep:
        break;
    }
    return QStringLiteral("keep %1%").arg(amount);
}

QString ScaleWords(ValueScale scale)
{
    return scale == ValueScale::Orthonormal ? QStringLiteral("(orthonormal)") : QStringLiteral("(listed)");
}

QString ErrorText(const ReconstructionError& e)
{
    const QString psnr = std::isinf(e.psnr) ? QStringLiteral("∞") : QString::number(e.psnr, 'f', 2);
    return QStringLiteral("MSE %1 · PSNR %2 dB · largest error %3")
        .arg(QString::number(e.mse, 'g', 6), psnr, QString::number(e.maxAbsError, 'g', 6));
}

// Starts with a semicolon because it continues a sentence, such as the one from ErrorText.
QString EightBitErrorText(const ReconstructionError& e)
{
    const QString psnr = std::isinf(e.psnr) ? QStringLiteral("∞") : QString::number(e.psnr, 'f', 2);
    return QStringLiteral("; of its 8-bit picture (rounded, clipped to 0..255): MSE %1 · PSNR %2 dB")
        .arg(QString::number(e.mse, 'g', 6), psnr);
}

QStringList StatisticsHeaders()
{
    QStringList headers;
    for (const std::string_view column : StatisticsColumns)
        headers << QString::fromUtf8(column.data(), qsizetype(column.size()));
    // The last column gets a heading for people on screen. StatisticsTsv takes its text from
    // StatisticsCsv and does not pass through here.
    headers.back() = QStringLiteral("energy %");
    return headers;
}

// The cells must stay in the order of the headers, as nothing but their position ties them
// together.
QStringList StatisticsCells(const BandStatistics& s)
{
    // A negative zero also equals 0 and is replaced, so the cell does not read "-0".
    const auto number = [](double v) { return QString::number(v == 0 ? 0.0 : v, 'g', 6); };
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
