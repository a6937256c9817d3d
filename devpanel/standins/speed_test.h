#pragma once

#include <QElapsedTimer>
#include <QHostAddress>
#include <QJsonArray>
#include <QList>
#include <QTcpServer>

class RouteServer;

// The speed test and connectivity check stand-in, on a listener of its own: GET
// /__down?bytes=N sends N bytes, POST /__up takes a body and says how much arrived,
// GET or HEAD /generate_204 answers 204. Each connection carries one request.
//
// It plays a line: a speed can be set per direction (the /dev/speed-test control), and a
// download is then sent, an upload's body read, no faster than that (unread bytes back up
// to the caller as on a real line); unset, as fast as the sockets go. Every transfer is
// recorded: kind, bytes, duration, and whether it ended, still runs, or was given up by
// the caller.
class SpeedTest : public QTcpServer {
public:
    explicit SpeedTest(qint64 maxBytes = 100'000'000);
    ~SpeedTest() override;

    // /dev/speed-test on the admin listener: GET the line and the transfers, POST
    // {downloadMbps, uploadMbps} (0: unlimited).
    void installAdmin(RouteServer& server);

    struct Transfer {
        QString kind; // "download" or "upload"
        qint64 bytes = 0;
        qint64 startedMs = 0;
        qint64 endedMs = -1;
        QString state = QStringLiteral("running"); // "running", "done" or "aborted"
    };
    QJsonArray transfers() const;
    int inFlight() const;

protected:
    void incomingConnection(qintptr socketDescriptor) override;

private:
    class Connection;

    qsizetype begin(const QString& kind, qint64 bytes);
    void end(qsizetype transfer, const QString& state);

    qint64 _maxBytes;
    double _downloadMbps = 0;
    double _uploadMbps = 0;
    QElapsedTimer _clock;
    QList<Transfer> _transfers;
};
