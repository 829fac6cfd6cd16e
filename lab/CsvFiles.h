// The wavelet lab's results as CSV text, as vantorel-batch writes them and
// the window saves them: a header line of names, then one line per row,
// commas between fields, every line ending in LF. No GUI.
//
// Numbers are written so that any CSV reader takes them back exactly and in
// any locale: counts and positions as integers; other numbers as the
// shortest text that reads back to the same double (std::to_chars: "12",
// "0.25", "1e-07" where the exponent is shorter), "inf" for an infinite PSNR
// or threshold; no thousands separators, never a comma, never "-0".
#pragma once

#include "lab/Curve.h"
#include "lab/Statistics.h"
#include "workbench/Reconstruction.h"

#include <span>
#include <string>

namespace vantorel {

// One number of a CSV file, as above.
std::string CsvNumber(double value);

// band,top,left,rows,columns,min,max,mean,zeros,energy,energy_percent: one
// line per row of StatisticsOf, in its order.
std::string StatisticsCsv(std::span<const BandStatistics> rows);

// mse,psnr_db,max_abs_error: one line.
std::string ErrorCsv(const ReconstructionError& error);
// mse,psnr_db,max_abs_error,mse_8bit,psnr_8bit_db: the same line with the
// error of the 8-bit picture (rounded and clipped, lab/EightBit.h) after it.
std::string ErrorCsv(const ReconstructionError& error, const ReconstructionError& eightBit);

// keep_percent,threshold,kept,zeros_percent,energy_percent,mse,psnr_db: one
// line per point of a curve (lab/Curve.h).
std::string CurveCsv(std::span<const CurvePoint> points);

// low,high,count: one line per bin of HistogramOf.
std::string HistogramCsv(std::span<const HistogramBin> bins);

} // namespace vantorel
