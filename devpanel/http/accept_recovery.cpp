#include "http/accept_recovery.h"

#include "panel_log.h"

#include <QTcpServer>
#include <QTimer>

namespace {
constexpr int kRetryMs = 500;
}

void resumeAfterAcceptErrors(QTcpServer& server)
{
    QObject::connect(&server, &QTcpServer::acceptError, &server, [&server](QAbstractSocket::SocketError) {
        qCWarning(lcPanel).noquote() << "HTTP: a connection to port" << server.serverPort() << "could not be accepted -"
                                     << server.errorString() << "- trying again shortly";
        QTimer::singleShot(kRetryMs, &server, [&server] { server.resumeAccepting(); });
    });
}
