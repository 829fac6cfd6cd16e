// Running one of the built programs as a user runs it from a terminal, with
// no display of any kind: whatever it answers must not need one.
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace testprograms {

struct Outcome {
    int status = -1; // -1: it did not end normally (a signal, or it never started)
    QByteArray out;
    QByteArray err;
};

// Runs `program` with `args` in `workDir`, with DISPLAY, WAYLAND_DISPLAY and
// QT_QPA_PLATFORM removed; standard output goes to `stdoutFile` when given.
inline Outcome RunWithoutDisplay(const QString& program, const QStringList& args, const QString& workDir,
                                 const QString& stdoutFile = {})
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        env.remove(QString::fromLatin1(name));
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(workDir);
    if (!stdoutFile.isEmpty())
        p.setStandardOutputFile(stdoutFile);
    p.start(program, args);
    if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit)
        return {-1, {}, p.readAllStandardError()};
    return {p.exitCode(), p.readAllStandardOutput(), p.readAllStandardError()};
}

} // namespace testprograms
