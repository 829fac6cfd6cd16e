// vantorel-batch's run of the operations: the listing and picture files
// each step writes, checked before any is written, and the steps in turn.
#include "BatchRun.h"
#include "base/Allocation.h"
#include "lab/Explain.h"
#include "lab/ExplainJson.h"
#include "lab/ExplainText.h"
#include "lab/Shift.h"
#include "lab/Compare.h"
#include "lab/Quantizer.h"
#include "lab/RateFiles.h"
#include "lab/Workers.h"
#include "output/AtomicFile.h"
#include "output/Listing.h"
#include "output/Render.h"
#include "picture/PictureFile.h"
#include "picture/QtWorkarounds.h"
#include "sys/Ascii.h"
#include "sys/Io.h"
#include "sys/Paths.h"
#include "lab/Curve.h"
#include "lab/EightBit.h"
#include "lab/Noise.h"
#include "lab/Sweep.h"
#include "workbench/FileNames.h"
#include "lab/CsvFiles.h"
#include "workbench/Operations.h"
#include "lab/Details.h"
#include "lab/Statistics.h"
#include "lab/Steps.h"
#include "lab/Thresholds.h"
#include "workbench/Reconstruction.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QImageWriter>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// A name or message as it is shown, as the loader shows names.
std::string Shown(const std::string& bytes)
{
    return vantorel::ShownName(bytes).toStdString();
}

namespace {

// "1.txt" in `folder`.
std::string ListingPathIn(std::string folder)
{
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    if (folder.empty() || folder == ".")
        return vantorel::ListingFileName;
    return (folder == "/" ? "" : folder) + "/" + vantorel::ListingFileName;
}

// How a refusal that a forward level would lift asks for one here.
constexpr std::string_view AskForHaar = "run \"haar\"";

// Runs one step; a failure's message gets `context` in front, so that the
// one line on standard error says which step, which file and why. A refusal
// is about the picture (`onPicture`), a failure names its file itself.
template <class Step>
void Within(const std::string& onPicture, const std::string& onFile, Step&& step)
{
    try {
        step();
    } catch (const vantorel::NeedsHaar& e) {
        throw vantorel::Refusal(onPicture + e.AskingFor(AskForHaar));
    } catch (const vantorel::Refusal& e) {
        throw vantorel::Refusal(onPicture + e.what());
    } catch (const vantorel::Failure& e) {
        throw vantorel::Failure(onFile + e.what());
    } catch (const std::bad_alloc&) {
        throw vantorel::OutOfMemory(onFile, "for this operation.");
    }
}

std::string Quoted(const std::string& name)
{
    std::string quoted = Shown(name);
    quoted.insert(quoted.begin(), '"');
    quoted.push_back('"');
    return quoted;
}

// The picture opened, as the workbench reads it. It is read by the name
// given on the command line, from the current folder. Nothing shows it, so
// its gray levels are all that is kept of it.
class BatchSource : public vantorel::SourcePicture {
public:
    vantorel::ColourRows Pixels() const override { return vantorel::ColourRowsOf(picture_); }
    vantorel::ColourRows Load(const std::string& chosenPath) override
    {
        loaded_ = vantorel::LoadPictureLevels(chosenPath);
        if (shift_)
            Shift(chosenPath);
        if (reference_.levels && (reference_.height != loaded_.height || reference_.width != loaded_.width))
            throw vantorel::Refusal("Cannot compare " + Quoted(chosenPath) + " with its reference: the reference "
                                    + Quoted(referenceName_) + " is " + SizeOf(reference_) + ", the picture "
                                    + SizeOf(loaded_) + ".");
        return vantorel::ColourRowsOf(loaded_);
    }
    void Adopt() override
    {
        picture_ = std::move(loaded_);
        unshifted_ = std::move(unshiftedLoaded_);
    }

    // --shift: the picture opened is the one read, moved; the unshifted one
    // stays the reference.
    void SetShift(std::optional<vantorel::lab::Shift> shift) { shift_ = shift; }

    // The picture that error=, curve= and diff= compare with (--ref), read before
    // the picture itself: one of another size is refused as the picture is
    // read, before the planes are made, so that nothing is written.
    void SetReference(vantorel::PictureLevels reference, std::string name)
    {
        reference_ = std::move(reference);
        referenceName_ = std::move(name);
    }
    // The reference's gray levels, height x width: by default the picture's own.
    std::vector<std::uint8_t> ReferenceLevels() const
    {
        return vantorel::GrayLevelsOf(vantorel::ColourRowsOf(reference_.levels   ? reference_
                                                             : unshifted_.levels ? unshifted_
                                                                                 : picture_));
    }

private:
    static std::string SizeOf(const vantorel::PictureLevels& p)
    {
        return std::to_string(p.width) + " × " + std::to_string(p.height);
    }

    void Shift(const std::string& chosenPath)
    {
        std::vector<std::uint8_t> moved;
        try {
            moved = vantorel::lab::ShiftedLevels(vantorel::ColourRowsOf(loaded_), *shift_);
        } catch (const vantorel::Refusal& e) {
            throw vantorel::Refusal("Cannot shift " + Quoted(chosenPath) + ": " + e.what());
        }
        vantorel::PictureLevels shifted;
        shifted.height = loaded_.height;
        shifted.width = loaded_.width;
        shifted.levels = std::make_unique<std::uint8_t[]>(moved.size());
        std::copy(moved.begin(), moved.end(), shifted.levels.get());
        unshiftedLoaded_ = std::move(loaded_);
        loaded_ = std::move(shifted);
    }

    vantorel::PictureLevels picture_, loaded_, reference_, unshifted_, unshiftedLoaded_;
    std::optional<vantorel::lab::Shift> shift_;
    std::string referenceName_;
};

// A listing that could not be written: its message names the file.
struct ListingFailed : vantorel::Failure {
    using Failure::Failure;
};

// Where the listings go: 1.txt in one folder, or (with --stdout) only the
// last one, to standard output once every step is done. The steps after the
// last listing only write files from the planes, which they leave as they
// are, so the listing is formatted then, a few pieces at a time, and never
// held whole.
class BatchListing : public vantorel::ListingSink {
public:
    BatchListing(const Options& o)
        // The picture's folder, as the open dialog makes it the current one.
        : toStdout_(o.toStdout), path_(ListingPathIn(o.outDir ? *o.outDir : sys::FolderToOpen(o.picture)))
    {
    }

    // Whether the coming listing is the one standard output gets, and what
    // a memory shortage while printing it is said to be about.
    void SetLast(bool last, std::string onMemory = {})
    {
        last_ = last;
        if (last)
            onMemory_ = std::move(onMemory);
    }

    void Take(const vantorel::Listing& listing) override
    {
        try {
            if (!toStdout_)
                vantorel::WriteListingAtomically(path_, listing);
            else if (last_)
                kept_ = listing;
        } catch (const vantorel::WriteFailure& e) {
            // The folder is to blame (read-only, full, gone): the same line
            // says how to have the numbers all the same.
            if (e.Error() == ENOMEM)
                throw ListingFailed(e.what());
            throw ListingFailed(std::string(e.what()) + " Write it into another folder with --out DIR, or to "
                                                        "standard output with --stdout.");
        } catch (const vantorel::Failure& e) {
            throw ListingFailed(e.what());
        }
    }

    // Where the listings go, "1.txt" in its folder.
    const std::string& Path() const { return path_; }

    void FlushToStdout() const
    {
        if (!toStdout_ || !kept_)
            return;
        try {
            vantorel::FormatListingInPieces(*kept_, [](std::string_view piece) { WriteToStdout(piece); });
        } catch (const std::bad_alloc&) {
            throw vantorel::OutOfMemory(onMemory_, "for this operation.");
        }
    }

private:
    static void WriteToStdout(std::string_view text)
    {
        const sys::IoResult wrote = sys::WriteAll(STDOUT_FILENO, text);
        if (wrote.error == EPIPE)
            throw OutputClosed{};
        if (wrote.error)
            throw vantorel::Failure(std::string("Cannot write the listing to standard output: ")
                                    + std::strerror(wrote.error) + ".");
    }

    bool toStdout_;
    bool last_ = true;
    std::string path_;
    std::optional<vantorel::Listing> kept_;
    std::string onMemory_;
};

// "show": the byte plane painted as the result viewer paints it.
class ImageTarget : public vantorel::RenderTarget {
public:
    std::uint32_t* Buffer(std::int32_t height, std::int32_t width, std::ptrdiff_t& stride) override
    {
        image = QImage(width, height, QImage::Format_RGBX8888);
        if (image.isNull())
            throw std::bad_alloc();
        stride = image.bytesPerLine() / 4;
        return reinterpret_cast<std::uint32_t*>(image.bits());
    }
    QImage image;
};

// libpng refuses a side longer than this.
constexpr int PngMaxSide = 1000000;

// The picture of show= or bands=, written as one file that replaces `file` in one step.
void WritePicture(const QImage& image, const Operation& op)
{
    if (std::string_view(op.format) == "png" && (image.width() > PngMaxSide || image.height() > PngMaxSide))
        throw vantorel::Failure("Cannot write " + Quoted(op.file) + ": a PNG picture is at most "
                                + std::to_string(PngMaxSide) + " pixels wide and high, and this one is "
                                + std::to_string(image.width()) + " x " + std::to_string(image.height())
                                + " pixels; write it as BMP instead (" + op.prefix
                                + Shown(op.file.substr(0, op.file.size() - 4)) + ".bmp).");
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, op.format);
    if (!writer.write(image))
        throw vantorel::Failure("Cannot write " + Quoted(op.file) + ": " + writer.errorString().toStdString() + ".");
    buffer.close();
    vantorel::WriteFileAtomically(op.file, std::string_view(bytes.constData(), std::size_t(bytes.size())));
}

// Whether `a` and `b` are one file: by their identity where both are there,
// and, for a file not made yet, by the same bare name in the same folder.
bool SameFile(const std::string& a, const std::string& b)
{
    struct stat sa {}, sb {};
    if (::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0)
        return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    struct stat fa {}, fb {};
    return sys::BareName(a) == sys::BareName(b) && ::stat(sys::FolderToOpen(a).c_str(), &fa) == 0
           && ::stat(sys::FolderToOpen(b).c_str(), &fb) == 0 && fa.st_dev == fb.st_dev && fa.st_ino == fb.st_ino;
}

// A file an operation writes that is the picture being read, or the
// reference (the same file by another name too), or the listing that the
// run writes, would replace it; a name that takes no file (a folder, a block
// device) cannot be written. Each is refused before anything is written.
void CheckOutputs(const Options& o, const std::string& listingPath)
{
    struct Kept {
        const std::string* path;
        const char* what;
    };
    const Kept kept[] = {{&o.picture, "the picture being read"},
                         {o.reference ? &*o.reference : nullptr, "the reference picture"},
                         {o.toStdout ? nullptr : &listingPath, "the listing that this run writes"}};
    for (std::size_t i = 0; i < o.ops.size(); ++i) {
        const Operation& op = o.ops[i];
        if (!op.WritesFile())
            continue;
        const std::string step = "operation " + std::to_string(i + 1) + " (" + Shown(op.word) + "): ";
        for (const Kept k : kept) {
            struct stat there {};
            // A picture that is not there: reading it says why.
            const bool isListing = k.path == &listingPath;
            if (k.path && (isListing || ::stat(k.path->c_str(), &there) == 0) && SameFile(op.file, *k.path))
                throw vantorel::Failure(step + "Cannot write " + Quoted(op.file) + ": it is " + k.what + "; give "
                                        + op.prefix + " another name.");
        }
        try {
            vantorel::CheckWritableName(op.file);
        } catch (const vantorel::WriteFailure& e) {
            throw vantorel::Failure(step + e.what());
        }
    }
}

// One run: the picture opened, then each operation in turn.
class BatchRun {
public:
    explicit BatchRun(const Options& o) : o_(o), listing_(o) {}

    void Run()
    {
        CheckOutputs(o_, listing_.Path());
        ReadAmounts();
        ReadRateChoices();
        if (o_.reference)
            source_.SetReference(vantorel::LoadPictureLevels(*o_.reference), *o_.reference);
        source_.SetShift(o_.shift);
        // Standard output gets the listing of the last step that lists.
        std::size_t lastListing = 0; // 0: the open step; i + 1: operation i
        for (std::size_t i = 0; i < o_.ops.size(); ++i)
            if (o_.ops[i].Lists())
                lastListing = i + 1;
        listing_.SetLast(lastListing == 0, "Cannot load " + Quoted(o_.picture) + ": ");
        Open();
        if (levels_)
            Within(Quoted(o_.picture) + ": --levels: ", "", [&] {
                vantorel::lab::CheckLevels(transforms_, *levels_, bench_.ImageHeight, bench_.ImageWidth);
            });
        for (std::size_t i = 0; i < o_.ops.size(); ++i) {
            const Operation& op = o_.ops[i];
            const std::string step = StepOf(i);
            const std::string onPicture = Quoted(o_.picture) + ", " + step + ": ";
            const std::string onFile = step + ": ";
            listing_.SetLast(lastListing == i + 1, onFile);
            Within(onPicture, onFile, [&] { Do(i, op); });
        }
        listing_.FlushToStdout();
    }

private:
    std::string StepOf(std::size_t i) const
    {
        return "operation " + std::to_string(i + 1) + " (" + o_.ops[i].word + ")";
    }

    // The thresholds and shares to keep, read before the picture is opened:
    // a mistyped number writes nothing. A refusal names the operation.
    void ReadAmounts()
    {
        amounts_.resize(o_.ops.size());
        steps_.resize(o_.ops.size());
        for (std::size_t i = 0; i < o_.ops.size(); ++i) {
            const Operation& op = o_.ops[i];
            if (op.kind == OpKind::Quantize)
                Within(Quoted(o_.picture) + ", " + StepOf(i) + ": ", StepOf(i) + ": ",
                       [&] { steps_[i] = vantorel::lab::ParseStep(op.argument); });
            if (!op.TakesAmount())
                continue;
            using vantorel::ThresholdRule;
            using vantorel::ValueScale;
            const bool soft = op.kind == OpKind::Soft || op.kind == OpKind::SoftOrthonormal;
            const bool keep = op.kind == OpKind::Keep || op.kind == OpKind::KeepListed;
            const ThresholdRule rule = soft ? ThresholdRule::Soft : keep ? ThresholdRule::Keep : ThresholdRule::Hard;
            // keep= is the best N-term keep; threshold= and soft= read listed values.
            const bool orthonormal = op.kind == OpKind::Keep || op.kind == OpKind::ThresholdOrthonormal
                                     || op.kind == OpKind::SoftOrthonormal;
            const ValueScale scale = orthonormal ? ValueScale::Orthonormal : ValueScale::Listed;
            Within(Quoted(o_.picture) + ", " + StepOf(i) + ": ", StepOf(i) + ": ",
                   [&] { amounts_[i] = vantorel::Threshold::Parse(rule, op.argument, scale); });
        }
        if (o_.sigma)
            Within(Quoted(o_.picture) + ", --sigma: ", "--sigma: ", [&] { sigma_ = vantorel::lab::ParseSigma(*o_.sigma); });
    }

    // --step, --transforms and --levels, read as the lab reads them: a
    // wrong one stops the run before anything is written.
    void ReadRateChoices()
    {
        const auto read = [this](const char* option, const std::string& text, auto parse) {
            Within(Quoted(o_.picture) + ": " + option + " " + text + ": ", "", [&] { parse(text); });
        };
        if (o_.step)
            read("--step", *o_.step, [this](const std::string& t) { step_ = vantorel::lab::ParseStep(t); });
        if (o_.transforms)
            read("--transforms", *o_.transforms,
                 [this](const std::string& t) { transforms_ = vantorel::lab::ParseTransforms(t); });
        if (o_.levels)
            read("--levels", *o_.levels, [this](const std::string& t) { levels_ = vantorel::lab::ParseLevels(t); });
    }

    // The open step, as "Open image(O)" runs it once the dialog has answered.
    void Open()
    {
        const std::string& picture = o_.picture;
        const std::string named = "Cannot load " + Quoted(picture) + ": ";
        vantorel::OpenOutcome opened = vantorel::OpenOutcome::Cancelled;
        try {
            opened = vantorel::OpenStep(bench_, picture, source_, o_.base, listing_);
        } catch (const ListingFailed&) {
            throw;
        } catch (const vantorel::Failure& e) {
            // The loader and the open step name the file in their messages (the
            // open step by its bare name); the planes do not.
            const std::string what = e.what();
            const bool namesIt = what.find(Quoted(picture)) != std::string::npos
                                 || what.find(Quoted(vantorel::OpenNameOf(picture))) != std::string::npos;
            throw vantorel::Failure(namesIt ? what : named + what);
        } catch (const std::bad_alloc&) {
            throw vantorel::OutOfMemory(named, "for this operation.");
        }
        if (opened != vantorel::OpenOutcome::Opened)
            throw vantorel::Failure("Cannot open " + Quoted(picture)
                                    + ": only BMP pictures are opened, and the name does not end in .bmp.");
    }

    // Operation i, as its click runs it; the files of the lab from the plane
    // as it then stands.
    void Do(std::size_t i, const Operation& op)
    {
        switch (op.kind) {
        case OpKind::Haar:
            return vantorel::ForwardStep(bench_, source_, o_.base, listing_);
        case OpKind::Unhaar:
            return vantorel::InverseStep(bench_, source_, o_.base, listing_);
        case OpKind::Reset:
            return vantorel::ResetStep(bench_, source_, o_.base, listing_);
        case OpKind::Show:
        case OpKind::Bands: {
            ImageTarget target;
            vantorel::ShowStep(bench_, source_, target,
                               {.forTheEye = op.kind == OpKind::Bands, .outlines = o_.outlines});
            return WritePicture(target.image, op);
        }
        case OpKind::Threshold:
        case OpKind::Soft:
        case OpKind::Keep:
        case OpKind::KeepListed:
        case OpKind::ThresholdOrthonormal:
        case OpKind::SoftOrthonormal:
            vantorel::ThresholdStep(bench_, source_, *amounts_[i], o_.base, listing_);
            return;
        case OpKind::Universal:
        case OpKind::Bayes: {
            vantorel::RequireDetails(bench_);
            const std::vector<vantorel::lab::NoiseRow> rows = NoiseRows();
            const std::vector<vantorel::BandThreshold> bands = op.kind == OpKind::Universal
                                                                   ? vantorel::lab::UniversalThresholds(rows)
                                                                   : vantorel::lab::BayesThresholds(rows);
            vantorel::BandThresholdStep(bench_, source_, bands, op.argument == "soft", o_.base, listing_);
            return;
        }
        case OpKind::Noise:
            vantorel::RequireDetails(bench_);
            return vantorel::WriteFileAtomically(op.file, vantorel::lab::NoiseCsv(NoiseRows()));
        case OpKind::Sweep: {
            vantorel::RequireDetails(bench_);
            const vantorel::PlaneCopy plane = vantorel::CopyPlane(bench_);
            const std::vector<double> thresholds = vantorel::lab::SweepThresholds(SigmaOf(plane));
            return vantorel::WriteFileAtomically(
                op.file, vantorel::lab::SweepCsv(vantorel::lab::ThresholdSweep(plane, Reference(), thresholds)));
        }
        case OpKind::Reconstruct:
            return vantorel::UndoAllStep(bench_, source_, o_.base, listing_);
        case OpKind::Recon:
            return WritePicture(EightBitImage(vantorel::lab::EightBitPicture(
                                    vantorel::Reconstruction(vantorel::CopyPlane(bench_)))),
                                op);
        case OpKind::Drop: {
            // Before the names: with no level, say so as a threshold does.
            vantorel::RequireDetails(bench_);
            const vantorel::BandSelection bands
                = vantorel::BandSelection::Parse(op.argument, bench_.ImageHeight, bench_.ImageWidth, bench_.Stack);
            vantorel::DropStep(bench_, source_, bands, o_.base, listing_);
            return;
        }
        case OpKind::Stats:
            return vantorel::WriteFileAtomically(
                op.file, vantorel::StatisticsCsv(vantorel::StatisticsOf(vantorel::CopyPlane(bench_))));
        case OpKind::Error: {
            const std::vector<float> picture = vantorel::Reconstruction(vantorel::CopyPlane(bench_));
            return vantorel::WriteFileAtomically(
                op.file, vantorel::ErrorCsv(vantorel::ErrorOf(picture, Reference()),
                                            vantorel::lab::EightBitErrorOf(picture, Reference())));
        }
        case OpKind::Curve: {
            // curve= follows keep=: the best N-term keep.
            vantorel::RequireDetails(bench_);
            const std::vector<std::string> keeps = vantorel::StandardKeeps();
            return vantorel::WriteFileAtomically(
                op.file, vantorel::CurveCsv(vantorel::lab::CompressionCurve(vantorel::CopyPlane(bench_),
                                                                            Reference(), keeps,
                                                                            vantorel::ValueScale::Orthonormal)));
        }
        case OpKind::Diff:
            return WritePicture(DifferencePicture(), op);
        case OpKind::Histogram:
            return vantorel::WriteFileAtomically(
                op.file, vantorel::HistogramCsv(vantorel::HistogramOf(BandValuesNamed(op.argument))));
        case OpKind::Explain:
        case OpKind::ExplainJson: {
            const vantorel::lab::Explanation e = vantorel::lab::Explain(bench_, source_.Pixels(), op.row, op.column);
            const std::string text
                = op.kind == OpKind::Explain ? vantorel::lab::ExplainText(e) : vantorel::lab::ExplainJson(e);
            if (!op.file.empty())
                return vantorel::WriteFileAtomically(op.file, text);
            return WriteExplanation(text);
        }
        case OpKind::Quantize:
            step_ = steps_[i];
            return vantorel::QuantizeStep(bench_, source_, vantorel::lab::PlaneQuantizer(step_), o_.base, listing_);
        case OpKind::Rate:
        case OpKind::Rd:
        case OpKind::Compare:
            return vantorel::WriteFileAtomically(op.file, RatesCsv(op.kind));
        }
    }

    // explain= without a file: to standard output, which --stdout leaves to
    // the listing (the command line refuses the two together).
    static void WriteExplanation(const std::string& text)
    {
        const sys::IoResult wrote = sys::WriteAll(STDOUT_FILENO, text);
        if (wrote.error == EPIPE)
            throw OutputClosed{};
        if (wrote.error)
            throw vantorel::Failure(std::string("Cannot write the explanation to standard output: ")
                                    + std::strerror(wrote.error) + ".");
    }

    // rate=, rd= and compare= of the plane, or of the opened picture, as
    // they then stand.
    std::string RatesCsv(OpKind kind)
    {
        namespace lab = vantorel::lab;
        vantorel::RequirePlanes(bench_);
        const vantorel::PlaneCopy plane = vantorel::CopyPlane(bench_);
        const std::vector<std::uint8_t> picture = vantorel::GrayLevelsOf(source_.Pixels());
        if (kind == OpKind::Rate)
            return lab::RateCsv(lab::RateOfPlane(plane, step_, picture, Reference()).rate, step_);
        if (kind == OpKind::Rd)
            return lab::RdCsv("haar", lab::RateDistortion(lab::CoefficientsOfPlane(plane), Reference(),
                                                          lab::CurveThreads()));
        const std::int32_t levels = levels_ ? *levels_ : bench_.Stack.Count() > 0 ? bench_.Stack.Count() : 3;
        return lab::CompareCsv(lab::CompareTransforms(picture, bench_.ImageHeight, bench_.ImageWidth, Reference(),
                                                      transforms_, levels));
    }

    // The reconstruction minus the reference, around mid-gray, painted as
    // the result viewer's "Difference picture" is.
    QImage DifferencePicture()
    {
        ImageTarget target;
        vantorel::ShowStep(bench_, source_, target, {.outlines = o_.outlines, .difference = true}, Reference());
        return target.image;
    }

    // The values of the band of that name as the statistics name it (any
    // case), in every block it has; refused, naming the bands the plane has,
    // when there is none.
    std::vector<float> BandValuesNamed(const std::string& name)
    {
        const vantorel::PlaneCopy plane = vantorel::CopyPlane(bench_);
        std::vector<vantorel::BandStatistics> bands = vantorel::StatisticsOf(plane);
        // The statistics' rows of zeroed lines hold only the energy their
        // level took away; they are no band to draw.
        std::erase_if(bands, [](const vantorel::BandStatistics& band) {
            return band.block.band.kind == vantorel::BandKind::Zeroed;
        });
        const std::vector<float> values = vantorel::BandValues(plane, vantorel::BlocksOfBand(bands, name));
        std::vector<std::string> names;
        for (const vantorel::BandStatistics& band : bands)
            if (std::find(names.begin(), names.end(), band.name) == names.end())
                names.push_back(band.name);
        if (values.empty() && names.empty())
            throw vantorel::Refusal("The plane has no band \"" + name
                                    + "\": it has none at all, as its levels zeroed every cell (a level zeroes the "
                                      "unpaired last row or column of its block, which is all of a picture one "
                                      "pixel high or wide).");
        if (values.empty()) {
            std::string have;
            for (const std::string& n : names)
                have += (have.empty() ? "" : ", ") + n;
            throw vantorel::Refusal("The plane has no band \"" + name + "\": its bands are " + have + ".");
        }
        return values;
    }

    // The noise's sigma: --sigma, else the estimate from the plane's HH1.
    double SigmaOf(const vantorel::PlaneCopy& plane) const
    {
        return sigma_ ? *sigma_ : vantorel::lab::EstimatedSigma(plane);
    }

    std::vector<vantorel::lab::NoiseRow> NoiseRows() const
    {
        const vantorel::PlaneCopy plane = vantorel::CopyPlane(bench_);
        return vantorel::lab::NoiseRowsOf(plane, SigmaOf(plane));
    }

    // The 8-bit reconstruction as the picture recon= writes: gray level v as
    // red = green = blue = v, as show= writes the byte plane.
    QImage EightBitImage(const std::vector<std::uint8_t>& levels) const
    {
        ImageTarget target;
        std::ptrdiff_t stride = 0;
        std::uint32_t* out = target.Buffer(bench_.ImageHeight, bench_.ImageWidth, stride);
        vantorel::RenderGray(levels.data(), levels.size(), bench_.ImageHeight, bench_.ImageWidth, out, stride);
        return target.image;
    }

    // The reference's gray levels, read once.
    std::span<const std::uint8_t> Reference()
    {
        if (!reference_)
            reference_ = source_.ReferenceLevels();
        return *reference_;
    }

    const Options& o_;
    vantorel::Workbench bench_;
    BatchSource source_;
    BatchListing listing_;
    std::vector<std::optional<vantorel::Threshold>> amounts_; // of operation i, when it takes one
    std::vector<double> steps_;                               // of operation i, a quantize=
    double step_ = 1;                                         // rate='s
    std::vector<vantorel::lab::Transform> transforms_ = vantorel::lab::AllTransforms();
    std::optional<std::int32_t> levels_;
    std::optional<std::vector<std::uint8_t>> reference_;
    std::optional<double> sigma_; // --sigma, once read
};

} // namespace

void RunBatch(const Options& o)
{
    BatchRun(o).Run();
}
