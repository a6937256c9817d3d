#pragma once

#include "core/services/vpn/controller_line.h"
#include "core/services/vpn/tunnel_controller_error.h"

#include <QByteArray>
#include <QLocalSocket>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <memory>
#include <optional>

// One request and its answer, on a connection of its own or on one an earlier exchange
// left open. Ends exactly once, by an answer, an error or the time limit, and then emits
// finished().
class ControllerExchange : public QObject {
    Q_OBJECT
public:
    // `open`: a connection still open after an earlier exchange's answer, else none.
    ControllerExchange(QString socketPath, QString op, qint64 id, QByteArray request, std::chrono::milliseconds timeout,
                       std::unique_ptr<QLocalSocket> open = nullptr, QObject* parent = nullptr);
    ~ControllerExchange() override;

    void start();
    bool isDone() const { return _done; }
    // Valid once done: the answer, or else the failure.
    const std::optional<ControllerLine>& answer() const { return _answer; }
    const std::optional<TunnelControllerError>& failure() const { return _failure; }
    // After an answer with nothing else pending on it: the connection, still open, for
    // the next exchange; none otherwise.
    std::unique_ptr<QLocalSocket> takeOpenConnection();

signals:
    void finished();

private:
    void _send();
    void _onReadyRead();
    void _onError(QLocalSocket::LocalSocketError error);
    void _fail(TunnelControllerError::Reason reason, const QString& detail);
    void _finish();

    QString _socketPath;
    QString _op;
    qint64 _id;
    QByteArray _request;
    std::unique_ptr<QLocalSocket> _socket;
    QTimer _timer;
    QByteArray _buffer;
    bool _connected = false;
    bool _done = false;
    std::optional<ControllerLine> _answer;
    std::optional<TunnelControllerError> _failure;
};
