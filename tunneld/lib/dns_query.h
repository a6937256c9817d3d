#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QString>

// The two halves of a plain DNS lookup over UDP: the question sent and the reading of the
// answer, which comes from the network and is checked before anything in it is believed.
enum class DnsType : quint16 { A = 1, Aaaa = 28 };

// A recursive question for one address type of name. Empty when the name cannot be
// written as DNS labels (empty labels, a label over 63 bytes, over 255 bytes in all).
QByteArray dnsQuestion(quint16 id, const QString& name, DnsType type);

struct DnsAnswer {
    enum class Status {
        Addresses, // addresses holds at least one address of the type asked
        NoAddress, // the name exists, without an address of that type
        NameError, // the name does not exist (NXDOMAIN)
        Failure,   // the server could not answer (SERVFAIL, REFUSED, truncated, ...)
        Ignored,   // not an answer to this question: malformed, another id or question
    };
    Status status = Status::Ignored;
    QList<QHostAddress> addresses; // in the order given, after following CNAMEs
};

// Reads message as the answer to dnsQuestion(id, name, type). Every length and offset is
// bounds-checked, compression pointers may only point backwards, and CNAME chains are
// followed inside the answer for a few steps.
DnsAnswer parseDnsAnswer(const QByteArray& message, quint16 id, const QString& name, DnsType type);
