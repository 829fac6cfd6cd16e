// The picture loader on BMP files written byte by byte: every kind Qt reads,
// the compressed kinds, and every way a file can be bad.
#include "base/Basics.h"
#include "picture/PictureFile.h"
#include "workbench/Workbench.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <array>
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
    std::uint32_t headerBytes = 40; // 12 (OS/2), 40, 108, 124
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
            if (headerBytes >= 108) {
                for (const std::uint32_t m : masks)
                    Put32(info, m);
                Put32(info, 0x73524742); // 'sRGB'
                info.append(QByteArray(36 + 12, '\0'));
            }
            if (headerBytes >= 124)
                info.append(QByteArray(16, '\0'));
            info.append(QByteArray(qsizetype(headerBytes) - info.size(), '\0'));
            if (headerBytes == 40 && compression == 3)
                for (int i = 0; i < 3; ++i)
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

// Colour values of a loaded picture, row by row, alpha bits dropped.
Colours ColoursOf(const QImage& image)
{
    Colours out;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const std::uint32_t*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            out.push_back(line[x] & 0xFFFFFFu);
    }
    return out;
}

// n bits widened to 8 as Qt 6.4's BMP reader does: shifted up, the low bits
// left 0 (so 5-bit white reads 248).
std::uint32_t Widen(std::uint32_t v, int n)
{
    return (v << (8 - n)) & 0xFF;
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
            std::swap(b.palette[0], b.palette[1]); // Qt may swap the indices; the colours stay
            for (auto& v : c)
                v = v == b.palette[1] ? b.palette[0] : b.palette[1];
            QTest::newRow("1 bit, lighter colour first") << b.Bytes() << 9 << 2 << c;
        }
        QTest::newRow("4 bits") << Indexed(5, 3, 4, 3, c).Bytes() << 5 << 3 << c;
        QTest::newRow("8 bits") << Indexed(7, 3, 8, 4, c).Bytes() << 7 << 3 << c;
        QTest::newRow("8 bits, top-down") << Indexed(7, 3, 8, 5, c, true).Bytes() << 7 << 3 << c;
        QTest::newRow("4 bits, top-down") << Indexed(3, 4, 4, 6, c, true).Bytes() << 3 << 4 << c;
        {
            Bmp b = Indexed(4, 2, 8, 7, c);
            b.headerBytes = 124;
            QTest::newRow("8 bits, version 5 header") << b.Bytes() << 4 << 2 << c;
            b.headerBytes = 108;
            QTest::newRow("8 bits, version 4 header") << b.Bytes() << 4 << 2 << c;
            b.headerBytes = 12;
            QTest::newRow("8 bits, OS/2 header") << b.Bytes() << 4 << 2 << c;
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
        {
            // 16 bits: 5-5-5 plain, 5-6-5 with bit fields.
            std::mt19937 rng(8);
            std::vector<std::uint32_t> w555, w565;
            Colours c555, c565;
            for (int i = 0; i < 12; ++i) {
                const std::uint32_t r = rng() % 32, g = rng() % 32, bl = rng() % 32, g6 = rng() % 64;
                w555.push_back(r << 10 | g << 5 | bl);
                c555.push_back(ColourOf(std::uint8_t(Widen(r, 5)), std::uint8_t(Widen(g, 5)),
                                        std::uint8_t(Widen(bl, 5))));
                w565.push_back(r << 11 | g6 << 5 | bl);
                c565.push_back(ColourOf(std::uint8_t(Widen(r, 5)), std::uint8_t(Widen(g6, 6)),
                                        std::uint8_t(Widen(bl, 5))));
            }
            w555[0] = 0x7FFF; // white
            c555[0] = ColourOf(248, 248, 248);
            Bmp b;
            b.width = 3;
            b.height = 4;
            b.bitsPerPixel = 16;
            b.pixels = PackRows(w555, 3, 4, 16);
            QTest::newRow("16 bits") << b.Bytes() << 3 << 4 << c555;
            b.compression = 3;
            b.masks = {0xF800u, 0x07E0u, 0x001Fu, 0};
            b.pixels = PackRows(w565, 3, 4, 16);
            QTest::newRow("16 bits, bit fields 5-6-5") << b.Bytes() << 3 << 4 << c565;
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
    }
    void loads()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, w);
        QFETCH(int, h);
        QFETCH(Colours, colours);
        const QImage image = LoadBytes(bytes, "picture.bmp");
        QCOMPARE(image.width(), w);
        QCOMPARE(image.height(), h);
        QCOMPARE(image.format(), QImage::Format_RGBX8888);
        QCOMPARE(ColoursOf(image), colours);

        Workbench bench;
        OpenPicture(bench, {reinterpret_cast<const std::uint32_t*>(image.constBits()), image.bytesPerLine() / 4,
                            image.height(), image.width()});
        std::vector<std::uint8_t> levels;
        for (const std::uint32_t c : colours)
            levels.push_back(std::uint8_t(c / 65793u));
        QCOMPARE(bench.GrayPlane, levels);

        // The same from a file, under a capital extension.
        QTemporaryDir dir;
        const QString path = dir.filePath("Picture.BMP");
        WriteFile(path, bytes);
        QCOMPARE(ColoursOf(LoadFile(path)), colours);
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

    // Bad bytes: refused with a clear message, never a picture with
    // undefined levels.
    void refused_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("says");

        Colours c;
        const QByteArray good8 = Indexed(7, 5, 8, 1, c).Bytes();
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
            QTest::newRow("PNG named .bmp") << buffer.data() << "x.bmp" << QStringList{"x.bmp", "not a BMP"};
        }
        QTest::newRow("zero-length") << QByteArray() << "x.bmp" << QStringList{"not a BMP"};
        QTest::newRow("only the magic") << QByteArray("BM") << "x.bmp" << QStringList{"not a BMP"};
        QTest::newRow("header cut short") << good8.left(40) << "x.bmp" << QStringList{"header"};
        QTest::newRow("colour table cut") << good8.left(54 + 500) << "x.bmp" << QStringList{"truncated"};
        QTest::newRow("last row missing") << good8.chopped(8) << "x.bmp" << QStringList{"truncated"};
        QTest::newRow("one byte short, 8 bits") << good8.chopped(1) << "x.bmp" << QStringList{"truncated"};
        QTest::newRow("one byte short, 24 bits") << good24.chopped(1) << "x.bmp" << QStringList{"truncated"};
        {
            // An offset inside the colour table: the reader starts after the
            // table, so the rows need more bytes than the offset suggests.
            Bmp b = Indexed(8, 4, 8, 2, c);
            b.offBits = 100;
            QByteArray bytes = b.Bytes();
            QTest::newRow("offset inside the colour table, rows short")
                << bytes.chopped(1) << "x.bmp" << QStringList{"truncated"};
            b.offBits = 100000;
            QTest::newRow("offset past the end") << b.Bytes().left(2000) << "x.bmp" << QStringList{"truncated"};
        }
        QTest::newRow("size beyond the limit") << MonoHeader(100000, 100000) << "big.bmp"
                                               << QStringList{"100000 x 100000", "16777216"};
        QTest::newRow("4097 x 4096") << MonoHeader(4097, 4096) << "big.bmp" << QStringList{"4097 x 4096", "16777216"};
        QTest::newRow("4096 x 4097, top-down") << MonoHeader(4096, -4097) << "big.bmp"
                                               << QStringList{"4096 x 4097", "16777216"};
        QTest::newRow("within the limit, data short") << MonoHeader(1000, 1000) << "x.bmp"
                                                      << QStringList{"truncated"};
        QTest::newRow("width 0") << MonoHeader(0, 10) << "x.bmp" << QStringList{"0 x 10"};
        QTest::newRow("height 0") << MonoHeader(10, 0) << "x.bmp" << QStringList{"10 x 0"};
        QTest::newRow("negative width") << MonoHeader(-3, 10) << "x.bmp" << QStringList{"-3 x 10"};
        {
            Bmp b = Indexed(4, 4, 8, 3, c);
            b.planes = 2;
            QTest::newRow("two planes") << b.Bytes() << "x.bmp" << QStringList{"damaged"};
            b.planes = 1;
            b.coloursUsed = 300;
            QTest::newRow("colour table of 300") << b.Bytes() << "x.bmp" << QStringList{"300"};
            QByteArray bytes = b.Bytes();
            bytes[14] = 8; // a header size no reader knows
            bytes[15] = bytes[16] = bytes[17] = 0;
            QTest::newRow("header of 8 bytes") << bytes << "x.bmp" << QStringList{"header"};
        }
        {
            Bmp b;
            b.width = 4;
            b.height = 2;
            b.bitsPerPixel = 8;
            b.compression = 1;
            b.palette = GrayPalette(256);
            b.pixels = Rle({4, 1, 0, 0, 4});
            QTest::newRow("RLE8 cut inside a run") << b.Bytes() << "x.bmp" << QStringList{"truncated"};
            b.pixels = Rle({4, 1, 0, 0, 0, 4, 1, 2});
            QTest::newRow("RLE8 cut inside an absolute run") << b.Bytes() << "x.bmp" << QStringList{"truncated"};
            b.pixels = Rle({4, 1, 0, 0, 0, 3, 1, 2, 3});
            QTest::newRow("RLE8 absolute run without its padding") << b.Bytes() << "x.bmp"
                                                                   << QStringList{"truncated"};
            b.pixels = Rle({4, 1, 0, 0, 0, 2, 1});
            QTest::newRow("RLE8 cut inside a delta") << b.Bytes() << "x.bmp" << QStringList{"truncated"};
            b.pixels = Rle({4, 1, 0, 0, 4, 2});
            QTest::newRow("RLE8 ends without its end") << b.Bytes() << "x.bmp" << QStringList{"truncated"};
            b.pixels.clear();
            QTest::newRow("RLE8 without data") << b.Bytes() << "x.bmp" << QStringList{"truncated"};
            b.bitsPerPixel = 4;
            b.compression = 2;
            b.palette = GrayPalette(16);
            b.pixels = Rle({4, 0x12, 0, 0, 0, 5, 0x12, 0x34});
            QTest::newRow("RLE4 cut inside an absolute run") << b.Bytes() << "x.bmp" << QStringList{"truncated"};
            b.pixels = Rle({4, 0x12, 0, 0, 3});
            QTest::newRow("RLE4 cut inside a run") << b.Bytes() << "x.bmp" << QStringList{"truncated"};
        }
        // The kind of picture follows the extension only.
        QTest::newRow(".bmpx") << good8 << "x.bmpx" << QStringList{".bmpx"};
        QTest::newRow("bmpfile") << good8 << "bmpfile" << QStringList{"bmpfile", "no extension"};
        QTest::newRow(".png") << good8 << "x.png" << QStringList{".png"};
    }
    void refused()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, name);
        QFETCH(QStringList, says);
        const QString fromBytes = Message([&] { LoadBytes(bytes, name); });
        QVERIFY2(!fromBytes.isEmpty(), "the bytes were accepted");
        for (const QString& s : says)
            QVERIFY2(fromBytes.contains(s), qPrintable(fromBytes));

        QTemporaryDir dir;
        const QString path = dir.filePath(name);
        WriteFile(path, bytes);
        const QString fromFile = Message([&] { LoadFile(path); });
        QVERIFY2(!fromFile.isEmpty(), "the file was accepted");
        for (const QString& s : says)
            QVERIFY2(fromFile.contains(s), qPrintable(fromFile));
    }

    void refusedFiles()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath("x.bmp");
        QVERIFY(QDir().mkdir(folder));
        QString what = Message([&] { LoadFile(folder); });
        QVERIFY2(what.contains("x.bmp") && what.contains("folder"), qPrintable(what));

        what = Message([&] { LoadFile(dir.filePath("missing.bmp")); });
        QVERIFY2(what.contains("missing.bmp") && what.contains("No such file"), qPrintable(what));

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
