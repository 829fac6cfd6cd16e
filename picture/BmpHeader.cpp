#include "picture/BmpHeader.h"

#include "base/Basics.h"

#include <algorithm>
#include <bit>

namespace vantorel {

void FailToLoad(const QString& fileName, const QString& reason)
{
    throw Failure(QStringLiteral("Cannot load \"%1\": %2").arg(fileName, reason).toStdString());
}

namespace {

// The size limit, with the file's name in front of the message.
void CheckSize(std::int64_t height, std::int64_t width, const QString& fileName)
{
    try {
        CheckPictureSize(height, width);
    } catch (const Failure& e) {
        // The limit's sentence as a reason like every other: after the name's
        // colon, without a capital or a full stop.
        QString reason = QString::fromStdString(e.what());
        if (reason.endsWith(QLatin1Char('.')))
            reason.chop(1);
        if (!reason.isEmpty())
            reason[0] = reason[0].toLower();
        FailToLoad(fileName, reason);
    }
}

// The first bytes of a file, zero beyond its end: the largest header and
// the masks after a 40-byte header lie in them.
using Head = std::array<unsigned char, BmpFileHeaderBytes + 124 + 16>;

std::uint32_t U32(const Head& b, std::size_t at)
{
    return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16
           | std::uint32_t(b[at + 3]) << 24;
}
std::uint16_t U16(const Head& b, std::size_t at)
{
    return std::uint16_t(b[at] | b[at + 1] << 8);
}

// The kinds of info header, told apart by their size.
enum class HeaderKind {
    Core,    // 12 bytes, OS/2 1.x: 16-bit sizes, no compression, 3-byte colours
    Os2,     // 16 to 64 bytes, OS/2 2.x: Windows' first fields, its own compressions
    Windows, // 40 bytes, and 52, 56, 108, 124 with the masks inside the header
};

// The OS/2 2.x header may end after any of its fields. 40, 52 and 56 bytes
// are read as the Windows headers of those sizes, which is what files of
// those sizes are.
bool IsOs2Size(std::uint32_t bytes)
{
    switch (bytes) {
    case 16: case 20: case 24: case 28: case 32: case 36: case 42: case 44: case 46: case 48: case 60: case 64:
        return true;
    default:
        return false;
    }
}

// The compressions by their numbers, and OS/2 2.x's own meanings of 3 and 4.
constexpr std::uint32_t BiRgb = 0, BiRle8 = 1, BiRle4 = 2, BiBitFields = 3, BiJpeg = 4, BiPng = 5,
                        BiAlphaBitFields = 6, BiCmyk = 11, BiCmykRle8 = 12, BiCmykRle4 = 13;
constexpr std::uint32_t Os2Huffman1D = 3, Os2Rle24 = 4;

QString NotRead(const QString& what)
{
    return what + QStringLiteral(", which Vantorel does not read");
}

// The channel of `mask`, or the reason it is none.
BmpChannel ChannelOf(std::uint32_t mask, std::uint32_t bitsPerPixel, const QString& name, const QString& fileName)
{
    BmpChannel c;
    c.mask = mask;
    if (mask == 0)
        return c;
    c.shift = unsigned(std::countr_zero(mask));
    c.bits = unsigned(std::popcount(mask));
    const QString hex = QStringLiteral("0x") + QStringLiteral("%1").arg(mask, 8, 16, QLatin1Char('0')).toUpper();
    if ((mask >> c.shift) != (std::uint64_t(1) << c.bits) - 1)
        FailToLoad(fileName, QStringLiteral("the %1 bit field (mask %2) is not one run of bits").arg(name, hex));
    if (bitsPerPixel < 32 && (mask >> bitsPerPixel) != 0)
        FailToLoad(fileName, QStringLiteral("the %1 bit field (mask %2) does not fit in a pixel of %3 bits")
                                 .arg(name, hex)
                                 .arg(bitsPerPixel));
    return c;
}

// Fails unless `need` bytes of the file are there: `what` needs them.
void CheckLength(std::uint64_t size, std::uint64_t need, const QString& what, const QString& fileName)
{
    if (size < need)
        FailToLoad(fileName, QStringLiteral("the file is truncated: its %1 needs %2 bytes, the file has %3")
                                 .arg(what)
                                 .arg(need)
                                 .arg(size));
}

// The magic of a BMP file, and enough of the file to say its header's size.
void CheckMagic(const Head& head, std::uint64_t size, const QString& fileName)
{
    if (size >= 2 && head[0] == 'B' && head[1] == 'A')
        FailToLoad(fileName, NotRead(QStringLiteral("an OS/2 bitmap array (several pictures in one file)")));
    if (size < 2 || head[0] != 'B' || head[1] != 'M')
        FailToLoad(fileName, QStringLiteral("not a BMP file"));
    // Too short to say the size of its header: the smallest one (OS/2 1.x)
    // would end at byte 26.
    if (size < BmpFileHeaderBytes + 4)
        FailToLoad(fileName,
                   QStringLiteral("the file is truncated: its BMP header needs at least 26 bytes, the file has %1")
                       .arg(size));
}

HeaderKind KindOfHeader(std::uint32_t headerBytes, const QString& fileName)
{
    if (headerBytes == 12)
        return HeaderKind::Core;
    if (headerBytes == 40 || headerBytes == 52 || headerBytes == 56 || headerBytes == 108 || headerBytes == 124)
        return HeaderKind::Windows;
    if (IsOs2Size(headerBytes))
        return HeaderKind::Os2;
    FailToLoad(fileName, QStringLiteral("unknown BMP header size (%1 bytes)").arg(headerBytes));
}

// The size, the bit count and the compression from the info header of
// `kind`, into `L`; returns the number of colours used (0: as many as the
// bit count allows).
std::uint32_t ReadInfoFields(const Head& head, HeaderKind kind, BmpLayout& L, const QString& fileName)
{
    std::uint32_t planes = 0, coloursUsed = 0;
    if (kind == HeaderKind::Core) {
        L.width = U16(head, 18);
        L.height = U16(head, 20);
        planes = U16(head, 22);
        L.bitsPerPixel = U16(head, 24);
    } else {
        // Fields that a short OS/2 2.x header leaves out are 0.
        L.width = std::int32_t(U32(head, 18));
        L.height = std::int32_t(U32(head, 22));
        planes = U16(head, 26);
        L.bitsPerPixel = U16(head, 28);
        if (L.headerBytes >= 20)
            L.compression = U32(head, 30);
        if (L.headerBytes >= 36)
            coloursUsed = U32(head, 46);
    }
    if (planes != 1)
        FailToLoad(fileName, QStringLiteral("the BMP header is damaged (%1 planes)").arg(planes));
    return coloursUsed;
}

// OS/2 2.x gives 3 and 4 meanings of its own. Its RLE24 is for 24 bits,
// and such files also come with a 40-byte header; 3 with a 40-byte header
// is Windows' bit fields, whatever the bit count.
void RefuseOs2Compressions(HeaderKind kind, const BmpLayout& L, const QString& fileName)
{
    const bool os2 = kind == HeaderKind::Os2;
    if (L.compression == Os2Huffman1D && os2)
        FailToLoad(fileName, NotRead(QStringLiteral("Huffman 1-D compression (an OS/2 fax encoding)")));
    if (L.compression == Os2Rle24 && (os2 || (L.headerBytes == 40 && L.bitsPerPixel == 24)))
        FailToLoad(fileName, NotRead(QStringLiteral("RLE24 compression (an OS/2 encoding)")));
    if (os2 && L.compression > BiRle4)
        FailToLoad(fileName, QStringLiteral("unknown compression (%1)").arg(L.compression));
}

// How the pixels are stored (L.pixels), from the compression, then the bit
// count; returns the bytes of masks that follow the header (a 40-byte header
// with bit fields; the larger ones hold them).
std::uint64_t ReadStorage(BmpLayout& L, const QString& fileName)
{
    const std::uint32_t bits = L.bitsPerPixel;
    switch (L.compression) {
    case BiRgb:
        if (bits == 1 || bits == 2 || bits == 4 || bits == 8)
            L.pixels = BmpPixels::Indexed;
        else if (bits == 24)
            L.pixels = BmpPixels::Bgr24;
        else if (bits == 16 || bits == 32)
            L.pixels = BmpPixels::BitFields;
        else if (bits == 64)
            FailToLoad(fileName, NotRead(QStringLiteral("a 64-bit BMP (16 bits per channel)")));
        else
            FailToLoad(fileName,
                       QStringLiteral("unsupported bit count: the BMP header gives %1 bits per pixel").arg(bits));
        return 0;
    case BiRle8:
    case BiRle4: {
        const bool rle8 = L.compression == BiRle8;
        if (bits != (rle8 ? 8u : 4u))
            FailToLoad(fileName, QStringLiteral("%1 compression needs %2 bits per pixel, the BMP header gives %3")
                                     .arg(rle8 ? QStringLiteral("RLE8") : QStringLiteral("RLE4"))
                                     .arg(rle8 ? 8 : 4)
                                     .arg(bits));
        L.pixels = rle8 ? BmpPixels::Rle8 : BmpPixels::Rle4;
        return 0;
    }
    case BiBitFields:
    case BiAlphaBitFields:
        if (bits != 16 && bits != 32)
            FailToLoad(fileName,
                       QStringLiteral("bit fields need 16 or 32 bits per pixel, the BMP header gives %1").arg(bits));
        L.pixels = BmpPixels::BitFields;
        if (L.headerBytes == 40)
            return L.compression == BiAlphaBitFields ? 16 : 12;
        return 0;
    case BiJpeg:
        FailToLoad(fileName, NotRead(QStringLiteral("a JPEG picture inside the BMP file")));
    case BiPng:
        FailToLoad(fileName, NotRead(QStringLiteral("a PNG picture inside the BMP file")));
    case BiCmyk:
    case BiCmykRle8:
    case BiCmykRle4:
        FailToLoad(fileName, NotRead(QStringLiteral("CMYK colours (compression %1, used only inside Windows metafiles)")
                                         .arg(L.compression)));
    default:
        FailToLoad(fileName, QStringLiteral("unknown compression (%1)").arg(L.compression));
    }
}

// The red, green and blue channels of a picture of bit fields: the masks
// after or inside the header, or those that uncompressed 16 and 32 bits
// mean.
std::array<BmpChannel, 3> ReadChannels(const Head& head, const BmpLayout& L, const QString& fileName)
{
    const std::uint32_t bits = L.bitsPerPixel;
    std::array<std::uint32_t, 3> masks{};
    if (L.compression == BiRgb)
        masks = bits == 16 ? std::array<std::uint32_t, 3>{0x7C00u, 0x03E0u, 0x001Fu}
                           : std::array<std::uint32_t, 3>{0x00FF0000u, 0x0000FF00u, 0x000000FFu};
    else
        masks = {U32(head, 54), U32(head, 58), U32(head, 62)};
    if (masks == std::array<std::uint32_t, 3>{})
        FailToLoad(fileName, QStringLiteral("the bit fields hold no colour (the red, green and blue masks are 0)"));
    return {ChannelOf(masks[0], bits, QStringLiteral("red"), fileName),
            ChannelOf(masks[1], bits, QStringLiteral("green"), fileName),
            ChannelOf(masks[2], bits, QStringLiteral("blue"), fileName)};
}

// The colour table of a picture of 8 bits or fewer, which starts at
// L.paletteAt: its entries and their size, into `L`; returns where it ends.
// `offBits` is the file header's offset of the pixels, `size` the file's.
std::uint64_t ReadColourTable(const Head& head, std::uint64_t size, std::uint64_t offBits, HeaderKind kind,
                              std::uint32_t coloursUsed, BmpLayout& L, const QString& fileName)
{
    L.paletteEntryBytes = kind == HeaderKind::Core ? 3 : 4;
    if (coloursUsed > 256)
        FailToLoad(fileName, QStringLiteral("the BMP header gives a colour table of %1 entries").arg(coloursUsed));
    const std::uint64_t entryBytes = L.paletteEntryBytes;
    // Indices of `bits` bits reach 2^bits entries; a larger count names
    // entries that no pixel uses and that the file need not hold.
    std::uint64_t entries = std::uint64_t(1) << L.bitsPerPixel;
    if (coloursUsed != 0)
        entries = std::min<std::uint64_t>(coloursUsed, entries);
    // The table ends where the pixels begin. An OS/2 1.x table may hold
    // fewer colours than the bit count allows, and the offset tells its
    // length. Any other table that an offset on an entry boundary cuts
    // is short too, and its pixels start at that offset, whatever
    // follows them; only a file that ends exactly where the full table's
    // pixels would, and whose own size field does not give the short
    // table's end, is the full table with a wrong offset. An offset off
    // the boundaries is merely wrong, and the full table is read.
    const std::uint64_t fullEnd = L.paletteAt + entryBytes * entries;
    if (offBits >= L.paletteAt + entryBytes && offBits < fullEnd) {
        const std::uint64_t shortEntries = (offBits - L.paletteAt) / entryBytes;
        const std::uint64_t pixelBytes = L.RowBytes() * std::uint64_t(L.Rows());
        const std::uint64_t sizeField = U32(head, 2);
        const bool onBoundary = L.paletteAt + shortEntries * entryBytes == offBits;
        const bool fullTable = size == fullEnd + pixelBytes && sizeField != offBits + pixelBytes;
        if (kind == HeaderKind::Core || (onBoundary && L.pixels == BmpPixels::Indexed && !fullTable))
            entries = shortEntries;
    }
    L.paletteEntries = std::uint32_t(entries);
    const std::uint64_t paletteEnd = L.paletteAt + std::uint64_t(L.paletteEntries) * L.paletteEntryBytes;
    CheckLength(size, paletteEnd, QStringLiteral("colour table"), fileName);
    return paletteEnd;
}

} // namespace

BmpLayout ReadBmpLayout(const QByteArray& bytes, const QString& fileName)
{
    Head head{};
    const std::uint64_t size = std::uint64_t(bytes.size());
    std::copy_n(bytes.constData(), std::min<std::size_t>(bytes.size(), head.size()), head.begin());
    CheckMagic(head, size, fileName);
    BmpLayout L;
    const std::uint64_t offBits = U32(head, 10);
    L.headerBytes = U32(head, 14);
    const HeaderKind kind = KindOfHeader(L.headerBytes, fileName);
    const std::uint64_t headerEnd = BmpFileHeaderBytes + L.headerBytes;
    CheckLength(size, headerEnd, QStringLiteral("BMP header"), fileName);
    const std::uint32_t coloursUsed = ReadInfoFields(head, kind, L, fileName);

    RefuseOs2Compressions(kind, L, fileName);
    const std::uint64_t masksAfterHeader = ReadStorage(L, fileName);
    if (L.width <= 0 || L.height == 0)
        FailToLoad(fileName,
                   QStringLiteral("the BMP header gives a size of %1 x %2 pixels").arg(L.width).arg(L.height));
    CheckSize(L.Rows(), L.width, fileName);

    L.paletteAt = headerEnd + masksAfterHeader;
    CheckLength(size, L.paletteAt, QStringLiteral("BMP header"), fileName);
    if (L.pixels == BmpPixels::BitFields)
        L.channels = ReadChannels(head, L, fileName);
    const std::uint64_t paletteEnd
        = L.bitsPerPixel <= 8 ? ReadColourTable(head, size, offBits, kind, coloursUsed, L, fileName) : L.paletteAt;
    L.pixelsAt = std::max(offBits, paletteEnd);
    return L;
}

} // namespace vantorel
