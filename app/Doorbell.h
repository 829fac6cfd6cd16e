// A worker thread's word to the window's thread that its result is ready.
//
// The result itself never travels in Qt's event queue: the worker leaves it
// under a std::mutex and rings; the ring, queued by name, carries nothing,
// and the window's thread takes the result under the same mutex. Qt's queue
// locks with futexes that ThreadSanitizer cannot see, so anything carried
// in it (a functor's captures) would read as a race; a std::mutex it sees.
#pragma once

#include <QObject>

#include <functional>

namespace vantorel {

class Doorbell : public QObject {
    Q_OBJECT
public:
    // `answer` runs on `home`'s thread after each Ring(); `home` (a window)
    // only names that thread, and a ring still queued when the doorbell is
    // destroyed is dropped.
    Doorbell(QObject* home, std::function<void()> answer);
    // From any thread.
    void Ring();

private:
    Q_INVOKABLE void Answer();
    std::function<void()> answer_;
};

} // namespace vantorel
