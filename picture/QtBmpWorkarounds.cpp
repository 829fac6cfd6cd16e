/*
 * Checks that an uncompressed BMP holds all its rows, and decodes RLE8 and RLE4 pictures. Decoding
 * goes in two passes: the stream fills a plane of one colour index a pixel in stored row order,
 * then the plane is turned into RGBX pixels, top row first. A single read position moves through
 * the stream, and the bytes of each step are checked before they are read.
 */
#include "picture/QtBmpWorkarounds.h"

#include "base/Basics.h"

#include <array>
#include <new>
#include <vector>

namespace vantorel {

void CheckBmpLength(const BmpLayout& L, std::uint64_t fileSize, const QString& fileName)
{
    if (L.IsRle())
        return;
    // Rows are padded to whole 32-bit words: 3 pixels of 24 bits are 72 bits, (72 + 31) / 32 = 3
    // words, so 12 bytes.
    const std::uint64_t rowBytes = ((std::uint64_t(L.width) * L.bitsPerPixel + 31) / 32) * 4;
    const std::uint64_t needed = L.pixelsAt + rowBytes * std::uint64_t(L.Rows());
    if (fileSize < needed)
        FailToLoad(fileName, QStringLiteral("the file is truncated: its header needs %1 bytes, the file has %2")
                           .arg(needed)
                           .arg(fileSize));
}

QImage DecodeRle(const QByteArray& bytes, const BmpLayout& L, const QString& fileName)
{
    const auto truncated = [&] {
        FailToLoad(fileName, QStringLiteral("the file is truncated: its compressed pixel data ends before the end of "
                                      "the picture"));
    };
    const std::uint64_t size = std::uint64_t(bytes.size());
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());

    // Indices beyond the table are black, as Qt shows them.
    std::array<std::uint32_t, 256> colours{};
    if (L.paletteAt + std::uint64_t(L.paletteEntries) * 4 > size)
        truncated();
    for (std::uint32_t i = 0; i < L.paletteEntries; ++i) {
        const unsigned char* e = data + L.paletteAt + 4 * std::uint64_t(i);
        colours[i] = ColourOf(e[2], e[1], e[0]);
    }

    const std::int64_t w = L.width, h = L.Rows();
    // The zero fill gives pixels that the stream skips their index 0.
    std::vector<std::uint8_t> index(std::size_t(w * h), 0);
    const bool rle4 = L.bitsPerPixel == 4;
    std::uint64_t at = L.pixelsAt;
    const auto need = [&](std::uint64_t n) {
        // Testing `at > size` first keeps the unsigned subtraction from wrapping round.
        if (at > size || size - at < n)
            truncated();
    };
    // (x, y) with y counted from the first stored row.
    std::int64_t x = 0, y = 0;
    // Passing the last row also ends decoding, with no end-of-picture code needed.
    while (y < h) {
        need(2);
        const unsigned count = data[at], value = data[at + 1];
        at += 2;
        if (count > 0) { // a run of one index (RLE4: two alternating)
            std::uint8_t* row = index.data() + y * w;
            // In RLE4 the high half comes first: count 5 with value 0x3A gives 3, A, 3, A, 3.
            for (unsigned k = 0; k < count && x + k < w; ++k) // past the row's end pixels are dropped
                row[x + k] = std::uint8_t(rle4 ? (k % 2 ? value & 0x0F : value >> 4) : value);
            // x may pass w; later runs then write nothing until an end of line resets it.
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
            // Five RLE4 indices take 3 bytes, padded to 4; `at` must advance by the padded count,
            // or the next code would be read from the padding.
            const std::uint64_t stored = rle4 ? (value + 1) / 2 : value;
            need((stored + 1) & ~std::uint64_t(1));
            std::uint8_t* row = index.data() + y * w;
            for (unsigned k = 0; k < value && x + k < w; ++k) {
                const unsigned b = data[at + (rle4 ? k / 2 : k)];
                row[x + k] = std::uint8_t(rle4 ? (k % 2 ? b & 0x0F : b >> 4) : b);
            }
            x += value;
            at += (stored + 1) & ~std::uint64_t(1);
        }
    }

    QImage image(int(w), int(h), QImage::Format_RGBX8888);
    if (image.isNull())
        throw std::bad_alloc();
    for (std::int64_t r = 0; r < h; ++r) {
        // Stored rows run bottom-up unless the height is negative.
        unsigned char* line = image.scanLine(int(L.height < 0 ? r : h - 1 - r));
        const std::uint8_t* src = index.data() + r * w;
        for (std::int64_t c = 0; c < w; ++c) {
            const std::uint32_t colour = colours[src[c]];
            // Written byte by byte, red first, so the layout does not depend on the machine's byte
            // order.
            line[4 * c] = std::uint8_t(colour);
            line[4 * c + 1] = std::uint8_t(colour >> 8);
            line[4 * c + 2] = std::uint8_t(colour >> 16);
            line[4 * c + 3] = 0xFF;
        }
    }
    return image;
}

} // namespace vantorel
