/*
 * Walks a routing-socket datagram message by message and collects the interface index of each link
 * or route change. changedInterfaces() checks a header's length, cuts that message out and passes
 * it to linkChange() or routeChange(), which read the fixed struct and then the attributes behind
 * it. Reads are checked against the bytes at hand, so a wrong length ends the walk early.
 */
#include "netlink_events.h"

#include <cstring>
#include <linux/if_link.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <optional>

namespace {

template <typename T>
bool readAt(const QByteArray& data, qsizetype offset, T* into)
{
    if (offset < 0 || offset + qsizetype(sizeof(T)) > data.size())
        return false;
    // Copied rather than cast, since the offset need not be aligned for T.
    std::memcpy(into, data.constData() + offset, sizeof(T));
    return true;
}

// Calls `visit(type, payloadOffset, payloadLength)` for each attribute in [begin, end).
template <typename Visit>
void forEachAttribute(const QByteArray& data, qsizetype begin, qsizetype end, Visit visit)
{
    qsizetype offset = begin;
    rtattr attribute{};
    while (offset + qsizetype(sizeof(rtattr)) <= end && readAt(data, offset, &attribute)) {
        // A length of 0 would never move the offset on and the loop would not end; one past `end`
        // would reach beyond the message.
        if (attribute.rta_len < sizeof(rtattr) || offset + attribute.rta_len > end)
            return;
        // The mask strips the flag bits (nested, byte order) that share the field with the type.
        visit(attribute.rta_type & NLA_TYPE_MASK, offset + qsizetype(RTA_LENGTH(0)),
              qsizetype(attribute.rta_len - RTA_LENGTH(0)));
        // Attributes start on 4-byte boundaries: one of length 5 is followed by the next at +8.
        offset += RTA_ALIGN(attribute.rta_len);
    }
}

std::optional<int> linkChange(const QByteArray& data, qsizetype payload, qsizetype end)
{
    ifinfomsg link{};
    if (!readAt(data, payload, &link))
        return std::nullopt;
    bool wireless = false;
    forEachAttribute(data, payload + qsizetype(NLMSG_ALIGN(sizeof(ifinfomsg))), end,
                     [&](unsigned short type, qsizetype, qsizetype) { wireless = wireless || type == IFLA_WIRELESS; });
    if (wireless)
        return std::nullopt;
    return link.ifi_index;
}

std::optional<int> routeChange(const QByteArray& data, qsizetype payload, qsizetype end)
{
    rtmsg route{};
    if (!readAt(data, payload, &route))
        return std::nullopt;
    // Stays 0 for a route without RTA_OIF, such as a multipath route, whose next hops sit in
    // another attribute.
    int device = 0;
    forEachAttribute(data, payload + qsizetype(NLMSG_ALIGN(sizeof(rtmsg))), end,
                     [&](unsigned short type, qsizetype at, qsizetype length) {
                         quint32 index = 0;
                         if (type == RTA_OIF && length >= qsizetype(sizeof(index)) && readAt(data, at, &index))
                             device = int(index);
                     });
    return device;
}

} // namespace

QList<int> changedInterfaces(const QByteArray& datagram)
{
    QList<int> interfaces;
    qsizetype offset = 0;
    nlmsghdr header{};
    while (readAt(datagram, offset, &header)) {
        if (header.nlmsg_len < sizeof(nlmsghdr) || offset + qsizetype(header.nlmsg_len) > datagram.size())
            break;
        // Each message read on its own, so that none reads into the next.
        const QByteArray message = datagram.mid(offset, qsizetype(header.nlmsg_len));
        const qsizetype payload = qsizetype(NLMSG_HDRLEN);
        std::optional<int> changed;
        switch (header.nlmsg_type) {
        case RTM_NEWLINK:
        case RTM_DELLINK: changed = linkChange(message, payload, message.size()); break;
        case RTM_NEWROUTE:
        case RTM_DELROUTE: changed = routeChange(message, payload, message.size()); break;
        default: break;
        }
        // No value means the message is not reported, unlike 0, which is. An index appears once
        // per message, so it can be in the list several times.
        if (changed)
            interfaces << *changed;
        // After the last message the padded step may land past the end; readAt() then fails and
        // the loop stops.
        offset += qsizetype(NLMSG_ALIGN(header.nlmsg_len));
    }
    return interfaces;
}
