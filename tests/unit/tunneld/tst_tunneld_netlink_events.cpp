/*
 * Builds netlink datagrams byte by byte and checks which interface indexes changedInterfaces()
 * reports for them. Small builders nest: attributes go into a link or route body, that body goes
 * behind a message header, and whole messages are joined into one datagram. Each data row pairs
 * such a datagram with the expected list, and one test function compares the two. Damaged and
 * unrelated input is covered as well as well-formed notifications.
 */
#include "netlink_events.h"

#include <QTest>

#include <linux/if_link.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>

// The reader of the kernel's link and route notifications, fed datagrams built here the
// way the kernel lays them out.
class TestNetlinkEvents : public QObject {
    Q_OBJECT
private slots:
    void interfacesOfADatagram_data();
    void interfacesOfADatagram();
};

namespace {

template <typename T>
QByteArray bytesOf(const T& value)
{
    return QByteArray(reinterpret_cast<const char*>(&value), sizeof(T));
}

// Fills up to netlink's 4-byte boundary with zeros. Callers set the length field before padding,
// so the padding is never counted: "eth0" with its zero byte gives an attribute length of 4 + 5 =
// 9 in 12 bytes.
QByteArray padded(QByteArray bytes)
{
    bytes.resize(qsizetype(NLMSG_ALIGN(bytes.size())), '\0');
    return bytes;
}

QByteArray attribute(unsigned short type, const QByteArray& payload)
{
    rtattr header{};
    header.rta_len = static_cast<unsigned short>(RTA_LENGTH(payload.size()));
    header.rta_type = type;
    return padded(bytesOf(header) + payload);
}

QByteArray message(unsigned short type, const QByteArray& body)
{
    nlmsghdr header{};
    header.nlmsg_len = quint32(NLMSG_HDRLEN + body.size());
    header.nlmsg_type = type;
    return padded(bytesOf(header) + body);
}

QByteArray link(unsigned short type, int index, const QByteArray& attributes = {})
{
    ifinfomsg info{};
    info.ifi_family = AF_UNSPEC;
    info.ifi_index = index;
    info.ifi_change = 0xffffffff;
    return message(type, padded(bytesOf(info)) + attributes);
}

// With std::nullopt the RTA_OIF attribute is left out entirely, which differs from sending it with
// index 0.
QByteArray route(unsigned short type, std::optional<quint32> outputDevice)
{
    rtmsg info{};
    info.rtm_family = AF_INET;
    info.rtm_dst_len = 24;
    info.rtm_table = RT_TABLE_MAIN;
    QByteArray attributes = attribute(RTA_DST, QByteArray::fromHex("c0000200"));
    if (outputDevice)
        attributes += attribute(RTA_OIF, bytesOf(*outputDevice));
    return message(type, padded(bytesOf(info)) + attributes);
}

} // namespace

void TestNetlinkEvents::interfacesOfADatagram_data()
{
    QTest::addColumn<QByteArray>("datagram");
    QTest::addColumn<QList<int>>("interfaces");

    const QByteArray named = attribute(IFLA_IFNAME, QByteArray("eth0", 5));
    QTest::newRow("new link") << link(RTM_NEWLINK, 5, named) << QList<int>{5};
    QTest::newRow("link removed") << link(RTM_DELLINK, 7) << QList<int>{7};
    // The same message as a new link apart from IFLA_WIRELESS, so that attribute alone makes the
    // reader pass over it.
    QTest::newRow("wireless notice") << link(RTM_NEWLINK, 3, named + attribute(IFLA_WIRELESS, QByteArray(8, 'x')))
                                     << QList<int>{};
    QTest::newRow("route with a device") << route(RTM_NEWROUTE, 4) << QList<int>{4};
    QTest::newRow("route removed") << route(RTM_DELROUTE, 9) << QList<int>{9};
    // A route that names no device still counts as a change and is reported as 0.
    QTest::newRow("route without a device") << route(RTM_NEWROUTE, std::nullopt) << QList<int>{0};
    QTest::newRow("several in one datagram") << link(RTM_NEWLINK, 2) + route(RTM_NEWROUTE, 6) << QList<int>{2, 6};
    QTest::newRow("address change ignored") << message(RTM_NEWADDR, QByteArray(8, '\0')) << QList<int>{};
    QTest::newRow("rule change ignored") << message(RTM_NEWRULE, QByteArray(12, '\0')) << QList<int>{};
    QTest::newRow("empty") << QByteArray() << QList<int>{};
    // The link takes 32 bytes. Of the route's 44 only 20 remain, so its header is whole but
    // promises more than there is; what was read before it is kept.
    QTest::newRow("cut short after a whole message")
        << link(RTM_NEWLINK, 2) + route(RTM_NEWROUTE, 6).left(20) << QList<int>{2};
    QTest::newRow("link header missing") << message(RTM_NEWLINK, QByteArray(4, '\0')) << QList<int>{};
    QByteArray lying = route(RTM_NEWROUTE, 4);
    // The offset is 16 + 12 + 8 = 36, the first byte of the RTA_OIF length. On a little-endian
    // machine that length becomes 127 with 8 bytes left, so the device can't be read and the route
    // is reported as 0.
    lying[qsizetype(NLMSG_HDRLEN + NLMSG_ALIGN(sizeof(rtmsg)) + RTA_LENGTH(4) + 0)] =
        char(0x7f); // attribute past the end
    QTest::newRow("attribute longer than its message") << lying << QList<int>{0};
    QByteArray zero = link(RTM_NEWLINK, 2);
    // Clears the four bytes of nlmsg_len. A reader that stepped forward by this length would never
    // move on.
    zero[0] = zero[1] = zero[2] = zero[3] = 0;
    QTest::newRow("zero length") << zero << QList<int>{};
}

void TestNetlinkEvents::interfacesOfADatagram()
{
    QFETCH(QByteArray, datagram);
    QFETCH(QList<int>, interfaces);
    QCOMPARE(changedInterfaces(datagram), interfaces);
}

QTEST_GUILESS_MAIN(TestNetlinkEvents)
#include "tst_tunneld_netlink_events.moc"
