/*
 * Asks every given resolver the same DNS question over UDP, in a round for A and, when needed, one
 * for AAAA. resolve() and resolveAll() both go through run(), which starts the first round with
 * ask() and waits for finished(). From then on socket and timer events drive readAnswers() and
 * endRound(), which starts the next round or ends the lookup through finish(). All of this shares
 * one set of fields, so one lookup must end before the next starts on the same object.
 */
#include "marked_lookup.h"

#include <QCoroSignal>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <sys/socket.h>

MarkedHostLookup::MarkedHostLookup(QList<DnsServer> servers, quint32 mark, std::chrono::milliseconds roundTimeout,
                                   QObject* parent)
    : QObject(parent), _servers(std::move(servers)), _mark(mark), _roundTimeout(roundTimeout), _ipv4(this), _ipv6(this)
{
    _roundTimer.setSingleShot(true);
    connect(&_roundTimer, &QTimer::timeout, this, &MarkedHostLookup::endRound);
    connect(&_ipv4, &QUdpSocket::readyRead, this, [this] { readAnswers(&_ipv4); });
    connect(&_ipv6, &QUdpSocket::readyRead, this, [this] { readAnswers(&_ipv6); });
}

QCoro::Task<std::optional<QHostAddress>> MarkedHostLookup::resolve(QString name)
{
    co_await run(std::move(name), false);
    co_return _found.isEmpty() ? std::nullopt : std::optional(_found.first());
}

QCoro::Task<QList<QHostAddress>> MarkedHostLookup::resolveAll(QString name)
{
    co_await run(std::move(name), true);
    co_return _found;
}

QCoro::Task<> MarkedHostLookup::run(QString name, bool all)
{
    _name = name;
    _all = all;
    _found.clear();
    _error.clear();
    _nameExists = false;
    _nameError = false;
    if (_servers.isEmpty()) {
        _error = QStringLiteral("no resolvers were recorded at start");
        co_return;
    }
    // Built with a dummy id only to see whether the name can be encoded; an empty question means
    // it cannot, and no socket is opened for it.
    if (dnsQuestion(0, name, DnsType::A).isEmpty()) {
        _error = QStringLiteral("the name cannot be asked for");
        co_return;
    }
    // Set before ask(), because readAnswers() and endRound() ignore whatever arrives while it is
    // false.
    _running = true;
    ask(DnsType::A);
    co_await qCoro(this, &MarkedHostLookup::finished);
}

// Clearing _found makes resolve() give nullopt and resolveAll() an empty list, even if the A round
// had already brought addresses. With _running false a second call does nothing, and a late timer
// event is ignored.
void MarkedHostLookup::abandon()
{
    if (!_running)
        return;
    _running = false;
    _roundTimer.stop();
    _ipv4.close();
    _ipv6.close();
    _found.clear();
    _error = QStringLiteral("abandoned");
    // Queued, so whoever abandons can go on before the waiter resumes.
    QMetaObject::invokeMethod(
        this, [this] { emit finished(); }, Qt::QueuedConnection);
}

bool MarkedHostLookup::openSocket(QUdpSocket* socket, QAbstractSocket::NetworkLayerProtocol protocol)
{
    // A socket bound for an earlier server or for the A round is used again, with the port and
    // mark it already has.
    if (socket->state() == QAbstractSocket::BoundState)
        return true;
    const bool ipv4 = protocol == QAbstractSocket::IPv4Protocol;
    // A random source port, with the random id the second thing a forged answer must guess.
    if (!socket->bind(ipv4 ? QHostAddress::AnyIPv4 : QHostAddress::AnyIPv6, 0)) {
        _error = QStringLiteral("cannot open a socket: %1").arg(socket->errorString());
        return false;
    }
    if (_mark != 0) {
        const quint32 mark = _mark;
        if (::setsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_MARK, &mark, sizeof mark) != 0) {
            // Unmarked, the question would go into the dead tunnel or be rejected.
            _error = QStringLiteral("cannot mark the socket: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
            // Left bound, it would pass the BoundState check on the next call and send without the
            // mark.
            socket->close();
            return false;
        }
    }
    return true;
}

void MarkedHostLookup::ask(DnsType type)
{
    _type = type;
    // Both lists get one entry per server, even when sending failed, so index i means the same
    // server in _servers, _ids and _pending.
    _ids.clear();
    _pending.clear();
    int asked = 0;
    for (const DnsServer& server : std::as_const(_servers)) {
        const quint16 id = quint16(QRandomGenerator::system()->bounded(65536));
        const QByteArray question = dnsQuestion(id, _name, type);
        const bool ipv4 = server.address.protocol() == QAbstractSocket::IPv4Protocol;
        QUdpSocket* socket = ipv4 ? &_ipv4 : &_ipv6;
        const bool sent = openSocket(socket, server.address.protocol())
            && socket->writeDatagram(question, server.address, server.port) == question.size();
        // Keeps the first failure, including the more exact text openSocket() may have set. It is
        // shown only if the lookup ends without a better reason.
        if (!sent && _error.isEmpty())
            _error = QStringLiteral("cannot send to %1: %2").arg(server.address.toString(), socket->errorString());
        _ids << id;
        _pending << sent;
        asked += sent ? 1 : 0;
    }
    // Ended from the event loop even when nothing went out, so the waiter is in place.
    _roundTimer.start(asked > 0 ? _roundTimeout : std::chrono::milliseconds(0));
}

void MarkedHostLookup::readAnswers(QUdpSocket* socket)
{
    while (socket->state() == QAbstractSocket::BoundState && socket->hasPendingDatagrams()) {
        QHostAddress sender;
        quint16 senderPort = 0;
        // pendingDatagramSize() can be -1, which must not become a buffer size. A datagram of size
        // 0 is still read, to take it off the queue.
        QByteArray datagram(int(qMax<qint64>(socket->pendingDatagramSize(), 0)), '\0');
        const qint64 size = socket->readDatagram(datagram.data(), datagram.size(), &sender, &senderPort);
        if (!_running || size < 0)
            continue;
        datagram.truncate(size);
        for (qsizetype i = 0; i < _servers.size(); ++i) {
            const DnsServer& server = _servers.at(i);
            // Only from the address and port asked, while its answer is awaited.
            if (!_pending.at(i) || senderPort != server.port
                || !sender.isEqual(server.address, QHostAddress::ConvertV4MappedToIPv4))
                continue;
            const DnsAnswer answer = parseDnsAnswer(datagram, _ids.at(i), _name, _type);
            // The entry stays pending, so its real answer can still come. The search goes on
            // because another entry may have the same address and port but a different id.
            if (answer.status == DnsAnswer::Status::Ignored)
                continue;
            _pending[i] = false;
            if (answer.status == DnsAnswer::Status::Addresses) {
                _found << (_all ? answer.addresses : answer.addresses.mid(0, 1));
                // The first valid answer of a type is taken; the others of the round are not waited for.
                _pending.fill(false);
                // For resolveAll() the lookup goes on: nothing is pending any more, so endRound()
                // is called below and can start the AAAA round.
                if (!_all)
                    finish(); // closes the sockets: the loop ends
                break;
            }
            // Both flags last over the two rounds. Any other status only stops the wait for this
            // server, so one failing resolver does not end the round for the others.
            _nameExists = _nameExists || answer.status == DnsAnswer::Status::NoAddress;
            _nameError = _nameError || answer.status == DnsAnswer::Status::NameError;
            break;
        }
        // Datagrams still queued are read on: they no longer match this round's ids.
        if (_running && !_pending.contains(true))
            endRound();
    }
}

void MarkedHostLookup::endRound()
{
    if (!_running)
        return;
    _roundTimer.stop();
    // For resolve(), a resolver must have said the name exists: if all time out, AAAA is not
    // asked. For resolveAll(), only a "no such name" with no address found stops it, so after a
    // silent A round AAAA is still asked and the whole wait can reach twice _roundTimeout.
    const bool askAaaa = _all ? !_nameError || !_found.isEmpty() : _nameExists;
    if (_type == DnsType::A && askAaaa) {
        ask(DnsType::Aaaa);
        return;
    }
    // The most telling result wins: an address, then a name without one, then a name that does not
    // exist. A timeout is reported only if a question that went out is still unanswered; if none
    // is, the recorded send error is used.
    if (!_found.isEmpty())
        finish();
    else if (_nameExists)
        finish(QStringLiteral("the name has no address"));
    else if (_nameError)
        finish(QStringLiteral("the name does not exist"));
    else if (_pending.contains(true))
        finish(QStringLiteral("no resolver answered within %1 ms").arg(_roundTimeout.count()));
    else
        finish(_error.isEmpty() ? QStringLiteral("the resolvers could not answer") : _error);
}

// Closing the sockets gives the next lookup a new source port. On success _error is cleared, since
// sending to one server may have failed while another answered. The signal comes last, when the
// waiter can read settled results.
void MarkedHostLookup::finish(const QString& error)
{
    _running = false;
    _roundTimer.stop();
    _ipv4.close();
    _ipv6.close();
    if (!error.isEmpty())
        _error = error;
    else if (!_found.isEmpty())
        _error.clear();
    emit finished();
}
