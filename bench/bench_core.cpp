// The numeric and text core without any window: an open and a reset of the
// planes, one Haar level, the listings, the paintings of "show", and one
// Haar level of PyWavelets' dwt2 on the same plane; the wavelet lab's keep
// of the largest details and its curve of quality against details kept.
#include "base/Allocation.h"
#include "output/AtomicFile.h"
#include "output/Listing.h"
#include "output/Render.h"
#include "support/ListingText.h"
#include "wavelet/Haar.h"
#include "lab/Curve.h"
#include "lab/Thresholds.h"
#include "workbench/Reconstruction.h"
#include "workbench/Workbench.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <sched.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// An n x n picture of random gray levels (the same for the same seed).
std::vector<std::uint32_t> RandomGrayPixels(int n, unsigned seed)
{
    std::vector<std::uint32_t> pixels(std::size_t(n) * std::size_t(n));
    std::mt19937 rng(seed);
    for (auto& p : pixels)
        p = vantorel::ColourOfGray(std::uint8_t(rng() & 0xFF));
    return pixels;
}

// The workbench after an open of n x n random gray levels (fixed seed):
// both planes filled, the region the whole picture.
vantorel::Workbench OpenedBench(int n)
{
    vantorel::Workbench bench;
    const std::vector<std::uint32_t> pixels = RandomGrayPixels(n, 1);
    vantorel::OpenPicture(bench, {pixels.data(), n, n, n});
    return bench;
}

// The coefficients after one level: a realistic mix of means and small
// half-differences for the listing.
vantorel::Workbench TransformedBench(int n)
{
    vantorel::Workbench bench = OpenedBench(n);
    vantorel::ForwardRegion(bench, n, n);
    vantorel::CoefPlaneToGray(bench);
    return bench;
}

void Restore(vantorel::Workbench& bench, const vantorel::ZeroedCells<float>& pristine, int n)
{
    // Only the region changes; copying it back keeps every pass on the same
    // values (repeated levels would otherwise sink into subnormal numbers).
    const std::size_t stride = bench.CoefStride();
    for (int r = 0; r < n; ++r)
        std::memcpy(bench.CoefPlane.data() + std::size_t(r) * stride, pristine.data() + std::size_t(r) * stride,
                    std::size_t(n) * sizeof(float));
}

// The planes filled from a picture of the size already open, by `Fill`:
// OpenPicture (the planes made fresh in place) or ResetPlanes ("reset").
template <void (*Fill)(vantorel::Workbench&, const vantorel::ColourRows&)>
void BM_FillPlanes(benchmark::State& state)
{
    const int n = int(state.range(0));
    vantorel::Workbench bench = OpenedBench(n);
    const std::vector<std::uint32_t> pixels = RandomGrayPixels(n, 2);
    for (auto _ : state) {
        Fill(bench, {pixels.data(), n, n, n});
        benchmark::ClobberMemory();
    }
}

void BM_HaarForwardLevel(benchmark::State& state)
{
    const int n = int(state.range(0));
    vantorel::Workbench bench = OpenedBench(n);
    const auto pristine = bench.CoefPlane;
    for (auto _ : state) {
        vantorel::ForwardRegion(bench, n, n);
        benchmark::ClobberMemory();
        state.PauseTiming();
        Restore(bench, pristine, n);
        state.ResumeTiming();
    }
    state.counters["pixels"] = double(n) * n;
}

void BM_HaarInverseLevel(benchmark::State& state)
{
    const int n = int(state.range(0));
    vantorel::Workbench bench = TransformedBench(n);
    const auto pristine = bench.CoefPlane;
    for (auto _ : state) {
        vantorel::InverseRegion(bench, n, n);
        benchmark::ClobberMemory();
        state.PauseTiming();
        Restore(bench, pristine, n);
        state.ResumeTiming();
    }
}

void BM_CoefPlaneToGray(benchmark::State& state)
{
    const int n = int(state.range(0));
    vantorel::Workbench bench = TransformedBench(n);
    for (auto _ : state) {
        vantorel::CoefPlaneToGray(bench);
        benchmark::ClobberMemory();
    }
}

template <vantorel::Base base> void BM_GrayListing(benchmark::State& state)
{
    const int n = int(state.range(0));
    const vantorel::Workbench bench = OpenedBench(n);
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string text = listingtext::FormatGrayListing(bench.GrayPlane.data(), bench.GrayPlane.size(), n, n, base);
        bytes += text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(std::int64_t(bytes));
}

template <vantorel::Base base> void BM_CoefListing(benchmark::State& state)
{
    const int n = int(state.range(0));
    const vantorel::Workbench bench = TransformedBench(n);
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string text = listingtext::FormatCoefListing(bench.CoefPlane.data(), bench.CoefPlane.size(),
                                                       bench.CoefStride(), n, n, base);
        bytes += text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(std::int64_t(bytes));
}

// The formatting alone, on one thread, into a buffer that is reused: what
// each piece of a listing costs.
template <vantorel::Base base> void BM_CoefRows(benchmark::State& state)
{
    const int n = int(state.range(0));
    const vantorel::Workbench bench = TransformedBench(n);
    const auto listing = vantorel::Listing::Coef(bench.CoefPlane, bench.CoefStride(), n, n, base);
    vantorel::TextBuffer text;
    std::size_t bytes = 0;
    for (auto _ : state) {
        text.Clear();
        listing.AppendRows(0, n, text);
        bytes += text.Size();
        benchmark::DoNotOptimize(text.View().data());
    }
    state.SetBytesProcessed(std::int64_t(bytes));
}

// The listing of an n x n picture's coefficients in pieces, handed to a
// consumer that keeps nothing (as vantorel-batch --stdout > /dev/null), with
// the process held to its first `cpus` processors: the workers follow.
void BM_ListingOnProcessors(benchmark::State& state)
{
    const int n = int(state.range(0)), cpus = int(state.range(1));
    const vantorel::Workbench bench = TransformedBench(n);
    const auto listing = vantorel::Listing::Coef(bench.CoefPlane, bench.CoefStride(), n, n, vantorel::Base::Decimal);
    cpu_set_t before, narrow;
    CPU_ZERO(&before);
    CPU_ZERO(&narrow);
    if (::sched_getaffinity(0, sizeof before, &before) != 0 || CPU_COUNT(&before) < cpus) {
        state.SkipWithError("the process may not run on that many processors");
        return;
    }
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < cpus; ++cpu)
        if (CPU_ISSET(cpu, &before)) {
            CPU_SET(cpu, &narrow);
            ++taken;
        }
    ::sched_setaffinity(0, sizeof narrow, &narrow);
    std::size_t bytes = 0;
    for (auto _ : state)
        vantorel::FormatListingInPieces(listing, [&](std::string_view piece) {
            bytes += piece.size();
            benchmark::DoNotOptimize(piece.data());
        });
    ::sched_setaffinity(0, sizeof before, &before);
    state.SetBytesProcessed(std::int64_t(bytes));
}

// "1.txt" written as a click writes it: a temporary file beside it, flushed
// to the disk, renamed over the old one. The folder is the system's
// temporary folder (TMPDIR), so the disk under it decides.
// "show" with the stored bytes: the byte plane painted as colour values.
void BM_RenderGray(benchmark::State& state)
{
    const int n = int(state.range(0));
    const vantorel::Workbench bench = OpenedBench(n);
    std::vector<std::uint32_t> out(std::size_t(n) * std::size_t(n));
    for (auto _ : state) {
        vantorel::RenderGray(bench.GrayPlane.data(), bench.GrayPlane.size(), n, n, out.data(), n);
        benchmark::DoNotOptimize(out.data());
    }
}

// "Bands for the eye" of an n x n picture after two levels: each band's
// range, the mapping, the names and the region's outline.
void BM_BandsForTheEye(benchmark::State& state)
{
    const int n = int(state.range(0));
    std::vector<float> coef(std::size_t(4) * std::size_t(n) * std::size_t(n));
    std::mt19937 rng(11);
    for (float& v : coef)
        v = float(int(rng() % 511) - 255) * 0.25f;
    std::vector<std::uint32_t> out(std::size_t(n) * std::size_t(n));
    const vantorel::LevelStack stack = vantorel::LevelStack::Halving(n, n, 2);
    for (auto _ : state) {
        vantorel::RenderBandsForTheEye(coef.data(), coef.size(), std::size_t(2 * n), n, n, stack, out.data(), n);
        vantorel::DrawBandMarks(out.data(), n, n, n, stack, {.outlines = false, .labels = true, .regionRows = n / 4,
                                                          .regionCols = n / 4});
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["pixels"] = double(n) * n;
}

void BM_WriteListingFile(benchmark::State& state)
{
    const int n = int(state.range(0));
    const vantorel::Workbench bench = TransformedBench(n);
    const std::string text = listingtext::FormatCoefListing(bench.CoefPlane.data(), bench.CoefPlane.size(),
                                                         bench.CoefStride(), n, n, vantorel::Base::Decimal);
    std::string folder = (std::filesystem::temp_directory_path() / "vantorel-bench-XXXXXX").string();
    if (!::mkdtemp(folder.data())) {
        state.SkipWithError("cannot create a temporary folder");
        return;
    }
    const std::string path = folder + "/1.txt";
    for (auto _ : state)
        vantorel::WriteFileAtomically(path, text);
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(text.size()));
    std::filesystem::remove_all(folder);
}

// What a click does with its listing: formatted in pieces on all cores and
// written as each piece is ready, then flushed and renamed.
void BM_FormatAndWriteListing(benchmark::State& state)
{
    const int n = int(state.range(0));
    const vantorel::Workbench bench = TransformedBench(n);
    std::string folder = (std::filesystem::temp_directory_path() / "vantorel-bench-XXXXXX").string();
    if (!::mkdtemp(folder.data())) {
        state.SkipWithError("cannot create a temporary folder");
        return;
    }
    const std::string path = folder + "/1.txt";
    const auto listing = vantorel::Listing::Coef(bench.CoefPlane, bench.CoefStride(), n, n, vantorel::Base::Decimal);
    for (auto _ : state)
        vantorel::WriteListingAtomically(path, listing);
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(std::filesystem::file_size(path)));
    std::filesystem::remove_all(folder);
}

// PyWavelets' dwt2 ("haar") on the same n x n gray plane, timed by Python's
// timeit in one child process, against our forward level timed the same way
// (median of 7 repeats) in this process, one right after the other.
void BM_VersusPyWavelets(benchmark::State& state)
{
    const int n = int(state.range(0));
    vantorel::Workbench bench = OpenedBench(n);
    const auto pristine = bench.CoefPlane;

    std::string path = (std::filesystem::temp_directory_path() / "vantorel-bench-plane-XXXXXX").string();
    const int fd = ::mkstemp(path.data());
    if (fd < 0) {
        state.SkipWithError("cannot create a temporary file");
        return;
    }
    std::vector<float> plane(std::size_t(n) * std::size_t(n));
    for (int r = 0; r < n; ++r)
        std::memcpy(plane.data() + std::size_t(r) * std::size_t(n),
                    bench.CoefPlane.data() + std::size_t(r) * bench.CoefStride(), std::size_t(n) * sizeof(float));
    const bool written = ::write(fd, plane.data(), plane.size() * sizeof(float))
                         == ssize_t(plane.size() * sizeof(float));
    ::close(fd);
    const int number = std::max(1, int(100 * 512.0 * 512.0 / (double(n) * n)));
    const std::string script
        = "import sys, timeit, statistics, numpy, pywt\n"
          "x = numpy.fromfile(sys.argv[1], dtype=numpy.float32).reshape(" + std::to_string(n) + ", "
          + std::to_string(n) + ")\n"
          "pywt.dwt2(x, 'haar')\n"
          "t = timeit.repeat(lambda: pywt.dwt2(x, 'haar'), repeat=7, number=" + std::to_string(number) + ")\n"
          "print(statistics.median(t) / " + std::to_string(number) + ")\n";
    // Debian's Python, which has numpy and pywt, unless told otherwise.
    const char* python = std::getenv("VANTOREL_PYTHON");
    const std::string command = std::string(python ? python : "/usr/bin/python3") + " -c \"" + script + "\" " + path;
    double pywtSeconds = -1;
    if (written) {
        if (FILE* p = ::popen(command.c_str(), "r")) {
            if (std::fscanf(p, "%lf", &pywtSeconds) != 1)
                pywtSeconds = -1;
            ::pclose(p);
        }
    }
    ::unlink(path.c_str());
    if (pywtSeconds <= 0) {
        state.SkipWithError("PyWavelets (/usr/bin/python3 with pywt) did not run");
        return;
    }

    std::vector<double> repeats;
    for (auto _ : state) {
        for (int rep = 0; rep < 7; ++rep) {
            double total = 0;
            for (int i = 0; i < number; ++i) {
                Restore(bench, pristine, n);
                const auto t0 = std::chrono::steady_clock::now();
                vantorel::ForwardRegion(bench, n, n);
                benchmark::ClobberMemory();
                total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            }
            repeats.push_back(total / number);
        }
        std::sort(repeats.begin(), repeats.end());
        state.SetIterationTime(repeats[repeats.size() / 2]);
    }
    const double ours = repeats[repeats.size() / 2];
    state.counters["ours_ms"] = ours * 1e3;
    state.counters["pywt_ms"] = pywtSeconds * 1e3;
    state.counters["pywt_over_ours"] = pywtSeconds / ours;
}

} // namespace


// The workbench after an open of n x n random gray levels and `levels`
// forward levels, as many "HAAR" clicks leave it (without their listings).
vantorel::Workbench LeveledBench(int n, int levels)
{
    vantorel::Workbench bench = OpenedBench(n);
    for (int i = 0; i < levels; ++i) {
        const std::int32_t rows = bench.RegionRows, cols = bench.RegionCols;
        vantorel::ForwardRegion(bench, rows, cols);
        bench.RegionRows /= 2;
        bench.RegionCols /= 2;
        vantorel::NoteForwardLevel(bench.Stack, rows, cols);
    }
    return bench;
}

// Keep the largest 5 % of the details of three levels, on a copy of the
// plane: the work of the lab's Apply and of vantorel-batch's keep=. Random
// levels make every detail non-zero, the most a keep has to sort.
void BM_LabKeep(benchmark::State& state)
{
    const int n = int(state.range(0));
    const vantorel::Workbench bench = LeveledBench(n, 3);
    const vantorel::PlaneCopy pristine = vantorel::CopyPlane(bench);
    const auto keep = vantorel::Threshold::Parse(vantorel::ThresholdRule::Keep, "5");
    for (auto _ : state) {
        state.PauseTiming();
        vantorel::PlaneCopy plane = pristine;
        state.ResumeTiming();
        benchmark::DoNotOptimize(vantorel::ApplyThreshold(plane, keep));
    }
}

// vantorel-batch's curve=: the ten standard keeps of three levels, each
// reconstructed and compared with the picture.
void BM_LabCurve(benchmark::State& state)
{
    const int n = int(state.range(0));
    const vantorel::Workbench bench = LeveledBench(n, 3);
    std::vector<std::uint8_t> reference(std::size_t(n) * std::size_t(n));
    const std::vector<std::uint32_t> pixels = RandomGrayPixels(n, 1);
    for (std::size_t i = 0; i < reference.size(); ++i)
        reference[i] = std::uint8_t(pixels[i] & 0xFF);
    const std::vector<std::string> keeps = vantorel::StandardKeeps();
    for (auto _ : state)
        benchmark::DoNotOptimize(vantorel::ReconstructedCurve(vantorel::CopyPlane(bench), reference, keeps));
}

BENCHMARK(BM_FillPlanes<vantorel::OpenPicture>)->Name("BM_OpenPicture")->Arg(1024)->Arg(4096)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FillPlanes<vantorel::ResetPlanes>)->Name("BM_ResetPlanes")->Arg(1024)->Arg(4096)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderGray)->Arg(1024)->Arg(4096)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BandsForTheEye)->Arg(512)->Arg(4096)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HaarForwardLevel)->Arg(512)->Arg(1024)->Arg(2048)->Arg(4096)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HaarInverseLevel)->Arg(512)->Arg(1024)->Arg(2048)->Arg(4096)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CoefPlaneToGray)->Arg(512)->Arg(1024)->Arg(2048)->Arg(4096)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GrayListing<vantorel::Base::Decimal>)->Name("BM_GrayListing/dec")->Arg(512)->Arg(2048)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GrayListing<vantorel::Base::Hexadecimal>)->Name("BM_GrayListing/hex")->Arg(512)->Arg(2048)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CoefListing<vantorel::Base::Decimal>)->Name("BM_CoefListing/dec")->Arg(512)->Arg(1024)->Arg(2048)->Arg(4096)
    ->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CoefListing<vantorel::Base::Hexadecimal>)->Name("BM_CoefListing/hex")->Arg(512)->Arg(2048)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CoefRows<vantorel::Base::Decimal>)->Name("BM_CoefRows/dec")->Arg(2048)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CoefRows<vantorel::Base::Hexadecimal>)->Name("BM_CoefRows/hex")->Arg(2048)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListingOnProcessors)->Args({4096, 1})->Args({4096, 2})->Args({4096, 4})->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_WriteListingFile)->Arg(512)->Arg(1024)->Arg(2048)->Arg(4096)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FormatAndWriteListing)->Arg(512)->Arg(2048)->Arg(4096)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_VersusPyWavelets)->Arg(512)->Arg(2048)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // The programs' allocator policy: freed memory stays in the heap.
    vantorel::KeepFreedMemory();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
BENCHMARK(BM_LabKeep)->Arg(1024)->Arg(4096)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LabCurve)->Arg(1024)->Arg(4096)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();
