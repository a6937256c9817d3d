#pragma once

#include <QCoroTask>
#include <QLoggingCategory>

// Starts `task` without waiting for it. The coroutine keeps itself alive until it ends;
// anything it throws is logged under `what` instead of vanishing.
void startDetached(QCoro::Task<> task, const QLoggingCategory& category, const char* what);
