// vantorel-batch against the main window: the same clicks give the same
// "1.txt" byte for byte and the same pictures, and every failure is one line
// on standard error with its exit status and no stray file.
#include "app/GetPixels.h"
#include "app/Show.h"
#include "support/GuiTest.h"
#include "support/Pictures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

namespace {

// One finished run of the program. The -1 stays when the run crashed or could not be started; it
// matches neither 0, 1 nor 2, the statuses the tests expect, so such a run fails its test at the
// status comparison.
struct Outcome {
    int status = -1;
    QByteArray out;
    QByteArray err;
};

// Runs vantorel-batch in `workDir` with no display of any kind: it must not need one.
Outcome RunBatch(const QStringList& args, const QString& workDir, const QString& stdoutFile = {})
{
    // The arguments go to the program as a list with no shell between, so a name with spaces or
    // quotes arrives as it is. The environment is copied from this test's own, which may name a
    // platform plugin for its windows; the three variables are taken out so that the child does
    // not inherit them.
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        env.remove(QString::fromLatin1(name));
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(workDir);
    // With the output sent to a file, QProcess has nothing to read back, so `out` is empty in the
    // Outcome whatever the program wrote.
    if (!stdoutFile.isEmpty())
        p.setStandardOutputFile(stdoutFile);
    p.start(QStringLiteral(VANTOREL_BATCH), args);
    // -1 means no time limit here: a slow run is waited for, not cut off. The wait also returns
    // false when the program could not be started, so that case ends in the same status -1 as a
    // crash.
    if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit)
        return {-1, {}, p.readAllStandardError()};
    return {p.exitCode(), p.readAllStandardOutput(), p.readAllStandardError()};
}

// What the main window leaves after each click: the listing after the open
// and after every click but "show", and the picture of each "show".
struct Trace {
    // One entry longer than the number of clicks other than "show", because the open comes first.
    // The ops haar, show, unhaar give three listings, one picture and one plane. `pictures` and
    // `planes` grow together, so one index serves both.
    QList<QByteArray> listings;
    QList<QImage> pictures;
    QList<QImage> planes; // the byte plane at each "show", painted v -> (v, v, v)
    QList<guitest::Box> boxes;
};

// Drives the real window inside this process and reads the results from the globals Form1, ShowPho
// and Bench. The listing is expected beside the picture, so the caller must give each trace a
// folder of its own, or "1.txt" would mix with the batch's.
Trace RunWindows(const QString& picture, const QStringList& ops, bool hex)
{
    Trace t;
    const QString listing = QFileInfo(picture).dir().filePath(QStringLiteral("1.txt"));
    guitest::Windows w;
    // Set before the open, because the open already writes a listing, and that first one is
    // compared too.
    if (hex)
        Form1->Radio2->setChecked(true);
    w.Open(picture);
    // Read at once, as the next click may write the same file again.
    t.listings << testpics::ReadFile(listing);
    for (const QString& op : ops) {
        if (op == QLatin1String("haar")) {
            Form1->HAAR->click();
        } else if (op == QLatin1String("unhaar")) {
            Form1->_HAAR->click();
        } else if (op == QLatin1String("reset")) {
            Form1->reset->click();
        } else {
            // The last branch takes whatever is not one of the three names above, so a misspelt
            // operation in a data row would click "show" here without an error.
            Form1->show->click();
            // The viewer's picture is at least 1024 x 1024; the result is its top-left corner.
            t.pictures << ShowPho->Image2->Picture()->Image().copy(0, 0, Bench.ImageWidth, Bench.ImageHeight);
            QImage plane(Bench.ImageWidth, Bench.ImageHeight, QImage::Format_ARGB32);
            for (int y = 0; y < plane.height(); ++y)
                for (int x = 0; x < plane.width(); ++x) {
                    // The plane is stored row by row, ImageWidth bytes to a row: in a picture 5
                    // wide, pixel x = 2, y = 1 is byte 1 * 5 + 2 = 7. The index is computed in
                    // size_t, not int.
                    const int v = Bench.GrayPlane.at(std::size_t(y) * std::size_t(plane.width()) + std::size_t(x));
                    plane.setPixel(x, y, qRgb(v, v, v));
                }
            t.planes << plane;
            // Skips the reading of the listing below; a "show" adds no entry there, and the step
            // loop in sameAsWindows counts on that.
            continue;
        }
        t.listings << testpics::ReadFile(listing);
    }
    t.boxes = w.TakeBoxes();
    return t;
}

// Hidden and system entries are included so that a stray temporary file shows up as well. The
// order is by name, which lets callers compare the result with a sorted list directly.
QStringList EntriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// False when the file cannot be opened or takes fewer bytes than given. The file is closed on
// return, so a program started afterwards finds the contents in place.
bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// QImage's comparison treats images of different formats as different even when the pixels look
// alike. A gray PNG or BMP may load in another format than the trace uses, so both sides are
// brought to one first.
QImage Argb(const QImage& image)
{
    return image.convertToFormat(QImage::Format_ARGB32);
}

} // namespace

// QtTest runs the slots in the order declared and calls a "_data" slot first to fill the rows of
// the test it is named after. Q_OBJECT in a .cpp file needs the include of the .moc file at the
// end.
class tst_Batch : public QObject {
    Q_OBJECT
private slots:
    void sameAsWindows_data();
    void sameAsWindows();
    void sameMessagesAsWindows_data();
    void sameMessagesAsWindows();
    void failures_data();
    void failures();
    void help();
};

void tst_Batch::sameAsWindows_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    // A "show" here carries no file name; sameAsWindows makes one up for each when it builds the
    // command line.
    QTest::addColumn<QStringList>("ops");
    QTest::addColumn<bool>("hex");
    QTest::addColumn<bool>("toOut"); // --out DIR instead of the picture's folder
    QTest::addColumn<bool>("bareName"); // the picture named relative to the current folder

    const QString haar = QStringLiteral("haar"), unhaar = QStringLiteral("unhaar"), reset = QStringLiteral("reset"),
                  show = QStringLiteral("show");
    QTest::newRow("5x3 open only, bare name") << 5 << 3 << QStringList{} << false << false << true;
    QTest::newRow("5x3 hex, levels past the picture and back")
        << 5 << 3 << QStringList{haar, show, haar, show, unhaar, unhaar, show, reset, show} << true << false << false;
    QTest::newRow("64x48 three levels and back, --out")
        << 64 << 48 << QStringList{haar, haar, haar, show, unhaar, unhaar, unhaar, show} << false << true << false;
    QTest::newRow("300x200 hex, reset between levels")
        << 300 << 200 << QStringList{haar, haar, show, reset, show, unhaar, haar, show} << true << false << false;
    QTest::newRow("17x1 down to no rows")
        << 17 << 1 << QStringList{haar, haar, haar, show, unhaar, unhaar, show} << false << false << false;
    // One "unhaar" with no level done is accepted, so this row must run without a message. Only a
    // second one right after it is refused, which the failure tests cover.
    QTest::newRow("1x1 hex, undo before any level")
        << 1 << 1 << QStringList{unhaar, show, haar, show} << true << false << true;
}

void tst_Batch::sameAsWindows()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(QStringList, ops);
    QFETCH(bool, hex);
    QFETCH(bool, toOut);
    QFETCH(bool, bareName);

    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    // The window works in "gui" and the batch in "pics", so their listings stay apart. "cwd" is a
    // current folder unrelated to the picture, where nothing may appear.
    for (const char* sub : {"gui", "pics", "out", "shows", "cwd"})
        QVERIFY(QDir(tmp.path()).mkdir(QString::fromLatin1(sub)));
    const QImage source = testpics::RandomGray(width, height, std::uint32_t(width * 1000 + height));
    const QString guiPicture = testpics::SaveBmp(source, tmp.filePath(QStringLiteral("gui/p.bmp")));
    const QString picture = testpics::SaveBmp(source, tmp.filePath(QStringLiteral("pics/p.bmp")));
    const QString pics = tmp.filePath(QStringLiteral("pics")), cwd = bareName ? pics : tmp.filePath(QStringLiteral("cwd"));
    const QString pictureArg = bareName ? QStringLiteral("p.bmp") : picture;

    const Trace gui = RunWindows(guiPicture, ops, hex);
    // A message box would mean that a step was refused; these rows hold accepted steps only.
    QCOMPARE(gui.boxes.size(), 0);

    const QStringList options = hex ? QStringList{QStringLiteral("--hex")} : QStringList{};

    // The listing after each step, one run per step through standard output.
    QStringList steps;
    int listed = 0;
    // Step -1 is the open alone. For haar, show, unhaar the runs get no operation, then haar, then
    // haar unhaar, and are compared with listings 0, 1 and 2. Each run starts again from the
    // picture, so a difference points at the step just added.
    for (int i = -1; i < ops.size(); ++i) {
        if (i >= 0 && ops[i] == QLatin1String("show"))
            continue;
        if (i >= 0)
            steps << ops[i];
        const Outcome r = RunBatch(options + QStringList{QStringLiteral("--stdout"), pictureArg} + steps, cwd);
        QCOMPARE(r.err, QByteArray());
        QCOMPARE(r.status, 0);
        QVERIFY2(r.out == gui.listings.at(listed), qPrintable(QStringLiteral("after step %1").arg(i + 1)));
        ++listed;
    }
    // Guards against a window listing that no run was compared with.
    QCOMPARE(listed, gui.listings.size());
    // With --stdout no "1.txt" may be written. This has to be checked before the next run, which
    // may put one in this folder.
    QCOMPARE(EntriesOf(pics), QStringList{QStringLiteral("p.bmp")});

    // The whole sequence writing files; the pictures alternate PNG and BMP.
    QStringList args = options;
    if (toOut)
        args << QStringLiteral("--out") << tmp.filePath(QStringLiteral("out"));
    args << pictureArg;
    QStringList shows;
    for (const QString& op : ops) {
        if (op == QLatin1String("show")) {
            // The size is taken before the name is added, so the names run s0.png, s1.bmp, s2.png.
            shows << tmp.filePath(QStringLiteral("shows/s%1.%2").arg(shows.size()).arg(shows.size() % 2 ? "bmp" : "png"));
            args << QStringLiteral("show=") + shows.last();
        } else {
            args << op;
        }
    }
    const Outcome r = RunBatch(args, cwd);
    QCOMPARE(r.err, QByteArray());
    QCOMPARE(r.status, 0);
    QCOMPARE(r.out, QByteArray());
    const QString listingFolder = toOut ? tmp.filePath(QStringLiteral("out")) : pics;
    // The file holds what the last step left, so only the window's last listing can be compared
    // with it.
    QCOMPARE(testpics::ReadFile(QDir(listingFolder).filePath(QStringLiteral("1.txt"))), gui.listings.last());
    const QStringList inPics = toOut ? QStringList{QStringLiteral("p.bmp")}
                                     : QStringList{QStringLiteral("1.txt"), QStringLiteral("p.bmp")};
    QCOMPARE(EntriesOf(pics), inPics);
    // With a bare name the current folder is "pics" itself, which has just been checked.
    if (!bareName)
        QCOMPARE(EntriesOf(cwd), QStringList{});

    // Equal counts are needed before the loop, which uses one index for both lists.
    QCOMPARE(shows.size(), gui.pictures.size());
    for (int i = 0; i < shows.size(); ++i) {
        const QImage written(shows[i]);
        QVERIFY2(!written.isNull(), qPrintable(shows[i]));
        // The file is held against the raw bytes of the plane first and then against what the
        // viewer painted, so a mismatch tells which of the two differs. The planes are made as
        // ARGB32 and need no conversion.
        QCOMPARE(Argb(written), gui.planes[i]);
        QCOMPARE(Argb(written), Argb(gui.pictures[i]));
    }
}

void tst_Batch::sameMessagesAsWindows_data()
{
    // Empty bytes stand for a good picture, which the test makes itself; other bytes are written
    // as the picture file unchanged.
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("ops");
    QTest::newRow("refused undo") << QByteArray() << QStringList{QStringLiteral("unhaar"), QStringLiteral("unhaar")};
    QTest::newRow("too large picture") << testpics::BmpHeaderOnly(4097, 4096) << QStringList{};
    QTest::newRow("not a BMP inside") << QByteArray("not a picture at all") << QStringList{};
}

// The reason each failure gives is the main window's, and the listing the
// failure leaves is the same.
void tst_Batch::sameMessagesAsWindows()
{
    QFETCH(QByteArray, file);
    QFETCH(QStringList, ops);
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    QVERIFY(QDir(tmp.path()).mkpath(QStringLiteral("gui")));
    QVERIFY(QDir(tmp.path()).mkpath(QStringLiteral("pics")));
    const QString guiPicture = tmp.filePath(QStringLiteral("gui/a.bmp"));
    const QString picture = tmp.filePath(QStringLiteral("pics/a.bmp"));
    if (file.isEmpty()) {
        // Two separate calls, so the comparison of the listings below relies on RandomGray giving
        // the same pixels for the same arguments.
        testpics::SaveBmp(testpics::RandomGray(6, 4), guiPicture);
        testpics::SaveBmp(testpics::RandomGray(6, 4), picture);
    } else {
        QVERIFY(WriteFile(guiPicture, file));
        QVERIFY(WriteFile(picture, file));
    }

    const Trace gui = RunWindows(guiPicture, ops, false);
    QCOMPARE(gui.boxes.size(), 1);
    const Outcome r = RunBatch(QStringList{picture} + ops, tmp.path());
    QCOMPARE(r.status, 1);
    // The window shows the bare name, the batch the name as given.
    QString reason = gui.boxes[0].text;
    // The quotes are part of the search, so only the quoted name is replaced by the quoted full
    // path. A message that does not name the picture stays as it is.
    reason.replace(QStringLiteral("\"a.bmp\""), QStringLiteral("\"%1\"").arg(picture));
    // Contained, not equal: the batch puts its own name, and for an operation its number, around
    // the reason.
    QVERIFY2(QString::fromUtf8(r.err).contains(reason), qPrintable(QString::fromUtf8(r.err) + QStringLiteral(" / ") + reason));
    QCOMPARE(testpics::ReadFile(tmp.filePath(QStringLiteral("pics/1.txt"))),
             testpics::ReadFile(tmp.filePath(QStringLiteral("gui/1.txt"))));
}

void tst_Batch::failures_data()
{
    // The temporary folder does not exist yet when the rows are made, so {dir} stands for it until
    // failures() fills it in, both in the arguments and in the expected words.
    QTest::addColumn<QStringList>("args"); // {dir}: the folder of the pictures
    QTest::addColumn<QString>("stdoutFile");
    // 2 for a command line that cannot be used, 1 for a run that was started and then failed.
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("said"); // on standard error
    QTest::addColumn<QStringList>("added"); // files the run leaves in {dir}

    const QString a = QStringLiteral("{dir}/a.bmp");
    const QStringList none;
    const QStringList listing{QStringLiteral("1.txt")};
    // The reference in the return type is needed: a plain auto would return by value, and
    // QTestData cannot be copied.
    const auto row = [](const char* name) -> QTestData& { return QTest::newRow(name); };

    // Usage errors: found before the picture is opened, so nothing is written.
    row("no arguments") << QStringList{} << QString() << 2 << QStringList{"no picture"} << none;
    row("unknown option") << QStringList{"--bogus", a} << QString() << 2 << QStringList{"--bogus"} << none;
    row("--out without a folder") << QStringList{a, "--out"} << QString() << 2 << QStringList{"--out"} << none;
    row("unknown operation after good ones") << QStringList{a, "haar", "blur"} << QString() << 2
                                             << QStringList{"\"blur\""} << none;
    row("show without a file") << QStringList{a, "show="} << QString() << 2 << QStringList{"show="} << none;
    row("show as another kind of picture") << QStringList{a, "show={dir}/r.jpg"} << QString() << 2
                                           << QStringList{"r.jpg", ".png"} << none;
    // The folder given exists, so the pair of options is the only thing left to refuse.
    row("--stdout with --out") << QStringList{"--stdout", "--out", "{dir}", a} << QString() << 2
                               << QStringList{"--stdout", "--out"} << none;

    // The picture.
    row("missing picture") << QStringList{"{dir}/missing.bmp"} << QString() << 1
                           << QStringList{"{dir}/missing.bmp", "No such file"} << none;
    row("not a BMP inside") << QStringList{"{dir}/junk.bmp"} << QString() << 1 << QStringList{"{dir}/junk.bmp"}
                            << none;
    row("refused extension") << QStringList{"{dir}/a.png", "haar"} << QString() << 1
                             << QStringList{"{dir}/a.png", ".bmp"} << none;
    row("too large") << QStringList{"{dir}/big.bmp"} << QString() << 1 << QStringList{"{dir}/big.bmp", "4097"}
                     << none;
    row("picture is a folder") << QStringList{"{dir}/sub.bmp"} << QString() << 1 << QStringList{"{dir}/sub.bmp"}
                               << none;

    // The operations.
    row("refused undo") << QStringList{a, "unhaar", "haar", "unhaar", "unhaar"} << QString() << 1
                        << QStringList{"{dir}/a.bmp", "operation 4 (unhaar)"} << listing;
    // The open and operation 1 succeed, yet standard output must stay empty, so the listing may go
    // out only once the whole run has succeeded.
    row("refused undo, nothing on standard output") << QStringList{"--stdout", a, "unhaar", "unhaar"} << QString()
                                                    << 1 << QStringList{"operation 2 (unhaar)"} << none;

    // The outputs.
    row("--out is a file") << QStringList{"--out", "{dir}/file", a} << QString() << 1
                           << QStringList{"{dir}/file/1.txt", "Not a directory"} << none;
    row("--out is missing") << QStringList{"--out", "{dir}/nowhere", a} << QString() << 1
                            << QStringList{"{dir}/nowhere/1.txt", "No such file"} << none;
    // A "show" counts as an operation too, hence number 2. The failure does not take back the
    // listing.
    row("show into a missing folder") << QStringList{a, "haar", "show={dir}/nowhere/r.png"} << QString() << 1
                                      << QStringList{"operation 2", "{dir}/nowhere/r.png"} << listing;
    // Opening /dev/full works on Linux, but writing to it fails as on a full disk, so the program
    // has to notice the failed write itself.
    row("standard output full") << QStringList{"--stdout", a, "haar"} << QStringLiteral("/dev/full") << 1
                                << QStringList{"standard output"} << none;
}

void tst_Batch::failures()
{
    QFETCH(QStringList, args);
    QFETCH(QString, stdoutFile);
    QFETCH(int, status);
    QFETCH(QStringList, said);
    QFETCH(QStringList, added);
    if (!stdoutFile.isEmpty() && !QFileInfo::exists(stdoutFile))
        QSKIP("no such device here");

    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QString dir = tmp.path();
    testpics::SaveBmp(testpics::RandomGray(7, 5), dir + QStringLiteral("/a.bmp"));
    // The contents are those of the good BMP, so the "refused extension" row can fail only because
    // of the name.
    QVERIFY(QFile::copy(dir + QStringLiteral("/a.bmp"), dir + QStringLiteral("/a.png")));
    QVERIFY(WriteFile(dir + QStringLiteral("/big.bmp"), testpics::BmpHeaderOnly(4097, 4096)));
    QVERIFY(WriteFile(dir + QStringLiteral("/junk.bmp"), "not a picture at all"));
    QVERIFY(WriteFile(dir + QStringLiteral("/file"), "a file, not a folder"));
    QVERIFY(QDir(dir).mkdir(QStringLiteral("sub.bmp")));
    // Taken after the last input is in place and before the run, so what differs later is the
    // run's doing.
    const QStringList before = EntriesOf(dir);

    for (QString& arg : args)
        arg.replace(QStringLiteral("{dir}"), dir);
    const Outcome r = RunBatch(args, dir, stdoutFile);
    QCOMPARE(r.status, status);
    QCOMPARE(r.out, QByteArray());
    const QString err = QString::fromUtf8(r.err);
    // Three checks make it one line: the program's name at the start, a newline at the end, and no
    // other newline between.
    QVERIFY2(err.startsWith(QStringLiteral("vantorel-batch: ")) && err.endsWith(QLatin1Char('\n'))
                 && err.count(QLatin1Char('\n')) == 1,
             qPrintable(err));
    // `s` is a copy because replace() changes it in place and hands back the changed string for
    // the search.
    for (QString s : said)
        QVERIFY2(err.contains(s.replace(QStringLiteral("{dir}"), dir)), qPrintable(err));
    QVERIFY2(!err.contains(QStringLiteral("memo")), qPrintable(err));

    // An added "1.txt" is appended last but belongs before "a.bmp", so the list is sorted as
    // EntriesOf sorts. Equality also shows that no input was removed.
    QStringList after = before + added;
    after.sort();
    QCOMPARE(EntriesOf(dir), after);
}

void tst_Batch::help()
{
    QTemporaryDir tmp;
    const Outcome r = RunBatch({QStringLiteral("--help")}, tmp.path());
    QCOMPARE(r.status, 0);
    QCOMPARE(r.err, QByteArray());
    // "%10.2f" is looked for as literal text: the help must show the number format itself, not a
    // number printed with it.
    for (const char* word : {"haar", "unhaar", "reset", "show=FILE", "--hex", "--out DIR", "--stdout", "1.txt",
                             "Exit status", "%10.2f", "Example"})
        QVERIFY2(r.out.contains(word), word);
    QCOMPARE(EntriesOf(tmp.path()), QStringList{});
}

// Creates the application object before the tests run; RunWindows needs it, as the main window
// lives in this process.
QTEST_MAIN(tst_Batch)
#include "tst_batch.moc"
