// The shared HTTP test server: what it answers is what was scripted, on the wire, and
// every request is recorded as sent. Other client tests rely on this fixture.
#include "support/test_http_server.h"

#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTest>

// Sends requests with a plain QNetworkAccessManager instead of the application's own client, so a
// failure here points to the server fixture and not to ApiClient.
class TestTestHttpServer : public QObject {
    Q_OBJECT

    QNetworkReply* send(QNetworkAccessManager& nam, const QByteArray& method, const QUrl& url,
                        const QByteArray& body = {})
    {
        QNetworkRequest request(url);
        request.setRawHeader("X-Probe", "1");
        // The content type is set only when there is a body for it to describe.
        if (!body.isEmpty())
            request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        // sendCustomRequest() takes the verb as text, so one helper serves GET, POST, PATCH and
        // DELETE alike. The caller takes over the reply.
        return nam.sendCustomRequest(request, method, body);
    }

    // Returns true once the reply has ended, whether it succeeded or failed, and false after five
    // seconds without an end. Callers check the status or error themselves.
    static bool finish(QNetworkReply* reply)
    {
        // A reply that has already finished won't emit the signal again; a spy set up now would
        // wait the full five seconds and report failure.
        if (reply->isFinished())
            return true;
        QSignalSpy spy(reply, &QNetworkReply::finished);
        return spy.wait(5000);
    }

private slots:
    void answersAsScripted_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("contentType");

        QTest::newRow("exact GET") << QByteArray("GET") << "/api/v1/me" << 200 << QByteArray(R"({"data":{"id":1}})")
                                   << QByteArray("application/json");
        // No rule names this path exactly; it is matched by the scripted path that ends in an
        // asterisk.
        QTest::newRow("prefix rule") << QByteArray("POST") << "/api/v1/auth/login" << 401
                                     << QByteArray(R"({"message":"no"})") << QByteArray("application/json");
        QTest::newRow("text") << QByteArray("PATCH") << "/text" << 500 << QByteArray("boom")
                              << QByteArray("text/plain");
        // The empty content type stands for a missing header. The verb is matched by the rule
        // whose method is an asterisk.
        QTest::newRow("empty") << QByteArray("DELETE") << "/empty" << 204 << QByteArray() << QByteArray();
        // Nothing is scripted for this path, so the row pins the answer the server gives by
        // default.
        QTest::newRow("fallback") << QByteArray("GET") << "/nowhere" << 404
                                  << QByteArray(R"({"code":"NOT_FOUND","message":"no route"})")
                                  << QByteArray("application/json");
    }

    void answersAsScripted()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, contentType);

        TestHttpServer server;
        server.on("GET", "/api/v1/me",
                  TestHttpServer::Answer::json(200, QJsonObject{{"data", QJsonObject{{"id", 1}}}}));
        server.on("POST", "/api/v1/auth/*", TestHttpServer::Answer::json(401, QJsonObject{{"message", "no"}}));
        server.on("PATCH", "/text", TestHttpServer::Answer::text(500, "boom"));
        server.on("*", "/empty", TestHttpServer::Answer::empty(204));

        // Declared before the replies so that it is destroyed after them. It is their parent and
        // would otherwise delete them first, leaving each unique_ptr to delete its reply again.
        QNetworkAccessManager nam;
        // Two requests over the same connection: the first answer must not spill into the second.
        for (int round = 0; round < 2; ++round) {
            // Every verb carries the same body and query, even GET, so that the recording checks
            // below hold for all rows.
            std::unique_ptr<QNetworkReply> reply(send(nam, method, server.url(path + "?a=1&b=x%2By"), "{\"k\":1}"));
            QVERIFY(finish(reply.get()));
            QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), status);
            QCOMPARE(reply->readAll(), body);
            QCOMPARE(reply->header(QNetworkRequest::ContentTypeHeader).toByteArray(), contentType);
        }

        QCOMPARE(server.requests().size(), 2);
        const auto received = server.last();
        QCOMPARE(received.method, method);
        // The recorded path excludes the query, which is kept apart.
        QCOMPARE(received.path, path);
        // The sent x%2By must decode to x+y; the escaped plus is a literal character and not a
        // space.
        QCOMPARE(received.query.queryItemValue("b", QUrl::FullyDecoded), QStringLiteral("x+y"));
        // Sent as X-Probe and looked up in lower case, because header names don't depend on case.
        QCOMPARE(received.header("x-probe"), QByteArray("1"));
        QCOMPARE(received.json().toObject().value("k").toInt(), 1);
        QCOMPARE(server.count(path), 2);
    }

    // An answer to HEAD must have no body, although its headers may describe one. Body bytes sent
    // anyway would be read as the start of the next answer on the same connection, and the GET
    // that follows would fail.
    void headAnswerKeepsTheConnectionUsable()
    {
        TestHttpServer server;
        server.on("HEAD", "/ping", TestHttpServer::Answer::json(200, QJsonObject{{"x", 1}}));
        server.on("GET", "/after", TestHttpServer::Answer::text(200, "second"));
        QNetworkAccessManager nam;
        std::unique_ptr<QNetworkReply> head(nam.head(QNetworkRequest(server.url("/ping"))));
        QVERIFY(finish(head.get()));
        QCOMPARE(head->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        std::unique_ptr<QNetworkReply> get(nam.get(QNetworkRequest(server.url("/after"))));
        QVERIFY(finish(get.get()));
        QCOMPARE(get->readAll(), QByteArray("second"));
    }

    // Both requests are under way together, so the one that is never answered must not hold up the
    // delayed one.
    void delayedAndHeldAnswers()
    {
        TestHttpServer server;
        server.on("GET", "/slow", TestHttpServer::Answer::text(200, "late").withDelay(30).withHeader("X-Extra", "yes"));
        server.on("GET", "/never", TestHttpServer::Answer::noAnswer());
        QNetworkAccessManager nam;
        std::unique_ptr<QNetworkReply> slow(nam.get(QNetworkRequest(server.url("/slow"))));
        QNetworkRequest neverRequest(server.url("/never"));
        // The server stays silent on this path, so only the client's own limit of 100 ms ends the
        // request.
        neverRequest.setTransferTimeout(100);
        std::unique_ptr<QNetworkReply> never(nam.get(neverRequest));
        QVERIFY(finish(slow.get()));
        QCOMPARE(slow->readAll(), QByteArray("late"));
        QCOMPARE(slow->rawHeader("x-extra"), QByteArray("yes"));
        // finish() is also true for a request that timed out, hence the separate error check.
        QVERIFY(finish(never.get()));
        QVERIFY(never->error() != QNetworkReply::NoError);
        // A request left without an answer still counts as received.
        QVERIFY(server.waitForRequests(2));
    }
};

QTEST_GUILESS_MAIN(TestTestHttpServer)
#include "tst_test_http_server.moc"
