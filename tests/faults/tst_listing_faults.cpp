// "1.txt" when the file system refuses it: a read-only folder, the folder
// removed, a file-size limit, a full file system, a folder standing at
// "1.txt", and a symbolic link planted there; through the window and
// vantorel-batch. The numbers are never lost: the memo shows the listing
// all the same, and the click goes on as it would have; one error box per
// click names the file, its folder and the reason, and speaks of an earlier
// "1.txt" only when there is one, which stays as it was. vantorel-batch says
// the same in one line, with the options that get the numbers elsewhere.
#include "app/MainWindow.h"
#include "faults/FaultSupport.h"
#include "support/GuiTest.h"
#include "support/ListingOracle.h"
#include "support/Pictures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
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

// The listing of the plane that the last click listed, as the memo shows it.
QString MemoOfGray()
{
    return QString::fromStdString(oracle::GrayListing(Bench.GrayPlane, Bench.ImageHeight, Bench.ImageWidth, false))
        .replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

QString MemoOfCoef()
{
    return QString::fromStdString(oracle::CoefListing(Bench.CoefPlane, Bench.ImageHeight, Bench.ImageWidth, false))
        .replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

// The start of a refusal's text: the name and the folder ("" : the current
// folder, which cannot be named).
QString CannotWriteIn(const QString& folder)
{
    return folder.isEmpty() ? QStringLiteral("Cannot write \"1.txt\" in the current folder: ")
                            : QStringLiteral("Cannot write \"1.txt\" in the folder \"%1\": ").arg(folder);
}

const QString AlreadyThere = QStringLiteral(" The \"1.txt\" already there is left as it was.");

enum class Unwritable { ReadOnlyFolder, FullFileSystem };

// A folder that refuses a new "1.txt" once Close() has been called: it is
// made read-only, or the small file system it is becomes full. Files put in
// it before Close() stay readable.
class UnwritableFolder {
public:
    UnwritableFolder(Unwritable kind, const QString& folder) : kind_(kind)
    {
        if (kind == Unwritable::ReadOnlyFolder)
            readOnly_.emplace(folder);
        else
            small_.emplace(folder, 256 * 1024);
    }
    // Empty, or why the folder cannot be had here.
    QString whyNot() const { return readOnly_ ? readOnly_->whyNot() : small_->whyNot(); }
    QString Close()
    {
        if (readOnly_)
            return readOnly_->MakeReadOnly();
        return small_->FillUp() ? QString() : QStringLiteral("the small file system did not fill up");
    }
    int error() const { return readOnly_ ? readOnly_->error() : ENOSPC; }
    // The window's advice after "not saved".
    QString advice() const
    {
        return kind_ == Unwritable::ReadOnlyFolder
                   ? QStringLiteral("; to save listings, open the picture from a folder you can write to")
                   : QString();
    }

private:
    Unwritable kind_;
    std::optional<faults::ReadOnlyFolder> readOnly_;
    std::optional<faults::TmpfsMount> small_;
};

struct BatchRun {
    int status = -1;
    QByteArray out, err;
};

BatchRun RunBatch(const QStringList& args, const QString& workDir)
{
    QProcess p;
    p.setWorkingDirectory(workDir);
    p.start(QStringLiteral(VANTOREL_BATCH), args);
    if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit)
        return {-1, {}, p.readAllStandardError()};
    return {p.exitCode(), p.readAllStandardOutput(), p.readAllStandardError()};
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
Q_DECLARE_METATYPE(Unwritable)

class tst_ListingFaults : public QObject {
    Q_OBJECT
private slots:
    void refusedWrite_data();
    void refusedWrite();
    void unwritableFromTheStart_data();
    void unwritableFromTheStart();
    void symbolicLinkIsReplaced_data();
    void symbolicLinkIsReplaced();
    // Last: under ThreadSanitizer, a process that has started a child with
    // QProcess (which clones it, sharing its memory) can start no thread
    // after it, and the windows start threads.
    void batchInUnwritableFolder_data();
    void batchInUnwritableFolder();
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
    const int regionRows = Bench.RegionRows, regionCols = Bench.RegionCols;
    QString folder = QFileInfo(dir).canonicalFilePath();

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
        folder.clear(); // the current folder is gone: it has no name to show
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
    const QString said = CannotWriteIn(folder) + QString::fromLocal8Bit(std::strerror(error)) + QLatin1Char('.')
                         + (fault == Fault::FolderRemoved ? QString() : AlreadyThere);
    QVERIFY2(boxes[0].text.startsWith(said), qPrintable(boxes[0].text + QStringLiteral(" (expected: ") + said + QLatin1Char(')')));
    QVERIFY2(boxes[0].text.contains(QStringLiteral("not saved")), qPrintable(boxes[0].text));

    if (!previous.isEmpty())
        QCOMPARE(testpics::ReadFile(listing), previous);
    if (fault == Fault::FolderAtListing) {
        QVERIFY(QFileInfo(listing).isDir());
        QCOMPARE(testpics::ReadFile(listing + QStringLiteral("/kept.txt")), QByteArray("kept\n"));
    }
    if (fault != Fault::FolderRemoved)
        QCOMPARE(faults::LeftoverTemporaries(dir), QStringList());
    // The memo shows the numbers that the file could not take, and the click
    // went on as in a good folder: the level's region is halved.
    if (byOpen) {
        QCOMPARE(Form1->Memo1->Lines()->Text(), MemoOfGray());
        QCOMPARE(Bench.RegionRows, 16);
    } else {
        QCOMPARE(Form1->Memo1->Lines()->Text(), MemoOfCoef());
        QCOMPARE(Bench.RegionRows, regionRows / 2);
        QCOMPARE(Bench.RegionCols, regionCols / 2);
    }
    GoesOnInAGoodFolder(w);
}

void tst_ListingFaults::unwritableFromTheStart_data()
{
    QTest::addColumn<Unwritable>("kind");
    QTest::newRow("read-only folder") << Unwritable::ReadOnlyFolder;
    QTest::newRow("full file system") << Unwritable::FullFileSystem;
}

// A picture in a folder that never took a "1.txt" (a shared folder, a
// read-only stick, a full disk): every click shows the same numbers and
// leaves the same workbench as in a good folder, with one box per click
// that lists, naming the folder and saying nothing of an earlier file.
void tst_ListingFaults::unwritableFromTheStart()
{
    QFETCH(Unwritable, kind);
    QTemporaryDir top;
    const QString dir = top.filePath(QStringLiteral("pictures")), good = top.filePath(QStringLiteral("good"));
    QVERIFY(QDir().mkdir(dir) && QDir().mkdir(good));
    UnwritableFolder unwritable(kind, dir);
    if (!unwritable.whyNot().isEmpty())
        QSKIP(qPrintable(QStringLiteral("no such folder here: ") + unwritable.whyNot()));
    const QImage picture = testpics::RandomGray(16, 8, 5);
    testpics::SaveBmp(picture, dir + QStringLiteral("/p.bmp"));
    testpics::SaveBmp(picture, good + QStringLiteral("/p.bmp"));
    if (const QString why = unwritable.Close(); !why.isEmpty())
        QSKIP(qPrintable(QStringLiteral("the folder cannot be made to refuse a file: ") + why));

    struct Step {
        QString memo;
        int rows, cols;
        QList<guitest::Box> boxes;
    };
    guitest::Windows w;
    const auto clicks = [&](const QString& folder) {
        QList<Step> steps;
        const auto record = [&] {
            steps.append({Form1->Memo1->Lines()->Text(), Bench.RegionRows, Bench.RegionCols, w.TakeBoxes()});
        };
        w.Open(folder + QStringLiteral("/p.bmp"));
        record();
        for (TButton* button : {Form1->HAAR, Form1->HAAR, Form1->_HAAR, Form1->reset, Form1->show}) {
            button->click();
            record();
        }
        return steps;
    };
    const QList<Step> want = clicks(good);
    const QList<Step> got = clicks(dir);

    const QString said = CannotWriteIn(QFileInfo(dir).canonicalFilePath())
                         + QString::fromLocal8Bit(std::strerror(unwritable.error()))
                         + QStringLiteral(". The listing is shown here but is not saved") + unwritable.advice()
                         + QLatin1Char('.');
    QCOMPARE(got.size(), want.size());
    for (int i = 0; i < got.size(); ++i) {
        const QByteArray at = "click " + QByteArray::number(i);
        QVERIFY2(got[i].memo == want[i].memo, at.constData());
        QVERIFY2(!got[i].memo.isEmpty(), at.constData());
        QVERIFY2(got[i].rows == want[i].rows && got[i].cols == want[i].cols, at.constData());
        QVERIFY2(want[i].boxes.isEmpty(), at.constData());
        const bool lists = i + 1 < got.size(); // all but "show"
        QVERIFY2(got[i].boxes.size() == (lists ? 1 : 0), at.constData());
        if (lists) {
            QVERIFY2(got[i].boxes[0].error, at.constData());
            QCOMPARE(got[i].boxes[0].text, said);
        }
    }
    QVERIFY(!QFileInfo::exists(dir + QStringLiteral("/1.txt")));
    QCOMPARE(faults::LeftoverTemporaries(dir), QStringList());
}

void tst_ListingFaults::batchInUnwritableFolder_data()
{
    QTest::addColumn<Unwritable>("kind");
    QTest::addColumn<bool>("previous"); // an earlier "1.txt" is there
    QTest::addColumn<bool>("bareName"); // the picture named from its own folder, else from another
    QTest::newRow("read-only folder, bare name") << Unwritable::ReadOnlyFolder << false << true;
    QTest::newRow("read-only folder, earlier 1.txt, from elsewhere") << Unwritable::ReadOnlyFolder << true << false;
    QTest::newRow("full file system, from elsewhere") << Unwritable::FullFileSystem << false << false;
    QTest::newRow("full file system, earlier 1.txt, bare name") << Unwritable::FullFileSystem << true << true;
}

// vantorel-batch in a folder that refuses "1.txt": one line naming the
// folder and the reason, an earlier file only when there is one, and the two
// options that get the numbers all the same; and those options do.
void tst_ListingFaults::batchInUnwritableFolder()
{
    QFETCH(Unwritable, kind);
    QFETCH(bool, previous);
    QFETCH(bool, bareName);
    QTemporaryDir top;
    const QString dir = top.filePath(QStringLiteral("pictures")), good = top.filePath(QStringLiteral("good")),
                  out = top.filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkdir(dir) && QDir().mkdir(good) && QDir().mkdir(out));
    UnwritableFolder unwritable(kind, dir);
    if (!unwritable.whyNot().isEmpty())
        QSKIP(qPrintable(QStringLiteral("no such folder here: ") + unwritable.whyNot()));
    const QImage picture = testpics::RandomGray(9, 5, 8);
    testpics::SaveBmp(picture, dir + QStringLiteral("/p.bmp"));
    testpics::SaveBmp(picture, good + QStringLiteral("/p.bmp"));
    const QByteArray earlier = "an earlier listing\r\n";
    if (previous)
        WriteText(dir + QStringLiteral("/1.txt"), earlier);
    if (const QString why = unwritable.Close(); !why.isEmpty())
        QSKIP(qPrintable(QStringLiteral("the folder cannot be made to refuse a file: ") + why));

    const QStringList ops{QStringLiteral("haar"), QStringLiteral("haar")};
    const BatchRun inGood = RunBatch(QStringList{QStringLiteral("p.bmp")} + ops, good);
    QCOMPARE(inGood.status, 0);
    const QByteArray listing = testpics::ReadFile(good + QStringLiteral("/1.txt"));

    const QString pictureArg = bareName ? QStringLiteral("p.bmp") : dir + QStringLiteral("/p.bmp");
    const QString cwd = bareName ? dir : good;
    const BatchRun r = RunBatch(QStringList{pictureArg} + ops, cwd);
    QCOMPARE(r.status, 1);
    QCOMPARE(r.out, QByteArray());
    const QString said = QStringLiteral("vantorel-batch: ") + CannotWriteIn(QFileInfo(dir).canonicalFilePath())
                         + QString::fromLocal8Bit(std::strerror(unwritable.error())) + QLatin1Char('.')
                         + (previous ? AlreadyThere : QString())
                         + QStringLiteral(" Write it into another folder with --out DIR, or to standard output "
                                          "with --stdout.\n");
    QCOMPARE(QString::fromUtf8(r.err), said);
    if (previous)
        QCOMPARE(testpics::ReadFile(dir + QStringLiteral("/1.txt")), earlier);
    else
        QVERIFY(!QFileInfo::exists(dir + QStringLiteral("/1.txt")));
    QCOMPARE(faults::LeftoverTemporaries(dir), QStringList());

    // What the line suggests gets the numbers.
    const BatchRun toStdout = RunBatch(QStringList{QStringLiteral("--stdout"), pictureArg} + ops, cwd);
    QCOMPARE(toStdout.status, 0);
    QVERIFY(toStdout.out == listing);
    const BatchRun toOut = RunBatch(QStringList{QStringLiteral("--out"), out, pictureArg} + ops, cwd);
    QCOMPARE(toOut.status, 0);
    QVERIFY(testpics::ReadFile(out + QStringLiteral("/1.txt")) == listing);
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
