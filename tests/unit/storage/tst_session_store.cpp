// The session record and the VPN consent flag over a real store file.
#include "core/app/app_services.h"
#include "core/services/auth/session_store.h"
#include "core/services/vpn/vpn_disclosure.h"
#include "core/storage/key_file_key_provider.h"
#include "core/storage/local_store.h"
#include "store_test_helpers.h"
#include "support/temp_store.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QTimeZone>
#include <QtTest>

using OptText = std::optional<QString>;
using OptObject = std::optional<QJsonObject>;
using OptDateTime = std::optional<QDateTime>;
// Columns of a Qt Test table go through Qt's meta-type system, so the optional types used as
// columns are registered with it here.
Q_DECLARE_METATYPE(OptText)
Q_DECLARE_METATYPE(OptObject)
Q_DECLARE_METATYPE(OptDateTime)

namespace {
// Text that does not parse to a JSON object gives an empty object and no error, so a typo in a
// row's literal shows up only later, as a failed comparison.
QJsonObject object(const char* json)
{
    return QJsonDocument::fromJson(json).object();
}

// Writes straight to the store and bypasses SessionStore, so a test can seed values that the
// session code itself would not write. A failing QVERIFY here marks the test as failed but returns
// only from this helper; the calling test runs on.
void store(const QString& key, const QJsonValue& value)
{
    QVERIFY(!failureOf(LocalStore::instance().put(key, value)));
}

// The record under this key is JSON kept as text, not as a JSON object, which is why the rows
// below hold strings and some of them are malformed.
const QString kUser = QStringLiteral("authUser");
} // namespace

// Qt Test runs each private slot as a test and calls the slot of the same name ending in _data
// first to fill its table. Tests that touch the store open a new one for each row, so no row
// depends on what another left behind, while the session object comes from the one _services
// member.
class TestSessionStore : public QObject {
    Q_OBJECT
    // Owns the session record under test.
    AppServices _services;

private slots:
    void signedInFollowsTheToken_data();
    void signedInFollowsTheToken();
    void userRecordReading_data();
    void userRecordReading();
    void saveSession_data();
    void saveSession();
    void setEmailVerified_data();
    void setEmailVerified();
    void clearNotifiesOnlyWhenSignedIn_data();
    void clearNotifiesOnlyWhenSignedIn();
    void touchExpiryAndDeviceIdDoNotNotify();
    void failedWriteReachesTheCaller();
    void isoText_data();
    void isoText();
    void vpnDisclosure();
};

void TestSessionStore::signedInFollowsTheToken_data()
{
    QTest::addColumn<QJsonValue>("token");
    QTest::addColumn<bool>("loggedIn");
    // Undefined cannot be stored as a value; it tells the test to write nothing, so that the key
    // is absent.
    QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << false;
    QTest::newRow("empty") << QJsonValue(QString()) << false;
    // A stored null differs from an absent key, but both must read as no token.
    QTest::newRow("null") << QJsonValue(QJsonValue::Null) << false;
    QTest::newRow("present") << QJsonValue(QStringLiteral("tok")) << true;
}

void TestSessionStore::signedInFollowsTheToken()
{
    QFETCH(QJsonValue, token);
    QFETCH(bool, loggedIn);
    TempStore temp;
    if (!token.isUndefined())
        store(QStringLiteral("apiToken"), token);
    // An expiry in the past does not enter.
    store(QStringLiteral("tokenExpiresAt"), QStringLiteral("2001-01-01T00:00:00.000Z"));
    QCOMPARE(SessionStore::instance().isLoggedIn(), loggedIn);
    // Having a token and being signed in are separate answers: for the "empty" row token() holds a
    // value, an empty text, while isLoggedIn() is false.
    QCOMPARE(SessionStore::instance().token().has_value(), token.isString());
}

// The flag reads as verified unless the record says otherwise: no record, an unreadable one, a
// missing flag and a null flag all give true. Any other value that is not the boolean true gives
// false.
void TestSessionStore::userRecordReading_data()
{
    QTest::addColumn<QJsonValue>("stored");
    QTest::addColumn<bool>("hasUser");
    QTest::addColumn<OptText>("email");
    QTest::addColumn<bool>("verified");
    const auto none = QJsonValue(QJsonValue::Undefined);
    QTest::newRow("no record") << none << false << OptText() << true;
    QTest::newRow("not JSON") << QJsonValue(QStringLiteral("{broken")) << false << OptText() << true;
    QTest::newRow("JSON array") << QJsonValue(QStringLiteral("[1,2]")) << false << OptText() << true;
    QTest::newRow("JSON text") << QJsonValue(QStringLiteral("\"x\"")) << false << OptText() << true;
    QTest::newRow("boolean, not text") << QJsonValue(true) << false << OptText() << true;
    QTest::newRow("no flag") << QJsonValue(QStringLiteral(R"({"email":"a@b.c"})")) << true << OptText(u"a@b.c"_qs)
                             << true;
    QTest::newRow("null flag") << QJsonValue(QStringLiteral(R"({"emailVerified":null})")) << true << OptText() << true;
    QTest::newRow("false") << QJsonValue(QStringLiteral(R"({"email":"a@b.c","emailVerified":false})")) << true
                           << OptText(u"a@b.c"_qs) << false;
    QTest::newRow("true") << QJsonValue(QStringLiteral(R"({"emailVerified":true})")) << true << OptText() << true;
    // The text "true" is not the boolean true, so it counts as not verified.
    QTest::newRow("text flag") << QJsonValue(QStringLiteral(R"({"emailVerified":"true"})")) << true << OptText()
                               << false;
    // An email of the wrong type is treated as absent, but the rest of the record stays usable:
    // user() still has a value.
    QTest::newRow("email not text") << QJsonValue(QStringLiteral(R"({"email":5})")) << true << OptText() << true;
}

void TestSessionStore::userRecordReading()
{
    QFETCH(QJsonValue, stored);
    QFETCH(bool, hasUser);
    QFETCH(OptText, email);
    QFETCH(bool, verified);
    TempStore temp;
    // For the "no record" row nothing is written, and the last check then expects get() to answer
    // Undefined for the missing key.
    if (!stored.isUndefined())
        store(kUser, stored);
    auto& session = SessionStore::instance();
    QCOMPARE(session.user().has_value(), hasUser);
    QCOMPARE(session.email(), email);
    QCOMPARE(session.isEmailVerified(), verified);
    // Reading never repairs or deletes.
    QCOMPARE(LocalStore::instance().get(kUser), stored);
}

// The test seeds the user old@x and the device dev-0 before saving. A row that expects either of
// them again shows that the argument left the stored value alone.
void TestSessionStore::saveSession_data()
{
    QTest::addColumn<OptDateTime>("expiresAt");
    QTest::addColumn<OptObject>("user");
    QTest::addColumn<OptObject>("device");
    QTest::addColumn<QJsonValue>("expectedExpiry");
    QTest::addColumn<QString>("expectedUser");
    QTest::addColumn<QString>("expectedDeviceId");

    const OptDateTime expiry = QDateTime(QDate(2030, 1, 2), QTime(3, 4, 5, 678), Qt::UTC);
    const QString earlierUser = QStringLiteral(R"({"email":"old@x"})");
    QTest::newRow("everything") << expiry << OptObject(object(R"({"email":"new@x"})"))
                                << OptObject(object(R"({"id":"dev-1"})")) << QJsonValue(u"2030-01-02T03:04:05.678Z"_qs)
                                << QStringLiteral(R"({"email":"new@x"})") << QStringLiteral("dev-1");
    // The absent arguments are not treated alike: a missing expiry overwrites the stored one with
    // null, while a missing user or device keeps what was there.
    QTest::newRow("no expiry") << OptDateTime() << OptObject() << OptObject() << QJsonValue(QJsonValue::Null)
                               << earlierUser << QStringLiteral("dev-0");
    QTest::newRow("no user keeps the earlier one")
        << expiry << OptObject() << OptObject(object(R"({"id":"dev-2"})")) << QJsonValue(u"2030-01-02T03:04:05.678Z"_qs)
        << earlierUser << QStringLiteral("dev-2");
    // A device object whose id is null or absent must not erase the known id, so dev-0 stays.
    QTest::newRow("null device id") << expiry << OptObject() << OptObject(object(R"({"id":null})"))
                                    << QJsonValue(u"2030-01-02T03:04:05.678Z"_qs) << earlierUser
                                    << QStringLiteral("dev-0");
    QTest::newRow("device without id") << expiry << OptObject() << OptObject(object(R"({"name":"pc"})"))
                                       << QJsonValue(u"2030-01-02T03:04:05.678Z"_qs) << earlierUser
                                       << QStringLiteral("dev-0");
    // A numeric id is stored as its plain digits. The number is too large for 32 bits, and default
    // floating-point formatting would turn it into 1.23457e+12.
    QTest::newRow("numeric device id") << expiry << OptObject() << OptObject(object(R"({"id":1234567890123})"))
                                       << QJsonValue(u"2030-01-02T03:04:05.678Z"_qs) << earlierUser
                                       << QStringLiteral("1234567890123");
}

void TestSessionStore::saveSession()
{
    QFETCH(OptDateTime, expiresAt);
    QFETCH(OptObject, user);
    QFETCH(OptObject, device);
    QFETCH(QJsonValue, expectedExpiry);
    QFETCH(QString, expectedUser);
    QFETCH(QString, expectedDeviceId);
    TempStore temp;
    store(kUser, QStringLiteral(R"({"email":"old@x"})"));
    store(QStringLiteral("deviceId"), QStringLiteral("dev-0"));

    auto& session = SessionStore::instance();
    QSignalSpy changed(&session, &SessionStore::changed);
    QVERIFY(!failureOf(session.saveSession(QStringLiteral("token-1"), expiresAt, user, device)));
    // Token, expiry, user and device are separate keys, yet one save gives a single notification.
    QCOMPARE(changed.count(), 1);

    temp.reopen(); // what was reported done is on disk
    auto& box = LocalStore::instance();
    QCOMPARE(session.token(), OptText(u"token-1"_qs));
    QVERIFY(session.isLoggedIn());
    QCOMPARE(box.get(QStringLiteral("tokenExpiresAt")), expectedExpiry);
    // The comparison is on exact text, so the record must be written as compact JSON, and an
    // untouched one must keep its text.
    QCOMPARE(box.get(kUser).toString(), expectedUser);
    QCOMPARE(session.deviceId(), OptText(expectedDeviceId));
}

// A notification is due only when the stored flag changes. Without a readable record there is
// nothing to update: none is created, a broken one is left as it is, and the call still reports
// success.
void TestSessionStore::setEmailVerified_data()
{
    QTest::addColumn<QJsonValue>("stored");
    QTest::addColumn<bool>("value");
    QTest::addColumn<bool>("notifies");
    QTest::addColumn<QJsonValue>("storedAfter");
    const auto none = QJsonValue(QJsonValue::Undefined);
    QTest::newRow("no record, false") << none << false << false << none;
    QTest::newRow("no record, true") << none << true << false << none;
    QTest::newRow("already false") << QJsonValue(u"{\"emailVerified\":false}"_qs) << false << false
                                   << QJsonValue(u"{\"emailVerified\":false}"_qs);
    QTest::newRow("false to true") << QJsonValue(u"{\"emailVerified\":false}"_qs) << true << true
                                   << QJsonValue(u"{\"emailVerified\":true}"_qs);
    // QJsonObject orders its keys, so email comes before emailVerified in the expected text.
    QTest::newRow("missing to false") << QJsonValue(u"{\"email\":\"a\"}"_qs) << false << true
                                      << QJsonValue(u"{\"email\":\"a\",\"emailVerified\":false}"_qs);
    // A missing flag already reads as verified, but writing true still changes the record, so it
    // is stored and notified.
    QTest::newRow("missing to true") << QJsonValue(u"{\"email\":\"a\"}"_qs) << true << true
                                     << QJsonValue(u"{\"email\":\"a\",\"emailVerified\":true}"_qs);
    QTest::newRow("broken record") << QJsonValue(u"{oops"_qs) << true << false << QJsonValue(u"{oops"_qs);
}

void TestSessionStore::setEmailVerified()
{
    QFETCH(QJsonValue, stored);
    QFETCH(bool, value);
    QFETCH(bool, notifies);
    QFETCH(QJsonValue, storedAfter);
    TempStore temp;
    if (!stored.isUndefined())
        store(kUser, stored);
    // The spy starts after seeding, so that only setEmailVerified() can add to the count.
    QSignalSpy changed(&SessionStore::instance(), &SessionStore::changed);
    QVERIFY(!failureOf(SessionStore::instance().setEmailVerified(value)));
    QCOMPARE(changed.count(), notifies ? 1 : 0);
    QCOMPARE(LocalStore::instance().get(kUser), storedAfter);
}

void TestSessionStore::clearNotifiesOnlyWhenSignedIn_data()
{
    QTest::addColumn<QString>("token");
    QTest::addColumn<bool>("notifies");
    QTest::newRow("signed in") << QStringLiteral("tok") << true;
    // An empty token does not count as signed in, so clearing must stay silent, though the four
    // session keys still have to go.
    QTest::newRow("empty token") << QString() << false;
}

void TestSessionStore::clearNotifiesOnlyWhenSignedIn()
{
    QFETCH(QString, token);
    QFETCH(bool, notifies);
    TempStore temp;
    auto& session = SessionStore::instance();
    // This save notifies too, so it has to come before the spy is created.
    QVERIFY(!failureOf(session.saveSession(token, QDateTime::currentDateTimeUtc(), object(R"({"email":"a"})"),
                                           object(R"({"id":"d"})"))));
    // These two keys are not part of the session and must survive clear().
    store(QStringLiteral("installationId"), QStringLiteral("inst"));
    store(QStringLiteral("vpnDisclosureAccepted"), true);

    QSignalSpy changed(&session, &SessionStore::changed);
    QVERIFY(!failureOf(session.clear()));
    QCOMPARE(changed.count(), notifies ? 1 : 0);
    temp.reopen();
    auto& box = LocalStore::instance();
    // Checked after the reopen, so the removals must have reached the disk. The key is passed as
    // the message to show which one was left.
    for (const char* key : {"apiToken", "tokenExpiresAt", "authUser", "deviceId"})
        QVERIFY2(!box.contains(QLatin1String(key)), key);
    QCOMPARE(box.get(QStringLiteral("installationId")), QJsonValue(u"inst"_qs));
    QVERIFY(VpnDisclosure::accepted());
}

void TestSessionStore::touchExpiryAndDeviceIdDoNotNotify()
{
    TempStore temp;
    auto& session = SessionStore::instance();
    QSignalSpy changed(&session, &SessionStore::changed);
    store(QStringLiteral("tokenExpiresAt"), QStringLiteral("old"));

    // Neither an absent nor an invalid date may touch the stored expiry. This differs from
    // saveSession(), where an absent expiry is written as null.
    session.touchExpiry(std::nullopt);
    session.touchExpiry(QDateTime());
    QCOMPARE(LocalStore::instance().get(QStringLiteral("tokenExpiresAt")), QJsonValue(u"old"_qs));

    session.touchExpiry(QDateTime(QDate(2031, 5, 6), QTime(7, 8, 9), Qt::UTC));
    // touchExpiry() gives the caller nothing to wait for, but its value must be readable at once.
    QCOMPARE(LocalStore::instance().get(QStringLiteral("tokenExpiresAt")), QJsonValue(u"2031-05-06T07:08:09.000Z"_qs));
    QVERIFY(!failureOf(session.saveDeviceId(QStringLiteral("dev-9"))));
    QCOMPARE(session.deviceId(), OptText(u"dev-9"_qs));
    QCOMPARE(changed.count(), 0);

    temp.reopen(); // the expiry nobody waited for was persisted too
    QCOMPARE(LocalStore::instance().get(QStringLiteral("tokenExpiresAt")), QJsonValue(u"2031-05-06T07:08:09.000Z"_qs));
}

void TestSessionStore::failedWriteReachesTheCaller()
{
    // A store whose folder cannot hold a file: every write fails to persist.
    QTemporaryDir dir;
    // The path names a regular file and is then passed as the store's folder, so no store file can
    // be created beneath it. The key file goes into the real folder, so that only the store's own
    // writes fail.
    const QString blocked = dir.filePath(QStringLiteral("file"));
    QFile blocker(blocked);
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // Opening must complete even so; the failure is expected only from the writes that follow.
    QCoro::waitFor(LocalStore::open(blocked, QStringLiteral("tessaro"),
                                    std::make_shared<KeyFileKeyProvider>(dir.filePath(QStringLiteral("key")))));

    auto& session = SessionStore::instance();
    QSignalSpy changed(&session, &SessionStore::changed);
    const auto failure =
        failureOf(session.saveSession(QStringLiteral("tok"), std::nullopt, std::nullopt, std::nullopt));
    QVERIFY(failure && failure->isLocalDatabase());
    // A save that failed must neither notify nor leave its token visible to later reads.
    QCOMPARE(changed.count(), 0);
    QVERIFY(!session.isLoggedIn());
    // Consent follows the same rule: if it could not be persisted, the caller gets the failure and
    // accepted() stays false.
    const auto accept = failureOf(VpnDisclosure::accept());
    QVERIFY(accept && accept->isLocalDatabase());
    QVERIFY(!VpnDisclosure::accepted());
    // The store was opened without TempStore, so it is closed by hand while dir still exists.
    LocalStore::close();
}

void TestSessionStore::isoText_data()
{
    QTest::addColumn<QDateTime>("value");
    QTest::addColumn<QString>("text");
    // The 7 milliseconds are padded to three digits, .007.
    QTest::newRow("UTC with milliseconds")
        << QDateTime(QDate(2024, 2, 29), QTime(23, 59, 58, 7), Qt::UTC) << QStringLiteral("2024-02-29T23:59:58.007Z");
    // The milliseconds are written even when they are zero, so the text has a fixed shape.
    QTest::newRow("UTC, whole second") << QDateTime(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC)
                                       << QStringLiteral("2024-01-01T00:00:00.000Z");
    // The offset is in seconds: 02:30 at two hours ahead is 00:30 UTC.
    QTest::newRow("offset becomes UTC") << QDateTime(QDate(2024, 6, 1), QTime(2, 30, 0, 500), Qt::OffsetFromUTC,
                                                     2 * 3600)
                                        << QStringLiteral("2024-06-01T00:30:00.500Z");
    // Berlin is one hour ahead in January, so 01:00 there is midnight UTC.
    QTest::newRow("zone becomes UTC") << QDateTime(QDate(2024, 1, 1), QTime(1, 0),
                                                   QTimeZone(QByteArrayLiteral("Europe/Berlin")))
                                      << QStringLiteral("2024-01-01T00:00:00.000Z");
    // Local time is not converted and gets no Z, so the expected text is the same whatever zone
    // the machine is in.
    QTest::newRow("local time, no suffix")
        << QDateTime(QDate(2024, 3, 4), QTime(5, 6, 7, 89), Qt::LocalTime) << QStringLiteral("2024-03-04T05:06:07.089");
}

void TestSessionStore::isoText()
{
    QFETCH(QDateTime, value);
    QFETCH(QString, text);
    QCOMPARE(SessionStore::isoText(value), text);
}

void TestSessionStore::vpnDisclosure()
{
    TempStore temp;
    // With no stored value the answer is no: consent has to be given explicitly.
    QVERIFY(!VpnDisclosure::accepted());
    store(QStringLiteral("vpnDisclosureAccepted"), QStringLiteral("true"));
    QVERIFY(!VpnDisclosure::accepted()); // only the boolean true counts
    store(QStringLiteral("vpnDisclosureAccepted"), false);
    QVERIFY(!VpnDisclosure::accepted());

    QVERIFY(!failureOf(VpnDisclosure::accept()));
    QVERIFY(VpnDisclosure::accepted());
    // Consent must be read back from disk, not just from memory.
    temp.reopen();
    QVERIFY(VpnDisclosure::accepted());

    QVERIFY(!failureOf(VpnDisclosure::reset()));
    QVERIFY(!VpnDisclosure::accepted());
    // reset() removes the key instead of storing false, which accepted() alone could not tell
    // apart.
    QVERIFY(!LocalStore::instance().contains(QStringLiteral("vpnDisclosureAccepted")));
}

// Runs the tests under a QCoreApplication, so no display is needed. The .moc include that follows
// is required because the Q_OBJECT class is declared in a .cpp.
QTEST_GUILESS_MAIN(TestSessionStore)
#include "tst_session_store.moc"
