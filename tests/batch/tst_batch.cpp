// What vantorel-batch adds to the workbench: the listing after each step
// (to a file, to --out, to standard output) and the show= pictures are the
// reference model's, byte for byte; every failure is one line on standard
// error with its exit status and no stray file.
#include "support/ListingOracle.h"
#include "support/Pictures.h"
#include "support/Programs.h"
#include "support/ReferenceModel.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <fcntl.h>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

using testprograms::Outcome;

// Runs vantorel-batch in `workDir` with no display of any kind: it must not need one.
Outcome RunBatch(const QStringList& args, const QString& workDir, const QString& stdoutFile = {})
{
    // The program runs without a display server, and an empty `stdoutFile` leaves standard output
    // to be read back from `Outcome::out`. A caller that names a file, such as /dev/full or one in
    // its own temporary folder, looks at that file or at the exit status instead.
    return testprograms::RunWithoutDisplay(QStringLiteral(VANTOREL_BATCH), args, workDir, stdoutFile);
}

// Runs vantorel-batch in `workDir` with arguments given as bytes, which a
// QString could not carry (names that are not UTF-8).
Outcome RunBatchBytes(const QList<QByteArray>& args, const QString& workDir)
{
    // The child's two streams go to files in a temporary folder of their own, not to pipes: the
    // parent can then simply wait, as no pipe can fill up and block the child. As they lie outside
    // `workDir`, a listing of that folder does not show them.
    QTemporaryDir outputs;
    // All paths are turned into bytes before the fork, so that the child makes nothing but plain
    // system calls on memory that is ready.
    const QByteArray out = QFile::encodeName(outputs.filePath(QStringLiteral("out"))),
                     err = QFile::encodeName(outputs.filePath(QStringLiteral("err"))),
                     dir = QFile::encodeName(workDir), program = QByteArrayLiteral(VANTOREL_BATCH);
    // The pointers borrow from `program` and `args`, which both outlive the `execv` in the child.
    // The cast is needed as `execv` takes `char* const[]`; it does not write to the strings.
    std::vector<char*> argv{const_cast<char*>(program.constData())};
    for (const QByteArray& a : args)
        argv.push_back(const_cast<char*>(a.constData()));
    // `execv` finds the end of the arguments by this null pointer.
    argv.push_back(nullptr);
    const pid_t child = ::fork();
    // The child leaves by `execv` or by `_exit`, which skips the exit handlers and buffered output
    // copied from the test process. Status 126 means that its streams or folder could not be set
    // up, 127 that the program could not be started; the tests expect 0 or 1, so both show up as
    // failures.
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
    // A failed fork or a death by signal gives a default `Outcome`, without any captured text.
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return {};
    // The files are read after `waitpid`, so they are complete, and before `outputs` goes out of
    // scope and removes them.
    return {WEXITSTATUS(status), testpics::ReadFile(QFile::decodeName(out)), testpics::ReadFile(QFile::decodeName(err))};
}

// What the workbench leaves after each step, by the reference model: the
// listing after the open and after every step but "show", and the byte plane
// at each "show", painted v -> (v, v, v).
struct Trace {
    // Entry 0 is the listing after the open. A "show" adds no entry, so haar, show, haar gives
    // three listings, and callers must count the steps in the same way.
    QList<QByteArray> listings;
    // One picture for each "show", in the order of the sequence.
    QList<QImage> planes;
};

// A picture's colour values, row by row.
std::vector<std::uint32_t> ColoursOf(const QImage& picture)
{
    // Red goes into the lowest byte, then green, then blue: the pixel (1, 2, 3) becomes 0x030201.
    // The model is opened and reset with values in this layout, in row order from the top.
    std::vector<std::uint32_t> colours;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb c = picture.pixel(x, y);
            colours.push_back(std::uint32_t(qRed(c)) | std::uint32_t(qGreen(c)) << 8 | std::uint32_t(qBlue(c)) << 16);
        }
    return colours;
}

// Replays `ops` on the reference model and collects what the program should write. An operation
// other than "haar", "unhaar" and "reset" ends in the last branch and is taken as a "show", so
// callers pass these four words alone. `Open` takes the height before the width.
Trace RunModel(const QImage& picture, const QStringList& ops, bool hex)
{
    Trace t;
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
    const std::vector<std::uint32_t> colours = ColoursOf(rgb);
    reference::Bench m;
    m.Open(rgb.height(), rgb.width(), colours);
    // Which of the two listings a step gives depends on the step: the gray plane after the open
    // and after a reset, the coefficients after a level or an undo. haar, reset thus lists gray,
    // coefficients, gray.
    const auto gray = [&] { t.listings << QByteArray::fromStdString(oracle::GrayListing(m.gray, m.H, m.W, hex)); };
    const auto coef = [&] { t.listings << QByteArray::fromStdString(oracle::CoefListing(m.coef, m.H, m.W, hex)); };
    gray();
    for (const QString& op : ops) {
        if (op == QLatin1String("haar")) {
            m.Forward();
            coef();
        } else if (op == QLatin1String("unhaar")) {
            // A refused undo is a mistake in the test's own sequence, so the run stops here
            // instead of comparing with a listing that stands for nothing. An undo before the
            // first level is not refused: the region of a 6 x 4 picture grows to 8 rows by 12
            // columns, and the second such undo is the one turned down.
            if (!m.Inverse())
                qFatal("the sequence undoes a level that is not there");
            coef();
        } else if (op == QLatin1String("reset")) {
            m.Reset(colours);
            gray();
        } else {
            // The plane is built as ARGB32, the format to which the written pictures are converted
            // too, since `QImage` counts two images of different formats as different.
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
    // Hidden and system entries are included so that a leftover temporary file with a leading dot,
    // a pipe, a socket or a dangling link is seen as well. The order is by name, which callers
    // rely on when they compare with a list such as "1.txt", "p.bmp".
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

bool WriteFile(const QString& path, const QByteArray& bytes)
{
    // Answers false when the file cannot be opened or takes fewer bytes than given; callers wrap
    // the call in `QVERIFY`.
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// The operations as the message of an unknown one lists them from the
// program's table: "haar", ..., "histogram=BAND:FILE".
QStringList OperationsOfTheTable(const QString& workDir)
{
    // The picture "p.bmp" need not exist: an unknown operation is a usage error, found before the
    // picture is opened, with status 2.
    const Outcome r = RunBatch({QStringLiteral("p.bmp"), QStringLiteral("nothing-known")}, workDir);
    const QString err = QString::fromUtf8(r.err);
    const QString head = QStringLiteral("(the operations are ");
    // The list runs up to the first closing parenthesis after the heading, so this reading holds
    // as long as no operation's name contains one.
    const qsizetype from = err.indexOf(head), to = err.indexOf(QLatin1Char(')'), from);
    // On an unexpected message the answer is an empty list. The caller must check the size, or its
    // loop over the operations would pass without testing one.
    if (r.status != 2 || from < 0 || to < 0)
        return {};
    QString list = err.mid(from + head.size(), to - from - head.size());
    // Makes the last separator like the others: "haar, unhaar and reset" becomes "haar, unhaar,
    // reset" and splits into three names.
    list.replace(QStringLiteral(" and "), QStringLiteral(", "));
    return list.split(QStringLiteral(", "));
}

QImage Argb(const QImage& image)
{
    // A picture read from PNG or BMP may come back indexed or without alpha. One common format
    // makes `==` compare the colours and not the storage.
    return image.convertToFormat(QImage::Format_ARGB32);
}


// A number as the lab's CSV files write it: the shortest text that reads
// back to the same double, from the standard library.
QByteArray Shortest(double value)
{
    // The shortest form of a double takes at most 24 characters, so 32 are enough. `to_chars`
    // writes no closing zero, which is why the length comes from the returned pointer. 1.5 gives
    // "1.5", a whole 40 gives "40".
    char text[32];
    return QByteArray(text, int(std::to_chars(text, text + sizeof text, value).ptr - text));
}

double Psnr(double mse)
{
    // For errors above 0; the rows without an error spell out "inf" by hand. An error of 1.5 gives
    // 10 * log10(65025 / 1.5), about 46.37. The result is compared as text with all its digits, so
    // even a change in the order of the operations can show.
    return 10 * std::log10(255.0 * 255.0 / mse);
}

// The lab's worked example, 4 x 4, made from the coefficients of its one
// level so that every number comes out whole: each 2 x 2 block a b / c d
// gives the mean (a+b+c+d)/4, HL (a-b+c-d)/4, LH (a+b-c-d)/4 and HH
// (a-b-c+d)/4:
//   LL1 120  80    HL1  20   2    LH1  40 -40    HH1 -20  20
//       100  60        -20  20          1   0         20  -1
const std::vector<std::uint8_t> WorkedExample{160, 160, 62,  18, //
                                              120, 40,  102, 138, //
                                              101, 101, 79,  41, //
                                              59,  139, 81,  39};

// The model's plane after `levels` levels of a picture whose sizes halve
// exactly each time: its details are every cell but the last level's
// means, and level k's bands lie in the block of height >> (k - 1) rows.
struct LabModel {
    // A reference to the caller's model: each change made here is made to the caller's plane, and
    // later `Forward` or `Inverse` calls work on it.
    reference::Bench& m;
    // Must be the number of levels the model has gone through when a method is called; it does not
    // follow later levels. Both sizes must be divisible by 2 that many times, or the shifts below
    // would miss the rows and columns left over.
    int levels;

    // With no level the block of means is the whole picture, so no cell is a detail and the loops
    // below change nothing. With three levels of a 16 x 16 picture the means are the 2 x 2 cells
    // at the top left, which leaves 252 details.
    bool IsDetail(int r, int c) const { return r >= m.H >> levels || c >= m.W >> levels; }
    // The level whose bands hold detail (r, c): the last whose block holds it.
    int LevelOf(int r, int c) const
    {
        // In a 16 x 16 picture with three levels, the cell in row 0, column 3 lies inside the 8 x
        // 8 and the 4 x 4 block, so k goes 1, 2, 3 and stops at `levels`. Row 9, column 0 is
        // outside the 8 x 8 block and stays at 1. Asked for a mean, this would answer the last
        // level.
        int k = 1;
        while (k < levels && r < m.H >> k && c < m.W >> k)
            ++k;
        return k;
    }
    // The weight a detail's magnitude is ranked by: 2^level on the
    // orthonormal scale (PyWavelets' coefficients), 1 on the listed one.
    double RankOf(int r, int c, bool orthonormal) const { return orthonormal ? std::ldexp(1.0, LevelOf(r, c)) : 1.0; }
    // Hands out the position and a reference to the cell, so that `f` can rank a detail by its
    // level and also overwrite it.
    template <class F> void ForEachDetailAt(F&& f)
    {
        for (int r = 0; r < m.H; ++r)
            for (int c = 0; c < m.W; ++c)
                if (IsDetail(r, c))
                    f(r, c, m.C(r, c));
    }
    template <class F> void ForEachDetail(F&& f)
    {
        for (int r = 0; r < m.H; ++r)
            for (int c = 0; c < m.W; ++c)
                if (IsDetail(r, c))
                    f(m.C(r, c));
    }
    // A magnitude equal to `t` stays, as the comparison is strict: at 20.5 a detail of -20.5 is
    // kept and one of 20.25 goes. What goes becomes a plain +0.
    void Hard(double t)
    {
        ForEachDetail([t](float& v) { v = std::fabs(v) < t ? 0.0f : v; });
    }
    // The details that stay move towards 0 by `t`: at 7.25 a detail of -10 becomes -2.75, and one
    // of 7 becomes 0.
    void Soft(double t)
    {
        ForEachDetail([t](float& v) {
            // The subtraction is done in double and rounded to float once, at the end. The zero is
            // written out because `copysign` would give -0 for a small negative detail, which
            // printf's %f shows with a minus sign.
            const double shrunk = std::max(std::fabs(double(v)) - t, 0.0);
            v = shrunk > 0 ? float(std::copysign(shrunk, double(v))) : 0.0f;
        });
    }
    // A whole per cent P: K = ceil(P * N / 100) details, hard at the K-th
    // largest magnitude, ranked on the orthonormal scale (keep=) or on the
    // listed one (keep-listed=).
    void Keep(int percent, bool orthonormal)
    {
        // Works in two passes, the first to find the threshold and the second to apply it. Both
        // must rank with the same `orthonormal` value, or the K-th magnitude would be compared on
        // another scale than it was taken from.
        std::vector<double> magnitudes;
        ForEachDetailAt([&](int r, int c, float& v) { magnitudes.push_back(RankOf(r, c, orthonormal) * std::fabs(v)); });
        // The rounding up is done in whole numbers: 10 per cent of 252 details is (2520 + 99) /
        // 100 = 26, the ceiling of 25.2. For a per cent from 0 to 100 the result stays between 0
        // and the number of details, so the index below is in range.
        const std::size_t k = (std::size_t(percent) * magnitudes.size() + 99) / 100;
        std::sort(magnitudes.begin(), magnitudes.end(), std::greater<double>());
        // With K = 0 there is no K-th magnitude; an infinite threshold then removes every finite
        // detail.
        const double t = k > 0 ? magnitudes[k - 1] : INFINITY;
        // Details equal to the threshold stay, so ties can leave more than K of them. On the
        // worked example 50 per cent asks for 6 of 12, but 8 stay: the two 40s and the six 20s.
        ForEachDetailAt([&](int r, int c, float& v) { v = RankOf(r, c, orthonormal) * std::fabs(v) < t ? 0.0f : v; });
    }
    // "HL2", "LH1", "HH3".
    void Drop(const QString& band)
    {
        // Takes a name in upper case with its level, one band at a time. HL is the top right
        // quarter of the level's block, LH the bottom left and HH the bottom right. In a picture
        // 16 wide and 8 high, HL1 is rows 0 to 3 and columns 8 to 15.
        const int k = band.mid(2).toInt(), rows = m.H >> k, cols = m.W >> k;
        const int top = band.startsWith(QLatin1String("HL")) ? 0 : rows;
        const int left = band.startsWith(QLatin1String("LH")) ? 0 : cols;
        for (int r = top; r < top + rows; ++r)
            for (int c = left; c < left + cols; ++c)
                m.C(r, c) = 0.0f;
    }
};

} // namespace

// Qt Test finds the slots by name: a `..._data` slot fills the table for the test whose name it
// carries, and that test then runs once for each row. The tests make their own temporary folders
// and models, so rows do not depend on one another. `RunBatch` or `RunBatchBytes` starts the real
// program in them, save where a test needs pipes of its own.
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
    void labListings_data();
    void labListings();
    void labFiles_data();
    void labFiles();
    void labDifference_data();
    void labDifference();
    void blackPictureHasNoEnergyShare_data();
    void blackPictureHasNoEnergyShare();
    void outputsThatAreNoFile_data();
    void outputsThatAreNoFile();
};

void tst_Batch::sameAsTheModel_data()
{
    // The sizes are picked for the halving: even all the way down, odd, a single row and a single
    // pixel. The operations are the words `RunModel` knows; `sameAsTheModel` itself turns a "show"
    // into a `show=` with a file name.
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<QStringList>("ops");
    QTest::addColumn<bool>("hex");
    QTest::addColumn<bool>("toOut"); // --out DIR instead of the picture's folder
    QTest::addColumn<bool>("bareName"); // the picture named relative to the current folder

    const QString haar = QStringLiteral("haar"), unhaar = QStringLiteral("unhaar"), reset = QStringLiteral("reset"),
                  show = QStringLiteral("show");
    QTest::newRow("5x3 open only, bare name") << 5 << 3 << QStringList{} << false << false << true;
    // Three rows halve to one and then to none, so the second level leaves a region without cells.
    // The two undos and the reset after it check that the program gets out of that state as the
    // model does.
    QTest::newRow("5x3 hex, levels past the picture and back")
        << 5 << 3 << QStringList{haar, show, haar, show, unhaar, unhaar, show, reset, show} << true << false << false;
    // Both sides halve evenly three times, 48 to 6 and 64 to 8, so this row covers the levels
    // without leftover rows or columns.
    QTest::newRow("64x48 three levels and back, --out")
        << 64 << 48 << QStringList{haar, haar, haar, show, unhaar, unhaar, unhaar, show} << false << true << false;
    QTest::newRow("300x200 hex, reset between levels")
        << 300 << 200 << QStringList{haar, haar, show, reset, show, unhaar, haar, show} << true << false << false;
    QTest::newRow("17x1 down to no rows")
        << 17 << 1 << QStringList{haar, haar, haar, show, unhaar, unhaar, show} << false << false << false;
    // The undo comes first, on a plane without a level. The program has to accept it, as the model
    // does.
    QTest::newRow("1x1 hex, undo before any level")
        << 1 << 1 << QStringList{unhaar, show, haar, show} << true << false << true;
}

void tst_Batch::sameAsTheModel()
{
    // Checks the same sequence twice: first one run per listed step through standard output, then
    // one run of the whole sequence that writes files. The first part finds the step that goes
    // wrong, the second the names, places and pictures.
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(QStringList, ops);
    QFETCH(bool, hex);
    QFETCH(bool, toOut);
    QFETCH(bool, bareName);

    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    // Separate folders for the picture, the listing, the pictures written and the current folder,
    // so that a file put in the wrong place shows up in a listing that should not have it.
    for (const char* sub : {"pics", "out", "shows", "cwd"})
        QVERIFY(QDir(tmp.path()).mkdir(QString::fromLatin1(sub)));
    // The seed comes from the size, 5003 for 5 x 3, so a row tests the same picture in every run.
    const QImage source = testpics::RandomGray(width, height, std::uint32_t(width * 1000 + height));
    const QString picture = testpics::SaveBmp(source, tmp.filePath(QStringLiteral("pics/p.bmp")));
    const QString pics = tmp.filePath(QStringLiteral("pics")), cwd = bareName ? pics : tmp.filePath(QStringLiteral("cwd"));
    const QString pictureArg = bareName ? QStringLiteral("p.bmp") : picture;

    const Trace gui = RunModel(source, ops, hex);

    const QStringList options = hex ? QStringList{QStringLiteral("--hex")} : QStringList{};

    // The listing after each step, one run per step through standard output.
    QStringList steps;
    // Index into the model's listings. It moves on its own and not with `i`, as a "show" is a step
    // without a listing.
    int listed = 0;
    // Step -1 is the open alone, with no operation at all.
    for (int i = -1; i < ops.size(); ++i) {
        // Left out of `steps` as well, since the bare word "show" stands for a `show=` with a
        // file, which does not change the plane.
        if (i >= 0 && ops[i] == QLatin1String("show"))
            continue;
        if (i >= 0)
            steps << ops[i];
        // Each run starts again from the picture with all listed steps so far: for haar, show,
        // haar the runs are none, "haar", and "haar haar".
        const Outcome r = RunBatch(options + QStringList{QStringLiteral("--stdout"), pictureArg} + steps, cwd);
        QCOMPARE(r.err, QByteArray());
        QCOMPARE(r.status, 0);
        QVERIFY2(r.out == gui.listings.at(listed), qPrintable(QStringLiteral("after step %1").arg(i + 1)));
        ++listed;
    }
    // Fails if the model gave more listings than the loop compared.
    QCOMPARE(listed, gui.listings.size());
    // With `--stdout` no 1.txt may appear beside the picture.
    QCOMPARE(EntriesOf(pics), QStringList{QStringLiteral("p.bmp")});

    // The whole sequence writing files; the pictures alternate PNG and BMP.
    QStringList args = options;
    if (toOut)
        args << QStringLiteral("--out") << tmp.filePath(QStringLiteral("out"));
    args << pictureArg;
    QStringList shows;
    for (const QString& op : ops) {
        if (op == QLatin1String("show")) {
            // The number is taken before the name is added, so the names run s0.png, s1.bmp,
            // s2.png and so on.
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
    // Without `--out` the listing belongs beside the picture, not in the current folder; the two
    // differ unless the row uses the bare name.
    const QString listingFolder = toOut ? tmp.filePath(QStringLiteral("out")) : pics;
    // One 1.txt serves the whole run, so after it the file holds the listing of the last listed
    // step.
    QCOMPARE(testpics::ReadFile(QDir(listingFolder).filePath(QStringLiteral("1.txt"))), gui.listings.last());
    const QStringList inPics = toOut ? QStringList{QStringLiteral("p.bmp")}
                                     : QStringList{QStringLiteral("1.txt"), QStringLiteral("p.bmp")};
    QCOMPARE(EntriesOf(pics), inPics);
    // With a bare name the current folder is the picture's own, which has just been checked.
    if (!bareName)
        QCOMPARE(EntriesOf(cwd), QStringList{});

    // Compared before the loop, which uses one index for both lists.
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
    // An empty `file` stands for the ordinary 6 x 4 picture that `reasons` makes; otherwise these
    // bytes become a.bmp.
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("ops");
    QTest::addColumn<QString>("reason"); // the whole line after "vantorel-batch: "; {pic}: the picture's path
    // {dir}, {refs} and {name} are filled in too: the picture's folder, the folder of the
    // references, and the last part of the picture's folder.
    QTest::addColumn<int>("listed");     // steps whose listing 1.txt then holds (-1: none)
    // The first undo is accepted and doubles the region from 4 x 6 to 8 x 12, so 1.txt holds one
    // step when the second is refused. The rows with `listed` above 0 all rest on this: the file
    // keeps the plane as it was before the operation that failed.
    QTest::newRow("refused undo")
        << QByteArray() << QStringList{QStringLiteral("unhaar"), QStringLiteral("unhaar")}
        << QStringLiteral("\"{pic}\", operation 2 (unhaar): Nothing is left to undo: the region is already 8 rows "
                          "× 12 columns, and doubling it would make it larger than this 6 × 4 picture allows. "
                          "\"reset\" reads the picture again.")
        << 1;
    // 4097 * 4096 is 16781312, one column of 4096 pixels over the limit. The file has no pixel
    // data, yet the message must be about the size and not about a short file, so the size has to
    // be checked first.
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
        // In a BMP file the bit count starts at byte 28 and the compression at byte 30, both
        // little-endian, so setting the low byte is enough for these small values.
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
        // At 24 bits one pixel takes 3 bytes, padded to a row of 4; that makes 4 * 1000001 bytes
        // of pixels. The picture itself is thus complete and opens, 1.txt is written, and the
        // refusal comes from `show=` alone.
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
    // The path goes up from the folder and back into it. It differs from the picture's name as
    // text and still leads to the same file, so a comparison of the two strings would not notice.
    QTest::newRow("show= the picture by another name")
        << QByteArray() << QStringList{QStringLiteral("show={dir}/../{name}/./a.bmp")}
        << QStringLiteral("operation 1 (show={dir}/../{name}/./a.bmp): Cannot write \"{dir}/../{name}/./a.bmp\": it is "
                          "the picture being read; give show= another name.")
        << -1;

    // The lab. Its numbers are read before the picture is opened, so a
    // mistyped one writes nothing; the plane's own refusals come when the
    // operation is reached.
    const auto lab = [](const char* name, QStringList ops, const QString& reason, int listed) {
        // The empty `file` gives these rows the ordinary 6 x 4 picture.
        QTest::newRow(name) << QByteArray() << ops << reason << listed;
    };
    // The messages contain the sign × outside ASCII, so they are read as UTF-8.
    const auto u = [](const char* text) { return QString::fromUtf8(text); };
    lab("threshold not a number", {"haar", "threshold=2,5"},
        u("\"{pic}\", operation 2 (threshold=2,5): The threshold must be a decimal number such as 12 or 2.5: \"2,5\" is "
        "not one."),
        -1);
    lab("soft threshold negative", {"haar", "soft=-1"},
        u("\"{pic}\", operation 2 (soft=-1): The threshold cannot be negative: \"-1\" is below 0."), -1);
    lab("share to keep above 100", {"haar", "keep=100.5"},
        u("\"{pic}\", operation 2 (keep=100.5): The share to keep is a per cent from 0 to 100: \"100.5\" is above 100."),
        -1);
    lab("share to keep negative", {"haar", "keep=-5"},
        u("\"{pic}\", operation 2 (keep=-5): The share to keep cannot be negative: \"-5\" is below 0."), -1);
    // The workbench asks for the window's button; vantorel-batch for its own operation.
    const QString noLevel = u("There are no detail coefficients yet: the plane holds no Haar level. Run \"haar\" first.");
    lab("threshold before any level", {"threshold=2"},
        u("\"{pic}\", operation 1 (threshold=2): ") + noLevel, 0);
    lab("drop before any level", {"drop=HH1"},
        u("\"{pic}\", operation 1 (drop=HH1): ") + noLevel, 0);
    lab("curve before any level", {"curve=c.csv"},
        u("\"{pic}\", operation 1 (curve=c.csv): ") + noLevel, 0);
    // HL1 exists and HH2 does not. The whole list is refused: 1.txt must still be the listing
    // after "haar", with HL1 untouched.
    lab("a band the plane does not have", {"haar", "drop=HL1,HH2"},
        u("\"{pic}\", operation 2 (drop=HL1,HH2): The plane has no band \"HH2\": its detail bands are HL1, LH1, HH1."),
        1);
    // Options may follow the picture, and they do not count as operations in the messages: in the
    // rows below, an `error=` after `--ref` and its file is still operation 1.
    lab("a missing reference", {"--ref", "{refs}/missing.bmp", "error=e.csv"},
        u("Cannot load \"{refs}/missing.bmp\": no such file or directory"), -1);
    lab("a reference that is not a BMP", {"--ref", "{refs}/junk.bmp", "error=e.csv"},
        u("Cannot load \"{refs}/junk.bmp\": not a BMP file"), -1);
    // Here the option and its value are one argument, the other spelling of `--ref`.
    lab("a reference of another size", {"--ref={refs}/small.bmp", "haar", "curve=c.csv"},
        u("Cannot compare \"{pic}\" with its reference: the reference \"{refs}/small.bmp\" is 5 × 3, the picture 6 × 4."),
        -1);
    lab("error= the reference itself", {"--ref", "{refs}/small.bmp", "error={refs}/small.bmp"},
        u("operation 1 (error={refs}/small.bmp): Cannot write \"{refs}/small.bmp\": it is the reference picture; give "
        "error= another name."),
        -1);
    // A histogram can be taken of the means too, so this message names LL1, while the one for
    // `drop=` lists the detail bands alone.
    lab("a histogram of a band the plane does not have", {"haar", "histogram=HH2:h.csv"},
        u("\"{pic}\", operation 2 (histogram=HH2:h.csv): The plane has no band \"HH2\": its bands are LL1, HL1, LH1, "
          "HH1."),
        1);
    // Before the first level the plane counts as one band, called "picture".
    lab("a histogram of a band before any level", {"histogram=LL1:h.csv"},
        u("\"{pic}\", operation 1 (histogram=LL1:h.csv): The plane has no band \"LL1\": its bands are picture."), 0);
    lab("stats= the picture itself", {"haar", "stats={pic}"},
        u("operation 2 (stats={pic}): Cannot write \"{pic}\": it is the picture being read; give stats= another name."),
        -1);
    // The undo itself is accepted, so one step is listed; what it leaves cannot be thresholded,
    // and `keep=` is refused when it is reached.
    lab("an inverse that undid no level", {"unhaar", "keep=5"},
        u("\"{pic}\", operation 2 (keep=5): The plane holds an inverse level that undid no level, which mixes its "
          "bands: run \"haar\" to undo it, or \"reset\", before a threshold or a drop."),
        1);

    // A reference of another size is refused before the planes are made,
    // also when one side matches (the error would then compare only part of
    // the cells): the picture is 6 x 4.
    const struct {
        const char* shape;
        const char* file;
        const char* size;
    } others[] = {{"same width, other height", "w6h3.bmp", "6 × 3"},
                  {"other width, same height", "w5h4.bmp", "5 × 4"},
                  {"both larger", "w7h5.bmp", "7 × 5"},
                  {"both smaller", "small.bmp", "5 × 3"}};
    // Four shapes times three operations give twelve rows. Two shapes agree with the picture in
    // one side, so a check of the width alone, or of the height alone, would let one of them
    // through.
    for (const auto& other : others)
        for (const char* op : {"error=e.csv", "curve=c.csv", "diff=d.png"}) {
            const QString ref = u("{refs}/") + u(other.file);
            QTest::addRow("%s: a reference of another size, %s", op, other.shape)
                << QByteArray() << QStringList{u("--ref"), ref, u("haar"), u(op)}
                << u("Cannot compare \"{pic}\" with its reference: the reference \"") + ref + u("\" is ")
                       + u(other.size) + u(", the picture 6 × 4.")
                << -1;
        }

    // The listing this run writes is no output's name either, by any name.
    lab("stats= the listing", {"haar", "stats=1.txt"},
        u("operation 2 (stats=1.txt): Cannot write \"1.txt\": it is the listing that this run writes; give stats= "
          "another name."),
        -1);
    // As with the picture above, the same file under a path that differs as text.
    lab("curve= the listing by another name", {"haar", "curve={dir}/../{name}/1.txt"},
        u("operation 2 (curve={dir}/../{name}/1.txt): Cannot write \"{dir}/../{name}/1.txt\": it is the listing that "
          "this run writes; give curve= another name."),
        -1);
    // `--out` moves the listing to {refs}, so the name to be refused moves with it.
    lab("histogram= the listing under --out", {"--out", "{refs}", "haar", "histogram=HL1:{refs}/1.txt"},
        u("operation 2 (histogram=HL1:{refs}/1.txt): Cannot write \"{refs}/1.txt\": it is the listing that this run "
          "writes; give histogram= another name."),
        -1);
    // A name that takes no file, refused before the open writes 1.txt.
    lab("stats= a folder", {"haar", "stats={refs}/adir"},
        u("operation 2 (stats={refs}/adir): Cannot write \"adir\" in the folder \"{refs}\": Is a directory. The "
          "\"adir\" already there is left as it was."),
        -1);
    lab("error= a folder's name ending in /", {"haar", "error={refs}/adir/"},
        u("operation 2 (error={refs}/adir/): Cannot write \"adir/\" in the folder \"{refs}\": Is a directory. The "
          "\"adir/\" already there is left as it was."),
        -1);
    lab("stats= a name ending in / with no folder", {"stats={refs}/nowhere/"},
        u("operation 1 (stats={refs}/nowhere/): Cannot write \"nowhere/\" in the folder \"{refs}\": a name that "
          "ends in \"/\" is a folder's, not a file's."),
        -1);

    // Each message true to what was typed.
    lab("threshold minus zero", {"haar", "threshold=-0"},
        u("\"{pic}\", operation 2 (threshold=-0): The threshold takes no sign: \"-0\" is 0, written 0."), -1);
    // A 1 followed by 18 zeros. Zeros at the end count as digits; those in front do not.
    lab("threshold of 19 digits", {"haar", "threshold=1000000000000000000"},
        u("\"{pic}\", operation 2 (threshold=1000000000000000000): The threshold has at most 18 digits, not counting "
          "the zeros in front: \"1000000000000000000\" has 19."),
        -1);
    // The excess of 1e-15 is smaller than the step between neighbouring doubles near 100, about
    // 1.4e-14, so as a double this number is exactly 100. The program must tell from the digits
    // that it is above.
    lab("keep above 100 in its 18th digit", {"haar", "keep=100.000000000000001"},
        u("\"{pic}\", operation 2 (keep=100.000000000000001): The share to keep is a per cent from 0 to 100: "
          "\"100.000000000000001\" is above 100."),
        -1);
    // "picture" is a name that `histogram=` takes, but there is nothing to drop under it. One step
    // is listed, as band names are read when the operation is reached, unlike the numbers above.
    lab("drop= a word as typed", {"haar", "drop=picture"},
        u("\"{pic}\", operation 2 (drop=picture): \"picture\" is not a band: name a band as HH1 or HL2, every band "
          "of a kind as HH, every band of a level as 1, and separate them with commas."),
        1);
    // The line break has to come out as the two characters \n, or the message would no longer be a
    // single line.
    lab("a newline inside an argument, shown escaped", {"haar", "drop=HL1\nHH1"},
        u("\"{pic}\", operation 2 (drop=HL1\\nHH1): \"HL1\\nHH1\" is not a band: name a band as HH1 or HL2, "
          "every band of a kind as HH, every band of a level as 1, and separate them with commas."),
        1);
    {
        // Eight pixels in one row, made in memory. One row halves to none, so the level leaves no
        // band with a cell in it, and the message cannot offer names to choose from.
        QByteArray row;
        QBuffer buffer(&row);
        buffer.open(QIODevice::WriteOnly);
        QVERIFY(testpics::RandomGray(8, 1).save(&buffer, "BMP"));
        QTest::newRow("histogram= of a picture one pixel high: no band at all")
            << row << QStringList{u("haar"), u("histogram=HL1:h.csv")}
            << u("\"{pic}\", operation 2 (histogram=HL1:h.csv): The plane has no band \"HL1\": it has none at all, "
                 "as its levels zeroed every cell (a level zeroes the unpaired last row or column of its block, which "
                 "is all of a picture one pixel high or wide).")
            << 1;
    }
}

// The reason of each failure, word for word, and the listing it leaves.
void tst_Batch::reasons()
{
    // Runs the row's operations on a.bmp and compares the whole of standard error, then what is
    // left in the folder. A second line of output, a changed picture or an extra file fails the
    // row just as a wrong word does.
    QFETCH(QByteArray, file);
    QFETCH(QStringList, ops);
    QFETCH(QString, reason);
    QFETCH(int, listed);
    // The references get a folder of their own, so that the final listing of the picture's folder
    // is down to a.bmp and perhaps 1.txt.
    QTemporaryDir tmp, refs;
    QVERIFY(tmp.isValid() && refs.isValid());
    const QString picture = tmp.filePath(QStringLiteral("a.bmp"));
    const QImage source = testpics::RandomGray(6, 4);
    if (file.isEmpty())
        testpics::SaveBmp(source, picture);
    else
        QVERIFY(WriteFile(picture, file));
    // References, apart from the picture's folder.
    testpics::SaveBmp(testpics::RandomGray(5, 3), refs.filePath(QStringLiteral("small.bmp")));
    for (const auto& [w, h] : {std::pair{6, 3}, std::pair{5, 4}, std::pair{7, 5}})
        testpics::SaveBmp(testpics::RandomGray(w, h), refs.filePath(QStringLiteral("w%1h%2.bmp").arg(w).arg(h)));
    QVERIFY(QDir(refs.path()).mkdir(QStringLiteral("adir")));
    QVERIFY(WriteFile(refs.filePath(QStringLiteral("junk.bmp")), "not a picture at all"));

    const QByteArray before = testpics::ReadFile(picture);
    // The same placeholders are replaced in the arguments and in the expected message, since the
    // program repeats the names as they were typed.
    const auto expand = [&](QString& text) {
        text.replace(QStringLiteral("{pic}"), picture)
            .replace(QStringLiteral("{dir}"), tmp.path())
            .replace(QStringLiteral("{refs}"), refs.path())
            .replace(QStringLiteral("{name}"), QFileInfo(tmp.path()).fileName());
    };
    for (QString& op : ops)
        expand(op);
    // The picture's folder is also the current one, so an output with a relative name such as
    // "c.csv" would land where the last check finds it.
    const Outcome r = RunBatch(QStringList{picture} + ops, tmp.path());
    QCOMPARE(r.status, 1);
    expand(reason);
    QCOMPARE(QString::fromUtf8(r.err), QStringLiteral("vantorel-batch: ") + reason + QLatin1Char('\n'));
    // For a picture given as bytes the contents of 1.txt are not compared, just that it is there:
    // the last check requires it whenever `listed` is 0 or more.
    if (listed < 0)
        QVERIFY(!QFile::exists(tmp.filePath(QStringLiteral("1.txt"))));
    else if (file.isEmpty())
        QCOMPARE(testpics::ReadFile(tmp.filePath(QStringLiteral("1.txt"))),
                 RunModel(source, ops.mid(0, listed), false).listings.last());
    QCOMPARE(testpics::ReadFile(picture), before);
    // Built in the order of `EntriesOf`, in which "1.txt" comes before "a.bmp"; hence `prepend`.
    QStringList left{QStringLiteral("a.bmp")};
    if (listed >= 0)
        left.prepend(QStringLiteral("1.txt"));
    QCOMPARE(EntriesOf(tmp.path()), left);
}

void tst_Batch::failures_data()
{
    // A status of 2 stands for a mistake in the command line, 1 for a failure met while working.
    // `said` holds pieces that must all occur in the message; `added` names the files that may be
    // there afterwards in addition to the test's own.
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
    row("stats without a file") << QStringList{a, "haar", "stats="} << QString() << 2
                                << QStringList{"stats= needs a file name"} << none;
    row("histogram without a band") << QStringList{a, "haar", "histogram=h.csv"} << QString() << 2
                                    << QStringList{"histogram= needs a band and a file name"} << none;
    row("diff as another kind of picture") << QStringList{a, "diff={dir}/d.csv"} << QString() << 2
                                           << QStringList{"d.csv", ".png"} << none;
    row("--ref without a picture") << QStringList{a, "haar", "error=e.csv", "--ref"} << QString() << 2
                                   << QStringList{"--ref needs a picture"} << none;
    // The two spellings of the option count as the same one.
    row("--ref given twice") << QStringList{"--ref", a, "--ref=" + a, a, "error=e.csv"} << QString() << 2
                             << QStringList{"--ref is given twice"} << none;
    // A reference is of use to `error=`, `curve=` and `diff=`; `stats=` does not compare, so
    // `--ref` has nothing to do here.
    row("--ref with nothing to compare") << QStringList{"--ref", a, a, "haar", "stats=s.csv"} << QString() << 2
                                         << QStringList{"--ref", "error=", "curve=", "diff="} << none;

    // The picture.
    row("missing picture") << QStringList{"{dir}/missing.bmp"} << QString() << 1
                           << QStringList{"{dir}/missing.bmp", "no such file"} << none;
    row("not a BMP inside") << QStringList{"{dir}/junk.bmp"} << QString() << 1 << QStringList{"{dir}/junk.bmp"}
                            << none;
    // The file a.png holds the bytes of a.bmp, so it is the extension that must be refused and not
    // the contents.
    row("refused extension") << QStringList{"{dir}/a.png", "haar"} << QString() << 1
                             << QStringList{"{dir}/a.png", ".bmp"} << none;
    row("too large") << QStringList{"{dir}/big.bmp"} << QString() << 1 << QStringList{"{dir}/big.bmp", "4097"}
                     << none;
    row("picture is a folder") << QStringList{"{dir}/sub.bmp"} << QString() << 1 << QStringList{"{dir}/sub.bmp"}
                               << none;

    // The operations.
    row("refused undo") << QStringList{a, "unhaar", "haar", "unhaar", "unhaar"} << QString() << 1
                        << QStringList{"{dir}/a.bmp", "operation 4 (unhaar)"} << listing;
    // The first undo succeeds, yet its listing must not appear: with `--stdout` a failed run
    // prints nothing.
    row("refused undo, nothing on standard output") << QStringList{"--stdout", a, "unhaar", "unhaar"} << QString()
                                                    << 1 << QStringList{"operation 2 (unhaar)"} << none;

    // The outputs.
    row("--out is a file") << QStringList{"--out", "{dir}/file", a} << QString() << 1
                           << QStringList{"\"1.txt\" in the folder \"{dir}/file\"", "Not a directory"} << none;
    row("--out is missing") << QStringList{"--out", "{dir}/nowhere", a} << QString() << 1
                            << QStringList{"\"1.txt\" in the folder \"{dir}/nowhere\"", "No such file"} << none;
    // The folder is found missing when the operation is reached, so the listing is already there
    // and stays.
    row("show into a missing folder") << QStringList{a, "haar", "show={dir}/nowhere/r.png"} << QString() << 1
                                      << QStringList{"operation 2", "{dir}/nowhere/r.png"} << listing;
    row("stats into a missing folder") << QStringList{a, "haar", "stats={dir}/nowhere/s.csv"} << QString() << 1
                                       << QStringList{"operation 2 (stats=", "{dir}/nowhere/s.csv"} << listing;
    // On Linux every write to /dev/full fails with "No space left on device", which makes an
    // output error without filling a disk.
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
    // /dev/full does not exist on every system.
    if (!stdoutFile.isEmpty() && !QFileInfo::exists(stdoutFile))
        QSKIP("no such device here");

    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QString dir = tmp.path();
    testpics::SaveBmp(testpics::RandomGray(7, 5), dir + QStringLiteral("/a.bmp"));
    QVERIFY(QFile::copy(dir + QStringLiteral("/a.bmp"), dir + QStringLiteral("/a.png")));
    // The header alone is enough for the size to be refused.
    QVERIFY(WriteFile(dir + QStringLiteral("/big.bmp"), testpics::BmpHeaderOnly(4097, 4096)));
    QVERIFY(WriteFile(dir + QStringLiteral("/junk.bmp"), "not a picture at all"));
    QVERIFY(WriteFile(dir + QStringLiteral("/file"), "a file, not a folder"));
    QVERIFY(QDir(dir).mkdir(QStringLiteral("sub.bmp")));
    // Taken after all the test's own files are made, so that any later difference comes from the
    // run.
    const QStringList before = EntriesOf(dir);

    for (QString& arg : args)
        arg.replace(QStringLiteral("{dir}"), dir);
    const Outcome r = RunBatch(args, dir, stdoutFile);
    QCOMPARE(r.status, status);
    // Holds for the usage errors too: what the user got wrong goes to standard error and not into
    // a pipe meant for the listing.
    QCOMPARE(r.out, QByteArray());
    const QString err = QString::fromUtf8(r.err);
    // The message is one line: it starts with the program's name, and its only line break is the
    // last character.
    QVERIFY2(err.startsWith(QStringLiteral("vantorel-batch: ")) && err.endsWith(QLatin1Char('\n'))
                 && err.count(QLatin1Char('\n')) == 1,
             qPrintable(err));
    // `s` is a copy because `replace` changes it in place.
    for (QString s : said)
        QVERIFY2(err.contains(s.replace(QStringLiteral("{dir}"), dir)), qPrintable(err));
    QVERIFY2(!err.contains(QStringLiteral("memo")), qPrintable(err));

    QStringList after = before + added;
    // The added names are at the end of the list, while `EntriesOf` answers in order of name.
    after.sort();
    QCOMPARE(EntriesOf(dir), after);
}

void tst_Batch::help()
{
    QTemporaryDir tmp;
    const Outcome r = RunBatch({QStringLiteral("--help")}, tmp.path());
    QCOMPARE(r.status, 0);
    QCOMPARE(r.err, QByteArray());
    // Pieces of the help that users and scripts depend on: the options, the output formats and the
    // column names of the CSV files.
    for (const char* word : {"haar", "unhaar", "reset", "show=FILE", "bands=FILE", "--outlines", "--hex", "--out DIR", "--stdout", "1.txt",
                             "Exit status", "%10.2f", "Example", "closed pipe", "1000000 pixels", "threshold=T",
                             "soft=T", "keep=P", "drop=BANDS", "stats=FILE", "error=FILE", "curve=FILE",
                             "--ref REFERENCE", "ending in LF", "energy_percent", "psnr_db", "zeros_percent",
                             "diff=FILE", "histogram=BAND:FILE", "low,high,count", "keep-listed=P",
                             "threshold-orthonormal=T", "soft-orthonormal=T", "universal=hard|soft",
                             "bayes=hard|soft", "--sigma S", "noise=FILE", "sweep=FILE", "reconstruct",
                             "recon=FILE", "mse_8bit,psnr_8bit_db", "band,sigma,universal,bayes",
                             "threshold,hard_mse,hard_psnr_db,soft_mse,soft_psnr_db", "zeroed by level"})
        QVERIFY2(r.out.contains(word), word);
    // Every operation of the program's own table, as the unknown operation's
    // message lists them, is described, each as the help's item names it.
    const QStringList table = OperationsOfTheTable(tmp.path());
    // `OperationsOfTheTable` answers with an empty list when it cannot read the message; without
    // this check the loop below would then have nothing to test and would pass.
    QVERIFY2(table.size() >= 14, qPrintable(table.join(QLatin1Char('|'))));
    // The name must start an item, after a line break and two blanks, and be followed by a blank
    // or the end of the line. "haar" is thus not found inside "unhaar".
    for (const QString& op : table)
        QVERIFY2(r.out.contains("\n  " + op.toUtf8() + ' ') || r.out.contains("\n  " + op.toUtf8() + '\n'),
                 qPrintable(op));
    // Neither the help nor the run with the unknown operation may leave a file.
    QCOMPARE(EntriesOf(tmp.path()), QStringList{});
}

// A reader that went away before the listing: the run ends with status 1,
// quietly, instead of dying by SIGPIPE.
void tst_Batch::closedStandardOutput()
{
    QTemporaryDir tmp;
    const QString picture = testpics::SaveBmp(testpics::RandomGray(7, 5), tmp.filePath(QStringLiteral("a.bmp")));
    int out[2], err[2];
    // The reading end of `out` is closed before the fork, so no process holds it, not even the
    // child by inheritance. Otherwise a short listing would fit into the pipe and the write would
    // succeed.
    QVERIFY(::pipe(out) == 0 && ::pipe(err) == 0);
    ::close(out[0]);
    const QByteArray program = QByteArrayLiteral(VANTOREL_BATCH), path = QFile::encodeName(picture);
    // The write to the closed pipe raises SIGPIPE, or fails with EPIPE where the program ignores
    // that signal; the checks below tell the two apart. The parent closes its copies of the
    // writing ends, or the loop that reads `err` would wait for an end that does not come.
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
    // Reads up to the end before waiting for the child, so that a long message could not fill the
    // pipe and hold both processes.
    for (ssize_t n; (n = ::read(err[0], buf, sizeof buf)) > 0;)
        said.append(buf, n);
    ::close(err[0]);
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    // Death by SIGPIPE ends up here. A program that could not be started gives 127 and fails the
    // comparison after this one.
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
    // The bytes 0xFF and 0xFE do not occur in UTF-8. In a C++ literal the escape takes in every
    // hex digit that follows, so the name must go on with something else, here the dot.
    const QByteArray bad("bad\xff.bmp"), cut("cut\xfe.bmp"), show("s\xff.bmp");
    const QString good = testpics::SaveBmp(source, tmp.filePath(QStringLiteral("good.bmp")));
    const QByteArray bytes = testpics::ReadFile(good);
    QVERIFY(QFile::remove(good));
    // From here on the paths are joined as bytes, as a `QString` would lose the byte that matters.
    const QByteArray folder = QFile::encodeName(dir) + '/';
    // QTemporaryDir cannot remove what Qt cannot name.
    struct Unlink {
        QList<QByteArray> paths;
        ~Unlink()
        {
            // Runs also when a check fails and leaves the test early. It is declared after `tmp`
            // and so destroyed before it: the files are gone by the time `QTemporaryDir` removes
            // the folder. A name that was not created makes `unlink` fail, which does no harm.
            for (const QByteArray& p : paths)
                ::unlink(p.constData());
        }
    } cleanup{{folder + bad, folder + cut, folder + show}};
    // The second file lacks its last 5 bytes. Three of them are just padding of the last row, so 2
    // bytes of real pixels are gone; a cut of 3 or fewer would not take a pixel.
    for (const auto& [name, content] : {std::pair{bad, bytes}, std::pair{cut, bytes.chopped(5)}}) {
        FILE* f = std::fopen((folder + name).constData(), "wb");
        QVERIFY(f);
        QCOMPARE(std::fwrite(content.constData(), 1, std::size_t(content.size()), f), std::size_t(content.size()));
        QCOMPARE(std::fclose(f), 0);
    }

    // The picture is named relative to the current folder, and the name to write holds the odd
    // byte too.
    Outcome r = RunBatchBytes({bad, QByteArrayLiteral("haar"), "show=" + show}, dir);
    QCOMPARE(r.err, QByteArray());
    QCOMPARE(r.status, 0);
    QCOMPARE(testpics::ReadFile(tmp.filePath(QStringLiteral("1.txt"))),
             RunModel(source, {QStringLiteral("haar")}, false).listings.last());
    struct stat st {};
    // Asks the system for the exact bytes; a file written under a converted name would not be
    // found here.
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
    // The missing file is named as it was typed, without the folder, and the message begins with
    // "Cannot load" just once.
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
    // Chosen so that halvings leave something over. The regions are 20 x 26, 10 x 13 and 5 x 6
    // cells: level 2 zeroes column 12, level 3 zeroes row 4, and a region of 2 x 3 remains.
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

    reference::Bench m;
    m.Open(H, W, ColoursOf(source));
    std::vector<std::pair<int, int>> regions; // what each level worked on
    for (int i = 0; i < levels; ++i) {
        // Noted before `Forward`, which halves the region.
        regions.push_back({m.rows, m.cols});
        m.Forward();
    }
    // A cell's band: (level, quarter 1 HL / 2 LH / 3 HH), (levels, 0) for the
    // means, (level, -1) for a row or column the level zeroed.
    const auto band = [&](int r, int c) -> std::pair<int, int> {
        // Goes from the largest region inwards. A cell in neither of the two lower nor the right
        // quarters lies in the means, which are the next level's region. Row 0, column 7 passes
        // level 1, as its halves are 10 and 13, and is in HL2, as level 2 halves 13 columns to 6.
        for (int k = 0; k < levels; ++k) {
            const int hr = regions[std::size_t(k)].first / 2, hc = regions[std::size_t(k)].second / 2;
            if (r >= 2 * hr || c >= 2 * hc)
                return {k + 1, -1};
            // The right half counts 1 and the lower half 2, which makes HL 1, LH 2 and HH 3.
            if (r >= hr || c >= hc)
                return {k + 1, (c >= hc ? 1 : 0) + (r >= hr ? 2 : 0)};
        }
        return {levels, 0};
    };
    // The smallest and largest value of each band, gathered over the whole plane before a cell is
    // painted, as the mapping of one cell needs the range of its whole band.
    std::map<std::pair<int, int>, std::pair<double, double>> range;
    for (int r = 0; r < H; ++r)
        for (int c = 0; c < W; ++c) {
            const double v = m.C(r, c);
            // The first cell of a band sets both ends; for later cells `try_emplace` leaves the
            // entry alone and returns it.
            auto [it, fresh] = range.try_emplace(band(r, c), v, v);
            it->second = {std::min(it->second.first, v), std::max(it->second.second, v)};
        }
    const auto eye = [&](int r, int c) {
        const auto b = band(r, c);
        const double v = m.C(r, c), lo = range[b].first, hi = range[b].second;
        // Rows and columns zeroed by a level are painted mid-gray, like a detail of 0.
        if (b.second < 0)
            return 128;
        // The means are stretched from their smallest value at 0 to their largest at 255; a flat
        // band gives mid-gray instead of a division by 0. Without a level the whole picture is
        // mapped this way.
        if (b.second == 0)
            return hi > lo ? int(std::round(255 * (v - lo) / (hi - lo))) : 128;
        // Details are scaled by their largest magnitude, so that 0 stays at 128 and both signs use
        // the same step. With a range from -30 to 10, the value -30 gives 1 and 10 gives 128 + 42
        // = 170.
        const double most = std::max(-lo, hi);
        return most > 0 ? 128 + int(std::round(127 * v / most)) : 128;
    };
    for (int r = 0; r < H; ++r)
        for (int c = 0; c < W; ++c) {
            const int g = forTheEye ? eye(r, c) : m.gray[std::size_t(r * W + c)];
            QRgb want = qRgb(g, g, g);
            if (outlines)
                for (const auto& [rows, cols] : regions) {
                    // The lines run along the first column and the first row of the lower and
                    // right quarters, inside the part the level paired up. Level 1 here draws
                    // column 13 over 20 rows and row 10 over 26 columns. A region that halves to
                    // nothing has no split to draw.
                    const int hr = rows / 2, hc = cols / 2;
                    if (hr > 0 && hc > 0 && ((c == hc && r < 2 * hr) || (r == hr && c < 2 * hc)))
                        want = qRgb(255, 0, 0);
                }
            // Tested after the outlines, so this colour wins where the two meet. It marks the
            // region that the next level would work on: the picture's last row and column without
            // a level, row 1 and column 2 after three.
            if (forTheEye && ((c == m.cols - 1 && r < m.rows) || (r == m.rows - 1 && c < m.cols)))
                want = qRgb(0, 255, 255);
            QVERIFY2(written.pixel(c, r) == want, qPrintable(QStringLiteral("row %1, column %2: %3, want %4")
                                                                 .arg(r)
                                                                 .arg(c)
                                                                 .arg(written.pixel(c, r), 0, 16)
                                                                 .arg(want, 0, 16)));
        }
}

void tst_Batch::labListings_data()
{
    // All sizes halve exactly for the levels used, which `LabModel` needs. In the row with one
    // more level, 16 x 8 goes on to 2 x 1 after the drop.
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("levels");
    QTest::addColumn<QString>("op");
    QTest::addColumn<QStringList>("dropped"); // for drop=: the bands it names
    QTest::addColumn<QStringList>("then");    // operations after it
    const QStringList none;
    QTest::newRow("hard threshold, two levels") << 8 << 8 << 2 << "threshold=20.5" << none << none;
    QTest::newRow("soft threshold, one level, undone")
        << 12 << 8 << 1 << "soft=7.25" << none << QStringList{"unhaar"};
    QTest::newRow("keep 10%, three levels, two undone")
        << 16 << 16 << 3 << "keep=10" << none << QStringList{"unhaar", "unhaar"};
    // The same picture size and share as the row before, but ranked without the weight of the
    // level, so the two rows pin down the two rankings.
    QTest::newRow("keep-listed 10%: last round's ranking, three levels")
        << 16 << 16 << 3 << "keep-listed=10" << none << none;
    QTest::newRow("keep 30%, two levels, not square") << 16 << 8 << 2 << "keep=30" << none << none;
    // `stats=` stands after the change to show that writing statistics leaves the listing as it
    // was.
    QTest::newRow("keep 0: no detail left, then the bands' statistics")
        << 8 << 4 << 1 << "keep=0" << none << QStringList{"stats=s.csv"};
    // "HH" names the diagonal band of both levels and "1" the three bands of level 1. HH1 is in
    // both, so four bands go, and HL2 and LH2 stay.
    QTest::newRow("drop a kind and a level, then one more level")
        << 16 << 8 << 2 << "drop=HH,1" << QStringList{"HH1", "HH2", "HL1", "LH1"} << QStringList{"haar"};
    QTest::newRow("drop in lower case") << 8 << 8 << 2 << "drop=hl2" << QStringList{"HL2"} << none;
}

// A threshold or a drop changes the details alone and leaves the region and
// the levels: what is listed after it, and after the levels that follow,
// is the model's plane with the same change made here.
void tst_Batch::labListings()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, levels);
    QFETCH(QString, op);
    QFETCH(QStringList, dropped);
    QFETCH(QStringList, then);
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QImage source = testpics::RandomGray(width, height, std::uint32_t(7 * width + height));
    testpics::SaveBmp(source, tmp.filePath(QStringLiteral("p.bmp")));

    reference::Bench m;
    m.Open(height, width, ColoursOf(source));
    QStringList args{QStringLiteral("--stdout"), QStringLiteral("p.bmp")};
    for (int i = 0; i < levels; ++i) {
        m.Forward();
        args << QStringLiteral("haar");
    }
    // Made once the levels are done, as it counts its blocks from `levels`.
    LabModel lab{m, levels};
    // The text after the equals sign, "20.5" for "threshold=20.5". For `drop=` it is not used: the
    // bands come from `dropped`, written out in the row in place of a second parser here.
    const QString amount = op.section(QLatin1Char('='), 1);
    if (op.startsWith(QLatin1String("threshold=")))
        lab.Hard(amount.toDouble());
    else if (op.startsWith(QLatin1String("soft=")))
        lab.Soft(amount.toDouble());
    else if (op.startsWith(QLatin1String("keep=")))
        lab.Keep(amount.toInt(), true);
    else if (op.startsWith(QLatin1String("keep-listed=")))
        lab.Keep(amount.toInt(), false);
    for (const QString& band : dropped)
        lab.Drop(band);
    // `LabModel` is not used after this point, as its number of levels no longer fits. A `stats=`
    // among these operations changes no cell, so the model skips it.
    for (const QString& next : then)
        if (next == QLatin1String("haar"))
            m.Forward();
        else if (next == QLatin1String("unhaar"))
            QVERIFY(m.Inverse());
    const Outcome r = RunBatch(args + QStringList{op} + then, tmp.path());
    QCOMPARE(r.err, QByteArray());
    QCOMPARE(r.status, 0);
    QVERIFY(r.out == QByteArray::fromStdString(oracle::CoefListing(m.coef, height, width, false)));
}

void tst_Batch::labFiles_data()
{
    QTest::addColumn<QStringList>("args"); // after the picture, w.bmp
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("text");

    // The expected files are written out by hand from the worked example, so they do not depend on
    // the reference model.
    const QByteArray stats("band,top,left,rows,columns,min,max,mean,zeros,energy,energy_percent\n");
    // The two 8-bit columns repeat the others in these rows: the reconstruction has whole values
    // between 0 and 255, which rounding to bytes does not change.
    const QByteArray error("mse,psnr_db,max_abs_error,mse_8bit,psnr_8bit_db\n");
    // The picture's sum of squares is 160024: 4 times the coefficients'.
    QTest::newRow("stats= before any level: the picture")
        << QStringList{"stats=s.csv"} << "s.csv" << stats + "picture,0,0,4,4,18,160,90,0,160024,100\n";
    // Details below 3 go: HL1's 2, LH1's 1 and HH1's -1. Each band's energy
    // is 4 times its sum of squares, of 160000 in all.
    QTest::newRow("stats= after a level and a hard threshold")
        << QStringList{"haar", "threshold=3", "stats=s.csv"} << "s.csv"
        << stats + "LL1,0,0,2,2,60,120,90,0,137600,86\n"
                   "HL1,0,2,2,2,-20,20,5,1,4800,3\n"
                   "LH1,2,0,2,2,-40,40,0,2,12800,8\n"
                   "HH1,2,2,2,2,-20,20,5,1,4800,3\n";
    // The three details gone move four pixels each by 2, 1 and 1: squares
    // 16 + 4 + 4 = 24 over 16 pixels.
    QTest::newRow("error= after a hard threshold")
        << QStringList{"haar", "threshold=3", "error=e.csv"} << "e.csv"
        << error + "1.5," + Shortest(Psnr(1.5)) + ",2,1.5," + Shortest(Psnr(1.5)) + "\n";
    // One of the two levels is undone and one is left. The program must invert what remains on its
    // own before it compares, and gets the picture back exactly.
    QTest::newRow("error= of levels alone: none")
        << QStringList{"haar", "haar", "unhaar", "error=e.csv"} << "e.csv" << error + "0,inf,0,0,inf\n";
    // The reference differs from the picture by 10 at the first pixel and
    // by -4 at the last: (100 + 16) / 16.
    QTest::newRow("error= against --ref another picture")
        << QStringList{"--ref", "ref.bmp", "haar", "error=e.csv"} << "e.csv"
        << error + "7.25," + Shortest(Psnr(7.25)) + ",10,7.25," + Shortest(Psnr(7.25)) + "\n";
    // The 12 details' magnitudes: 40 40 20 20 20 20 20 20 2 1 1 0. Keeping 50%
    // or 20% (K = 6 or 3) keeps the six 20s too, as 24 lost over 16 pixels;
    // 10% down to 0.1% (K = 2 or 1) the two 40s, 9624 lost. The energy before
    // is 160024, and the LH1's 0 makes one zero of 16 cells at the start.
    // The thresholds are orthonormal: a level-1 detail's magnitude times 2.
    QByteArray curve("keep_percent,threshold,kept,zeros_percent,energy_percent,mse,psnr_db\n"
                     "100,0,12,6.25,100,0,inf\n");
    // The threshold 40 is the magnitude 20 times the weight 2. Of the 12 details 8 stay, so 4 of
    // the 16 cells are zero, which is 25 per cent.
    for (const char* keep : {"50", "20"})
        curve += keep + QByteArray(",40,8,25,") + Shortest(100.0 * 160000 / 160024) + ",1.5," + Shortest(Psnr(1.5))
                 + "\n";
    // The threshold 80 is 40 times 2. Two details stay and 10 of 16 cells are zero. The energy
    // left is 137600 of the means and 4 * (1600 + 1600) = 12800 of the two 40s, together 150400.
    for (const char* keep : {"10", "5", "2", "1", "0.5", "0.2", "0.1"})
        curve += keep + QByteArray(",80,2,62.5,") + Shortest(100.0 * 150400 / 160024) + ",601.5,"
                 + Shortest(Psnr(601.5)) + "\n";
    QTest::newRow("curve= of one level") << QStringList{"haar", "curve=c.csv"} << "c.csv" << curve;
    // The curve works on a copy: the level's own coefficients are there after it.
    const auto share = [](double energy) { return Shortest(100.0 * energy / 160024); };
    // HL1 holds 20, 2, -20 and 20: ceil(2 * cbrt(4)) = 4 bins of 10 from -20,
    // the largest value in the last.
    QTest::newRow("histogram= of HL1")
        << QStringList{"haar", "histogram=HL1:h.csv"} << "h.csv"
        << QByteArray("low,high,count\n-20,-10,1\n-10,0,0\n0,10,1\n10,20,2\n");
    // LL1 holds 120, 80, 100 and 60: 4 bins of 15 from 60.
    QTest::newRow("histogram= of ll1, named in lower case")
        << QStringList{"haar", "histogram=ll1:h.csv"} << "h.csv"
        << QByteArray("low,high,count\n60,75,1\n75,90,1\n90,105,1\n105,120,1\n");
    // All four values are 0, so there is no range to divide into bins, and one bin from 0 to 0
    // takes them all.
    QTest::newRow("histogram= of a band of zeros: one bin")
        << QStringList{"haar", "drop=HH1", "histogram=HH1:h.csv"} << "h.csv" << QByteArray("low,high,count\n0,0,4\n");
    // After a reset the next level works on the top-left 2 x 2 alone: the
    // picture's 12 other cells, in two blocks, make ceil(2 * cbrt(12)) = 5
    // bins of 121 / 5 from 18 to 139.
    QByteArray picture("low,high,count\n");
    // The inner edges are 42.2, 66.4, 90.6 and 114.8, and none of the values falls on one.
    const int counts[] = {3, 2, 2, 3, 2}; // 18 39 41 / 59 62 / 79 81 / 101 101 102 / 138 139
    // The last edge is the largest value itself, written as "139" so that no rounding of the sum
    // can show in it.
    for (int i = 0; i < 5; ++i)
        picture += Shortest(18 + i * 121.0 / 5) + ',' + (i == 4 ? QByteArray("139") : Shortest(18 + (i + 1) * 121.0 / 5))
                   + ',' + QByteArray::number(counts[i]) + '\n';
    QTest::newRow("histogram= of the picture's two blocks")
        << QStringList{"haar", "reset", "haar", "histogram=picture:h.csv"} << "h.csv" << picture;
    // The bands hold their full values again, such as HL1's 2 and an energy of 4 * 1204 = 4816, so
    // none of the thresholds tried by `curve=` may have stayed in the plane.
    QTest::newRow("stats= after curve=: the plane as it was")
        << QStringList{"haar", "curve=c.csv", "stats=s.csv"} << "s.csv"
        << stats + "LL1,0,0,2,2,60,120,90,0,137600," + share(137600) + "\n"
                 + "HL1,0,2,2,2,-20,20,5.5,0,4816," + share(4816) + "\n"
                 + "LH1,2,0,2,2,-40,40,0.25,1,12804," + share(12804) + "\n"
                 + "HH1,2,2,2,2,-20,20,4.75,0,4804," + share(4804) + "\n";
}

// The lab's files of the worked example, as text.
void tst_Batch::labFiles()
{
    QFETCH(QStringList, args);
    QFETCH(QString, file);
    QFETCH(QByteArray, text);
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    testpics::SaveBmp(testpics::Gray(4, 4, WorkedExample), tmp.filePath(QStringLiteral("w.bmp")));
    // The first pixel goes from 160 to 170 and the last from 39 to 35, so neither leaves the range
    // of a byte. The file is made for every row; those without `--ref` do not read it.
    std::vector<std::uint8_t> other = WorkedExample;
    other.front() += 10;
    other.back() -= 4;
    testpics::SaveBmp(testpics::Gray(4, 4, other), tmp.filePath(QStringLiteral("ref.bmp")));

    const Outcome r = RunBatch(QStringList{QStringLiteral("w.bmp")} + args, tmp.path());
    QCOMPARE(r.err, QByteArray());
    QCOMPARE(r.status, 0);
    QCOMPARE(testpics::ReadFile(tmp.filePath(file)), text);
}

void tst_Batch::labDifference_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("levels");
    QTest::addColumn<QString>("op");    // a change of the details, if any
    QTest::addColumn<bool>("reference"); // --ref another picture
    QTest::addColumn<QString>("file");
    // The worked example loses HL1's 2, LH1's 1 and HH1's -1: its blocks
    // move by 0 / -2 +2 -2 +2 / -1 -1 +1 +1 / +1 -1 -1 +1, painted as 128,
    // 1 and 255 for -2 and 2, 64 and 192 for -1 and 1 (127 / 2 rounded away
    // from 0).
    QTest::newRow("worked example, a hard threshold, PNG") << 4 << 4 << 1 << "threshold=3" << false << "d.png";
    QTest::newRow("two levels, keep 10%, against --ref, BMP") << 16 << 12 << 2 << "keep=10" << true << "d.bmp";
    QTest::newRow("no level, against --ref") << 8 << 6 << 0 << "" << true << "d.png";
    QTest::newRow("three levels alone: no error, all mid-gray") << 8 << 8 << 3 << "" << false << "d.bmp";
}

// diff=: the reconstruction made here by the model's own inverse levels,
// minus the reference, each pixel 128 + 127 d / m rounded away from 0 for
// the largest magnitude m.
void tst_Batch::labDifference()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, levels);
    QFETCH(QString, op);
    QFETCH(bool, reference);
    QFETCH(QString, file);
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    // The row of 4 x 4 uses the worked example; the others use random pictures, whose two seeds
    // keep the picture and the reference apart.
    const QImage source = width == 4 && height == 4 ? testpics::Gray(4, 4, WorkedExample)
                                                    : testpics::RandomGray(width, height, 11);
    testpics::SaveBmp(source, tmp.filePath(QStringLiteral("p.bmp")));
    QStringList args{QStringLiteral("p.bmp")};
    // Without `--ref` the difference is taken from the picture itself as it was opened.
    std::vector<std::uint8_t> against = testpics::LevelsOf(source);
    if (reference) {
        const QImage other = testpics::RandomGray(width, height, 12);
        testpics::SaveBmp(other, tmp.filePath(QStringLiteral("ref.bmp")));
        against = testpics::LevelsOf(other);
        args << QStringLiteral("--ref") << QStringLiteral("ref.bmp");
    }

    // The local `reference` is a bool, but it does not hide the namespace: before `::` the
    // language looks for namespaces, types and templates alone.
    reference::Bench m;
    m.Open(height, width, ColoursOf(source));
    for (int i = 0; i < levels; ++i) {
        m.Forward();
        args << QStringLiteral("haar");
    }
    LabModel lab{m, levels};
    if (op.startsWith(QLatin1String("threshold=")))
        lab.Hard(op.section(QLatin1Char('='), 1).toDouble());
    else if (op.startsWith(QLatin1String("keep=")))
        lab.Keep(op.section(QLatin1Char('='), 1).toInt(), true);
    if (!op.isEmpty())
        args << op;
    // Undoes as many levels as were made, which brings the model back to pixels. The command line
    // gets no "unhaar" for this: the program has to reconstruct for `diff=` by itself.
    for (int i = 0; i < levels; ++i)
        QVERIFY(m.Inverse());
    std::vector<double> difference;
    double most = 0;
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c) {
            difference.push_back(double(m.C(r, c)) - against[std::size_t(r * width + c)]);
            // The largest magnitude over the whole picture sets the scale, so it must be known
            // before the first pixel can be compared.
            most = std::max(most, std::fabs(difference.back()));
        }

    const Outcome r = RunBatch(args + QStringList{QStringLiteral("diff=") + file}, tmp.path());
    QCOMPARE(r.err, QByteArray());
    QCOMPARE(r.status, 0);
    const QImage written(tmp.filePath(file));
    QCOMPARE(written.size(), QSize(width, height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const double d = difference[std::size_t(y * width + x)];
            // The largest error lands on 1 or 255 and no error on 128. Multiplying before dividing
            // matters where the result ends in a half, which `std::round` takes away from 0.
            const int g = most > 0 ? 128 + int(std::round(127 * d / most)) : 128;
            QVERIFY2(written.pixel(x, y) == qRgb(g, g, g),
                     qPrintable(QStringLiteral("row %1, column %2: %3, want gray %4")
                                    .arg(y)
                                    .arg(x)
                                    .arg(written.pixel(x, y), 0, 16)
                                    .arg(g)));
        }
}

void tst_Batch::blackPictureHasNoEnergyShare_data()
{
    QTest::addColumn<int>("levels");
    QTest::newRow("no level") << 0;
    QTest::newRow("one level") << 1;
    QTest::newRow("two levels") << 2;
}

// stats= of a black 8 x 8 picture: every band's energy and share are 0,
// none of them 100; the bands are the quarters of each level's block.
void tst_Batch::blackPictureHasNoEnergyShare()
{
    QFETCH(int, levels);
    QTemporaryDir tmp;
    testpics::SaveBmp(testpics::Gray(8, 8, std::vector<std::uint8_t>(64, 0)), tmp.filePath(QStringLiteral("b.bmp")));
    QByteArray want("band,top,left,rows,columns,min,max,mean,zeros,energy,energy_percent\n");
    // A band of zeros has as many zeros as cells: HL1 after one level gives
    // "HL1,0,4,4,4,0,0,0,16,0,0".
    const auto row = [&want](const QByteArray& name, int top, int left, int side) {
        want += name + ',' + QByteArray::number(top) + ',' + QByteArray::number(left) + ',' + QByteArray::number(side)
                + ',' + QByteArray::number(side) + ",0,0,0," + QByteArray::number(side * side) + ",0,0\n";
    };
    QStringList args{QStringLiteral("b.bmp")};
    if (levels == 0)
        row("picture", 0, 0, 8);
    else
        row("LL" + QByteArray::number(levels), 0, 0, 8 >> levels);
    // The file goes from the last level to the first, with HL, LH and HH in each. With two levels
    // this is LL2, the three bands of side 2, then the three of side 4.
    for (int j = levels; j >= 1; --j) {
        const int half = 8 >> j;
        row("HL" + QByteArray::number(j), 0, half, half);
        row("LH" + QByteArray::number(j), half, 0, half);
        row("HH" + QByteArray::number(j), half, half, half);
    }
    for (int j = 0; j < levels; ++j)
        args << QStringLiteral("haar");
    const Outcome r = RunBatch(args + QStringList{QStringLiteral("stats=s.csv")}, tmp.path());
    QCOMPARE(r.err, QByteArray());
    QCOMPARE(r.status, 0);
    QCOMPARE(testpics::ReadFile(tmp.filePath(QStringLiteral("s.csv"))), want);
}

void tst_Batch::outputsThatAreNoFile_data()
{
    QTest::addColumn<QString>("op");     // the operations after the picture; {out}: the name written
    QTest::addColumn<QString>("target"); // what stands at {out}
    // Pictures need an extension for their format, so in those operations the name at {out}
    // carries .png or .bmp. Seven operations times seven targets make 49 rows.
    const char* const ops[] = {"haar stats={out}", "haar error={out}", "haar curve={out}", "haar histogram=HL1:{out}",
                               "show={out}.png", "haar bands={out}.bmp", "haar keep=5 diff={out}.png"};
    for (const char* op : ops)
        for (const char* target : {"null", "full", "pipe", "socket", "link to standard output", "link to null",
                                   "block device"})
            QTest::addRow("%s, %s", op, target) << QString::fromLatin1(op) << QString::fromLatin1(target);
    QTest::addRow("standard output a file, link to it") << QStringLiteral("haar curve={out}")
                                                         << QStringLiteral("link to standard output, a file");
}

// A device, a pipe or a socket at an output's name (or at the end of a link
// there) is written as it is and stays what it was; /dev/full's failure is
// told; a block device is refused before anything is written. The nodes
// are made here, in a private folder: /dev itself is never touched.
void tst_Batch::outputsThatAreNoFile()
{
    // First runs the operations into a regular file to learn the expected bytes. Then it puts the
    // pipe, socket, device or link at the output's name, runs them again, and checks the message,
    // the node and what came through it.
    QFETCH(QString, op);
    QFETCH(QString, target);
    QTemporaryDir tmp;
    const QString dir = tmp.path();
    testpics::SaveBmp(testpics::RandomGray(8, 6, 5), tmp.filePath(QStringLiteral("p.bmp")));
    // The name must be the same in all places: in the arguments, in the node made below and in the
    // messages.
    const QString suffix = op.contains(QLatin1String("{out}.png")) ? QStringLiteral(".png")
                           : op.contains(QLatin1String("{out}.bmp")) ? QStringLiteral(".bmp")
                                                                     : QString();
    const QString name = QStringLiteral("out") + suffix;
    const QByteArray path = QFile::encodeName(tmp.filePath(name));
    const auto argsFor = [&](const QString& out) {
        QStringList args{QStringLiteral("p.bmp")};
        // The placeholder is first replaced together with its extension, as `out` already has one:
        // "show={out}.png" with "out.png" must become "show=out.png" and not "show=out.png.png".
        // The second replacement serves the operations without an extension.
        for (QString word : op.split(QLatin1Char(' ')))
            args << word.replace(QStringLiteral("{out}") + suffix, out).replace(QStringLiteral("{out}"), out);
        return args;
    };
    // What the same operations write into a regular file.
    const Outcome plain = RunBatch(argsFor(QStringLiteral("plain") + suffix), dir);
    // If the operations themselves fail, the comparison below would mean nothing.
    QCOMPARE(plain.status, 0);
    const QByteArray bytes = testpics::ReadFile(tmp.filePath(QStringLiteral("plain") + suffix));
    QVERIFY(!bytes.isEmpty());
    QVERIFY(QFile::remove(tmp.filePath(QStringLiteral("plain") + suffix)));
    // The listing of this first run goes too, so that a 1.txt found later can come from the second
    // run alone.
    QVERIFY(QFile::remove(tmp.filePath(QStringLiteral("1.txt"))));

    const auto makeNode = [&](const QByteArray& at, mode_t kind, unsigned major, unsigned minor) {
        // Making a device node usually needs root, so a failure skips the row and does not fail
        // it.
        return ::mknod(at.constData(), kind | 0666, makedev(major, minor)) == 0;
    };
    // -1 as long as no pipe or socket is being read; the end of the test uses it to choose how to
    // check the output.
    int reader = -1;
    QString stdoutFile;
    // Stays 0 for the targets that are no device.
    dev_t rdev = 0;
    if (target == QLatin1String("null") || target == QLatin1String("full") || target == QLatin1String("link to null")) {
        const bool full = target == QLatin1String("full");
        // For the link the device gets the name "null" beside it, and the output's name becomes
        // the link.
        const QByteArray node = target == QLatin1String("link to null") ? QFile::encodeName(tmp.filePath("null")) : path;
        if (!makeNode(node, S_IFCHR, 1, full ? 7 : 3))
            QSKIP(qPrintable(QStringLiteral("no device node can be made here (mknod: %1)").arg(strerror(errno))));
        // On a file system mounted with nodev the node can be made but not opened, and then the
        // program could not write to it either.
        const int probe = ::open(node.constData(), O_WRONLY);
        if (probe < 0)
            QSKIP(qPrintable(QStringLiteral("the device node made here cannot be opened (%1: a folder mounted nodev?)")
                                 .arg(strerror(errno))));
        ::close(probe);
        rdev = makedev(1, full ? 7 : 3);
        if (node != path)
            QVERIFY(::symlink(node.constData(), path.constData()) == 0);
    } else if (target == QLatin1String("block device")) {
        // Refused before it is opened: no disk is reached.
        if (!makeNode(path, S_IFBLK, 7, 250))
            QSKIP(qPrintable(QStringLiteral("no device node can be made here (mknod: %1)").arg(strerror(errno))));
        rdev = makedev(7, 250);
    } else if (target == QLatin1String("pipe")) {
        QVERIFY(::mkfifo(path.constData(), 0666) == 0);
        // Opened for reading without blocking, and before the run: opening a pipe for writing
        // would otherwise wait for a reader. The small output stays in the pipe until it is read
        // after the run.
        reader = ::open(path.constData(), O_RDONLY | O_NONBLOCK);
        QVERIFY(reader >= 0);
    } else if (target == QLatin1String("socket")) {
        // The socket listens before the run. The system completes the connection on its own and
        // holds the data, so `accept` can wait until the program has ended.
        reader = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // Strictly smaller, as the closing zero must fit in `sun_path` too; the copy below takes
        // it along with its + 1.
        QVERIFY(std::size_t(path.size()) < sizeof address.sun_path);
        std::memcpy(address.sun_path, path.constData(), std::size_t(path.size()) + 1);
        QVERIFY(::bind(reader, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0);
        QVERIFY(::listen(reader, 1) == 0);
    } else {
        // This folder's own /dev/stdout: a link to the descriptor.
        QVERIFY(::symlink("/proc/self/fd/1", path.constData()) == 0);
        if (target.endsWith(QLatin1String("a file")))
            stdoutFile = tmp.filePath(QStringLiteral("stdout"));
    }
    // `lstat` looks at a link itself, not at what it points to. This matters as the rule is that
    // the name stays what it was.
    struct stat before {};
    QCOMPARE(::lstat(path.constData(), &before), 0);

    const Outcome r = RunBatch(argsFor(name), dir, stdoutFile);
    if (target == QLatin1String("full")) {
        // Writing to the device fails while the output is being written, and the program must
        // report this and not take the run for a success.
        QCOMPARE(r.status, 1);
        QVERIFY2(r.err.contains("Cannot write \"" + name.toUtf8() + "\" in the folder")
                     && r.err.endsWith(": No space left on device.\n"),
                 r.err.constData());
    } else if (target == QLatin1String("block device")) {
        QCOMPARE(r.status, 1);
        QVERIFY2(r.err.endsWith(": it is a block device (a disk or a part of one), not a file. The \"" + name.toUtf8()
                                + "\" already there is left as it was.\n"),
                 r.err.constData());
        // The node must be recognised before the picture is opened, as the open would already
        // write the listing.
        QVERIFY2(!QFile::exists(tmp.filePath(QStringLiteral("1.txt"))), "refused after the open wrote 1.txt");
    } else {
        QCOMPARE(r.err, QByteArray());
        QCOMPARE(r.status, 0);
    }
    // The name is what it was: the same node, pipe, socket or link.
    struct stat after {};
    QCOMPARE(::lstat(path.constData(), &after), 0);
    // The same inode shows that the program wrote through the name and did not put a new file in
    // its place.
    QCOMPARE(after.st_ino, before.st_ino);
    QCOMPARE(after.st_mode, before.st_mode);
    // A link has no device number of its own, so this is checked for the nodes alone.
    if (rdev != 0 && !S_ISLNK(after.st_mode))
        QCOMPARE(after.st_rdev, rdev);
    // What went through is what a file gets.
    if (reader >= 0) {
        int from = reader;
        if (target == QLatin1String("socket")) {
            // Takes the connection that has been waiting since the run; the status checked above
            // says that the program did write.
            from = ::accept(reader, nullptr, nullptr);
            QVERIFY(from >= 0);
        }
        QByteArray got;
        char buffer[4096];
        // The program has ended and its end is closed, so `read` answers 0 after the last byte,
        // for the pipe and for the socket.
        for (ssize_t n; (n = ::read(from, buffer, sizeof buffer)) > 0;)
            got.append(buffer, n);
        if (from != reader)
            ::close(from);
        ::close(reader);
        QCOMPARE(got, bytes);
    } else if (target.startsWith(QLatin1String("link to standard output"))) {
        // The listing goes to 1.txt in these runs, so standard output holds the bytes of the one
        // output that was linked to it, whether it was captured or sent to a file.
        QCOMPARE(stdoutFile.isEmpty() ? r.out : testpics::ReadFile(stdoutFile), bytes);
    }
    // No temporary file stays behind.
    for (const QString& entry : EntriesOf(dir))
        QVERIFY2(!entry.startsWith(QLatin1Char('.')), qPrintable(entry));
}

QTEST_MAIN(tst_Batch)
#include "tst_batch.moc"
