/*
 * Checks that telemetry events are queued in the local store, sent in batches and taken off the
 * queue only once the server has accepted them. The service tests set up an ApiTestEnv with a test
 * HTTP server first, record events through track(), then send by flush() or the timer. Results are
 * read from three places: the service's queue, the text stored under telemetryQueue, and the
 * requests the server received. removeSent(), which matches a sent batch with a queue that may
 * have changed meanwhile, is also tested directly on plain arrays.
 */
#include "core/services/analytics/telemetry_queue.h"
#include "core/services/analytics/telemetry_service.h"
#include "core/storage/local_store.h"
#include "support/api_test_env.h"
#include "tessaro/clock.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace std::chrono_literals;

namespace {
const QString kEventsPath = QStringLiteral("/api/v1/telemetry/events");

// Records `count` events named prefix0, prefix1, … and waits until all are written.
void trackMany(TelemetryService& service, int count, const QString& prefix = QStringLiteral("e"))
{
    // Each assignment drops the handle of the task before it, and only the last one is awaited.
    // That is enough only as long as the earlier writes are finished when the last one is.
    QCoro::Task<> last;
    for (int i = 0; i < count; ++i)
        last = service.track(prefix + QString::number(i));
    QCoro::waitFor(std::move(last));
}

QStringList names(const QList<QJsonObject>& events)
{
    QStringList out;
    for (const auto& e : events)
        out << e.value(QStringLiteral("name")).toString();
    return out;
}

QStringList batchNames(const TestHttpServer::Received& request)
{
    QStringList out;
    for (const QJsonValue& e : request.json().toObject().value(QStringLiteral("events")).toArray())
        out << e.toObject().value(QStringLiteral("name")).toString();
    return out;
}
} // namespace

class TestTelemetryService : public QObject {
    Q_OBJECT
private slots:
    void recordsEventWithTimeAndOptionalProperties_data()
    {
        QTest::addColumn<QJsonObject>("properties");
        QTest::addColumn<QByteArray>("stored");
        QTest::newRow("no properties") << QJsonObject()
                                       << QByteArray(
                                              R"([{"name":"app.opened","occurredAt":"2026-01-02T03:04:05.678Z"}])");
        // The stored text is compared byte for byte, which works because QJsonObject keeps its
        // keys sorted: country comes before serverId although it is inserted second. Without
        // properties the member is absent rather than an empty object.
        QTest::newRow("properties") << QJsonObject{{"serverId", "de-1"}, {"country", "DE"}}
                                    << QByteArray(R"([{"name":"app.opened","occurredAt":"2026-01-02T03:04:05.678Z",)"
                                                  R"("properties":{"country":"DE","serverId":"de-1"}}])");
    }
    void recordsEventWithTimeAndOptionalProperties()
    {
        QFETCH(QJsonObject, properties);
        QFETCH(QByteArray, stored);
        ApiTestEnv env;
        ManualClock clock(QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5, 678), Qt::UTC));
        TelemetryService service(30s, clock);
        QCoro::waitFor(service.track(QStringLiteral("app.opened"), properties));
        QCOMPARE(LocalStore::instance().get(QStringLiteral("telemetryQueue")).toString().toUtf8(), stored);
        // The queue is durable: a reopened store still holds it.
        env.store.reopen();
        QCOMPARE(LocalStore::instance().get(QStringLiteral("telemetryQueue")).toString().toUtf8(), stored);
    }

    void keepsNewest500()
    {
        ApiTestEnv env;
        TelemetryService service;
        trackMany(service, 501);
        const auto events = service.queuedEvents();
        QCOMPARE(events.size(), 500);
        QCOMPARE(names(events).first(), QStringLiteral("e1"));
        QCOMPARE(names(events).last(), QStringLiteral("e500"));
    }

    void unreadableQueueCountsAsEmptyAndIsReplaced_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::newRow("not JSON") << "{{{";
        QTest::newRow("object") << R"({"name":"x"})";
        QTest::newRow("mixed array keeps objects") << R"([1,"a",{"name":"old"},null])";
    }
    void unreadableQueueCountsAsEmptyAndIsReplaced()
    {
        QFETCH(QString, stored);
        ApiTestEnv env;
        QCoro::waitFor(LocalStore::instance().put(QStringLiteral("telemetryQueue"), stored));
        TelemetryService service;
        QCoro::waitFor(service.track(QStringLiteral("new")));
        QStringList expected{"new"};
        // Only the mixed array has an object to rescue: its 1, "a" and null are dropped and old
        // stays ahead of new. The other two rows leave new alone.
        if (stored.contains(QStringLiteral("old")))
            expected.prepend(QStringLiteral("old"));
        QCOMPARE(names(service.queuedEvents()), expected);
    }

    void timerSendsBatchesOf100WhileSignedIn()
    {
        ApiTestEnv env;
        env.signIn(QStringLiteral("dev-7"));
        env.server.on("POST", kEventsPath, TestHttpServer::Answer::json(202, QJsonObject{}));
        // A 30-second rule, run with a 5 ms interval.
        TelemetryService service(5ms);
        // All 250 events are queued before the timer starts. Otherwise an early tick could send a
        // short batch and the split into 100, 100 and 50 would not hold.
        trackMany(service, 250);
        service.start();
        QVERIFY(env.server.waitForRequests(3));
        // A batch leaves the queue only after its answer is back, so the third request can arrive
        // while 50 events are still queued. Hence the polling.
        QTRY_COMPARE(service.queuedEvents().size(), 0);
        // What every further tick does: a flush that finds nothing to send.
        QTRY_VERIFY(!service.isFlushing());
        // A flush called while another is running returns without doing anything, so the flag has
        // to be clear before this call can prove that an empty queue sends no request.
        QCoro::waitFor(service.flush());
        const auto requests = env.server.requests();
        QCOMPARE(requests.size(), 3);
        QCOMPARE(batchNames(requests[0]).size(), 100);
        QCOMPARE(batchNames(requests[1]).size(), 100);
        QCOMPARE(batchNames(requests[2]).size(), 50);
        QCOMPARE(batchNames(requests[0]).first(), QStringLiteral("e0"));
        QCOMPARE(batchNames(requests[2]).last(), QStringLiteral("e249"));
        QCOMPARE(requests[0].json().toObject().value(QStringLiteral("deviceId")).toString(), QStringLiteral("dev-7"));
        QCOMPARE(env.toastCount(), 0);
    }

    void signedOutSendsNothing()
    {
        ApiTestEnv env;
        TelemetryService service;
        trackMany(service, 3);
        QCoro::waitFor(service.flush());
        QCOMPARE(env.server.requests().size(), 0);
        QCOMPARE(service.queuedEvents().size(), 3);
    }

    void batchWithoutDeviceIdLeavesMemberOut()
    {
        ApiTestEnv env;
        env.signIn();
        env.server.on("POST", kEventsPath, TestHttpServer::Answer::json(200, QJsonObject{}));
        TelemetryService service;
        trackMany(service, 1);
        QCoro::waitFor(service.flush());
        QVERIFY(!env.server.last().json().toObject().contains(QStringLiteral("deviceId")));
    }

    void failedBatchKeepsQueueSilently_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("server error") << 500;
        // A 400 is handled like a 500: the batch is kept, not thrown away as undeliverable.
        QTest::newRow("bad request") << 400;
    }
    void failedBatchKeepsQueueSilently()
    {
        QFETCH(int, status);
        ApiTestEnv env;
        env.signIn();
        env.server.on("POST", kEventsPath, TestHttpServer::Answer::json(status, QJsonObject{{"message", "no"}}));
        TelemetryService service;
        trackMany(service, 5);
        QCoro::waitFor(service.flush());
        QCOMPARE(env.server.requests().size(), 1);
        QCOMPARE(service.queuedEvents().size(), 5);
        // A flag left set after a failure would turn each later flush into a no-op.
        QVERIFY(!service.isFlushing());
        QCOMPARE(env.toastCount(), 0);
    }

    void eventsRecordedDuringFlushSurvive()
    {
        ApiTestEnv env;
        env.signIn();
        TelemetryService service;
        // The handler runs after the batch was taken and before its answer arrives, so the queue
        // grows to e0, e1, e2, during. Only the three sent events may go.
        env.server.on("POST", kEventsPath, [&service](const TestHttpServer::Received&) {
            service.track(QStringLiteral("during"));
            return TestHttpServer::Answer::json(200, QJsonObject{});
        });
        trackMany(service, 3);
        QCoro::waitFor(service.flush());
        QCOMPARE(names(service.queuedEvents()), QStringList{"during"});
    }

    void overflowDuringFlushLosesNoUnsentEvent()
    {
        ApiTestEnv env;
        env.signIn();
        TelemetryService service;
        trackMany(service, 500);
        // While the batch e0..e99 is in flight, ten new events push e0..e9 out of the queue.
        env.server.on("POST", kEventsPath, [&service](const TestHttpServer::Received&) {
            for (int i = 0; i < 10; ++i)
                service.track(QStringLiteral("n%1").arg(i));
            return TestHttpServer::Answer::json(200, QJsonObject{});
        });
        // At the answer the queue holds e10..e499 and n0..n9, 500 in all. Of the batch only
        // e10..e99 are still there, so 90 are removed and 410 remain. Cutting a fixed 100 off the
        // front would also lose e100..e109, which were never sent.
        QCoro::waitFor(service.flush());
        const QStringList queued = names(service.queuedEvents());
        QCOMPARE(queued.size(), 410);
        QCOMPARE(queued.first(), QStringLiteral("e100"));
        QCOMPARE(queued.last(), QStringLiteral("n9"));
    }

    void secondFlushWhileOneIsInFlightDoesNothing()
    {
        ApiTestEnv env;
        env.signIn();
        env.server.on("POST", kEventsPath, TestHttpServer::Answer::json(200, QJsonObject{}).withDelay(50));
        TelemetryService service;
        trackMany(service, 2);
        // The call runs up to its first suspension before it returns, so the flag is already set
        // on the next line. The 50 ms delay keeps the answer away while the second flush is tried.
        auto first = service.flush();
        QVERIFY(service.isFlushing());
        QCoro::waitFor(service.flush());
        QCoro::waitFor(std::move(first));
        QCOMPARE(env.server.requests().size(), 1);
        QCOMPARE(service.queuedEvents().size(), 0);
    }

    // Recording an event encodes only that event: the stored text must still be exactly the
    // whole queue's encoding, across overflow, a sent batch, and a queue read back from disk.
    void storedTextIsTheWholeQueueEncoded()
    {
        ApiTestEnv env;
        env.signIn();
        env.server.on("POST", kEventsPath, TestHttpServer::Answer::json(200, QJsonObject{}));
        auto checkStored = [] {
            const QByteArray text = LocalStore::instance().get(QStringLiteral("telemetryQueue")).toString().toUtf8();
            // Decoding the stored text and encoding it again must give the same bytes. A mismatch
            // returns -1, which equals none of the expected sizes, so one comparison checks both
            // text and count.
            const QJsonArray queue = TelemetryQueue::decode(text);
            return text == TelemetryQueue::encode(queue) ? queue.size() : -1;
        };
        // Values where two encoders could differ: escaped quotes and newlines, text outside ASCII,
        // a fraction, null, nesting, and 3e20, which is beyond the 64-bit integer range.
        const QJsonObject varied{{"city", "Zürich \"Nord\"\n"},
                                 {"load", 37.5},
                                 {"ok", true},
                                 {"none", QJsonValue()},
                                 {"nested", QJsonObject{{"list", QJsonArray{1, "two", 3e20}}}},
                                 {"emoji", "🚀"}};
        {
            TelemetryService service;
            for (int i = 0; i < 505; ++i)
                QCoro::waitFor(service.track(QStringLiteral("e%1").arg(i), i % 2 ? varied : QJsonObject()));
            QCOMPARE(checkStored(), qsizetype(500));
            // 505 events leave e5..e504 queued. One flush sends one batch of 100, e5..e104, which
            // leaves the 400 events from e105 on.
            QCoro::waitFor(service.flush());
            QCOMPARE(checkStored(), qsizetype(400));
        }
        env.store.reopen();
        // The first service is gone and the store reopened, so this one can know the 400 older
        // events only from disk.
        TelemetryService reopened;
        QCoro::waitFor(reopened.track(QStringLiteral("after"), varied));
        QCOMPARE(checkStored(), qsizetype(401));
        QCOMPARE(names(reopened.queuedEvents()).first(), QStringLiteral("e105"));
        QCOMPARE(names(reopened.queuedEvents()).last(), QStringLiteral("after"));
    }

    void removeSentAlignsWithTheQueue_data()
    {
        QTest::addColumn<QStringList>("queue");
        QTest::addColumn<QStringList>("batch");
        QTest::addColumn<QStringList>("remaining");
        QTest::newRow("plain") << QStringList{"a", "b", "c"} << QStringList{"a", "b"} << QStringList{"c"};
        QTest::newRow("grew meanwhile") << QStringList{"a", "b", "x"} << QStringList{"a", "b"} << QStringList{"x"};
        // The queue lost a from its front, so the batch lines up one place further on: only b
        // matches, and one event is removed.
        QTest::newRow("front dropped") << QStringList{"b", "c", "x"} << QStringList{"a", "b"} << QStringList{"c", "x"};
        QTest::newRow("whole batch dropped") << QStringList{"c", "x"} << QStringList{"a", "b"} << QStringList{"c", "x"};
        // With equal events several alignments fit. The one that removes the whole batch is
        // expected: two go, one stays.
        QTest::newRow("equal names") << QStringList{"a", "a", "a"} << QStringList{"a", "a"} << QStringList{"a"};
    }
    void removeSentAlignsWithTheQueue()
    {
        QFETCH(QStringList, queue);
        QFETCH(QStringList, batch);
        auto toArray = [](const QStringList& list) {
            QJsonArray a;
            for (const QString& n : list)
                a.append(QJsonObject{{"name", n}});
            return a;
        };
        QJsonArray q = toArray(queue);
        const qsizetype removed = TelemetryQueue::removeSent(q, toArray(batch));
        QFETCH(QStringList, remaining);
        QCOMPARE(q, toArray(remaining));
        QCOMPARE(removed, queue.size() - remaining.size());
    }
};

QTEST_GUILESS_MAIN(TestTelemetryService)
#include "tst_telemetry_service.moc"
