// Feeds arbitrary bytes to the reader of DNS answers (as the answer to a question whose id
// is taken from the bytes themselves, so the checks past the id are reached) and to the
// reader of resolv.conf.
#include "dns_query.h"
#include "system_resolvers.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const quint16 id = size >= 2 ? quint16(data[0] << 8 | data[1]) : 0;
    for (const DnsType type : {DnsType::A, DnsType::Aaaa}) {
        const DnsAnswer answer = parseDnsAnswer(bytes, id, QStringLiteral("vpn.example.com"), type);
        if ((answer.status == DnsAnswer::Status::Addresses) == answer.addresses.isEmpty())
            std::abort();
        const auto protocol = type == DnsType::A ? QAbstractSocket::IPv4Protocol : QAbstractSocket::IPv6Protocol;
        for (const auto& address : answer.addresses) {
            if (address.protocol() != protocol)
                std::abort();
        }
    }
    if (parseNameservers(bytes).size() > 3)
        std::abort();
    return 0;
}
