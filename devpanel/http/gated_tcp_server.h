#pragma once

#include "http/connection_limits.h"
#include "http/reply.h"
#include "http/request_head.h"

#include <QSslConfiguration>
#include <QTcpServer>
#include <optional>

class QTcpSocket;

// A listener that reads each request head itself before the HTTP server sees the
// connection: oversized heads (431), bodies over the route's limit (413) and ambiguous
// framing (400) are answered and the connection closed without reading any body, a
// connection idle for longer than the limit is closed, and callers beyond the limit of
// open connections are answered 503 and closed. With a TLS identity every connection
// starts with the TLS handshake and the gate judges the decrypted requests. Approved connections are handed
// to the HTTP server bound to this listener, and their later requests are watched too.
class GatedTcpServer final : public QTcpServer {
public:
    // `refusal` builds the answer for a refused request's status.
    GatedTcpServer(ConnectionLimits limits, BodyLimit bodyLimit, std::function<Reply(int status)> refusal,
                   std::optional<QSslConfiguration> tls = std::nullopt, QObject* parent = nullptr);

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    friend class RequestGate;
    ConnectionLimits _limits;
    BodyLimit _bodyLimit;
    std::function<Reply(int)> _refusal;
    std::optional<QSslConfiguration> _tls;
    int _open = 0;

    void handOver(QTcpSocket* socket);
};
