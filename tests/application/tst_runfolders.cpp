// What a killed run leaves in the temporary folder, and what the next run
// removes of it: the folders of ended runs of this user, nothing else.
#include "vcl/Application.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The id of a process that has ended (and been waited for).
pid_t EndedPid()
{
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(0);
    ::waitpid(pid, nullptr, 0);
    return pid;
}

void WriteFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write("[FileDialog]\n") < 0)
        qFatal("cannot write %s", qPrintable(path));
}

// The removal run in a child process as `user`, who is not root: there
// `kill` answers "not permitted" for the processes of other users. -1 when
// the child cannot become that user or reach the folder.
int RemoveAs(const passwd& user, const QString& folder)
{
    const QByteArray path = QFile::encodeName(folder);
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(user.pw_gid) != 0 || ::setuid(user.pw_uid) != 0
            || ::access(path.constData(), W_OK | X_OK) != 0)
            ::_exit(255);
        ::_exit(TApplication::RemoveRunFoldersOfEndedRuns(folder, QStringLiteral("App")));
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) == 255)
        return -1;
    return WEXITSTATUS(status);
}

} // namespace

class tst_RunFolders : public QObject {
    Q_OBJECT
private slots:
    void endedRunsAreRemoved_data();
    void endedRunsAreRemoved();
};

void tst_RunFolders::endedRunsAreRemoved_data()
{
    // `name`: %1 is the id of an ended process, %2 this one's. `kind`: a
    // folder holding a settings file, one of another user, a subfolder
    // inside, a link to such a folder, or a plain file; or a folder of an
    // unprivileged user, who runs the removal ("unprivileged").
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("removed");
    QTest::newRow("an ended run") << "App-%1-a1B2c3" << "folder" << true;
    QTest::newRow("a run still going") << "App-%2-a1B2c3" << "folder" << false;
    QTest::newRow("the first process, which never ends") << "App-1-a1B2c3" << "folder" << false;
    QTest::newRow("another user's") << "App-%1-a1B2c3" << "another user's" << false;
    QTest::newRow("a link to a folder") << "App-%1-a1B2c3" << "link" << false;
    QTest::newRow("a file") << "App-%1-a1B2c3" << "file" << false;
    QTest::newRow("more than the settings") << "App-%1-a1B2c3" << "subfolder" << false;
    QTest::newRow("another program's") << "Other-%1-a1B2c3" << "folder" << false;
    QTest::newRow("no process id") << "App-a1B2c3" << "folder" << false;
    QTest::newRow("five letters") << "App-%1-a1B2c" << "folder" << false;
    QTest::newRow("something after") << "App-%1-a1B2c3.old" << "folder" << false;
    QTest::newRow("an ended run, removed by an unprivileged user") << "App-%1-a1B2c3" << "unprivileged" << true;
    QTest::newRow("another user's run still going, seen by an unprivileged user")
        << "App-%2-a1B2c3" << "unprivileged" << false;
}

void tst_RunFolders::endedRunsAreRemoved()
{
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(bool, removed);
    QTemporaryDir temp;
    QVERIFY(temp.isValid());
    const QDir dir(temp.path());
    const QString entry = QString(name)
                              .replace(QLatin1String("%1"), QString::number(EndedPid()))
                              .replace(QLatin1String("%2"), QString::number(::getpid()));
    const QString path = dir.filePath(entry);
    // What a link points to lies beside it, holding a settings file too.
    const QString target = dir.filePath(QStringLiteral("target"));
    if (kind == QLatin1String("file")) {
        WriteFile(path);
    } else if (kind == QLatin1String("link")) {
        QVERIFY(dir.mkdir(QStringLiteral("target")));
        WriteFile(target + QStringLiteral("/QtProject.conf"));
        QVERIFY(QFile::link(target, path));
    } else {
        QVERIFY(dir.mkdir(entry));
        WriteFile(path + QStringLiteral("/QtProject.conf"));
        if (kind == QLatin1String("subfolder"))
            QVERIFY(QDir(path).mkdir(QStringLiteral("kept")));
        if (kind == QLatin1String("another user's")) {
            if (::geteuid() != 0)
                QSKIP("giving a folder to another user needs root");
            QCOMPARE(::chown(QFile::encodeName(path).constData(), 65534, 65534), 0);
        }
    }
    const passwd* nobody = nullptr;
    if (kind == QLatin1String("unprivileged")) {
        if (::geteuid() != 0)
            QSKIP("running the removal as an unprivileged user needs root");
        nobody = ::getpwnam("nobody");
        if (!nobody || nobody->pw_uid == 0)
            QSKIP("this system has no unprivileged user nobody");
        // The folder is that user's, in a temporary folder that user may change.
        for (const QString& p : {path, temp.path()})
            QCOMPARE(::chown(QFile::encodeName(p).constData(), nobody->pw_uid, nobody->pw_gid), 0);
    }
    const int count = nobody ? RemoveAs(*nobody, temp.path())
                             : TApplication::RemoveRunFoldersOfEndedRuns(temp.path(), QStringLiteral("App"));
    if (count < 0)
        QSKIP("the temporary folder is out of an unprivileged user's reach");
    QCOMPARE(count, removed ? 1 : 0);
    struct stat st {};
    QCOMPARE(::lstat(QFile::encodeName(path).constData(), &st) != 0, removed);
    if (kind == QLatin1String("link"))
        QVERIFY(QFile::exists(target + QStringLiteral("/QtProject.conf")));
    if (kind == QLatin1String("subfolder"))
        QVERIFY(QDir(path).exists(QStringLiteral("kept")));
}

QTEST_APPLESS_MAIN(tst_RunFolders)
#include "tst_runfolders.moc"
