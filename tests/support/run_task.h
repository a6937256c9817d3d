#pragma once

#include <QCoroTask>
#include <QTest>

#include <exception>
#include <optional>
#include <stdexcept>
#include <type_traits>

// Runs a task to its end in a nested event loop and returns its value or rethrows its
// exception (QCoro::waitFor never returns when the task throws).
namespace RunTask {
template <typename T>
QCoro::Task<> capture(QCoro::Task<T> task, std::optional<T>* value, std::exception_ptr* error, bool* done)
{
    try {
        *value = co_await std::move(task);
    } catch (...) {
        *error = std::current_exception();
    }
    *done = true;
}

inline QCoro::Task<> captureVoid(QCoro::Task<> task, std::exception_ptr* error, bool* done)
{
    try {
        co_await std::move(task);
    } catch (...) {
        *error = std::current_exception();
    }
    *done = true;
}
} // namespace RunTask

template <typename T>
T runTask(QCoro::Task<T> task, int timeoutMs = 60000)
{
    std::exception_ptr error;
    bool done = false;
    if constexpr (std::is_void_v<T>) {
        RunTask::captureVoid(std::move(task), &error, &done);
        if (!QTest::qWaitFor([&] { return done; }, timeoutMs))
            throw std::runtime_error("task did not finish");
        if (error)
            std::rethrow_exception(error);
    } else {
        std::optional<T> value;
        RunTask::capture(std::move(task), &value, &error, &done);
        if (!QTest::qWaitFor([&] { return done; }, timeoutMs))
            throw std::runtime_error("task did not finish");
        if (error)
            std::rethrow_exception(error);
        return std::move(*value);
    }
}
