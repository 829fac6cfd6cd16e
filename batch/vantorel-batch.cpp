// vantorel-batch: the workbench of the main window, run from the command line.
// Every step is the core call that the matching click handler makes, in the
// same order, so the listings and pictures come out byte for byte the same.
// Qt Gui only (picture files), no widgets and no application object: it needs
// no display.
#include "output/Listing.h"
#include "output/Render.h"
#include "wavelet/Haar.h"
#include "workbench/FileNames.h"
#include "workbench/PictureFile.h"
#include "workbench/Workbench.h"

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
#include <unistd.h>
#include <vector>

namespace {

constexpr const char* Program = "vantorel-batch";
constexpr int ExitFailure = 1;
constexpr int ExitUsage = 2;

constexpr const char* HelpText = R"HELP(Usage: vantorel-batch [--hex] [--out DIR] [--stdout] PICTURE [OP...]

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
             extension (.png or .bmp). FILE is relative to the current folder.

Options:
  --hex      hexadecimal listings (the "16進制" choice); decimal otherwise.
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
is refused (extension, size), an operation is refused, or a file cannot be
written; 2 for a wrong command line. An error is one line on standard error
naming the file and the reason; the run stops there. Files written before it
stay complete, and no file is ever left half-written.

Example:
  vantorel-batch --hex scene.bmp haar haar show=bands.png unhaar
opens scene.bmp, applies two levels, writes their bands as bands.png, undoes
one level; 1.txt next to scene.bmp then holds the last listing, in hexadecimal.
)HELP";

// A wrong command line: exit status 2.
struct UsageError {
    std::string message;
};

enum class OpKind { Haar, Unhaar, Reset, Show };

struct Operation {
    OpKind kind;
    std::string word; // as typed, for messages
    std::string file; // show=FILE
    const char* format = nullptr; // "png" or "bmp"
};

struct Options {
    bool help = false;
    bool version = false;
    vantorel::Base base = vantorel::Base::Decimal;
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
    if (word.starts_with("show=")) {
        Operation op{OpKind::Show, word, word.substr(5)};
        if (op.file.empty())
            throw UsageError{"show= needs a file name (show=FILE.png or show=FILE.bmp)"};
        std::string ext = vantorel::ExtensionOf(vantorel::OpenNameOf(op.file));
        for (char& c : ext)
            if (c >= 'A' && c <= 'Z')
                c = char(c - 'A' + 'a');
        if (ext == "png")
            op.format = "png";
        else if (ext == "bmp")
            op.format = "bmp";
        else
            throw UsageError{"show=" + op.file + ": the picture is written as PNG or BMP, so its name must end in "
                                                 ".png or .bmp"};
        return op;
    }
    throw UsageError{"unknown operation \"" + word + "\" (the operations are haar, unhaar, reset and show=FILE)"};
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

// The folder of the picture, as the open dialog makes it the current one.
std::string FolderOf(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
}

// Runs one step; a failure's message gets `context` in front, so that the
// one line on standard error says which step, which file and why.
template <class Step>
void Within(const std::string& context, Step&& step)
{
    try {
        step();
    } catch (const vantorel::Refusal& e) {
        throw vantorel::Refusal(context + e.what());
    } catch (const vantorel::Failure& e) {
        throw vantorel::Failure(context + e.what());
    } catch (const std::bad_alloc&) {
        throw vantorel::Failure(context + "there is not enough memory for this operation.");
    }
}

std::string Quoted(const std::string& name)
{
    return "\"" + name + "\"";
}

// Where the listings go: 1.txt in one folder, or (with --stdout) only the
// last one, kept for standard output.
class ListingSink {
public:
    ListingSink(const Options& o)
        : base_(o.base), toStdout_(o.toStdout), path_(ListingPathIn(o.outDir ? *o.outDir : FolderOf(o.picture)))
    {
    }

    void Gray(const vantorel::Workbench& bench)
    {
        Put(vantorel::FormatGrayListing(bench.GrayPlane.data(), bench.GrayPlane.size(), bench.ImageHeight,
                                        bench.ImageWidth, base_));
    }
    void Coef(const vantorel::Workbench& bench)
    {
        Put(vantorel::FormatCoefListing(bench.CoefPlane.data(), bench.CoefPlane.size(), bench.ImageHeight,
                                        bench.ImageWidth, base_));
    }

    void FlushToStdout() const
    {
        if (!toStdout_)
            return;
        const char* p = last_.data();
        std::size_t left = last_.size();
        while (left > 0) {
            const ssize_t n = ::write(STDOUT_FILENO, p, left);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                throw vantorel::Failure(std::string("Cannot write the listing to standard output: ")
                                        + std::strerror(n < 0 ? errno : ENOSPC) + ".");
            p += n;
            left -= std::size_t(n);
        }
    }

private:
    void Put(std::string text)
    {
        if (toStdout_)
            last_ = std::move(text);
        else
            vantorel::WriteFileAtomically(path_, text);
    }

    vantorel::Base base_;
    bool toStdout_;
    std::string path_;
    std::string last_;
};

// "show": the byte plane painted as the result viewer paints it, written as
// one file that replaces `file` in one step.
void WritePicture(const vantorel::Workbench& bench, const Operation& op)
{
    QImage image(bench.ImageWidth, bench.ImageHeight, QImage::Format_RGBX8888);
    if (image.isNull())
        throw std::bad_alloc();
    vantorel::RenderGray(bench.GrayPlane.data(), bench.GrayPlane.size(), bench.ImageHeight, bench.ImageWidth,
                         reinterpret_cast<std::uint32_t*>(image.bits()), image.bytesPerLine() / 4);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, op.format);
    if (!writer.write(image))
        throw vantorel::Failure("Cannot write " + Quoted(op.file) + ": " + writer.errorString().toStdString() + ".");
    buffer.close();
    vantorel::WriteFileAtomically(op.file, std::string_view(bytes.constData(), std::size_t(bytes.size())));
}

void Run(const Options& o)
{
    vantorel::Workbench bench;
    ListingSink listing(o);
    const std::string& picture = o.picture;

    // The open step: the extension test on the bare name, the loader, then
    // the planes; the gray listing follows.
    QImage source;
    Within("", [&] {
        if (!vantorel::HasBmpExtension(vantorel::OpenNameOf(picture)))
            throw vantorel::Failure("Cannot open " + Quoted(picture)
                                    + ": only BMP pictures are opened, and the name does not end in .bmp.");
        const std::string named = "Cannot load " + Quoted(picture) + ": ";
        try {
            source = vantorel::LoadPictureFile(QFile::decodeName(picture.c_str()));
            vantorel::OpenPicture(bench, vantorel::ColourRowsOf(source));
        } catch (const vantorel::Failure& e) {
            // The loader names the file in most of its messages, not in all.
            const std::string what = e.what();
            throw vantorel::Failure(what.find(Quoted(picture)) == std::string::npos ? named + what : what);
        }
    });
    Within("", [&] { listing.Gray(bench); });

    for (std::size_t i = 0; i < o.ops.size(); ++i) {
        const Operation& op = o.ops[i];
        const std::string step = "operation " + std::to_string(i + 1) + " (" + op.word + ")";
        const std::string onPicture = Quoted(picture) + ", " + step + ": ";
        const std::string onFile = step + ": ";
        switch (op.kind) {
        case OpKind::Haar:
            // The region is halved only once the level is listed, as "HAAR" does.
            Within(onPicture, [&] { vantorel::ForwardLevel(bench); });
            Within(onFile, [&] { listing.Coef(bench); });
            vantorel::HalveRegion(bench);
            break;
        case OpKind::Unhaar:
            Within(onPicture, [&] { vantorel::InverseLevel(bench); });
            Within(onFile, [&] { listing.Coef(bench); });
            break;
        case OpKind::Reset:
            Within(onPicture, [&] { vantorel::ResetPlanes(bench, vantorel::ColourRowsOf(source)); });
            Within(onFile, [&] { listing.Gray(bench); });
            break;
        case OpKind::Show:
            Within(onFile, [&] { WritePicture(bench, op); });
            break;
        }
    }
    Within("", [&] { listing.FlushToStdout(); });
}

void PrintError(const std::string& message)
{
    std::fprintf(stderr, "%s: %s\n", Program, message.c_str());
}

} // namespace

int main(int argc, char** argv)
{
    // A full disk or a file-size limit must fail the write, not end the program.
    std::signal(SIGXFSZ, SIG_IGN);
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
    } catch (const std::exception& e) {
        PrintError(e.what());
    }
    return ExitFailure;
}
