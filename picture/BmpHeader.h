// The header of a BMP file, parsed and checked before any pixel is read:
// the magic, the kind of header, how the pixels are stored, the size limit,
// the colour table or the bit fields, and where the pixels start. Qt Gui
// only for the names in messages.
#pragma once

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>

namespace vantorel {

inline constexpr std::uint32_t BmpFileHeaderBytes = 14;

// How the pixels are stored.
enum class BmpPixels {
    Indexed,   // 1, 2, 4 or 8 bits: an index into the colour table
    Rle8,      // run-length encoded 8-bit indices
    Rle4,      // run-length encoded 4-bit indices
    Bgr24,     // 24 bits: blue, green, red bytes
    BitFields, // 16 or 32 bits: red, green and blue in the masks' bits
};

// One colour channel of a 16- or 32-bit pixel: `bits` bits from `shift`
// up (no bits: the channel is 0).
struct BmpChannel {
    std::uint32_t mask = 0;
    unsigned shift = 0;
    unsigned bits = 0;
};

struct BmpLayout {
    std::uint32_t headerBytes = 0;
    std::int64_t width = 0;
    std::int64_t height = 0; // negative: rows stored top-down
    std::uint32_t bitsPerPixel = 0;
    std::uint32_t compression = 0;
    BmpPixels pixels = BmpPixels::Indexed;
    std::array<BmpChannel, 3> channels{}; // red, green, blue (BitFields)
    std::uint64_t paletteAt = 0;
    std::uint32_t paletteEntries = 0;
    std::uint32_t paletteEntryBytes = 4;
    // Where the pixels start: the file header's offset, but never inside
    // the header, masks or colour table (the pixels are then read from just
    // after them), except where the offset ends a short colour table.
    std::uint64_t pixelsAt = 0;

    std::int64_t Rows() const { return height < 0 ? -height : height; }
    bool IsRle() const { return pixels == BmpPixels::Rle8 || pixels == BmpPixels::Rle4; }
    // Bytes of one stored row of an uncompressed picture, padded to 4.
    std::uint64_t RowBytes() const { return ((std::uint64_t(width) * bitsPerPixel + 31) / 32) * 4; }
};

// Parses and checks the header in the first bytes of `bytes` (the whole
// file, or at least its start). Throws Failure ("Cannot load "<name>":
// <reason>") for a file that is not a BMP, a kind that is not read, a size
// beyond the limit, or a header the file is too short to hold.
BmpLayout ReadBmpLayout(const QByteArray& bytes, const QString& fileName);

// Throws Failure("Cannot load "<name>": <reason>").
[[noreturn]] void FailToLoad(const QString& fileName, const QString& reason);

} // namespace vantorel
