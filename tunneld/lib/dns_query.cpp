#include "dns_query.h"

#include <algorithm>
#include <optional>

namespace {

constexpr int headerSize = 12;
constexpr int maxNameSize = 255;
constexpr int maxPointers = 32;  // more jumps than any sound name needs
constexpr int maxCnameSteps = 8; // resolvers stop far earlier themselves
constexpr quint16 classIn = 1;
constexpr quint16 typeCname = 5;

// Names are compared in wire form (length-prefixed labels, ASCII lower case): no dots
// inside labels can make two different names look alike.
std::optional<QByteArray> wireName(const QString& name)
{
    QString text = name;
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    if (text.isEmpty())
        return std::nullopt;
    QByteArray wire;
    for (const QString& label : text.split(QLatin1Char('.'))) {
        const bool ascii =
            std::all_of(label.cbegin(), label.cend(), [](QChar c) { return c.unicode() > 32 && c.unicode() < 127; });
        const QByteArray bytes = label.toLatin1().toLower();
        if (!ascii || bytes.isEmpty() || bytes.size() > 63)
            return std::nullopt;
        wire += char(bytes.size());
        wire += bytes;
    }
    wire += '\0';
    if (wire.size() > maxNameSize)
        return std::nullopt;
    return wire;
}

class Reader {
public:
    explicit Reader(const QByteArray& message) : _data(message) {}

    bool has(qsizetype offset, qsizetype count) const
    {
        return offset >= 0 && count >= 0 && offset + count <= _data.size();
    }

    std::optional<quint16> u16(qsizetype offset) const
    {
        if (!has(offset, 2))
            return std::nullopt;
        return quint16((quint8(_data[offset]) << 8) | quint8(_data[offset + 1]));
    }

    // The name at *offset in wire form (lower case, uncompressed); *offset moves past it.
    std::optional<QByteArray> name(qsizetype* offset) const
    {
        QByteArray out;
        qsizetype position = *offset;
        qsizetype end = -1; // where the name ends in place, before the first jump
        int jumps = 0;
        while (true) {
            if (!has(position, 1))
                return std::nullopt;
            const quint8 length = quint8(_data[position]);
            if ((length & 0xC0) == 0xC0) {
                const auto pointer = u16(position);
                if (!pointer)
                    return std::nullopt;
                const qsizetype target = *pointer & 0x3FFF;
                // Only backwards, and a bounded number of times: no loops, no long walks.
                if (target >= position || ++jumps > maxPointers)
                    return std::nullopt;
                if (end < 0)
                    end = position + 2;
                position = target;
                continue;
            }
            if ((length & 0xC0) != 0)
                return std::nullopt; // the reserved label types
            if (!has(position + 1, length) || out.size() + 1 + length > maxNameSize)
                return std::nullopt;
            out += char(length);
            if (length == 0)
                break;
            out += _data.mid(position + 1, length).toLower();
            position += 1 + length;
        }
        *offset = end >= 0 ? end : position + 1;
        return out;
    }

private:
    const QByteArray& _data;
};

struct Record {
    QByteArray owner;
    quint16 type = 0;
    QByteArray target;    // of a CNAME
    QHostAddress address; // of an A or AAAA
};

} // namespace

QByteArray dnsQuestion(quint16 id, const QString& name, DnsType type)
{
    const auto wire = wireName(name);
    if (!wire)
        return {};
    QByteArray message;
    message += char(id >> 8);
    message += char(id & 0xFF);
    message += QByteArray::fromHex("0100"
                                   "0001"
                                   "0000"
                                   "0000"
                                   "0000"); // RD; one question
    message += *wire;
    const auto code = quint16(type);
    message += char(code >> 8);
    message += char(code & 0xFF);
    message += QByteArray::fromHex("0001"); // class IN
    return message;
}

namespace {
// The answer section's records of class IN that carry an address or an alias; none when
// a record is broken.
std::optional<QList<Record>> readRecords(const QByteArray& message, qsizetype* offset, int count)
{
    const Reader reader(message);
    QList<Record> records;
    for (int i = 0; i < count; ++i) {
        Record record;
        const auto owner = reader.name(offset);
        const auto recordType = reader.u16(*offset);
        const auto recordClass = reader.u16(*offset + 2);
        const auto dataSize = reader.u16(*offset + 8);
        if (!owner || !recordType || !recordClass || !dataSize || !reader.has(*offset + 10, *dataSize))
            return std::nullopt;
        const qsizetype data = *offset + 10;
        *offset = data + *dataSize;
        if (*recordClass != classIn)
            continue;
        record.owner = *owner;
        record.type = *recordType;
        if (record.type == quint16(DnsType::A) && *dataSize == 4) {
            record.address = QHostAddress(quint32(*reader.u16(data)) << 16 | *reader.u16(data + 2));
        } else if (record.type == quint16(DnsType::Aaaa) && *dataSize == 16) {
            Q_IPV6ADDR bytes;
            for (int b = 0; b < 16; ++b)
                bytes[b] = quint8(message[data + b]);
            record.address = QHostAddress(bytes);
        } else if (record.type == typeCname) {
            qsizetype targetOffset = data;
            const auto target = reader.name(&targetOffset);
            if (!target || targetOffset != *offset)
                return std::nullopt;
            record.target = *target;
        } else {
            continue; // other types, or an address of the wrong size
        }
        records << record;
    }
    return records;
}

// The addresses of `type` owned by the name asked, or by the end of its chain of aliases.
QList<QHostAddress> addressesOf(const QList<Record>& records, const QByteArray& asked, DnsType type)
{
    QList<QHostAddress> addresses;
    QByteArray current = asked;
    for (int step = 0; step <= maxCnameSteps; ++step) {
        std::optional<QByteArray> alias;
        for (const auto& record : records) {
            if (record.owner != current)
                continue;
            if (record.type == quint16(type))
                addresses << record.address;
            else if (record.type == typeCname && !alias)
                alias = record.target;
        }
        if (!addresses.isEmpty() || !alias)
            break;
        current = *alias;
    }
    return addresses;
}
} // namespace

DnsAnswer parseDnsAnswer(const QByteArray& message, quint16 id, const QString& name, DnsType type)
{
    DnsAnswer answer;
    const auto asked = wireName(name);
    const Reader reader(message);
    const auto messageId = reader.u16(0);
    const auto flags = reader.u16(2);
    const auto questions = reader.u16(4);
    const auto answers = reader.u16(6);
    if (!asked || !messageId || !flags || !questions || !answers || !reader.has(0, headerSize))
        return answer;
    // An answer (QR), a standard query (opcode 0), to our one question.
    if (*messageId != id || (*flags & 0x8000) == 0 || (*flags & 0x7800) != 0 || *questions != 1)
        return answer;
    qsizetype offset = headerSize;
    const auto questionName = reader.name(&offset);
    const auto questionType = reader.u16(offset);
    const auto questionClass = reader.u16(offset + 2);
    if (!questionName || *questionName != *asked || questionType != quint16(type) || questionClass != classIn)
        return answer;
    offset += 4;

    const int rcode = *flags & 0x000F;
    if (rcode == 3) {
        answer.status = DnsAnswer::Status::NameError;
        return answer;
    }
    // A truncated answer may lack the very record that matters; not retried over TCP, as an
    // endpoint's addresses fit a datagram by far.
    if (rcode != 0 || (*flags & 0x0200) != 0) {
        answer.status = DnsAnswer::Status::Failure;
        return answer;
    }

    const auto records = readRecords(message, &offset, *answers);
    if (!records)
        return answer; // a broken record makes the whole answer untrustworthy
    answer.addresses = addressesOf(*records, *asked, type);
    answer.status = answer.addresses.isEmpty() ? DnsAnswer::Status::NoAddress : DnsAnswer::Status::Addresses;
    return answer;
}
