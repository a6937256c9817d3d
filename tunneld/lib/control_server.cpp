#include "control_server.h"

#include "tunnel_controller.h"
#include "tunneld_logging.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonObject>
#include <QLocalSocket>

#include <sys/stat.h>
#include <unistd.h>

ControlServer::ControlServer(TunnelController& controller, AccessPolicy policy, QObject* parent)
    : QObject(parent)
    , _controller(controller)
    , _policy(std::move(policy))
{
    connect(&_server, &QLocalServer::newConnection, this, &ControlServer::onNewConnection);
    connect(&_controller, &TunnelController::stageChanged, this, &ControlServer::onStageChanged);
}

ControlServer::~ControlServer()
{
    // The sockets are children of the server member and outlive the client table during
    // destruction: cut them loose first so no handler runs against a destroyed table.
    for (const auto& client : std::as_const(_clients)) {
        if (client.socket)
            client.socket->disconnect(this);
    }
    _clients.clear();
    close();
}

QString ControlServer::listen(const QString& path)
{
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath()))
        return QStringLiteral("cannot create %1").arg(info.absolutePath());
    if (info.exists()) {
        // Only a stale socket may be replaced, never one that a running controller serves.
        QLocalSocket probe;
        probe.connectToServer(path);
        if (probe.waitForConnected(500))
            return QStringLiteral("another controller is already listening on %1").arg(path);
        if (!QLocalServer::removeServer(path))
            return QStringLiteral("cannot remove the stale socket %1").arg(path);
    }
    // The socket file is created owner-only and opened to the group afterwards, so no one
    // else can connect in between.
    const mode_t previous = ::umask(0077);
    const bool listening = _server.listen(path);
    ::umask(previous);
    if (!listening)
        return QStringLiteral("cannot listen on %1: %2").arg(path, _server.errorString());
    _path = path;
    const QByteArray file = QFile::encodeName(path);
    if (const auto gid = _policy.groupId()) {
        if (::chown(file.constData(), 0, *gid) != 0 || ::chmod(file.constData(), 0660) != 0)
            qCWarning(lcControl).noquote() << "Control: cannot give the socket to group" << _policy.groupName();
    } else {
        qCWarning(lcControl).noquote() << "Control: group" << _policy.groupName()
                                       << "does not exist; only root may use the controller";
    }
    qCInfo(lcControl).noquote() << "Control: listening on" << path;
    return {};
}

void ControlServer::close()
{
    if (!_server.isListening())
        return;
    _server.close();
    QLocalServer::removeServer(_path);
}

void ControlServer::onNewConnection()
{
    while (QLocalSocket* socket = _server.nextPendingConnection()) {
        Client client;
        client.socket = socket;
        const auto credentials = readPeerCredentials(int(socket->socketDescriptor()));
        client.allowed = credentials && _policy.allows(*credentials);
        if (!client.allowed)
            qCWarning(lcControl).noquote() << "Control: refused a client with uid"
                                           << (credentials ? QString::number(credentials->uid) : QStringLiteral("unknown"));
        _clients.insert(socket, client);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
            _clients.remove(socket);
            socket->deleteLater();
        });
        if (socket->bytesAvailable() > 0)
            onReadyRead(socket);
    }
}

void ControlServer::onReadyRead(QLocalSocket* socket)
{
    while (socket->bytesAvailable() > 0) {
        const QByteArray chunk = socket->read(64 * 1024);
        qsizetype start = 0;
        while (start < chunk.size()) {
            const auto found = _clients.find(socket);
            if (found == _clients.end())
                return;
            Client& client = *found;
            const qsizetype newline = chunk.indexOf('\n', start);
            const qsizetype end = newline < 0 ? chunk.size() : newline;
            if (client.discarding) {
                if (newline >= 0)
                    client.discarding = false;
            } else {
                client.buffer.append(chunk.constData() + start, end - start);
                if (client.buffer.size() > maxControlLineBytes) {
                    client.buffer.clear();
                    client.discarding = newline < 0;
                    send(socket, controlError(QJsonValue(QJsonValue::Undefined), QStringLiteral("line too long")));
                } else if (newline >= 0) {
                    const QByteArray line = std::move(client.buffer);
                    client.buffer = QByteArray();
                    handleLine(socket, line);
                }
            }
            start = end + 1;
        }
    }
}

void ControlServer::send(QLocalSocket* socket, const QByteArray& data)
{
    if (socket && socket->state() == QLocalSocket::ConnectedState)
        socket->write(data);
}

void ControlServer::handleLine(QLocalSocket* socket, const QByteArray& line)
{
    if (line.trimmed().isEmpty())
        return;
    const ControlParseResult parsed = parseControlRequest(line);
    if (!_clients.value(socket).allowed) {
        send(socket, controlAnswer(parsed.id,
            QJsonObject{{QStringLiteral("ok"), false}, {QStringLiteral("error"), QStringLiteral("denied")},
                {QStringLiteral("stage"), QStringLiteral("denied")}}));
        return;
    }
    if (!parsed.ok) {
        send(socket, controlError(parsed.id, parsed.error));
        return;
    }
    const ControlRequest& request = parsed.request;
    const QJsonObject ok{{QStringLiteral("ok"), true}};
    switch (request.op) {
    case ControlRequest::Op::Initialize: {
        const QString error = _controller.initialize(request.name);
        send(socket, error.isEmpty() ? controlAnswer(request.id, ok) : controlError(request.id, error));
        break;
    }
    case ControlRequest::Op::Start: {
        const QString error = _controller.start(request.wgQuickConfig.toUtf8(), request.allowLan);
        if (!error.isEmpty())
            qCWarning(lcControl).noquote() << "Control: start refused:" << error;
        send(socket, error.isEmpty() ? controlAnswer(request.id, ok) : controlError(request.id, error));
        break;
    }
    case ControlRequest::Op::Stop:
        handleStop(socket, request.id);
        break;
    case ControlRequest::Op::Stage:
        send(socket, controlAnswer(request.id,
            QJsonObject{{QStringLiteral("ok"), true}, {QStringLiteral("stage"), _controller.stage()},
                {QStringLiteral("blocking"), _controller.isBlocking()}}));
        break;
    case ControlRequest::Op::Subscribe:
        _clients[socket].subscribed = true;
        send(socket, controlAnswer(request.id, ok));
        break;
    case ControlRequest::Op::Stats: {
        const auto stats = _controller.stats();
        if (!stats) {
            send(socket, controlError(request.id, QStringLiteral("no tunnel")));
            break;
        }
        send(socket, controlAnswer(request.id,
            QJsonObject{{QStringLiteral("ok"), true}, {QStringLiteral("rxBytes"), double(stats->first)},
                {QStringLiteral("txBytes"), double(stats->second)}}));
        break;
    }
    }
}

QCoro::Task<> ControlServer::handleStop(QPointer<QLocalSocket> socket, QJsonValue id)
{
    const QString error = co_await _controller.stop();
    // The client may have gone while the tunnel came down; the answer is then dropped.
    if (socket)
        send(socket, error.isEmpty() ? controlAnswer(id, QJsonObject{{QStringLiteral("ok"), true}}) : controlError(id, error));
}

void ControlServer::onStageChanged(const QString& stage, const QString& error)
{
    const QByteArray event = controlStageEvent(stage, error);
    for (const auto& client : std::as_const(_clients)) {
        if (client.subscribed && client.allowed)
            send(client.socket, event);
    }
}
