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

// What a threshold did: "Hard threshold T = 5: kept 8 of 12 details, zeroed
// 4; 99.8% of the energy kept." Keep gives K and the magnitude it came to,
// and when ties at that magnitude made the count kept larger than K, says
// that they are all kept.
QString ThresholdCountsText(const Threshold& threshold, const DetailCounts& counts);
// What a drop did: "Dropped HH1, HL2: zeroed 4 of 12 details, kept 8; ...".
QString DropCountsText(const BandSelection& selection, const DetailCounts& counts);

// "MSE 0.5 · PSNR 51.14 dB · largest error 1.25"; PSNR "∞" when the
// reconstruction is the reference.
QString ErrorText(const ReconstructionError& error);

// The table's columns, and one row's cells in their order.
QStringList StatisticsHeaders();
QStringList StatisticsCells(const BandStatistics& row);

// The rows as tab-separated text: a header line of the CSV file's names,
// then one line per row, every number in full (lab/CsvFiles.h).
std::string StatisticsTsv(std::span<const BandStatistics> rows);

} // namespace vantorel
