#pragma once

#include <QCoroTask>
#include <QLoggingCategory>

// Starts `task` without waiting for it: the one way the client fires and forgets. The
// coroutine keeps itself alive until it ends; anything it throws is logged under `what`
// instead of vanishing, except the end of a guarded coroutine whose owner is gone
// (core/async/guarded.h), which is no failure.
void startDetached(QCoro::Task<> task, const QLoggingCategory& category, const char* what);
