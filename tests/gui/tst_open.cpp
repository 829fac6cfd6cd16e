// "Open image(O)": the dialog, the two labels, the extension test, the
// load into the planes and the first listing, and every way it can fail.
#include "app/MainWindow.h"
#include "app/lab/LabForm.h"
#include "app/lab/LabPlots.h"
#include "support/Cells.h"
#include "app/ResultViewer.h"
#include "app/SourceViewer.h"
#include "picture/PictureFile.h"
#include "support/GuiTest.h"
#include "support/ListingOracle.h"
#include "support/Pictures.h"
#include "support/ReferenceModel.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QTest>
#include <QTimer>
#include <QtEndian>

#include <cstring>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Creates or overwrites a file with exactly these bytes. The QFile closes on return, so the
// content is on disk before the caller opens the path. QVERIFY leaves by a plain return, which is
// why the helper returns void.
void WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// What the workbench holds, to see that a failed open changed nothing.
struct Snapshot {
    // Held by value, so later operations on the global Bench cannot reach the copy.
    vantorel::Workbench bench;
    QImage source;
    // The initialisers follow the order of the members, bench and then source, and must be kept in
    // step with it.
    static Snapshot Take() { return {Bench, Form2->Image1->Picture()->Image()}; }
    // ImagePath is deliberately not compared: labels() shows that even a refused name is stored
    // there, so including it would make a correct refusal look like a change. The sizes, the
    // region, both planes and the source picture must all agree.
    bool operator==(const Snapshot& o) const
    {
        return bench.ImageHeight == o.bench.ImageHeight && bench.ImageWidth == o.bench.ImageWidth
               && bench.RegionRows == o.bench.RegionRows && bench.RegionCols == o.bench.RegionCols
               && bench.GrayPlane == o.bench.GrayPlane && bench.CoefPlane == o.bench.CoefPlane && source == o.source;
    }
};

} // namespace

// Drives the open button through guitest::Windows::Open, which answers the file dialog with a
// path, or cancels it when given an empty string. The tests then follow the outcome from the
// labels to the source picture, Bench, "1.txt", the memo and the boxes. Three outcomes are kept
// apart: a loaded picture, a refused extension (information box, old picture listed again) and a
// failed load (error box, empty memo, old picture kept).
class tst_Open : public QObject {
    Q_OBJECT
private slots:
    void opensAndLists();
    void planesHoldTheGrayLevels();
    void labels_data();
    void labels();
    void coloursGiveGrayLevels();
    void cancelOnFirstOpen();
    void cancelAndRefusedExtensionListAgain();
    void failedLoads_data();
    void failedLoads();
    void tooLargePicture();
    void largerThanTheOldFixedPlane();
    void oneRowLongerThanAPiece();
    void secondLoadGivesFreshPlanes();
    void busyPointerOnlyWhileWorkRuns();
    void everyDialogWaitsWithoutTheBusyPointer_data();
    void everyDialogWaitsWithoutTheBusyPointer();
    void namesThatAreNotUtf8();
};

void tst_Open::opensAndLists()
{
    QTemporaryDir dir;
    // Levels are given row by row from the top, width first: 0 and 7 are the upper row, 128 and
    // 255 the lower.
    const QString path = testpics::SaveBmp(testpics::Gray(2, 2, {0, 7, 128, 255}), dir.filePath("a.bmp"));
    guitest::Windows w;
    w.Open(path);
    QVERIFY(w.TakeBoxes().isEmpty());
    QCOMPARE(Form1->OpenName_Label->Caption(), QStringLiteral("a.bmp"));
    QCOMPARE(Form1->SaveName_Label->Caption(), QStringLiteral("a.raw"));
    QCOMPARE(testpics::ReadFile(dir.filePath("1.txt")), QByteArray("     0     7\r\n   128   255\r\n"));
    QCOMPARE(Form1->Memo1->Lines()->Text(), QStringLiteral("     0     7\n   128   255\n"));
    QVERIFY(Form2->isVisible());
    QVERIFY(!ShowPho->isVisible());
    // The chosen file's folder is now the current folder.
    QCOMPARE(QDir::current().canonicalPath(), QDir(dir.path()).canonicalPath());

    Form1->Radio2->setChecked(true);
    // Opening the same file again lists it in the base selected now: 128 becomes 80 and 255
    // becomes FF, while 0 and 7 look the same in both bases.
    w.Open(path);
    QCOMPARE(testpics::ReadFile(dir.filePath("1.txt")), QByteArray("     0     7\r\n    80    FF\r\n"));
}

void tst_Open::planesHoldTheGrayLevels()
{
    QTemporaryDir dir;
    // Width and height differ, so swapped rows and columns would show up in the sizes and in the
    // cells.
    const QImage picture = testpics::RandomGray(256, 128, 7);
    guitest::Windows w;
    w.Open(testpics::SaveBmp(picture, dir.filePath("r.bmp")));
    QCOMPARE(Bench.ImageHeight, 128);
    QCOMPARE(Bench.ImageWidth, 256);
    QCOMPARE(Bench.RegionRows, 128);
    QCOMPARE(Bench.RegionCols, 256);
    // The coefficient plane is twice the picture in both directions, 256 rows of 512 cells for a
    // picture of 128 rows of 256.
    QCOMPARE(Bench.CoefPlane.size(), std::size_t(256 * 512));
    const auto levels = testpics::LevelsOf(picture);
    for (int i = 0; i < 256; ++i) {
        for (int j = 0; j < 512; ++j) {
            const float c = Bench.CoefPlane[std::size_t(i) * 512 + std::size_t(j)];
            // The picture lies in the top-left quarter, and the two planes have different row
            // lengths. The cell at row 1, column 0 is at index 256 in the byte plane but at 512 in
            // the coefficient plane.
            if (i < 128 && j < 256) {
                QCOMPARE(Bench.GrayPlane[std::size_t(i) * 256 + std::size_t(j)], levels[std::size_t(i) * 256 + std::size_t(j)]);
                QCOMPARE(c, float(levels[std::size_t(i) * 256 + std::size_t(j)]));
            } else {
                // The other three quarters must start at zero, since an inverse step right after
                // opening reads them as details.
                QCOMPARE(c, 0.0f);
            }
        }
    }
}

void tst_Open::labels_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("saveName");
    QTest::addColumn<bool>("loads");
    QTest::newRow("upper-case extension") << "Scene.BMP" << "Scene.raw" << true;
    // Only the part after the last dot is replaced, so "a.b.bmp" gives "a.b.raw" and not "a.raw".
    QTest::newRow("two dots") << "a.b.bmp" << "a.b.raw" << true;
    QTest::newRow("non-ASCII name") << "圖片.bmp" << "圖片.raw" << true;
    QTest::newRow("other extension") << "photo.jpg" << "photo.raw" << false;
}

void tst_Open::labels()
{
    QFETCH(QString, file);
    QFETCH(QString, saveName);
    QFETCH(bool, loads);
    QTemporaryDir dir;
    // The picture is written in the same way under each name, so the refusal of "photo.jpg"
    // depends on the name alone.
    const QString path = testpics::SaveBmp(testpics::Gray(1, 2, {5, 6}), dir.filePath(file));
    guitest::Windows w;
    w.Open(path);
    // Both labels and the stored path follow the chosen file even when it is refused; only the
    // planes and the listing depend on loading.
    QCOMPARE(Form1->OpenName_Label->Caption(), file);
    QCOMPARE(Form1->SaveName_Label->Caption(), saveName);
    QCOMPARE(Bench.HasPlanes(), loads);
    QCOMPARE(QFile::exists(dir.filePath("1.txt")), loads);
    // The picture is one pixel wide and two high, so its two levels come out on two lines.
    QCOMPARE(Form1->Memo1->Lines()->Text(), loads ? QStringLiteral("     5\n     6\n") : QString());
    QCOMPARE(Bench.ImagePath, path.toStdString());
    // A name that is not a BMP is said aloud: one information box naming it.
    const QList<guitest::Box> boxes = w.TakeBoxes();
    if (loads) {
        QVERIFY(boxes.isEmpty());
    } else {
        QCOMPARE(boxes.size(), 1);
        // A refused extension is reported as information, unlike the error boxes that
        // failedLoads() expects.
        QVERIFY(!boxes[0].error);
        QCOMPARE(boxes[0].text,
                 QStringLiteral("\"%1\" was not opened: only BMP pictures (.bmp) can be opened.").arg(file));
    }
}

void tst_Open::coloursGiveGrayLevels()
{
    QTemporaryDir dir;
    QImage colours(6, 1, QImage::Format_RGB888);
    const QList<QRgb> pixels{qRgb(255, 255, 255), qRgb(0, 0, 0), qRgb(128, 128, 128),
                             qRgb(0, 0, 255), qRgb(255, 0, 0), qRgb(0, 255, 0)};
    for (int x = 0; x < 6; ++x)
        colours.setPixel(x, 0, pixels[x]);
    guitest::Windows w;
    w.Open(testpics::SaveBmp(colours, dir.filePath("c.bmp")));
    // The expected levels agree with the colour value, red in bits 0-7 and blue in bits 16-23,
    // divided by 0x010101 (65793) with the fraction dropped. Blue is 0xFF0000 = 16711680, which
    // gives 254; green is 65280 and red 255, which both give 0. Only the first six bytes are
    // compared, because the byte plane may be larger than the picture.
    QCOMPARE(std::vector<std::uint8_t>(Bench.GrayPlane.begin(), Bench.GrayPlane.begin() + 6),
             (std::vector<std::uint8_t>{255, 0, 128, 254, 0, 0}));
    QCOMPARE(vcl::PixelColour(Form2->Image1->Picture()->Image(), 3, 0), TColor(0xFF0000)); // blue in bits 16-23
    QCOMPARE(vcl::PixelColour(Form2->Image1->Picture()->Image(), 4, 0), TColor(0x0000FF));
}

void tst_Open::cancelOnFirstOpen()
{
    QTemporaryDir dir;
    // The current folder is set to the empty one first, so a listing written by mistake would land
    // there and fail the isEmpty check.
    QDir::setCurrent(dir.path());
    guitest::Windows w;
    w.Open(QString());
    QVERIFY(Form1->Memo1->Lines()->Text().isEmpty());
    QVERIFY(QDir(dir.path()).isEmpty());
    QCOMPARE(Form1->OpenName_Label->Caption(), QStringLiteral("OpenName_Label"));
    QVERIFY(!Bench.HasPlanes());
    QVERIFY(w.TakeBoxes().isEmpty());
}

void tst_Open::cancelAndRefusedExtensionListAgain()
{
    QTemporaryDir dir;
    guitest::Windows w;
    w.Open(testpics::SaveBmp(testpics::Gray(2, 1, {3, 4}), dir.filePath("p.bmp")));
    const auto before = Snapshot::Take();
    // Removing the listing first makes its return proof that Cancel wrote it again from the
    // planes, and not a leftover from the open.
    QFile::remove(dir.filePath("1.txt"));
    w.Open(QString());
    QVERIFY(Snapshot::Take() == before);
    QCOMPARE(testpics::ReadFile(dir.filePath("1.txt")), QByteArray("     3     4\r\n"));
    QCOMPARE(Form1->OpenName_Label->Caption(), QStringLiteral("p.bmp"));

    WriteBytes(dir.filePath("notes.txt"), "hello");
    w.Open(dir.filePath("notes.txt"));
    // A refused name replaces both labels, whereas Cancel left them as they were, although the
    // bench is unchanged in both cases.
    QCOMPARE(Form1->OpenName_Label->Caption(), QStringLiteral("notes.txt"));
    QCOMPARE(Form1->SaveName_Label->Caption(), QStringLiteral("notes.raw"));
    QVERIFY(Snapshot::Take() == before);
    QCOMPARE(Form1->Memo1->Lines()->Text(), QStringLiteral("     3     4\n"));
    // The box comes after the listing, and Cancel shows none.
    const QList<guitest::Box> boxes = w.TakeBoxes();
    QCOMPARE(boxes.size(), 1);
    QVERIFY(boxes[0].text.startsWith(QStringLiteral("\"notes.txt\" was not opened")));
}

void tst_Open::failedLoads_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason");
    // The PNG and the BMP are encoded in memory, so the rows can use them whole, cut short or
    // under a misleading name.
    QByteArray png;
    {
        QBuffer buf(&png);
        buf.open(QIODevice::WriteOnly);
        QImageWriter(&buf, "png").write(testpics::Gray(4, 4, std::vector<std::uint8_t>(16, 9)));
    }
    QByteArray bmp;
    {
        QBuffer buf(&bmp);
        buf.open(QIODevice::WriteOnly);
        QImageWriter(&buf, "bmp").write(testpics::Gray(8, 8, std::vector<std::uint8_t>(64, 9)));
    }
    // The reason column repeats the name because the file is never written: failedLoads() skips
    // WriteBytes for it.
    QTest::newRow("missing file") << "gone.bmp" << QByteArray() << "gone.bmp";
    QTest::newRow("PNG named .bmp") << "x.bmp" << png << "not a BMP";
    QTest::newRow("empty file") << "empty.bmp" << QByteArray("") << "not a BMP";
    // Eight rows of eight pixels take at least 64 bytes, so dropping 20 from the end leaves the
    // header whole and cuts into the pixel rows.
    QTest::newRow("truncated") << "cut.bmp" << bmp.left(bmp.size() - 20) << "truncated";
    // This row and the next hold a valid BMP, so only the name can be at fault. They count as
    // failed loads with an error box and not, like ".jpg" or ".txt", as a refused extension with
    // an information box.
    QTest::newRow("unknown extension .bmpx") << "x.bmpx" << bmp << ".bmpx";
    QTest::newRow("no dot, begins with bmp") << "bmpfile" << bmp << "no extension";
}

void tst_Open::failedLoads()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    guitest::Windows w;
    // A good picture goes in first, so there are planes, a source picture and a listing that the
    // failure could damage.
    w.Open(testpics::SaveBmp(testpics::Gray(2, 1, {3, 4}), dir.filePath("good.bmp")));
    const auto before = Snapshot::Take();
    const QByteArray listing = testpics::ReadFile(dir.filePath("1.txt"));
    const QString path = dir.filePath(name);
    if (name != "gone.bmp")
        WriteBytes(path, bytes);
    w.Open(path);
    const auto boxes = w.TakeBoxes();
    QCOMPARE(boxes.size(), 1);
    QVERIFY(boxes[0].error);
    QCOMPARE(boxes[0].title, QStringLiteral("Vantorel"));
    QVERIFY2(boxes[0].text.contains(name) && boxes[0].text.contains(reason), qPrintable(boxes[0].text));
    QVERIFY(Snapshot::Take() == before);
    QCOMPARE(Form1->OpenName_Label->Caption(), name);
    // The memo is cleared by a failed load, but "1.txt" keeps the listing of the earlier picture,
    // and the label already names the file that failed.
    QVERIFY(Form1->Memo1->Lines()->Text().isEmpty());
    QCOMPARE(testpics::ReadFile(dir.filePath("1.txt")), listing);
    // The window goes on working.
    Form1->reset->click();
    // Reset fills the memo again from the picture that is still loaded, although the label names
    // another file.
    QCOMPARE(Form1->Memo1->Lines()->Text(), QStringLiteral("     3     4\n"));
}

void tst_Open::tooLargePicture()
{
    QTemporaryDir dir;
    guitest::Windows w;
    w.Open(testpics::SaveBmp(testpics::Gray(1, 1, {1}), dir.filePath("small.bmp")));
    const auto before = Snapshot::Take();
    // One column beyond the limit: 4096 x 4096 is 16777216 pixels, and 4097 x 4096 is 16781312.
    // The box must give both the size and the limit.
    WriteBytes(dir.filePath("huge.bmp"), testpics::BmpHeaderOnly(4097, 4096));
    w.Open(dir.filePath("huge.bmp"));
    const auto boxes = w.TakeBoxes();
    QCOMPARE(boxes.size(), 1);
    QVERIFY(boxes[0].error);
    QVERIFY2(boxes[0].text.contains("4097 x 4096") && boxes[0].text.contains("16777216"), qPrintable(boxes[0].text));
    QVERIFY(Snapshot::Take() == before);
}

void tst_Open::largerThanTheOldFixedPlane()
{
    QTemporaryDir dir;
    guitest::Windows w;
    w.Open(testpics::SaveBmp(testpics::RandomGray(640, 480, 3), dir.filePath("vga.bmp")));
    QVERIFY(w.TakeBoxes().isEmpty());
    QVERIFY(Bench.GrayPlane.size() >= std::size_t(640 * 480));
    const QByteArray listing = testpics::ReadFile(dir.filePath("1.txt"));
    // A line is 640 values of six characters and a CR LF, 3842 bytes, and 480 such lines make
    // 1844160. The exact size shows that no value overflowed its column and no row was lost.
    QCOMPARE(listing.size(), qsizetype(480 * (6 * 640 + 2)));
    QCOMPARE(listing.count("\r\n"), qsizetype(480));
    const auto levels = testpics::LevelsOf(testpics::RandomGray(640, 480, 3));
    // Skips 479 whole lines and 639 values to reach the last cell, which must be the last level of
    // the picture.
    QCOMPARE(listing.mid((479 * (6 * 640 + 2)) + 639 * 6, 6).trimmed().toInt(), int(levels.back()));
}

// A picture of 200000 x 1 pixels is within the pixel limit; its one line
// (1.2 MB of gray levels, 2 MB of coefficients) is longer than a piece of
// the listing's formatting.
void tst_Open::oneRowLongerThanAPiece()
{
    QTemporaryDir dir;
    const QImage picture = testpics::RandomGray(200000, 1, 11);
    guitest::Windows w;
    w.Open(testpics::SaveBmp(picture, dir.filePath("row.bmp")));
    QVERIFY(w.TakeBoxes().isEmpty());
    const std::vector<std::uint8_t> levels = testpics::LevelsOf(picture);
    const std::string gray = oracle::GrayListing(levels, 1, 200000, false);
    QVERIFY(testpics::ReadFile(dir.filePath("1.txt")) == QByteArray::fromStdString(gray));
    // The memo's text is one character shorter than the file: a single line ends in LF there and
    // in CR LF in the file, so 1200001 against 1200002.
    QCOMPARE(Form1->Memo1->Lines()->Text().size(), qsizetype(gray.size() - 1));

    Form1->HAAR->click();
    QVERIFY(w.TakeBoxes().isEmpty());
    reference::Bench model;
    model.capacity = std::size_t(512) * 512; // the window's smallest byte plane
    std::vector<std::uint32_t> colours;
    for (const std::uint8_t v : levels)
        colours.push_back(std::uint32_t(v) * 65793u);
    // The model takes rows before columns, the reverse of the width-first order used for pictures.
    model.Open(1, 200000, colours);
    model.Forward();
    // An empty string means that model and bench agree; otherwise the failure message carries the
    // difference itself.
    QCOMPARE(QString::fromStdString(reference::Difference(Bench, model)), QString());
    const std::string coef = oracle::CoefListing(model.coef, 1, 200000, false);
    QVERIFY(testpics::ReadFile(dir.filePath("1.txt")) == QByteArray::fromStdString(coef));
}

void tst_Open::secondLoadGivesFreshPlanes()
{
    QTemporaryDir dir;
    guitest::Windows w;
    w.Open(testpics::SaveBmp(testpics::RandomGray(8, 8, 1), dir.filePath("a.bmp")));
    // Two levels shrink the region to 2 x 2 and fill the plane with coefficients, so anything
    // carried over into the second picture would be visible.
    Form1->HAAR->click();
    Form1->HAAR->click();
    w.Open(testpics::SaveBmp(testpics::Gray(3, 2, {1, 2, 3, 4, 5, 6}), dir.filePath("b.bmp")));
    QCOMPARE(Bench.RegionRows, 2);
    QCOMPARE(Bench.RegionCols, 3);
    // A picture of two rows by three columns gives a plane of 4 x 6 cells: each level row is
    // followed by three zeros, and the last two rows are all zero.
    QCOMPARE(Bench.CoefPlane,
             (std::vector<float>{1, 2, 3, 0, 0, 0, 4, 5, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    QCOMPARE(Bench.GrayPlane.size() >= 6, true);
    QVERIFY(w.TakeBoxes().isEmpty());
}

void tst_Open::busyPointerOnlyWhileWorkRuns()
{
    QTemporaryDir dir;
    guitest::Windows w;
    // The picture is read after the dialog is confirmed: under the busy pointer.
    QList<int> whileLoading;
    // Replaces the picture loader with one that notes the pointer's shape at the moment of reading
    // and then does the real load. The value -1 marks a load without any override cursor.
    TPicture::RegisterLoader([&](const std::string& name) {
        const QCursor* c = QApplication::overrideCursor();
        whileLoading << (c ? int(c->shape()) : -1);
        return vantorel::LoadPictureFile(name);
    });
    w.Open(testpics::SaveBmp(testpics::Gray(2, 1, {3, 4}), dir.filePath("p.bmp")));
    // A list with a single entry shows two things: the file was read once, and the wait cursor was
    // set at that time.
    QCOMPARE(whileLoading, QList<int>{int(Qt::WaitCursor)});
    QVERIFY(!QApplication::overrideCursor());
    // Not while a dialog or a box waits: Cancel, a refused name and its
    // information box, a failed load and its error box.
    w.Open(QString());
    WriteBytes(dir.filePath("photo.png"), "png");
    w.Open(dir.filePath("photo.png"));
    WriteBytes(dir.filePath("bad.bmp"), "not a picture");
    w.Open(dir.filePath("bad.bmp"));
    // The refused name and the failed load give one box each; Cancel gives none.
    QCOMPARE(w.TakeBoxes().size(), 2);
    QCOMPARE(w.BusyPointerWhileWaiting(), 0);
    QVERIFY(!QApplication::overrideCursor());
}

void tst_Open::everyDialogWaitsWithoutTheBusyPointer_data()
{
    QTest::addColumn<QString>("way");
    QTest::addColumn<QStringList>("dialogs"); // the object names of the dialogs seen, in order
    QTest::newRow("Open image(O)") << "open" << QStringList{"OpenDialog"};
    QTest::newRow("a failed open's error box") << "bad" << QStringList{"OpenDialog", "ErrorBox"};
    QTest::newRow("Save picture as…") << "save" << QStringList{"SaveDialog"};
    // No goes back to the dialog (which the helper then cancels).
    QTest::newRow("the question before a file is replaced")
        << "replace" << QStringList{"SaveDialog", "QuestionBox", "SaveDialog"};
    QTest::newRow("a plot's Save as…") << "plot" << QStringList{"SaveDialog"};
    QTest::newRow("a plot's Save data as…") << "data" << QStringList{"SaveDialog"};
    QTest::newRow("Reference… and its refusal") << "reference" << QStringList{"OpenDialog", "MessageBox"};
    // Ctrl+G in the memo, a handler of its own, which waited under the busy pointer.
    QTest::newRow("Go to") << "goto" << QStringList{"GoToDialog"};
}

// Each dialog and box opens inside a handler (under the busy pointer) and
// waits for its user without it; the pointer is back to normal after.
void tst_Open::everyDialogWaitsWithoutTheBusyPointer()
{
    QFETCH(QString, way);
    QFETCH(QStringList, dialogs);
    QTemporaryDir dir;
    guitest::Windows w;
    w.Open(testpics::SaveBmp(testpics::RandomGray(8, 8, 3), dir.filePath("p.bmp")));
    Form1->HAAR->click();
    Form1->show->click();
    QVERIFY(w.TakeBoxes().isEmpty());
    // Fixes the starting point: the preparation above showed one dialog, and the final comparison
    // drops exactly that entry.
    QCOMPARE(w.DialogsSeen(), QStringList{"OpenDialog"});
    // The Go to dialog is not the helper's to answer: it is cancelled once
    // the helper has seen it, and the pointer is read then too.
    std::optional<bool> busyInGoTo;
    // The key press does not return until the dialog closes, so the dialog has to be closed from
    // within its own event loop, which is where this timer fires.
    QTimer goTo;
    goTo.setInterval(5);
    connect(&goTo, &QTimer::timeout, [&] {
        auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        // Waits until the helper has recorded the dialog. Rejecting it earlier could leave it out
        // of DialogsSeen().
        if (d && d->objectName() == QLatin1String("GoToDialog") && w.DialogsSeen().contains(d->objectName())) {
            busyInGoTo = QApplication::overrideCursor() != nullptr;
            d->reject();
        }
    });
    goTo.start();
    if (way == "open") {
        w.Open(QString());
    } else if (way == "bad") {
        WriteBytes(dir.filePath("bad.bmp"), "not a picture");
        w.Open(dir.filePath("bad.bmp"));
    } else if (way == "save" || way == "replace") {
        // The file must already exist for the replace case to raise the question. Its old content
        // also shows that neither way writes anything.
        WriteBytes(dir.filePath("show.png"), "old");
        // The prepared answer serves save dialogs as well: an empty string cancels, and a path is
        // confirmed.
        w.AnswerOpenDialog(way == "save" ? QString() : dir.filePath("show.png"));
        ShowPho->SavePictureAction->trigger();
        QCOMPARE(testpics::ReadFile(dir.filePath("show.png")), QByteArray("old"));
    } else if (way == "plot" || way == "data") {
        w.AnswerOpenDialog(QString());
        (way == "plot" ? LabForm->LabPlots->SaveCurveAs : LabForm->LabPlots->SaveHistogramData)->trigger();
    } else if (way == "reference") {
        w.AnswerOpenDialog(dir.filePath("photo.png"));
        LabForm->Reference->click();
    } else {
        QTest::keyClick(Form1->Memo1, Qt::Key_G, Qt::ControlModifier);
        QCOMPARE(busyInGoTo, std::optional<bool>(false));
    }
    // Dropping the first entry leaves the dialogs of the way under test, in the order they
    // appeared.
    QCOMPARE(w.DialogsSeen().mid(1), dialogs);
    QCOMPARE(w.BusyPointerWhileWaiting(), 0);
    QVERIFY(!QApplication::overrideCursor());
}

// A folder and a file whose names are not UTF-8: the dialog shows them with
// U+FFFD, yet the very files open, the listing goes beside them, and labels
// and messages show the names with U+FFFD.
void tst_Open::namesThatAreNotUtf8()
{
    QTemporaryDir dir;
    // The bytes FE and FF cannot occur in UTF-8. A hex escape takes in all hex digits that follow,
    // so the character after it must not be one; here it is a dot or the end of the string.
    const QByteArray folder = QFile::encodeName(dir.path()) + "/d\xfe", picture = folder + "/p\xff.bmp",
                     cut = folder + "/cut\xff.bmp";
    QVERIFY(::mkdir(folder.constData(), 0700) == 0);
    // QTemporaryDir cannot remove what Qt cannot name.
    struct Cleanup {
        QByteArray folder;
        // Runs on an early return from a failed check too, and before the QTemporaryDir declared
        // above it is destroyed. The files go first because rmdir removes only an empty folder;
        // unlinking one that was never written has no effect.
        ~Cleanup()
        {
            for (const char* name : {"/p\xff.bmp", "/cut\xff.bmp", "/1.txt"})
                ::unlink((folder + name).constData());
            ::rmdir(folder.constData());
        }
    } cleanup{folder};
    const QImage image = testpics::Gray(2, 2, {0, 7, 128, 255});
    const QByteArray bytes = testpics::ReadFile(testpics::SaveBmp(image, dir.filePath("plain.bmp")));
    for (const auto& [path, content] : {std::pair{picture, bytes}, std::pair{cut, bytes.chopped(3)}}) {
        // The C functions take the name as raw bytes, so the file gets precisely this name without
        // a conversion through QString.
        FILE* f = std::fopen(path.constData(), "wb");
        QVERIFY(f);
        QCOMPARE(std::fwrite(content.constData(), 1, std::size_t(content.size()), f), std::size_t(content.size()));
        QCOMPARE(std::fclose(f), 0);
    }

    guitest::Windows w;
    const QString shownFolder = dir.path() + QStringLiteral("/d\uFFFD");
    // This is the path as the dialog would show it. It does not name the file on disk, so opening
    // depends on finding the real bytes behind each U+FFFD.
    w.Open(shownFolder + QStringLiteral("/p\uFFFD.bmp"));
    const auto opened = w.TakeBoxes();
    // value(0) gives a default box when the list is empty, where indexing with [0] would be out of
    // range.
    QVERIFY2(opened.isEmpty(), qPrintable(opened.value(0).text));
    QCOMPARE(Form1->OpenName_Label->Caption(), QStringLiteral("p\uFFFD.bmp"));
    QCOMPARE(Form1->SaveName_Label->Caption(), QStringLiteral("p\uFFFD.raw"));
    QCOMPARE(Bench.GrayPlane[3], std::uint8_t(255));
    FILE* listing = std::fopen((folder + "/1.txt").constData(), "rb");
    QVERIFY2(listing, "1.txt is not beside the picture");
    char text[64] = {};
    // Two lines of 14 bytes make 28, so the buffer of 64 also has room for excess output, which
    // the comparison would then reject.
    const std::size_t got = std::fread(text, 1, sizeof text, listing);
    std::fclose(listing);
    QCOMPARE(QByteArray(text, qsizetype(got)), QByteArray("     0     7\r\n   128   255\r\n"));
    char cwd[4096] = {};
    QVERIFY(::getcwd(cwd, sizeof cwd));
    // The current folder is compared as bytes, because a QString could not tell the real name from
    // the one shown.
    QCOMPARE(QByteArray(cwd), folder);

    w.Open(shownFolder + QStringLiteral("/cut\uFFFD.bmp"));
    const auto boxes = w.TakeBoxes();
    QCOMPARE(boxes.size(), 1);
    // 2 x 2 at 8 bits: rows of 4 bytes, of which the last row needs 2.
    const quint32 pixelsAt = qFromLittleEndian<quint32>(bytes.constData() + 10);
    // The two padded rows take 8 bytes, of which 4 + 2 = 6 are needed. Removing 3 leaves 5, one
    // too few, while removing only 2 would still leave enough.
    QCOMPARE(boxes[0].text, QStringLiteral("Cannot load \"cut\uFFFD.bmp\": the file is truncated: its pixel data is short "
                                           "(6 bytes needed from byte %1 on, %2 found)")
                                .arg(pixelsAt)
                                .arg(bytes.size() - 3 - pixelsAt));
}

QTEST_MAIN(tst_Open)
#include "tst_open.moc"
