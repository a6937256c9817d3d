/*
 * Checks the small HTTP listener that receives browser callbacks, from parsing a request head to
 * sending the answer and closing. The parser is tested directly with byte strings; the listener is
 * driven by raw sockets, so that broken, slow and half-sent requests can be produced. A test calls
 * listen(), awaits nextRequest() and then answers with respond(), which applies to the request
 * handed out last. Client and listener share one thread, so they only make progress while the
 * event loop runs, in QTRY macros or QCoro::waitFor().
 */
#include "core/network/loopback/loopback_listener.h"
#include "core/network/loopback/loopback_page.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QTcpSocket>
#include <QtTest>

using namespace std::chrono_literals;

namespace {

// A raw client: connects, sends what it is given, and collects everything the listener
// answers until the connection ends.
struct RawClient {
    QTcpSocket socket;
    // Grows with each readyRead, because one answer may arrive in several pieces.
    QByteArray received;

    // The handler is connected before the socket starts connecting, so no bytes can be missed.
    explicit RawClient(quint16 port)
    {
        QObject::connect(&socket, &QTcpSocket::readyRead, [this] { received += socket.readAll(); });
        socket.connectToHost(QHostAddress::LocalHost, port);
    }
    // Blocks for at most 2 s. The listener need not run meanwhile, since the system completes the
    // connection before the application accepts it.
    bool connected() { return socket.state() == QAbstractSocket::ConnectedState || socket.waitForConnected(2000); }
    void send(const QByteArray& bytes)
    {
        socket.write(bytes);
        // Hands the bytes to the system now instead of on the next turn of the event loop.
        socket.flush();
    }
    // A connection that failed to open looks the same, so tests check connected() before relying
    // on this.
    bool closed() const { return socket.state() == QAbstractSocket::UnconnectedState; }
    QByteArray statusLine() const { return received.left(received.indexOf("\r\n")); }
};

// Builds a complete head, ending in the empty line. The target goes in as it is, so the caller
// must percent-encode it.
QByteArray get(const QByteArray& target)
{
    return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nUser-Agent: test\r\n\r\n";
}

} // namespace

class TestLoopbackListener : public QObject {
    Q_OBJECT
private slots:
    void parserReadsTheHead_data();
    void parserReadsTheHead();
    void bindsTheLoopbackAddressOnAFreePort();
    void handsOutRequestsInArrivalOrder();
    void refusesMalformedAndOversizedHeadsAndWaitsOn_data();
    void refusesMalformedAndOversizedHeadsAndWaitsOn();
    void dropsASlowClientAndServesTheNextOne();
    void idleWaitEndsAndClosingFreesThePort();
    void closeDropsOpenConnectionsButDeliversAnsweredPages();
    void pageShowsOnlyItsOwnTexts();
};

// Rows whose status is not Complete are checked for the status alone; their last two columns are
// not compared.
void TestLoopbackListener::parserReadsTheHead_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("state"); // value of `state`, "<none>" when absent
    QTest::addColumn<QString>("token");

    using S = LoopbackRequestParser::Status;
    QTest::newRow("complete") << get("/turnstile?state=abc&token=t.1-2_3") << int(S::Complete) << "abc"
                              << "t.1-2_3";
    // Line ends without a carriage return are accepted, and so is HTTP/1.0.
    QTest::newRow("bare LF") << QByteArray("GET /?state=a&token=b HTTP/1.0\n\n") << int(S::Complete) << "a"
                             << "b";
    // "a%2Fb+c" becomes "a/b c": the escape turns into a slash and the plus into a space. The
    // three escaped bytes of the token form a single UTF-8 character.
    QTest::newRow("percent and plus decoded")
        << get("/?state=a%2Fb+c&token=%E2%9C%93") << int(S::Complete) << "a/b c" << QString::fromUtf8("\xE2\x9C\x93");
    QTest::newRow("first of repeated wins") << get("/?state=one&state=two&token=x") << int(S::Complete) << "one"
                                            << "x";
    // Empty items between ampersands are skipped. A name without "=" counts as present with an
    // empty value, which differs from being absent.
    QTest::newRow("empty and valueless items") << get("/?&&state&token=&") << int(S::Complete) << ""
                                               << "";
    QTest::newRow("fragment ignored") << get("/?state=s#token=x") << int(S::Complete) << "s"
                                      << "<none>";
    QTest::newRow("no query") << get("/favicon.ico") << int(S::Complete) << "<none>"
                              << "<none>";
    // Both lines are whole, but the empty line that ends a head has not come yet, so the parser
    // has to ask for more.
    QTest::newRow("head not finished") << QByteArray("GET /?state=a HTTP/1.1\r\nHost: x\r\n") << int(S::Incomplete)
                                       << "<none>"
                                       << "<none>";
    QTest::newRow("nothing yet") << QByteArray() << int(S::Incomplete) << "<none>"
                                 << "<none>";
    // Only targets that start with a slash are accepted, not full URLs.
    QTest::newRow("absolute target") << get("http://evil/?state=a") << int(S::Malformed) << "<none>"
                                     << "<none>";
    QTest::newRow("unknown version") << QByteArray("GET / HTTP/2.0\r\n\r\n") << int(S::Malformed) << "<none>"
                                     << "<none>";
    QTest::newRow("no version") << QByteArray("GET /\r\n\r\n") << int(S::Malformed) << "<none>"
                                << "<none>";
    QTest::newRow("binary method") << QByteArray("G\x01T / HTTP/1.1\r\n\r\n") << int(S::Malformed) << "<none>"
                                   << "<none>";
    QTest::newRow("header without colon")
        << QByteArray("GET / HTTP/1.1\r\nHost\r\n\r\n") << int(S::Malformed) << "<none>"
        << "<none>";
    // Leading empty lines are not skipped, even when a valid request follows.
    QTest::newRow("leading empty line") << QByteArray("\r\n\r\nGET / HTTP/1.1\r\n\r\n") << int(S::Malformed) << "<none>"
                                        << "<none>";
    // The head is 8 bytes over the limit and has no end. Without the size check it would stay
    // Incomplete and the buffer could grow on and on.
    QTest::newRow("oversized unfinished head")
        << QByteArray("GET /?x=" + QByteArray(LoopbackRequestParser::maxHeadSize, 'a')) << int(S::TooLarge) << "<none>"
        << "<none>";
    // The limit also holds for a head that is complete and otherwise well formed.
    QTest::newRow("oversized finished head")
        << get("/?x=" + QByteArray(LoopbackRequestParser::maxHeadSize, 'a')) << int(S::TooLarge) << "<none>"
        << "<none>";
}

void TestLoopbackListener::parserReadsTheHead()
{
    QFETCH(QByteArray, input);
    QFETCH(int, status);
    QFETCH(QString, state);
    QFETCH(QString, token);
    const auto parsed = LoopbackRequestParser::parse(input);
    QCOMPARE(int(parsed.status), status);
    // An unfinished or refused head has no request worth comparing.
    if (parsed.status != LoopbackRequestParser::Status::Complete)
        return;
    QCOMPARE(parsed.request.queryValue(u"state").value_or(QStringLiteral("<none>")), state);
    QCOMPARE(parsed.request.queryValue(u"token").value_or(QStringLiteral("<none>")), token);
}

void TestLoopbackListener::bindsTheLoopbackAddressOnAFreePort()
{
    LoopbackListener a;
    LoopbackListener b;
    QVERIFY(a.listen());
    QVERIFY(b.listen());
    QVERIFY(a.port() != 0);
    QVERIFY(a.port() != b.port());
    // Reachable on loopback, and only there: the port is not bound on other addresses.
    RawClient client(a.port());
    QVERIFY(client.connected());
    // A refusal and a timeout after 2 s both count as unreachable.
    QTcpSocket viaAny;
    viaAny.connectToHost(QHostAddress::AnyIPv6, a.port());
    QVERIFY(!viaAny.waitForConnected(2000));
}

void TestLoopbackListener::handsOutRequestsInArrivalOrder()
{
    LoopbackListener listener;
    QVERIFY(listener.listen());
    RawClient first(listener.port());
    RawClient second(listener.port());
    QVERIFY(first.connected() && second.connected());
    // The second connection completes its request first: it is served first.
    QSignalSpy queued(&listener, &LoopbackListener::queueChanged);
    // Only the request line, without the closing empty line, so this client connects first but is
    // not queued yet.
    first.send("GET /?n=1 HTTP/1.1\r\n");
    second.send(get("/?n=2"));
    // One signal shows that the second client's request is queued. Only then may the first client
    // finish, or the order would be left to chance.
    QTRY_COMPARE(queued.count(), 1);
    first.send("Host: x\r\n\r\n");

    auto one = QCoro::waitFor(listener.nextRequest(2s));
    QVERIFY(one);
    QCOMPARE(one->queryValue(u"n"), QStringLiteral("2"));
    // respond() names no client: it answers the request just handed out. Each request is therefore
    // answered before the next one is fetched.
    listener.respond(404);
    auto two = QCoro::waitFor(listener.nextRequest(2s));
    QVERIFY(two);
    QCOMPARE(two->queryValue(u"n"), QStringLiteral("1"));
    listener.respond(200, LoopbackPage::contentType, "page");

    QTRY_VERIFY(second.closed());
    QCOMPARE(second.statusLine(), QByteArray("HTTP/1.1 404 Not Found"));
    // An answer without a body still states its length, so the client knows that nothing follows.
    QVERIFY(second.received.contains("Content-Length: 0\r\n"));
    QTRY_VERIFY(first.closed());
    QCOMPARE(first.statusLine(), QByteArray("HTTP/1.1 200 OK"));
    QVERIFY(first.received.endsWith("\r\n\r\npage"));
}

void TestLoopbackListener::refusesMalformedAndOversizedHeadsAndWaitsOn_data()
{
    QTest::addColumn<QByteArray>("bad");
    QTest::addColumn<QByteArray>("answer");
    // The length is given because the data contains zero bytes: without it the array would stop at
    // the first one, after 4 bytes. There are 11 bytes of data and 4 for the line ends, 15 in all.
    QTest::newRow("garbage") << QByteArray("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03\r\n\r\n", 15)
                             << QByteArray("HTTP/1.1 400 Bad Request");
    // 6 + 65,536 bytes without a single line end. The refusal has to come from the size alone, as
    // the head never finishes.
    QTest::newRow("oversized") << QByteArray("GET /?" + QByteArray(64 * 1024, 'x'))
                               << QByteArray("HTTP/1.1 431 Request Header Fields Too Large");
}

void TestLoopbackListener::refusesMalformedAndOversizedHeadsAndWaitsOn()
{
    QFETCH(QByteArray, bad);
    QFETCH(QByteArray, answer);
    LoopbackListener listener;
    QVERIFY(listener.listen());
    // The wait begins before the bad client connects and is the same one awaited at the end, so it
    // must survive the refused request.
    auto waiting = listener.nextRequest(5s);
    RawClient attacker(listener.port());
    QVERIFY(attacker.connected());
    attacker.send(bad);
    QTRY_VERIFY(attacker.closed());
    QCOMPARE(attacker.statusLine(), answer);

    RawClient browser(listener.port());
    QVERIFY(browser.connected());
    browser.send(get("/?ok=1"));
    auto request = QCoro::waitFor(waiting);
    QVERIFY(request);
    QCOMPARE(request->queryValue(u"ok"), QStringLiteral("1"));
}

void TestLoopbackListener::dropsASlowClientAndServesTheNextOne()
{
    // The time a client has to deliver its whole head, far shorter than the 5 s wait below, so the
    // slow client is dropped while the wait goes on.
    LoopbackListener listener(100ms);
    QVERIFY(listener.listen());
    RawClient slow(listener.port());
    QVERIFY(slow.connected());
    slow.send("GET /?state=");
    auto waiting = listener.nextRequest(5s);
    QTRY_VERIFY(slow.closed());
    // The slow client is cut off without any answer, unlike a malformed or oversized request.
    QVERIFY(slow.received.isEmpty());

    RawClient browser(listener.port());
    QVERIFY(browser.connected());
    browser.send(get("/?state=s"));
    const auto request = QCoro::waitFor(waiting);
    QVERIFY(request);
    QCOMPARE(request->queryValue(u"state"), QStringLiteral("s"));
}

void TestLoopbackListener::idleWaitEndsAndClosingFreesThePort()
{
    LoopbackListener listener;
    QVERIFY(listener.listen());
    // Noted before close(), because the port is needed afterwards to show that nobody listens
    // there.
    const quint16 port = listener.port();
    // A connection that never sends a full request does not count as activity.
    RawClient idle(port);
    QVERIFY(idle.connected());
    idle.send("GET /");
    QElapsedTimer elapsed;
    elapsed.start();
    // An empty result means that 150 ms passed without a complete request.
    QVERIFY(!QCoro::waitFor(listener.nextRequest(150ms)));
    // The margin of 10 ms allows for timers that fire slightly early.
    QVERIFY(elapsed.elapsed() >= 140);
    listener.close();
    QVERIFY(!listener.isListening());
    QTRY_VERIFY(idle.closed());
    QTcpSocket late;
    late.connectToHost(QHostAddress::LocalHost, port);
    QVERIFY(!late.waitForConnected(2000));
    // Waiting on a closed listener gives an empty result as well, not a hang.
    QVERIFY(!QCoro::waitFor(listener.nextRequest(1s)));
}

// One client has its answer written but not yet sent, the other was never answered. Closing must
// deliver the first and drop the second.
void TestLoopbackListener::closeDropsOpenConnectionsButDeliversAnsweredPages()
{
    LoopbackListener listener;
    QVERIFY(listener.listen());
    RawClient answered(listener.port());
    RawClient pending(listener.port());
    QVERIFY(answered.connected() && pending.connected());
    answered.send(get("/?code=1"));
    const auto request = QCoro::waitFor(listener.nextRequest(2s));
    QVERIFY(request);
    pending.send(get("/?code=2"));
    // Makes sure the second request has left the client before the listener closes.
    QTRY_VERIFY(pending.socket.bytesToWrite() == 0);
    listener.respond(200, LoopbackPage::contentType, "done");
    listener.close(); // at once, before the event loop had a chance to send anything
    QTRY_VERIFY(answered.closed());
    QTRY_VERIFY(pending.closed());
    QCOMPARE(answered.statusLine(), QByteArray("HTTP/1.1 200 OK"));
    QVERIFY(answered.received.endsWith("done"));
    // The unanswered client gets no bytes at all, not even an error status.
    QVERIFY(pending.received.isEmpty());
}

void TestLoopbackListener::pageShowsOnlyItsOwnTexts()
{
    // The second text contains markup characters, which must reach the page escaped: "<b>" as
    // "&lt;b&gt;" and "&" as "&amp;".
    const QByteArray page = LoopbackPage::render(QStringLiteral("Verified"), QStringLiteral("a <b> & c"));
    QVERIFY(page.startsWith("<!DOCTYPE html>"));
    QVERIFY(page.contains("<title>Tessaro</title>"));
    // The sign-in tests search for this exact heading markup too, so a change of style has to be
    // made in both places.
    QVERIFY(page.contains("<h2 style=\"color:#2F7A1E;margin:0 0 8px 0;\">Verified</h2>"));
    QVERIFY(page.contains("a &lt;b&gt; &amp; c"));
    QVERIFY(page.contains("background:#f4f6f0"));
    QVERIFY(page.contains("color:#555"));
}

QTEST_GUILESS_MAIN(TestLoopbackListener)
#include "tst_loopback_listener.moc"
