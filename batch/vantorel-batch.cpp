// vantorel-batch: the workbench of the main window, run from the command line.
// Every step is the core call that the matching click handler makes, in the
// same order, so the listings and pictures come out byte for byte the same.
// Qt Gui only (picture files), no widgets and no application object: it needs
// no display.
#include "base/Memory.h"
#include "output/AtomicFile.h"
#include "output/Listing.h"
#include "picture/PictureFile.h"
#include "picture/QtWorkarounds.h"
#include "sys/Ascii.h"
#include "sys/Io.h"
#include "sys/Paths.h"
#include "workbench/FileNames.h"
#include "workbench/Operations.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QImageWriter>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char* Program = "vantorel-batch";
constexpr int ExitFailure = 1;
constexpr int ExitUsage = 2;

constexpr const char* HelpText = R"HELP(Usage: vantorel-batch [--hex] [--outlines] [--out DIR] [--stdout] PICTURE [OP...]

Runs the Vantorel workbench without its windows. PICTURE is opened as
"Open image(O)" opens it, then each OP runs in the order given, exactly as the
button of that name changes the planes and the region, and the listing file
"1.txt" is written as the main program writes it after the same clicks.

PICTURE      a BMP file: its name must end in .bmp (any case); at most
             4096 x 4096 pixels. Each pixel's gray level is its colour value
             divided by 65793, so gray pictures give their own levels.

Operations:
  haar       "HAAR": one forward Haar level over the current region (means and
             half-differences), then the region is halved.
  unhaar     "-HAAR": doubles the region and undoes one level. Refused when
             the doubled region would not fit (no level left to undo).
  reset      "reset": reads both planes again from the picture; the region
             stays as it is.
  show=FILE  "show": writes the byte plane as the picture FILE, gray level v
             as red = green = blue = v, opaque. PNG or BMP, chosen by FILE's
             extension (.png or .bmp). FILE is relative to the current folder
             and may not be PICTURE itself. A PNG is at most 1000000 pixels
             wide and high; a taller or wider picture is refused as PNG and
             can be written as BMP.
  bands=FILE the result viewer's "Bands for the eye": each detail band of
             the working plane around mid-gray by its own largest magnitude
             (0 is gray 128, the largest value 255, its negative 1), the
             means stretched from black (lowest) to white (highest), the
             bands' names (LL2, HL1, LH1, HH1...) in yellow and the region's
             last row and column in cyan. FILE as for show=.

Options:
  --hex      hexadecimal listings (the "16進制" choice); decimal otherwise.
  --outlines show= and bands= draw the band outlines too: a red line where
             each level split its region, and the bands' names.
  --out DIR  write 1.txt into the folder DIR (which must exist) instead of
             the picture's folder.
  --stdout   write no 1.txt at all; print only the last listing to standard
             output.
  -h, --help print this help and exit.
  --version  print the program's version and exit.
  --         what follows is PICTURE and operations, even if it starts with -.

1.txt is written after the open and after each haar, unhaar and reset; each
listing replaces the file in one step. One line per picture row, ending in
CR LF, fixed-width fields without separators:
  after the open and reset: the gray levels, "%6d" (with --hex "%6X");
  after haar and unhaar: the working values, "%10.2f" (with --hex "%10.2X"
  of the integer part, truncated toward zero; a negative one shows as its
  32-bit two's complement, -5 as FFFFFFFB).

Exit status: 0 when everything was done; 1 when the picture cannot be read or
is refused (extension, kind, size), an operation is refused, or a file cannot
be written; 2 for a wrong command line. An error is one line on standard error
naming the file and the reason; the run stops there. A folder that does not
take 1.txt (read-only, full) is named in it, with --out DIR and --stdout as
the ways to have the listing all the same. Files written before it
stay complete, and no file is ever left half-written, not even when the run
is interrupted. With --stdout, a reader that goes away before the listing is
written (a closed pipe) ends the run with status 1 and no message.

Example:
  vantorel-batch --hex scene.bmp haar haar show=bands.png unhaar
opens scene.bmp, applies two levels, writes their bands as bands.png, undoes
one level; 1.txt next to scene.bmp then holds the last listing, in hexadecimal.
)HELP";

// A wrong command line: exit status 2.
struct UsageError {
    std::string message;
};

enum class OpKind { Haar, Unhaar, Reset, Show, Bands };

struct Operation {
    OpKind kind;
    std::string word; // as typed, for messages
    std::string file; // show=FILE, bands=FILE
    const char* format = nullptr; // "png" or "bmp"
    bool WritesPicture() const { return kind == OpKind::Show || kind == OpKind::Bands; }
    // "show=" or "bands=".
    std::string Prefix() const { return kind == OpKind::Bands ? "bands=" : "show="; }
};

struct Options {
    bool help = false;
    bool version = false;
    vantorel::Base base = vantorel::Base::Decimal;
    bool outlines = false;
    std::optional<std::string> outDir;
    bool toStdout = false;
    std::string picture;
    std::vector<Operation> ops;
};

Operation ParseOperation(const std::string& word)
{
    if (word == "haar")
        return {OpKind::Haar, word, {}};
    if (word == "unhaar")
        return {OpKind::Unhaar, word, {}};
    if (word == "reset")
        return {OpKind::Reset, word, {}};
    // The two operations that write a picture.
    static const std::pair<std::string, OpKind> pictures[] = {{"show=", OpKind::Show}, {"bands=", OpKind::Bands}};
    for (const auto& [prefix, kind] : pictures) {
        if (!word.starts_with(prefix))
            continue;
        Operation op{kind, word, word.substr(prefix.size())};
        if (op.file.empty())
            throw UsageError{prefix + " needs a file name (" + prefix + "FILE.png or " + prefix + "FILE.bmp)"};
        const std::string ext = sys::AsciiLowered(sys::ExtensionOf(sys::BareName(op.file)));
        if (ext == "png")
            op.format = "png";
        else if (ext == "bmp")
            op.format = "bmp";
        else
            throw UsageError{prefix + op.file + ": the picture is written as PNG or BMP, so its name must end in "
                                                ".png or .bmp"};
        return op;
    }
    throw UsageError{"unknown operation \"" + word
                     + "\" (the operations are haar, unhaar, reset, show=FILE and bands=FILE)"};
}

Options ParseCommandLine(int argc, char** argv)
{
    Options o;
    bool optionsEnd = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (!optionsEnd && arg.size() > 1 && arg[0] == '-') {
            if (arg == "--") {
                optionsEnd = true;
            } else if (arg == "--help" || arg == "-h") {
                o.help = true;
                return o;
            } else if (arg == "--version") {
                o.version = true;
                return o;
            } else if (arg == "--hex") {
                o.base = vantorel::Base::Hexadecimal;
            } else if (arg == "--outlines") {
                o.outlines = true;
            } else if (arg == "--stdout") {
                o.toStdout = true;
            } else if (arg == "--out" || arg.starts_with("--out=")) {
                std::string dir;
                if (arg == "--out") {
                    if (i + 1 >= argc)
                        throw UsageError{"--out needs a folder"};
                    dir = argv[++i];
                } else {
                    dir = arg.substr(6);
                }
                if (dir.empty())
                    throw UsageError{"--out needs a folder"};
                if (o.outDir)
                    throw UsageError{"--out is given twice"};
                o.outDir = dir;
            } else {
                throw UsageError{"unknown option \"" + arg + "\""};
            }
        } else if (o.picture.empty()) {
            if (arg.empty())
                throw UsageError{"the picture's name is empty"};
            o.picture = arg;
        } else {
            o.ops.push_back(ParseOperation(arg));
        }
    }
    if (o.picture.empty())
        throw UsageError{"no picture given"};
    if (o.toStdout && o.outDir)
        throw UsageError{"--stdout writes no file, so --out has nothing to do; give one of them"};
    return o;
}

// "1.txt" in `folder`.
std::string ListingPathIn(std::string folder)
{
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    if (folder.empty() || folder == ".")
        return vantorel::ListingFileName;
    return (folder == "/" ? "" : folder) + "/" + vantorel::ListingFileName;
}

// Runs one step; a failure's message gets `context` in front, so that the
// one line on standard error says which step, which file and why. A refusal
// is about the picture (`onPicture`), a failure names its file itself.
template <class Step>
void Within(const std::string& onPicture, const std::string& onFile, Step&& step)
{
    try {
        step();
    } catch (const vantorel::Refusal& e) {
        throw vantorel::Refusal(onPicture + e.what());
    } catch (const vantorel::Failure& e) {
        throw vantorel::Failure(onFile + e.what());
    } catch (const std::bad_alloc&) {
        throw vantorel::OutOfMemory(onFile, "for this operation.");
    }
}

// A name or message as it is shown, as the loader shows names.
std::string Shown(const std::string& bytes)
{
    return vantorel::ShownName(bytes).toStdString();
}

std::string Quoted(const std::string& name)
{
    std::string quoted = Shown(name);
    quoted.insert(quoted.begin(), '"');
    quoted.push_back('"');
    return quoted;
}

// The reader of standard output went away: the run ends with status 1 and
// says nothing more, as the output was not wanted any longer.
struct OutputClosed {};

// The picture opened, as the workbench reads it. It is read by the name
// given on the command line, from the current folder. Nothing shows it, so
// its gray levels are all that is kept of it.
class BatchSource : public vantorel::SourcePicture {
public:
    vantorel::ColourRows Pixels() const override { return vantorel::ColourRowsOf(picture_); }
    vantorel::ColourRows Load(const std::string& chosenPath) override
    {
        loaded_ = vantorel::LoadPictureLevels(chosenPath);
        return vantorel::ColourRowsOf(loaded_);
    }
    void Adopt() override { picture_ = std::move(loaded_); }

private:
    vantorel::PictureLevels picture_, loaded_;
};

// A listing that could not be written: its message names the file.
struct ListingFailed : vantorel::Failure {
    using Failure::Failure;
};

// Where the listings go: 1.txt in one folder, or (with --stdout) only the
// last one, to standard output once every step is done. The steps after the
// last listing only "show", which leaves the planes as they are, so the
// listing is formatted then, a few pieces at a time, and never held whole.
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

// The picture of "show" or "bands", written as one file that replaces `file` in one step.
void WritePicture(const QImage& image, const Operation& op)
{
    if (std::string_view(op.format) == "png" && (image.width() > PngMaxSide || image.height() > PngMaxSide))
        throw vantorel::Failure("Cannot write " + Quoted(op.file) + ": a PNG picture is at most "
                                + std::to_string(PngMaxSide) + " pixels wide and high, and this one is "
                                + std::to_string(image.width()) + " x " + std::to_string(image.height())
                                + " pixels; write it as BMP instead (" + op.Prefix()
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

// show=FILE or bands=FILE naming the picture itself (the same file by another name too)
// would replace the picture that the run reads: refused before anything is
// written.
void CheckShowsKeepThePicture(const Options& o)
{
    struct stat picture {};
    if (::stat(o.picture.c_str(), &picture) != 0)
        return; // the open says why it cannot read it
    for (std::size_t i = 0; i < o.ops.size(); ++i) {
        const Operation& op = o.ops[i];
        struct stat target {};
        if (op.WritesPicture() && ::stat(op.file.c_str(), &target) == 0 && target.st_dev == picture.st_dev
            && target.st_ino == picture.st_ino)
            throw vantorel::Failure("operation " + std::to_string(i + 1) + " (" + Shown(op.word) + "): Cannot write "
                                    + Quoted(op.file) + ": it is the picture being read; give "
                                    + op.Prefix() + " another name.");
    }
}

void Run(const Options& o)
{
    CheckShowsKeepThePicture(o);
    vantorel::Workbench bench;
    BatchSource source;
    BatchListing listing(o);
    const std::string& picture = o.picture;
    // Standard output gets the listing of the last step that lists.
    std::size_t lastListing = 0; // 0: the open step; i + 1: operation i
    for (std::size_t i = 0; i < o.ops.size(); ++i)
        if (!o.ops[i].WritesPicture())
            lastListing = i + 1;

    // The open step, as "Open image(O)" runs it once the dialog has answered.
    const std::string named = "Cannot load " + Quoted(picture) + ": ";
    listing.SetLast(lastListing == 0, named);
    vantorel::OpenOutcome opened = vantorel::OpenOutcome::Cancelled;
    try {
        opened = vantorel::OpenStep(bench, picture, source, o.base, listing);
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

    for (std::size_t i = 0; i < o.ops.size(); ++i) {
        const Operation& op = o.ops[i];
        const std::string step = "operation " + std::to_string(i + 1) + " (" + op.word + ")";
        const std::string onPicture = Quoted(picture) + ", " + step + ": ";
        const std::string onFile = step + ": ";
        listing.SetLast(lastListing == i + 1, onFile);
        switch (op.kind) {
        case OpKind::Haar:
            Within(onPicture, onFile, [&] { vantorel::ForwardStep(bench, source, o.base, listing); });
            break;
        case OpKind::Unhaar:
            Within(onPicture, onFile, [&] { vantorel::InverseStep(bench, source, o.base, listing); });
            break;
        case OpKind::Reset:
            Within(onPicture, onFile, [&] { vantorel::ResetStep(bench, source, o.base, listing); });
            break;
        case OpKind::Show:
        case OpKind::Bands:
            Within(onPicture, onFile, [&] {
                ImageTarget target;
                vantorel::ShowStep(bench, source, target,
                                   {.forTheEye = op.kind == OpKind::Bands, .outlines = o.outlines});
                WritePicture(target.image, op);
            });
            break;
        }
    }
    listing.FlushToStdout();
}

void PrintError(const std::string& message)
{
    std::fprintf(stderr, "%s: %s\n", Program, Shown(message).c_str());
}

} // namespace

int main(int argc, char** argv)
{
    vantorel::KeepFreedMemory();
    // A full disk or a file-size limit must fail the write, not end the
    // program; a closed standard output is an error to report, not a signal.
    std::signal(SIGXFSZ, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);
    vantorel::RemoveTemporaryFileOnSignals();
    // The one line on standard error is the program's own.
    vantorel::QuietQtMessages();
    Options options;
    try {
        options = ParseCommandLine(argc, argv);
    } catch (const UsageError& e) {
        PrintError(e.message + "; see " + Program + " --help");
        return ExitUsage;
    }
    if (options.help) {
        std::fputs(HelpText, stdout);
        return std::fflush(stdout) == 0 ? 0 : ExitFailure;
    }
    if (options.version) {
        std::printf("%s %s\n", Program, VANTOREL_VERSION);
        return std::fflush(stdout) == 0 ? 0 : ExitFailure;
    }
    try {
        Run(options);
        return 0;
    } catch (const OutputClosed&) {
        return ExitFailure;
    } catch (const std::exception& e) {
        PrintError(e.what());
    }
    return ExitFailure;
}
