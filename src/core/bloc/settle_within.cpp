/*
 * Waits on a single-shot timer that either runs to the limit or is restarted at zero once no
 * watched holder has a handler left.
 */
#include "core/bloc/settle_within.h"

#include <QCoroTimer>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <memory>

QCoro::Task<bool> settleWithin(QList<StateHolder*> holders, std::chrono::milliseconds limit)
{
    // A holder may be deleted during the wait; its QPointer then turns null and counts as idle.
    QList<QPointer<StateHolder>> watched(holders.cbegin(), holders.cend());
    const auto allIdle = [watched] {
        return std::all_of(watched.cbegin(), watched.cend(),
                           [](const QPointer<StateHolder>& h) { return !h || h->pendingHandlers() == 0; });
    };
    if (allIdle())
        co_return true;
    // One timer wakes the wait: at the limit, or at once when the last handler ends.
    auto wake = std::make_unique<QTimer>();
    wake->setSingleShot(true);
    const auto check = [timer = wake.get(), allIdle] {
        if (allIdle())
            timer->start(0);
    };
    for (const QPointer<StateHolder>& holder : watched) {
        if (!holder)
            continue;
        QObject::connect(holder, &StateHolder::handlersIdle, wake.get(), check);
        QObject::connect(holder, &QObject::destroyed, wake.get(), check);
    }
    wake->start(limit);
    co_await wake.get();
    // Asked again because the timer fires on timeout too, when handlers may still run.
    co_return allIdle();
}
