#include "core/utils/detached.h"

#include "core/error/error_text.h"

#include <exception>

namespace {
QCoro::Task<> guard(QCoro::Task<> task, const QLoggingCategory& category, const char* what)
{
    try {
        co_await std::move(task);
    } catch (...) {
        qCWarning(category).noquote() << what << errorText(std::current_exception());
    }
}
} // namespace

void startDetached(QCoro::Task<> task, const QLoggingCategory& category, const char* what)
{
    // The returned task is dropped on purpose: a QCoro task that is not awaited runs on
    // and frees itself when it ends.
    guard(std::move(task), category, what);
}
