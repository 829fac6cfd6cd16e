#include "picture/BmpPixels.h"

#include "base/Basics.h"
#include "sys/Prefault.h"

#include <algorithm>
#include <array>
#include <memory>
#include <new>
#include <vector>

namespace vantorel {

namespace {

using Palette = std::array<std::uint32_t, 256>;

// One pixel of the picture: red, green, blue, opaque.
inline void Put(unsigned char* p, std::uint32_t colour)
{
    p[0] = std::uint8_t(colour);
    p[1] = std::uint8_t(colour >> 8);
    p[2] = std::uint8_t(colour >> 16);
    p[3] = 0xFF;
}

// Pictures whose pixels are indices into the colour table (indexed and run-
// length encoded) keep them, one byte a pixel; others keep colour values.
bool KeepsIndices(const BmpLayout& L)
{
    return L.pixels == BmpPixels::Indexed || L.IsRle();
}

// The picture to decode into; one that keeps indices reads them through
// `colours`, all 256 of them.
QImage NewPicture(const BmpLayout& L, const Palette& colours)
{
    QImage image(int(L.width), int(L.Rows()), KeepsIndices(L) ? QImage::Format_Indexed8 : QImage::Format_RGBX8888);
    if (image.isNull())
        throw std::bad_alloc();
    if (KeepsIndices(L)) {
        QList<QRgb> table(qsizetype(colours.size()));
        for (std::size_t i = 0; i < colours.size(); ++i)
            table[qsizetype(i)]
                = qRgb(int(colours[i] & 0xFF), int(colours[i] >> 8 & 0xFF), int(colours[i] >> 16 & 0xFF));
        image.setColorTable(table);
    }
    return image;
}

// The picture's line that the file's `stored`-th row fills: rows are stored
// bottom-up unless the height is negative.
unsigned char* LineOf(QImage& image, const BmpLayout& L, std::int64_t stored)
{
    return image.scanLine(int(L.height < 0 ? stored : L.Rows() - 1 - stored));
}

// The colour table as colour values; indices beyond it are black.
Palette ReadPalette(const unsigned char* data, const BmpLayout& L)
{
    Palette colours{};
    for (std::uint32_t i = 0; i < L.paletteEntries; ++i) {
        const unsigned char* e = data + L.paletteAt + std::uint64_t(i) * L.paletteEntryBytes;
        colours[i] = ColourOf(e[2], e[1], e[0]); // stored blue, green, red
    }
    return colours;
}

// A bit field widened to 8 bits: round(v x 255 / (2^n - 1)). There are no
// ties, since 2^n - 1 is odd.
std::uint8_t Widen(std::uint64_t v, unsigned bits)
{
    const std::uint64_t max = (std::uint64_t(1) << bits) - 1;
    return std::uint8_t((v * 510 + max) / (2 * max));
}

// One channel of a 16- or 32-bit pixel as an 8-bit level, through a table
// for fields of up to 16 bits.
class Channel {
public:
    explicit Channel(const BmpChannel& c) : c_(c)
    {
        if (c.bits > 0 && c.bits <= 16) {
            table_.resize(std::size_t(1) << c.bits);
            for (std::size_t v = 0; v < table_.size(); ++v)
                table_[v] = Widen(v, c.bits);
        }
    }
    std::uint32_t operator()(std::uint32_t word) const
    {
        if (c_.bits == 0)
            return 0;
        const std::uint32_t v = (word & c_.mask) >> c_.shift;
        return table_.empty() ? Widen(v, c_.bits) : table_[v];
    }

private:
    BmpChannel c_;
    std::vector<std::uint8_t> table_;
};

// Where decoded rows go: the picture's colour values, the indices of an
// indexed picture, or the gray levels alone. Line(stored) is the line that
// the file's stored-th row fills; PutIndex(line, x, i) writes the pixel of
// colour table entry i, and Put(line, x, colour) a colour value where the
// target holds colours.
struct ColourTarget {
    static constexpr bool HoldsColours = true;
    QImage& image;
    const BmpLayout& L;
    const Palette& colours;
    unsigned char* Line(std::int64_t stored) { return LineOf(image, L, stored); }
    static void Put(unsigned char* line, std::int64_t x, std::uint32_t colour) { vantorel::Put(line + 4 * x, colour); }
    void PutIndex(unsigned char* line, std::int64_t x, unsigned index) const { Put(line, x, colours[index]); }
    // A row of blue, green, red bytes as opaque colour values, a word at a
    // time (a picture's lines are aligned to 4 bytes).
    static void PutBgr24Row(unsigned char* line, const unsigned char* src, std::int64_t w)
    {
        auto* out = reinterpret_cast<std::uint32_t*>(line);
        for (std::int64_t x = 0; x < w; ++x)
            out[x] = ColourOf(src[3 * x + 2], src[3 * x + 1], src[3 * x]) | 0xFF000000u;
    }
};

struct IndexTarget {
    static constexpr bool HoldsColours = false;
    QImage& image;
    const BmpLayout& L;
    unsigned char* Line(std::int64_t stored) { return LineOf(image, L, stored); }
    static void PutIndex(unsigned char* line, std::int64_t x, unsigned index) { line[x] = std::uint8_t(index); }
};

struct LevelTarget {
    static constexpr bool HoldsColours = true;
    std::uint8_t* levels;
    const BmpLayout& L;
    std::array<std::uint8_t, 256> levelOf;
    LevelTarget(std::uint8_t* levels, const BmpLayout& L, const Palette& colours) : levels(levels), L(L), levelOf{}
    {
        for (std::size_t i = 0; i < levelOf.size(); ++i)
            levelOf[i] = GrayOfColour(colours[i]);
    }
    unsigned char* Line(std::int64_t stored)
    {
        return levels + std::uint64_t(L.height < 0 ? stored : L.Rows() - 1 - stored) * std::uint64_t(L.width);
    }
    static void Put(unsigned char* line, std::int64_t x, std::uint32_t colour) { line[x] = GrayOfColour(colour); }
    void PutIndex(unsigned char* line, std::int64_t x, unsigned index) const { line[x] = levelOf[index]; }
    static void PutBgr24Row(unsigned char* line, const unsigned char* src, std::int64_t w)
    {
        for (std::int64_t x = 0; x < w; ++x)
            Put(line, x, ColourOf(src[3 * x + 2], src[3 * x + 1], src[3 * x]));
    }
};

// A 24-bit picture whose pixels are all gray, kept as the indexed pictures
// are: index v for gray v, through a table of the 256 grays. It shows the
// same colours in a quarter of the memory, and the workbench reads its
// levels without dividing colour values. A null picture as soon as a row
// holds a colour: the picture is decoded as colour values then.
QImage GrayBgr24(const unsigned char* data, const BmpLayout& L)
{
    const auto gray = [](const unsigned char* p) { return p[0] == p[1] && p[1] == p[2]; };
    // Most colour pictures show a colour in their first row: no gray picture
    // is made for them.
    const unsigned char* first = data + L.pixelsAt;
    for (std::int64_t x = 0; x < L.width; ++x)
        if (!gray(first + 3 * x))
            return QImage();
    QImage image(int(L.width), int(L.Rows()), QImage::Format_Indexed8);
    if (image.isNull())
        throw std::bad_alloc();
    // The 256 grays, as vcl::GrayPalette makes them for the windows (this
    // layer does not see vcl/).
    QList<QRgb> grays(256);
    for (int v = 0; v < 256; ++v)
        grays[v] = qRgb(v, v, v);
    image.setColorTable(grays);
    const sys::Prefault ready(image.constBits(), std::size_t(image.sizeInBytes()),
                              L.height < 0 ? sys::Prefault::Filling::FromStart : sys::Prefault::Filling::FromEnd);
    const std::int64_t w = L.width, rows = L.Rows();
    const std::uint64_t rowBytes = L.RowBytes();
    for (std::int64_t r = 0; r < rows; ++r) {
        const unsigned char* src = data + L.pixelsAt + std::uint64_t(r) * rowBytes;
        unsigned char* line = LineOf(image, L, r);
        unsigned differ = 0;
        for (std::int64_t x = 0; x < w; ++x) {
            const unsigned char b = src[3 * x], g = src[3 * x + 1], red = src[3 * x + 2];
            differ |= unsigned(b ^ g) | unsigned(g ^ red);
            line[x] = b;
        }
        if (differ)
            return QImage();
    }
    return image;
}

// Decodes the rows of an uncompressed picture into `target`.
template <class Target> void DecodeRows(const unsigned char* data, const BmpLayout& L, Target& target)
{
    const std::int64_t w = L.width, rows = L.Rows();
    const std::uint64_t rowBytes = L.RowBytes();
    const std::array<Channel, 3> channels{Channel(L.channels[0]), Channel(L.channels[1]), Channel(L.channels[2])};
    const unsigned bits = L.bitsPerPixel;
    for (std::int64_t r = 0; r < rows; ++r) {
        const unsigned char* src = data + L.pixelsAt + std::uint64_t(r) * rowBytes;
        unsigned char* line = target.Line(r);
        switch (L.pixels) {
        case BmpPixels::Indexed:
            if (bits == 8) {
                for (std::int64_t x = 0; x < w; ++x)
                    target.PutIndex(line, x, src[x]);
            } else {
                // The leftmost pixel in the highest bits of each byte.
                const unsigned mask = (1u << bits) - 1;
                for (std::int64_t x = 0; x < w; ++x) {
                    const std::uint64_t bit = std::uint64_t(x) * bits;
                    target.PutIndex(line, x, (src[bit / 8] >> (8 - bits - bit % 8)) & mask);
                }
            }
            break;
        case BmpPixels::Bgr24:
            if constexpr (Target::HoldsColours)
                Target::PutBgr24Row(line, src, w);
            break;
        case BmpPixels::BitFields:
            if constexpr (Target::HoldsColours) {
                for (std::int64_t x = 0; x < w; ++x) {
                    std::uint32_t word;
                    if (bits == 16) {
                        word = std::uint32_t(src[2 * x]) | std::uint32_t(src[2 * x + 1]) << 8;
                    } else {
                        const unsigned char* p = src + 4 * x;
                        word = std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16
                               | std::uint32_t(p[3]) << 24;
                    }
                    Target::Put(line, x, channels[0](word) | channels[1](word) << 8 | channels[2](word) << 16);
                }
            }
            break;
        case BmpPixels::Rle8:
        case BmpPixels::Rle4:
            break;
        }
    }
}

// Decodes a run-length encoded picture into `target`.
template <class Target>
void DecodeRle(const unsigned char* data, std::uint64_t size, const BmpLayout& L, const QString& fileName,
               Target& target)
{
    const auto truncated = [&] {
        FailToLoad(fileName, QStringLiteral("the file is truncated: its compressed pixel data ends before the end of "
                                            "the picture"));
    };
    const std::int64_t w = L.width, h = L.Rows();
    // Skipped pixels take index 0.
    for (std::int64_t r = 0; r < h; ++r) {
        unsigned char* line = target.Line(r);
        for (std::int64_t x = 0; x < w; ++x)
            target.PutIndex(line, x, 0);
    }
    const bool rle4 = L.pixels == BmpPixels::Rle4;
    std::uint64_t at = L.pixelsAt;
    const auto need = [&](std::uint64_t n) {
        if (at > size || size - at < n)
            truncated();
    };
    // (x, y) with y counted from the first stored row.
    std::int64_t x = 0, y = 0;
    while (y < h) {
        // Every pixel coded: the end of picture may be missing.
        if (y == h - 1 && x >= w && (at >= size || size - at < 2))
            break;
        need(2);
        const unsigned count = data[at], value = data[at + 1];
        at += 2;
        if (count > 0) { // a run of one index (RLE4: two alternating)
            unsigned char* line = target.Line(y);
            for (unsigned k = 0; k < count && x + k < w; ++k) // past the row's end pixels are dropped
                target.PutIndex(line, x + k, rle4 ? (k % 2 ? value & 0x0F : value >> 4) : value);
            x += count;
            continue;
        }
        if (value == 0) { // end of line
            x = 0;
            ++y;
        } else if (value == 1) { // end of picture
            break;
        } else if (value == 2) { // delta: skip right and up
            need(2);
            x += data[at];
            y += data[at + 1];
            at += 2;
        } else { // absolute run of `value` indices, padded to an even byte count
            const std::uint64_t stored = rle4 ? (value + 1) / 2 : value;
            need(stored);
            unsigned char* line = target.Line(y);
            for (unsigned k = 0; k < value && x + k < w; ++k) {
                const unsigned b = data[at + (rle4 ? k / 2 : k)];
                target.PutIndex(line, x + k, rle4 ? (k % 2 ? b & 0x0F : b >> 4) : b);
            }
            x += value;
            // The pad byte may be missing at the very end of the stream.
            at += std::min((stored + 1) & ~std::uint64_t(1), size - at);
        }
    }
}

} // namespace

namespace {

// The pixel data starts inside the file, and an uncompressed picture's rows
// all lie inside it.
void CheckPixelsInside(const QByteArray& bytes, const BmpLayout& L, const QString& fileName)
{
    const std::uint64_t size = std::uint64_t(bytes.size());
    if (L.pixelsAt > size)
        FailToLoad(fileName, QStringLiteral("the file is truncated: its pixel data starts at byte %1, past the end of "
                                            "the file (%2 bytes)")
                                 .arg(L.pixelsAt)
                                 .arg(size));
    if (L.IsRle())
        return;
    // The last row's padding is never read, and may be missing.
    const std::uint64_t lastRow = (std::uint64_t(L.width) * L.bitsPerPixel + 7) / 8;
    const std::uint64_t needed = L.RowBytes() * std::uint64_t(L.Rows() - 1) + lastRow;
    if (size - L.pixelsAt < needed)
        FailToLoad(fileName, QStringLiteral("the file is truncated: its pixel data is short (%1 bytes needed from "
                                            "byte %2 on, %3 found)")
                                 .arg(needed)
                                 .arg(L.pixelsAt)
                                 .arg(size - L.pixelsAt));
}

const unsigned char* DataOf(const QByteArray& bytes)
{
    return reinterpret_cast<const unsigned char*>(bytes.constData());
}

} // namespace

QImage DecodeBmpPixels(const QByteArray& bytes, const BmpLayout& L, const QString& fileName)
{
    CheckPixelsInside(bytes, L, fileName);
    const unsigned char* data = DataOf(bytes);
    if (L.pixels == BmpPixels::Bgr24) {
        QImage gray = GrayBgr24(data, L);
        if (!gray.isNull())
            return gray;
    }
    const Palette colours = ReadPalette(data, L);
    QImage image = NewPicture(L, colours);
    if (L.IsRle()) {
        IndexTarget target{image, L};
        DecodeRle(data, std::uint64_t(bytes.size()), L, fileName, target);
        return image;
    }
    // Rows are stored bottom-up unless the height is negative.
    const sys::Prefault ready(image.constBits(), std::size_t(image.sizeInBytes()),
                              L.height < 0 ? sys::Prefault::Filling::FromStart : sys::Prefault::Filling::FromEnd);
    if (KeepsIndices(L)) {
        IndexTarget target{image, L};
        DecodeRows(data, L, target);
    } else {
        ColourTarget target{image, L, colours};
        DecodeRows(data, L, target);
    }
    return image;
}

std::unique_ptr<std::uint8_t[]> DecodeBmpLevels(const QByteArray& bytes, const BmpLayout& L, const QString& fileName)
{
    CheckPixelsInside(bytes, L, fileName);
    const unsigned char* data = DataOf(bytes);
    const std::uint64_t cells = std::uint64_t(L.width) * std::uint64_t(L.Rows());
    auto levels = std::make_unique_for_overwrite<std::uint8_t[]>(std::size_t(cells ? cells : 1));
    LevelTarget target(levels.get(), L, ReadPalette(data, L));
    if (L.IsRle())
        DecodeRle(data, std::uint64_t(bytes.size()), L, fileName, target);
    else
        DecodeRows(data, L, target);
    return levels;
}

} // namespace vantorel
