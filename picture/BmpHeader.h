// The header of a BMP file, parsed and checked before any pixel is read:
// the magic, the kind, the size limit, the colour table and where the
// pixels start. Qt Gui only for the names in messages.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace vantorel {

inline constexpr std::uint32_t BmpFileHeaderBytes = 14;
inline constexpr std::uint32_t BmpCompressionRle8 = 1;
inline constexpr std::uint32_t BmpCompressionRle4 = 2;
inline constexpr std::uint32_t BmpCompressionBitFields = 3;

// A BMP header as Qt's reader understands it: the 40, 64, 108 and 124 byte
// headers have 32-bit sizes and a compression field; any other size is read
// as the 12-byte OS/2 header (16-bit sizes, no compression).
struct BmpLayout {
    std::uint32_t headerBytes = 0;
    std::int64_t width = 0;
    std::int64_t height = 0; // negative: rows stored top-down
    std::uint32_t bitsPerPixel = 0;
    std::uint32_t compression = 0;
    std::uint64_t paletteAt = 0;
    std::uint32_t paletteEntries = 0;
    std::uint32_t paletteEntryBytes = 4;
    // Where the reader starts on the pixels: the header's offset, but never
    // inside the header, masks or colour table (Qt reads on from there).
    std::uint64_t pixelsAt = 0;

    std::int64_t Rows() const { return height < 0 ? -height : height; }
    bool IsRle() const
    {
        return (compression == BmpCompressionRle8 && bitsPerPixel == 8)
               || (compression == BmpCompressionRle4 && bitsPerPixel == 4);
    }
};

// Parses and checks the header in the first bytes of `bytes`. Throws Failure
// ("Cannot load "<name>": <reason>").
BmpLayout ReadBmpLayout(const QByteArray& bytes, const QString& fileName);

// Throws Failure("Cannot load "<name>": <reason>").
[[noreturn]] void FailToLoad(const QString& fileName, const QString& reason);

} // namespace vantorel
