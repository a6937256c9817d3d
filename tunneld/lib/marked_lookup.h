#pragma once

#include "dns_query.h"

#include <QCoroTask>
#include <QHostAddress>
#include <QObject>
#include <QTimer>
#include <QUdpSocket>
#include <chrono>
#include <optional>

struct DnsServer {
    QHostAddress address;
    quint16 port = 53;
};

// Looks a name up by asking the given resolvers directly, from sockets carrying a firewall
// mark: while a tunnel routes and filters everything else, marked packets take the main
// routing table and pass the leak protection, as the tunnel's own packets do. So an
// endpoint's name can be resolved again while the tunnel is dead, without the system
// resolver, whose queries may only go into the tunnel.
//
// Every resolver is asked for A records; for resolve(), AAAA follow only when a resolver said
// the name exists without one (IPv4 preferred, as at start) and the first valid address
// wins; resolveAll() asks AAAA too (unless the name does not exist) and gives the first
// valid answer of each type. Each round waits at most roundTimeout. Marking needs
// CAP_NET_ADMIN; mark 0 leaves the sockets unmarked.
class MarkedHostLookup : public QObject {
    Q_OBJECT
public:
    MarkedHostLookup(QList<DnsServer> servers, quint32 mark, std::chrono::milliseconds roundTimeout,
                     QObject* parent = nullptr);

    // nullopt when no address was found or the lookup was abandoned; error() says why.
    QCoro::Task<std::optional<QHostAddress>> resolve(QString name);
    // Every address of both families; empty when none was found or the lookup was abandoned.
    QCoro::Task<QList<QHostAddress>> resolveAll(QString name);
    // Ends a running lookup at once (its waiter resumes from the event loop).
    void abandon();
    QString error() const { return _error; }

signals:
    void finished();

private:
    QCoro::Task<> run(QString name, bool all);
    bool openSocket(QUdpSocket* socket, QAbstractSocket::NetworkLayerProtocol protocol);
    void ask(DnsType type);
    void readAnswers(QUdpSocket* socket);
    void endRound();
    void finish(const QString& error = {});

    QList<DnsServer> _servers;
    quint32 _mark = 0;
    std::chrono::milliseconds _roundTimeout;
    QString _name;
    DnsType _type = DnsType::A;
    QUdpSocket _ipv4;
    QUdpSocket _ipv6;
    QTimer _roundTimer;
    QList<quint16> _ids;  // of this round's question, per server
    QList<bool> _pending; // per server: asked and not answered yet this round
    bool _all = false;    // both families wanted, not only the first address
    QList<QHostAddress> _found;
    bool _nameExists = false; // a resolver answered without an address of the type asked
    bool _nameError = false;
    bool _running = false;
    QString _error;
};
