#pragma once

#include "core/error/failure.h"

#include <QCoroTask>
#include <QFile>
#include <QMutex>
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

// Collects every log message written while it exists ("category: text").
class LogCapture {
public:
    LogCapture() : _previous(qInstallMessageHandler(&LogCapture::handle))
    {
        current() = this;
    }
    ~LogCapture()
    {
        qInstallMessageHandler(_previous);
        current() = nullptr;
    }
    QStringList lines() const
    {
        QMutexLocker lock(&_mutex);
        return _lines;
    }
    bool contains(const QString& text) const
    {
        const auto all = lines();
        return std::any_of(all.begin(), all.end(), [&](const QString& l) { return l.contains(text); });
    }

private:
    static LogCapture*& current()
    {
        static LogCapture* capture = nullptr;
        return capture;
    }
    static void handle(QtMsgType, const QMessageLogContext& context, const QString& message)
    {
        if (auto* self = current()) {
            QMutexLocker lock(&self->_mutex);
            self->_lines.append(QString::fromLatin1(context.category ? context.category : "") + QStringLiteral(": ") + message);
        }
    }

    QtMessageHandler _previous;
    mutable QMutex _mutex;
    QStringList _lines;
};

inline QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
