/*
 * Restarts a listener after an accept error. The error signal starts a timer, and when it fires
 * the listening socket is duplicated, the server is closed and then set up again on the duplicate.
 * Without a free descriptor for the duplicate it tries again after kRetryMs.
 */
#include "http/accept_recovery.h"

#include "panel_log.h"

#include <QTcpServer>
#include <QTimer>
#include <fcntl.h>
#include <unistd.h>

namespace {
constexpr int kRetryMs = 500;

void listenAfresh(QTcpServer& server)
{
    // The copy needs a free descriptor too: without one, wait for connections to close.
    const int copy = ::fcntl(int(server.socketDescriptor()), F_DUPFD_CLOEXEC, 0);
    if (copy < 0) {
        QTimer::singleShot(kRetryMs, &server, [&server] { listenAfresh(server); });
        return;
    }
    // The duplicate must exist before this: close() releases the server's own descriptor, and the
    // copy keeps the socket listening.
    server.close();
    if (!server.setSocketDescriptor(copy)) {
        ::close(copy);
        qCWarning(lcPanel).noquote() << "HTTP: a listener could not start again -" << server.errorString();
        return;
    }
    qCInfo(lcPanel).noquote() << "HTTP: the listener on port" << server.serverPort() << "accepts connections again";
}
} // namespace

void resumeAfterAcceptErrors(QTcpServer& server)
{
    QObject::connect(&server, &QTcpServer::acceptError, &server, [&server](QAbstractSocket::SocketError) {
        qCWarning(lcPanel).noquote() << "HTTP: a connection to port" << server.serverPort() << "could not be accepted -"
                                     << server.errorString() << "- the listener starts again shortly";
        QTimer::singleShot(kRetryMs, &server, [&server] { listenAfresh(server); });
    });
}
