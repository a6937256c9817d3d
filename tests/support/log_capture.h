/*
 * Replaces Qt's message handler, which serves the whole process, and stores each message as a line
 * instead of passing it on. The handler is a plain function without user data, so it finds its
 * object through the one static pointer behind current(); captures must therefore not overlap.
 */
#pragma once

#include <QMutex>
#include <QStringList>
#include <QtGlobal>

#include <algorithm>

// Collects every log message written while it exists ("category: text").
class LogCapture {
public:
    LogCapture() : _previous(qInstallMessageHandler(&LogCapture::handle)) { current() = this; }
    ~LogCapture()
    {
        qInstallMessageHandler(_previous);
        current() = nullptr;
    }
    QStringList lines() const
    {
        // Messages can come from other threads. Returning a copy lets contains() search without
        // holding the lock.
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
            self->_lines.append(QString::fromLatin1(context.category ? context.category : "") + QStringLiteral(": ")
                                + message);
        }
    }

    QtMessageHandler _previous;
    mutable QMutex _mutex;
    QStringList _lines;
};
