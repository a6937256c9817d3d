#pragma once

#include "core/error/failure.h"
#include "support/log_capture.h"

#include <QCoroTask>
#include <QFile>
#include <QStringList>

#include <optional>

// Runs `task` to its end in a nested event loop; returns the failure it threw, if any.
// (QCoro::waitFor alone never returns when the awaited task throws.)
inline std::optional<Failure> failureOf(QCoro::Task<> task)
{
    std::optional<Failure> result;
    auto guarded = [](QCoro::Task<> t, std::optional<Failure>& out) -> QCoro::Task<> {
        try {
            co_await std::move(t);
        } catch (const Failure& failure) {
            out = failure;
        }
    };
    QCoro::waitFor(guarded(std::move(task), result));
    return result;
}

inline QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
