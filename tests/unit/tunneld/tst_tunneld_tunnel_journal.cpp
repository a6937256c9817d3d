/*
 * Saves, loads and parses the journal of a tunnel's system changes, and checks when it must be
 * refused. Two tests go through JournalFile and real files, where permissions and links count as
 * much as content. The other two give JSON straight to TunnelJournal::fromJson(), without a disk.
 * In both ways a refused journal comes back as std::nullopt, never as a partly filled one.
 */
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
    void olderJournalsReadAsTheStrictestBlocking();
};

void TestTunnelJournal::roundTripsThroughARootOnlyFile()
{
    QTemporaryDir dir;
    // Neither run nor run/tessaro exists yet, so save() has to make the folders as well as the
    // file.
    JournalFile file(dir.filePath(QStringLiteral("run/tessaro/tunnel.json")));
    TunnelJournal journal;
    journal.interfaceName = QStringLiteral("tessaro");
    journal.backend = QStringLiteral("userspace");
    journal.policyRuleFamilies = {4, 6};
    journal.policyTable = 51820;
    // Family, priority and suppress flag, as the JSON keys further down name them. Both priorities
    // lie below 32766, where Linux keeps its rule for the main table, so these rules are consulted
    // before it.
    journal.policyRules = {{4, 32764, false}, {4, 32763, true}, {6, 32764, false}};
    journal.dnsManager = QStringLiteral("resolvconf");
    journal.dnsRecordName = QStringLiteral("tun.tessaro");
    journal.srcValidMarkBefore = 0;
    journal.blockingMark = 51820;
    journal.blockingAllowLan = true;
    journal.blockingAddresses = {*IpNetwork::parse(QStringLiteral("10.77.0.2/32")),
                                 *IpNetwork::parse(QStringLiteral("fd77::2/128"))};
    journal.blockingDns = {QHostAddress(QStringLiteral("10.77.0.1")), QHostAddress(QStringLiteral("fd77::1"))};
    QVERIFY(file.save(journal));
    struct stat info {};
    QCOMPARE(::stat(QFile::encodeName(file.path()).constData(), &info), 0);
    QCOMPARE(info.st_mode & 0777, mode_t(0600));
    QCOMPARE(file.load(), journal);
    file.remove();
    QVERIFY(!file.exists());
    // A missing file reads as no journal, the same answer as for a refused one.
    QCOMPARE(file.load(), std::nullopt);
}

void TestTunnelJournal::ignoresAJournalOthersCouldHaveWritten()
{
    QTemporaryDir dir;
    JournalFile file(dir.filePath(QStringLiteral("tunnel.json")));
    TunnelJournal journal;
    journal.interfaceName = QStringLiteral("eth0");
    QVERIFY(file.save(journal));
    // Proves the file good before its mode changes, so the refusal below can only come from the
    // permissions.
    QCOMPARE(file.load(), journal);
    // Gives mode 0602: the content is untouched, but others may write.
    QVERIFY(
        QFile::setPermissions(file.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::WriteOther));
    QCOMPARE(file.load(), std::nullopt);
    // Nor one reached through a link.
    const QString target = dir.filePath(QStringLiteral("planted.json"));
    QVERIFY(QFile::rename(file.path(), target));
    // Back to 0600, so the file would be accepted at its own path and only the link stands in the
    // way.
    QVERIFY(QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    QVERIFY(QFile::link(target, file.path()));
    QCOMPARE(file.load(), std::nullopt);
    // A folder others can write to is not written in.
    QTemporaryDir open;
    // Mode 0707. Anyone able to write in the folder could replace the journal whatever the file's
    // own mode is, so save() fails.
    QVERIFY(QFile::setPermissions(open.path(),
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                      | QFileDevice::WriteOther | QFileDevice::ExeOther | QFileDevice::ReadOther));
    QVERIFY(!JournalFile(open.filePath(QStringLiteral("tunnel.json"))).save(journal));
}

// Apart from the first row, each text is valid JSON, mostly with one value out of place. The other
// fields are kept acceptable so that this value is the reason for refusal.
void TestTunnelJournal::refusesJournalsUnsafeToActOn_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::newRow("not json") << QByteArray("{");
    // Interface names can end up in commands and paths, so a leading dash or a slash is not
    // accepted.
    QTest::newRow("interface as option") << QByteArray(R"({"interface":"-all","policyTable":0})");
    QTest::newRow("interface as path") << QByteArray(R"({"interface":"../x","policyTable":0})");
    QTest::newRow("unknown backend") << QByteArray(R"({"interface":"tessaro","backend":"sh","policyTable":0})");
    QTest::newRow("unknown dns manager") << QByteArray(
        R"({"interface":"tessaro","dnsManager":"/bin/sh","policyTable":0})");
    // The record has to belong to the tunnel's interface: "tun.tessaro" passes in the round trip,
    // "eth0" is another interface's.
    QTest::newRow("foreign dns record") << QByteArray(
        R"({"interface":"tessaro","dnsManager":"resolvconf","dnsRecordName":"eth0","policyTable":0})");
    // Families are 4 or 6. The table is 1 here, so the next row's reason, rules with table 0,
    // can't be what refuses it.
    QTest::newRow("bad family") << QByteArray(R"({"interface":"tessaro","policyRuleFamilies":[5],"policyTable":1})");
    QTest::newRow("rules without table") << QByteArray(
        R"({"interface":"tessaro","policyRuleFamilies":[4],"policyTable":0})");
    QTest::newRow("fractional table") << QByteArray(R"({"interface":"tessaro","policyTable":1.5})");
    // Above the 32-bit maximum of 4294967295. Cut to 32 bits it would become 705032704, a table
    // nobody recorded.
    QTest::newRow("huge table") << QByteArray(R"({"interface":"tessaro","policyTable":5000000000})");
    QTest::newRow("rule without table") << QByteArray(
        R"({"interface":"tessaro","policyTable":0,"policyRules":[{"family":4,"priority":100,"suppress":false}]})");
    // Linux keeps its rule for the local table at priority 0, and the one for the main table at
    // 32766 in the next row. A journal must not lead to either being removed.
    QTest::newRow("rule of priority 0") << QByteArray(
        R"({"interface":"tessaro","policyTable":7,"policyRules":[{"family":4,"priority":0,"suppress":false}]})");
    QTest::newRow("rule past the main table") << QByteArray(
        R"({"interface":"tessaro","policyTable":7,"policyRules":[{"family":4,"priority":32766,"suppress":true}]})");
    QTest::newRow("rule of unknown kind") << QByteArray(
        R"({"interface":"tessaro","policyTable":7,"policyRules":[{"family":4,"priority":9,"suppress":"all"}]})");
    // The kernel setting is a switch, so only 0 or 1 can have been its earlier value.
    QTest::newRow("bad sysctl value") << QByteArray(
        R"({"interface":"tessaro","policyTable":0,"srcValidMarkBefore":7})");
    // Packets without a mark carry 0, so this value would not tell the tunnel's packets from
    // ordinary ones.
    QTest::newRow("blocking mark 0") << QByteArray(R"({"interface":"tessaro","policyTable":0,"blockingMark":0})");
    QTest::newRow("fractional blocking mark")
        << QByteArray(R"({"interface":"tessaro","policyTable":0,"blockingMark":1.5})");
    QTest::newRow("huge blocking mark") << QByteArray(
        R"({"interface":"tessaro","policyTable":0,"blockingMark":5000000000})");
    QTest::newRow("blocking mark as text")
        << QByteArray(R"({"interface":"tessaro","policyTable":0,"blockingMark":"51820"})");
    QTest::newRow("LAN allowance as text")
        << QByteArray(R"({"interface":"tessaro","policyTable":0,"blockingMark":7,"blockingAllowLan":"yes"})");
    QTest::newRow("tunnel address with a zone") << QByteArray(
        R"({"interface":"tessaro","policyTable":0,"blockingMark":7,"blockingAddresses":["fe80::1%eth0/64"]})");
    QTest::newRow("tunnel address as a name") << QByteArray(
        R"({"interface":"tessaro","policyTable":0,"blockingMark":7,"blockingAddresses":["example.com"]})");
    QTest::newRow("addresses not a list")
        << QByteArray(R"({"interface":"tessaro","policyTable":0,"blockingMark":7,"blockingAddresses":"10.0.0.2/32"})");
    QTest::newRow("resolver with a prefix")
        << QByteArray(R"({"interface":"tessaro","policyTable":0,"blockingMark":7,"blockingDns":["10.0.0.0/8"]})");
    QTest::newRow("resolver as a number")
        << QByteArray(R"({"interface":"tessaro","policyTable":0,"blockingMark":7,"blockingDns":[167772161]})");
    // Starts like an address but goes on as firewall syntax. The whole string has to parse as an
    // address, so no such text reaches a rule.
    QTest::newRow("resolver as a rule fragment") << QByteArray(
        R"({"interface":"tessaro","policyTable":0,"blockingMark":7,"blockingDns":["1.1.1.1 } accept; {"]})");
    QByteArray many = R"({"interface":"tessaro","policyTable":0,"blockingMark":7,"blockingDns":[)";
    for (int i = 0; i < 65; ++i)
        many += (i ? ",\"10.0.0." : "\"10.0.0.") + QByteArray::number(i + 1) + "\"";
    QTest::newRow("more resolvers than a tunnel has") << many + "]}";
}

void TestTunnelJournal::refusesJournalsUnsafeToActOn()
{
    QFETCH(QByteArray, json);
    QCOMPARE(TunnelJournal::fromJson(json), std::nullopt);
}

void TestTunnelJournal::olderJournalsReadAsTheStrictestBlocking()
{
    // Written before the table's policy was recorded: no LAN, no tunnel address (so no IPv6),
    // no resolver.
    const auto journal = TunnelJournal::fromJson(R"({"interface":"tessaro","policyTable":0,"blockingMark":51820})");
    // Absent keys are accepted, unlike keys with bad values. The check also has to come before the
    // journal is dereferenced, as it returns on failure.
    QVERIFY(journal);
    QCOMPARE(journal->blockingMark, quint32(51820));
    QCOMPARE(journal->blockingAllowLan, false);
    QCOMPARE(journal->blockingAddresses, QList<IpNetwork>());
    QCOMPARE(journal->blockingDns, QList<QHostAddress>());
}

QTEST_GUILESS_MAIN(TestTunnelJournal)
#include "tst_tunneld_tunnel_journal.moc"
