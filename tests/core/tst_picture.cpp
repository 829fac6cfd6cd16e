// The picture loader on BMP files written byte by byte: every kind of header,
// pixel and compression that is read, bit fields of every width, and every
// kind and damage that is refused, with its reason.
#include "base/Basics.h"
#include "support/Cells.h"
#include "picture/PictureFile.h"
#include "workbench/Workbench.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <functional>
#include <cstring>
#include <optional>
#include <random>
#include <unistd.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif

using namespace vantorel;

namespace {

// The loader takes names as the system's bytes.
QImage LoadFile(const QString& path)
{
    return LoadPictureFile(QFile::encodeName(path).toStdString());
}
QImage LoadBytes(const QByteArray& bytes, const QString& name)
{
    return LoadPictureBytes(bytes, name.toStdString());
}


using Colours = std::vector<std::uint32_t>;

void Put16(QByteArray& b, std::uint32_t v)
{
    b.append(char(v & 0xFF));
    b.append(char((v >> 8) & 0xFF));
}
void Put32(QByteArray& b, std::uint32_t v)
{
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}

// A BMP file, field by field. Sizes and offsets follow from the parts
// unless a test sets them to lie.
struct Bmp {
    // 12 (OS/2 1.x); 16 to 64 (OS/2 2.x: the first 40 bytes as Windows',
    // cut or padded); 40, 52, 56 (masks inside), 108, 124 (Windows)
    std::uint32_t headerBytes = 40;
    std::int32_t width = 0;
    std::int32_t height = 0; // negative: rows stored top-down
    std::uint16_t bitsPerPixel = 24;
    std::uint16_t planes = 1;
    std::uint32_t compression = 0;
    Colours palette; // colour values
    std::uint32_t coloursUsed = 0;
    std::array<std::uint32_t, 4> masks{}; // red, green, blue, alpha
    QByteArray pixels;
    std::optional<std::uint32_t> offBits;

    QByteArray Bytes() const
    {
        QByteArray info;
        Put32(info, headerBytes);
        if (headerBytes == 12) {
            Put16(info, std::uint16_t(width));
            Put16(info, std::uint16_t(height));
            Put16(info, planes);
            Put16(info, bitsPerPixel);
        } else {
            Put32(info, std::uint32_t(width));
            Put32(info, std::uint32_t(height));
            Put16(info, planes);
            Put16(info, bitsPerPixel);
            Put32(info, compression);
            Put32(info, std::uint32_t(pixels.size()));
            Put32(info, 2835);
            Put32(info, 2835);
            Put32(info, coloursUsed);
            Put32(info, 0);
            for (const std::uint32_t m : masks)
                Put32(info, m);
            if (headerBytes >= 108)
                Put32(info, 0x73524742); // 'sRGB'
            info.resize(qsizetype(headerBytes), '\0');
            // After a 40-byte header: three masks, four with compression 6.
            if (headerBytes == 40 && (compression == 3 || compression == 6))
                for (int i = 0; i < (compression == 6 ? 4 : 3); ++i)
                    Put32(info, masks[std::size_t(i)]);
        }
        for (const std::uint32_t c : palette) {
            info.append(char((c >> 16) & 0xFF)); // blue, green, red
            info.append(char((c >> 8) & 0xFF));
            info.append(char(c & 0xFF));
            if (headerBytes != 12)
                info.append('\0');
        }
        QByteArray file("BM");
        const std::uint32_t at = offBits.value_or(std::uint32_t(14 + info.size()));
        Put32(file, std::uint32_t(14 + info.size() + pixels.size()));
        Put32(file, 0);
        Put32(file, at);
        file.append(info);
        if (at > std::uint32_t(file.size()))
            file.append(QByteArray(qsizetype(at) - file.size(), '\0'));
        file.append(pixels);
        return file;
    }
};

// Rows of cells (indices, or pixel words of 16, 24 or 32 bits), top row
// first, stored bottom-up unless `topDown`, each row padded to 4 bytes.
QByteArray PackRows(const std::vector<std::uint32_t>& cells, int w, int h, int bits, bool topDown = false)
{
    QByteArray out;
    for (int k = 0; k < h; ++k) {
        const int y = topDown ? k : h - 1 - k;
        QByteArray row;
        std::uint32_t acc = 0;
        int filled = 0;
        for (int x = 0; x < w; ++x) {
            const std::uint32_t v = cells[std::size_t(y * w + x)];
            if (bits < 8) {
                acc = (acc << bits) | v;
                filled += bits;
                if (filled == 8) {
                    row.append(char(acc));
                    acc = 0;
                    filled = 0;
                }
            } else {
                for (int b = 0; b < bits / 8; ++b)
                    row.append(char((v >> (8 * b)) & 0xFF));
            }
        }
        if (filled > 0)
            row.append(char(acc << (8 - filled)));
        while (row.size() % 4)
            row.append('\0');
        out.append(row);
    }
    return out;
}

Colours GrayPalette(int n)
{
    Colours p;
    for (int i = 0; i < n; ++i) {
        const int v = n == 1 ? 0 : i * 255 / (n - 1);
        p.push_back(ColourOf(std::uint8_t(v), std::uint8_t(v), std::uint8_t(v)));
    }
    return p;
}

// The colours of `indices` through a colour table: black beyond its end.
Colours Through(const Colours& palette, const std::vector<std::uint32_t>& indices)
{
    Colours out;
    for (const std::uint32_t i : indices)
        out.push_back(i < palette.size() ? palette[i] : 0);
    return out;
}

// An indexed picture of random indices; `expected` gets the colours.
Bmp Indexed(int w, int h, int bits, std::uint32_t seed, Colours& expected, bool topDown = false)
{
    std::mt19937 rng(seed);
    Bmp b;
    b.width = w;
    b.height = topDown ? -h : h;
    b.bitsPerPixel = std::uint16_t(bits);
    b.palette = GrayPalette(1 << bits);
    b.palette[1] = ColourOf(0, 0, 255); // pure blue among the grays: level 254
    std::vector<std::uint32_t> cells(std::size_t(w * h));
    for (auto& c : cells)
        c = rng() % (1u << bits);
    b.pixels = PackRows(cells, w, h, bits, topDown);
    expected.clear();
    for (const auto c : cells)
        expected.push_back(b.palette[c]);
    return b;
}

// Colour values of a loaded picture, row by row, alpha bits dropped, read
// through Qt's own reading of the picture's format.
Colours ColoursOf(const QImage& image)
{
    Colours out;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = image.pixel(x, y);
            out.push_back(std::uint32_t(qRed(c)) | std::uint32_t(qGreen(c)) << 8 | std::uint32_t(qBlue(c)) << 16);
        }
    return out;
}

// Bits a pixel, as the file's header gives them.
int BitsPerPixelOf(const QByteArray& bytes)
{
    const auto u16 = [&](int at) { return int(std::uint8_t(bytes[at])) | int(std::uint8_t(bytes[at + 1])) << 8; };
    return u16(14) == 12 ? u16(24) : u16(28);
}

// The 8-bit level of the field `mask` of a pixel word: the field's value
// scaled so that its largest value gives 255, rounded to the nearest level
// (in floating point, unlike the loader).
std::uint32_t LevelOfField(std::uint32_t word, std::uint32_t mask)
{
    if (mask == 0)
        return 0;
    const int shift = std::countr_zero(mask);
    const double max = double(mask >> shift);
    return std::uint32_t(std::lround(double((word & mask) >> shift) * 255.0 / max));
}

// The colour value of a pixel word under red, green and blue masks.
std::uint32_t ColourOfWord(std::uint32_t word, const std::array<std::uint32_t, 4>& masks)
{
    return LevelOfField(word, masks[0]) | LevelOfField(word, masks[1]) << 8 | LevelOfField(word, masks[2]) << 16;
}

QString Message(const std::function<void()>& f)
{
    try {
        f();
    } catch (const Failure& e) {
        return QString::fromStdString(e.what());
    }
    return QString();
}

void WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

QByteArray Rle(std::initializer_list<int> codes)
{
    QByteArray out;
    for (const int c : codes)
        out.append(char(c));
    return out;
}

// Header of a 1-bit picture of any size, without pixels.
QByteArray MonoHeader(std::int32_t w, std::int32_t h)
{
    Bmp b;
    b.width = w;
    b.height = h;
    b.bitsPerPixel = 1;
    b.palette = {ColourOf(0, 0, 0), ColourOf(255, 255, 255)};
    return b.Bytes();
}

} // namespace

Q_DECLARE_METATYPE(Colours)

class tst_Picture : public QObject {
    Q_OBJECT

private slots:
    // Each kind loads; its colours are the file's, and the workbench's gray
    // levels are those colours divided by 65793.
    void loads_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("w");
        QTest::addColumn<int>("h");
        QTest::addColumn<Colours>("colours");

        Colours c;
        QTest::newRow("1 bit, odd width") << Indexed(11, 3, 1, 1, c).Bytes() << 11 << 3 << c;
        {
            Bmp b = Indexed(9, 2, 1, 2, c);
            std::swap(b.palette[0], b.palette[1]); // the colours are the table's, in either order
            for (auto& v : c)
                v = v == b.palette[1] ? b.palette[0] : b.palette[1];
            QTest::newRow("1 bit, lighter colour first") << b.Bytes() << 9 << 2 << c;
        }
        QTest::newRow("4 bits") << Indexed(5, 3, 4, 3, c).Bytes() << 5 << 3 << c;
        QTest::newRow("8 bits") << Indexed(7, 3, 8, 4, c).Bytes() << 7 << 3 << c;
        QTest::newRow("8 bits, top-down") << Indexed(7, 3, 8, 5, c, true).Bytes() << 7 << 3 << c;
        QTest::newRow("4 bits, top-down") << Indexed(3, 4, 4, 6, c, true).Bytes() << 3 << 4 << c;
        QTest::newRow("2 bits") << Indexed(7, 3, 2, 11, c).Bytes() << 7 << 3 << c;
        // Every size of info header: OS/2 1.x (12), OS/2 2.x (16 and 64, and
        // cut after a field), Windows (40; 52 and 56 with the masks inside;
        // 108; 124).
        for (const std::uint32_t header : {12u, 16u, 20u, 36u, 40u, 52u, 56u, 64u, 108u, 124u}) {
            Bmp b = Indexed(5, 3, 8, header, c);
            b.headerBytes = header;
            QTest::addRow("8 bits, %u-byte header", header) << b.Bytes() << 5 << 3 << c;
            b = Indexed(6, 2, 4, header + 1, c);
            b.headerBytes = header;
            QTest::addRow("4 bits, %u-byte header", header) << b.Bytes() << 6 << 2 << c;
        }
        {
            // An OS/2 1.x colour table may be shorter than the bit count
            // allows: the pixels follow it, and the offset tells its length.
            // Indices beyond it are black.
            for (const int entries : {20, 1, 255}) {
                Bmp b;
                b.headerBytes = 12;
                b.width = 6;
                b.height = 2;
                b.bitsPerPixel = 8;
                b.palette = GrayPalette(entries);
                std::vector<std::uint32_t> cells{0, 1, 2, 19, 20, 21, std::uint32_t(entries - 1), 254, 255, 7, 3, 0};
                b.pixels = PackRows(cells, 6, 2, 8);
                QTest::addRow("8 bits, OS/2 1.x header, %d colours", entries)
                    << b.Bytes() << 6 << 2 << Through(b.palette, cells);
            }
            // A Windows table that gives no count and is cut short by the
            // offset, in a file that holds the pixels from the offset on.
            Bmp w;
            w.width = 6;
            w.height = 2;
            w.bitsPerPixel = 8;
            w.palette = GrayPalette(20);
            std::vector<std::uint32_t> cells{0, 1, 2, 19, 20, 21, 5, 254, 255, 7, 3, 0};
            w.pixels = PackRows(cells, 6, 2, 8);
            QTest::newRow("8 bits, 20 colours, the offset gives the table's length")
                << w.Bytes() << 6 << 2 << Through(w.palette, cells);

            Bmp b;
            b.headerBytes = 12;
            b.width = 5;
            b.height = 1;
            b.bitsPerPixel = 4;
            b.palette = {ColourOf(9, 9, 9), ColourOf(99, 99, 99), ColourOf(199, 199, 199)};
            b.pixels = PackRows({2, 1, 0, 3, 15}, 5, 1, 4);
            QTest::newRow("4 bits, OS/2 1.x header, 3 colours")
                << b.Bytes() << 5 << 1 << Colours{b.palette[2], b.palette[1], b.palette[0], 0, 0};
        }
        {
            // The offset points into the colour table: the reader goes on
            // after the table. A gap before the pixels is skipped.
            Bmp b = Indexed(6, 3, 8, 9, c);
            b.offBits = 60;
            QTest::newRow("8 bits, offset inside the colour table") << b.Bytes() << 6 << 3 << c;
            b.offBits = 14 + 40 + 1024 + 37;
            QTest::newRow("8 bits, gap before the pixels") << b.Bytes() << 6 << 3 << c;
        }
        {
            // A short colour table: the indices beyond it are black.
            Bmp b;
            b.width = 3;
            b.height = 1;
            b.bitsPerPixel = 8;
            b.palette = {ColourOf(10, 10, 10), ColourOf(200, 200, 200)};
            b.coloursUsed = 2;
            b.pixels = PackRows({1, 0, 200}, 3, 1, 8);
            QTest::newRow("8 bits, 2 colours") << b.Bytes() << 3 << 1
                                               << Colours{ColourOf(200, 200, 200), ColourOf(10, 10, 10), 0};
        }
        // Direct colours: gray, pure blue (254), pure red and green (0), white.
        const std::vector<std::array<std::uint8_t, 3>> rgb{
            {128, 128, 128}, {0, 0, 255}, {255, 0, 0}, {0, 255, 0}, {255, 255, 255}, {0, 0, 0}, {7, 77, 177}, {1, 2, 3},
            {250, 250, 250}, {99, 99, 99}};
        Colours direct;
        std::vector<std::uint32_t> words24, words32;
        for (const auto& [r, g, bl] : rgb) {
            direct.push_back(ColourOf(r, g, bl));
            words24.push_back(std::uint32_t(bl) | std::uint32_t(g) << 8 | std::uint32_t(r) << 16);
            words32.push_back(std::uint32_t(bl) | std::uint32_t(g) << 8 | std::uint32_t(r) << 16 | 0xAB000000u);
        }
        {
            Bmp b;
            b.width = 5;
            b.height = 2;
            b.pixels = PackRows(words24, 5, 2, 24);
            QTest::newRow("24 bits") << b.Bytes() << 5 << 2 << direct;
            b.height = -2;
            b.pixels = PackRows(words24, 5, 2, 24, true);
            QTest::newRow("24 bits, top-down") << b.Bytes() << 5 << 2 << direct;
            b.headerBytes = 12;
            b.height = 2;
            b.pixels = PackRows(words24, 5, 2, 24);
            QTest::newRow("24 bits, OS/2 header") << b.Bytes() << 5 << 2 << direct;
        }
        {
            // A 24-bit picture of grays alone, and one whose last stored
            // pixel, or a pixel of a later row, alone is not gray.
            const std::vector<std::uint8_t> levels{0, 1, 127, 128, 254, 255, 9, 99, 200, 37, 64, 65};
            Colours grays;
            std::vector<std::uint32_t> words;
            for (const std::uint8_t v : levels) {
                grays.push_back(v * 0x010101u);
                words.push_back(v * 0x010101u);
            }
            Bmp b;
            b.width = 3;
            b.height = 4;
            b.pixels = PackRows(words, 3, 4, 24);
            QTest::newRow("24 bits, all gray") << b.Bytes() << 3 << 4 << grays;
            b.height = -4;
            b.pixels = PackRows(words, 3, 4, 24, true).chopped(3);
            QTest::newRow("24 bits, all gray, top-down, last row without its padding") << b.Bytes() << 3 << 4 << grays;
            for (const std::size_t at : {std::size_t(2), std::size_t(7)}) {
                Colours one = grays;
                std::vector<std::uint32_t> w = words;
                one[at] = ColourOf(10, 11, 10);
                w[at] = 10 | 11 << 8 | 10 << 16;
                b.height = 4;
                b.pixels = PackRows(w, 3, 4, 24);
                QTest::addRow("24 bits, gray but pixel %zu (row %zu from the top)", at, at / 3) << b.Bytes() << 3 << 4 << one;
            }
        }
        {
            Bmp b;
            b.width = 2;
            b.height = 5;
            b.bitsPerPixel = 32;
            b.pixels = PackRows(words32, 2, 5, 32);
            QTest::newRow("32 bits") << b.Bytes() << 2 << 5 << direct;
            b.compression = 3;
            b.masks = {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0};
            QTest::newRow("32 bits, bit fields") << b.Bytes() << 2 << 5 << direct;
            // Red and blue swapped by the masks.
            b.masks = {0x000000FFu, 0x0000FF00u, 0x00FF0000u, 0};
            Colours swapped;
            for (const auto& [r, g, bl] : rgb)
                swapped.push_back(ColourOf(bl, g, r));
            QTest::newRow("32 bits, bit fields BGR") << b.Bytes() << 2 << 5 << swapped;
            // With an alpha mask the colour is still the colour: alpha is
            // dropped, never multiplied in.
            b.headerBytes = 108;
            b.masks = {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFF000000u};
            std::vector<std::uint32_t> seeThrough = words32;
            seeThrough[0] &= 0x00FFFFFFu;
            seeThrough[1] &= 0x00FFFFFFu;
            b.pixels = PackRows(seeThrough, 2, 5, 32);
            QTest::newRow("32 bits, alpha mask, version 4 header") << b.Bytes() << 2 << 5 << direct;
        }
        // Run-length encoded: runs, absolute runs, end of line, end of picture.
        {
            Bmp b;
            b.width = 6;
            b.height = 3;
            b.bitsPerPixel = 8;
            b.compression = 1;
            b.palette = GrayPalette(256);
            b.palette[9] = ColourOf(0, 0, 255);
            // Stored bottom-up: the first stored row is the picture's last.
            b.pixels = Rle({6, 9, 0, 0,                  // row 2: six of 9
                            0, 3, 1, 2, 3, 0, 3, 4, 0, 0, // row 1: absolute 1 2 3 (padded), then three 4s
                            2, 5, 0, 4, 6, 7, 8, 9,       // row 0: two 5s, absolute 6 7 8 9
                            0, 1});
            const auto P = [&](int i) { return b.palette[std::size_t(i)]; };
            const Colours want{P(5), P(5), P(6), P(7), P(8), P(9), P(1), P(2), P(3), P(4), P(4), P(4),
                               P(9), P(9), P(9), P(9), P(9), P(9)};
            QTest::newRow("RLE8") << b.Bytes() << 6 << 3 << want;
            b.height = -3; // top-down: the first stored row is the top one
            const Colours flipped{P(9), P(9), P(9), P(9), P(9), P(9), P(1), P(2), P(3), P(4), P(4), P(4),
                                  P(5), P(5), P(6), P(7), P(8), P(9)};
            QTest::newRow("RLE8, top-down") << b.Bytes() << 6 << 3 << flipped;
        }
        {
            // Skipped pixels (a delta, an early end of line, an early end of
            // picture) take colour index 0; a run past the row's end is cut
            // there and does not spill into the next row.
            Bmp b;
            b.width = 4;
            b.height = 4;
            b.bitsPerPixel = 8;
            b.compression = 1;
            b.palette = GrayPalette(256);
            b.palette[0] = ColourOf(1, 2, 3);
            b.pixels = Rle({9, 10,       // row 3 (bottom): a run of 9 cut to 4
                            0, 0,        // end of line
                            1, 20, 0, 0, // row 2: one pixel, then the line ends
                            0, 2, 2, 0,  // row 1: delta right 2
                            2, 30,       // two 30s at columns 2, 3
                            0, 1});      // end of picture: row 0 skipped
            const auto P = [&](int i) { return b.palette[std::size_t(i)]; };
            const Colours want{P(0), P(0), P(0), P(0), P(0), P(0), P(30), P(30),
                               P(20), P(0), P(0), P(0), P(10), P(10), P(10), P(10)};
            QTest::newRow("RLE8, skipped pixels") << b.Bytes() << 4 << 4 << want;
        }
        {
            Bmp b;
            b.width = 5;
            b.height = 2;
            b.bitsPerPixel = 4;
            b.compression = 2;
            b.palette = GrayPalette(16);
            b.pixels = Rle({5, 0x12,         // bottom row: 1 2 1 2 1
                            0, 0,            // end of line
                            0, 3, 0x34, 0x50, // absolute 3 4 5: two bytes, already even
                            0, 2, 1, 1});    // delta up past the top row
            const auto P = [&](int i) { return b.palette[std::size_t(i)]; };
            const Colours want{P(3), P(4), P(5), P(0), P(0), P(1), P(2), P(1), P(2), P(1)};
            QTest::newRow("RLE4") << b.Bytes() << 5 << 2 << want;
        }
        {
            // The table ends where the pixels begin, and nothing after the
            // pixels changes what is read: 255 entries stored, no count, the
            // pixels at the offset; then with bytes after them, 16 of them,
            // and exactly as many as the missing entry's 4.
            Bmp b;
            b.width = 5;
            b.height = 2;
            b.bitsPerPixel = 8;
            b.palette = GrayPalette(255);
            const std::vector<std::uint32_t> cells{0, 1, 128, 254, 255, 7, 200, 3, 254, 9};
            b.pixels = PackRows(cells, 5, 2, 8);
            const Colours want = Through(b.palette, cells);
            const QByteArray stored = b.Bytes();
            QTest::newRow("8 bits, 255 colours stored, no count") << stored << 5 << 2 << want;
            QTest::newRow("8 bits, 255 colours stored, 16 bytes after the pixels")
                << stored + QByteArray(16, '\x5A') << 5 << 2 << want;
            QTest::newRow("8 bits, 255 colours stored, 4 bytes after the pixels")
                << stored + QByteArray(4, '\x5A') << 5 << 2 << want;
            // An offset on an entry boundary inside a full table that the
            // pixels follow, the file ending with them: the offset is wrong.
            Bmp full = b;
            full.palette = GrayPalette(256);
            full.offBits = 14 + 40 + 4 * 20;
            const Colours fullWant = Through(full.palette, cells);
            QTest::newRow("8 bits, no count, offset on an entry boundary inside the full table")
                << full.Bytes() << 5 << 2 << fullWant;
            full.offBits.reset();
            full.coloursUsed = 256;
            QTest::newRow("8 bits, 256 colours given") << full.Bytes() << 5 << 2 << fullWant;
        }
        {
            // A count above what the bit count indexes: the table ends where
            // the pixels begin, and pixel bytes are never colours.
            Bmp b;
            b.width = 9;
            b.height = 2;
            b.bitsPerPixel = 1;
            b.palette = {ColourOf(30, 30, 30), ColourOf(220, 220, 220)};
            b.coloursUsed = 8;
            const std::vector<std::uint32_t> cells{1, 0, 0, 1, 1, 1, 0, 1, 0, 0, 1, 1, 0, 0, 0, 1, 0, 1};
            b.pixels = PackRows(cells, 9, 2, 1);
            const Colours want = Through(b.palette, cells);
            QTest::newRow("1 bit, 8 colours given, 2 stored") << b.Bytes() << 9 << 2 << want;
            b.palette = GrayPalette(8);
            b.palette[0] = ColourOf(30, 30, 30);
            b.palette[1] = ColourOf(220, 220, 220);
            QTest::newRow("1 bit, 8 colours given and stored") << b.Bytes() << 9 << 2 << want;
        }
        {
            // A count of 256 whatever the bit count, as some writers give it,
            // with only the entries that the bits index stored and the pixels
            // right after them: the count is cut to 2 or 16, and every index
            // is used.
            for (const int bits : {1, 4}) {
                const int entries = 1 << bits;
                Bmp b;
                b.width = 2 * entries;
                b.height = 2;
                b.bitsPerPixel = std::uint16_t(bits);
                for (int i = 0; i < entries; ++i)
                    b.palette.push_back(ColourOf(std::uint8_t(7 + 15 * i), std::uint8_t(7 + 15 * i), 3));
                b.coloursUsed = 256;
                std::vector<std::uint32_t> cells;
                for (int i = 0; i < 2 * b.width; ++i)
                    cells.push_back(std::uint32_t((i * 3 + 1) % entries));
                b.pixels = PackRows(cells, b.width, 2, bits);
                const Colours want = Through(b.palette, cells);
                QTest::addRow("%d bit%s, 256 colours given, %d stored", bits, bits == 1 ? "" : "s", entries)
                    << b.Bytes() << b.width << 2 << want;
                // Run-length encoded, where the offset does not mark the end
                // of a short table: only cutting the count finds the pixels.
                if (bits == 4) {
                    b.compression = 2;
                    b.width = 5;
                    b.height = 1;
                    b.pixels = Rle({0, 5, 0xF1, 0x2E, 0x30, 0, 0, 1}); // absolute 5, a pad byte, the end
                    QTest::newRow("RLE4, 256 colours given, 16 stored")
                        << b.Bytes() << 5 << 1 << Through(b.palette, {15, 1, 2, 14, 3});
                }
            }
        }
        {
            // An OS/2 2.x header that ends after the colour count gives 2
            // colours; the pixels start after a gap of 2 bytes.
            Bmp b;
            b.headerBytes = 36;
            b.width = 4;
            b.height = 2;
            b.bitsPerPixel = 8;
            b.palette = {ColourOf(40, 40, 40), ColourOf(240, 240, 240)};
            b.coloursUsed = 2;
            b.offBits = 14 + 36 + 8 + 2;
            const std::vector<std::uint32_t> cells{0, 1, 1, 0, 5, 0, 1, 200};
            b.pixels = PackRows(cells, 4, 2, 8);
            QTest::newRow("8 bits, 36-byte header, 2 colours, gap before the pixels")
                << b.Bytes() << 4 << 2 << Through(b.palette, cells);
        }
        {
            // Compression 6 after a 40-byte header: the alpha mask follows
            // the three colour masks, and an offset inside it is read as if
            // it pointed after it.
            Bmp b;
            b.width = 3;
            b.height = 2;
            b.bitsPerPixel = 16;
            b.compression = 6;
            b.masks = {0x7C00, 0x03E0, 0x001F, 0x8000};
            const std::vector<std::uint32_t> words{0x7FFF, 0x8000, 0x4210, 0x001F, 0xFC00, 0x1234};
            b.pixels = PackRows(words, 3, 2, 16);
            b.offBits = 66;
            Colours want;
            for (const std::uint32_t w : words)
                want.push_back(ColourOfWord(w, b.masks));
            QTest::newRow("16 bits, compression 6, offset inside the alpha mask") << b.Bytes() << 3 << 2 << want;
        }
        {
            // The last row without its padding: nothing is missing but a
            // formality.
            Bmp b = Indexed(5, 3, 8, 21, c);
            QTest::newRow("8 bits, last row without its padding") << b.Bytes().chopped(3) << 5 << 3 << c;
            b = Indexed(9, 2, 1, 22, c);
            QTest::newRow("1 bit, last row without its padding") << b.Bytes().chopped(2) << 9 << 2 << c;
            b = Indexed(5, 3, 8, 23, c, true);
            QTest::newRow("8 bits, top-down, last row without one padding byte") << b.Bytes().chopped(1) << 5 << 3 << c;
            Bmp t;
            t.width = 5;
            t.height = 2;
            t.pixels = PackRows(words24, 5, 2, 24).chopped(1);
            QTest::newRow("24 bits, last row without its padding") << t.Bytes() << 5 << 2 << direct;
        }
        {
            // Streams that code every pixel but end without their end of
            // picture, or without the pad byte of their last absolute run.
            Bmp b;
            b.width = 4;
            b.height = 2;
            b.bitsPerPixel = 8;
            b.compression = 1;
            b.palette = GrayPalette(256);
            const auto P = [&](int i) { return b.palette[std::size_t(i)]; };
            b.pixels = Rle({4, 1, 0, 0, 4, 2});
            QTest::newRow("RLE8 without its end of picture")
                << b.Bytes() << 4 << 2 << Colours{P(2), P(2), P(2), P(2), P(1), P(1), P(1), P(1)};
            b.pixels = Rle({4, 1, 0, 0, 0, 3, 7, 8, 9, 0, 1, 6});
            QTest::newRow("RLE8 without its end of picture, a run after an absolute run")
                << b.Bytes() << 4 << 2 << Colours{P(7), P(8), P(9), P(6), P(1), P(1), P(1), P(1)};
            b.width = 3;
            b.height = 1;
            b.pixels = Rle({0, 3, 7, 8, 9});
            QTest::newRow("RLE8 ending with an absolute run without its pad byte")
                << b.Bytes() << 3 << 1 << Colours{P(7), P(8), P(9)};
            b.width = 5;
            b.bitsPerPixel = 4;
            b.compression = 2;
            b.palette = GrayPalette(16);
            b.pixels = Rle({5, 0x12});
            QTest::newRow("RLE4 without its end of picture")
                << b.Bytes() << 5 << 1 << Colours{P(1), P(2), P(1), P(2), P(1)};
        }
        {
            // A run or an absolute run past its row's end in a row other
            // than the first is cut there: the row after it in memory keeps
            // its own pixels, bottom-up (a row already decoded) and top-down
            // (a row the stream skips).
            Bmp b;
            b.width = 4;
            b.height = 3;
            b.bitsPerPixel = 8;
            b.compression = 1;
            b.palette = GrayPalette(256);
            b.palette[0] = ColourOf(1, 2, 3);
            const auto P = [&](int i) { return b.palette[std::size_t(i)]; };
            b.pixels = Rle({4, 10, 0, 0,  // stored row 0: the picture's last
                            6, 20, 0, 0,  // stored row 1: a run of 6 cut to 4
                            1, 30, 0, 1}); // stored row 2: one pixel, then the end
            QTest::newRow("RLE8, run past the end of the second row")
                << b.Bytes() << 4 << 3
                << Colours{P(30), P(0), P(0), P(0), P(20), P(20), P(20), P(20), P(10), P(10), P(10), P(10)};
            b.height = -3;
            b.pixels = Rle({4, 10, 0, 0,             // row 0
                            0, 6, 1, 2, 3, 4, 5, 6, // row 1: absolute 6 cut to 4
                            0, 1});                 // row 2 skipped
            QTest::newRow("RLE8, top-down, absolute run past the end of the second row")
                << b.Bytes() << 4 << 3
                << Colours{P(10), P(10), P(10), P(10), P(1), P(2), P(3), P(4), P(0), P(0), P(0), P(0)};
        }
        {
            // An RLE4 absolute run of an odd count: 5 indices in 3 bytes and
            // a pad byte, then a run.
            Bmp b;
            b.width = 8;
            b.height = 1;
            b.bitsPerPixel = 4;
            b.compression = 2;
            b.palette = GrayPalette(16);
            b.pixels = Rle({0, 5, 0x12, 0x34, 0x50, 0, 3, 0x67, 0, 1});
            const auto P = [&](int i) { return b.palette[std::size_t(i)]; };
            QTest::newRow("RLE4, absolute run of 5, then a run")
                << b.Bytes() << 8 << 1 << Colours{P(1), P(2), P(3), P(4), P(5), P(6), P(7), P(6)};
        }
    }
    void loads()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, w);
        QFETCH(int, h);
        QFETCH(Colours, colours);
        // A refusal fails this row alone, with its reason.
        const QString refused = Message([&] { LoadBytes(bytes, "picture.bmp"); });
        QVERIFY2(refused.isEmpty(), qPrintable(refused));
        const QImage image = LoadBytes(bytes, "picture.bmp");
        QCOMPARE(image.width(), w);
        QCOMPARE(image.height(), h);
        // A picture with a colour table keeps its indices, a byte a pixel,
        // with a whole table to read them through; so does a 24-bit picture
        // of grays alone.
        const bool grays = std::all_of(colours.cbegin(), colours.cend(),
                                       [](std::uint32_t c) { return c == (c & 0xFF) * 0x010101u; });
        if (BitsPerPixelOf(bytes) <= 8 || (BitsPerPixelOf(bytes) == 24 && grays)) {
            QCOMPARE(image.format(), QImage::Format_Indexed8);
            QCOMPARE(image.colorCount(), 256);
        } else {
            QCOMPARE(image.format(), QImage::Format_RGBX8888);
        }
        QCOMPARE(ColoursOf(image), colours);

        Workbench bench;
        OpenPicture(bench, ColourRowsOf(image));
        std::vector<std::uint8_t> levels;
        for (const std::uint32_t c : colours)
            levels.push_back(std::uint8_t(c / 65793u));
        QCOMPARE(bench.GrayPlane, levels);

        // The gray levels alone, as vantorel-batch keeps them: the same levels.
        const PictureLevels alone = LoadPictureLevelsBytes(bytes, "picture.bmp");
        QCOMPARE(alone.height, h);
        QCOMPARE(alone.width, w);
        QCOMPARE(std::vector<std::uint8_t>(alone.levels.get(), alone.levels.get() + levels.size()), levels);
        Workbench fromLevels;
        OpenPicture(fromLevels, ColourRowsOf(alone));
        QCOMPARE(fromLevels.GrayPlane, bench.GrayPlane);
        QCOMPARE(fromLevels.CoefPlane, bench.CoefPlane);

        // The same from a file, under a capital extension.
        QTemporaryDir dir;
        const QString path = dir.filePath("Picture.BMP");
        WriteFile(path, bytes);
        QCOMPARE(ColoursOf(LoadFile(path)), colours);
        const PictureLevels fromFile = LoadPictureLevels(QFile::encodeName(path).toStdString());
        QCOMPARE(std::vector<std::uint8_t>(fromFile.levels.get(), fromFile.levels.get() + levels.size()), levels);
    }

    // 16- and 32-bit pixels with bit fields of every width: a field of n
    // bits is scaled so that 0 stays 0 and its largest value gives 255, to
    // the nearest level; alpha is never read. Each picture holds white,
    // black, a mid gray (each field at its top bit alone), three quarters
    // (a 5-bit 24 of 31) and random words.
    void channelLayouts_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<Colours>("colours");
        QTest::addColumn<QList<int>>("levels"); // white, black, mid gray, three quarters

        struct Layout {
            const char* name;
            std::uint16_t bits;
            std::uint32_t compression;
            std::uint32_t headerBytes;
            std::array<std::uint32_t, 4> masks; // red, green, blue, alpha
            QList<int> levels;
        };
        const std::array<std::uint32_t, 4> x555{0x7C00, 0x03E0, 0x001F, 0}, x1555{0x7C00, 0x03E0, 0x001F, 0x8000},
            x565{0xF800, 0x07E0, 0x001F, 0}, x888{0xFF0000, 0xFF00, 0xFF, 0};
        const Layout layouts[] = {
            {"5-5-5, no compression", 16, 0, 40, x555, {255, 0, 132, 197}},
            {"5-5-5, bit fields", 16, 3, 40, x555, {255, 0, 132, 197}},
            {"5-6-5", 16, 3, 40, x565, {255, 0, 131, 196}},
            {"5-6-5, masks inside a 52-byte header", 16, 3, 52, x565, {255, 0, 131, 196}},
            {"4-4-4-4, version 4 header", 16, 3, 108, {0x0F00, 0x00F0, 0x000F, 0xF000}, {255, 0, 136, 204}},
            {"1-5-5-5, compression 6 (alpha mask after the header)", 16, 6, 40, x1555, {255, 0, 132, 197}},
            {"1-5-5-5, compression 6, 56-byte header", 16, 6, 56, x1555, {255, 0, 132, 197}},
            {"2-2-2", 16, 3, 40, {0x30, 0x0C, 0x03, 0}, {255, 0, 170, 255}},
            {"8-8-8, no compression", 32, 0, 40, x888, {255, 0, 128, 192}},
            {"8-8-8 in the top three bytes", 32, 3, 40, {0xFF000000, 0xFF0000, 0xFF00, 0}, {255, 0, 128, 192}},
            {"8-8-8-8, red lowest, version 5 header", 32, 3, 124, {0xFF, 0xFF00, 0xFF0000, 0xFF000000},
             {255, 0, 128, 192}},
            {"10-10-10-2", 32, 3, 124, {0x3FF00000, 0x000FFC00, 0x000003FF, 0xC0000000}, {255, 0, 128, 191}},
            {"11-11-10", 32, 3, 40, {0xFFE00000, 0x001FFC00, 0x000003FF, 0}, {255, 0, 128, 191}},
            {"one 32-bit field for all three", 32, 3, 40, {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0},
             {255, 0, 128, 191}},
        };
        std::mt19937 rng(12);
        for (const Layout& l : layouts) {
            const auto& m = l.masks;
            std::vector<std::uint32_t> words{m[0] | m[1] | m[2] | m[3], m[3], 0, 0};
            for (int i = 0; i < 3; ++i) {
                const int shift = std::countr_zero(m[std::size_t(i)]), n = std::popcount(m[std::size_t(i)]);
                words[2] |= (1u << (n - 1)) << shift;
                words[3] |= (3u << (n - 2)) << shift;
            }
            const int w = 15, h = 2;
            while (words.size() < std::size_t(w * h))
                words.push_back(l.bits == 16 ? rng() & 0xFFFF : std::uint32_t(rng()));
            Colours colours;
            for (const std::uint32_t word : words)
                colours.push_back(ColourOfWord(word, m));
            Bmp b;
            b.width = w;
            b.height = h;
            b.bitsPerPixel = l.bits;
            b.compression = l.compression;
            b.headerBytes = l.headerBytes;
            if (l.compression != 0)
                b.masks = m;
            b.pixels = PackRows(words, w, h, l.bits);
            QTest::newRow(l.name) << b.Bytes() << colours << l.levels;
        }
    }
    void channelLayouts()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(Colours, colours);
        QFETCH(QList<int>, levels);
        const QImage image = LoadBytes(bytes, "picture.bmp");
        QCOMPARE(ColoursOf(image), colours);
        Workbench bench;
        OpenPicture(bench, ColourRowsOf(image));
        QCOMPARE(QList<int>(bench.GrayPlane.begin(), bench.GrayPlane.begin() + 4), levels);
    }

    // Pixels that a compressed stream skips are the same whatever the
    // memory held before: two loads with the heap filled differently.
    void skippedPixelsAreDefined()
    {
        Bmp b;
        b.width = 40;
        b.height = 30;
        b.bitsPerPixel = 8;
        b.compression = 1;
        b.palette = GrayPalette(256);
        b.pixels = Rle({4, 0x99, 0, 2, 30, 20, 3, 0xBB, 0, 0, 2, 0xCC, 0, 1});
        Bmp b4 = b;
        b4.bitsPerPixel = 4;
        b4.compression = 2;
        b4.palette = GrayPalette(16);
        for (const QByteArray& bytes : {b.Bytes(), b4.Bytes()}) {
            std::vector<Colours> loads;
            for (const int fill : {0x11, 0x77}) {
#ifdef __GLIBC__
                mallopt(M_PERTURB, fill);
#else
                (void)fill;
#endif
                loads.push_back(ColoursOf(LoadBytes(bytes, "x.bmp")));
#ifdef __GLIBC__
                mallopt(M_PERTURB, 0);
#endif
            }
            QCOMPARE(loads[0], loads[1]);
            // Skipped is index 0: black here.
            QCOMPARE(std::count(loads[0].begin(), loads[0].end(), 0u), qsizetype(40 * 30 - 4 - 3 - 2));
        }
    }

    // Bad bytes and kinds that are not read: refused with their true reason,
    // word for word, never a picture with undefined levels.
    void refused_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("reason"); // after "Cannot load "<name>": "

        const auto row = [](const char* what, const QByteArray& bytes, const char* reason) {
            QTest::newRow(what) << bytes << QStringLiteral("x.bmp") << QString::fromUtf8(reason);
        };
        const QString notRead = QStringLiteral(", which Vantorel does not read");
        const char* const cutRle
            = "the file is truncated: its compressed pixel data ends before the end of the picture";

        Colours c;
        const QByteArray good8 = Indexed(7, 5, 8, 1, c).Bytes(); // 1078 bytes of headers, 5 rows of 8
        const QByteArray good24 = [] {
            Bmp b;
            b.width = 5;
            b.height = 3;
            b.pixels = QByteArray(3 * 16, '\x40');
            return b.Bytes();
        }();
        {
            QImage png(4, 4, QImage::Format_RGB32);
            png.fill(Qt::gray);
            QBuffer buffer;
            buffer.open(QIODevice::WriteOnly);
            png.save(&buffer, "PNG");
            row("PNG named .bmp", buffer.data(), "not a BMP file");
        }
        row("zero-length", QByteArray(), "not a BMP file");
        row("only the magic", QByteArray("BM"),
            "the file is truncated: its BMP header needs at least 26 bytes, the file has 2");
        row("only the file header", good8.left(14),
            "the file is truncated: its BMP header needs at least 26 bytes, the file has 14");
        row("cut inside the info header's first fields", good8.left(22),
            "the file is truncated: its BMP header needs 54 bytes, the file has 22");
        row("OS/2 bitmap array", QByteArray("BA") + QByteArray(12, '\0') + good8,
            "an OS/2 bitmap array (several pictures in one file), which Vantorel does not read");

        // Cut short: "truncated", with the byte counts.
        row("header cut short", good8.left(40),
            "the file is truncated: its BMP header needs 54 bytes, the file has 40");
        row("colour table cut", good8.left(54 + 500),
            "the file is truncated: its colour table needs 1078 bytes, the file has 554");
        // The pixel data short: the bytes from the offset on that the rows
        // need (the last row's padding aside) and that the file holds.
        row("last row missing", good8.chopped(8),
            "the file is truncated: its pixel data is short (39 bytes needed from byte 1078 on, 32 found)");
        row("last pixel missing, 8 bits", good8.chopped(2),
            "the file is truncated: its pixel data is short (39 bytes needed from byte 1078 on, 38 found)");
        row("last pixel missing, 24 bits", good24.chopped(2),
            "the file is truncated: its pixel data is short (47 bytes needed from byte 54 on, 46 found)");
        {
            // A short table's pixels start at the offset, cut or not.
            Bmp b;
            b.width = 5;
            b.height = 2;
            b.bitsPerPixel = 8;
            b.palette = GrayPalette(255);
            b.pixels = QByteArray(16, '\x07');
            row("short colour table, last pixel missing", b.Bytes().chopped(4),
                "the file is truncated: its pixel data is short (13 bytes needed from byte 1074 on, 12 found)");
        }
        {
            // An offset inside the colour table: the pixels are read from
            // after the table, so the rows need more bytes than the offset
            // suggests.
            Bmp b = Indexed(8, 4, 8, 2, c);
            b.offBits = 100;
            row("offset inside the colour table, rows short", b.Bytes().chopped(1),
                "the file is truncated: its pixel data is short (32 bytes needed from byte 1078 on, 31 found)");
            b.offBits = 100000;
            row("offset past the end", b.Bytes().left(2000),
                "the file is truncated: its pixel data starts at byte 100000, past the end of the file (2000 bytes)");
        }
        row("within the limit, data short", MonoHeader(1000, 1000),
            "the file is truncated: its pixel data is short (127997 bytes needed from byte 62 on, 0 found)");
        {
            Bmp b;
            b.width = 2;
            b.height = 2;
            b.bitsPerPixel = 16;
            b.compression = 3;
            b.masks = {0xF800, 0x07E0, 0x001F, 0};
            row("masks after the header cut", b.Bytes().left(60),
                "the file is truncated: its BMP header needs 66 bytes, the file has 60");
            Bmp os2 = Indexed(4, 4, 8, 5, c);
            os2.headerBytes = 12;
            row("OS/2 1.x colour table cut", os2.Bytes().left(300),
                "the file is truncated: its colour table needs 794 bytes, the file has 300");
        }

        // Sizes.
        row("size beyond the limit", MonoHeader(100000, 100000),
            "the picture is 100000 x 100000 pixels (10000000000 pixels); Vantorel opens at most 16777216 pixels "
            "(4096 x 4096)");
        row("4097 x 4096", MonoHeader(4097, 4096),
            "the picture is 4097 x 4096 pixels (16781312 pixels); Vantorel opens at most 16777216 pixels "
            "(4096 x 4096)");
        row("4096 x 4097, top-down", MonoHeader(4096, -4097),
            "the picture is 4096 x 4097 pixels (16781312 pixels); Vantorel opens at most 16777216 pixels "
            "(4096 x 4096)");
        row("width 0", MonoHeader(0, 10), "the BMP header gives a size of 0 x 10 pixels");
        row("height 0", MonoHeader(10, 0), "the BMP header gives a size of 10 x 0 pixels");
        row("negative width", MonoHeader(-3, 10), "the BMP header gives a size of -3 x 10 pixels");

        // Headers that are damaged or of no known kind.
        {
            Bmp b = Indexed(4, 4, 8, 3, c);
            b.planes = 2;
            row("two planes", b.Bytes(), "the BMP header is damaged (2 planes)");
            b.planes = 1;
            // No colour table holds more than 256 entries: a larger count is
            // damage, where 256 with fewer bits is a writer's habit (cut).
            b.coloursUsed = 300;
            row("colour table of 300", b.Bytes(), "the BMP header gives a colour table of 300 entries");
            b.coloursUsed = 257;
            row("colour table of 257", b.Bytes(), "the BMP header gives a colour table of 257 entries");
            b.coloursUsed = 0xFFFFFFFFu;
            row("colour table of 2^32 - 1", b.Bytes(), "the BMP header gives a colour table of 4294967295 entries");
            b.coloursUsed = 0;
            for (const std::uint32_t size : {8u, 11u, 38u, 66u, 100u, 125u, 0xFFFFFFFFu}) {
                b.headerBytes = size == 0xFFFFFFFFu ? 40 : size;
                QByteArray bytes = b.Bytes();
                bytes[14] = char(size);
                bytes[15] = char(size >> 8);
                bytes[16] = char(size >> 16);
                bytes[17] = char(size >> 24);
                QTest::addRow("header of %u bytes", size)
                    << bytes << QStringLiteral("x.bmp")
                    << QStringLiteral("unknown BMP header size (%1 bytes)").arg(size);
            }
        }

        // Kinds of pixel that are not read, refused for that reason even
        // when the file holds no pixels at all.
        const auto kind = [](std::uint32_t header, std::uint16_t bits, std::uint32_t compression) {
            Bmp b;
            b.headerBytes = header;
            b.width = 3;
            b.height = 2;
            b.bitsPerPixel = bits;
            b.compression = compression;
            return b;
        };
        const auto refusedKind = [&](const char* what, const Bmp& b, const QString& reason) {
            QTest::newRow(what) << b.Bytes() << QStringLiteral("x.bmp") << reason;
        };
        refusedKind("RLE24 (OS/2 2.x header)", kind(64, 24, 4), "RLE24 compression (an OS/2 encoding)" + notRead);
        refusedKind("RLE24 (40-byte header)", kind(40, 24, 4), "RLE24 compression (an OS/2 encoding)" + notRead);
        refusedKind("Huffman 1-D (OS/2 2.x header)", kind(64, 1, 3),
                    "Huffman 1-D compression (an OS/2 fax encoding)" + notRead);
        refusedKind("bit fields with 1 bit (40-byte header)", kind(40, 1, 3),
                    QStringLiteral("bit fields need 16 or 32 bits per pixel, the BMP header gives 1"));
        refusedKind("JPEG inside", kind(40, 0, 4), "a JPEG picture inside the BMP file" + notRead);
        refusedKind("JPEG inside, version 5 header", kind(124, 0, 4), "a JPEG picture inside the BMP file" + notRead);
        refusedKind("PNG inside", kind(124, 0, 5), "a PNG picture inside the BMP file" + notRead);
        refusedKind("CMYK", kind(40, 32, 11),
                    "CMYK colours (compression 11, used only inside Windows metafiles)" + notRead);
        refusedKind("compression 7", kind(40, 8, 7), QStringLiteral("unknown compression (7)"));
        refusedKind("compression 5, OS/2 2.x header", kind(64, 8, 5), QStringLiteral("unknown compression (5)"));
        refusedKind("compression 6, OS/2 2.x header", kind(16 + 4, 16, 6), QStringLiteral("unknown compression (6)"));
        refusedKind("64 bits", kind(40, 64, 0), "a 64-bit BMP (16 bits per channel)" + notRead);
        for (const std::uint16_t bits : {0, 3, 12, 30000}) {
            QTest::addRow("%u bits", unsigned(bits))
                << kind(40, bits, 0).Bytes() << QStringLiteral("x.bmp")
                << QStringLiteral("unsupported bit count: the BMP header gives %1 bits per pixel").arg(bits);
        }
        refusedKind("RLE8 with 4 bits", kind(40, 4, 1),
                    QStringLiteral("RLE8 compression needs 8 bits per pixel, the BMP header gives 4"));
        refusedKind("RLE4 with 8 bits", kind(40, 8, 2),
                    QStringLiteral("RLE4 compression needs 4 bits per pixel, the BMP header gives 8"));
        refusedKind("bit fields with 24 bits", kind(40, 24, 3),
                    QStringLiteral("bit fields need 16 or 32 bits per pixel, the BMP header gives 24"));
        {
            Bmp b = kind(40, 16, 3);
            b.masks = {0x7C01, 0x03E0, 0x001E, 0};
            refusedKind("bit field in two runs", b,
                        QStringLiteral("the red bit field (mask 0x00007C01) is not one run of bits"));
            b.masks = {0xF800, 0x1F0000, 0x001F, 0};
            refusedKind("bit field beyond 16 bits", b,
                        QStringLiteral("the green bit field (mask 0x001F0000) does not fit in a pixel of 16 bits"));
            b.masks = {0, 0, 0, 0xFFFF};
            refusedKind("no colour in the bit fields", b,
                        QStringLiteral("the bit fields hold no colour (the red, green and blue masks are 0)"));
        }

        // Run-length encoded streams cut short.
        {
            Bmp b;
            b.width = 4;
            b.height = 2;
            b.bitsPerPixel = 8;
            b.compression = 1;
            b.palette = GrayPalette(256);
            b.pixels = Rle({4, 1, 0, 0, 4});
            row("RLE8 cut inside a run", b.Bytes(), cutRle);
            b.pixels = Rle({4, 1, 0, 0, 0, 4, 1, 2});
            row("RLE8 cut inside an absolute run", b.Bytes(), cutRle);
            b.pixels = Rle({4, 1, 0, 0, 0, 3, 1, 2, 3});
            row("RLE8 absolute run without its padding", b.Bytes(), cutRle);
            b.pixels = Rle({4, 1, 0, 0, 0, 2, 1});
            row("RLE8 cut inside a delta", b.Bytes(), cutRle);
            b.pixels = Rle({4, 1, 0, 0, 3, 2});
            row("RLE8 ends before the last pixel", b.Bytes(), cutRle);
            b.pixels.clear();
            row("RLE8 without data", b.Bytes(), cutRle);
            b.offBits = 5000;
            row("RLE8 offset past the end", b.Bytes().left(2000),
                "the file is truncated: its pixel data starts at byte 5000, past the end of the file (2000 bytes)");
            b.offBits.reset();
            b.bitsPerPixel = 4;
            b.compression = 2;
            b.palette = GrayPalette(16);
            b.pixels = Rle({4, 0x12, 0, 0, 0, 5, 0x12, 0x34});
            row("RLE4 cut inside an absolute run", b.Bytes(), cutRle);
            b.pixels = Rle({4, 0x12, 0, 0, 3});
            row("RLE4 cut inside a run", b.Bytes(), cutRle);
        }

        // The kind of picture follows the extension only.
        QTest::newRow(".bmpx") << good8 << "x.bmpx" << "unknown picture file extension (.bmpx)";
        QTest::newRow("bmpfile") << good8 << "bmpfile"
                                 << "the name has no extension, so the kind of picture is unknown";
        QTest::newRow(".png") << good8 << "x.png" << "unknown picture file extension (.png)";
    }
    void refused()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, name);
        QFETCH(QString, reason);
        QCOMPARE(Message([&] { LoadBytes(bytes, name); }), QStringLiteral("Cannot load \"%1\": %2").arg(name, reason));
        QCOMPARE(Message([&] { LoadPictureLevelsBytes(bytes, name.toStdString()); }),
                 QStringLiteral("Cannot load \"%1\": %2").arg(name, reason));

        QTemporaryDir dir;
        const QString path = dir.filePath(name);
        WriteFile(path, bytes);
        QCOMPARE(Message([&] { LoadFile(path); }), QStringLiteral("Cannot load \"%1\": %2").arg(path, reason));
        QCOMPARE(Message([&] { LoadPictureLevels(QFile::encodeName(path).toStdString()); }),
                 QStringLiteral("Cannot load \"%1\": %2").arg(path, reason));
    }

    void refusedFiles()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath("x.bmp");
        QVERIFY(QDir().mkdir(folder));
        QString what = Message([&] { LoadFile(folder); });
        QVERIFY2(what.contains("x.bmp") && what.contains("folder"), qPrintable(what));

        what = Message([&] { LoadFile(dir.filePath("missing.bmp")); });
        QVERIFY2(what.contains("missing.bmp") && what.contains("no such file"), qPrintable(what));

        // A device file named .bmp is never read to its end.
        const QString device = dir.filePath("zero.bmp");
        QVERIFY(QFile::link("/dev/zero", device));
        what = Message([&] { LoadFile(device); });
        QVERIFY2(what.contains("zero.bmp") && what.contains("regular"), qPrintable(what));

        if (::geteuid() != 0) {
            Colours c;
            const QString locked = dir.filePath("locked.bmp");
            WriteFile(locked, Indexed(2, 2, 8, 1, c).Bytes());
            QVERIFY(QFile::setPermissions(locked, QFileDevice::WriteOwner));
            what = Message([&] { LoadFile(locked); });
            QVERIFY2(what.contains("locked.bmp") && what.contains("ermission"), qPrintable(what));
        }
    }

    // Far more bytes than any picture within the limit: the header's size is
    // named when it is the reason, the file's size otherwise.
    void hugeFiles()
    {
        QTemporaryDir dir;
        const qint64 huge = 4096LL * 4096LL * 4 + (2 << 20);
        const QString big = dir.filePath("big.bmp");
        WriteFile(big, MonoHeader(5000, 5000));
        QVERIFY(QFile::resize(big, huge));
        QString what = Message([&] { LoadFile(big); });
        QVERIFY2(what.contains("5000 x 5000") && what.contains("16777216"), qPrintable(what));

        const QString padded = dir.filePath("padded.bmp");
        WriteFile(padded, MonoHeader(16, 16));
        QVERIFY(QFile::resize(padded, huge));
        what = Message([&] { LoadFile(padded); });
        QVERIFY2(what.contains("padded.bmp") && what.contains(QString::number(huge)), qPrintable(what));
    }

    // The largest picture opens; one column more does not.
    void sizeLimit()
    {
        QByteArray bytes = MonoHeader(4096, 4096);
        const qsizetype header = bytes.size();
        bytes.append(QByteArray(4096 * 512, '\0'));
        bytes[header + 5] = char(0x80); // bottom row, pixel 40: index 1 (white)
        const QImage image = LoadBytes(bytes, "x.bmp");
        QCOMPARE(image.width(), 4096);
        QCOMPARE(image.height(), 4096);
        QCOMPARE(image.pixel(40, 4095) & 0xFFFFFFu, 0xFFFFFFu);
        QCOMPARE(image.pixel(41, 4095) & 0xFFFFFFu, 0u);
        QCOMPARE(image.pixel(40, 0) & 0xFFFFFFu, 0u);

        QByteArray wider = MonoHeader(4097, 4096);
        wider.append(QByteArray(4096 * 516, '\0'));
        const QString what = Message([&] { LoadBytes(wider, "x.bmp"); });
        QVERIFY2(what.contains("4097 x 4096") && what.contains("16777216"), qPrintable(what));
    }
};

QTEST_GUILESS_MAIN(tst_Picture)
#include "tst_picture.moc"
