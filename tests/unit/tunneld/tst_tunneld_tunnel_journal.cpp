#include "tunnel_journal.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

class TestTunnelJournal : public QObject {
    Q_OBJECT
private slots:
    void roundTripsThroughARootOnlyFile();
    void refusesJournalsUnsafeToActOn_data();
    void refusesJournalsUnsafeToActOn();
};

void TestTunnelJournal::roundTripsThroughARootOnlyFile()
{
    QTemporaryDir dir;
    JournalFile file(dir.filePath(QStringLiteral("run/tessaro/tunnel.json")));
    TunnelJournal journal;
    journal.interfaceName = QStringLiteral("tessaro");
    journal.backend = QStringLiteral("userspace");
    journal.policyRuleFamilies = {4, 6};
    journal.policyTable = 51820;
    journal.dnsManager = QStringLiteral("resolvconf");
    journal.dnsRecordName = QStringLiteral("tun.tessaro");
    journal.srcValidMarkBefore = 0;
    QVERIFY(file.save(journal));
    struct stat info {};
    QCOMPARE(::stat(QFile::encodeName(file.path()).constData(), &info), 0);
    QCOMPARE(info.st_mode & 0777, mode_t(0600));
    QCOMPARE(file.load(), journal);
    file.remove();
    QVERIFY(!file.exists());
    QCOMPARE(file.load(), std::nullopt);
}

void TestTunnelJournal::refusesJournalsUnsafeToActOn_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::newRow("not json") << QByteArray("{");
    QTest::newRow("interface as option") << QByteArray(R"({"interface":"-all","policyTable":0})");
    QTest::newRow("interface as path") << QByteArray(R"({"interface":"../x","policyTable":0})");
    QTest::newRow("unknown backend") << QByteArray(R"({"interface":"tessaro","backend":"sh","policyTable":0})");
    QTest::newRow("unknown dns manager") << QByteArray(R"({"interface":"tessaro","dnsManager":"/bin/sh","policyTable":0})");
    QTest::newRow("foreign dns record") << QByteArray(R"({"interface":"tessaro","dnsManager":"resolvconf","dnsRecordName":"eth0","policyTable":0})");
    QTest::newRow("bad family") << QByteArray(R"({"interface":"tessaro","policyRuleFamilies":[5],"policyTable":1})");
    QTest::newRow("rules without table") << QByteArray(R"({"interface":"tessaro","policyRuleFamilies":[4],"policyTable":0})");
    QTest::newRow("fractional table") << QByteArray(R"({"interface":"tessaro","policyTable":1.5})");
    QTest::newRow("huge table") << QByteArray(R"({"interface":"tessaro","policyTable":5000000000})");
    QTest::newRow("bad sysctl value") << QByteArray(R"({"interface":"tessaro","policyTable":0,"srcValidMarkBefore":7})");
}

void TestTunnelJournal::refusesJournalsUnsafeToActOn()
{
    QFETCH(QByteArray, json);
    QCOMPARE(TunnelJournal::fromJson(json), std::nullopt);
}

QTEST_GUILESS_MAIN(TestTunnelJournal)
#include "tst_tunneld_tunnel_journal.moc"
