// The two labels of a chosen file, the extension test, the split of a path,
// and the gray level of a colour value.
#include "workbench/FileNames.h"
#include "workbench/Workbench.h"

#include <QTest>

using namespace vantorel;

namespace {

// Copies the bytes unchanged, so the UTF-8 of a row reaches the tested functions as it was
// written.
std::string S(const QByteArray& utf8)
{
    return utf8.toStdString();
}

// The way back from S: as byte arrays, both sides of a failed QCOMPARE are printed in the test's
// output.
QByteArray B(const std::string& s)
{
    return QByteArray::fromStdString(s);
}

} // namespace

// Each test is a pair of slots, a table and the check run on its rows, except grayRoundTrip, which
// loops by itself. The tables hold plain Qt values, and the checks convert them to what the tested
// functions take.
class tst_Names : public QObject {
    Q_OBJECT

private slots:
    // Path as chosen -> bare name, "raw" name, extension test, extension as
    // the loader sees it.
    void labelsAndExtension_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QByteArray>("openName");
        QTest::addColumn<QByteArray>("saveName");
        QTest::addColumn<bool>("bmp");
        QTest::addColumn<QByteArray>("extension");

        QTest::newRow("capital extension") << QByteArray("/pics/Scene.BMP") << QByteArray("Scene.BMP")
                                           << QByteArray("Scene.raw") << true << QByteArray("BMP");
        QTest::newRow("two dots") << QByteArray("/pics/a.b.bmp") << QByteArray("a.b.bmp") << QByteArray("a.b.raw")
                                  << true << QByteArray("bmp");
        QTest::newRow("jpg typed") << QByteArray("photo.jpg") << QByteArray("photo.jpg") << QByteArray("photo.raw")
                                   << false << QByteArray("jpg");
        // The save name is the bare name with its last three characters replaced by "raw", whether
        // or not they are an extension: "noext" loses "ext" and becomes "noraw".
        QTest::newRow("no extension") << QByteArray("/noext") << QByteArray("noext") << QByteArray("noraw") << false
                                      << QByteArray();
        QTest::newRow("four characters") << QByteArray("/d/abcd") << QByteArray("abcd") << QByteArray("araw")
                                         << false << QByteArray();
        // With three characters or fewer nothing of the name is left, so the result is just "raw";
        // the rows for two characters and for an empty name give the same.
        QTest::newRow("three characters") << QByteArray("/d/abc") << QByteArray("abc") << QByteArray("raw") << false
                                          << QByteArray();
        QTest::newRow("two characters") << QByteArray("/d/ab") << QByteArray("ab") << QByteArray("raw") << false
                                        << QByteArray();
        QTest::newRow("folder only") << QByteArray("/d/") << QByteArray() << QByteArray("raw") << false
                                     << QByteArray();
        QTest::newRow("ends in a dot") << QByteArray("/d/name.") << QByteArray("name.") << QByteArray("naraw")
                                       << false << QByteArray();
        // The last dot decides: nothing follows it, so the extension is empty and the test fails,
        // although "bmp" stands before it.
        QTest::newRow("bmp then a dot") << QByteArray("/d/x.bmp.") << QByteArray("x.bmp.") << QByteArray("x.braw")
                                        << false << QByteArray();
        // Only three characters after the last dot are tested.
        QTest::newRow(".bmpx passes") << QByteArray("/d/x.bmpx") << QByteArray("x.bmpx") << QByteArray("x.braw")
                                      << true << QByteArray("bmpx");
        // Without a dot the first three characters are tested.
        QTest::newRow("bmpfile passes") << QByteArray("/d/bmpfile") << QByteArray("bmpfile")
                                        << QByteArray("bmpfraw") << true << QByteArray();
        QTest::newRow("BMPFILE passes") << QByteArray("BMPFILE") << QByteArray("BMPFILE") << QByteArray("BMPFraw")
                                        << true << QByteArray();
        QTest::newRow("dot file") << QByteArray("/d/.bmp") << QByteArray(".bmp") << QByteArray(".raw") << true
                                  << QByteArray("bmp");
        QTest::newRow("mixed case") << QByteArray("/d/x.bMp") << QByteArray("x.bMp") << QByteArray("x.raw") << true
                                    << QByteArray("bMp");
        // Three characters go even when the extension has two, so the dot is lost with them:
        // "x.bm" leaves "x", which gives "xraw".
        QTest::newRow("short extension") << QByteArray("/d/x.bm") << QByteArray("x.bm") << QByteArray("xraw")
                                         << false << QByteArray("bm");
        QTest::newRow("dot in folder") << QByteArray("/d.bmp/photo") << QByteArray("photo") << QByteArray("phraw")
                                       << false << QByteArray();
        // Non-ASCII: whole characters are replaced, never half of one.
        QTest::newRow("chinese .bmp") << QByteArray("/圖/圖片.bmp") << QByteArray("圖片.bmp")
                                      << QByteArray("圖片.raw") << true << QByteArray("bmp");
        // Each of these characters takes three bytes in UTF-8. Cutting three bytes would remove
        // only one of them, while the expected name has lost three characters and keeps the first.
        QTest::newRow("chinese, no dot") << QByteArray("/d/圖片圖片") << QByteArray("圖片圖片")
                                         << QByteArray("圖raw") << false << QByteArray();
        QTest::newRow("three chinese") << QByteArray("/d/圖片圖") << QByteArray("圖片圖") << QByteArray("raw")
                                       << false << QByteArray();
        // The last character takes two bytes here, so a cut by bytes would leave "x.b" instead of
        // "x.".
        QTest::newRow("accented extension") << QByteArray("/d/x.bmé") << QByteArray("x.bmé") << QByteArray("x.raw")
                                            << false << QByteArray("bmé");
        QTest::newRow("four-byte character") << QByteArray("/d/a😀.bmp") << QByteArray("a😀.bmp")
                                             << QByteArray("a😀.raw") << true << QByteArray("bmp");
        // Only the ASCII capitals are lower-cased: a fullwidth B is no b.
        QTest::newRow("fullwidth B") << QByteArray("/d/x.Ｂmp") << QByteArray("x.Ｂmp") << QByteArray("x.raw")
                                     << false << QByteArray("Ｂmp");
#ifndef _WIN32
        // On this platform a backslash is part of the name.
        QTest::newRow("backslash") << QByteArray("C:\\pics\\Scene.BMP") << QByteArray("C:\\pics\\Scene.BMP")
                                   << QByteArray("C:\\pics\\Scene.raw") << true << QByteArray("BMP");
#endif
    }
    void labelsAndExtension()
    {
        QFETCH(QByteArray, path);
        QFETCH(QByteArray, openName);
        QFETCH(QByteArray, saveName);
        QFETCH(bool, bmp);
        QFETCH(QByteArray, extension);
        // The other functions are given the bare name, not the path, so a dot in a folder's name,
        // as in "/d.bmp/photo", cannot be taken for the start of an extension.
        const std::string open = OpenNameOf(S(path));
        QCOMPARE(B(open), openName);
        QCOMPARE(B(SaveNameOf(open)), saveName);
        // Decoding puts a replacement character where a sequence is broken, so a name cut inside a
        // character would not come back as the same bytes.
        QVERIFY(QString::fromUtf8(B(SaveNameOf(open))).toUtf8() == B(SaveNameOf(open))); // still valid UTF-8
        QCOMPARE(HasBmpExtension(open), bmp);
        QCOMPARE(B(std::string(sys::ExtensionOf(open))), extension);
    }

    // A path as folder and bare name, and the folder that is opened for it.
    void splitPath_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QByteArray>("folder");
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("folderToOpen");
        QTest::newRow("bare name") << QByteArray("a.bmp") << QByteArray("") << QByteArray("a.bmp") << QByteArray(".");
        QTest::newRow("in a folder") << QByteArray("pics/a.bmp") << QByteArray("pics/") << QByteArray("a.bmp")
                                     << QByteArray("pics");
        // The folder to open is normally the folder without its final separator. Here that would
        // leave an empty text, which stands for the current folder, so the root keeps its slash.
        QTest::newRow("at the root") << QByteArray("/a.bmp") << QByteArray("/") << QByteArray("a.bmp")
                                     << QByteArray("/");
        // Only one separator is removed: "pics//" becomes "pics/".
        QTest::newRow("doubled separator") << QByteArray("pics//a.bmp") << QByteArray("pics//") << QByteArray("a.bmp")
                                           << QByteArray("pics/");
        QTest::newRow("folder alone") << QByteArray("pics/") << QByteArray("pics/") << QByteArray("")
                                      << QByteArray("pics");
        QTest::newRow("dot folder") << QByteArray("./a.bmp") << QByteArray("./") << QByteArray("a.bmp")
                                    << QByteArray(".");
        QTest::newRow("empty") << QByteArray("") << QByteArray("") << QByteArray("") << QByteArray(".");
    }
    void splitPath()
    {
        QFETCH(QByteArray, path);
        QFETCH(QByteArray, folder);
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, folderToOpen);
        const std::string p = S(path);
        const sys::PathParts parts = sys::SplitPath(p);
        QCOMPARE(B(std::string(parts.folder)), folder);
        QCOMPARE(B(std::string(parts.name)), name);
        // Folder and name joined must give the path again, which shows that the split drops or
        // doubles no character, separators included.
        QCOMPARE(B(std::string(parts.folder) + std::string(parts.name)), path);
        QCOMPARE(B(std::string(sys::BareName(p))), name);
        QCOMPARE(B(sys::FolderToOpen(p)), folderToOpen);
    }

    // The expected levels are the low 24 bits divided by 65793, rounded down, with blue in the
    // highest of the three bytes and red in the lowest. 65793 is 1 + 256 + 65536, the colour of
    // gray 1.
    void grayOfColour_data()
    {
        QTest::addColumn<uint>("colour");
        QTest::addColumn<int>("gray");
        QTest::newRow("white") << uint(ColourOf(255, 255, 255)) << 255;
        QTest::newRow("black") << uint(ColourOf(0, 0, 0)) << 0;
        QTest::newRow("gray 128") << uint(ColourOf(128, 128, 128)) << 128;
        // Blue alone is 255 * 65536 = 16711680, and 254 * 65793 = 16711422 still fits in it, so
        // the level is 254. Full red (255) and full green (65280) are both below 65793 and give 0.
        QTest::newRow("pure blue") << uint(ColourOf(0, 0, 255)) << 254;
        QTest::newRow("pure red") << uint(ColourOf(255, 0, 0)) << 0;
        QTest::newRow("pure green") << uint(ColourOf(0, 255, 0)) << 0;
        QTest::newRow("blue 1") << uint(ColourOf(0, 0, 1)) << 0;
        QTest::newRow("just under gray 1") << uint(65792) << 0;
        QTest::newRow("gray 1") << uint(65793) << 1;
        // The value must have the column's type, uint, because Qt Test stops on a row whose types
        // differ from the declared columns; hence also the casts in the rows above.
        QTest::newRow("alpha bits ignored") << (0xFF000000u | ColourOf(200, 200, 200)) << 200;
        QTest::newRow("alpha bits alone") << 0xFF000000u << 0;
    }
    void grayOfColour()
    {
        QFETCH(uint, colour);
        QFETCH(int, gray);
        QCOMPARE(int(GrayOfColour(colour)), gray);
    }

    // Painting a level and reading it back gives the level, for all 256.
    void grayRoundTrip()
    {
        // The counter is an int because an 8-bit one would wrap from 255 to 0 and the loop would
        // not end.
        for (int v = 0; v < 256; ++v) {
            QCOMPARE(ColourOfGray(std::uint8_t(v)), ColourOf(std::uint8_t(v), std::uint8_t(v), std::uint8_t(v)));
            QCOMPARE(int(GrayOfColour(ColourOfGray(std::uint8_t(v)))), v);
        }
    }
};

// Creates no application object, as these tests need no event loop. The .moc file is included
// after the class because the class is declared in a source file and its generated code needs the
// full declaration.
QTEST_APPLESS_MAIN(tst_Names)
#include "tst_names.moc"
