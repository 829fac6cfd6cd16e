/*
 * Installs a Qt message handler that drops all but fatal messages, which go to standard error in
 * the local 8-bit encoding, flushed at once.
 */
#include "picture/QtMessages.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <cstdio>

namespace vantorel {

namespace {

void Route(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type != QtFatalMsg)
        return;
    const QByteArray text = message.toLocal8Bit();
    std::fprintf(stderr, "%s\n", text.constData());
    std::fflush(stderr);
}

} // namespace

void QuietQtMessages()
{
    qInstallMessageHandler(Route);
}

} // namespace vantorel
