// The session token at rest: sealed in the store file, never in a log, its key kept in the
// credential store or, without one, in a user-only key file.
#include "core/app/app_services.h"
#include "core/error/failure.h"
#include "core/services/auth/session_store.h"
#include "core/storage/key_file_key_provider.h"
#include "core/storage/keychain_key_provider.h"
#include "core/storage/local_store.h"
#include "core/storage/platform_key_provider.h"
#include "core/storage/sealed_text.h"
#include "core/storage/store_key_location.h"
#include "store_test_helpers.h"
#include "support/temp_store.h"

#include <QDir>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QtTest>

namespace {

constexpr auto kUserOnly =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser;

// A credential store that is there or not, as the test says.
class FakeCredentialStore final : public SecretKeyProvider {
public:
    explicit FakeCredentialStore(bool available) : _available(available) {}
    QCoro::Task<QByteArray> key() override
    {
        ++calls;
        if (!_available)
            throw LocalDatabaseFailure(QStringLiteral("no secret service"));
        co_return QByteArray(kept); // a copy: the promise moves from what it is given
    }
    int calls = 0;
    QByteArray kept = SealedText::newKey();

private:
    bool _available;
};

// Points the per-user data folder somewhere of the test's making for as long as it lives.
class ScopedDataHome {
public:
    explicit ScopedDataHome(const QString& path) : _saved(qgetenv("XDG_DATA_HOME"))
    {
        qputenv("XDG_DATA_HOME", QFile::encodeName(path));
    }
    ~ScopedDataHome()
    {
        if (_saved.isNull())
            qunsetenv("XDG_DATA_HOME");
        else
            qputenv("XDG_DATA_HOME", _saved);
    }
    ScopedDataHome(const ScopedDataHome&) = delete;
    ScopedDataHome& operator=(const ScopedDataHome&) = delete;

private:
    QByteArray _saved;
};

bool holds(const QByteArray& haystack, const QString& secret)
{
    const QByteArray utf16(reinterpret_cast<const char*>(secret.utf16()), secret.size() * 2);
    return haystack.contains(secret.toUtf8()) || haystack.contains(utf16);
}

} // namespace

class TestStoreSecrets : public QObject {
    Q_OBJECT
    // Owns the session record read over the store.
    AppServices _services;

private slots:
    void tokenNeverInClear();
    void sealingUsesFreshNonces();
    void keyFileIsUserOnly();
    void wrongKeyDropsOnlyTheToken();
    void keyHome_data();
    void keyHome();
    void silentCredentialStoreIsTimeLimited();
    void keyFileLeavesTheStoreFolder_data();
    void keyFileLeavesTheStoreFolder();
};

void TestStoreSecrets::tokenNeverInClear()
{
    const QString token = QStringLiteral("tok_9f8e7d6c5b4a39281706f5e4d3c2b1a0");
    TempStore temp;
    LogCapture log;
    auto& session = SessionStore::instance();
    QVERIFY(!failureOf(session.saveSession(token, QDateTime::currentDateTimeUtc(),
                                           QJsonObject{{QStringLiteral("email"), QStringLiteral("a@b.c")}},
                                           QJsonObject{{QStringLiteral("id"), QStringLiteral("dev")}})));
    for (int i = 0; i < 20; ++i)
        QVERIFY(!failureOf(session.saveSession(token + QString::number(i), std::nullopt, std::nullopt, std::nullopt)));
    QVERIFY(!failureOf(session.saveSession(token, std::nullopt, std::nullopt, std::nullopt)));

    // While open: the main file and the write-ahead log.
    const QByteArray open = fileBytes(temp.filePath()) + fileBytes(temp.filePath() + QStringLiteral("-wal"));
    QVERIFY(open.size() > 0);
    QVERIFY(!holds(open, token));
    QVERIFY(open.contains("a@b.c")); // the check does see clear text where there is some

    temp.reopen();
    QCOMPARE(session.token(), std::optional<QString>(token));
    temp.close();
    QByteArray everything;
    for (const auto& name : QDir(temp.directory()).entryList(QDir::Files))
        everything += fileBytes(QDir(temp.directory()).filePath(name));
    QVERIFY(!holds(everything, token));
    QVERIFY(!holds(log.lines().join(u'\n').toUtf8(), token));
}

void TestStoreSecrets::sealingUsesFreshNonces()
{
    const QByteArray key = SealedText::newKey();
    const QByteArray a = SealedText::seal(QStringLiteral("same"), key);
    const QByteArray b = SealedText::seal(QStringLiteral("same"), key);
    QVERIFY(a != b);
    QCOMPARE(SealedText::open(a, key), std::optional<QString>(QStringLiteral("same")));
    QByteArray tampered = a;
    tampered[tampered.size() - 1] = char(tampered.back() ^ 1);
    QVERIFY(!SealedText::open(tampered, key));
    QVERIFY(!SealedText::open(a, SealedText::newKey()));
    QVERIFY(!SealedText::open(a.left(10), key));
}

void TestStoreSecrets::keyFileIsUserOnly()
{
    TempStore temp;
    QFile key(temp.keyFilePath());
    QVERIFY(key.exists());
    QCOMPARE(key.size(), qint64(SealedText::keyBytes));
    QCOMPARE(key.permissions() & ~QFileDevice::Permissions(), kUserOnly);

    // A key file someone opened up is closed again on the next start.
    temp.close();
    QVERIFY(key.setPermissions(kUserOnly | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    LogCapture log;
    temp.reopen();
    QCOMPARE(QFile(temp.keyFilePath()).permissions(), kUserOnly);
    QVERIFY(log.contains(QStringLiteral("readable by others")));
}

void TestStoreSecrets::wrongKeyDropsOnlyTheToken()
{
    TempStore temp;
    QVERIFY(!failureOf(LocalStore::instance().put(QStringLiteral("apiToken"), QStringLiteral("tok"))));
    QVERIFY(!failureOf(LocalStore::instance().put(QStringLiteral("themeMode"), QStringLiteral("dark"))));
    temp.close();
    QFile key(temp.keyFilePath());
    QVERIFY(key.open(QIODevice::WriteOnly | QIODevice::Truncate));
    key.write(SealedText::newKey());
    key.close();

    LogCapture log;
    temp.reopen();
    QVERIFY(!LocalStore::instance().contains(QStringLiteral("apiToken")));
    QVERIFY(!SessionStore::instance().isLoggedIn());
    QCOMPARE(LocalStore::instance().get(QStringLiteral("themeMode")), QJsonValue(QStringLiteral("dark")));
    QVERIFY(log.contains(QStringLiteral("could not be decrypted")));
}

void TestStoreSecrets::keyHome_data()
{
    QTest::addColumn<bool>("credentialStore");
    QTest::addColumn<bool>("keyFileBefore");
    QTest::addColumn<bool>("usesKeyFile");
    QTest::addColumn<QString>("logged");
    QTest::newRow("credential store") << true << false << false << QString();
    QTest::newRow("no credential store") << false << false << true << QStringLiteral("no credential store available");
    QTest::newRow("key file from an earlier run") << true << true << true << QStringLiteral("user-only key file");
}

void TestStoreSecrets::keyHome()
{
    QFETCH(bool, credentialStore);
    QFETCH(bool, keyFileBefore);
    QFETCH(bool, usesKeyFile);
    QFETCH(QString, logged);
    QTemporaryDir dir;
    const QString keyFile = dir.filePath(QStringLiteral("tessaro.key"));
    QByteArray fileKey;
    if (keyFileBefore)
        fileKey = QCoro::waitFor(KeyFileKeyProvider(keyFile).key());

    auto fake = std::make_unique<FakeCredentialStore>(credentialStore);
    const QByteArray storeKey = fake->kept;
    PlatformKeyProvider provider(std::move(fake), keyFile);
    LogCapture log;
    const QByteArray key = QCoro::waitFor(provider.key());
    QCOMPARE(key.size(), SealedText::keyBytes);
    QCOMPARE(QFile::exists(keyFile), usesKeyFile);
    if (usesKeyFile) {
        QCOMPARE(key, fileBytes(keyFile));
        QCOMPARE(QFile(keyFile).permissions(), kUserOnly);
    } else {
        QCOMPARE(key, storeKey);
    }
    if (keyFileBefore)
        QCOMPARE(key, fileKey);
    if (!logged.isEmpty())
        QVERIFY2(log.contains(logged), qPrintable(log.lines().join(u'\n')));
    // The same key again on the next start.
    QCOMPARE(QCoro::waitFor(provider.key()), key);
}

void TestStoreSecrets::silentCredentialStoreIsTimeLimited()
{
    // No session bus: the real credential store gives up within its time limit instead of
    // holding up start-up, and the store still opens with a key file.
    const QByteArray savedBus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/tessaro-test-bus");
    QTemporaryDir dir;
    KeychainKeyProvider keychain(QStringLiteral("TessaroTest"), QStringLiteral("store-key"),
                                 std::chrono::milliseconds(500));
    QElapsedTimer timer;
    timer.start();
    const auto failure = failureOf([&]() -> QCoro::Task<> { co_await keychain.key(); }());
    QVERIFY(failure);
    QVERIFY(timer.elapsed() < 5000);

    const ScopedDataHome dataHome(dir.filePath(QStringLiteral("data")));
    LogCapture log;
    QCoro::waitFor(LocalStore::open(dir.path()));
    // The key is kept apart from the store, user-only.
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("tessaro.key"))));
    const QString keyFile = dir.filePath(QStringLiteral("data/tessaro/tessaro.key"));
    QCOMPARE(QFile(keyFile).permissions(), kUserOnly);
    QCOMPARE(QFile(dir.filePath(QStringLiteral("data/tessaro"))).permissions(),
             kUserOnly | QFileDevice::ExeOwner | QFileDevice::ExeUser);
    QVERIFY(!failureOf(LocalStore::instance().put(QStringLiteral("apiToken"), QStringLiteral("tok"))));
    QVERIFY(log.contains(QStringLiteral("no credential store available")));
    LocalStore::close();
    if (savedBus.isNull())
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    else
        qputenv("DBUS_SESSION_BUS_ADDRESS", savedBus);
}

// Earlier versions kept the key file beside the store, in a folder people sync to cloud
// drives. It moves to the per-user data folder without losing the session; when it cannot
// move, the old file keeps serving.
void TestStoreSecrets::keyFileLeavesTheStoreFolder_data()
{
    QTest::addColumn<bool>("movedBefore");
    QTest::addColumn<bool>("dataFolderUsable");
    QTest::addColumn<bool>("keyMoves");
    QTest::newRow("upgraded profile") << false << true << true;
    QTest::newRow("old copy left by an interrupted move") << true << true << true;
    QTest::newRow("data folder unusable") << false << false << false;
}

void TestStoreSecrets::keyFileLeavesTheStoreFolder()
{
    QFETCH(bool, movedBefore);
    QFETCH(bool, dataFolderUsable);
    QFETCH(bool, keyMoves);
    QTemporaryDir dir;
    const QString oldKey = dir.filePath(QStringLiteral("tessaro.key"));
    // Where the data folder should be, a plain file: nothing can be created under it, not
    // even by root.
    const QString dataHome = dir.filePath(QStringLiteral("data"));
    if (!dataFolderUsable)
        QVERIFY(QFile(dataHome).open(QIODevice::WriteOnly));
    const ScopedDataHome scoped(dataHome);
    const QString newKey = QDir(StoreKeyLocation::defaultDirectory()).filePath(QStringLiteral("tessaro.key"));

    // A session sealed with the key beside the store, as earlier versions left it.
    QCoro::waitFor(
        LocalStore::open(dir.path(), QStringLiteral("tessaro"), std::make_shared<KeyFileKeyProvider>(oldKey)));
    QVERIFY(!failureOf(LocalStore::instance().put(QStringLiteral("apiToken"), QStringLiteral("tok-upgraded"))));
    LocalStore::close();
    const QByteArray key = fileBytes(oldKey);
    if (movedBefore) {
        QVERIFY(QDir().mkpath(QFileInfo(newKey).path()));
        QVERIFY(QFile::copy(oldKey, newKey));
    }

    LogCapture log;
    QCoro::waitFor(LocalStore::open(dir.path()));
    QCOMPARE(LocalStore::instance().get(QStringLiteral("apiToken")), QJsonValue(QStringLiteral("tok-upgraded")));
    LocalStore::close();
    QCOMPARE(QFile::exists(oldKey), !keyMoves);
    if (keyMoves) {
        QCOMPARE(fileBytes(newKey), key);
        QCOMPARE(QFile(newKey).permissions() & kUserOnly, kUserOnly);
        QCOMPARE(QFile(newKey).permissions() & ~kUserOnly, QFileDevice::Permissions());
    } else {
        QVERIFY2(log.contains(QStringLiteral("still using")), qPrintable(log.lines().join(u'\n')));
    }
    // The next start finds the key where the first one left it.
    QCoro::waitFor(LocalStore::open(dir.path()));
    QCOMPARE(LocalStore::instance().get(QStringLiteral("apiToken")), QJsonValue(QStringLiteral("tok-upgraded")));
    LocalStore::close();
}

QTEST_GUILESS_MAIN(TestStoreSecrets)
#include "tst_store_secrets.moc"
