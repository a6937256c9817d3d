#pragma once

#include "http/connection_limits.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QJsonArray>
#include <QTcpServer>
#include <QTimer>
#include <deque>
#include <unordered_set>

class Clock;
class RouteServer;

// The speed test and connectivity check stand-in, on a listener of its own: GET
// /__down?bytes=N sends N bytes, POST /__up takes a body and says how much arrived,
// GET or HEAD /generate_204 answers 204. Each connection carries one request.
//
// It plays a line: a speed can be set per direction (the /dev/speed-test control), and a
// download is then sent, an upload's body read, no faster than that (unread bytes back up
// to the caller as on a real line); unset, as fast as the sockets go. Every transfer is
// recorded: kind, bytes, duration, and whether it ended, still runs, or was given up by
// the caller; the most recent `historyLimit` are kept.
//
// A connection that sends no request head within the idle limit, or whose transfer moves
// no byte for that long, is closed; beyond `maxConnections` at once a caller is answered
// 503 and closed, so idle callers cannot take the process's open files from the other
// listeners.
class SpeedTest : public QTcpServer {
public:
    static constexpr int defaultHistoryLimit = 1000;

    SpeedTest(Clock& clock, ConnectionLimits limits, qint64 maxBytes = 100'000'000,
              int historyLimit = defaultHistoryLimit);
    ~SpeedTest() override;

    // /dev/speed-test on the admin listener: GET the line and the transfers, POST
    // {downloadMbps, uploadMbps} (0: unlimited).
    void installAdmin(RouteServer& server);

    struct Transfer {
        quint64 id = 0;
        QString kind; // "download" or "upload"
        qint64 bytes = 0;
        qint64 startedMs = 0;
        qint64 endedMs = -1;
        QString state = QStringLiteral("running"); // "running", "done" or "aborted"
    };
    QJsonArray transfers() const;
    int inFlight() const { return _running; }
    int connections() const { return int(_connections.size()); }
    // Closes the connections past the idle limit (also run by a timer of its own).
    void closeIdleConnections();

protected:
    void incomingConnection(qintptr socketDescriptor) override;

private:
    class Connection;

    quint64 begin(const QString& kind, qint64 bytes);
    void end(quint64 transfer, const QString& state);
    qint64 nowMs() const;

    Clock& _clock;
    ConnectionLimits _limits;
    qint64 _maxBytes;
    int _historyLimit;
    double _downloadMbps = 0;
    double _uploadMbps = 0;
    QElapsedTimer _elapsed;
    // Oldest first; ids run on without gaps, so an id finds its entry by offset.
    std::deque<Transfer> _transfers;
    quint64 _nextTransfer = 1;
    int _running = 0;
    std::unordered_set<Connection*> _connections;
    QTimer _idleSweep;
};
