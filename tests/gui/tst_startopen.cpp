// The picture named on the command line: opened once the message loop runs,
// exactly as the same picture chosen in the open dialog (current folder,
// "1.txt", labels, memo, planes, boxes), and a picture that cannot be
// opened leaves the program going on.
#include "app/MainWindow.h"
#include "app/SourceViewer.h"
#include "support/GuiTest.h"
#include "support/Pictures.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// What a user can see or find after an open, with the folder of the run
// written as "ROOT" so that two runs in two folders compare.
QStringList Observed(const QString& root, guitest::Windows& w)
{
    const auto rooted = [&root](QString s) { return s.replace(root, QStringLiteral("ROOT")); };
    QStringList seen;
    seen << "current folder: " + rooted(QDir::current().canonicalPath());
    seen << "labels: " + Form1->OpenName_Label->Caption() + " | " + Form1->SaveName_Label->Caption();
    seen << "memo: " + Form1->Memo1->Lines()->Text();
    seen << "chosen path: " + rooted(QString::fromStdString(Bench.ImagePath));
    seen << QStringLiteral("picture: %1 x %2, region %3 x %4, planes %5, byte plane of %6 cells")
                .arg(Bench.ImageWidth)
                .arg(Bench.ImageHeight)
                .arg(Bench.RegionCols)
                .arg(Bench.RegionRows)
                .arg(Bench.HasPlanes() ? "yes" : "no")
                .arg(Bench.GrayPlane.size());
    seen << QStringLiteral("source viewer shown: %1").arg(Form2->isVisible() ? "yes" : "no");
    for (const guitest::Box& box : w.TakeBoxes())
        seen << QStringLiteral("box (%1): %2").arg(box.error ? "error" : "information", rooted(box.text));
    // Every "1.txt" under the folder of the run, with its bytes.
    for (const QString& folder : {QString(), QStringLiteral("pics"), QStringLiteral("other")}) {
        const QString file = QDir(root).filePath(folder.isEmpty() ? "1.txt" : folder + "/1.txt");
        if (QFile::exists(file))
            seen << "ROOT/" + (folder.isEmpty() ? "" : folder + "/") + "1.txt: " + testpics::ReadFile(file);
    }
    return seen;
}

// The pictures of one run under `root`: an earlier picture in other/, and
// the files the rows name in pics/ and at the top.
void MakeFiles(const QString& root)
{
    QVERIFY(QDir(root).mkpath("pics") && QDir(root).mkpath("other"));
    testpics::SaveBmp(testpics::Gray(3, 1, {9, 8, 7}), root + "/other/earlier.bmp");
    testpics::SaveBmp(testpics::Gray(2, 2, {0, 7, 128, 255}), root + "/pics/a.bmp");
    testpics::SaveBmp(testpics::Gray(1, 2, {5, 6}), root + "/pics/Scene.BMP");
    testpics::SaveBmp(testpics::Gray(2, 1, {1, 2}), root + "/top.bmp");
    for (const char* name : {"/pics/bad.bmp", "/pics/photo.png"}) {
        QFile f(root + name);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("not a picture at all");
    }
}

// Runs the start-up open queued by OpenAtStart.
void RunQueuedOpen()
{
    QCoreApplication::sendPostedEvents(Form1, QEvent::MetaCall);
    QApplication::processEvents();
}

} // namespace

class tst_StartOpen : public QObject {
    Q_OBJECT
private slots:
    void asADialogChoice_data();
    void asADialogChoice();
    void waitsForTheMessageLoop();
    void beforeTheMainWindowIsActivated();
    void failureLeavesTheProgramGoingOn();
    void folderThatCannotBeEntered();
    void nameThatIsNotUtf8();
};

void tst_StartOpen::asADialogChoice_data()
{
    QTest::addColumn<QString>("given");   // as on the command line, from ROOT
    QTest::addColumn<QString>("chosen");  // the same file, as the dialog is given it
    QTest::addColumn<bool>("earlier");    // a picture was open before
    struct Row {
        const char* name;
        const char* given;
        const char* chosen;
    };
    for (const Row& row : {
             Row{"picture, relative path", "pics/a.bmp", "pics/a.bmp"},
             Row{"picture, full path", "ROOT/pics/a.bmp", "pics/a.bmp"},
             Row{"picture in the current folder, bare name", "top.bmp", "top.bmp"},
             Row{"upper-case extension", "pics/Scene.BMP", "pics/Scene.BMP"},
             Row{"not a BMP inside", "pics/bad.bmp", "pics/bad.bmp"},
             Row{"missing file", "pics/gone.bmp", "pics/gone.bmp"},
             Row{"another extension", "pics/photo.png", "pics/photo.png"},
         }) {
        for (const bool earlier : {false, true})
            QTest::addRow("%s%s", row.name, earlier ? ", after an earlier picture" : "")
                << QString::fromUtf8(row.given) << QString::fromUtf8(row.chosen) << earlier;
    }
}

void tst_StartOpen::asADialogChoice()
{
    QFETCH(QString, given);
    QFETCH(QString, chosen);
    QFETCH(bool, earlier);
    QTemporaryDir dialogDir, startDir;
    const QString dialogRoot = QDir(dialogDir.path()).canonicalPath(), startRoot = QDir(startDir.path()).canonicalPath();
    MakeFiles(dialogRoot);
    MakeFiles(startRoot);
    const QString startFolder = QDir::currentPath();

    QStringList byDialog;
    {
        guitest::Windows w;
        if (earlier)
            w.Open(dialogRoot + "/other/earlier.bmp");
        QDir::setCurrent(dialogRoot);
        w.Open(dialogRoot + "/" + chosen);
        byDialog = Observed(dialogRoot, w);
    }
    QStringList atStart;
    {
        guitest::Windows w;
        if (earlier)
            w.Open(startRoot + "/other/earlier.bmp");
        QDir::setCurrent(startRoot);
        Form1->OpenAtStart(QString(given).replace("ROOT", startRoot).toStdString());
        RunQueuedOpen();
        atStart = Observed(startRoot, w);
    }
    QDir::setCurrent(startFolder);
    QCOMPARE(atStart, byDialog);
}

void tst_StartOpen::waitsForTheMessageLoop()
{
    QTemporaryDir dir;
    const QString path = testpics::SaveBmp(testpics::Gray(2, 1, {1, 2}), dir.filePath("a.bmp"));
    guitest::Windows w;
    Form1->OpenAtStart(path.toStdString());
    // Nothing happens before the message loop runs it (the main window
    // shows first).
    QCOMPARE(Form1->OpenName_Label->Caption(), QStringLiteral("OpenName_Label"));
    QVERIFY(!QFile::exists(dir.filePath("1.txt")));
    RunQueuedOpen();
    QCOMPARE(Form1->OpenName_Label->Caption(), QStringLiteral("a.bmp"));
    QCOMPARE(testpics::ReadFile(dir.filePath("1.txt")), QByteArray("     1     2\r\n"));
    QVERIFY(w.TakeBoxes().isEmpty());
}

void tst_StartOpen::beforeTheMainWindowIsActivated()
{
    // A window manager may activate the main window only after the start-up
    // open ran; a click always comes after the activation, which gives the
    // byte plane its capacity of 512 x 512.
    QTemporaryDir dir;
    const QString path = testpics::SaveBmp(testpics::Gray(2, 1, {1, 2}), dir.filePath("a.bmp"));
    guitest::Windows w;
    Bench.GrayPlaneRows = Bench.GrayPlaneCols = 0; // as before the first activation
    Form1->OpenAtStart(path.toStdString());
    RunQueuedOpen();
    QVERIFY(w.TakeBoxes().isEmpty());
    QCOMPARE(Bench.GrayPlaneRows, 512);
    QCOMPARE(Bench.GrayPlaneCols, 512);
    QCOMPARE(Bench.GrayPlane.size(), std::size_t(512 * 512));
    QCOMPARE(testpics::ReadFile(dir.filePath("1.txt")), QByteArray("     1     2\r\n"));
}

void tst_StartOpen::failureLeavesTheProgramGoingOn()
{
    QTemporaryDir dir;
    QFile bad(dir.filePath("bad.bmp"));
    QVERIFY(bad.open(QIODevice::WriteOnly));
    bad.write("BM but nothing more");
    bad.close();
    const QString good = testpics::SaveBmp(testpics::Gray(2, 1, {3, 4}), dir.filePath("good.bmp"));
    guitest::Windows w;
    Form1->OpenAtStart(bad.fileName().toStdString());
    RunQueuedOpen();
    const QList<guitest::Box> boxes = w.TakeBoxes();
    QCOMPARE(boxes.size(), 1);
    QVERIFY(boxes[0].error);
    QVERIFY2(boxes[0].text.startsWith("Cannot load \"bad.bmp\": "), qPrintable(boxes[0].text));
    QVERIFY(!Bench.HasPlanes());
    QVERIFY(Form1->isVisible());
    // The next click works as ever.
    w.Open(good);
    QVERIFY(w.TakeBoxes().isEmpty());
    QCOMPARE(Form1->Memo1->Lines()->Text(), QStringLiteral("     3     4\n"));
    QCOMPARE(testpics::ReadFile(dir.filePath("1.txt")), QByteArray("     3     4\r\n"));
}

void tst_StartOpen::folderThatCannotBeEntered()
{
    QTemporaryDir dir;
    const QString folder = QDir(dir.path()).canonicalPath();
    // A picture of the same name in the current folder must not be read in
    // its place.
    testpics::SaveBmp(testpics::Gray(1, 1, {7}), folder + "/a.bmp");
    QVERIFY(QDir(folder).mkdir("plain"));
    QFile file(folder + "/plain/file");
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    const QString startFolder = QDir::currentPath();
    struct Row {
        QString given;
        QString shownFolder;
        QString reason;
    };
    for (const Row& row : {Row{"no/such/a.bmp", folder + "/no/such", "No such file or directory"},
                           Row{"plain/file/a.bmp", folder + "/plain/file", "Not a directory"}}) {
        guitest::Windows w;
        QDir::setCurrent(folder);
        Form1->OpenAtStart(row.given.toStdString());
        RunQueuedOpen();
        const QList<guitest::Box> boxes = w.TakeBoxes();
        QCOMPARE(boxes.size(), 1);
        QVERIFY(boxes[0].error);
        QCOMPARE(boxes[0].text, QStringLiteral("Cannot load \"a.bmp\": its folder \"%1\" cannot be entered (%2).")
                                    .arg(row.shownFolder, row.reason));
        QCOMPARE(QDir::current().canonicalPath(), folder);
        QCOMPARE(Form1->OpenName_Label->Caption(), QStringLiteral("OpenName_Label"));
        QVERIFY(!Bench.HasPlanes());
        QVERIFY(!QFile::exists(folder + "/1.txt"));
        QDir::setCurrent(startFolder);
    }
}

void tst_StartOpen::nameThatIsNotUtf8()
{
    QTemporaryDir dir;
    const QByteArray root = QFile::encodeName(QDir(dir.path()).canonicalPath());
    const QByteArray folder = root + "/d\xfe";
    QVERIFY(::mkdir(folder.constData(), 0700) == 0);
    // QTemporaryDir cannot remove what Qt cannot name.
    struct Cleanup {
        QByteArray folder;
        ~Cleanup()
        {
            for (const char* name : {"/p\xff.bmp", "/1.txt"})
                ::unlink((folder + name).constData());
            ::rmdir(folder.constData());
        }
    } cleanup{folder};
    const QByteArray bytes =
        testpics::ReadFile(testpics::SaveBmp(testpics::Gray(2, 2, {0, 7, 128, 255}), dir.filePath("plain.bmp")));
    std::ofstream((folder + "/p\xff.bmp").constData(), std::ios::binary).write(bytes.constData(), bytes.size());

    const QString startFolder = QDir::currentPath();
    guitest::Windows w;
    QVERIFY(::chdir(root.constData()) == 0);
    Form1->OpenAtStart("d\xfe/p\xff.bmp");
    RunQueuedOpen();
    const QList<guitest::Box> boxes = w.TakeBoxes();
    QVERIFY2(boxes.isEmpty(), qPrintable(boxes.value(0).text));
    QCOMPARE(Form1->OpenName_Label->Caption(), QStringLiteral("p\uFFFD.bmp"));
    QCOMPARE(Bench.ImagePath, (folder + "/p\xff.bmp").toStdString());
    char cwd[4096] = {};
    QVERIFY(::getcwd(cwd, sizeof cwd));
    QCOMPARE(QByteArray(cwd), folder);
    std::ifstream listing((folder + "/1.txt").constData(), std::ios::binary);
    QVERIFY2(listing, "1.txt is not beside the picture");
    QCOMPARE(QByteArray::fromStdString({std::istreambuf_iterator<char>(listing), {}}),
             QByteArray("     0     7\r\n   128   255\r\n"));
    QDir::setCurrent(startFolder);
}

QTEST_MAIN(tst_StartOpen)
#include "tst_startopen.moc"
