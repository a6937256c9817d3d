#pragma once

#include "core/services/vpn/controller_line.h"
#include "core/services/vpn/tunnel_controller_error.h"

#include <QByteArray>
#include <QLocalSocket>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <optional>

// One request and its answer on a connection of its own. Ends exactly once, by an
// answer, an error or the time limit, and then emits finished().
class ControllerExchange : public QObject {
    Q_OBJECT
public:
    ControllerExchange(QString socketPath, QString op, qint64 id, QByteArray request,
                       std::chrono::milliseconds timeout, QObject* parent = nullptr);
    ~ControllerExchange() override;

    void start();
    bool isDone() const { return _done; }
    // Valid once done: the answer, or else the failure.
    const std::optional<ControllerLine>& answer() const { return _answer; }
    const std::optional<TunnelControllerError>& failure() const { return _failure; }

signals:
    void finished();

private:
    void _onReadyRead();
    void _onError(QLocalSocket::LocalSocketError error);
    void _fail(TunnelControllerError::Reason reason, const QString& detail);
    void _finish();

    QString _socketPath;
    QString _op;
    qint64 _id;
    QByteArray _request;
    QLocalSocket _socket;
    QTimer _timer;
    QByteArray _buffer;
    bool _connected = false;
    bool _done = false;
    std::optional<ControllerLine> _answer;
    std::optional<TunnelControllerError> _failure;
};
