/*
 * Compares the bytes from dnsQuestion with hand-written ones and checks the status and addresses
 * that parseDnsAnswer draws from hand-built messages. Small helpers assemble a message in wire
 * order: a 12-byte header, then the question, then the records. The parser is always given the
 * same id and name, so a row differs only in its message and the type asked for. Several rows
 * contain compression pointers with fixed offsets, which hold only while the header and the
 * default question keep their lengths.
 */
#include "dns_query.h"

#include <QTest>

// The DNS question sent for an endpoint's name and the reading of answers built here
// byte by byte: sound ones, compressed ones, CNAME chains, and the broken, hostile or
// unrelated ones that must come to nothing.
class TestDnsQuery : public QObject {
    Q_OBJECT
private slots:
    void questionBytes_data();
    void questionBytes();
    void answers_data();
    void answers();
};

namespace {

// The two bytes differ, so an id written in the wrong byte order would show up.
constexpr quint16 id = 0x1234;
const QString asked = QStringLiteral("vpn.example.com");

// High byte first, as DNS sends its numbers: 0x1234 becomes 12 34.
QByteArray u16(quint16 value)
{
    QByteArray out;
    out += char(value >> 8);
    out += char(value & 0xFF);
    return out;
}

QByteArray wire(const char* dotted)
{
    QByteArray out;
    for (const QByteArray& label : QByteArray(dotted).split('.'))
        out += char(label.size()) + label;
    // This appends a char; as the string literal "\0" the zero would count as the end of the text
    // and nothing would be added.
    return out + '\0';
}

// The counts are taken as given and not derived from what follows, so a row can announce more
// records than it holds. The authority and additional counts stay zero.
QByteArray header(quint16 flags, quint16 answers, quint16 messageId = id, quint16 questions = 1)
{
    return u16(messageId) + u16(flags) + u16(questions) + u16(answers) + u16(0) + u16(0);
}

// The default question takes 17 + 4 = 21 bytes, so the first record starts at offset 12 + 21 = 33,
// or 0x21.
QByteArray question(const QByteArray& name = wire("vpn.example.com"), quint16 type = 1)
{
    return name + u16(type) + u16(1);
}

// The length field is always that of the data, so rows that need a false length spell out the
// record in hex. The TTL 0x0e10 is 3600 seconds.
QByteArray record(const QByteArray& owner, quint16 type, const QByteArray& data, quint16 recordClass = 1)
{
    return owner + u16(type) + u16(recordClass) + QByteArray::fromHex("00000e10") + u16(quint16(data.size())) + data;
}

QByteArray a(const char* hex)
{
    return QByteArray::fromHex(hex);
}

constexpr quint16 ok = 0x8180;                             // answer, recursion desired and available, NOERROR
// The two top bits of c0 mark a pointer and the other 14 hold the offset. It names whatever the
// question asks, because the question directly follows the header.
const QByteArray toQuestion = QByteArray::fromHex("c00c"); // the name at offset 12

} // namespace

void TestDnsQuery::questionBytes_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("type");
    QTest::addColumn<QByteArray>("expected");
    // The id, the flag asking for recursion, one question and three empty sections.
    const QByteArray head = QByteArray::fromHex("1234"
                                                "0100"
                                                "0001"
                                                "0000"
                                                "0000"
                                                "0000");
    QTest::newRow("A") << asked << 1 << head + wire("vpn.example.com") + a("00010001");
    // The name is sent in lower case, and the final dot adds no empty label. Type 28 is 001c in
    // hex.
    QTest::newRow("AAAA, upper case and a final dot")
        << QStringLiteral("VPN.Example.com.") << 28 << head + wire("vpn.example.com") + a("001c0001");
    // From here on the names cannot be encoded, and the result must be empty rather than a partial
    // question.
    QTest::newRow("empty label") << QStringLiteral("vpn..com") << 1 << QByteArray();
    QTest::newRow("empty name") << QString() << 1 << QByteArray();
    QTest::newRow("label of 64") << QString(64, QLatin1Char('a')) + QStringLiteral(".com") << 1 << QByteArray();
    // Each label of 60 is allowed by itself, but five of them with their length bytes, com and the
    // root come to 5 * 61 + 4 + 1 = 310 bytes.
    QTest::newRow("over 255 bytes") << (QString(60, QLatin1Char('a')) + QLatin1Char('.')).repeated(5)
            + QStringLiteral("com") << 1
                                    << QByteArray();
    QTest::newRow("not ASCII") << QStringLiteral("v\u00e9n.com") << 1 << QByteArray();
}

void TestDnsQuery::questionBytes()
{
    QFETCH(QString, name);
    QFETCH(int, type);
    QFETCH(QByteArray, expected);
    // Compared as hex so that a failure prints readable bytes.
    QCOMPARE(dnsQuestion(id, name, DnsType(type)).toHex(), expected.toHex());
}

void TestDnsQuery::answers_data()
{
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("addresses");
    using S = DnsAnswer::Status;
    const QByteArray q = question();
    const QByteArray cname = record(toQuestion, 5, wire("edge.cdn.net"));

    QTest::newRow("one A") << header(ok, 1) + q + record(toQuestion, 1, a("cb007107")) << 1 << int(S::Addresses)
                           << QStringList{"203.0.113.7"};
    // Owner names match regardless of case and of whether they are compressed, and the addresses
    // keep the order of the records.
    QTest::newRow("two A in order, owner uncompressed and in capitals")
        << header(ok, 2) + q + record(toQuestion, 1, a("cb007107")) + record(wire("VPN.example.COM"), 1, a("cb007108"))
        << 1 << int(S::Addresses) << QStringList{"203.0.113.7", "203.0.113.8"};
    QTest::newRow("AAAA") << header(ok, 1) + question(wire("vpn.example.com"), 28)
            + record(toQuestion, 28, a("20010db8000000000000000000000007"))
                          << 28 << int(S::Addresses) << QStringList{"2001:db8::7"};
    QTest::newRow("CNAME then A") << header(ok, 2) + q + cname + record(wire("edge.cdn.net"), 1, a("c6336401")) << 1
                                  << int(S::Addresses) << QStringList{"198.51.100.1"};
    // "edge" + pointer to "example.com" inside the question (offset 16).
    QTest::newRow("CNAME to a compressed name, A before it") << header(ok, 2) + q
            + record(a("0465646765c010"), 1, a("c6336402")) + record(toQuestion, 5, a("0465646765c010"))
                                                             << 1 << int(S::Addresses) << QStringList{"198.51.100.2"};
    // A sound reply whose address belongs to a name the chain never reaches: it counts as
    // NoAddress, not as Ignored.
    QTest::newRow("A of another name only") << header(ok, 1) + q + record(wire("other.example.com"), 1, a("c6336403"))
                                            << 1 << int(S::NoAddress) << QStringList();
    // vpn leads to b and b back to vpn; following the chain has to stop by itself.
    QTest::newRow("CNAME loop") << header(ok, 2) + q + record(toQuestion, 5, wire("b.example.com"))
            + record(wire("b.example.com"), 5, wire("vpn.example.com"))
                                << 1 << int(S::NoAddress) << QStringList();
    QTest::newRow("no records") << header(ok, 0) + q << 1 << int(S::NoAddress) << QStringList();
    // The length field says three and three bytes are there, so the message is intact and only
    // this record is unusable.
    QTest::newRow("A of three bytes") << header(ok, 1) + q + record(toQuestion, 1, a("cb0071")) << 1
                                      << int(S::NoAddress) << QStringList();
    QTest::newRow("A of class CH") << header(ok, 1) + q + record(toQuestion, 1, a("cb007107"), 3) << 1
                                   << int(S::NoAddress) << QStringList();
    QTest::newRow("AAAA answer to an A question")
        << header(ok, 1) + q + record(toQuestion, 28, a("20010db8000000000000000000000007")) << 1 << int(S::NoAddress)
        << QStringList();
    // The low four bits of the flags are the result code: 3 means that the name does not exist, 2
    // that the server failed.
    QTest::newRow("NXDOMAIN") << header(0x8183, 0) + q << 1 << int(S::NameError) << QStringList();
    QTest::newRow("SERVFAIL") << header(0x8182, 0) + q << 1 << int(S::Failure) << QStringList();
    // 0x0200 is the truncation bit. The one A record is complete, yet it must not be used because
    // others may have been cut off.
    QTest::newRow("truncated flag") << header(0x8380, 1) + q + record(toQuestion, 1, a("cb007107")) << 1
                                    << int(S::Failure) << QStringList();

    // From here on the status is Ignored: the message either does not answer this question or
    // cannot be read to its end, even where it contains a usable A record.
    QTest::newRow("wrong id") << header(ok, 1, 0x4321) + q + record(toQuestion, 1, a("cb007107")) << 1
                              << int(S::Ignored) << QStringList();
    QTest::newRow("a question, not an answer")
        << header(0x0100, 1) + q + record(toQuestion, 1, a("cb007107")) << 1 << int(S::Ignored) << QStringList();
    // 0x8980 is the normal 0x8180 with 0x0800 added, which makes the opcode 1 instead of 0.
    QTest::newRow("another opcode") << header(0x8980, 1) + q + record(toQuestion, 1, a("cb007107")) << 1
                                    << int(S::Ignored) << QStringList();
    QTest::newRow("another name asked") << header(ok, 1) + question(wire("evil.example.com"))
            + record(toQuestion, 1, a("cb007107"))
                                        << 1 << int(S::Ignored) << QStringList();
    QTest::newRow("another type asked") << header(ok, 1) + question(wire("vpn.example.com"), 28)
            + record(toQuestion, 1, a("cb007107"))
                                        << 1 << int(S::Ignored) << QStringList();
    QTest::newRow("two questions") << header(ok, 1, id, 2) + q + q + record(toQuestion, 1, a("cb007107")) << 1
                                   << int(S::Ignored) << QStringList();
    QTest::newRow("empty") << QByteArray() << 1 << int(S::Ignored) << QStringList();
    QTest::newRow("header cut short") << header(ok, 1).left(11) << 1 << int(S::Ignored) << QStringList();
    QTest::newRow("question cut short") << header(ok, 0) + q.left(q.size() - 1) << 1 << int(S::Ignored)
                                        << QStringList();
    // The length field still says four but three bytes remain, unlike the intact three-byte record
    // above.
    QTest::newRow("record cut short") << header(ok, 1) + q + record(toQuestion, 1, a("cb007107")).chopped(1) << 1
                                      << int(S::Ignored) << QStringList();
    QTest::newRow("more records counted than present")
        << header(ok, 2) + q + record(toQuestion, 1, a("cb007107")) << 1 << int(S::Ignored) << QStringList();
    // The length field claims 65535 bytes and four follow.
    QTest::newRow("data length past the end")
        << header(ok, 1) + q + toQuestion + a("0001000100000e10ffff") + a("cb007107") << 1 << int(S::Ignored)
        << QStringList();
    // 0xc021 is offset 33, the very place where this pointer stands.
    QTest::newRow("pointer to itself") << header(ok, 1) + q + a("c021") + a("00010001") << 1 << int(S::Ignored)
                                       << QStringList();
    // 0xc030 is offset 48, the last byte of the message and beyond the pointer at 33. Compression
    // may refer only to an earlier place.
    QTest::newRow("pointer forwards") << header(ok, 1) + q + a("c030") + a("0001000100000e100004cb007107") << 1
                                      << int(S::Ignored) << QStringList();
    // The label x stands at 33 and the pointer after it, at 35, leads back to 33. It does point
    // backwards, so that check alone would not end the loop.
    QTest::newRow("pointers in a loop") << header(ok, 1) + q + a("0178c021") + a("0001000100000e100004cb007107") << 1
                                        << int(S::Ignored) << QStringList();
    // Read as a name, the id byte 0x12 would be a label of 18 bytes, running past the end of this
    // 18-byte message.
    QTest::newRow("question name a pointer to the header")
        << header(ok, 0) + a("c000") + a("00010001") << 1 << int(S::Ignored) << QStringList();
    // 0x41 has the top bits 01, which mean neither a plain length (00) nor a pointer (11).
    QTest::newRow("reserved label type") << header(ok, 1) + q + a("4100") + a("0001000100000e100004cb007107") << 1
                                         << int(S::Ignored) << QStringList();
    QTest::newRow("label past the end") << header(ok, 0) + a("3f6162") << 1 << int(S::Ignored) << QStringList();
    // The name takes 14 bytes but the record's data only 4. All of it lies inside the message, so
    // the name must be checked against the end of the data.
    QTest::newRow("CNAME target longer than its data")
        << header(ok, 1) + q + toQuestion + a("0005000100000e100004") + wire("edge.cdn.net") << 1 << int(S::Ignored)
        << QStringList();
}

void TestDnsQuery::answers()
{
    QFETCH(QByteArray, message);
    QFETCH(int, type);
    QFETCH(int, status);
    QFETCH(QStringList, addresses);
    const DnsAnswer answer = parseDnsAnswer(message, id, asked, DnsType(type));
    QStringList found;
    for (const auto& address : answer.addresses)
        found << address.toString();
    // The status is compared first, so a wrong verdict is reported before a differing list.
    // Statuses other than Addresses must also come with no addresses.
    QCOMPARE(int(answer.status), status);
    QCOMPARE(found, addresses);
}

QTEST_GUILESS_MAIN(TestDnsQuery)
#include "tst_tunneld_dns_query.moc"
