#include "tunnel_journal.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

class TestTunnelJournal : public QObject {
    Q_OBJECT
private slots:
    void roundTripsThroughARootOnlyFile();
    void ignoresAJournalOthersCouldHaveWritten();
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
    journal.policyRules = {{4, 32764, false}, {4, 32763, true}, {6, 32764, false}};
    journal.dnsManager = QStringLiteral("resolvconf");
    journal.dnsRecordName = QStringLiteral("tun.tessaro");
    journal.srcValidMarkBefore = 0;
    journal.blockingMark = 51820;
    QVERIFY(file.save(journal));
    struct stat info {};
    QCOMPARE(::stat(QFile::encodeName(file.path()).constData(), &info), 0);
    QCOMPARE(info.st_mode & 0777, mode_t(0600));
    QCOMPARE(file.load(), journal);
    file.remove();
    QVERIFY(!file.exists());
    QCOMPARE(file.load(), std::nullopt);
}

void TestTunnelJournal::ignoresAJournalOthersCouldHaveWritten()
{
    QTemporaryDir dir;
    JournalFile file(dir.filePath(QStringLiteral("tunnel.json")));
    TunnelJournal journal;
    journal.interfaceName = QStringLiteral("eth0");
    QVERIFY(file.save(journal));
    QCOMPARE(file.load(), journal);
    QVERIFY(QFile::setPermissions(file.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::WriteOther));
    QCOMPARE(file.load(), std::nullopt);
    // Nor one reached through a link.
    const QString target = dir.filePath(QStringLiteral("planted.json"));
    QVERIFY(QFile::rename(file.path(), target));
    QVERIFY(QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    QVERIFY(QFile::link(target, file.path()));
    QCOMPARE(file.load(), std::nullopt);
    // A folder others can write to is not written in.
    QTemporaryDir open;
    QVERIFY(QFile::setPermissions(open.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
        | QFileDevice::WriteOther | QFileDevice::ExeOther | QFileDevice::ReadOther));
    QVERIFY(!JournalFile(open.filePath(QStringLiteral("tunnel.json"))).save(journal));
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
    QTest::newRow("rule without table") << QByteArray(R"({"interface":"tessaro","policyTable":0,"policyRules":[{"family":4,"priority":100,"suppress":false}]})");
    QTest::newRow("rule of priority 0") << QByteArray(R"({"interface":"tessaro","policyTable":7,"policyRules":[{"family":4,"priority":0,"suppress":false}]})");
    QTest::newRow("rule past the main table") << QByteArray(R"({"interface":"tessaro","policyTable":7,"policyRules":[{"family":4,"priority":32766,"suppress":true}]})");
    QTest::newRow("rule of unknown kind") << QByteArray(R"({"interface":"tessaro","policyTable":7,"policyRules":[{"family":4,"priority":9,"suppress":"all"}]})");
    QTest::newRow("bad sysctl value") << QByteArray(R"({"interface":"tessaro","policyTable":0,"srcValidMarkBefore":7})");
    QTest::newRow("blocking mark 0") << QByteArray(R"({"interface":"tessaro","policyTable":0,"blockingMark":0})");
    QTest::newRow("fractional blocking mark") << QByteArray(R"({"interface":"tessaro","policyTable":0,"blockingMark":1.5})");
    QTest::newRow("huge blocking mark") << QByteArray(R"({"interface":"tessaro","policyTable":0,"blockingMark":5000000000})");
    QTest::newRow("blocking mark as text") << QByteArray(R"({"interface":"tessaro","policyTable":0,"blockingMark":"51820"})");
}

void TestTunnelJournal::refusesJournalsUnsafeToActOn()
{
    QFETCH(QByteArray, json);
    QCOMPARE(TunnelJournal::fromJson(json), std::nullopt);
}

QTEST_GUILESS_MAIN(TestTunnelJournal)
#include "tst_tunneld_tunnel_journal.moc"
