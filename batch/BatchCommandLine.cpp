// vantorel-batch's command line read: each option and operation checked,
// in the order typed, before anything is opened or written.
#include "BatchCommandLine.h"
#include "base/Basics.h"
#include "workbench/FileNames.h"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

namespace {

// What follows an operation's "=".
enum class Takes {
    Nothing, // haar, unhaar, reset: no "="
    Picture, // a PNG or BMP file
    Table,   // a CSV file
    Amount,  // a threshold or a share to keep, read by Threshold::Parse
    Bands,   // band names, read by BandSelection::Parse once the plane has them
    BandAndTable, // BAND:FILE, a band's name and a CSV file
    Cell,         // ROW,COLUMN[:FILE], a cell of the plane and a text file (else standard output)
    CellAndFile,  // ROW,COLUMN:FILE
    HardOrSoft,   // "hard" or "soft"
};

// ParseOperation chooses how to read a word by `takes` alone, so an operation of a known form
// needs only a row in the table below. The views point into string literals and stay valid for the
// whole run.
struct OpWord {
    std::string_view word; // the whole word, or with Takes other than Nothing its prefix
    OpKind kind;
    Takes takes;
    std::string_view what; // the name of what follows "=" in the help and the messages
};

// Every operation; the unknown operation's message lists them from here, and
// the tests check that --help and the manual page name each one.
constexpr OpWord OpWords[] = {
    {"haar", OpKind::Haar, Takes::Nothing, ""},
    {"unhaar", OpKind::Unhaar, Takes::Nothing, ""},
    {"reset", OpKind::Reset, Takes::Nothing, ""},
    {"show=", OpKind::Show, Takes::Picture, "FILE"},
    {"bands=", OpKind::Bands, Takes::Picture, "FILE"},
    {"threshold=", OpKind::Threshold, Takes::Amount, "T"},
    {"soft=", OpKind::Soft, Takes::Amount, "T"},
    {"keep=", OpKind::Keep, Takes::Amount, "P"},
    {"drop=", OpKind::Drop, Takes::Bands, "BANDS"},
    {"stats=", OpKind::Stats, Takes::Table, "FILE"},
    {"error=", OpKind::Error, Takes::Table, "FILE"},
    {"curve=", OpKind::Curve, Takes::Table, "FILE"},
    {"diff=", OpKind::Diff, Takes::Picture, "FILE"},
    {"histogram=", OpKind::Histogram, Takes::BandAndTable, "BAND:FILE"},
    {"explain=", OpKind::Explain, Takes::Cell, "ROW,COLUMN[:FILE]"},
    {"explain-json=", OpKind::ExplainJson, Takes::CellAndFile, "ROW,COLUMN:FILE"},
    {"quantize=", OpKind::Quantize, Takes::Amount, "D"},
    {"rate=", OpKind::Rate, Takes::Table, "FILE"},
    {"rd=", OpKind::Rd, Takes::Table, "FILE"},
    {"compare=", OpKind::Compare, Takes::Table, "FILE"},
    {"keep-listed=", OpKind::KeepListed, Takes::Amount, "P"},
    {"threshold-orthonormal=", OpKind::ThresholdOrthonormal, Takes::Amount, "T"},
    {"soft-orthonormal=", OpKind::SoftOrthonormal, Takes::Amount, "T"},
    {"universal=", OpKind::Universal, Takes::HardOrSoft, "hard|soft"},
    {"bayes=", OpKind::Bayes, Takes::HardOrSoft, "hard|soft"},
    {"noise=", OpKind::Noise, Takes::Table, "FILE"},
    {"sweep=", OpKind::Sweep, Takes::Table, "FILE"},
    {"reconstruct", OpKind::Reconstruct, Takes::Nothing, ""},
    {"recon=", OpKind::Recon, Takes::Picture, "FILE"},
};

// "haar, unhaar, ... and histogram=BAND:FILE".
std::string OperationsListed()
{
    std::string list;
    for (std::size_t i = 0; i < std::size(OpWords); ++i) {
        // The separator goes in front of each entry but the first, with " and " before the last:
        // three entries read "haar, unhaar and reset".
        if (i > 0)
            list += i + 1 == std::size(OpWords) ? " and " : ", ";
        list += std::string(OpWords[i].word) + std::string(OpWords[i].what);
    }
    return list;
}

// "png" or "bmp" for the picture an operation writes, from FILE's extension.
const char* PictureFormatOf(const Operation& op)
{
    // Tested before the extension, so that "show=" is told that a name is missing and not that its
    // ending is wrong.
    if (op.file.empty())
        throw UsageError{op.prefix + " needs a file name (" + op.prefix + "FILE.png or " + op.prefix + "FILE.bmp)"};
    if (const std::optional<vantorel::PictureFormat> format = vantorel::PictureFormatOfName(op.file))
        return *format == vantorel::PictureFormat::Png ? "png" : "bmp";
    throw UsageError{op.prefix + op.file + ": the picture is written as PNG or BMP, so its name must end in "
                                           ".png or .bmp"};
}

// ROW,COLUMN[:FILE] of explain= and explain-json=: two whole numbers from 0.
void ParseCell(Operation& op, const std::string& rest, bool needsFile)
{
    // Cut at the first colon, so the file name may hold more of them: "3,5:a:b.txt" gives the cell
    // "3,5" and the file "a:b.txt". Without a colon, substr takes the whole text as the cell.
    const std::size_t colon = rest.find(':');
    const std::string cell = rest.substr(0, colon);
    op.file = colon == std::string::npos ? std::string() : rest.substr(colon + 1);
    const std::string form = op.prefix + (needsFile ? "ROW,COLUMN:FILE" : "ROW,COLUMN[:FILE]");
    const std::size_t comma = cell.find(',');
    // from_chars takes no leading space or plus sign and reports a number too large for 32 bits.
    // It stops quietly at the first character that does not fit, hence the test of `end`: in
    // "1,2,3" the column text "2,3" is refused. It does read a minus sign, hence the test of v.
    const auto number = [&](const std::string& text, std::int32_t& v) {
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), v);
        return !text.empty() && error == std::errc() && end == text.data() + text.size() && v >= 0;
    };
    // The comma is tested first, as the substr calls rely on its position. Only the form is
    // checked here; whether the cell lies within the plane is not.
    if (comma == std::string::npos || !number(cell.substr(0, comma), op.row) || !number(cell.substr(comma + 1), op.column))
        throw UsageError{op.prefix + rest + ": a cell is given as " + form + ", row and column whole numbers from 0"};
    // A colon with nothing after it is refused even where the file is optional. An empty op.file
    // means standard output, so "explain=3,5:" would otherwise pass as if no file had been meant.
    if ((needsFile || colon != std::string::npos) && op.file.empty())
        throw UsageError{op.prefix + " needs a file name after the cell (" + form + ")"};
}

// Turns one word into an Operation or throws UsageError. It fills in only what the word itself
// says; amounts and band names are passed on as text, unchecked.
Operation ParseOperation(const std::string& word)
{
    for (const OpWord& w : OpWords) {
        // Every prefix ends in its only "=", so none can match the start of another:
        // "keep-listed=5" does not start with "keep=". The order of the table therefore affects
        // only the listing in the message.
        if (w.takes == Takes::Nothing ? word != w.word : !word.starts_with(w.word))
            continue;
        Operation op{w.kind, word, w.takes == Takes::Nothing ? std::string() : std::string(w.word), {}, {}};
        // For an operation without "=" the prefix is empty and `rest` is the whole word, which its
        // case below does not use.
        const std::string rest = word.substr(op.prefix.size());
        switch (w.takes) {
        case Takes::Nothing:
            break;
        case Takes::Amount:
        case Takes::Bands:
            op.argument = rest;
            break;
        case Takes::Picture:
            op.file = rest;
            // Reads op.file, so it has to follow the line above.
            op.format = PictureFormatOf(op);
            break;
        case Takes::Table:
            op.file = rest;
            // Only a missing name is refused; unlike a picture's, a table's extension is not
            // looked at.
            if (op.file.empty())
                throw UsageError{op.prefix + " needs a file name (" + op.prefix + "FILE.csv)"};
            break;
        case Takes::Cell:
        case Takes::CellAndFile:
            ParseCell(op, rest, w.takes == Takes::CellAndFile);
            break;
        case Takes::HardOrSoft:
            if (rest != "hard" && rest != "soft")
                throw UsageError{op.prefix + " takes hard or soft (" + op.prefix + "soft), not \"" + rest + "\""};
            op.argument = rest;
            break;
        case Takes::BandAndTable: {
            // "HL1:out.csv" has its first colon at 3, giving the band "HL1" and the file
            // "out.csv". Position 0 would mean no band, and a colon at the very end no file.
            const std::size_t colon = rest.find(':');
            if (colon == std::string::npos || colon == 0 || colon + 1 == rest.size())
                throw UsageError{op.prefix + " needs a band and a file name (" + op.prefix + "HL1:FILE.csv)"};
            op.argument = rest.substr(0, colon);
            op.file = rest.substr(colon + 1);
            break;
        }
        }
        return op;
    }
    throw UsageError{"unknown operation \"" + word + "\" (the operations are " + OperationsListed() + ")"};
}

// The value of an option that takes one: "--out DIR" or "--out=DIR".
std::string OptionValue(const std::string& name, const std::string& what, int& i, int argc, char** argv)
{
    const std::string arg = argv[i];
    std::string value;
    if (arg == name) {
        if (i + 1 >= argc)
            throw UsageError{name + " needs " + what};
        // `i` is the caller's loop index, so raising it here keeps the value from being read again
        // as the next word. The next word is taken whatever it looks like, so a value may begin
        // with "-".
        value = argv[++i];
    } else {
        // The caller has matched the name with its "=" already: for "--out=DIR" the name has 5
        // characters, and substr(6) is "DIR".
        value = arg.substr(name.size() + 1);
    }
    // Catches both "--out=" and an empty word after "--out".
    if (value.empty())
        throw UsageError{name + " needs " + what};
    return value;
}

} // namespace

// Reads the words once, from left to right: the first that is not an option is the picture, and
// each later one an operation, kept in the order typed. Options may stand anywhere among them, so
// the rules that tie options to operations are checked only after the loop. Whatever is wrong is
// thrown as UsageError.
Options ParseCommandLine(int argc, char** argv)
{
    Options o;
    bool optionsEnd = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // A lone "-" is no option but a name, and after "--" so is every word, which lets a
        // picture's name begin with "-".
        if (!optionsEnd && arg.size() > 1 && arg[0] == '-') {
            if (arg == "--") {
                optionsEnd = true;
            } else if (arg == "--help" || arg == "-h") {
                o.help = true;
                // Returns at once, past the checks at the end, so that help needs no picture. A
                // wrong word typed before it is still reported first.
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
                // Read before the test for a second --out, so a repeated option without a value is
                // told that it needs one.
                std::string dir = OptionValue("--out", "a folder", i, argc, argv);
                if (o.outDir)
                    throw UsageError{"--out is given twice"};
                o.outDir = std::move(dir);
            } else if (arg == "--ref" || arg.starts_with("--ref=")) {
                std::string reference = OptionValue("--ref", "a picture", i, argc, argv);
                if (o.reference)
                    throw UsageError{"--ref is given twice"};
                o.reference = std::move(reference);
            } else if (arg == "--shift" || arg.starts_with("--shift=")) {
                const std::string shift = OptionValue("--shift", "a move, DX,DY[:wrap|:edge]", i, argc, argv);
                if (o.shift)
                    throw UsageError{"--shift is given twice"};
                // The parser's Refusal is turned into a UsageError here, so that a bad move is
                // reported like every other mistake on the command line.
                try {
                    o.shift = vantorel::lab::Shift::Parse(shift);
                } catch (const vantorel::Refusal& e) {
                    throw UsageError{"--shift " + shift + ": " + e.what()};
                }
            } else if (arg == "--step" || arg.starts_with("--step=")) {
                // Handed on without being parsed. Given more than once, the last --step counts,
                // and the same goes for --transforms and --levels.
                o.step = OptionValue("--step", "a step", i, argc, argv);
            } else if (arg == "--transforms" || arg.starts_with("--transforms=")) {
                o.transforms = OptionValue("--transforms", "a list of transforms", i, argc, argv);
            } else if (arg == "--levels" || arg.starts_with("--levels=")) {
                o.levels = OptionValue("--levels", "a number of levels", i, argc, argv);
            } else if (arg == "--sigma" || arg.starts_with("--sigma=")) {
                std::string sigma = OptionValue("--sigma", "the noise's sigma", i, argc, argv);
                if (o.sigma)
                    throw UsageError{"--sigma is given twice"};
                o.sigma = std::move(sigma);
            } else {
                throw UsageError{"unknown option \"" + arg + "\""};
            }
        } else if (o.picture.empty()) {
            // An empty name has to be refused here: o.picture would stay empty, and the next word,
            // meant as an operation, would be taken for the picture.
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
    // An explain= without a file writes to standard output and would mix its text into the listing
    // there. explain-json= needs no such test, since ParseCell has insisted on its file.
    for (const Operation& op : o.ops)
        if (o.toStdout && op.kind == OpKind::Explain && op.file.empty())
            throw UsageError{"with --stdout, standard output carries the listing: give " + op.word
                             + " a file (explain=ROW,COLUMN:FILE)"};
    const auto compares = [](const Operation& op) { return op.UsesReference(); };
    // A reference that no operation would read is refused rather than ignored, and so is a --sigma
    // below.
    if (o.reference && std::none_of(o.ops.begin(), o.ops.end(), compares))
        throw UsageError{"--ref names the picture that error=, curve=, diff=, sweep=, rate=, rd= and compare= "
                         "compare with, and none of them is given"};
    const auto usesSigma = [](const Operation& op) { return op.UsesSigma(); };
    if (o.sigma && std::none_of(o.ops.begin(), o.ops.end(), usesSigma))
        throw UsageError{"--sigma gives the noise that universal=, bayes=, noise= and sweep= use, and none of them "
                         "is given"};
    return o;
}
