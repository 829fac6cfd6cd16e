// The program's command line: how the arguments are read, and what the real
// program answers to --help, --version and a wrong command line with no
// display at all, and that it starts with the picture it is given.
#include "app/CommandLine.h"
#include "support/Pictures.h"
#include "support/Programs.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <vector>

// Checks the command line at two depths. Table rows go straight into the parser, which turns
// arguments into an action, an optional picture and an error text; then the built program is run
// as a child process and its output, error text and exit status are compared with what those
// parser results should lead to. The last test leaves the program running under Qt's offscreen
// platform and watches the disk for the listing of the picture it was given. The test cases share
// no state, so each can run alone.
Q_DECLARE_METATYPE(vantorel::CommandLine::Action)

namespace {

using Action = vantorel::CommandLine::Action;

// The real program, with no display of any kind: an answer that needed a
// window would end in Qt's refusal to start, not in the expected status.
testprograms::Outcome RunProgram(const QStringList& args)
{
    // The child works in the temporary folder, so a relative name such as "a.bmp" would be looked
    // up there; the rows that use one expect an answer or an error, and no such file is created
    // for them.
    return testprograms::RunWithoutDisplay(QStringLiteral(VANTOREL_PROGRAM), args, QDir::tempPath());
}

} // namespace

// Qt Test runs the private slots as test cases. A slot whose name ends in _data fills the table
// for the slot of the same name, which then runs once per row, so the two must keep matching names
// and column types.
class tst_CommandLine : public QObject {
    Q_OBJECT
private slots:
    void parse_data();
    void parse();
    void fromMainsArguments();
    void versionIsTheProjects();
    void answersWithoutADisplay_data();
    void answersWithoutADisplay();
    void startsWithThePicture();
};

void tst_CommandLine::parse_data()
{
    QTest::addColumn<QByteArrayList>("args");
    QTest::addColumn<Action>("action");
    QTest::addColumn<QByteArray>("picture"); // null: none
    QTest::addColumn<QByteArray>("error");

    // Default-constructed and therefore null, which parse() tells apart from an empty array: null
    // means no picture is expected at all.
    const QByteArray none;
    QTest::newRow("nothing: the program as ever") << QByteArrayList{} << Action::Start << none << QByteArray();
    QTest::newRow("a picture") << QByteArrayList{"a.bmp"} << Action::Start << QByteArray("a.bmp") << QByteArray();
    QTest::newRow("a path") << QByteArrayList{"../pics/Scene.BMP"} << Action::Start
                            << QByteArray("../pics/Scene.BMP") << QByteArray();
    // The name must come through byte for byte, which a detour through QString would not
    // guarantee. In the literals each hex escape ends at the "/" or "." after it; a following hex
    // digit would be taken into the escape.
    QTest::newRow("bytes that are not UTF-8") << QByteArrayList{"d\xfe/p\xff.bmp"} << Action::Start
                                              << QByteArray("d\xfe/p\xff.bmp") << QByteArray();
    QTest::newRow("a name that is not a BMP: the open says so")
        << QByteArrayList{"photo.png"} << Action::Start << QByteArray("photo.png") << QByteArray();
    QTest::newRow("a lone dash is a name") << QByteArrayList{"-"} << Action::Start << QByteArray("-") << QByteArray();
    QTest::newRow("-- then a name starting with -")
        << QByteArrayList{"--", "-x.bmp"} << Action::Start << QByteArray("-x.bmp") << QByteArray();
    QTest::newRow("-- then --help is a name")
        << QByteArrayList{"--", "--help"} << Action::Start << QByteArray("--help") << QByteArray();
    QTest::newRow("-- alone") << QByteArrayList{"--"} << Action::Start << none << QByteArray();
    QTest::newRow("-- twice: the second is a name")
        << QByteArrayList{"--", "--"} << Action::Start << QByteArray("--") << QByteArray();
    // The separator is consumed even after a name, so it does not count as a second picture.
    QTest::newRow("name then --") << QByteArrayList{"a.bmp", "--"} << Action::Start << QByteArray("a.bmp")
                                  << QByteArray();

    QTest::newRow("--help") << QByteArrayList{"--help"} << Action::Help << none << QByteArray();
    QTest::newRow("-h") << QByteArrayList{"-h"} << Action::Help << none << QByteArray();
    QTest::newRow("--version") << QByteArrayList{"--version"} << Action::Version << none << QByteArray();
    // An answer drops the picture already read: the action is Help and the picture is unset.
    QTest::newRow("--help after a picture") << QByteArrayList{"a.bmp", "--help"} << Action::Help << none
                                            << QByteArray();
    QTest::newRow("--version answers whatever follows")
        << QByteArrayList{"--version", "--bogus", "a.bmp", "b.bmp"} << Action::Version << none << QByteArray();

    // Only the unknown-option errors end with this hint; the messages for two pictures and for an
    // empty name do not.
    const QByteArray hint = " (vantorel --help lists the options)";
    QTest::newRow("unknown option") << QByteArrayList{"--bogus"} << Action::Wrong << none
                                    << "unknown option \"--bogus\"" + hint;
    QTest::newRow("unknown short option") << QByteArrayList{"-x"} << Action::Wrong << none
                                          << "unknown option \"-x\"" + hint;
    QTest::newRow("Qt's options are not the program's")
        << QByteArrayList{"-platform", "offscreen"} << Action::Wrong << none << "unknown option \"-platform\"" + hint;
    QTest::newRow("no abbreviation") << QByteArrayList{"--vers"} << Action::Wrong << none
                                     << "unknown option \"--vers\"" + hint;
    QTest::newRow("--help takes no value") << QByteArrayList{"--help=all"} << Action::Wrong << none
                                           << "unknown option \"--help=all\"" + hint;
    // Arguments are judged from left to right and the first decisive one wins: here the unknown
    // option comes first, while in "--version --bogus" the version is answered.
    QTest::newRow("a wrong option before --help") << QByteArrayList{"--bogus", "--help"} << Action::Wrong << none
                                                  << "unknown option \"--bogus\"" + hint;
    QTest::newRow("an option after a picture") << QByteArrayList{"a.bmp", "--bogus"} << Action::Wrong << none
                                               << "unknown option \"--bogus\"" + hint;
    QTest::newRow("two pictures") << QByteArrayList{"a.bmp", "b.bmp"} << Action::Wrong << none
                                  << QByteArray("one picture at a time: \"a.bmp\" and \"b.bmp\" were given (start "
                                                "vantorel once for each)");
    // After "--" a leading dash means nothing, so "-b.bmp" is reported as a second picture and not
    // as an unknown option.
    QTest::newRow("two pictures after --") << QByteArrayList{"--", "a.bmp", "-b.bmp"} << Action::Wrong << none
                                           << QByteArray("one picture at a time: \"a.bmp\" and \"-b.bmp\" were given "
                                                         "(start vantorel once for each)");
    QTest::newRow("an empty name") << QByteArrayList{""} << Action::Wrong << none
                                   << QByteArray("the picture's name is empty");
}

void tst_CommandLine::parse()
{
    QFETCH(QByteArrayList, args);
    QFETCH(Action, action);
    QFETCH(QByteArray, picture);
    QFETCH(QByteArray, error);
    // The pointers borrow the arrays' own zero-terminated bytes, so args has to stay alive and
    // unchanged until the parse is done. An empty argument becomes a pointer to an empty string,
    // not a null pointer.
    std::vector<const char*> argv;
    for (const QByteArray& a : args)
        argv.push_back(a.constData());
    const vantorel::CommandLine command = vantorel::ParseCommandLine(argv);
    QCOMPARE(command.action, action);
    // Presence is compared before content, so a picture that is missing or unexpected fails here
    // and the next check may dereference safely.
    QCOMPARE(command.picture.has_value(), !picture.isNull());
    if (command.picture)
        QCOMPARE(QByteArray::fromStdString(*command.picture), picture);
    // Comparing byte arrays treats null and empty as equal, so the rows' QByteArray() matches an
    // empty error string.
    QCOMPARE(QByteArray::fromStdString(command.error), error);
}

void tst_CommandLine::fromMainsArguments()
{
    // argv[0] is the program's name, never a picture; a caller of exec may
    // give no name at all.
    const char* none[] = {nullptr};
    QCOMPARE(vantorel::ParseCommandLine(0, none).action, Action::Start);
    QVERIFY(!vantorel::ParseCommandLine(0, none).picture);
    // The program's name looks like a picture here, so counting argv[0] as an argument would set
    // the picture and fail the check.
    const char* nameOnly[] = {"a.bmp", nullptr};
    QVERIFY(!vantorel::ParseCommandLine(1, nameOnly).picture);
    const char* withPicture[] = {"vantorel", "b.bmp", nullptr};
    QCOMPARE(vantorel::ParseCommandLine(2, withPicture).picture.value_or(""), std::string("b.bmp"));
    const char* withOption[] = {"vantorel", "--version", nullptr};
    QCOMPARE(vantorel::ParseCommandLine(2, withOption).action, Action::Version);
}

void tst_CommandLine::versionIsTheProjects()
{
    QCOMPARE(QString::fromStdString(vantorel::VersionLine()), QStringLiteral("vantorel " PROJECT_VERSION_OF_BUILD));
}

void tst_CommandLine::answersWithoutADisplay_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("out");
    QTest::addColumn<QByteArray>("err");
    // Taken from the function linked into the test, so rewording the help needs no change here;
    // the rows check that the program prints exactly that text.
    const QByteArray help = vantorel::CommandLineHelp();
    const QByteArray version = "vantorel " PROJECT_VERSION_OF_BUILD "\n";
    QTest::newRow("--help") << QStringList{"--help"} << 0 << help << QByteArray();
    QTest::newRow("-h") << QStringList{"-h"} << 0 << help << QByteArray();
    QTest::newRow("--version") << QStringList{"--version"} << 0 << version << QByteArray();
    QTest::newRow("--version after a picture") << QStringList{"a.bmp", "--version"} << 0 << version << QByteArray();
    // The program puts "vantorel: " before the parser's message and a newline after it, writes it
    // to standard error and ends with status 2, leaving standard output empty.
    QTest::newRow("--bogus") << QStringList{"--bogus"} << 2 << QByteArray()
                             << QByteArray("vantorel: unknown option \"--bogus\" (vantorel --help lists the options)\n");
    QTest::newRow("two pictures") << QStringList{"a.bmp", "b.bmp"} << 2 << QByteArray()
                                  << QByteArray("vantorel: one picture at a time: \"a.bmp\" and \"b.bmp\" were given "
                                                "(start vantorel once for each)\n");
}

void tst_CommandLine::answersWithoutADisplay()
{
    QFETCH(QStringList, args);
    QFETCH(int, status);
    QFETCH(QByteArray, out);
    QFETCH(QByteArray, err);
    const testprograms::Outcome r = RunProgram(args);
    // Standard error is compared first, so when the child fails for another reason its own message
    // shows in the test's report before a bare status mismatch.
    QCOMPARE(r.err, err);
    QCOMPARE(r.out, out);
    QCOMPARE(r.status, status);
}

void tst_CommandLine::startsWithThePicture()
{
    // Started from one folder with a relative path to a picture in another:
    // "1.txt" appears beside the picture, as after choosing it in the dialog.
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath("start") && QDir(dir.path()).mkpath("pics"));
    testpics::SaveBmp(testpics::Gray(2, 2, {0, 7, 128, 255}), dir.filePath("pics/a.bmp"));
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Only the child gets this setting. It can then create its windows without a screen.
    env.insert("QT_QPA_PLATFORM", "offscreen");
    p.setProcessEnvironment(env);
    // From here "../pics/a.bmp" leads to the picture's folder, so the place where the listing
    // appears shows which folder the program used.
    p.setWorkingDirectory(dir.filePath("start"));
    p.start(QStringLiteral(VANTOREL_PROGRAM), {"../pics/a.bmp"});
    QVERIFY(p.waitForStarted());
    const QString listing = dir.filePath("pics/1.txt");
    // Ends as soon as the listing exists or the child has exited, so a failed start does not use
    // up the whole minute.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(listing) || p.state() == QProcess::NotRunning, 60000);
    // Read before terminate(), after which the child would be stopped in either case. The check
    // itself waits until the child has finished, so a failure does not leave it running.
    const bool running = p.state() == QProcess::Running;
    p.terminate();
    p.waitForFinished();
    QVERIFY2(running, p.readAllStandardError().constData());
    // Each level is right-aligned in six characters and each row ends in CR LF: 7 becomes five
    // spaces and a digit, 128 three spaces and three digits.
    QCOMPARE(testpics::ReadFile(listing), QByteArray("     0     7\r\n   128   255\r\n"));
    QVERIFY(!QFile::exists(dir.filePath("start/1.txt")));
}

// Creates a QCoreApplication, which gives the waiting loop above its event processing while the
// test itself needs no display.
QTEST_GUILESS_MAIN(tst_CommandLine)
#include "tst_commandline.moc"
