/*
 * Runs the marked host lookup against small DNS resolvers on loopback whose replies each test
 * chooses. Lookup and resolvers share one thread: QCoro::waitFor runs the event loop, which
 * delivers the questions to the resolvers and their replies to the lookup. Beside the addresses
 * found, the tests compare the record types a resolver was asked for, which shows when a second
 * question is sent or saved. Further cases cover giving up early, an empty resolver list and a
 * socket mark that needs privileges.
 */
#include "marked_lookup.h"

#include <QCoroTask>
#include <QTest>
#include <QUdpSocket>

#include <unistd.h>

// The controller's own lookup of an endpoint name, against resolvers on loopback ports that
// answer by a script: real sockets, real datagrams, short injected round timeouts.
class TestMarkedLookup : public QObject {
    Q_OBJECT
private slots:
    void lookup_data();
    void lookup();
    void lookupOfBothFamilies_data();
    void lookupOfBothFamilies();
    void abandonEndsAtOnce();
    void withoutResolversNothingIsSent();
    void socketsCarryTheMark();
};

namespace {

// One expected error spells this time out as "within 200 ms", so the two have to change together.
constexpr std::chrono::milliseconds roundTimeout{200};
const QString name = QStringLiteral("vpn.example.com");

// The data tables carry these values as int, and the tests cast them back.
enum class Reply { Address, NoAddress, NameError, Silent, WrongIdFirst, ForgedFromAnotherPort };

// A resolver on 127.0.0.1 that answers A and AAAA questions as told.
class ScriptedResolver : public QObject {
public:
    ScriptedResolver(Reply toA, Reply toAaaa) : _toA(toA), _toAaaa(toAaaa)
    {
        // Port 0 lets the system pick a free port, so several resolvers can run side by side. The
        // second socket gets a port of its own, from which forged replies are sent.
        QVERIFY(_socket.bind(QHostAddress::LocalHost, 0));
        QVERIFY(_forger.bind(QHostAddress::LocalHost, 0));
        connect(&_socket, &QUdpSocket::readyRead, this, [this] { answer(); });
    }

    DnsServer server() const { return {QHostAddress::LocalHost, _socket.localPort()}; }
    QList<int> asked; // the types of the questions received, in order

private:
    void answer()
    {
        // One readyRead signal can stand for several datagrams, so the queue is emptied before
        // returning.
        while (_socket.hasPendingDatagrams()) {
            QHostAddress sender;
            quint16 port = 0;
            QByteArray question(int(_socket.pendingDatagramSize()), '\0');
            question.truncate(_socket.readDatagram(question.data(), question.size(), &sender, &port));
            // A question ends with two bytes of type and two of class, so the type sits four bytes
            // from the end: 00 1c gives 28, AAAA. This holds only while the query carries nothing
            // after its question.
            const int type = (quint8(question.at(question.size() - 4)) << 8) | quint8(question.at(question.size() - 3));
            asked << type;
            const Reply reply = type == 1 ? _toA : _toAaaa;
            const QByteArray address =
                type == 1 ? QByteArray::fromHex("c0000207") : QByteArray::fromHex("20010db8000000000000000000000007");
            // The answer names its owner with c00c, a compression pointer to byte 12, where the
            // question begins after the header. Type and class are copied from the question, the
            // lifetime is 0x3c = 60 seconds, and the length is 4 or 16.
            const QByteArray record = QByteArray::fromHex("c00c") + question.right(4) + QByteArray::fromHex("0000003c")
                + char(0) + char(address.size()) + address;
            // The reply repeats the question's id and body and sets new flags and counts: one
            // question, one answer or none, and nothing in the other two sections.
            const auto message = [&](quint16 flags, bool withRecord) {
                return question.left(2) + char(flags >> 8) + char(flags & 0xFF) + QByteArray::fromHex("0001")
                    + QByteArray::fromHex(withRecord ? "0001" : "0000") + QByteArray::fromHex("00000000")
                    + question.mid(12) + (withRecord ? record : QByteArray());
            };
            switch (reply) {
            // 0x8180 marks a response without error, and the last digit in 0x8183 is code 3, no
            // such name. NoAddress uses the first with no record, which says that the name exists
            // but lacks this type.
            case Reply::Address: _socket.writeDatagram(message(0x8180, true), sender, port); break;
            case Reply::NoAddress: _socket.writeDatagram(message(0x8180, false), sender, port); break;
            case Reply::NameError: _socket.writeDatagram(message(0x8183, false), sender, port); break;
            case Reply::Silent: break;
            case Reply::WrongIdFirst: {
                QByteArray wrong = message(0x8180, true);
                // XOR with a nonzero value is sure to change the id. The correct reply follows
                // from the same socket, so the lookup has to keep listening after the wrong one.
                wrong[0] = char(wrong.at(0) ^ 0x5A);
                _socket.writeDatagram(wrong, sender, port);
                _socket.writeDatagram(message(0x8180, true), sender, port);
                break;
            }
            // The id and content are right and only the sending port is wrong, so nothing but the
            // source check can reject this reply.
            case Reply::ForgedFromAnotherPort: _forger.writeDatagram(message(0x8180, true), sender, port); break;
            }
        }
    }

    Reply _toA;
    Reply _toAaaa;
    QUdpSocket _socket;
    QUdpSocket _forger;
};

} // namespace

void TestMarkedLookup::lookup_data()
{
    QTest::addColumn<int>("toA");
    QTest::addColumn<int>("toAaaa");
    QTest::addColumn<bool>("silentResolverFirst");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QList<int>>("asked");
    QTest::addColumn<QString>("error");
    using R = Reply;
    // An A record ends the lookup, so the AAAA reply on offer is not asked for.
    QTest::newRow("A") << int(R::Address) << int(R::Address) << false << "192.0.2.7" << QList<int>{1} << QString();
    QTest::newRow("an answer with another id is passed over")
        << int(R::WrongIdFirst) << int(R::Silent) << false << "192.0.2.7" << QList<int>{1} << QString();
    QTest::newRow("an answer from another port is not believed")
        << int(R::ForgedFromAnotherPort) << int(R::Silent) << false << QString() << QList<int>{1}
        << QStringLiteral("no resolver answered within 200 ms");
    QTest::newRow("no A: AAAA") << int(R::NoAddress) << int(R::Address) << false << "2001:db8::7" << QList<int>{1, 28}
                                << QString();
    QTest::newRow("neither") << int(R::NoAddress) << int(R::NoAddress) << false << QString() << QList<int>{1, 28}
                             << QStringLiteral("the name has no address");
    // NXDOMAIN speaks for the name as a whole, so asking for another type is pointless even though
    // this resolver would answer it.
    QTest::newRow("NXDOMAIN: no AAAA asked") << int(R::NameError) << int(R::Address) << false << QString()
                                             << QList<int>{1} << QStringLiteral("the name does not exist");
    QTest::newRow("silence: no second wait for AAAA") << int(R::Silent) << int(R::Address) << false << QString()
                                                      << QList<int>{1} << QStringLiteral("no resolver answered");
    // The list of questions checked is that of the second resolver, the one that answers.
    QTest::newRow("the first resolver silent, the second answers")
        << int(R::Address) << int(R::Silent) << true << "192.0.2.7" << QList<int>{1} << QString();
}

void TestMarkedLookup::lookup()
{
    QFETCH(int, toA);
    QFETCH(int, toAaaa);
    QFETCH(bool, silentResolverFirst);
    QFETCH(QString, expected);
    QFETCH(QList<int>, asked);
    QFETCH(QString, error);
    ScriptedResolver silent(Reply::Silent, Reply::Silent);
    ScriptedResolver resolver{Reply(toA), Reply(toAaaa)};
    QList<DnsServer> servers{resolver.server()};
    if (silentResolverFirst)
        servers.prepend(silent.server());
    // These rows pass 0 as the mark and expect answers whoever runs them; a real mark has its own
    // test below.
    MarkedHostLookup lookup(servers, 0, roundTimeout);
    const auto address = QCoro::waitFor(lookup.resolve(name));
    QCOMPARE(address ? address->toString() : QString(), expected);
    QCOMPARE(resolver.asked, asked);
    // The expected error is only a part of the full text, and an empty one matches anything. The
    // next check therefore insists on some error when no address was found.
    QVERIFY2(lookup.error().contains(error), qPrintable(lookup.error()));
    if (expected.isEmpty())
        QVERIFY(!lookup.error().isEmpty());
}

void TestMarkedLookup::lookupOfBothFamilies_data()
{
    QTest::addColumn<int>("toA");
    QTest::addColumn<int>("toAaaa");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QList<int>>("asked");
    using R = Reply;
    QTest::newRow("both") << int(R::Address) << int(R::Address) << QStringList{"192.0.2.7", "2001:db8::7"}
                          << QList<int>{1, 28};
    QTest::newRow("IPv4 only") << int(R::Address) << int(R::NoAddress) << QStringList{"192.0.2.7"} << QList<int>{1, 28};
    QTest::newRow("IPv6 only") << int(R::NoAddress) << int(R::Address) << QStringList{"2001:db8::7"}
                               << QList<int>{1, 28};
    // Unlike the single lookup, silence on A does not end this one, because an IPv6 address is a
    // result of its own.
    QTest::newRow("no IPv4 answer: IPv6 still asked")
        << int(R::Silent) << int(R::Address) << QStringList{"2001:db8::7"} << QList<int>{1, 28};
    QTest::newRow("NXDOMAIN: no AAAA asked") << int(R::NameError) << int(R::Address) << QStringList{} << QList<int>{1};
    QTest::newRow("a forged IPv6 answer is not believed")
        << int(R::Address) << int(R::ForgedFromAnotherPort) << QStringList{"192.0.2.7"} << QList<int>{1, 28};
}

void TestMarkedLookup::lookupOfBothFamilies()
{
    QFETCH(int, toA);
    QFETCH(int, toAaaa);
    QFETCH(QStringList, expected);
    QFETCH(QList<int>, asked);
    ScriptedResolver resolver{Reply(toA), Reply(toAaaa)};
    MarkedHostLookup lookup({resolver.server()}, 0, roundTimeout);
    QStringList found;
    for (const QHostAddress& address : QCoro::waitFor(lookup.resolveAll(name)))
        found << address.toString();
    QCOMPARE(found, expected);
    QCOMPARE(resolver.asked, asked);
    // One address of either family is enough for success, so a silent A question leaves no error
    // behind when AAAA was answered.
    QCOMPARE(lookup.error().isEmpty(), !expected.isEmpty());
}

void TestMarkedLookup::abandonEndsAtOnce()
{
    ScriptedResolver resolver(Reply::Silent, Reply::Silent);
    // A round lasts a minute here, so finishing within ten seconds can only come from the abandon
    // call.
    MarkedHostLookup lookup({resolver.server()}, 0, std::chrono::minutes(1));
    // The timer cannot fire before waitFor runs the event loop, and by then the lookup has begun.
    QTimer::singleShot(0, &lookup, [&] { lookup.abandon(); });
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(QCoro::waitFor(lookup.resolve(name)), std::nullopt);
    QVERIFY(timer.elapsed() < 10'000);
    // The A question had gone out, and no AAAA question may follow once the lookup is abandoned.
    QCOMPARE(resolver.asked, QList<int>{1});
}

void TestMarkedLookup::withoutResolversNothingIsSent()
{
    MarkedHostLookup lookup({}, 0, roundTimeout);
    QCOMPARE(QCoro::waitFor(lookup.resolve(name)), std::nullopt);
    // An empty list has its own message, so it can be told from resolvers that stayed silent.
    QCOMPARE(lookup.error(), QStringLiteral("no resolvers were recorded at start"));
}

void TestMarkedLookup::socketsCarryTheMark()
{
    // Marking takes CAP_NET_ADMIN: without it the lookup fails plainly instead of sending
    // unmarked questions into the tunnel.
    ScriptedResolver resolver(Reply::Address, Reply::Silent);
    MarkedHostLookup lookup({resolver.server()}, 0xca6c, roundTimeout);
    const auto address = QCoro::waitFor(lookup.resolve(name));
    // Root stands in for the capability here: with it the marked question must get its answer.
    if (::geteuid() == 0) {
        QCOMPARE(address, QHostAddress(QStringLiteral("192.0.2.7")));
    } else {
        QCOMPARE(address, std::nullopt);
        QVERIFY2(lookup.error().startsWith(QStringLiteral("cannot mark the socket")), qPrintable(lookup.error()));
        // The empty list shows that the lookup stopped before sending, not merely that it reported
        // an error.
        QCOMPARE(resolver.asked, QList<int>());
    }
}

QTEST_GUILESS_MAIN(TestMarkedLookup)
#include "tst_tunneld_marked_lookup.moc"
