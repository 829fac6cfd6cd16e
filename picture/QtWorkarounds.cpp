/*
 * Filters Qt's messages down to fatal ones, and fills Qt's global thread pool ahead of use with
 * threads that do not expire.
 */
#include "picture/QtWorkarounds.h"

#include <QByteArray>
#include <QSemaphore>
#include <QString>
#include <QThreadPool>
#include <QtGlobal>

#include <cstdio>
#include <memory>
#include <system_error>
#include <thread>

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

std::string KeepQtPoolThreads()
{
    try {
        // A trial thread, so that a system that can start none gives a reason here instead of a
        // wait on the pool.
        std::thread([] {}).join();
    } catch (const std::system_error& e) {
        return e.code().message();
    }
    QThreadPool* pool = QThreadPool::globalInstance();
    pool->setExpiryTimeout(-1);
    // Each task holds its thread until all have started, so that the pool
    // makes as many threads as it may use.
    struct Gate {
        QSemaphore started, go;
    };
    // Shared with the tasks, as one may still use the semaphores after this function returns.
    const auto gate = std::make_shared<Gate>();
    const int threads = pool->maxThreadCount();
    for (int i = 0; i < threads; ++i)
        pool->start([gate] {
            gate->started.release();
            gate->go.acquire();
        });
    // Waits ten seconds at most; `go` is then released for every task, even those still queued.
    gate->started.tryAcquire(threads, 10000);
    gate->go.release(threads);
    return {};
}

} // namespace vantorel
