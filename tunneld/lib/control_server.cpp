/*
 * Answers tunnel requests from local clients over a Unix socket and pushes stage events to those
 * that subscribed. A connection passes through admit() into the client table, onReadyRead() cuts
 * its bytes into lines, handleLine() turns each line into a call on the controller, and send()
 * writes the answer. The table _clients is the state they share: a socket that is no longer in it
 * gets no more answers, and its remaining input is ignored. Sending or handling a line can remove
 * an entry, so code looks the client up again afterwards instead of keeping a reference. listen()
 * has to succeed before the timer that revives a failed listener runs.
 */
#include "control_server.h"

#include "own_paths.h"
#include "tunnel_controller.h"
#include "tunneld_logging.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonObject>
#include <QLocalSocket>

#include <sys/stat.h>
#include <unistd.h>

// Construction only wires the signals. No socket file exists and the listener check does not run
// until listen() is called.
ControlServer::ControlServer(TunnelController& controller, AccessPolicy policy, Limits limits, QObject* parent)
    : QObject(parent), _controller(controller), _policy(std::move(policy)), _limits(limits)
{
    connect(&_server, &QLocalServer::newConnection, this, &ControlServer::onNewConnection);
    // Qt closes a listener whose accept failed (out of descriptors) and removes its socket
    // file; the controller would live on unreachable, so it listens again.
    _listenerCheck.setInterval(_limits.listenerCheck);
    connect(&_listenerCheck, &QTimer::timeout, this, &ControlServer::checkListener);
    connect(&_controller, &TunnelController::stageChanged, this, &ControlServer::onStageChanged);
}

ControlServer::~ControlServer()
{
    // The sockets are children of the server member and outlive the client table during
    // destruction: cut them loose first so no handler runs against a destroyed table.
    for (const auto& client : std::as_const(_clients)) {
        // The QPointer is null when the socket has already been destroyed.
        if (client.socket)
            client.socket->disconnect(this);
    }
    _clients.clear();
    close();
}

// The steps run from the least to the most intrusive: the directory is secured, an existing file
// is examined, and only then is a stale socket removed and a new one opened. The timer starts
// last, so after an error nothing tries to listen again in the background.
QString ControlServer::listen(const QString& path)
{
    const QFileInfo info(path);
    if (const QString error = ensureOwnDirectory(info.absolutePath()); !error.isEmpty())
        return error;
    // lstat does not follow a symbolic link, so a link at this path counts as "not a socket" and
    // is refused, even when it points to one.
    struct stat existing {};
    if (::lstat(QFile::encodeName(path).constData(), &existing) == 0) {
        if (!S_ISSOCK(existing.st_mode))
            return QStringLiteral("%1 exists and is not a socket").arg(path);
        // Only a stale socket may be replaced, never one that a running controller serves.
        QLocalSocket probe;
        // A socket file left by a dead process refuses the connection, while a live listener
        // accepts it. The wait is limited to 500 ms.
        probe.connectToServer(path);
        if (probe.waitForConnected(500))
            return QStringLiteral("another controller is already listening on %1").arg(path);
        if (!QLocalServer::removeServer(path))
            return QStringLiteral("cannot remove the stale socket %1").arg(path);
    }
    // Kept because checkListener() and close() need the same path later.
    _path = path;
    if (const QString error = openListener(); !error.isEmpty())
        return error;
    _listenerCheck.start();
    qCInfo(lcControl).noquote() << "Control: listening on" << path;
    return {};
}

// Used for the first start and for every revival, so both give the file the same owner and mode.
// Only a failed listen is an error. A missing group or a failed chown or chmod is logged, and the
// listener stays up.
QString ControlServer::openListener()
{
    const QString& path = _path;
    // The socket file is created owner-only and opened to the group afterwards, so no one
    // else can connect in between.
    const mode_t previous = ::umask(0077);
    // The umask belongs to the whole process, so it is narrowed for this one call and restored
    // before the result is even looked at.
    const bool listening = _server.listen(path);
    ::umask(previous);
    if (!listening)
        return QStringLiteral("cannot listen on %1: %2").arg(path, _server.errorString());
    const QByteArray file = QFile::encodeName(path);
    if (const auto gid = _policy.groupId()) {
        // The group is set before the mode opens to it. If chown fails, chmod is skipped and the
        // file stays closed to every group.
        if (::chown(file.constData(), 0, *gid) != 0 || ::chmod(file.constData(), 0660) != 0)
            qCWarning(lcControl).noquote() << "Control: cannot give the socket to group" << _policy.groupName();
    } else {
        qCWarning(lcControl).noquote() << "Control: group" << _policy.groupName()
                                       << "does not exist; only root may use the controller";
    }
    return {};
}

// Runs on each tick of the timer, every 1000 ms by default. When reopening fails the timer keeps
// running, so the next tick tries again.
void ControlServer::checkListener()
{
    if (_server.isListening())
        return;
    qCWarning(lcControl).noquote() << "Control: the listener failed (" << _server.errorString() << "); listening again";
    // A file still present at the path would make the new listen fail with the address in use.
    QLocalServer::removeServer(_path);
    if (const QString error = openListener(); !error.isEmpty())
        qCWarning(lcControl).noquote() << "Control:" << error;
}

void ControlServer::close()
{
    // Stopped before the listener closes, or the next tick would take the closed listener for a
    // failed one and open it again.
    _listenerCheck.stop();
    if (!_server.isListening())
        return;
    _server.close();
    QLocalServer::removeServer(_path);
}

void ControlServer::onNewConnection()
{
    // One signal can stand for several waiting connections, so the queue is emptied each time.
    while (QLocalSocket* socket = _server.nextPendingConnection())
        admit(socket);
}

// A client that the policy refuses is still entered in the table, marked as not allowed, so that
// its first request can be answered with "denied". Until then it counts against the limits like
// any other.
void ControlServer::admit(QLocalSocket* socket)
{
    Client client;
    client.socket = socket;
    const auto credentials = readPeerCredentials(int(socket->socketDescriptor()));
    client.allowed = credentials && _policy.allows(*credentials);
    // Clients whose credentials cannot be read all get uid -1 and so share one per-user allowance.
    client.uid = credentials ? credentials->uid : uid_t(-1);
    if (!client.allowed)
        qCWarning(lcControl).noquote() << "Control: refused a client with uid"
                                       << (credentials ? QString::number(credentials->uid) : QStringLiteral("unknown"));
    // Counted before the new client is inserted, which is why the test below uses >=. With a limit
    // of 16, the sixteenth connection sees 15 and enters, and the seventeenth sees 16 and is
    // turned away.
    const auto sameUser =
        std::count_if(_clients.cbegin(), _clients.cend(), [&](const Client& c) { return c.uid == client.uid; });
    // Connected before the limit check, so a connection that is turned away is also deleted once
    // it has closed.
    connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
        _clients.remove(socket);
        socket->deleteLater();
    });
    if (_clients.size() >= _limits.clients || sameUser >= _limits.clientsPerUser) {
        qCWarning(lcControl).noquote() << "Control: too many connections; closed one of uid" << qint64(client.uid);
        // Written directly because send() ignores sockets that are not in the table, and this one
        // never gets there.
        socket->write(controlError(QJsonValue(QJsonValue::Undefined), QStringLiteral("too many connections")));
        socket->disconnectFromServer(); // after the answer is written
        return;
    }
    _clients.insert(socket, client);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
    // Bytes that arrived before readyRead was connected raise no signal of their own, so they are
    // read here.
    if (socket->bytesAvailable() > 0)
        onReadyRead(socket);
}

// Ends a connection at once and discards unsent data. The handlers are disconnected before
// abort(), so the disconnected handler does not run as well. Deletion is deferred because
// onReadyRead() may still be using the socket further up the call stack.
void ControlServer::drop(QLocalSocket* socket)
{
    _clients.remove(socket);
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
}

// Lines may be split over reads or arrive several at a time. For the chunk "ab\ncd", the first
// pass takes "ab" (newline and end at 2) and handles it, the second starts at 3, finds no newline
// and keeps "cd" in the buffer for the next read.
void ControlServer::onReadyRead(QLocalSocket* socket)
{
    while (socket->bytesAvailable() > 0) {
        const QByteArray chunk = socket->read(64 * 1024);
        qsizetype start = 0;
        while (start < chunk.size()) {
            // Looked up for every line, because handling the previous one may have removed the
            // client.
            const auto found = _clients.find(socket);
            if (found == _clients.end())
                return;
            Client& client = *found;
            const qsizetype newline = chunk.indexOf('\n', start);
            const qsizetype end = newline < 0 ? chunk.size() : newline;
            // The tail of an oversized line is skipped up to its newline, and the line after it is
            // read normally.
            if (client.discarding) {
                if (newline >= 0)
                    client.discarding = false;
            } else {
                client.buffer.append(chunk.constData() + start, end - start);
                // A line of exactly 65536 bytes passes and one more byte fails. If the newline is
                // already in this chunk the line is over and nothing remains to skip; otherwise
                // discarding starts.
                if (client.buffer.size() > maxControlLineBytes) {
                    client.buffer.clear();
                    client.discarding = newline < 0;
                    send(socket, controlError(QJsonValue(QJsonValue::Undefined), QStringLiteral("line too long")));
                } else if (newline >= 0) {
                    // Taken out of the entry first, since handleLine() may remove the client and
                    // its buffer with it.
                    const QByteArray line = std::move(client.buffer);
                    client.buffer = QByteArray();
                    handleLine(socket, line);
                }
            }
            start = end + 1;
        }
    }
}

// May drop the client, so a caller must not assume that the socket is still in the table
// afterwards. Data for a socket that is closing or gone is discarded silently.
void ControlServer::send(QLocalSocket* socket, const QByteArray& data)
{
    if (!socket || socket->state() != QLocalSocket::ConnectedState || !_clients.contains(socket))
        return;
    // A client that asks without reading would otherwise grow this buffer without end.
    if (socket->bytesToWrite() + data.size() > _limits.unsentBytes) {
        qCWarning(lcControl) << "Control: dropped a client that does not read its answers";
        drop(socket);
        return;
    }
    socket->write(data);
}

// The line is parsed before the permission check so that a denial can carry the request's id. The
// check comes before the parse result is used, so a refused client hears "denied" even for a
// malformed line.
void ControlServer::handleLine(QLocalSocket* socket, const QByteArray& line)
{
    if (line.trimmed().isEmpty())
        return;
    const ControlParseResult parsed = parseControlRequest(line);
    if (!_clients.value(socket).allowed) {
        // One answer tells a refused client why; it is then let go.
        send(socket,
             controlAnswer(parsed.id,
                           QJsonObject{{QStringLiteral("ok"), false},
                                       {QStringLiteral("error"), QStringLiteral("denied")},
                                       {QStringLiteral("stage"), QStringLiteral("denied")}}));
        // Removed at once, so further lines in the same chunk find no entry and are not handled.
        // disconnectFromServer() still lets the written answer go out.
        _clients.remove(socket);
        socket->disconnectFromServer();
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
        send(socket, stageAnswer(request.id, error));
        break;
    }
    // The coroutine runs on after this call returns, so later requests of the same client may be
    // answered before the stop is. The id tells the answers apart.
    case ControlRequest::Op::Stop: handleStop(socket, request.id); break;
    case ControlRequest::Op::Stage:
        send(socket,
             controlAnswer(request.id,
                           QJsonObject{{QStringLiteral("ok"), true},
                                       {QStringLiteral("stage"), _controller.stage()},
                                       {QStringLiteral("blocking"), _controller.isBlocking()},
                                       {QStringLiteral("lockdown"), _controller.isLockdown()}}));
        break;
    case ControlRequest::Op::SetLockdown:
        handleSetLockdown(socket, request.id, request.enabled, request.allowLan);
        break;
    case ControlRequest::Op::Subscribe:
        // The entry exists, as the permission check above found it with allowed set.
        _clients[socket].subscribed = true;
        send(socket, controlAnswer(request.id, ok));
        break;
    case ControlRequest::Op::Stats: {
        const auto stats = _controller.stats();
        if (!stats) {
            send(socket, controlError(request.id, QStringLiteral("no tunnel")));
            break;
        }
        send(socket,
             controlAnswer(request.id,
                           QJsonObject{{QStringLiteral("ok"), true},
                                       {QStringLiteral("rxBytes"), double(stats->first)},
                                       {QStringLiteral("txBytes"), double(stats->second)}}));
        break;
    }
    }
}

// Takes its arguments by value because it outlives handleLine(), whose parsed request is gone by
// the time the controller finishes.
QCoro::Task<> ControlServer::handleStop(QPointer<QLocalSocket> socket, QJsonValue id)
{
    const QString error = co_await _controller.stop();
    // The client may have gone while the tunnel came down; the answer is then dropped.
    if (socket)
        send(socket, stageAnswer(id, error));
}

QCoro::Task<> ControlServer::handleSetLockdown(QPointer<QLocalSocket> socket, QJsonValue id, bool enabled,
                                               bool allowLan)
{
    const QString error = co_await _controller.setLockdown(enabled, allowLan);
    // Logged before the socket is checked, so a failure is recorded even when the client that
    // asked has left.
    if (!error.isEmpty())
        qCWarning(lcControl).noquote() << "Control: lockdown:" << error;
    if (!socket)
        co_return;
    // The state is read after the change has ended and is sent on failure too, so the client
    // learns what holds now.
    QJsonObject answer{{QStringLiteral("ok"), error.isEmpty()},
                       {QStringLiteral("blocking"), _controller.isBlocking()},
                       {QStringLiteral("lockdown"), _controller.isLockdown()}};
    if (!error.isEmpty())
        answer.insert(QStringLiteral("error"), error);
    send(socket, controlAnswer(id, answer));
}

QByteArray ControlServer::stageAnswer(const QJsonValue& id, const QString& error) const
{
    QJsonObject answer{{QStringLiteral("ok"), error.isEmpty()}, {QStringLiteral("blocking"), _controller.isBlocking()}};
    if (!error.isEmpty())
        answer.insert(QStringLiteral("error"), error);
    return controlAnswer(id, answer);
}

void ControlServer::onStageChanged(const QString& stage, const QString& error)
{
    // Built once, so all subscribers receive the same snapshot of the blocking and lockdown state.
    const QByteArray event = controlStageEvent(stage, _controller.isBlocking(), _controller.isLockdown(), error);
    for (const auto& client : std::as_const(_clients)) {
        if (client.subscribed && client.allowed)
            send(client.socket, event);
    }
}
