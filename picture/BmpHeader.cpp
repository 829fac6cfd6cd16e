#include "picture/BmpHeader.h"

#include "base/Basics.h"

#include <algorithm>
#include <array>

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
        FailToLoad(fileName, QString::fromStdString(e.what()));
    }
}

// The first bytes of a file, zero beyond its end: every header field lies
// in them.
using Head = std::array<unsigned char, 64>;

std::uint32_t U32(const Head& b, std::size_t at)
{
    return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16
           | std::uint32_t(b[at + 3]) << 24;
}
std::uint16_t U16(const Head& b, std::size_t at)
{
    return std::uint16_t(b[at] | b[at + 1] << 8);
}

} // namespace

// Parses and checks the header: the magic, the kind, the size limit and the
// colour table. `bytes` holds at least the start of the file.
BmpLayout ReadBmpLayout(const QByteArray& bytes, const QString& fileName)
{
    Head head{};
    const qsizetype size = std::min<qsizetype>(bytes.size(), qsizetype(head.size()));
    for (qsizetype i = 0; i < size; ++i)
        head[std::size_t(i)] = static_cast<unsigned char>(bytes[i]);
    if (bytes.size() < 26 || head[0] != 'B' || head[1] != 'M')
        FailToLoad(fileName, QStringLiteral("not a BMP file"));
    BmpLayout L;
    const std::uint64_t offBits = U32(head, 10);
    L.headerBytes = U32(head, 14);
    std::uint32_t planes = 0, coloursUsed = 0;
    const bool full = L.headerBytes == 40 || L.headerBytes == 64 || L.headerBytes == 108 || L.headerBytes == 124;
    if (full) {
        if (bytes.size() < 50)
            FailToLoad(fileName, QStringLiteral("the BMP header is cut short"));
        L.width = std::int32_t(U32(head, 18));
        L.height = std::int32_t(U32(head, 22));
        planes = U16(head, 26);
        L.bitsPerPixel = U16(head, 28);
        L.compression = U32(head, 30);
        coloursUsed = U32(head, 46);
    } else if (L.headerBytes >= 12) {
        L.width = std::int16_t(U16(head, 18));
        L.height = std::int16_t(U16(head, 20));
        planes = U16(head, 22);
        L.bitsPerPixel = U16(head, 24);
    } else {
        FailToLoad(fileName, QStringLiteral("the BMP header is damaged or of an unknown kind"));
    }
    if (planes != 1)
        FailToLoad(fileName, QStringLiteral("the BMP header is damaged (%1 planes)").arg(planes));
    if (L.width <= 0 || L.height == 0)
        FailToLoad(fileName, QStringLiteral("the BMP header gives a size of %1 x %2 pixels").arg(L.width).arg(L.height));
    CheckSize(L.Rows(), L.width, fileName);

    std::uint64_t masksBytes = 0;
    if (L.headerBytes < 108 && L.compression == BmpCompressionBitFields && (L.bitsPerPixel == 16 || L.bitsPerPixel == 32))
        masksBytes = 12;
    if (L.bitsPerPixel == 1 || L.bitsPerPixel == 4 || L.bitsPerPixel == 8) {
        const std::int64_t entries = coloursUsed ? std::int64_t(std::int32_t(coloursUsed)) : (1LL << L.bitsPerPixel);
        if (entries < 1 || entries > 256)
            FailToLoad(fileName, QStringLiteral("the BMP header gives a colour table of %1 entries").arg(entries));
        L.paletteEntries = std::uint32_t(entries);
    }
    L.paletteEntryBytes = L.headerBytes == 12 ? 3 : 4;
    L.paletteAt = BmpFileHeaderBytes + std::uint64_t(L.headerBytes) + masksBytes;
    L.pixelsAt = std::max(offBits, L.paletteAt + std::uint64_t(L.paletteEntries) * L.paletteEntryBytes);
    return L;
}


} // namespace vantorel
