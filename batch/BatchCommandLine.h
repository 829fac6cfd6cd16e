// vantorel-batch's command line: the operations it knows, the options, and
// the words read into a run's Options, or a UsageError that says which is wrong.
#pragma once

#include "lab/Shift.h"
#include "output/Listing.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// A wrong command line: exit status 2.
struct UsageError {
    std::string message;
};

enum class OpKind {
    Haar, Unhaar, Reset, Show, Bands, Threshold, Soft, Keep, Drop, Stats, Error, Curve, Diff, Histogram,
    Explain, ExplainJson, Quantize, Rate, Rd, Compare,
    KeepListed, ThresholdOrthonormal, SoftOrthonormal, Universal, Bayes, Noise, Sweep, Reconstruct, Recon,
};

struct Operation {
    OpKind kind;
    std::string word;     // as typed, for messages
    std::string prefix;   // "show=", "keep=", ...; empty for haar, unhaar and reset
    std::string argument; // T of threshold=T and soft=T, P of keep=P, BANDS of drop=BANDS, BAND of histogram=
    std::string file;     // the file it writes, if any
    const char* format = nullptr; // of a picture: "png" or "bmp"
    std::int32_t row = 0, column = 0; // of explain= and explain-json=
    bool WritesFile() const { return !file.empty(); }
    // Changes the planes and lists them, as its click does.
    bool Lists() const
    {
        return kind == OpKind::Haar || kind == OpKind::Unhaar || kind == OpKind::Reset || TakesAmount()
               || kind == OpKind::Drop || kind == OpKind::Quantize || kind == OpKind::Universal
               || kind == OpKind::Bayes || kind == OpKind::Reconstruct;
    }
    bool TakesAmount() const
    {
        return kind == OpKind::Threshold || kind == OpKind::Soft || kind == OpKind::Keep || kind == OpKind::KeepListed
               || kind == OpKind::ThresholdOrthonormal || kind == OpKind::SoftOrthonormal;
    }
    // Compares the plane's reconstruction with the reference picture.
    bool UsesReference() const
    {
        return kind == OpKind::Error || kind == OpKind::Curve || kind == OpKind::Diff || kind == OpKind::Rate
               || kind == OpKind::Rd || kind == OpKind::Compare || kind == OpKind::Sweep;
    }
    // Reads the noise's sigma (--sigma, else the estimate from HH1).
    bool UsesSigma() const
    {
        return kind == OpKind::Universal || kind == OpKind::Bayes || kind == OpKind::Noise || kind == OpKind::Sweep;
    }
};

struct Options {
    bool help = false;
    bool version = false;
    vantorel::Base base = vantorel::Base::Decimal;
    bool outlines = false;
    std::optional<std::string> outDir;
    std::optional<std::string> reference;
    std::optional<vantorel::lab::Shift> shift;
    // The lab's rates: rate='s step until a quantize= sets it, and what
    // compare= compares, as typed (read with the lab's rules before the
    // picture is opened).
    std::optional<std::string> step, transforms, levels;
    std::optional<std::string> sigma; // --sigma S, read with the amounts
    bool toStdout = false;
    std::string picture;
    std::vector<Operation> ops;
};

// The options and the operations of the command line, in their order;
// throws UsageError for a word that is wrong.
Options ParseCommandLine(int argc, char** argv);
