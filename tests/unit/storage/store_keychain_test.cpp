// The store key in a real credential store: a keyring on a private session bus
// (run_with_keyring.sh starts both).
#include "core/storage/keychain_key_provider.h"
#include "core/storage/local_store.h"
#include "core/storage/sealed_text.h"
#include "store_test_helpers.h"

#include <QDir>
#include <QTemporaryDir>
#include <QUuid>
#include <QtTest>

// Exercises key storage against a live keyring, and skips each test when the environment announces
// none. One test asks separate provider objects for their keys, so that a repeated key does not
// hinge on the state of one object. The other writes through LocalStore, closes and reopens it,
// reads the value back, then looks in the folder and the log for traces of a key file.
class TestStoreKeychain : public QObject {
    Q_OBJECT
private slots:
    void init();
    void keyIsCreatedOnceAndKept();
    void storeKeepsNoKeyFile();
};

void TestStoreKeychain::init()
{
    if (qEnvironmentVariableIsEmpty("TESSARO_TEST_KEYRING"))
        QSKIP("needs a keyring on a session bus (run through run_with_keyring.sh)");
}

void TestStoreKeychain::keyIsCreatedOnceAndKept()
{
    // The random suffix gives each run a service name with no entry yet, so the first request has
    // to create the key.
    const QString service = QStringLiteral("TessaroTest-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QByteArray first = QCoro::waitFor(KeychainKeyProvider(service).key());
    QCOMPARE(first.size(), SealedText::keyBytes);
    // A later start finds the same key.
    QCOMPARE(QCoro::waitFor(KeychainKeyProvider(service).key()), first);
    // Another entry gets its own key.
    QVERIFY(QCoro::waitFor(KeychainKeyProvider(service, QStringLiteral("other")).key()) != first);
}

void TestStoreKeychain::storeKeepsNoKeyFile()
{
    QTemporaryDir dir;
    LogCapture log;
    QCoro::waitFor(LocalStore::open(dir.path()));
    QVERIFY(!failureOf(LocalStore::instance().put(QStringLiteral("apiToken"), QStringLiteral("tok-keyring"))));
    LocalStore::close();
    QCoro::waitFor(LocalStore::open(dir.path()));
    QCOMPARE(LocalStore::instance().get(QStringLiteral("apiToken")), QJsonValue(QStringLiteral("tok-keyring")));
    LocalStore::close();
    QVERIFY(!QFile::exists(QDir(dir.path()).filePath(QStringLiteral("tessaro.key"))));
    QVERIFY2(!log.contains(QStringLiteral("key file")), qPrintable(log.lines().join(u'\n')));
}

QTEST_GUILESS_MAIN(TestStoreKeychain)
#include "store_keychain_test.moc"
