#pragma once

#include <QCoroTask>
#include <QEventLoop>
#include <QTimer>

#include <exception>
#include <optional>
#include <stdexcept>
#include <type_traits>

// Runs a task to its end in a nested event loop and returns its value or rethrows its
// exception (QCoro::waitFor never returns when the task throws). The loop ends the
// moment the task does, so round trips measured through it are not rounded up to a
// polling interval.
namespace RunTask {
struct Outcome {
    QEventLoop loop;
    std::exception_ptr error;
    bool done = false;

    void finish()
    {
        done = true;
        loop.quit();
    }
};

template <typename T>
QCoro::Task<> capture(QCoro::Task<T> task, std::optional<T>* value, Outcome* outcome)
{
    try {
        *value = co_await std::move(task);
    } catch (...) {
        outcome->error = std::current_exception();
    }
    outcome->finish();
}

inline QCoro::Task<> captureVoid(QCoro::Task<> task, Outcome* outcome)
{
    try {
        co_await std::move(task);
    } catch (...) {
        outcome->error = std::current_exception();
    }
    outcome->finish();
}

inline void wait(Outcome& outcome, int timeoutMs)
{
    if (!outcome.done) {
        QTimer limit;
        limit.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, &outcome.loop, &QEventLoop::quit);
        limit.start(timeoutMs);
        outcome.loop.exec();
        if (!outcome.done)
            throw std::runtime_error("task did not finish");
    }
    if (outcome.error)
        std::rethrow_exception(outcome.error);
}
} // namespace RunTask

template <typename T>
T runTask(QCoro::Task<T> task, int timeoutMs = 60000)
{
    RunTask::Outcome outcome;
    if constexpr (std::is_void_v<T>) {
        RunTask::captureVoid(std::move(task), &outcome);
        RunTask::wait(outcome, timeoutMs);
    } else {
        std::optional<T> value;
        RunTask::capture(std::move(task), &value, &outcome);
        RunTask::wait(outcome, timeoutMs);
        return std::move(*value);
    }
}
