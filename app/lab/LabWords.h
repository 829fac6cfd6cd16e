// The words and numbers of the wavelet lab's window: what the last
// threshold or drop did, the error line, the cells of the statistics table
// and their copy as tab-separated text.
#pragma once

#include "lab/Details.h"
#include "lab/Statistics.h"
#include "lab/Thresholds.h"
#include "lab/TypedNumber.h"
#include "workbench/Reconstruction.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <span>
#include <string>

namespace vantorel {

// A share in per cent with two decimals, and more where two would show a
// share that is not 0 or 100 as 0.00 or 100.00: "97.31", "99.9996".
QString PercentText(double percent);
// A number as the user typed it, without what it does not need: "2.5",
// "0.5" for ".5", "12" for "12." and "12.0".
QString DecimalText(const TypedNumber& number);
// A working value as single precision holds it, in the fewest digits that
// give it back: "-5.25", "0.1", "135.25".
QString ValueText(double value);

// What a threshold did: "Hard threshold T = 5 in listed values: kept 8 of 12
// details, zeroed 4; 99.8% of the energy kept." Keep gives K and the
// magnitude it came to, and when ties at that magnitude made the count kept
// larger than K, says that they are all kept. A threshold on the orthonormal
// scale also says what it is in listed values at each of the plane's
// `levels` (T / 2^j at level j), each number with its scale in words.
QString ThresholdCountsText(const Threshold& threshold, const DetailCounts& counts, int levels);
// What thresholds band by band did: `what` names them ("Universal soft
// threshold T = 103.7 on the orthonormal scale (σ = 20.76, estimated)").
QString BandThresholdCountsText(const QString& what, const DetailCounts& counts);
// "in listed values: 2.5 at level 1, 1.25 at level 2": an orthonormal
// number at each of `levels` levels on the listed scale, each as `text` writes it.
QString ListedPerLevel(double orthonormal, int levels, QString (*text)(double) = ValueText);
// The noise line: σ̂ from HH1 (or why there is none) and the σ typed, each
// with its scale, and σ / 2^j per level in listed values.
QString NoiseText(const std::optional<double>& estimate, const QString& why, const std::optional<double>& typed,
                  int levels);
// A number of the noise's: "20.7632", "103.69" (six significant digits).
QString NoiseNumber(double v);
// What a drop did: "Dropped HH1, HL2: zeroed 4 of 12 details, kept 8; ...".
QString DropCountsText(const BandSelection& selection, const DetailCounts& counts);

// A rule and its number as the plots' titles and legends name it: "hard,
// T = 5", "soft, T = 20", "keep 5%".
QString RuleText(const Threshold& threshold);
// The scale a threshold or a keep works on, as the titles name it:
// "(listed)" or "(orthonormal)".
QString ScaleWords(ValueScale scale);

// "MSE 0.5 · PSNR 51.14 dB · largest error 1.25"; PSNR "∞" when the
// reconstruction is the reference.
QString ErrorText(const ReconstructionError& error);
// What follows it for the 8-bit picture of the same reconstruction (rounded,
// clipped to 0..255): "; of its 8-bit picture (rounded, clipped to 0..255):
// MSE 0.6 · PSNR 50.35 dB".
QString EightBitErrorText(const ReconstructionError& error);

// The table's columns, and one row's cells in their order.
QStringList StatisticsHeaders();
QStringList StatisticsCells(const BandStatistics& row);

// The rows as tab-separated text: a header line of the CSV file's names,
// then one line per row, every number in full (lab/CsvFiles.h).
std::string StatisticsTsv(std::span<const BandStatistics> rows);

} // namespace vantorel
