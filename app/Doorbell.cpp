/*
 * Lives in the thread of `home`, so that a ring queued from elsewhere runs the stored function
 * there.
 */
#include "app/Doorbell.h"

#include <QMetaObject>

namespace vantorel {

Doorbell::Doorbell(QObject* home, std::function<void()> answer) : answer_(std::move(answer))
{
    moveToThread(home->thread());
}

void Doorbell::Ring()
{
    QMetaObject::invokeMethod(this, "Answer", Qt::QueuedConnection);
}

void Doorbell::Answer()
{
    answer_();
}

} // namespace vantorel
