// The speed test stand-in in this process: its transfer history, its idle limit on a clock
// the test moves, and its cap on open connections, over real loopback sockets.
#include "http/route_server.h"
#include "standins/speed_test.h"
#include "support/devpanel/http_client.h"
#include "tessaro/clock.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>

namespace {
constexpr int kIdleMs = 30'000;

// The default cap is far above what the tests open, so it only matters where a test passes a
// smaller one.
ConnectionLimits limits(int maxConnections = 200)
{
    ConnectionLimits limits;
    limits.idleTimeoutMs = kIdleMs;
    limits.maxConnections = maxConnections;
    return limits;
}

// Opens a connection and sends `request` (which may be nothing).
std::unique_ptr<QTcpSocket> openWith(quint16 port, const QByteArray& request)
{
    auto socket = std::make_unique<QTcpSocket>();
    // Connecting is asynchronous and the request is buffered until the connection stands. Nothing
    // moves until the event loop runs, so callers have to wait before they look at the server.
    socket->connectToHost(QHostAddress::LocalHost, port);
    if (!request.isEmpty())
        socket->write(request);
    return socket;
}

// Everything the stand-in sends on one connection; it closes after its one answer.
QByteArray exchange(quint16 port, const QByteArray& request)
{
    const auto socket = openWith(port, request);
    // The spy is attached before the event loop runs, so the disconnect cannot be missed.
    QSignalSpy closed(socket.get(), &QTcpSocket::disconnected);
    // Waiting also runs the server, which shares this thread. After ten seconds the result is
    // empty, which fails the callers' status checks.
    if (!closed.wait(10000))
        return {};
    return socket->readAll();
}

QByteArray download(qint64 bytes)
{
    return "GET /__down?bytes=" + QByteArray::number(bytes) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
}
} // namespace

class TestDevpanelSpeedTest : public QObject {
    Q_OBJECT

private slots:
    void historyKeepsTheMostRecentTransfers()
    {
        ManualClock clock;
        SpeedTest speed(clock, limits(), 1000, 3);
        QVERIFY(speed.listen(QHostAddress::LocalHost, 0));
        RouteServer admin(QStringLiteral("api"), true);
        speed.installAdmin(admin);
        const quint16 adminPort = admin.listen(QHostAddress::LocalHost, 0);
        QVERIFY(adminPort != 0);

        // An upload that has begun and waits for its body.
        const auto upload =
            openWith(speed.serverPort(), "POST /__up HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 10\r\n\r\n");
        // The upload has to be registered before the downloads start, so that it is the oldest
        // transfer and the first to drop out.
        QTRY_COMPARE(speed.inFlight(), 1);
        for (qint64 bytes = 1; bytes <= 5; ++bytes)
            QVERIFY(exchange(speed.serverPort(), download(bytes)).startsWith("HTTP/1.1 200"));

        HttpClient http(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(adminPort)));
        HttpResult view = http.get("/dev/speed-test");
        QCOMPARE(view.status, 200);
        const QJsonArray transfers = view.json()["transfers"].toArray();
        QCOMPARE(transfers.size(), 3);
        for (int i = 0; i < 3; ++i) {
            // Six transfers were begun and three are kept, oldest first: the downloads of 3, 4 and
            // 5 bytes.
            QCOMPARE(transfers[i]["bytes"].toInteger(), i + 3);
            QCOMPARE(transfers[i]["state"].toString(), QStringLiteral("done"));
        }
        // The upload has left the history but still runs.
        QCOMPARE(view.json()["inFlight"].toInt(), 1);
        upload->abort();
        // The server learns of the abort only through the event loop, hence the retrying
        // comparison.
        QTRY_COMPARE(speed.inFlight(), 0);
        view = http.get("/dev/speed-test");
        QCOMPARE(view.json()["transfers"].toArray().size(), 3);
        QCOMPARE(view.json()["inFlight"].toInt(), 0);
    }

    void silentConnectionsAreClosed_data()
    {
        QTest::addColumn<QByteArray>("sent");
        QTest::newRow("nothing") << QByteArray();
        // The blank line that would end the head is missing.
        QTest::newRow("a head never finished") << QByteArray("GET /__down?bytes=10 HTTP/1.1\r\nHost: 127.0.0.1\r\n");
        // The body stops after 11 of the 100 announced bytes.
        QTest::newRow("an upload whose body stopped")
            << QByteArray("POST /__up HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 100\r\n\r\nfirst bytes");
    }
    void silentConnectionsAreClosed()
    {
        QFETCH(QByteArray, sent);
        ManualClock clock;
        SpeedTest speed(clock, limits());
        QVERIFY(speed.listen(QHostAddress::LocalHost, 0));
        const auto socket = openWith(speed.serverPort(), sent);
        QSignalSpy closed(socket.get(), &QTcpSocket::disconnected);
        QTRY_COMPARE(speed.connections(), 1);
        // Only the upload row has a complete head and so counts as a transfer; waiting for it
        // ensures that a running transfer is what gets closed.
        if (sent.startsWith("POST"))
            QTRY_COMPARE(speed.inFlight(), 1);

        // At 29,999 ms the connection must stay; two more make 30,001, past the limit.
        clock.advance(kIdleMs - 1);
        speed.closeIdleConnections();
        QCOMPARE(speed.connections(), 1);
        clock.advance(2);
        speed.closeIdleConnections();
        // The server's counts drop within the call itself, while the client hears of the close
        // only once the event loop runs.
        QCOMPARE(speed.connections(), 0);
        QCOMPARE(speed.inFlight(), 0);
        QVERIFY(closed.wait(10000));
    }

    void connectionsBeyondTheCapAreTurnedAway()
    {
        ManualClock clock;
        SpeedTest speed(clock, limits(2));
        QVERIFY(speed.listen(QHostAddress::LocalHost, 0));
        const auto first = openWith(speed.serverPort(), {});
        const auto second = openWith(speed.serverPort(), {});
        // Both silent connections must hold their places before the third one arrives, or it could
        // be served.
        QTRY_COMPARE(speed.connections(), 2);
        QVERIFY(exchange(speed.serverPort(), download(1)).startsWith("HTTP/1.1 503"));
        QCOMPARE(speed.connections(), 2);
        // A place that frees up serves the next caller.
        first->abort();
        // Until the server has noticed the abort, the next caller could still be turned away.
        QTRY_COMPARE(speed.connections(), 1);
        QVERIFY(exchange(speed.serverPort(), download(1)).startsWith("HTTP/1.1 200"));
    }
};

QTEST_GUILESS_MAIN(TestDevpanelSpeedTest)
#include "tst_devpanel_speed_test.moc"
