// The disk reports an error at the very end of writing "1.txt": fsync() or
// close() fails with EIO, after every byte was handed over. The write is
// reported as failed with that reason, the earlier "1.txt" (if any) stays
// byte for byte, and no temporary file is left, whether the temporary file
// was anonymous or had a name. In the window, the click shows the numbers
// and says the file was not saved.
#include "app/MainWindow.h"
#include "faults/FaultSupport.h"
#include "faults/FlushFault.h"
#include "faults/OpenFault.h"
#include "output/AtomicFile.h"
#include "support/GuiTest.h"
#include "support/ListingOracle.h"
#include "support/Pictures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <optional>

// Lets the enum be a column of the QTest data tables below.
Q_DECLARE_METATYPE(faults::FlushCall)

namespace {

// Hidden entries are listed too, since the named temporary files start with a dot; sorting by name
// lets the result be compared with a fixed list.
QStringList EntriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

void WriteText(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), bytes.size());
}

// The armed folder is compared with the link target in /proc/self/fd, which has symbolic links
// resolved. A folder given through a link would never match, and the fault would not fire.
QByteArray Canonical(const QString& folder)
{
    return QFile::encodeName(QFileInfo(folder).canonicalFilePath());
}

} // namespace

class tst_FlushFaults : public QObject {
    Q_OBJECT
private slots:
    // Runs after every data row, also when a check returned early, so that a fault still armed
    // cannot hit a later row.
    void cleanup() { faults::ResetFlushFault(); }
    void reportedAndOldFileKept_data();
    void reportedAndOldFileKept();
    void windowShowsTheNumbers_data();
    void windowShowsTheNumbers();
};

void tst_FlushFaults::reportedAndOldFileKept_data()
{
    QTest::addColumn<faults::FlushCall>("call");
    QTest::addColumn<bool>("named");    // the temporary file has a name while it is written
    QTest::addColumn<bool>("previous"); // an earlier "1.txt" is there
    // Two calls, two kinds of temporary file and two starting states give 8 rows, such as "fsync,
    // anonymous temporary, earlier file".
    for (const auto call : {faults::FlushCall::Fsync, faults::FlushCall::Close})
        for (const bool named : {false, true})
            for (const bool previous : {true, false})
                QTest::addRow("%s, %s temporary, %s", call == faults::FlushCall::Fsync ? "fsync" : "close",
                              named ? "named" : "anonymous", previous ? "earlier file" : "no earlier file")
                    << call << named << previous;
}

void tst_FlushFaults::reportedAndOldFileKept()
{
    QFETCH(faults::FlushCall, call);
    QFETCH(bool, named);
    QFETCH(bool, previous);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("1.txt"));
    const QByteArray earlier = "     1     2\r\n";
    if (previous)
        WriteText(path, earlier);

    faults::RefuseAnonymousFiles(named);
    // Armed only after WriteText: closing that file in the same folder would otherwise use up a
    // Close fault, which fires once.
    faults::FailNextFlush(call, Canonical(dir.path()), EIO);
    std::optional<vantorel::WriteFailure> failure;
    try {
        vantorel::WriteFileAtomically(QFile::encodeName(path).toStdString(), std::string(100000, '7'));
    } catch (const vantorel::WriteFailure& e) {
        // The exception is kept and checked later, so that the refusal of anonymous files is
        // lifted first.
        failure = e;
    }
    // cleanup() does not undo this, and a failing check below returns from the test at once, so it
    // has to come before them.
    faults::RefuseAnonymousFiles(false);

    // Tells a fault that was never reached apart from an error that was reached but swallowed.
    QVERIFY2(faults::FlushFailed(), "the write made no such call on its file");
    QVERIFY2(failure, "the disk's error was not reported");
    QCOMPARE(failure->Error(), EIO);
    QVERIFY2(QString::fromStdString(failure->what()).contains(QString::fromLocal8Bit(std::strerror(EIO))),
             failure->what());
    // With no earlier file there is nothing to keep, so the failure must say false then.
    QCOMPARE(failure->PreviousKept(), previous);
    if (previous) {
        QCOMPARE(testpics::ReadFile(path), earlier);
        QCOMPARE(EntriesOf(dir.path()), QStringList{QStringLiteral("1.txt")});
    } else {
        // Not even a "1.txt" may appear: the new content must not take its name after the error.
        QCOMPARE(EntriesOf(dir.path()), QStringList());
    }
}

void tst_FlushFaults::windowShowsTheNumbers_data()
{
    QTest::addColumn<faults::FlushCall>("call");
    QTest::newRow("fsync") << faults::FlushCall::Fsync;
    QTest::newRow("close") << faults::FlushCall::Close;
}

void tst_FlushFaults::windowShowsTheNumbers()
{
    QFETCH(faults::FlushCall, call);
    QTemporaryDir dir;
    const QString listing = dir.filePath(QStringLiteral("1.txt"));
    guitest::Windows w;
    w.Open(testpics::SaveBmp(testpics::RandomGray(12, 6, 4), dir.filePath(QStringLiteral("p.bmp"))));
    // Opening the picture has to pass without a message; it also writes the "1.txt" that the
    // failed write must later leave alone.
    QVERIFY(w.TakeBoxes().isEmpty());
    const QByteArray earlier = testpics::ReadFile(listing);

    // Armed after the opening, so that the listing written by the HAAR click meets the fault and
    // not the one written by the opening.
    faults::FailNextFlush(call, Canonical(dir.path()), EIO);
    Form1->HAAR->click();
    QVERIFY(faults::FlushFailed());

    const auto boxes = w.TakeBoxes();
    QCOMPARE(boxes.size(), 1);
    QVERIFY(boxes[0].error);
    // Both texts go into one arg() call, which fills the places in a single pass: a percent sign
    // in the folder's name cannot be taken for a place.
    QCOMPARE(boxes[0].text, QStringLiteral("Cannot write \"1.txt\" in the folder \"%1\": %2. The \"1.txt\" already "
                                           "there is left as it was. The listing is shown here but is not saved.")
                                .arg(QFileInfo(dir.path()).canonicalFilePath(),
                                     QString::fromLocal8Bit(std::strerror(EIO))));
    QCOMPARE(testpics::ReadFile(listing), earlier);
    QCOMPARE(EntriesOf(dir.path()), (QStringList{QStringLiteral("1.txt"), QStringLiteral("p.bmp")}));
    // The expected listing is built from the plane in memory, 6 rows of 12 columns. Its lines end
    // in CR LF and the memo's text in LF alone, so the ends are converted before comparing.
    const std::string coef = oracle::CoefListing(Bench.CoefPlane, 6, 12, false);
    QCOMPARE(Form1->Memo1->Lines()->Text(),
             QString::fromStdString(coef).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    // The transform stands although saving failed: one level halves the 6 rows to 3.
    QCOMPARE(Bench.RegionRows, 3);
}

QTEST_MAIN(tst_FlushFaults)
#include "tst_flush_faults.moc"
