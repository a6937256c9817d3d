#include "core/utils/detached.h"

#include "core/error/failure.h"

#include <exception>

namespace {
QCoro::Task<> guard(QCoro::Task<> task, const QLoggingCategory& category, const char* what)
{
    try {
        co_await std::move(task);
    } catch (const Failure& failure) {
        qCWarning(category).noquote() << what << failure.describe();
    } catch (const std::exception& error) {
        qCWarning(category).noquote() << what << error.what();
    } catch (...) {
        qCWarning(category).noquote() << what << "unknown error";
    }
}
} // namespace

void startDetached(QCoro::Task<> task, const QLoggingCategory& category, const char* what)
{
    // The returned task is dropped on purpose: a QCoro task that is not awaited runs on
    // and frees itself when it ends.
    guard(std::move(task), category, what);
}
