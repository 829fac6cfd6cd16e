// What vantorel-batch adds to the workbench: the listing after each step
// (to a file, to --out, to standard output) and the show= pictures are the
// reference model's, byte for byte; every failure is one line on standard
// error with its exit status and no stray file.
#include "support/ListingOracle.h"
#include "support/Pictures.h"
#include "support/Programs.h"
#include "support/ReferenceModel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <cmath>
#include <cstdio>
#include <map>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

using testprograms::Outcome;

// Runs vantorel-batch in `workDir` with no display of any kind: it must not need one.
Outcome RunBatch(const QStringList& args, const QString& workDir, const QString& stdoutFile = {})
{
    return testprograms::RunWithoutDisplay(QStringLiteral(VANTOREL_BATCH), args, workDir, stdoutFile);
}

// Runs vantorel-batch in `workDir` with arguments given as bytes, which a
// QString could not carry (names that are not UTF-8).
Outcome RunBatchBytes(const QList<QByteArray>& args, const QString& workDir)
{
    QTemporaryDir outputs;
    const QByteArray out = QFile::encodeName(outputs.filePath(QStringLiteral("out"))),
                     err = QFile::encodeName(outputs.filePath(QStringLiteral("err"))),
                     dir = QFile::encodeName(workDir), program = QByteArrayLiteral(VANTOREL_BATCH);
    std::vector<char*> argv{const_cast<char*>(program.constData())};
    for (const QByteArray& a : args)
        argv.push_back(const_cast<char*>(a.constData()));
    argv.push_back(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        const int o = ::open(out.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int e = ::open(err.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (o < 0 || e < 0 || ::dup2(o, STDOUT_FILENO) < 0 || ::dup2(e, STDERR_FILENO) < 0
            || ::chdir(dir.constData()) != 0)
            ::_exit(126);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return {};
    return {WEXITSTATUS(status), testpics::ReadFile(QFile::decodeName(out)), testpics::ReadFile(QFile::decodeName(err))};
}

// What the workbench leaves after each step, by the reference model: the
// listing after the open and after every step but "show", and the byte plane
// at each "show", painted v -> (v, v, v).
struct Trace {
    QList<QByteArray> listings;
    QList<QImage> planes;
};

Trace RunModel(const QImage& picture, const QStringList& ops, bool hex)
{
    Trace t;
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
    std::vector<std::uint32_t> colours;
    for (int y = 0; y < rgb.height(); ++y)
        for (int x = 0; x < rgb.width(); ++x) {
            const QRgb c = rgb.pixel(x, y);
            colours.push_back(std::uint32_t(qRed(c)) | std::uint32_t(qGreen(c)) << 8 | std::uint32_t(qBlue(c)) << 16);
        }
    reference::Bench m;
    m.Open(rgb.height(), rgb.width(), colours);
    const auto gray = [&] { t.listings << QByteArray::fromStdString(oracle::GrayListing(m.gray, m.H, m.W, hex)); };
    const auto coef = [&] { t.listings << QByteArray::fromStdString(oracle::CoefListing(m.coef, m.H, m.W, hex)); };
    gray();
    for (const QString& op : ops) {
        if (op == QLatin1String("haar")) {
            m.Forward();
            coef();
        } else if (op == QLatin1String("unhaar")) {
            if (!m.Inverse())
                qFatal("the sequence undoes a level that is not there");
            coef();
        } else if (op == QLatin1String("reset")) {
            m.Reset(colours);
            gray();
        } else {
            QImage plane(m.W, m.H, QImage::Format_ARGB32);
            for (int y = 0; y < m.H; ++y)
                for (int x = 0; x < m.W; ++x) {
                    const int v = m.gray[std::size_t(y) * std::size_t(m.W) + std::size_t(x)];
                    plane.setPixel(x, y, qRgb(v, v, v));
                }
            t.planes << plane;
        }
    }
    return t;
}

QStringList EntriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QImage Argb(const QImage& image)
{
    return image.convertToFormat(QImage::Format_ARGB32);
}

} // namespace

class tst_Batch : public QObject {
    Q_OBJECT
private slots:
    void sameAsTheModel_data();
    void sameAsTheModel();
    void reasons_data();
    void reasons();
    void failures_data();
    void failures();
    void help();
    void closedStandardOutput();
    void namesAreBytes();
    void bandsForTheEye_data();
    void bandsForTheEye();
};

void tst_Batch::sameAsTheModel_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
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
    QTest::newRow("1x1 hex, undo before any level")
        << 1 << 1 << QStringList{unhaar, show, haar, show} << true << false << true;
}

void tst_Batch::sameAsTheModel()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(QStringList, ops);
    QFETCH(bool, hex);
    QFETCH(bool, toOut);
    QFETCH(bool, bareName);

    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    for (const char* sub : {"pics", "out", "shows", "cwd"})
        QVERIFY(QDir(tmp.path()).mkdir(QString::fromLatin1(sub)));
    const QImage source = testpics::RandomGray(width, height, std::uint32_t(width * 1000 + height));
    const QString picture = testpics::SaveBmp(source, tmp.filePath(QStringLiteral("pics/p.bmp")));
    const QString pics = tmp.filePath(QStringLiteral("pics")), cwd = bareName ? pics : tmp.filePath(QStringLiteral("cwd"));
    const QString pictureArg = bareName ? QStringLiteral("p.bmp") : picture;

    const Trace gui = RunModel(source, ops, hex);

    const QStringList options = hex ? QStringList{QStringLiteral("--hex")} : QStringList{};

    // The listing after each step, one run per step through standard output.
    QStringList steps;
    int listed = 0;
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
    QCOMPARE(listed, gui.listings.size());
    QCOMPARE(EntriesOf(pics), QStringList{QStringLiteral("p.bmp")});

    // The whole sequence writing files; the pictures alternate PNG and BMP.
    QStringList args = options;
    if (toOut)
        args << QStringLiteral("--out") << tmp.filePath(QStringLiteral("out"));
    args << pictureArg;
    QStringList shows;
    for (const QString& op : ops) {
        if (op == QLatin1String("show")) {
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
    QCOMPARE(testpics::ReadFile(QDir(listingFolder).filePath(QStringLiteral("1.txt"))), gui.listings.last());
    const QStringList inPics = toOut ? QStringList{QStringLiteral("p.bmp")}
                                     : QStringList{QStringLiteral("1.txt"), QStringLiteral("p.bmp")};
    QCOMPARE(EntriesOf(pics), inPics);
    if (!bareName)
        QCOMPARE(EntriesOf(cwd), QStringList{});

    QCOMPARE(shows.size(), gui.planes.size());
    for (int i = 0; i < shows.size(); ++i) {
        const QImage written(shows[i]);
        QVERIFY2(!written.isNull(), qPrintable(shows[i]));
        QVERIFY(!written.hasAlphaChannel() || written.convertToFormat(QImage::Format_ARGB32) == Argb(written));
        QCOMPARE(Argb(written), gui.planes[i]);
    }
}

void tst_Batch::reasons_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("ops");
    QTest::addColumn<QString>("reason"); // the whole line after "vantorel-batch: "; {pic}: the picture's path
    QTest::addColumn<int>("listed");     // steps whose listing 1.txt then holds (-1: none)
    QTest::newRow("refused undo")
        << QByteArray() << QStringList{QStringLiteral("unhaar"), QStringLiteral("unhaar")}
        << QStringLiteral("\"{pic}\", operation 2 (unhaar): Nothing is left to undo: the region is already 8 rows "
                          "× 12 columns, and doubling it would make it larger than this 6 × 4 picture allows. "
                          "\"reset\" reads the picture again.")
        << 1;
    QTest::newRow("too large picture")
        << testpics::BmpHeaderOnly(4097, 4096) << QStringList{}
        << QStringLiteral("Cannot load \"{pic}\": the picture is 4097 x 4096 pixels (16781312 pixels); Vantorel opens "
                          "at most 16777216 pixels (4096 x 4096)")
        << -1;
    QTest::newRow("not a BMP inside") << QByteArray("not a picture at all") << QStringList{}
                                      << QStringLiteral("Cannot load \"{pic}\": not a BMP file") << -1;
    {
        // A kind that is not read says which, even with no pixels in the file.
        QByteArray rle24 = testpics::BmpHeaderOnly(6, 4);
        rle24[28] = 24;
        rle24[30] = 4;
        QTest::newRow("a kind that is not read")
            << rle24 << QStringList{}
            << QStringLiteral("Cannot load \"{pic}\": RLE24 compression (an OS/2 encoding), which Vantorel does not read")
            << -1;
    }
    {
        // libpng takes no side longer than 1000000 pixels; the picture is
        // refused as PNG before anything is written, and BMP is suggested.
        QByteArray tall = testpics::BmpHeaderOnly(1, 1000001);
        tall[28] = 24;
        tall.append(QByteArray(4 * 1000001, '\x30'));
        QTest::newRow("a PNG too tall")
            << tall << QStringList{QStringLiteral("show={dir}/t.png")}
            << QStringLiteral("operation 1 (show={dir}/t.png): Cannot write \"{dir}/t.png\": a PNG picture is at most "
                              "1000000 pixels wide and high, and this one is 1 x 1000001 pixels; write it as BMP instead "
                              "(show={dir}/t.bmp).")
            << 0;
    }
    // show= never replaces the picture being read, by its own name or another.
    QTest::newRow("show= the picture itself")
        << QByteArray() << QStringList{QStringLiteral("haar"), QStringLiteral("show={pic}")}
        << QStringLiteral("operation 2 (show={pic}): Cannot write \"{pic}\": it is the picture being read; give show= "
                          "another name.")
        << -1;
    QTest::newRow("show= the picture by another name")
        << QByteArray() << QStringList{QStringLiteral("show={dir}/../{name}/./a.bmp")}
        << QStringLiteral("operation 1 (show={dir}/../{name}/./a.bmp): Cannot write \"{dir}/../{name}/./a.bmp\": it is "
                          "the picture being read; give show= another name.")
        << -1;
}

// The reason of each failure, word for word, and the listing it leaves.
void tst_Batch::reasons()
{
    QFETCH(QByteArray, file);
    QFETCH(QStringList, ops);
    QFETCH(QString, reason);
    QFETCH(int, listed);
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QString picture = tmp.filePath(QStringLiteral("a.bmp"));
    const QImage source = testpics::RandomGray(6, 4);
    if (file.isEmpty())
        testpics::SaveBmp(source, picture);
    else
        QVERIFY(WriteFile(picture, file));

    const QByteArray before = testpics::ReadFile(picture);
    const auto expand = [&](QString& text) {
        text.replace(QStringLiteral("{pic}"), picture)
            .replace(QStringLiteral("{dir}"), tmp.path())
            .replace(QStringLiteral("{name}"), QFileInfo(tmp.path()).fileName());
    };
    for (QString& op : ops)
        expand(op);
    const Outcome r = RunBatch(QStringList{picture} + ops, tmp.path());
    QCOMPARE(r.status, 1);
    expand(reason);
    QCOMPARE(QString::fromUtf8(r.err), QStringLiteral("vantorel-batch: ") + reason + QLatin1Char('\n'));
    if (listed < 0)
        QVERIFY(!QFile::exists(tmp.filePath(QStringLiteral("1.txt"))));
    else if (file.isEmpty())
        QCOMPARE(testpics::ReadFile(tmp.filePath(QStringLiteral("1.txt"))),
                 RunModel(source, ops.mid(0, listed), false).listings.last());
    QCOMPARE(testpics::ReadFile(picture), before);
    QStringList left{QStringLiteral("a.bmp")};
    if (listed >= 0)
        left.prepend(QStringLiteral("1.txt"));
    QCOMPARE(EntriesOf(tmp.path()), left);
}

void tst_Batch::failures_data()
{
    QTest::addColumn<QStringList>("args"); // {dir}: the folder of the pictures
    QTest::addColumn<QString>("stdoutFile");
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("said"); // on standard error
    QTest::addColumn<QStringList>("added"); // files the run leaves in {dir}

    const QString a = QStringLiteral("{dir}/a.bmp");
    const QStringList none;
    const QStringList listing{QStringLiteral("1.txt")};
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
    row("--stdout with --out") << QStringList{"--stdout", "--out", "{dir}", a} << QString() << 2
                               << QStringList{"--stdout", "--out"} << none;

    // The picture.
    row("missing picture") << QStringList{"{dir}/missing.bmp"} << QString() << 1
                           << QStringList{"{dir}/missing.bmp", "no such file"} << none;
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
    row("refused undo, nothing on standard output") << QStringList{"--stdout", a, "unhaar", "unhaar"} << QString()
                                                    << 1 << QStringList{"operation 2 (unhaar)"} << none;

    // The outputs.
    row("--out is a file") << QStringList{"--out", "{dir}/file", a} << QString() << 1
                           << QStringList{"\"1.txt\" in the folder \"{dir}/file\"", "Not a directory"} << none;
    row("--out is missing") << QStringList{"--out", "{dir}/nowhere", a} << QString() << 1
                            << QStringList{"\"1.txt\" in the folder \"{dir}/nowhere\"", "No such file"} << none;
    row("show into a missing folder") << QStringList{a, "haar", "show={dir}/nowhere/r.png"} << QString() << 1
                                      << QStringList{"operation 2", "{dir}/nowhere/r.png"} << listing;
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
    QVERIFY(QFile::copy(dir + QStringLiteral("/a.bmp"), dir + QStringLiteral("/a.png")));
    QVERIFY(WriteFile(dir + QStringLiteral("/big.bmp"), testpics::BmpHeaderOnly(4097, 4096)));
    QVERIFY(WriteFile(dir + QStringLiteral("/junk.bmp"), "not a picture at all"));
    QVERIFY(WriteFile(dir + QStringLiteral("/file"), "a file, not a folder"));
    QVERIFY(QDir(dir).mkdir(QStringLiteral("sub.bmp")));
    const QStringList before = EntriesOf(dir);

    for (QString& arg : args)
        arg.replace(QStringLiteral("{dir}"), dir);
    const Outcome r = RunBatch(args, dir, stdoutFile);
    QCOMPARE(r.status, status);
    QCOMPARE(r.out, QByteArray());
    const QString err = QString::fromUtf8(r.err);
    QVERIFY2(err.startsWith(QStringLiteral("vantorel-batch: ")) && err.endsWith(QLatin1Char('\n'))
                 && err.count(QLatin1Char('\n')) == 1,
             qPrintable(err));
    for (QString s : said)
        QVERIFY2(err.contains(s.replace(QStringLiteral("{dir}"), dir)), qPrintable(err));
    QVERIFY2(!err.contains(QStringLiteral("memo")), qPrintable(err));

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
    for (const char* word : {"haar", "unhaar", "reset", "show=FILE", "bands=FILE", "--outlines", "--hex", "--out DIR", "--stdout", "1.txt",
                             "Exit status", "%10.2f", "Example", "closed pipe", "1000000 pixels"})
        QVERIFY2(r.out.contains(word), word);
    QCOMPARE(EntriesOf(tmp.path()), QStringList{});
}

// A reader that went away before the listing: the run ends with status 1,
// quietly, instead of dying by SIGPIPE.
void tst_Batch::closedStandardOutput()
{
    QTemporaryDir tmp;
    const QString picture = testpics::SaveBmp(testpics::RandomGray(7, 5), tmp.filePath(QStringLiteral("a.bmp")));
    int out[2], err[2];
    QVERIFY(::pipe(out) == 0 && ::pipe(err) == 0);
    ::close(out[0]);
    const QByteArray program = QByteArrayLiteral(VANTOREL_BATCH), path = QFile::encodeName(picture);
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(err[1], STDERR_FILENO);
        ::execl(program.constData(), program.constData(), "--stdout", path.constData(), "haar", nullptr);
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    QByteArray said;
    char buf[256];
    for (ssize_t n; (n = ::read(err[0], buf, sizeof buf)) > 0;)
        said.append(buf, n);
    ::close(err[0]);
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY2(WIFEXITED(status), "ended by a signal");
    QCOMPARE(WEXITSTATUS(status), 1);
    QCOMPARE(said, QByteArray());
}

// Names that are not UTF-8 are kept as bytes from the command line to the
// files; messages show them with U+FFFD, and say "Cannot load" once.
void tst_Batch::namesAreBytes()
{
    QTemporaryDir tmp;
    const QImage source = testpics::RandomGray(9, 6, 3);
    const QString dir = tmp.path();
    const QByteArray bad("bad\xff.bmp"), cut("cut\xfe.bmp"), show("s\xff.bmp");
    const QString good = testpics::SaveBmp(source, tmp.filePath(QStringLiteral("good.bmp")));
    const QByteArray bytes = testpics::ReadFile(good);
    QVERIFY(QFile::remove(good));
    const QByteArray folder = QFile::encodeName(dir) + '/';
    // QTemporaryDir cannot remove what Qt cannot name.
    struct Unlink {
        QList<QByteArray> paths;
        ~Unlink()
        {
            for (const QByteArray& p : paths)
                ::unlink(p.constData());
        }
    } cleanup{{folder + bad, folder + cut, folder + show}};
    for (const auto& [name, content] : {std::pair{bad, bytes}, std::pair{cut, bytes.chopped(5)}}) {
        FILE* f = std::fopen((folder + name).constData(), "wb");
        QVERIFY(f);
        QCOMPARE(std::fwrite(content.constData(), 1, std::size_t(content.size()), f), std::size_t(content.size()));
        QCOMPARE(std::fclose(f), 0);
    }

    Outcome r = RunBatchBytes({bad, QByteArrayLiteral("haar"), "show=" + show}, dir);
    QCOMPARE(r.err, QByteArray());
    QCOMPARE(r.status, 0);
    QCOMPARE(testpics::ReadFile(tmp.filePath(QStringLiteral("1.txt"))),
             RunModel(source, {QStringLiteral("haar")}, false).listings.last());
    struct stat st {};
    QVERIFY2(::stat((folder + show).constData(), &st) == 0, "show= did not write under the name's own bytes");

    // 9 x 6 at 8 bits: rows of 12 bytes, of which the last row needs 9.
    const quint32 pixelsAt = qFromLittleEndian<quint32>(bytes.constData() + 10);
    r = RunBatchBytes({folder + cut}, dir);
    QCOMPARE(r.status, 1);
    QCOMPARE(QString::fromUtf8(r.err),
             QStringLiteral("vantorel-batch: Cannot load \"%1/cut\uFFFD.bmp\": the file is truncated: its pixel data is "
                            "short (69 bytes needed from byte %2 on, %3 found)\n")
                 .arg(dir)
                 .arg(pixelsAt)
                 .arg(bytes.size() - 5 - pixelsAt));
    r = RunBatchBytes({QByteArray("gone\xff.bmp")}, dir);
    QCOMPARE(r.status, 1);
    QCOMPARE(QString::fromUtf8(r.err),
             QStringLiteral("vantorel-batch: Cannot load \"gone\uFFFD.bmp\": no such file or directory\n"));
}


void tst_Batch::bandsForTheEye_data()
{
    QTest::addColumn<int>("levels");
    QTest::addColumn<bool>("outlines");
    QTest::addColumn<bool>("forTheEye"); // bands= rather than show=
    QTest::newRow("bands=, no level") << 0 << false << true;
    QTest::newRow("bands=, one level") << 1 << false << true;
    QTest::newRow("bands=, three levels, odd halvings") << 3 << false << true;
    QTest::newRow("bands= --outlines, three levels") << 3 << true << true;
    QTest::newRow("show= --outlines, two levels") << 2 << true << false;
}

// bands= (and --outlines) against a computation of its own from the
// reference model's planes: each cell's band found by following the regions
// the levels worked on, each band's range, the mapping, the outlines where
// each level split its region, the region's last row and column. The
// picture's bands are too small for their names.
void tst_Batch::bandsForTheEye()
{
    QFETCH(int, levels);
    QFETCH(bool, outlines);
    QFETCH(bool, forTheEye);
    const int W = 26, H = 20;
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QImage source = testpics::RandomGray(W, H, 77);
    testpics::SaveBmp(source, tmp.filePath(QStringLiteral("p.bmp")));
    QStringList args;
    if (outlines)
        args << QStringLiteral("--outlines");
    args << QStringLiteral("p.bmp");
    for (int i = 0; i < levels; ++i)
        args << QStringLiteral("haar");
    args << (forTheEye ? QStringLiteral("bands=b.bmp") : QStringLiteral("show=b.bmp"));
    const Outcome r = RunBatch(args, tmp.path());
    QCOMPARE(r.err, QByteArray());
    QCOMPARE(r.status, 0);
    const QImage written(tmp.filePath(QStringLiteral("b.bmp")));
    QCOMPARE(written.size(), QSize(W, H));

    std::vector<std::uint32_t> colours;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const QRgb c = source.pixel(x, y);
            colours.push_back(std::uint32_t(qRed(c)) | std::uint32_t(qGreen(c)) << 8 | std::uint32_t(qBlue(c)) << 16);
        }
    reference::Bench m;
    m.Open(H, W, colours);
    std::vector<std::pair<int, int>> regions; // what each level worked on
    for (int i = 0; i < levels; ++i) {
        regions.push_back({m.rows, m.cols});
        m.Forward();
    }
    // A cell's band: (level, quarter 1 HL / 2 LH / 3 HH), (levels, 0) for the
    // means, (level, -1) for a row or column the level zeroed.
    const auto band = [&](int r, int c) -> std::pair<int, int> {
        for (int k = 0; k < levels; ++k) {
            const int hr = regions[std::size_t(k)].first / 2, hc = regions[std::size_t(k)].second / 2;
            if (r >= 2 * hr || c >= 2 * hc)
                return {k + 1, -1};
            if (r >= hr || c >= hc)
                return {k + 1, (c >= hc ? 1 : 0) + (r >= hr ? 2 : 0)};
        }
        return {levels, 0};
    };
    std::map<std::pair<int, int>, std::pair<double, double>> range;
    for (int r = 0; r < H; ++r)
        for (int c = 0; c < W; ++c) {
            const double v = m.C(r, c);
            auto [it, fresh] = range.try_emplace(band(r, c), v, v);
            it->second = {std::min(it->second.first, v), std::max(it->second.second, v)};
        }
    const auto eye = [&](int r, int c) {
        const auto b = band(r, c);
        const double v = m.C(r, c), lo = range[b].first, hi = range[b].second;
        if (b.second < 0)
            return 128;
        if (b.second == 0)
            return hi > lo ? int(std::round(255 * (v - lo) / (hi - lo))) : 128;
        const double most = std::max(-lo, hi);
        return most > 0 ? 128 + int(std::round(127 * v / most)) : 128;
    };
    for (int r = 0; r < H; ++r)
        for (int c = 0; c < W; ++c) {
            const int g = forTheEye ? eye(r, c) : m.gray[std::size_t(r * W + c)];
            QRgb want = qRgb(g, g, g);
            if (outlines)
                for (const auto& [rows, cols] : regions) {
                    const int hr = rows / 2, hc = cols / 2;
                    if (hr > 0 && hc > 0 && ((c == hc && r < 2 * hr) || (r == hr && c < 2 * hc)))
                        want = qRgb(255, 0, 0);
                }
            if (forTheEye && ((c == m.cols - 1 && r < m.rows) || (r == m.rows - 1 && c < m.cols)))
                want = qRgb(0, 255, 255);
            QVERIFY2(written.pixel(c, r) == want, qPrintable(QStringLiteral("row %1, column %2: %3, want %4")
                                                                 .arg(r)
                                                                 .arg(c)
                                                                 .arg(written.pixel(c, r), 0, 16)
                                                                 .arg(want, 0, 16)));
        }
}

QTEST_MAIN(tst_Batch)
#include "tst_batch.moc"
