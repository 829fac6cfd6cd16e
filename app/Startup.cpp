#include "app/Startup.h"

#include "base/Basics.h"
#include "picture/PictureFile.h"
#include "vcl/Vcl.h"

#include <QSemaphore>
#include <QThreadPool>

#include <memory>
#include <system_error>
#include <thread>

void PrepareApplication(TApplication& application)
{
    TPicture::RegisterLoader([](const std::string& fileName) { return vantorel::LoadPictureFile(fileName); });
    application.OnException = [&application](TObject*, const std::exception& e) {
        if (dynamic_cast<const vantorel::Refusal*>(&e))
            ShowMessage(QString::fromStdString(e.what()));
        else
            application.ShowException(e);
    };
}

std::string KeepQtPoolThreads()
{
    try {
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
    const auto gate = std::make_shared<Gate>();
    const int threads = pool->maxThreadCount();
    for (int i = 0; i < threads; ++i)
        pool->start([gate] {
            gate->started.release();
            gate->go.acquire();
        });
    gate->started.tryAcquire(threads, 10000);
    gate->go.release(threads);
    return {};
}
