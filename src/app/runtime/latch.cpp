/*
 * Resumes coroutines through the application's event queue and makes each turn wait for the
 * previous one's latch.
 */
#include "runtime/latch.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace quillomar {

void latch_detail::resumeLater(std::coroutine_handle<> handle)
{
    QMetaObject::invokeMethod(QCoreApplication::instance(), [handle] { handle.resume(); }, Qt::QueuedConnection);
}

QCoro::Task<TurnQueue::Turn> TurnQueue::take()
{
    // Swapped before any suspension, so turns follow call order.
    const Latch<> previous = std::exchange(tail_, Latch<>());
    Turn mine(tail_);
    co_await previous;
    co_return std::move(mine);
}

} // namespace quillomar
