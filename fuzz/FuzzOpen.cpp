#include "fuzz/FuzzOpen.h"

#include "output/Listing.h"
#include "output/Render.h"
#include "picture/PictureFile.h"
#include "support/ListingOracle.h"
#include "support/ReferenceModel.h"
#include "workbench/Operations.h"

#include <QByteArray>
#include <QImage>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

// Without AddressSanitizer, glibc's malloc can fill fresh memory with a
// chosen byte: loading the same bytes twice with two different fillings then
// shows any pixel the loader never wrote.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VANTOREL_FUZZ_ASAN 1
#endif
#endif
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__) && !defined(VANTOREL_FUZZ_ASAN)
#include <malloc.h>
#define VANTOREL_FUZZ_PERTURB 1
#endif

namespace vantorelfuzz {

namespace {

using vantorel::Workbench;

[[noreturn]] void Broken(const std::string& what, int line)
{
    std::fprintf(stderr, "fuzz invariant broken (FuzzOpen.cpp:%d): %s\n", line, what.c_str());
    std::fflush(stderr);
    std::abort();
}
#define FUZZ_CHECK(cond)                                                                                            \
    do {                                                                                                            \
        if (!(cond))                                                                                                \
            Broken(#cond, __LINE__);                                                                                \
    } while (0)

// A picture within the size limit but larger than this is not decoded: under
// the sanitizers each one costs a good part of a second, which would starve
// the search, and its size adds no path that a small picture lacks. Headers
// beyond the limit still go through the loader, which must refuse them.
constexpr std::int64_t MaxFuzzedPixels = std::int64_t(1) << 16;
// Larger pictures are opened and checked, but the operations, each of which
// the reference model repeats cell by cell, are skipped.
constexpr std::size_t MaxOperatedPixels = 4096;

// The workbench against the model, after every step.
void CheckModel(const Workbench& b, const reference::Bench& m)
{
    const std::string difference = reference::Difference(b, m);
    if (!difference.empty())
        Broken("the workbench differs from the reference model: " + difference, __LINE__);
}

// The picture the operations read, as the open step leaves it.
class Source : public vantorel::SourcePicture {
public:
    vantorel::ColourRows Pixels() const override { return vantorel::ColourRowsOf(picture); }
    vantorel::ColourRows Load(const std::string&) override { return vantorel::ColourRowsOf(loaded); }
    void Adopt() override { picture = loaded; }
    QImage picture, loaded;
};

// The colour values of a picture, an indexed one's read through Qt's own
// lookup of its table, for the model to take its gray levels from.
std::vector<std::uint32_t> ColoursOf(const QImage& image)
{
    std::vector<std::uint32_t> out;
    out.reserve(std::size_t(image.width()) * std::size_t(image.height()));
    for (int y = 0; y < image.height(); ++y) {
        if (image.format() == QImage::Format_Indexed8) {
            for (int x = 0; x < image.width(); ++x) {
                const QRgb c = image.pixel(x, y);
                out.push_back(std::uint32_t(qRed(c)) | std::uint32_t(qGreen(c)) << 8
                              | std::uint32_t(qBlue(c)) << 16);
            }
            continue;
        }
        const auto* row = reinterpret_cast<const std::uint32_t*>(image.constScanLine(y));
        out.insert(out.end(), row, row + image.width());
    }
    return out;
}

// Every listing the operations hand on, checked against printf.
class CheckedListing : public vantorel::ListingSink {
public:
    void Take(const vantorel::Listing& listing) override
    {
        text = vantorel::FormatListing(listing);
        taken = true;
    }
    std::string text;
    bool taken = false;
};

void CheckListing(const CheckedListing& sink, const reference::Bench& m, bool coef, bool hex)
{
    FUZZ_CHECK(sink.taken);
    const std::string want = coef ? oracle::CoefListing(m.coef, m.H, m.W, hex) : oracle::GrayListing(m.gray, m.H, m.W, hex);
    FUZZ_CHECK(sink.text == want);
}

// The size a BMP header declares, read the way the loader reads it (12-byte
// OS/2 1.x header: unsigned 16-bit sizes; every other header: signed
// 32-bit), or 0 when there is no such header.
std::int64_t DeclaredPixels(const std::uint8_t* data, std::size_t size)
{
    if (size < 26 || data[0] != 'B' || data[1] != 'M')
        return 0;
    const auto u32 = [&](std::size_t at) {
        return std::uint32_t(data[at]) | std::uint32_t(data[at + 1]) << 8 | std::uint32_t(data[at + 2]) << 16
               | std::uint32_t(data[at + 3]) << 24;
    };
    const auto u16 = [&](std::size_t at) { return std::uint16_t(data[at] | data[at + 1] << 8); };
    const std::uint32_t header = u32(14);
    std::int64_t w, h;
    if (header == 12) {
        w = u16(18);
        h = u16(20);
    } else {
        w = std::int32_t(u32(18));
        h = std::int32_t(u32(22));
    }
    return (w < 0 ? -w : w) * (h < 0 ? -h : h);
}

// "show": every pixel the colour of its byte, opaque, and nothing written
// outside the picture (one guard cell after each row, a guard row below).
void CheckRender(Workbench& b, const Source& source, const reference::Bench& m)
{
    struct Target : vantorel::RenderTarget {
        std::vector<std::uint32_t> cells;
        std::size_t stride = 0;
        std::uint32_t* Buffer(std::int32_t height, std::int32_t width, std::ptrdiff_t& s) override
        {
            stride = std::size_t(width) + 1;
            cells.assign((std::size_t(height) + 1) * stride, 0xA5A5A5A5u);
            s = std::ptrdiff_t(stride);
            return cells.data();
        }
    } target;
    vantorel::ShowStep(b, source, target);
    const std::size_t h = std::size_t(m.H), w = std::size_t(m.W);
    for (std::size_t i = 0; i <= h; ++i)
        for (std::size_t j = 0; j < target.stride; ++j) {
            const std::uint32_t want
                = (i < h && j < w) ? std::uint32_t(m.gray[i * w + j]) * 65793u | 0xFF000000u : 0xA5A5A5A5u;
            FUZZ_CHECK(target.cells[i * target.stride + j] == want);
        }
}

// A refused operation throws Refusal and changes nothing.
template <class Operation> void CheckRefused(const Workbench& b, const reference::Bench& m, Operation&& operation)
{
    bool refused = false;
    try {
        operation();
    } catch (const vantorel::Refusal&) {
        refused = true;
    }
    FUZZ_CHECK(refused);
    CheckModel(b, m);
}

// The workbench of bit 7: a 6 x 4 picture opened and transformed once.
QImage PreparedPicture()
{
    QImage img(6, 4, QImage::Format_RGBX8888);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            reinterpret_cast<std::uint32_t*>(img.scanLine(y))[x]
                = vantorel::ColourOfGray(std::uint8_t(y * 40 + x * 7)) | 0xFF000000u;
    return img;
}

// "x.bmp" in a folder of its own, made once per process and removed at its
// end; /dev/shm keeps the writes in memory where it is there.
char fileFolder[64];
char filePath[80];

void RemoveFile()
{
    ::unlink(filePath);
    ::rmdir(fileFolder);
}

const char* FilePath()
{
    static const bool made = [] {
        std::snprintf(fileFolder, sizeof fileFolder, "%s/vantorel-fuzz-XXXXXX",
                      ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp");
        if (!::mkdtemp(fileFolder))
            Broken("cannot make a folder for the picture file", __LINE__);
        std::snprintf(filePath, sizeof filePath, "%s/x.bmp", fileFolder);
        std::atexit(RemoveFile);
        return true;
    }();
    (void)made;
    return filePath;
}

void WriteFile(const QByteArray& bytes)
{
    const int fd = ::open(FilePath(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    FUZZ_CHECK(fd >= 0);
    for (qsizetype at = 0; at < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.constData() + at, std::size_t(bytes.size() - at));
        FUZZ_CHECK(n > 0);
        at += n;
    }
    ::close(fd);
}

// Loads through the file, and from the bytes: the same picture, or the same
// reason after the name. Throws the file's failure.
QImage LoadBothWays(const QByteArray& bytes)
{
    const auto reason = [](const vantorel::Failure& e) {
        const std::string what = e.what();
        const auto at = what.find("\": ");
        FUZZ_CHECK(at != std::string::npos);
        return what.substr(at);
    };
    QImage fromBytes;
    std::string refusedBytes;
    try {
        fromBytes = vantorel::LoadPictureBytes(bytes, "x.bmp");
    } catch (const vantorel::Failure& e) {
        refusedBytes = reason(e);
    }
    try {
        QImage fromFile = vantorel::LoadPictureFile(FilePath());
        FUZZ_CHECK(refusedBytes.empty() && fromFile == fromBytes);
        return fromFile;
    } catch (const vantorel::Failure& e) {
        FUZZ_CHECK(reason(e) == refusedBytes);
        throw;
    }
}

void Open(Workbench& b, Source& source, const QImage& image, reference::Bench& m)
{
    source.loaded = image;
    CheckedListing listing;
    const auto outcome = vantorel::OpenStep(b, std::string("x.bmp"), source, vantorel::Base::Decimal, listing);
    FUZZ_CHECK(outcome == vantorel::OpenOutcome::Opened);
    m.Open(image.height(), image.width(), ColoursOf(image));
    CheckModel(b, m);
    if (std::size_t(m.H) * std::size_t(m.W) <= MaxOperatedPixels)
        CheckListing(listing, m, false, false);
}

} // namespace

Outcome RunOpenInput(const std::uint8_t* data, std::size_t size)
{
    Outcome outcome;
    if (size == 0)
        return outcome;
    const std::uint8_t trailer = data[size - 1];
    const std::size_t opCount = std::min<std::size_t>(trailer & 0x1F, size - 1);
    const bool throughFile = trailer & 0x20;
    const std::uint8_t* ops = data + size - 1 - opCount;
    const std::size_t pictureSize = size - 1 - opCount;
    const std::int64_t declared = DeclaredPixels(data, pictureSize);
    if (declared > MaxFuzzedPixels && declared <= vantorel::MaxPicturePixels)
        return outcome;

    Workbench bench;
    reference::Bench model;
    if (trailer & 0x40) {
        // The program's plane holds at least 512 x 512 cells once the main
        // window is active; a smaller floor takes the same path at a
        // fraction of the cost of zeroing 256 KiB at every execution.
        bench.GrayPlaneRows = 64;
        bench.GrayPlaneCols = 64;
        model.capacity = 64 * 64;
    }
    Source source;
    if (trailer & 0x80) {
        Open(bench, source, PreparedPicture(), model);
        CheckedListing listing;
        vantorel::ForwardStep(bench, source, vantorel::Base::Decimal, listing);
        model.Forward();
        CheckModel(bench, model);
    }

    // The open step: the loader by the file's name, then the planes.
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(pictureSize));
    if (throughFile)
        WriteFile(bytes);
    const auto load = [&] { return throughFile ? LoadBothWays(bytes) : vantorel::LoadPictureBytes(bytes, "x.bmp"); };
    QImage image;
    try {
#ifdef VANTOREL_FUZZ_PERTURB
        mallopt(M_PERTURB, 0x11);
#endif
        image = load();
        FUZZ_CHECK(!image.isNull()
                   && (image.format() == QImage::Format_RGBX8888
                       || (image.format() == QImage::Format_Indexed8 && image.colorCount() == 256)));
        FUZZ_CHECK(std::int64_t(image.width()) * image.height() <= vantorel::MaxPicturePixels);
#ifdef VANTOREL_FUZZ_PERTURB
        mallopt(M_PERTURB, 0xEE);
        const QImage again = load();
        mallopt(M_PERTURB, 0);
        FUZZ_CHECK(again == image);
#endif
        outcome.loaded = true;
    } catch (const vantorel::Failure&) {
#ifdef VANTOREL_FUZZ_PERTURB
        mallopt(M_PERTURB, 0);
#endif
    }
    if (outcome.loaded)
        Open(bench, source, image, model);
    CheckModel(bench, model);

    if (model.Has() && std::size_t(model.H) * std::size_t(model.W) > MaxOperatedPixels)
        return outcome;
    for (std::size_t k = 0; k < opCount; ++k) {
        const std::uint8_t op = ops[k];
        const bool hex = op & 8;
        const auto base = hex ? vantorel::Base::Hexadecimal : vantorel::Base::Decimal;
        CheckedListing listing;
        switch (op & 7) {
        case 0:
        case 6:
            if (!model.Has()) {
                CheckRefused(bench, model, [&] { vantorel::ForwardStep(bench, source, base, listing); });
                break;
            }
            vantorel::ForwardStep(bench, source, base, listing);
            model.Forward();
            CheckListing(listing, model, true, hex);
            break;
        case 1: {
            reference::Bench trial = model;
            if (!trial.Inverse()) {
                CheckRefused(bench, model, [&] { vantorel::InverseStep(bench, source, base, listing); });
                break;
            }
            vantorel::InverseStep(bench, source, base, listing);
            model = trial;
            CheckListing(listing, model, true, hex);
            break;
        }
        case 2:
            if (!model.Has()) {
                CheckRefused(bench, model, [&] { vantorel::ResetStep(bench, source, base, listing); });
                break;
            }
            vantorel::ResetStep(bench, source, base, listing);
            model.Reset(ColoursOf(source.picture));
            CheckListing(listing, model, false, hex);
            break;
        case 3:
            if (model.Has())
                CheckRender(bench, source, model);
            break;
        case 4:
        case 5:
            if (model.Has()) {
                vantorel::ListGray(bench, source, bench.GrayPlane, base, listing);
                CheckListing(listing, model, false, hex);
            }
            break;
        case 7:
            if (outcome.loaded)
                Open(bench, source, image, model);
            break;
        }
        CheckModel(bench, model);
        ++outcome.operations;
    }
    return outcome;
}

} // namespace vantorelfuzz
