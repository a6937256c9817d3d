/*
 * Tests how the lockdown state is read from and written to JSON, and how the file holding it is
 * saved and loaded. No record at all means off, but a record that is malformed, writable by
 * others, a link or a folder must load as enabled without the LAN, along with a reported problem.
 * The file tests work in a temporary folder of their own, so the machine's real record is not
 * touched.
 */
#include "lockdown_state.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

// The lockdown's record: what it reads back, and that anything it cannot trust keeps the
// machine blocked rather than open.
class TestLockdownState : public QObject {
    Q_OBJECT
private slots:
    void readsItsOwnShapeOnly_data();
    void readsItsOwnShapeOnly();
    void isKeptRootOnly();
    void failsClosed_data();
    void failsClosed();
};

void TestLockdownState::readsItsOwnShapeOnly_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<int>("expected"); // -1 refused, else enabled + 2 * allowLan
    QTest::newRow("off") << QByteArray(R"({"enabled":false,"allowLan":false})") << 0;
    QTest::newRow("on") << QByteArray(R"({"enabled":true,"allowLan":false})") << 1;
    QTest::newRow("on with the LAN") << QByteArray(R"({"enabled":true,"allowLan":true})") << 3;
    // Reading drops allowLan when lockdown is off; if it were kept, the sum would be 0 + 2 = 2.
    QTest::newRow("the LAN without lockdown means nothing") << QByteArray(R"({"enabled":false,"allowLan":true})") << 0;
    QTest::newRow("enabled missing") << QByteArray(R"({"allowLan":false})") << -1;
    QTest::newRow("allowLan missing") << QByteArray(R"({"enabled":true})") << -1;
    QTest::newRow("enabled as text") << QByteArray(R"({"enabled":"false","allowLan":false})") << -1;
    // A number is refused and not converted, so 0 does not pass for false.
    QTest::newRow("enabled as number") << QByteArray(R"({"enabled":0,"allowLan":false})") << -1;
    QTest::newRow("array") << QByteArray(R"([true,false])") << -1;
    QTest::newRow("truncated") << QByteArray(R"({"enabled":tr)") << -1;
    QTest::newRow("empty") << QByteArray() << -1;
}

void TestLockdownState::readsItsOwnShapeOnly()
{
    QFETCH(QByteArray, json);
    QFETCH(int, expected);
    const auto state = LockdownState::fromJson(json);
    // Enabled with the LAN gives 1 + 2 = 3. No valid state can give -1, so that value is free to
    // mean refused.
    QCOMPARE(state ? int(state->enabled) + 2 * int(state->allowLan) : -1, expected);
    if (state)
        QCOMPARE(LockdownState::fromJson(state->toJson()), state);
}

void TestLockdownState::isKeptRootOnly()
{
    QTemporaryDir dir;
    // The folders lib and tessaro do not exist yet, so save has to create them, and the mode of
    // the inner one is checked below.
    const LockdownFile file(dir.filePath(QStringLiteral("lib/tessaro/lockdown.json")));
    QString problem;
    QCOMPARE(file.load(&problem), LockdownState{}); // no record: off
    QVERIFY(problem.isEmpty());
    QCOMPARE(file.save(LockdownState{true, true}), QString());
    struct stat info {};
    QCOMPARE(::stat(QFile::encodeName(file.path()).constData(), &info), 0);
    // st_mode also holds the file type, so the mask leaves just the permission bits to compare.
    QCOMPARE(info.st_mode & 0777, mode_t(0600));
    QCOMPARE(::stat(QFile::encodeName(dir.filePath(QStringLiteral("lib/tessaro"))).constData(), &info), 0);
    QCOMPARE(info.st_mode & 0777, mode_t(0700));
    QCOMPARE(file.load(&problem), (LockdownState{true, true}));
    // Saving over an existing record must replace it, and off read from a file must equal the off
    // of a missing one.
    QCOMPARE(file.save(LockdownState{false, false}), QString());
    QCOMPARE(file.load(&problem), LockdownState{});
    QVERIFY(problem.isEmpty());
}

void TestLockdownState::failsClosed_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("malformed") << QStringLiteral("malformed");
    QTest::newRow("others can write it") << QStringLiteral("open");
    QTest::newRow("a link") << QStringLiteral("link");
    QTest::newRow("a folder") << QStringLiteral("folder");
}

void TestLockdownState::failsClosed()
{
    QFETCH(QString, kind);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("lockdown.json"));
    const LockdownFile file(path);
    // This record differs from the expected result in both fields, so a load that believed it
    // could not pass.
    const QByteArray off = R"({"enabled":false,"allowLan":true})";
    if (kind == QLatin1String("folder")) {
        QVERIFY(QDir().mkdir(path));
    } else {
        // For the link, a well-formed record with owner-only permissions goes to another name and
        // the real path points to it, which leaves the link as the only reason to refuse.
        const QString written = kind == QLatin1String("link") ? dir.filePath(QStringLiteral("planted.json")) : path;
        QFile out(written);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(kind == QLatin1String("malformed") ? QByteArray("{\"enabled\":") : off);
        out.close();
        // Only the "open" kind gets the extra write bit. The malformed file keeps owner-only
        // permissions, so its content alone must cause the refusal.
        QVERIFY(QFile::setPermissions(
            written,
            QFileDevice::ReadOwner | QFileDevice::WriteOwner
                | (kind == QLatin1String("open") ? QFileDevice::WriteOther : QFileDevice::Permissions())));
        if (kind == QLatin1String("link"))
            QVERIFY(QFile::link(written, path));
    }
    QString problem;
    QCOMPARE(file.load(&problem), (LockdownState{true, false}));
    QVERIFY(!problem.isEmpty());
}

QTEST_GUILESS_MAIN(TestLockdownState)
#include "tst_tunneld_lockdown_state.moc"
