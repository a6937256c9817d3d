/*
 * Turns a request's coroutine into a plain ApiOutcome that a blocking test can inspect, and
 * records toasts through a signal connection.
 */
#include "support/api_test_client.h"

#include <QCoroTask>

namespace {
QCoro::Task<ApiOutcome> capture(QCoro::Task<ApiAnswer> request)
{
    ApiOutcome outcome;
    try {
        outcome.answer = co_await std::move(request);
    } catch (const ApiFailure& failure) {
        // Kept as a plain Failure, so the flag is what remembers the more specific type.
        outcome.failure = failure;
        outcome.thrownAsApiFailure = true;
    } catch (const Failure& failure) {
        outcome.failure = failure;
    }
    co_return outcome;
}
} // namespace

ApiOutcome awaitOutcome(QCoro::Task<ApiAnswer> request)
{
    return QCoro::waitFor(capture(std::move(request)));
}

ToastRecorder::ToastRecorder()
{
    connect(&ToastNotifications::instance(), &ToastNotifications::toastRequested, this,
            [this](const ToastRecord& toast) { toasts.append(toast); });
}
