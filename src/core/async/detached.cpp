#include "core/async/detached.h"

#include "core/async/guarded.h"
#include "core/error/error_text.h"

#include <exception>

namespace {
QCoro::Task<> watch(QCoro::Task<> task, const QLoggingCategory& category, const char* what)
{
    try {
        co_await std::move(task);
    } catch (const OwnerGone&) {
        qCDebug(category).noquote() << "Abandoned with its owner:" << what;
    } catch (...) {
        qCWarning(category).noquote() << what << errorText(std::current_exception());
    }
}
} // namespace

void startDetached(QCoro::Task<> task, const QLoggingCategory& category, const char* what)
{
    // The returned task is dropped on purpose: a QCoro task that is not awaited runs on
    // and frees itself when it ends.
    watch(std::move(task), category, what);
}
