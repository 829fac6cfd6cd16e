// "1.txt" when the file system refuses it: a read-only folder, the folder
// removed, a file-size limit, a full file system, a folder standing at
// "1.txt", and a symbolic link planted there. Each refusal is one error box
// naming the file and the reason; the previous "1.txt" and the memo stay as
// they were, and the program goes on working in a good folder.
#include "app/GetPixels.h"
#include "faults/FaultSupport.h"
#include "support/GuiTest.h"
#include "support/Pictures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <cstring>
#include <optional>

namespace {

enum class Fault { ReadOnlyFolder, FolderRemoved, FileSizeLimit, FullFileSystem, FolderAtListing };

void WriteText(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), bytes.size());
}

// The memo's text as "1.txt" holds it.
QByteArray MemoAsFile()
{
    return Form1->Memo1->Lines()->Text().replace(QLatin1Char('\n'), QLatin1String("\r\n")).toLatin1();
}

// A later open and level in a good folder work as usual.
void GoesOnInAGoodFolder(guitest::Windows& w)
{
    QTemporaryDir good;
    w.Open(testpics::SaveBmp(testpics::RandomGray(3, 2, 5), good.filePath("later.bmp")));
    Form1->HAAR->click();
    QVERIFY(w.TakeBoxes().isEmpty());
    QCOMPARE(Form1->OpenName_Label->Caption(), QStringLiteral("later.bmp"));
    QCOMPARE(testpics::ReadFile(good.filePath("1.txt")), MemoAsFile());
    QCOMPARE(Form1->Memo1->Lines()->Text().count(QLatin1Char('\n')), 2);
}

} // namespace

Q_DECLARE_METATYPE(Fault)

class tst_ListingFaults : public QObject {
    Q_OBJECT
private slots:
    void refusedWrite_data();
    void refusedWrite();
    void symbolicLinkIsReplaced_data();
    void symbolicLinkIsReplaced();
};

void tst_ListingFaults::refusedWrite_data()
{
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<bool>("byOpen"); // the listing of "Open image(O)", else of "HAAR"
    for (bool byOpen : {false, true}) {
        const char* click = byOpen ? "open" : "HAAR";
        QTest::addRow("read-only folder, %s", click) << Fault::ReadOnlyFolder << byOpen;
        if (!byOpen)
            QTest::addRow("folder removed after the open, %s", click) << Fault::FolderRemoved << byOpen;
        QTest::addRow("file-size limit, %s", click) << Fault::FileSizeLimit << byOpen;
        QTest::addRow("full file system, %s", click) << Fault::FullFileSystem << byOpen;
        QTest::addRow("folder named 1.txt, %s", click) << Fault::FolderAtListing << byOpen;
    }
}

void tst_ListingFaults::refusedWrite()
{
    QFETCH(Fault, fault);
    QFETCH(bool, byOpen);
    QTemporaryDir top;
    const QString dir = top.filePath(QStringLiteral("pictures"));
    QVERIFY(QDir().mkdir(dir));
    // Mounts go on the folder before anything is put in it.
    std::optional<faults::ReadOnlyFolder> readOnly;
    std::optional<faults::TmpfsMount> small;
    if (fault == Fault::ReadOnlyFolder) {
        readOnly.emplace(dir);
        if (!readOnly->whyNot().isEmpty())
            QSKIP(qPrintable(QStringLiteral("no read-only folder for root here: ") + readOnly->whyNot()));
    } else if (fault == Fault::FullFileSystem) {
        small.emplace(dir, 256 * 1024);
        if (!small->whyNot().isEmpty())
            QSKIP(qPrintable(QStringLiteral("no small file system to fill here: ") + small->whyNot()));
    }
    const QString picture = testpics::SaveBmp(testpics::RandomGray(16, 16, 3), dir + QStringLiteral("/p.bmp"));
    const QString listing = dir + QStringLiteral("/1.txt");

    guitest::Windows w;
    w.Open(picture);
    Form1->HAAR->click();
    QVERIFY(w.TakeBoxes().isEmpty());
    QByteArray previous = testpics::ReadFile(listing);
    QVERIFY(!previous.isEmpty());
    const QString memo = Form1->Memo1->Lines()->Text();
    const int regionRows = Bench.RegionRows, regionCols = Bench.RegionCols;

    int error = 0;
    std::optional<faults::FileSizeLimit> limit;
    switch (fault) {
    case Fault::ReadOnlyFolder:
        if (const QString why = readOnly->MakeReadOnly(); !why.isEmpty())
            QSKIP(qPrintable(QStringLiteral("the folder cannot be made read-only: ") + why));
        error = readOnly->error();
        break;
    case Fault::FolderRemoved:
        QVERIFY(QDir(dir).removeRecursively());
        previous.clear();
        error = ENOENT;
        break;
    case Fault::FileSizeLimit:
        error = EFBIG;
        break;
    case Fault::FullFileSystem:
        QVERIFY(small->FillUp());
        error = ENOSPC;
        break;
    case Fault::FolderAtListing:
        QVERIFY(QFile::remove(listing));
        QVERIFY(QDir().mkdir(listing));
        WriteText(listing + QStringLiteral("/kept.txt"), "kept\n");
        previous.clear();
        error = EISDIR;
        break;
    }

    if (fault == Fault::FileSizeLimit)
        limit.emplace(200); // far below the listing, above nothing else the click writes
    if (byOpen)
        w.Open(picture);
    else
        Form1->HAAR->click();
    limit.reset();

    const auto boxes = w.TakeBoxes();
    QCOMPARE(boxes.size(), 1);
    QVERIFY(boxes[0].error);
    QCOMPARE(boxes[0].title, QStringLiteral("Vantorel"));
    const QString reason = QString::fromLocal8Bit(std::strerror(error));
    QVERIFY2(boxes[0].text.contains(QLatin1String("1.txt")) && boxes[0].text.contains(reason),
             qPrintable(boxes[0].text + QStringLiteral(" (expected: ") + reason + QLatin1Char(')')));

    if (!previous.isEmpty())
        QCOMPARE(testpics::ReadFile(listing), previous);
    if (fault == Fault::FolderAtListing) {
        QVERIFY(QFileInfo(listing).isDir());
        QCOMPARE(testpics::ReadFile(listing + QStringLiteral("/kept.txt")), QByteArray("kept\n"));
    }
    if (fault != Fault::FolderRemoved)
        QCOMPARE(faults::LeftoverTemporaries(dir), QStringList());
    if (byOpen) {
        // The open emptied the memo before it loaded; the failed listing did not fill it.
        QCOMPARE(Form1->Memo1->Lines()->Text(), QString());
        QCOMPARE(Bench.RegionRows, 16);
    } else {
        QCOMPARE(Form1->Memo1->Lines()->Text(), memo);
        // The click ended at the listing, before it halved the region.
        QCOMPARE(Bench.RegionRows, regionRows);
        QCOMPARE(Bench.RegionCols, regionCols);
    }
    GoesOnInAGoodFolder(w);
}

void tst_ListingFaults::symbolicLinkIsReplaced_data()
{
    QTest::addColumn<QString>("target"); // "file", "missing" or "folder"
    QTest::newRow("link to a file elsewhere") << "file";
    QTest::newRow("dangling link") << "missing";
    QTest::newRow("link to a folder") << "folder";
}

void tst_ListingFaults::symbolicLinkIsReplaced()
{
    QFETCH(QString, target);
    QTemporaryDir dir, elsewhere;
    const QString listing = dir.filePath(QStringLiteral("1.txt"));
    const QString linked = elsewhere.filePath(QStringLiteral("precious"));
    if (target == QLatin1String("file"))
        WriteText(linked, "precious\n");
    else if (target == QLatin1String("folder"))
        QVERIFY(QDir().mkdir(linked));

    guitest::Windows w;
    w.Open(testpics::SaveBmp(testpics::RandomGray(4, 3, 9), dir.filePath(QStringLiteral("p.bmp"))));
    QVERIFY(QFile::remove(listing));
    QVERIFY(QFile::link(linked, listing));
    Form1->HAAR->click();

    QVERIFY(w.TakeBoxes().isEmpty());
    const QFileInfo info(listing);
    QVERIFY(!info.isSymLink());
    QVERIFY(info.isFile());
    QCOMPARE(testpics::ReadFile(listing), MemoAsFile());
    QCOMPARE(Form1->Memo1->Lines()->Text().count(QLatin1Char('\n')), 3);
    // The link's target is untouched.
    if (target == QLatin1String("file"))
        QCOMPARE(testpics::ReadFile(linked), QByteArray("precious\n"));
    else if (target == QLatin1String("folder"))
        QCOMPARE(QDir(linked).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    else
        QVERIFY(!QFileInfo::exists(linked));
    QCOMPARE(QDir(elsewhere.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).size(),
             target == QLatin1String("missing") ? 0 : 1);
}

QTEST_MAIN(tst_ListingFaults)
#include "tst_listing_faults.moc"
